// The models folder rule, speech_status and the processor test.
#include "speech/status.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "platform/disk_space.h"

namespace kavrin::speech {
namespace {

using testing::TempDir;
using testing::write_file_of_size;

// A folder made only of white space counts as not given, and that includes Unicode blanks such as
// the ideographic space. Any other text is taken unchanged, so blanks around a real path remain
// part of it.
TEST(ModelsDir, BlankMeansTheDefaultFolder) {
  const std::filesystem::path data = "/data/kavrin";
  struct Case {
    std::optional<std::string> dir;
    std::filesystem::path expected;
  } cases[] = {
      {std::nullopt, "/data/kavrin/models"},
      {"", "/data/kavrin/models"},
      {" \t ", "/data/kavrin/models"},
      {"\xE3\x80\x80", "/data/kavrin/models"},  // ideographic space
      {" /x/y ", " /x/y "},                     // used as it is, blanks and all
      {"/mnt/models", "/mnt/models"},
  };
  for (const auto& c : cases) EXPECT_EQ(models_dir(c.dir, data), c.expected) << c.dir.value_or("-");
  // With an empty data folder the result is relative to the current folder, not a path at the
  // root.
  EXPECT_EQ(models_dir(std::nullopt, ""), std::filesystem::path("./models"));
}

// Only the size decides: one byte too few or too many counts as not installed. model_bytes reports
// the expected size whatever is on the disk.
TEST(SpeechStatus, InstalledOnlyAtTheExactSize) {
  TempDir temp;
  ModelSource model;  // the product's size
  struct Case {
    std::uint64_t size;
    bool installed;
  } cases[] = {{kModelBytes - 1, false}, {kModelBytes, true}, {kModelBytes + 1, false}};
  for (const auto& c : cases) {
    write_file_of_size(model_path(temp.path()), c.size);  // sparse: no disk space is used
    Json status = speech_status(temp.path().string(), "/unused", model);
    EXPECT_EQ(status["installed"], c.installed) << c.size;
    EXPECT_EQ(status["model_bytes"], 1558162944u);
  }
  // The file has to go first, since a folder cannot be created under a name that a file holds. A
  // folder in the model's place does not count as installed.
  std::filesystem::remove(model_path(temp.path()));
  std::filesystem::create_directories(model_path(temp.path()));
  EXPECT_EQ(speech_status(temp.path().string(), "", model)["installed"], false);
}

TEST(SpeechStatus, MembersInOrderWithPathsAndFreeSpace) {
  TempDir temp;
  const auto folder = temp.path() / "not" / "yet";
  Json status = speech_status(folder.string(), "", ModelSource{});
  std::vector<std::string> keys;
  // Collects the keys in the order they are iterated, so the test also fixes the order of the
  // members in the reply.
  for (const auto& item : status.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"installed", "path", "dir", "free_bytes", "model_bytes",
                                            "cpu_ok"}));
  EXPECT_EQ(status["dir"], folder.string());
  EXPECT_EQ(status["path"], (folder / "cohere-transcribe-03-2026-Q4_K_M.gguf").string());
  // The folder does not exist yet: the free space is that of the nearest existing parent.
  EXPECT_EQ(existing_folder_for(folder), temp.path());
  EXPECT_GT(status["free_bytes"].get<std::uint64_t>(), 0u);
  // The two readings are taken at different moments while other programs may write to the disk, so
  // 64 MiB of difference are allowed. As doubles, the difference can go below zero without
  // wrapping.
  EXPECT_NEAR(double(status["free_bytes"].get<std::uint64_t>()),
              double(*platform::available_bytes(temp.path())), 64.0 * 1024 * 1024);
  EXPECT_EQ(status["cpu_ok"], cpu_supported());
}

TEST(SpeechStatus, RelativeFolderWithoutExistingParentFallsBackToTheCurrentFolder) {
  // Neither part of this relative path exists, so the search upwards runs out of parents and ends
  // at the current folder. The root is returned as itself.
  EXPECT_EQ(existing_folder_for("no-such-folder-kavrin/models"), std::filesystem::path("."));
  EXPECT_EQ(existing_folder_for("/"), std::filesystem::path("/"));
}

TEST(SpeechStatus, PathsThatAreNoTextAreShownWithReplacementCharacters) {
  // The byte FF cannot occur in UTF-8, which JSON text requires. It is shown as U+FFFD, whose
  // bytes are EF BF BD.
  Json status = speech_status(std::string("/tmp/bad\xFF"), "", ModelSource{});
  EXPECT_EQ(status["dir"], "/tmp/bad\xEF\xBF\xBD");
}

TEST(CpuSupported, AllThreeFeaturesAndTheSystemsAvxState) {
  // Bits of ECX in CPUID leaf 1, and below them the AVX2 bit of EBX in leaf 7.
  constexpr std::uint32_t fma = 1u << 12, xsave = 1u << 26, osxsave = 1u << 27, f16c = 1u << 29;
  constexpr std::uint32_t avx2 = 1u << 5;
  const std::uint32_t leaf1 = fma | xsave | osxsave | f16c;
  // Each row after the first takes away one condition. The third word is the register state the
  // system saves: bit 1 is SSE and bit 2 AVX, so 0x7 has both, 0x3 lacks AVX and 0x5 lacks SSE.
  struct Case {
    const char* name;
    platform::CpuidWords words;
    bool supported;
  } cases[] = {
      {"everything", {leaf1, avx2, 0x7}, true},
      {"AVX2 and FMA without F16C", {leaf1 & ~f16c, avx2, 0x7}, false},
      {"no AVX2", {leaf1, 0, 0x7}, false},
      {"no FMA", {leaf1 & ~fma, avx2, 0x7}, false},
      {"system saves no AVX state", {leaf1, avx2, 0x3}, false},
      {"system saves no SSE state", {leaf1, avx2, 0x5}, false},
      {"system does not use XSAVE", {leaf1 & ~osxsave, avx2, 0x7}, false},
      {"no XSAVE", {leaf1 & ~xsave, avx2, 0x7}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(cpu_supported_by(c.words), c.supported) << c.name;
  // This machine's own answer is cached and agrees with its words.
  EXPECT_EQ(cpu_supported(), cpu_supported_by(platform::read_cpuid_words()));
}

}  // namespace
}  // namespace kavrin::speech
