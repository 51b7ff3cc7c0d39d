/*
 * Opens links with the system's handlers and shows picked files in the file manager for the page.
 * The script turns link clicks into open_url calls, and the plugin checks the URL or path before
 * passing it to the Desktop it was built with. That pair of functions keeps the checks apart from
 * the GIO and D-Bus work. A reveal is answered once the D-Bus call is sent; if the file manager
 * then fails to answer, the callback opens the containing folder.
 */
#include "host/plugins/opener.h"

#include <gio/gio.h>

#include <cstdio>

#include "host/app.h"
#include "host/plugin_args.h"
#include "host/plugins/fs.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugins {
namespace fs = std::filesystem;

bool openable_url(std::string_view url) {
  for (unsigned char c : url) {
    // Covers the ASCII control characters, the blank and DEL; bytes from 0x80 up pass.
    if (c <= 0x20 || c == 0x7f) return false;
  }
  std::string lower;
  for (char c : url.substr(0, 8)) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
    // Something must follow the scheme: "tel:1" passes, "tel:" alone does not.
    if (lower.compare(0, scheme.size(), scheme) == 0 && url.size() > scheme.size()) return true;
  }
  return false;
}

std::string opener_page_script() {
  // The script leaves plain clicks on links without a "_blank" target to the page. It prevents the
  // default only once the channel to the host is found, so without one the click keeps its usual
  // effect. Its scheme list is a first filter; openable_url decides again on the host side.
  return R"JS((() => {
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  // Bubble phase on the window: the page's own handlers have run, so a click they handled
  // (default prevented) is left alone.
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const start = event.target instanceof Element ? event.target : null;
    const link = start ? start.closest("a[href], area[href]") : null;
    if (!link || typeof link.href !== "string") return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kavrin;
    if (!channel) return;
    event.preventDefault();
    channel.postMessage({ cmd: "plugin:opener|open_url", args: { url: url.href } }).then(
      (reply) => {
        if (reply && typeof reply === "object" && "err" in reply) console.error("open_url failed", reply.err);
      },
      (error) => console.error("open_url failed", error),
    );
  });
})();
)JS";
}

namespace {

Status launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // The message is copied before the error that owns it is freed.
    std::string text = error ? error->message : "no handler";
    if (error) g_error_free(error);
    return fail("cannot open " + uri + ": " + text);
  }
  return ok_status();
}

std::string file_uri(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the string allocated by reveal_in_file_manager, so it is freed on both ways out.
  std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  g_error_free(error);
  // No file manager with the selection interface: open the containing folder instead.
  auto opened = launch_uri(*folder);
  // The page has had its answer by now, so a failure can only be logged.
  if (!opened.ok()) std::fprintf(stderr, "reveal: %s\n", opened.error().dump().c_str());
}

Status reveal_in_file_manager(const fs::path& path) {
  std::string item = file_uri(path);
  std::string folder = file_uri(path.parent_path());
  if (item.empty() || folder.empty()) return fail("invalid path: " + path.string());
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_error_free(error);
    // Without a session bus the folder is opened directly, and the caller gets the result of that.
    return launch_uri(folder);
  }
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", item.c_str());
  // Asynchronous, so the main thread does not wait for the file manager. After 5000 ms without an
  // answer the callback runs with an error and falls back to the folder. The folder string is
  // handed over to that callback.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                         nullptr, on_show_items, new std::string(folder));
  // Drops only this function's reference; the pending call keeps the connection alive.
  g_object_unref(bus);
  return ok_status();
}

class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(Desktop desktop) : desktop_(std::move(desktop)) {
    operations_.add("open_url", answered([this](App&, const Json& args) { return open_url(args); }))
        .add("reveal_item_in_dir",
             answered([this](App& app, const Json& args) { return reveal(app, args); }));
  }
  std::string_view name() const override { return "opener"; }
  std::string page_script() const override { return opener_page_script(); }
  const OperationTable& operations() const override { return operations_; }

 private:
  Result<Json> open_url(const Json& args) {
    if (!args.contains("url") || !args["url"].is_string())
      return fail("missing string argument url");
    // The page never chooses the program: only the system's handler for the scheme runs.
    if (args.contains("with") && !args["with"].is_null()) {
      // An explicit null is accepted like a missing argument.
      return fail("opening with a named program is not allowed");
    }
    std::string url = args["url"].get<std::string>();
    if (!openable_url(url)) return fail("not allowed to open this URL: " + url);
    auto opened = desktop_.open_url(url);
    if (!opened.ok()) return opened.failure();
    return Json(nullptr);
  }

  // Revealing shows the user's folders in a window of the file manager, so the page may only
  // point at something the user picked (which also keeps it from probing other paths).
  Result<Json> reveal(App& app, const Json& args) {
    if (!args.contains("path") || !args["path"].is_string()) {
      return fail("missing string argument path");
    }
    auto named = page_path(args["path"].get<std::string>());
    if (!named.ok()) return named.failure();
    // The canonical path is the one checked, tested for existence and shown, so all three steps
    // concern the same file; messages quote the path as the page named it.
    fs::path canonical = canonical_for_check(*named);
    std::error_code ec;
    if (canonical.empty() || !app.file_scope().allows(canonical)) {
      return fail("forbidden path: " + named->string() + " (not picked in a dialog)");
    }
    // Tested after the scope, so a path outside it gets the same refusal whether or not it exists.
    // With the error code given, exists() does not throw, and a failed lookup counts as missing.
    if (!fs::exists(canonical, ec)) return fail("no such file: " + named->string());
    auto shown = desktop_.reveal(canonical);
    if (!shown.ok()) return shown.failure();
    return Json(nullptr);
  }

  Desktop desktop_;
  OperationTable operations_;
};

}  // namespace

Desktop system_desktop() {
  return Desktop{launch_uri, reveal_in_file_manager};
}

// Takes any pair of functions, so the checks can run without a real desktop session.
std::unique_ptr<Plugin> make_opener_plugin(Desktop desktop) {
  return std::make_unique<OpenerPlugin>(std::move(desktop));
}

std::unique_ptr<Plugin> make_opener_plugin() {
  return make_opener_plugin(system_desktop());
}

}  // namespace kavrin::plugins
