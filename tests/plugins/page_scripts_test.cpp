/*
 * Writes the dialog and opener page scripts to files and has node run page_scripts.mjs on them,
 * taking its exit status as the result.
 */
#include <cstdlib>

#include "harness.h"
#include "host/plugins/dialog.h"
#include "host/plugins/opener.h"

namespace kavrin::plugin_tests {
namespace {

// The scripts run in jsdom (from the page's node_modules) with a recording host channel.
TEST(PageScripts, AlertConfirmAndLinkClicksReachTheirPlugins) {
  std::string web = std::string(KAVRIN_TEST_SCRIPTS) + "/../../web";
  // A machine without node or jsdom skips the test instead of failing it.
  if (!std::filesystem::exists(web + "/node_modules/jsdom") ||
      std::system("node --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "node with the page's node_modules is needed";
  }
  TempDir dir;
  write_all(dir.path / "dialog.js", plugins::dialog_page_script());
  write_all(dir.path / "opener.js", plugins::opener_page_script());
  std::string command = "node '" + std::string(KAVRIN_TEST_SCRIPTS) + "/page_scripts.mjs' '" +
                        (dir.path / "dialog.js").string() + "' '" +
                        (dir.path / "opener.js").string() + "' '" + web + "'";
  // Zero means that node started and the script ended without reporting an error.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace kavrin::plugin_tests
