#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/app.h"
#include "host/invocation.h"

namespace kavrin {

// Calls that only test builds answer ("test:<op>"), for the end-to-end tests:
//   test:emit_numbered {event, count}  emits {n: 0..count-1} on event from a worker thread
//   test:eval {window, script}         runs script (an async function body) in that window's
//                                      page and answers its result
//   test:refused_navigations           the addresses whose navigation was refused so far
//   test:window_info {window}          {exists, visible, width, height, decorated, resizable,
//                                      title, icons: the icon images' sizes, "32x32" ...}
//   test:main_stalls {start}           starts a probe of the main loop; without start it
//                                      stops and answers the longest busy stretch in ms,
//                                      {longest: as time passed, busy: as the main
//                                      thread's processor time}
//   test:rendered {elements}           prints "kavrin-test: rendered <window> <elements>" on
//                                      stdout (sent by render_report_script())
struct TestHooks {
  std::function<void(const std::string& window, const std::string& script, ResponderPtr reply)>
      eval_in;
  std::function<std::vector<std::string>()> refused_navigations;
  std::function<Json(const std::string& window)> window_info;
  std::function<void(const std::string& window)> close;
};

// With KAVRIN_TEST_REPORT_RENDER=1 a test build adds render_report_script() to every page, so
// that a benchmark can time the start up to the page's first painted content.
bool render_report_requested();

// Waits until the page has put content into #root, lets that content be painted (the frame
// after it) and then calls test:rendered once, with the number of elements in #root.
const char* render_report_script();

// Returns false for an operation it does not know.
bool handle_test_call(App& app, Invocation& call, const TestHooks& hooks);

}  // namespace kavrin
