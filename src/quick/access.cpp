#include "quick/access.h"

#include <thread>

#include "build_config.h"
#include "host/text.h"
#include "quick/state.h"

namespace kavrin::quick {
namespace {

std::shared_ptr<QuickState> state_of(App& app) {
  auto state = app.state<QuickState>();
  if (!state) fatal("quick access runs without its state");
  return state;
}

}  // namespace

Result<Labels> read_labels(const CommandCall& call) {
  auto value = read_value(call, "labels");
  if (!value) return value.failure();
  const Json& labels = **value;
  auto text = [&](const Json& item, const char* field) -> Result<std::string> {
    if (!item.is_string())
      return argument_error(call, "labels", invalid_type(item, "a string") + " for " + field);
    return item.get<std::string>();
  };
  const char* fields[] = {"open", "quick", "quit"};
  std::string texts[3];
  if (labels.is_object()) {
    for (int i = 0; i < 3; ++i) {
      auto it = labels.find(fields[i]);
      if (it == labels.end())
        return argument_error(call, "labels", std::string("missing field `") + fields[i] + "`");
      auto read = text(*it, fields[i]);
      if (!read) return read.failure();
      texts[i] = std::move(*read);
    }
  } else if (labels.is_array()) {
    if (labels.size() != 3)
      return argument_error(call, "labels",
                            "invalid length " + std::to_string(labels.size()) +
                                ", expected struct Labels with 3 elements");
    for (int i = 0; i < 3; ++i) {
      auto read = text(labels[i], fields[i]);
      if (!read) return read.failure();
      texts[i] = std::move(*read);
    }
  } else {
    return argument_error(call, "labels", invalid_type(labels, "struct Labels"));
  }
  return Labels{std::move(texts[0]), std::move(texts[1]), std::move(texts[2])};
}

QuickAccess::QuickAccess(Desktop desktop, PasteTiming timing)
    : desktop_(std::move(desktop)), timing_(timing) {}

Result<Json> QuickAccess::configure(App& app, const std::optional<std::string>& shortcut,
                                    bool background, bool autopaste, const Labels& labels) {
  auto state = state_of(app);
  {
    std::lock_guard lock(state->background_mutex);
    state->background = background;
  }
  {
    std::lock_guard lock(state->autopaste_mutex);
    state->autopaste = autopaste;
  }
  {
    std::lock_guard lock(state->tray_mutex);
    state->tray.reset();
    if (background) {
      platform::TraySpec spec;
      spec.id = kTrayId;
      spec.tooltip = build::kProductName;
      spec.items = {{"open", labels.open}, {"quick", labels.quick}, {"quit", labels.quit}};
      // The icon lives in the state, which lives as long as the application.
      spec.on_menu = [this, &app](const std::string& id) { tray_menu(app, id); };
      spec.on_click = [this, &app](const platform::TrayClick& click) { tray_click(app, click); };
      auto tray = desktop_.trays->create(spec);
      // The earlier shortcut stays as it was.
      if (!tray) return tray.failure();
      state->tray = std::move(*tray);
    }
  }
  {
    std::lock_guard lock(state->hotkey_mutex);
    if (state->hotkey) {
      (void)desktop_.hotkeys->unregister_hotkey(*state->hotkey);  // a failure leaves it gone
      state->hotkey.reset();
    }
  }
  std::string text = shortcut ? trim_ascii_space(*shortcut) : std::string();
  if (text.empty()) return Json{{"active", false}};
  auto hotkey = platform::parse_hotkey(text);
  if (!hotkey) return fail("invalid");
  auto registered = desktop_.hotkeys->register_hotkey(
      *hotkey, [this, &app](bool pressed) { toggle_quick(app, pressed); });
  if (!registered) return fail("taken");
  {
    std::lock_guard lock(state->hotkey_mutex);
    state->hotkey = *hotkey;
  }
  return Json{{"active", true}};
}

void QuickAccess::hide(App& app, bool paste) {
  if (app.windows().exists("quick")) app.windows().hide("quick");
  auto state = state_of(app);
  bool autopaste;
  platform::NativeWindow target;
  {
    std::lock_guard outer(state->autopaste_mutex);
    autopaste = state->autopaste;
    std::lock_guard inner(state->target_mutex);
    target = state->target;
  }
  if (!paste || !autopaste || target == 0) return;
  auto opener = desktop_.input_opener ? desktop_.input_opener() : std::nullopt;
  if (!opener) return;
  try {
    std::thread([open = std::move(*opener), target, timing = timing_]() {
      auto input = open();
      if (input) paste_into(*input, target, timing);
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the paste: the text stays on the clipboard.
  }
}

void QuickAccess::paste_into(platform::WindowInput& input, platform::NativeWindow target,
                             const PasteTiming& timing) {
  std::this_thread::sleep_for(timing.settle);
  if (input.foreground_window() != target) input.activate_window(target);
  std::this_thread::sleep_for(timing.raise);
  if (input.foreground_window() != target) return;
  input.send_paste_keys();
}

void QuickAccess::open_main_from_quick(App& app) {
  if (app.windows().exists("quick")) app.windows().hide("quick");
  open_main(app);
}

bool QuickAccess::paste_supported() {
  return desktop_.input_opener && desktop_.input_opener().has_value();
}

platform::NativeWindow QuickAccess::foreground_now() {
  if (!main_input_tried_) {
    main_input_tried_ = true;
    if (auto opener = desktop_.input_opener ? desktop_.input_opener() : std::nullopt)
      main_input_ = (*opener)();
  }
  return main_input_ ? main_input_->foreground_window() : 0;
}

void QuickAccess::toggle_quick(App& app, bool pressed) {
  if (!pressed) return;
  if (app.windows().exists("quick") && app.windows().visible("quick")) {
    app.windows().hide("quick");
    return;
  }
  auto since_focus_hide = std::chrono::steady_clock::now() - hidden_by_focus_loss_;
  hidden_by_focus_loss_ = {};
  if (since_focus_hide < kGrabFocusWindow) return;
  show_quick(app);
}

void QuickAccess::show_quick(App& app) {
  WindowControl& windows = app.windows();
  if (!windows.exists("quick") || windows.visible("quick")) return;
  // Before the window appears, so that the one remembered is the one the user worked in.
  platform::NativeWindow target = foreground_now();
  {
    auto state = state_of(app);
    std::lock_guard lock(state->target_mutex);
    state->target = target;
  }
  windows.centre("quick");
  windows.show("quick");
  windows.focus("quick");
  (void)app.events().emit("quick-show", nullptr);
}

void QuickAccess::open_main(App& app) {
  WindowControl& windows = app.windows();
  if (!windows.exists("main")) return;
  windows.show("main");  // un-minimises too
  windows.focus("main");
}

void QuickAccess::tray_click(App& app, const platform::TrayClick& click) {
  if (click.kind == platform::TrayClick::Kind::Release && click.button == 1) open_main(app);
}

void QuickAccess::tray_menu(App& app, const std::string& id) {
  if (id == "open") {
    open_main(app);
  } else if (id == "quick") {
    show_quick(app);
  } else if (id == "quit") {
    app.quit();
  }
}

void QuickAccess::on_window_event(App& app, std::string_view label, WindowEvent& event) {
  if (label == "quick" && event.kind == WindowEvent::Kind::Focused && !event.focused) {
    if (app.windows().visible("quick")) hidden_by_focus_loss_ = std::chrono::steady_clock::now();
    app.windows().hide("quick");
    return;
  }
  if (label == "main" && event.kind == WindowEvent::Kind::CloseRequested &&
      state_of(app)->background_on()) {
    app.windows().hide("main");
    event.prevent_close = true;
  }
}

}  // namespace kavrin::quick
