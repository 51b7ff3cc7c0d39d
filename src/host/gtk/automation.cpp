/*
 * Lets an automation driver and the "test:" calls reach the real windows. Automation runs through
 * two signals: the web context announces a session, and the handler for that connects the one that
 * hands over the main view. Test calls go through one closure, which answers the stall measurement
 * itself and passes other calls to handle_test_call with hooks onto the windows. Both halves keep
 * a reference to the WebWindows they are given, so it must outlive them.
 */
#include "host/gtk/automation.h"

#include <time.h>

#include <algorithm>
#include <memory>

#include "build_config.h"
#include "host/gtk/page_channel.h"
#include "host/responder.h"
#include "host/test_hooks.h"

namespace kavrin {
namespace {

struct Automation {
  WebWindows& windows;
  bool view_given = false;
};

WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
  auto* automation = static_cast<Automation*>(data);
  WebKitWebView* view = automation->windows.view("main");
  // The flag is shared by the context's sessions, so a second request gets null even from a new
  // session. A request made before the main window exists leaves it unset, and a later one can
  // still succeed.
  if (!view || automation->view_given) return nullptr;
  automation->view_given = true;
  return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "kavrin");
  webkit_application_info_set_version(info, 1, 5, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&on_automation_view), data);
}

}  // namespace

void accept_automation(WebKitWebContext* context, WebWindows& windows) {
  // Lives as long as the web context, which lives as long as the process.
  auto* automation = new Automation{windows};
  g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), automation);
}

namespace {

// Measures how long the main loop goes without running a 1 ms timer: the longest time the main
// thread was busy with one thing, for benchmarks of work that must not hold it. Both as time
// passed and as the main thread's own processor time, which a loaded machine does not inflate.
struct StallProbe {
  guint source = 0;
  gint64 last = 0, last_cpu = 0;
  gint64 longest = 0, busiest = 0;

  static gint64 cpu_now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Microseconds, the unit of g_get_monotonic_time: 2 s and 5,000,000 ns give 2,005,000.
    return static_cast<gint64>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  }
  static gboolean tick(gpointer data) {
    auto* probe = static_cast<StallProbe*>(data);
    gint64 now = g_get_monotonic_time(), cpu = cpu_now();
    probe->longest = std::max(probe->longest, now - probe->last);
    probe->busiest = std::max(probe->busiest, cpu - probe->last_cpu);
    probe->last = now;
    probe->last_cpu = cpu;
    return G_SOURCE_CONTINUE;
  }
  void start() {
    // Removes a timer still running from an earlier start. It must precede the resets, since
    // stop() itself records a stretch.
    stop();
    longest = busiest = 0;
    last = g_get_monotonic_time();
    last_cpu = cpu_now();
    // High priority puts a due timer ahead of ready default-priority sources, so that a gap
    // reflects less queued work. An idle loop still reads about 1 ms, the interval itself.
    source = g_timeout_add_full(G_PRIORITY_HIGH, 1, &StallProbe::tick, this, nullptr);
  }
  Json stop() {
    if (source) g_source_remove(source);
    source = 0;
    // Counts the stretch since the timer last ran, which may include the very work being measured.
    // If that was 40,000 µs ago, longest becomes at least 40,000, answered as 40.0.
    tick(this);
    return Json{{"longest", static_cast<double>(longest) / 1000.0},
                {"busy", static_cast<double>(busiest) / 1000.0}};
  }
};

}  // namespace

Router::TestHandler test_calls(WebWindows& windows) {
  if (!build::kTestBuild) return {};
  auto probe = std::make_shared<StallProbe>();
  // Copies of the closure share the probe, so the call that stops it finds what the starting call
  // recorded.
  return [&windows, probe](App& app, Invocation& call) {
    // test:main_stalls {start: true} starts the probe; {} stops it and answers the longest
    // stretch in milliseconds, {longest, busy}.
    if (call.name == "test:main_stalls") {
      const Json* args = std::get_if<Json>(&call.payload);
      if (args && args->is_object() && args->value("start", false)) {
        probe->start();
        call.reply->resolve(nullptr);
      } else {
        call.reply->resolve(probe->stop());
      }
      return true;
    }
    TestHooks hooks;
    hooks.eval_in = [&windows](const std::string& label, const std::string& body,
                               ResponderPtr reply) {
      WebKitWebView* view = windows.view(label);
      if (!view) return reply->reject("no window " + label);
      PageChannel::run_in_page(view, body, [reply = std::move(reply)](Result<Json> result) {
        reply->answer(std::move(result));
      });
    };
    hooks.refused_navigations = [&windows]() { return windows.refused_navigations(); };
    hooks.window_info = [&windows](const std::string& label) -> Json {
      GtkWindow* window = windows.window(label);
      if (!window) return Json{{"exists", false}};
      auto size = windows.outer_size(label);
      Json icons = Json::array();
      GList* list = gtk_window_get_icon_list(window);
      for (GList* item = list; item; item = item->next) {
        auto* image = GDK_PIXBUF(item->data);
        icons.push_back(std::to_string(gdk_pixbuf_get_width(image)) + "x" +
                        std::to_string(gdk_pixbuf_get_height(image)));
      }
      // Frees only the list; the pixbufs belong to the window.
      g_list_free(list);
      return Json{{"exists", true},
                  {"visible", gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE},
                  {"width", size->width},
                  {"height", size->height},
                  {"decorated", gtk_window_get_decorated(window) != FALSE},
                  {"resizable", gtk_window_get_resizable(window) != FALSE},
                  {"title", windows.title(label)},
                  {"icons", std::move(icons)}};
    };
    hooks.close = [&windows](const std::string& label) {
      // Asks for a close as the title bar's button does, so the window's close handling runs and
      // the window may outlast this call.
      if (GtkWindow* window = windows.window(label)) gtk_window_close(window);
    };
    return handle_test_call(app, call, hooks);
  };
}

}  // namespace kavrin
