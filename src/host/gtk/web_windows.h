#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gtk/web_context.h"
#include "host/host_windows.h"

namespace kavrin {

// What the windows hand to the rest of the host, on the main thread.
struct WindowHooks {
  // A script message with reply from a window's page (the command channel).
  std::function<void(const std::string& label, WebKitWebView* view, JSCValue* message,
                     WebKitScriptMessageReply* reply)>
      message;
  // Every window event; the handler may prevent a close.
  std::function<void(const std::string& label, WindowEvent& event)> window_event;
  // A close that no handler prevented; true when the page takes it over (and destroys its
  // window itself once its saves are done).
  std::function<bool(const std::string& label)> page_handles_close;
  // A window's page started a new document.
  std::function<void(const std::string& label)> page_started;
  // The window is gone.
  std::function<void(const std::string& label)> destroyed;
};

// The windows with their web views: creation from a definition, the queries and commands of
// the window plugin and of application code, navigation limited to the embedded origin, and a
// page whose process crashed loaded again. Main thread only.
class WebWindows : public HostWindows {
 public:
  // page_scripts run at the start of every page; icons are the PNG files of every window's
  // icon; automated_label names the window whose view the end-to-end driver may control (empty
  // for none).
  WebWindows(WebContext web, std::vector<std::string> page_scripts,
             const std::vector<std::string_view>& icons, std::string automated_label,
             WindowHooks hooks);
  ~WebWindows() override;

  bool exists(std::string_view label) const override;
  bool visible(std::string_view label) const override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void focus(std::string_view label) override;
  void centre(std::string_view label) override;
  void destroy(std::string_view label) override;
  Status create(const WindowDefinition& definition) override;

  void set_theme(std::optional<std::string> theme) override;
  std::optional<std::string> theme() const override;
  std::optional<WindowSize> inner_size(std::string_view label) const override;
  std::optional<WindowSize> outer_size(std::string_view label) const override;
  std::string title(std::string_view label) const override;
  bool focused(std::string_view label) const override;
  double scale_factor(std::string_view label) const override;
  std::vector<std::string> labels() const override;

  // The window's toplevel and view, or null.
  GtkWindow* window(std::string_view label) const;
  WebKitWebView* view(std::string_view label) const;
  // The addresses whose navigation was refused so far.
  const std::vector<std::string>& refused_navigations() const { return refused_; }

 private:
  struct Entry;
  Entry* find(std::string_view label) const;

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  void focus_changed(const std::string& label, bool focused);

  WebContext web_;
  std::vector<std::string> page_scripts_;
  std::string automated_label_;
  WindowHooks hooks_;
  GList* icons_ = nullptr;  // of GdkPixbuf
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> windows_;
  std::optional<std::string> theme_;
  std::optional<bool> system_dark_;
  std::vector<std::string> refused_;
};

}  // namespace kavrin
