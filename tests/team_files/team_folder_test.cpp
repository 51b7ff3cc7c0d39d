/*
 * Tests list_dir, read_file and create_file directly against real temporary folders, with a
 * RootGate standing in for the file scope. Layout gives a test a team root and an outside folder
 * beside it; write and slurp set up and inspect files without going through the code under test.
 * The cases move from path syntax and root errors to listing, reading and links, then to creation
 * under failure and contention. Some tests use a thread or forked processes, so they rely on Linux
 * calls such as renameat2 and on children leaving through _exit.
 */
#include "team_files/team_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "host/file_scope.h"

namespace kavrin::team_files {
namespace {
namespace fs = std::filesystem;

// Accepts each path, so a refusal in tests using it comes from the path and file checks, not from
// the gate.
const RootGate kAnyRoot = [](const fs::path&) { return true; };

// Owns a unique folder and removes it with its contents on destruction. The error_code overload
// keeps a failed removal from throwing out of the destructor.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("kv-team-" + std::to_string(random()) + "-" + std::to_string(::getpid()));
    fs::create_directories(path_);
    // Resolves links in the temp path itself, so tests can compare it directly with the canonical
    // root a gate receives.
    path_ = fs::canonical(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Makes missing parent folders and replaces existing content. The temporary stream closes at the
// end of the statement, so the data is in the file when this returns.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Returns an empty string for a file that can't be opened, so tests compare against non-empty text
// or check existence separately.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A team root with an outside folder next to it, for links that leave the root.
struct Layout {
  // Must stay the first member: root and outside are initialised from it, and members are
  // initialised in declaration order.
  TempDir base;
  fs::path root = base.path() / "team";
  fs::path outside = base.path() / "outside";
  Layout() {
    fs::create_directories(root);
    write(outside / "secret.json", "secret");
  }
  std::string r() const { return root.string(); }
};

TEST(TeamPaths, RelativePathRule) {
  // The longest accepted part is 80 bytes; the table also tries 81. Four parts pass and five fail,
  // and "..." is an ordinary name while "." and ".." are refused.
  const std::string p80(80, 'a');
  struct Case {
    std::string rel;
    int parts;  // -1: refused
  } const cases[] = {
      {"", 0},         {"team.json", 1},  {"log/abc/00000001.json", 3},
      {"a/b/c/d", 4},  {"a/b/c/d/e", -1}, {"/team.json", -1},
      {"log/", -1},    {"log//x", -1},    {".", -1},
      {"log/..", -1},  {"a\\b", -1},      {"a b", -1},
      {"c:x", -1},     {"\xc3\xa4", -1},  {p80, 1},
      {p80 + "a", -1}, {"...", 1},        {".hidden", 1},
      {"a..b", 1},
  };
  for (const auto& c : cases) {
    auto parts = split_rel_path(c.rel);
    if (c.parts < 0) {
      EXPECT_FALSE(parts.has_value()) << c.rel;
    } else {
      ASSERT_TRUE(parts.has_value()) << c.rel;
      EXPECT_EQ(static_cast<int>(parts->size()), c.parts) << c.rel;
    }
  }
}

TEST(TeamPaths, EveryCommandRefusesBadRelativePaths) {
  Layout layout;
  for (const char* rel : {"a/b/c/d/e", "/x", "x/", "x//y", "..", "a b"}) {
    EXPECT_EQ(list_dir(layout.r(), rel, kAnyRoot).error(), kInvalidPath) << rel;
    EXPECT_EQ(read_file(layout.r(), rel, kAnyRoot).error(), kInvalidPath) << rel;
    EXPECT_EQ(create_file(layout.r(), rel, "x", kAnyRoot).error(), kInvalidPath) << rel;
  }
  // An empty relative path has zero parts and means the root itself: it can be listed, but it
  // names no file to read or create.
  EXPECT_TRUE(list_dir(layout.r(), "", kAnyRoot).ok());
  EXPECT_EQ(read_file(layout.r(), "", kAnyRoot).error(), kInvalidPath);
  EXPECT_EQ(create_file(layout.r(), "", "x", kAnyRoot).error(), kInvalidPath);
  ASSERT_TRUE(create_file(layout.r(), "a/b/c/...", "dots", kAnyRoot).ok());
  EXPECT_EQ(slurp(layout.root / "a/b/c/..."), "dots");
}

TEST(TeamRoot, RootErrors) {
  Layout layout;
  write(layout.root / "file", "x");
  fs::create_symlink(layout.root, layout.base.path() / "link-to-team");
  const RootGate none = [](const fs::path&) { return false; };
  // The root with an embedded NUL is built with an explicit length of 3 so the bytes after the NUL
  // survive. Cut off at the NUL, it would equal the valid root and be accepted, so the expected
  // error shows that the whole string counts.
  struct Case {
    std::string root;
    RootGate gate;
    const char* error;  // nullptr: accepted
  } const cases[] = {
      {(layout.base.path() / "missing").string(), kAnyRoot, kFolderNotFound},
      {"", kAnyRoot, kFolderNotFound},
      {layout.r() + std::string("\0/x", 3), kAnyRoot, kFolderNotFound},
      {(layout.root / "file").string(), kAnyRoot, kNotAFolder},
      {layout.r(), none, kFolderNotFound},
      {(layout.base.path() / "link-to-team").string(), kAnyRoot, nullptr},
  };
  for (const auto& c : cases) {
    auto listed = list_dir(c.root, "", c.gate);
    auto read = read_file(c.root, "x", c.gate);
    auto created = create_file(c.root, "new", "x", c.gate);
    if (c.error) {
      EXPECT_EQ(listed.error(), c.error) << c.root;
      EXPECT_EQ(read.error(), c.error) << c.root;
      EXPECT_EQ(created.error(), c.error) << c.root;
    } else {
      // The read of "x" succeeds although no such file exists, because a missing file is a null
      // result and not an error.
      EXPECT_TRUE(listed.ok() && read.ok() && created.ok()) << c.root;
    }
  }
  EXPECT_EQ(slurp(layout.root / "new"), "x");  // created through the linked root
}

TEST(TeamRoot, GateSeesTheCanonicalRoot) {
  Layout layout;
  fs::create_symlink(layout.root, layout.base.path() / "alias");
  fs::path seen;
  // Keeps the last path it was handed; listing the root through the alias must leave the link's
  // target here, not the alias.
  RootGate gate = [&](const fs::path& root) {
    seen = root;
    return true;
  };
  ASSERT_TRUE(list_dir((layout.base.path() / "alias").string(), "", gate).ok());
  EXPECT_EQ(seen, layout.root);
}

TEST(TeamList, KeepsValidNamesInByteOrder) {
  Layout layout;
  for (const char* name : {"00000010.json", "00000002.json", "b", "B", "ab", "a", "with space",
                           "\xc3\xa4nderung", ".dot"}) {
    write(layout.root / "log" / name, "");
  }
  // One byte over the 80-byte name limit, so the listing must leave it out, like the names with a
  // space or non-ASCII bytes.
  write(layout.root / "log" / std::string(81, 'x'), "");
  fs::create_directories(layout.root / "log" / "sub");
  fs::create_symlink("nowhere", layout.root / "log" / "dangling");
  auto listed = list_dir(layout.r(), "log", kAnyRoot);
  ASSERT_TRUE(listed.ok()) << listed.error();
  // Order follows byte values: '.' (0x2e), digits (0x30 on), 'B' (0x42), then 'a' (0x61). Folders
  // and dangling links are listed by name like files.
  EXPECT_EQ(*listed, Json::parse(R"([".dot","00000002.json","00000010.json","B","a","ab","b",
                                    "dangling","sub"])"));
  // A folder that doesn't exist lists as empty rather than failing, while a file in the folder's
  // place is an error.
  EXPECT_EQ(*list_dir(layout.r(), "nothing/here", kAnyRoot), Json::array());
  EXPECT_EQ(list_dir(layout.r(), "log/a", kAnyRoot).error(), kInvalidPath);  // a file
}

TEST(TeamRead, MissingFilesFoldersAndSizes) {
  Layout layout;
  write(layout.root / "exact", std::string(kMaxFileBytes, 'x'));
  write(layout.root / "over", std::string(kMaxFileBytes + 1, 'x'));
  // A lone 0xe4 byte starts a three-byte UTF-8 sequence that never continues, so the read must
  // refuse it.
  write(layout.root / "latin1", "\xe4");
  fs::create_directories(layout.root / "dir");
  EXPECT_TRUE(read_file(layout.r(), "missing", kAnyRoot)->is_null());
  // A file where a folder is needed counts as missing for a read; creating below a file gives
  // kInvalidPath instead.
  EXPECT_TRUE(read_file(layout.r(), "exact/below", kAnyRoot)->is_null());
  EXPECT_EQ(read_file(layout.r(), "dir", kAnyRoot).error(), kInvalidPath);
  EXPECT_EQ(read_file(layout.r(), "exact", kAnyRoot)->get<std::string>().size(), kMaxFileBytes);
  EXPECT_EQ(read_file(layout.r(), "over", kAnyRoot).error(), kFileTooLarge);
  EXPECT_EQ(read_file(layout.r(), "latin1", kAnyRoot).error(), kNotUtf8);
}

TEST(TeamLinks, OutsideLinksAreRefusedInsideLinksFollowed) {
  Layout layout;
  write(layout.root / "real/inside.json", "inside");
  fs::create_symlink(layout.outside, layout.root / "out");                 // absolute, outside
  fs::create_symlink("../outside/secret.json", layout.root / "out-file");  // relative, outside
  fs::create_symlink(layout.root / "real", layout.root / "in");            // absolute, inside
  fs::create_symlink("real/inside.json", layout.root / "in-file");         // relative, inside

  EXPECT_EQ(list_dir(layout.r(), "out", kAnyRoot).error(), kInvalidPath);
  EXPECT_EQ(read_file(layout.r(), "out/secret.json", kAnyRoot).error(), kInvalidPath);
  EXPECT_EQ(read_file(layout.r(), "out-file", kAnyRoot).error(), kInvalidPath);
  EXPECT_EQ(create_file(layout.r(), "out/new.json", "x", kAnyRoot).error(), kInvalidPath);
  // The error alone would not show that nothing was written before the refusal.
  EXPECT_FALSE(fs::exists(layout.outside / "new.json"));

  EXPECT_EQ(*list_dir(layout.r(), "in", kAnyRoot), Json::parse(R"(["inside.json"])"));
  EXPECT_EQ(*read_file(layout.r(), "in/inside.json", kAnyRoot), "inside");
  EXPECT_EQ(*read_file(layout.r(), "in-file", kAnyRoot), "inside");
  // The parent folder is a link that stays inside the root, so the new file lands in its target.
  ASSERT_TRUE(create_file(layout.r(), "in/new.json", "made", kAnyRoot).ok());
  EXPECT_EQ(slurp(layout.root / "real/new.json"), "made");
}

// A folder of the team folder and a link to an outside folder swap places all the while: no
// read returns the outside file and nothing is made outside.
TEST(TeamLinks, AFolderAndALinkSwappingPlacesNeverLeadOutside) {
  Layout layout;
  write(layout.root / "log/f.json", "inside");
  write(layout.outside / "f.json", "outside");
  fs::create_symlink(layout.outside, layout.root / "other");
  std::atomic<bool> stop{false};
  // RENAME_EXCHANGE swaps both names in one atomic step, so "log" exists throughout and is at each
  // moment either the real folder or the link. Until the join below, avoid ASSERT macros: their
  // early return would destroy a joinable thread and end the process.
  std::thread swapper([&] {
    std::string a = (layout.root / "log").string(), b = (layout.root / "other").string();
    while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  int outside = 0, inside = 0;
  for (int i = 0; i < 3000; ++i) {
    auto text = read_file(layout.r(), "log/f.json", kAnyRoot);
    // Refused reads and null results count for neither side, since a swap may legitimately cause
    // them.
    if (text.ok() && text->is_string()) ++(*text == "outside" ? outside : inside);
    (void)create_file(layout.r(), "log/m/" + std::to_string(i) + ".json", "x", kAnyRoot);
    (void)list_dir(layout.r(), "log", kAnyRoot);
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(outside, 0);
  // Guards against an empty pass: if each read had been refused, the zero count above would prove
  // nothing.
  EXPECT_GT(inside, 0);
  // Creating log/m/... through the swapped link would have made this folder first.
  EXPECT_FALSE(fs::exists(layout.outside / "m"));
}

// The gate sees every path a call reaches, so a scope that fences a folder off keeps a team
// folder around it from reaching into it.
TEST(TeamRoot, AFencedFolderInsideTheRootIsNotReached) {
  Layout layout;
  fs::path data = layout.root / "data";
  write(data / "state.json", "{}");
  FileScope scope("", data);
  // Allows the whole team root, so the refusals below come from the fenced folder alone.
  scope.allow(layout.root, true);
  RootGate gate = [&](const fs::path& path) { return scope.allows(path); };
  EXPECT_EQ(read_file(layout.r(), "data/state.json", gate).error(), kInvalidPath);
  EXPECT_EQ(list_dir(layout.r(), "data", gate).error(), kInvalidPath);
  EXPECT_EQ(create_file(layout.r(), "data/new.json", "x", gate).error(), kInvalidPath);
  // The error depends on where the gate says no: kFolderNotFound for the root itself, kInvalidPath
  // for a path below it.
  EXPECT_EQ(list_dir(data.string(), "", gate).error(), kFolderNotFound);
  EXPECT_FALSE(fs::exists(data / "new.json"));
  // Listing the parent doesn't enter the fenced folder, so its name still shows.
  EXPECT_EQ(*list_dir(layout.r(), "", gate), Json::parse(R"(["data"])"));
}

TEST(TeamCreate, MakesFoldersAndNeverReplaces) {
  // Both modes must keep the same contract, and each pass gets a fresh Layout so files from the
  // first can't occupy names in the second.
  for (CreateMode mode : {CreateMode::Unnamed, CreateMode::Exclusive}) {
    Layout layout;
    ASSERT_TRUE(create_file(layout.r(), "log/m1/00000001.json", "one", kAnyRoot, mode).ok());
    EXPECT_EQ(slurp(layout.root / "log/m1/00000001.json"), "one");
    EXPECT_EQ(create_file(layout.r(), "log/m1/00000001.json", "two", kAnyRoot, mode).error(),
              kFileExists);
    EXPECT_EQ(slurp(layout.root / "log/m1/00000001.json"), "one");

    // A link to nothing still occupies its name. Following it would create "nowhere", which the
    // check below rules out.
    fs::create_symlink("nowhere", layout.root / "dangling");
    EXPECT_EQ(create_file(layout.r(), "dangling", "x", kAnyRoot, mode).error(), kFileExists);
    EXPECT_FALSE(fs::exists(layout.root / "nowhere"));
    fs::create_directories(layout.root / "folder");
    EXPECT_EQ(create_file(layout.r(), "folder", "x", kAnyRoot, mode).error(), kFileExists);

    // Here "flat" is the root and its "log" is a file where a folder is needed, so the parent
    // can't be made.
    write(layout.root / "flat/log", "a file");
    EXPECT_EQ(create_file(layout.r() + "/flat", "log/m/00000001.json", "x", kAnyRoot, mode).error(),
              kInvalidPath);
  }
}

TEST(TeamCreate, SizeLimitComesFirst) {
  Layout layout;
  const std::string exact(kMaxFileBytes, 'y');
  ASSERT_TRUE(create_file(layout.r(), "exact", exact, kAnyRoot).ok());
  EXPECT_EQ(slurp(layout.root / "exact"), exact);
  EXPECT_EQ(create_file(layout.r(), "over", exact + "y", kAnyRoot).error(), kFileTooLarge);
  // The root is missing too, yet the size error wins, so the size is checked before the root is
  // opened.
  EXPECT_EQ(create_file("/does/not/exist", "over", exact + "y", kAnyRoot).error(), kFileTooLarge);
  EXPECT_FALSE(fs::exists(layout.root / "over"));
}

// A write that fails half way (here: the file size limit) leaves no file under the name, so the
// name stays free; a plain exclusive create cannot promise that.
TEST(TeamCreate, FailedWriteLeavesNoTornFile) {
  Layout layout;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The limit is set in a child because it binds the whole process; the parent must still be able
  // to write afterwards. SIGXFSZ would kill the child by default; ignored, it lets the write fail
  // with an error. _exit skips destructors, so the child doesn't delete the folder the parent
  // still uses.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The 5000-byte text crosses this 1000-byte limit, so the write can start but not finish.
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto result = create_file(layout.r(), "log/m/00000001.json", std::string(5000, 'x'), kAnyRoot);
    const bool os_error =
        !result.ok() && result.error().get<std::string>().find("(os error ") != std::string::npos;
    ::_exit(os_error ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(layout.root / "log/m/00000001.json"));
  // Succeeds only if the failed attempt left the name free; a leftover partial file would give
  // kFileExists.
  ASSERT_TRUE(create_file(layout.r(), "log/m/00000001.json", "whole", kAnyRoot).ok());
  EXPECT_EQ(slurp(layout.root / "log/m/00000001.json"), "whole");
}

// Sixteen processes create the same log entry at once: exactly one wins and its whole text is
// what the file holds.
TEST(TeamCreate, SixteenProcessesOneWinner) {
  for (CreateMode mode : {CreateMode::Unnamed, CreateMode::Exclusive}) {
    Layout layout;
    // A starting gate: children block reading the pipe, and end of file arrives only when no
    // process holds the write end. Each child therefore closes its own inherited copy before it
    // reads.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 16; ++i) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(gate[1]);
        char byte;
        // End of file returns 0 and ends the loop; only a read interrupted by a signal is retried.
        while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        // Each child writes its own letter, 'a' to 'p', so text mixed from two writers would show
        // as more than one letter.
        std::string text(300'000, static_cast<char>('a' + i));
        auto result = create_file(layout.r(), "log/member/00000001.json", text, kAnyRoot, mode);
        ::_exit(result.ok() ? 0 : result.error() == kFileExists ? 1 : 2);
      }
      children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // releases every child at once
    // Exit code 0 is a win and 1 is kFileExists. Any other error exits with 2 and counts for
    // neither, so the 15 expected losers also show that no child failed in another way.
    int winners = 0, losers = 0;
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      winners += WEXITSTATUS(status) == 0;
      losers += WEXITSTATUS(status) == 1;
    }
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(losers, 15);
    const std::string content = slurp(layout.root / "log/member/00000001.json");
    ASSERT_EQ(content.size(), 300'000u);
    // The winner isn't known in advance, so the first byte picks the letter and the rest must
    // match it.
    EXPECT_EQ(content, std::string(300'000, content[0]));
    EXPECT_EQ(fs::directory_entry(layout.root / "log/member").exists(), true);
    // The single entry shows that the losers left no temporary files behind.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(layout.root / "log/member"), fs::directory_iterator()),
        1);
  }
}

}  // namespace
}  // namespace kavrin::team_files
