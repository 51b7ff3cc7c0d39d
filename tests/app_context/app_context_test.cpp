/*
 * Checks the application context that build_app_context() produces against literal expectations
 * and build constants: identity, window, content policy, embedded files, granted operations, HTTP
 * allow list and updater settings. The tests share one context, built on first use and read only.
 * Two of them go further and use it: the page tests fetch embedded files through serve_asset, and
 * the handler test runs the real plugins behind a router to see that each granted operation is
 * either supported or answered as unsupported.
 */
#include "app_context/app_context.h"

#include <gtest/gtest.h>

#include "build_config.h"
#include "host/assets.h"
#include "host/core_plugins/core_plugins.h"
#include "host/plugins/plugins.h"
#include "host/router.h"
#include "support/fake_app.h"

namespace kavrin {
namespace {

// Built once, on the first call, and handed out as const, so no test can change what another one
// sees. A test that needs a context in its fake application copies this one.
const AppContext& context() {
  static const AppContext built = build_app_context();
  return built;
}

TEST(AppContext, IdentityAndMainWindow) {
  EXPECT_EQ(context().product_name, "Kavrin");
  // Name and version are literals here, so raising the version means changing this line as well,
  // while the identifier follows the build settings.
  EXPECT_EQ(context().version, "1.5.0");
  EXPECT_EQ(context().identifier, build::kIdentifier);
  // An ASSERT, because the next line reads the first window and must not run on an empty list.
  ASSERT_EQ(context().windows.size(), 1u);
  const WindowDefinition& main = context().windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Kavrin");
  // Comparing width and height as a pair puts both numbers in the failure message.
  EXPECT_EQ(std::make_pair(main.width, main.height), std::make_pair(1280, 800));
  EXPECT_EQ(std::make_pair(main.min_width, main.min_height), std::make_pair(960, 520));
  EXPECT_TRUE(main.visible && main.resizable && main.decorations && !main.always_on_top);
}

TEST(AppContext, PolicyIsExactAndCarriesEveryScriptHash) {
  // The whole text is compared, so even reordering directives or changing a space fails here. This
  // is the policy without script hashes; csp_with_hashes is examined below.
  EXPECT_EQ(context().csp,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
            "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; "
            "form-action 'none'");
  EXPECT_EQ(context().csp.size(), 268u);
  std::size_t scripts = 0;
  for (std::size_t i = 0; i < context().file_count; ++i) {
    std::string_view path = context().files[i].path;
    // The length check keeps size() - 3 from wrapping around on shorter paths, where substr would
    // throw. The comparison yields 0 or 1, which is added to the count.
    scripts += path.size() > 3 && path.substr(path.size() - 3) == ".js";
  }
  // With no scripts embedded, zero hashes would match zero scripts and the test would pass without
  // checking anything.
  ASSERT_GT(scripts, 0u);
  const std::string& policy = context().csp_with_hashes;
  std::size_t hashes = 0;
  // Each search starts one character after the previous hit, so every hash is found once and the
  // loop ends when none is left.
  for (auto at = policy.find("'sha256-"); at != std::string::npos;
       at = policy.find("'sha256-", at + 1)) {
    ++hashes;
    // In the policy worker-src follows script-src, so a hash beyond this point would belong to
    // another directive and would not permit a script.
    EXPECT_LT(at, policy.find("; worker-src")) << "hash outside script-src";
  }
  // One hash for each embedded .js file: a script added without its hash, or a hash left behind by
  // a removed script, makes the counts differ.
  EXPECT_EQ(hashes, scripts);
}

TEST(AppContext, EmbeddedPageIsServedWithThePolicy) {
  AssetResponse page = serve_asset(context(), "kavrin://localhost/index.html");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("id=\"root\""), std::string::npos);
  // The page must come with the policy that includes the hashes, not with the plain csp.
  EXPECT_EQ(page.policy, context().csp_with_hashes);
}

// Takes the address of the first preloaded module from the page itself and fetches it, so the test
// doesn't depend on the rest of the chunk's file name.
TEST(AppContext, PagePreloadsTheEditorCoreChunk) {
  AssetResponse page = serve_asset(context(), "kavrin://localhost/index.html");
  const std::string link = "<link rel=\"modulepreload\" crossorigin href=\"";
  auto at = page.body.find(link);
  ASSERT_NE(at, std::string::npos) << page.body;
  at += link.size();
  // The address runs from the end of the link text to the next quotation mark, which closes the
  // href attribute.
  std::string chunk = page.body.substr(at, page.body.find('"', at) - at);
  // rfind with position 0 can only match at the very start, so this is a prefix test.
  EXPECT_EQ(chunk.rfind("/assets/dist-", 0), 0u) << chunk;
  // The chunk's address begins with a slash, as checked above, so it can be appended directly to
  // the host.
  AssetResponse core = serve_asset(context(), "kavrin://localhost" + chunk);
  ASSERT_EQ(core.status, 200) << chunk;
  // The editor's view lives there, not in the main script.
  EXPECT_NE(core.body.find("cm-editor"), std::string::npos);
}

TEST(AppContext, CapabilityAllowsExactlyTheGrantedOperations) {
  for (const char* allowed : {"plugin:event|listen",
                              "plugin:event|unlisten",
                              "plugin:event|emit",
                              "plugin:event|emit_to",
                              "plugin:app|version",
                              "plugin:app|name",
                              "plugin:window|set_theme",
                              "plugin:window|destroy",
                              "plugin:dialog|message",
                              "plugin:dialog|open",
                              "plugin:dialog|save",
                              "plugin:fs|exists",
                              "plugin:fs|read_text_file",
                              "plugin:fs|write_text_file",
                              "plugin:http|fetch",
                              "plugin:http|fetch_send",
                              "plugin:http|fetch_read_body",
                              "plugin:http|fetch_cancel",
                              "plugin:http|fetch_cancel_body",
                              "plugin:opener|open_url",
                              "plugin:opener|reveal_item_in_dir",
                              "plugin:process|restart",
                              "plugin:store|load",
                              "plugin:store|get_store",
                              "plugin:store|save",
                              "plugin:store|entries",
                              "plugin:updater|check",
                              "plugin:updater|download_and_install"}) {
    // The name is streamed into the message because a failure inside the loop would otherwise not
    // show which operation it was.
    EXPECT_TRUE(context().operation_allowed(allowed)) << allowed;
  }
  // Besides operations that are simply not granted, the list holds near misses of granted ones:
  // nothing after the bar, a trailing space, upper-case letters, and a command without the plugin
  // prefix. They hold only if names are compared exactly, without trimming or folding case.
  for (const char* refused : {"plugin:process|exit",
                              "plugin:fs|remove",
                              "plugin:fs|read_file",
                              "plugin:fs|write_file",
                              "plugin:opener|open_path",
                              "plugin:global-shortcut|register",
                              "plugin:window|close",
                              "plugin:window|set_size",
                              "plugin:window|create",
                              "plugin:webview|create_webview",
                              "plugin:dialog|ask",
                              "plugin:store|",
                              "plugin:store|load ",
                              "PLUGIN:store|load",
                              "ai_models",
                              "plugin:path|resolve",
                              "plugin:tray|get_by_id",
                              "plugin:image|new",
                              "plugin:menu|new",
                              "plugin:resources|close",
                              "plugin:webview|get_all_webviews"}) {
    EXPECT_FALSE(context().operation_allowed(refused)) << refused;
  }
  // Only four store operations are named in the list above; the count fixes how many are granted
  // in total, so adding or dropping one shows up here. Each comparison adds 0 or 1.
  int store = 0;
  for (const auto& op : context().allowed_operations) store += op.rfind("plugin:store|", 0) == 0;
  EXPECT_EQ(store, 14);
  EXPECT_EQ(context().capability_windows, (std::set<std::string>{"main", "quick"}));
  // The fragment after the page's address doesn't matter, but the origin does: the same window
  // label is refused when the caller's address is on another host.
  EXPECT_TRUE(trusted_caller(context(), "quick", "kavrin://localhost/index.html#quick"));
  EXPECT_FALSE(trusted_caller(context(), "quick", "https://example.com/"));
}

// Windows that answer every query with nothing.
class NoWindows : public HostWindows {
 public:
  bool exists(std::string_view) const override { return false; }
  bool visible(std::string_view) const override { return false; }
  void show(std::string_view) override {}
  void hide(std::string_view) override {}
  void focus(std::string_view) override {}
  void destroy(std::string_view) override {}
  // Reports success without making anything; exists() still answers false afterwards.
  Status create(const WindowDefinition&) override { return ok_status(); }
  void set_theme(std::optional<std::string>) override {}
  std::optional<std::string> theme() const override { return std::nullopt; }
  std::optional<WindowSize> inner_size(std::string_view) const override { return std::nullopt; }
  std::optional<WindowSize> outer_size(std::string_view) const override { return std::nullopt; }
  std::string title(std::string_view) const override { return ""; }
  bool focused(std::string_view) const override { return false; }
  double scale_factor(std::string_view) const override { return 1; }
  std::vector<std::string> labels() const override { return {}; }
};

// The host's plugins as it runs them: the application's, then the framework's own.
struct RunningPlugins {
  RunningPlugins() : plugins(plugins::make_application_plugins()) {
    plugins.push_back(plugins::make_event_plugin(listeners));
    plugins.push_back(plugins::make_app_plugin());
    plugins.push_back(plugins::make_window_plugin(windows));
  }
  // The event and window plugins are given these two objects, so they are declared before plugins:
  // members are built in this order and destroyed in reverse, which means the plugins go before
  // what they were given.
  ListenerRegistry listeners;
  NoWindows windows;
  std::vector<std::unique_ptr<Plugin>> plugins;
};

// Finds the plugin for a full operation name, or null if none has that name. The pointer belongs
// to running and must not outlive it.
const Plugin* plugin_named(const RunningPlugins& running, std::string_view operation) {
  // 7 is the length of "plugin:". In "plugin:app|version" the bar is at 10, so 3 characters from
  // index 7 give "app".
  std::string_view name = operation.substr(7, operation.find('|') - 7);
  for (const auto& plugin : running.plugins) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

TEST(AppContext, EveryGrantedOperationReachesAHandler) {
  RunningPlugins running;
  // The function returns the granted operations that no plugin handles; comparing with an empty
  // list makes a failure print their names.
  EXPECT_EQ(granted_without_handler(context(), running.plugins), std::vector<std::string>{});

  // What the page calls does its work; the rest of the grant answers that it is unsupported.
  const std::set<std::string> called = {"plugin:app|version",
                                        "plugin:app|name",
                                        "plugin:event|listen",
                                        "plugin:event|unlisten",
                                        "plugin:event|emit",
                                        "plugin:window|destroy",
                                        "plugin:window|set_theme",
                                        "plugin:dialog|message",
                                        "plugin:dialog|open",
                                        "plugin:dialog|save",
                                        "plugin:fs|exists",
                                        "plugin:fs|read_text_file",
                                        "plugin:fs|write_text_file",
                                        "plugin:http|fetch",
                                        "plugin:http|fetch_send",
                                        "plugin:http|fetch_read_body",
                                        "plugin:http|fetch_cancel",
                                        "plugin:http|fetch_cancel_body",
                                        "plugin:opener|open_url",
                                        "plugin:opener|reveal_item_in_dir",
                                        "plugin:process|restart",
                                        "plugin:updater|check",
                                        "plugin:updater|download",
                                        "plugin:updater|install",
                                        "plugin:updater|download_and_install"};
  testing::FakeApp fake;
  // The fake application gets a copy of the built context, so the loop below and the fake work
  // from the same grant.
  fake.context = context();
  Router router(fake.app, running.plugins, {});
  int unsupported = 0;
  for (const auto& operation : context().allowed_operations) {
    const Plugin* plugin = plugin_named(running, operation);
    // Stops the test here, since the plugin is dereferenced right after.
    ASSERT_TRUE(plugin) << operation;
    // The view is made before substr so that it points into operation, which outlives it. Calling
    // substr on the string would create a temporary and leave the view dangling.
    std::string_view name = std::string_view(operation).substr(operation.find('|') + 1);
    // Store operations are not listed in called; all that are granted must be supported.
    bool is_store = plugin->name() == "store";
    if (called.count(operation) || is_store) {
      EXPECT_TRUE(plugin->operations().supports(name)) << operation;
      continue;
    }
    if (plugin->operations().supports(name)) continue;  // window queries the host answers
    ++unsupported;
    auto reply = std::make_shared<testing::CapturedReply>();
    // An unsupported operation has to be answered before route() returns, as the next line checks
    // without waiting.
    router.route(Invocation{operation, Json::object(), "main", reply}, true);
    ASSERT_TRUE(reply->answered()) << operation;
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->value, operation + " is not supported");
  }
  // Makes sure the branch above really ran; if every operation were supported, the refusal text
  // would go unchecked.
  EXPECT_GT(unsupported, 0);
  // The loop above walks only granted operations, so a name in called that is misspelled or no
  // longer granted would go unnoticed without this check in the other direction.
  for (const auto& operation : called) EXPECT_TRUE(context().operation_allowed(operation));
}

TEST(AppContext, HttpAllowList) {
  // The hosts come from the build settings, so the cases follow a changed host while the paths
  // stay fixed here.
  const std::string update = std::string("https://") + build::kUpdateHost;
  const std::string token = std::string("https://") + build::kGoogleTokenHost;
  const std::string api = std::string("https://") + build::kGoogleApiHost;
  struct Case {
    std::string url;
    bool allowed;
  };
  // On the update host only one exact address passes: a query, a longer path or plain http is
  // refused. The token and API hosts pass with various paths or none, but only over https and with
  // the host matching in full. api + ".evil.example/drive" shows why: it starts with a permitted
  // text yet names a different host, so comparing prefixes would accept it. A user name or an
  // explicit port before the path is refused too.
  const Case cases[] = {
      {update + "/kv/version.json", true},
      {update + "/kv/version.json?t=1", false},
      {update + "/kv/latest.json", false},
      {update + "/kv/version.json/x", false},
      {update + "/kv/", false},
      {update + "/", false},
      {std::string("http://") + build::kUpdateHost + "/kv/version.json", false},
      {token + "/token", true},
      {token, true},
      {api + "/drive/v3/files?spaces=appDataFolder", true},
      {api + "/upload/drive/v3/files", true},
      {std::string("http://") + build::kGoogleApiHost + "/drive/v3/files", false},
      {std::string("https://evil.example/") + build::kGoogleApiHost, false},
      {api + ".evil.example/drive", false},
      {std::string("https://user@") + build::kGoogleApiHost + "/x", false},
      {api + ":8443/x", false},
      {"https://accounts.google.com/o/oauth2/v2/auth", false},
      {"https://example.com/kv/version.json", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(context().http_allowed(c.url), c.allowed) << c.url;
}

TEST(AppContext, UpdaterSettings) {
  // The updater reads latest.json, an address the HTTP allow list above refuses; the two settings
  // are independent, and the page's own requests can reach only version.json on that host.
  EXPECT_EQ(
      context().updater.endpoints,
      (std::vector<std::string>{std::string("https://") + build::kUpdateHost + "/kv/latest.json"}));
  EXPECT_EQ(context().updater.install_mode, "passive");
  // Compared with the build constant, so replacing the key there needs no change here.
  EXPECT_EQ(context().updater.pubkey, build::kUpdatePubkey);
}

}  // namespace
}  // namespace kavrin
