/*
 * Tests which paths the file plugin lets a page reach, using real folders, links and files. Grants
 * are made directly on the harness's scope, then reads, writes and existence checks go through the
 * plugin and the disk is inspected for effects. The cases cover ungranted paths, ways of leaving a
 * granted folder, a race against swapped folders, the fenced data folder, and grants reloaded from
 * the state file. A final table covers writes that depend on the file's current text.
 */
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <optional>
#include <thread>

#include "harness.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugin_tests {
namespace {
namespace fs = std::filesystem;

// Builds a folder to be granted next to two that are not, with links leading from the first into
// the second. Nothing is granted here; each test makes the grants it needs.
class FsTest : public ::testing::Test {
 protected:
  FsTest() {
    fs::create_directories(granted / "sub");
    fs::create_directories(h.dir.path / "outside" / "deep");
    fs::create_directories(h.dir.path / "granted2");
    write_all(granted / "note.txt", "inside");
    write_all(h.dir.path / "outside" / "secret.txt", "secret");
    // The name "granted2" begins with "granted", so a check that compares path strings by prefix
    // alone would let it through.
    write_all(h.dir.path / "granted2" / "x.txt", "sibling");
    fs::create_directory_symlink(h.dir.path / "outside", granted / "link");
    fs::create_directory_symlink(h.dir.path / "outside" / "deep", granted / "deeplink");
    fs::create_symlink(h.dir.path / "outside" / "secret.txt", granted / "file-link.txt");
  }
  Result<Json> read(const fs::path& path) {
    return h.call(*plugin, "read_text_file", {{"path", path.string()}});
  }
  Harness h;
  // Uses h.dir, so it has to be declared after h: members are initialised in declaration order.
  fs::path granted = h.dir.path / "granted";
  std::unique_ptr<Plugin> plugin = plugins::make_fs_plugin();
};

TEST_F(FsTest, NeverPickedPathIsRefusedForEveryOperation) {
  fs::path file = granted / "note.txt";
  EXPECT_FALSE(read(file).ok());
  // Even the question whether a file exists is refused, since the answer would tell the page
  // something about the disk.
  EXPECT_FALSE(h.call(*plugin, "exists", {{"path", file.string()}}).ok());
  EXPECT_FALSE(h.call(*plugin, "write_text_file", {{"path", file.string()}, {"text", "x"}}).ok());
  EXPECT_EQ(read_all(file), "inside");
}

TEST_F(FsTest, PickedFolderCoversItsContentsAndNothingElse) {
  h.scope.allow(granted, true);
  EXPECT_EQ(*read(granted / "note.txt"), Json("inside"));
  EXPECT_EQ(*read("file://" + (granted / "note.txt").string()), Json("inside"));
  // Inside the grant a missing file is an ordinary false; outside it, the call itself fails.
  EXPECT_EQ(*h.call(*plugin, "exists", {{"path", (granted / "sub" / "new.txt").string()}}),
            Json(false));
  auto written = h.call(*plugin, "write_text_file",
                        {{"path", (granted / "sub" / "new.txt").string()}, {"text", "neu ü"}});
  ASSERT_TRUE(written.ok()) << written.error().dump();
  EXPECT_EQ(read_all(granted / "sub" / "new.txt"), "neu ü");

  for (const fs::path& escape : {
           granted / ".." / "outside" / "secret.txt",   // ".."
           granted / "link" / "secret.txt",             // a link inside leading outside
           granted / "deeplink" / ".." / "secret.txt",  // ".." after a link: the system's parent
           granted / "file-link.txt",                   // a file link
           h.dir.path / "granted2" / "x.txt",           // same prefix, other folder
           fs::path("granted") / "note.txt",            // relative
       }) {
    EXPECT_FALSE(read(escape).ok()) << escape;
    EXPECT_FALSE(
        h.call(*plugin, "write_text_file", {{"path", escape.string()}, {"text", "x"}}).ok())
        << escape;
  }
  // The loop also tried to write "x" to each path; the untouched text shows that none of those
  // writes reached the file.
  EXPECT_EQ(read_all(h.dir.path / "outside" / "secret.txt"), "secret");
}

// A folder inside the picked one and a link to an outside folder swap places all the while:
// no read returns the outside file and no write lands outside.
TEST_F(FsTest, AFolderAndALinkSwappingPlacesNeverLeadOutside) {
  h.scope.allow(granted, true);
  fs::create_directories(granted / "swap");
  write_all(granted / "swap" / "f.txt", "inside");
  write_all(h.dir.path / "outside" / "f.txt", "outside");
  fs::create_directory_symlink(h.dir.path / "outside", granted / "other");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // RENAME_EXCHANGE swaps the two names in one atomic step, so "swap" exists at every moment,
    // either as the real folder or as the link to outside. A path checked in one state may be
    // opened in the other, which is the gap this test aims at.
    std::string a = (granted / "swap").string(), b = (granted / "other").string();
    while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  int outside = 0, inside = 0;
  for (int i = 0; i < 3000; ++i) {
    auto text = read(granted / "swap" / "f.txt");
    // The conditional selects which counter to increment. Refused reads count in neither, as
    // refusal is a fine answer while the link is in place.
    if (text.ok()) ++(*text == Json("outside") ? outside : inside);
    (void)h.call(
        *plugin, "write_text_file",
        {{"path", (granted / "swap" / ("w" + std::to_string(i % 8))).string()}, {"text", "x"}});
  }
  stop = true;
  // The thread must be joined before the folders are inspected and before its captured locals go
  // away.
  swapper.join();
  EXPECT_EQ(outside, 0);
  // Guards against an empty success: if every read were refused, the check above would pass
  // without proving anything.
  EXPECT_GT(inside, 0);
  int written_outside = 0;
  for (const auto& entry : fs::directory_iterator(h.dir.path / "outside")) {
    // The test's writes are named w0 to w7, and nothing placed in the outside folder beforehand
    // starts with w. The comparison adds 0 or 1.
    written_outside += entry.path().filename().string()[0] == 'w';
  }
  EXPECT_EQ(written_outside, 0);
}

// Picking a folder that holds the data folder gives the page nothing of it: neither the grants
// nor the store files can be read or rewritten through the file plugin.
TEST(FsDataFolder, IsNeverInTheScope) {
  // Naming a data folder makes the harness put it inside the temporary folder and fence it off
  // from the scope.
  Harness h("data");
  auto plugin = plugins::make_fs_plugin();
  write_all(h.data / "state.json", "{}");
  write_all(h.dir.path / "mine.txt", "mine");
  h.scope.allow(h.dir.path, true);
  h.scope.allow(h.data, true);  // picking it, or a file in it, grants nothing
  h.scope.allow(h.data / "state.json", false);
  // Taken after the last grant, so any later difference would come from the plugin calls below.
  const std::string grants = read_all(h.data / ".persisted-scope");
  EXPECT_EQ(*h.call(*plugin, "read_text_file", {{"path", (h.dir.path / "mine.txt").string()}}),
            Json("mine"));
  // Covers existing files, a new file, the folder itself and a spelling with a "." component, so
  // the fence cannot depend on how the path is written.
  for (const fs::path& path : {h.data / ".persisted-scope", h.data / "state.json",
                               h.data / "new.json", h.data, h.dir.path / "data" / "." / "x"}) {
    EXPECT_FALSE(h.call(*plugin, "read_text_file", {{"path", path.string()}}).ok()) << path;
    EXPECT_FALSE(h.call(*plugin, "exists", {{"path", path.string()}}).ok()) << path;
    EXPECT_FALSE(
        h.call(*plugin, "write_text_file", {{"path", path.string()}, {"text", R"({"grants":[]})"}})
            .ok())
        << path;
  }
  EXPECT_EQ(read_all(h.data / ".persisted-scope"), grants);
  EXPECT_EQ(read_all(h.data / "state.json"), "{}");
  EXPECT_FALSE(fs::exists(h.data / "new.json"));
}

TEST_F(FsTest, PickedFileStaysReadableAfterARestart) {
  h.scope.allow(granted / "note.txt", false);
  EXPECT_TRUE(read(granted / "note.txt").ok());
  // A grant for one file says nothing about its neighbours.
  EXPECT_FALSE(read(granted / "sub").ok());

  // A new run: a fresh scope over the same state file, loaded by the persisted-scope plugin.
  FileScope next(h.dir.path / ".persisted-scope");
  App app(App::Parts{&h.fake.context, &h.fake.main, &h.fake.runtime, &h.fake.events, &h.fake.states,
                     &next, &h.fake.windows, h.dir.path, [](int) {}});
  // Constructing the scope does not read its state file; the grants appear once the plugin's init
  // has run.
  EXPECT_FALSE(next.allows(granted / "note.txt"));
  plugins::make_persisted_scope_plugin()->init(app);
  EXPECT_TRUE(next.allows(granted / "note.txt"));
  EXPECT_FALSE(next.allows(granted / "other.txt"));
}

TEST_F(FsTest, OddEntriesOfTheStateFileAreSkipped) {
  // In order: an empty object, an entry without a path, a path that is a number, a folder flag
  // that is a string, and one valid entry. The valid one comes last, so loading must carry on past
  // the bad ones. Without a folder flag it grants just the file.
  Json grants = Json::array({Json::object(), Json{{"folder", true}}, Json{{"path", 5}},
                             Json{{"path", fs::canonical(granted).string()}, {"folder", "yes"}},
                             Json{{"path", fs::canonical(granted / "note.txt").string()}}});
  write_all(h.dir.path / ".persisted-scope", Json{{"grants", grants}}.dump());
  h.scope.load();
  EXPECT_TRUE(read(granted / "note.txt").ok());
  // "yes" is no folder grant.
  EXPECT_FALSE(h.call(*plugin, "exists", {{"path", (granted / "sub" / "x.txt").string()}}).ok());
}

TEST_F(FsTest, AWriteWithTheExpectedTextHappensOnlyWhileTheFileStillHoldsIt) {
  h.scope.allow(granted, true);
  fs::path file = granted / "sync.txt";
  struct Case {
    std::optional<std::string> before;  // the file's content; nothing: no file
    // A string demands exactly that content; null demands that no file exists.
    Json expected;
    Json reply;
    std::optional<std::string> after;
  };
  // "old" against "olde" catches a comparison that stops at the shorter text. The last row keeps
  // an empty file apart from a missing one: an empty string matches the former.
  const Case cases[] = {
      {"old", "old", true, "new"},
      {"old", "olde", false, "old"},
      {"old", nullptr, false, "old"},
      {std::nullopt, nullptr, true, "new"},
      {std::nullopt, "old", false, std::nullopt},
      {"", "", true, "new"},
  };
  for (const Case& c : cases) {
    fs::remove(file);
    if (c.before) write_all(file, *c.before);
    auto reply = h.call(*plugin, "write_text_file",
                        {{"path", file.string()}, {"text", "new"}, {"expected", c.expected}});
    ASSERT_TRUE(reply.ok()) << c.expected << reply.error().dump();
    // A mismatch is reported as a successful call with the value false, so the page can tell it
    // from a failure.
    EXPECT_EQ(*reply, c.reply) << c.expected;
    EXPECT_EQ(fs::exists(file), c.after.has_value()) << c.expected;
    if (c.after) EXPECT_EQ(read_all(file), *c.after) << c.expected;
  }
  // An expected value that is neither text nor null is an error, and the file keeps the "new" left
  // by the last row.
  EXPECT_FALSE(
      h.call(*plugin, "write_text_file", {{"path", file.string()}, {"text", "x"}, {"expected", 5}})
          .ok());
  EXPECT_EQ(read_all(file), "new");
}

}  // namespace
}  // namespace kavrin::plugin_tests
