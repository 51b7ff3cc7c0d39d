/*
 * Builds the WebKit context and settings that the windows' views are created with, and answers
 * requests of the kavrin scheme. A request goes first to the channel callback, when one was given;
 * if that declines, serve_asset supplies body, status, type and policy, which are wrapped in a
 * WebKit response. The two halves are tied by a heap object that the scheme registration owns and
 * frees together with the handler.
 */
#include "host/gtk/web_context.h"

#include <libsoup/soup.h>

#include "build_config.h"
#include "host/assets.h"

namespace kavrin {
namespace {

// The scheme handler's user data: a borrowed context and an owned channel callback, which may be
// empty.
struct SchemeSources {
  const AppContext* context;
  ChannelRequests channel;
};

// The asset protocol: every page resource comes from the embedded files, but for what the
// command channel serves.
void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
  const auto* sources = static_cast<const SchemeSources*>(data);
  if (sources->channel && sources->channel(request)) return;
  AssetResponse asset = serve_asset(*sources->context, webkit_uri_scheme_request_get_uri(request));
  // g_bytes_new copies the body, because WebKit may read the stream after asset has gone out of
  // scope.
  GBytes* bytes = g_bytes_new(asset.body.data(), asset.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.body.size()));
  webkit_uri_scheme_response_set_status(response, asset.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  if (!asset.policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", asset.policy.c_str());
  }
  // The response takes over headers, so they are not released below with the other objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

WebContext create_web_context(const AppContext& context, const std::filesystem::path& data_dir,
                              bool automation, ChannelRequests channel) {
  WebContext web;
  std::string data = (data_dir / "webview").string();
  std::string cache = (data_dir / "webview-cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web.context = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference to the manager.
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(
      web.context, "kavrin", &on_scheme, new SchemeSources{&context, std::move(channel)},
      [](gpointer data) { delete static_cast<SchemeSources*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web.context);
  // Pages of the scheme count as a secure context, which some web APIs demand.
  webkit_security_manager_register_uri_scheme_as_secure(security, "kavrin");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "kavrin");

  web.settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(web.settings, TRUE);
  if (build::kTestBuild) webkit_settings_set_enable_developer_extras(web.settings, TRUE);
  if (automation) webkit_web_context_set_automation_allowed(web.context, TRUE);
  return web;
}

}  // namespace kavrin
