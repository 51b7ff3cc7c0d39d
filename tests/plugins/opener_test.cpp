#include "host/plugins/opener.h"

#include "harness.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugin_tests {
namespace {
namespace fs = std::filesystem;

class OpenerTest : public ::testing::Test {
 protected:
  OpenerTest() {
    plugin = plugins::make_opener_plugin(plugins::Desktop{[this](const std::string& url) {
                                                            opened.push_back(url);
                                                            return ok_status();
                                                          },
                                                          [this](const fs::path& path) {
                                                            revealed.push_back(path);
                                                            return ok_status();
                                                          }});
  }
  Harness h;
  std::vector<std::string> opened;
  std::vector<fs::path> revealed;
  // Declared last and so destroyed first, because its callbacks hold a pointer to this fixture and
  // write to the lists above.
  std::unique_ptr<Plugin> plugin;
};

TEST_F(OpenerTest, OpensOnlyTheFourSchemesWithTheSystemHandler) {
  for (const char* url : {"https://kavrin.app/kv/", "http://example.org/a?b=c", "HTTPS://X.org",
                          "mailto:team@example.org", "tel:+4930123"}) {
    EXPECT_TRUE(h.call(*plugin, "open_url", {{"url", url}}).ok()) << url;
  }
  // Besides foreign schemes, this has near misses: no host, a leading space, an embedded newline,
  // and mailto without its colon.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org",
                          "smb://server/share", "https://", "/usr/bin/xterm", " https://x.org",
                          "https://x.org/\n--help", "kavrin://localhost/", "mailto"}) {
    EXPECT_FALSE(h.call(*plugin, "open_url", {{"url", url}}).ok()) << url;
  }
  // The URL alone would pass; the unknown extra argument makes the call fail.
  EXPECT_FALSE(h.call(*plugin, "open_url", {{"url", "https://x.org"}, {"with", "/bin/sh"}}).ok());
  // URLs arrive unchanged, in call order, with upper case kept. Nothing from the refused calls is
  // among them.
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://kavrin.app/kv/", "http://example.org/a?b=c",
                                      "HTTPS://X.org", "mailto:team@example.org", "tel:+4930123"}));
}

TEST_F(OpenerTest, RevealsOnlyPickedPaths) {
  write_all(h.dir.path / "picked.txt", "x");
  write_all(h.dir.path / "other.txt", "x");
  EXPECT_FALSE(
      h.call(*plugin, "reveal_item_in_dir", {{"path", (h.dir.path / "picked.txt").string()}}).ok());
  // The same call fails before this line and succeeds after it, so existence of the file is not
  // enough.
  h.scope.allow(h.dir.path / "picked.txt", false);
  EXPECT_TRUE(
      h.call(*plugin, "reveal_item_in_dir", {{"path", (h.dir.path / "picked.txt").string()}}).ok());
  EXPECT_FALSE(
      h.call(*plugin, "reveal_item_in_dir", {{"path", (h.dir.path / "other.txt").string()}}).ok());
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed[0], fs::canonical(h.dir.path / "picked.txt"));
}

}  // namespace
}  // namespace kavrin::plugin_tests
