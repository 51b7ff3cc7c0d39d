/*
 * Exercises the atomic file writer and the conditional writer on real files in a fresh temporary
 * folder per test. The tests write through the host functions, then look at the outcome
 * independently: content, permission bits, whether a link is still a link, and how many entries
 * the folder holds. The last test races threads that share one held folder handle and one expected
 * text.
 */
#include "host/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/conditional_write.h"
#include "plugins/harness.h"

namespace kavrin::plugin_tests {
namespace {

// The mask drops the file type bits, so the result compares directly with chmod values. If stat
// fails, the zeroed struct yields 0 and the test is already marked as failed.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(AtomicFile, ReplacesKeepingPermissionsAndLeavesNothingElse) {
  TempDir dir;
  auto file = dir.path / "notes.txt";
  ASSERT_TRUE(write_file_atomically(file, "first"));
  EXPECT_EQ(read_all(file), "first");
  // Group and other write bits are cleared on both sides, so the check holds for a umask of 0002
  // as well as 0022: 0664 and 0644 both reduce to 0644.
  EXPECT_EQ(mode_of(file) & ~0022, 0644 & ~0022);

  // A private file stays private; the executable bit can be added on top.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomically(file, "second"));
  EXPECT_EQ(read_all(file), "second");
  EXPECT_EQ(mode_of(file), 0600);
  // The expected 0700 is the existing 0600 plus the 0100 passed last. The 0755 leaves no trace
  // because the file already exists.
  ASSERT_TRUE(write_file_atomically(file, "#!/bin/sh\n", 0755, 0100));
  EXPECT_EQ(mode_of(file), 0700);

  // A temporary file left behind by one of the three writes would raise this count above 1.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST(AtomicFile, ALinkWhoseTargetIsMissingGetsItsTargetMade) {
  TempDir dir;
  std::filesystem::create_directories(dir.path / "target");
  auto link = dir.path / "link.json";
  // The link dangles at this point: its folder exists, but made.json does not.
  std::filesystem::create_symlink(dir.path / "target" / "made.json", link);
  ASSERT_TRUE(write_file_atomically(link, "made"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_all(dir.path / "target" / "made.json"), "made");
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  auto file = dir.path / "kept.json";
  ASSERT_TRUE(write_file_atomically(file, "{}"));
  // The target's name is taken by a folder that cannot be replaced by a file.
  auto blocked = dir.path / "folder";
  // The inner folder makes the target a non-empty directory, which a rename of a file cannot
  // replace.
  std::filesystem::create_directories(blocked / "inside");
  auto refused = write_file_atomically(blocked, "x");
  EXPECT_FALSE(refused);
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  // Here the parent folder is missing, so there is nowhere to create even a temporary file.
  auto missing = write_file_atomically(dir.path / "no" / "such.json", "x");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().get<std::string>().find("os error"), std::string::npos);
  EXPECT_EQ(read_all(file), "{}");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    ++entries;
  }
  EXPECT_EQ(entries, 2u);  // kept.json and the folder: no temporary file left
}

TEST(ConditionalWrite, OfWritersThatReadTheSameFileExactlyOneReplacesIt) {
  TempDir dir;
  auto file = dir.path / "shared.txt";
  ASSERT_TRUE(write_file_atomically(file, "read by all"));
  auto folder = HeldFolder::open(dir.path);
  ASSERT_TRUE(folder.ok());
  constexpr int kWriters = 8;
  std::atomic<int> ready = 0;
  std::atomic<int> wrote = 0;
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      // Start barrier: each thread counts itself in and yields until all eight have arrived, so
      // the replacements overlap as much as possible.
      ready.fetch_add(1);
      while (ready.load() < kWriters) std::this_thread::yield();
      auto replaced = replace_file_if_unchanged(*folder, "shared.txt", "read by all",
                                                "writer " + std::to_string(i));
      // Losing the race is no error: the result is ok and holds false.
      EXPECT_TRUE(replaced.ok());
      if (replaced.ok() && *replaced) wrote.fetch_add(1);
    });
  }
  for (auto& writer : writers) writer.join();
  // Once one writer has won, the file no longer reads "read by all", so the other seven find a
  // mismatch.
  EXPECT_EQ(wrote.load(), 1);
  EXPECT_EQ(read_all(file).rfind("writer ", 0), 0u);
}

}  // namespace
}  // namespace kavrin::plugin_tests
