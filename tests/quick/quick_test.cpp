// Quick access's host logic on fakes of the platform: configuring, the window toggles, the tray
// and the paste's decisions. The X11 backends are exercised end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "platform/hotkey.h"
#include "quick/access.h"
#include "quick/commands.h"
#include "quick/state.h"
#include "support/fake_app.h"

namespace kavrin::quick {
namespace {

using testing::CapturedReply;
using testing::FakeApp;

// Hotkeys live in a map from id to handler, so the tests can both list what is registered and call
// a handler as a key event would.
struct FakeHotKeys : platform::GlobalHotKeys {
  Status register_hotkey(const platform::HotKey& hotkey, Handler handler) override {
    // Refusal comes before the handler is stored, so a taken shortcut leaves the map as it was.
    if (taken.count(hotkey.id)) return fail(std::string("held by another program"));
    // Assignment replaces the handler of an id that is already there, so registering the same
    // hotkey twice succeeds here and leaves one entry.
    handlers[hotkey.id] = std::move(handler);
    return ok_status();
  }
  Status unregister_hotkey(const platform::HotKey& hotkey) override {
    // erase returns the number of entries removed. Zero means the id was not registered, and that
    // is reported as a failure.
    if (!handlers.erase(hotkey.id)) return fail(std::string("not registered"));
    return ok_status();
  }
  std::map<std::uint32_t, Handler> handlers;
  std::set<std::uint32_t> taken;
};

// Keeps the whole spec, its on_menu and on_click callbacks included, so a test can invoke them as
// a user's click would. The constructor and destructor keep the count of trays that currently
// exist.
struct FakeTray : platform::TrayIcon {
  explicit FakeTray(platform::TraySpec s, int* alive) : spec(std::move(s)), alive(alive) {
    ++*alive;
  }
  ~FakeTray() override { --*alive; }
  const std::string& id() const override { return spec.id; }
  std::vector<platform::TrayMenuItem> menu() const override { return spec.items; }
  platform::TraySpec spec;
  int* alive;
};

struct FakeTrays : platform::TrayFactory {
  Result<std::unique_ptr<platform::TrayIcon>> create(const platform::TraySpec& spec) override {
    // Fails before a tray is made, so alive does not move when creation is refused.
    if (failing) return fail(std::string("no notification area"));
    return std::unique_ptr<platform::TrayIcon>(std::make_unique<FakeTray>(spec, &alive));
  }
  bool failing = false;
  int alive = 0;
};

// The desktop as the paste sees it: which window is in front, and what was sent.
struct FakeDesktop {
  // Guards front and log, because the paste after quick_hide can still be running when the test
  // reads the log.
  std::mutex mutex;
  platform::NativeWindow front = 0;
  // Zero means that the raised window itself gets the front.
  platform::NativeWindow comes_forward_instead = 0;  // another window takes the front on raise
  std::vector<std::string> log;
};

struct FakeInput : platform::WindowInput {
  explicit FakeInput(std::shared_ptr<FakeDesktop> d) : desktop(std::move(d)) {}
  platform::NativeWindow foreground_window() override {
    std::lock_guard lock(desktop->mutex);
    return desktop->front;
  }
  void activate_window(platform::NativeWindow window) override {
    std::lock_guard lock(desktop->mutex);
    desktop->log.push_back("activate " + std::to_string(window));
    // A raise is logged with the window asked for, but front may end up as a different one. That
    // lets a test simulate a window that refuses to give way.
    desktop->front = desktop->comes_forward_instead ? desktop->comes_forward_instead : window;
  }
  void send_paste_keys() override {
    std::lock_guard lock(desktop->mutex);
    // Records the window in front at the moment the keys are sent, so the log shows where the
    // paste landed and not just where it was meant to go.
    desktop->log.push_back("ctrl+v to " + std::to_string(desktop->front));
  }
  std::shared_ptr<FakeDesktop> desktop;
};

struct Fixture {
  // With x11 false the input opener returns no factory, which stands for a desktop where windows
  // cannot be raised or sent keys.
  Fixture(bool x11 = true) {
    // The commands and the fixture share this one state object, so a test can read or preset
    // through state what a command writes or uses.
    fake.states.manage(state, kQuickStateType);
    Desktop services;
    services.hotkeys = hotkeys;
    services.trays = trays;
    if (x11) {
      // There are two steps: the outer call says whether window input exists at all, the inner one
      // makes a new FakeInput. The shared pointer is captured by value, so the desktop stays alive
      // as long as either closure does.
      services.input_opener = [d = desktop]()
          -> std::optional<std::function<std::unique_ptr<platform::WindowInput>()>> {
        return [d]() { return std::make_unique<FakeInput>(d); };
      };
    } else {
      services.input_opener = []() { return std::nullopt; };
    }
    // Both paste delays are zero, so the tests do not wait for real focus changes. The services
    // are moved in, so they must be filled in completely before this point.
    access = std::make_shared<QuickAccess>(
        std::move(services),
        PasteTiming{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    register_commands(table, access);
  }

  struct Reply {
    bool ok;
    Json value;
  };
  // Sends a command through the table with its JSON arguments. The reply is read as soon as
  // dispatch returns, so this works for commands that answer before returning.
  Reply run(const std::string& name, Json args) {
    auto reply = std::make_shared<CapturedReply>();
    table.dispatch(fake.app, Invocation{name, std::move(args), "main", reply});
    return Reply{reply->ok, reply->value};
  }
  // The default labels are pairs that start with a string, so they become a JSON object. The tray
  // test passes an array instead, and the command takes both forms.
  Reply configure(Json shortcut, bool background = false, bool autopaste = false,
                  Json labels = {{"open", "Open"}, {"quick", "Quick"}, {"quit", "Quit"}}) {
    return run("quick_configure", {{"shortcut", shortcut},
                                   {"background", background},
                                   {"autopaste", autopaste},
                                   {"labels", labels}});
  }
  // The ids come out in ascending order because the map is sorted, whatever the order of
  // registration.
  std::vector<std::uint32_t> registered() {
    std::vector<std::uint32_t> ids;
    for (auto& [id, handler] : hotkeys->handlers) ids.push_back(id);
    return ids;
  }
  void press(bool pressed = true) {
    // Needs exactly one registered shortcut. A failed ASSERT leaves this helper only; the calling
    // test goes on.
    ASSERT_EQ(hotkeys->handlers.size(), 1u);
    hotkeys->handlers.begin()->second(pressed);
  }
  // Returns a copy made under the lock, so the caller can compare it while a paste is still adding
  // entries.
  std::vector<std::string> pastes() {
    std::lock_guard lock(desktop->mutex);
    return desktop->log;
  }

  // Declaration order matters: app refers into fake, and the fakes must exist before the
  // constructor body hands them to the services.
  FakeApp fake;
  App& app = fake.app;
  std::shared_ptr<QuickState> state = std::make_shared<QuickState>();
  std::shared_ptr<FakeHotKeys> hotkeys = std::make_shared<FakeHotKeys>();
  std::shared_ptr<FakeTrays> trays = std::make_shared<FakeTrays>();
  std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
  std::shared_ptr<QuickAccess> access;
  CommandTable table;
};

// Dereferences the result unchecked, so the text must be one that parses.
std::uint32_t id_of(const char* text) {
  return platform::parse_hotkey(text)->id;
}

TEST(HotKeyText, EveryTextTheSettingsProduceParses) {
  std::vector<std::string> keys;
  for (char c = 'A'; c <= 'Z'; ++c) keys.push_back(std::string(1, c));
  for (char c = '0'; c <= '9'; ++c) keys.push_back(std::string(1, c));
  for (int n = 1; n <= 24; ++n) keys.push_back("F" + std::to_string(n));
  for (const char* key : {"Space", "Up", "Down", "Left", "Right"}) keys.push_back(key);
  std::set<std::uint32_t> ids;
  // There are 26 letters, 10 digits, 24 function keys and 5 named keys: 65 keys. With four
  // modifier prefixes each, the set must end up holding 260 different ids.
  for (const auto& key : keys) {
    for (const char* mods : {"Ctrl+", "Alt+", "Ctrl+Alt+Shift+", "Ctrl+Alt+Shift+Super+"}) {
      auto parsed = platform::parse_hotkey(mods + key);
      ASSERT_TRUE(parsed) << mods << key;
      ids.insert(parsed->id);
    }
  }
  EXPECT_EQ(ids.size(), keys.size() * 4);  // ids tell every one apart
  auto hotkey = *platform::parse_hotkey("Ctrl+Alt+Shift+P");
  EXPECT_EQ(hotkey.modifiers, platform::kModCtrl | platform::kModAlt | platform::kModShift);
  EXPECT_EQ(hotkey.key, 0x70u);  // the keysym of p
  // Neither letter case nor spaces around the plus signs change the result.
  EXPECT_EQ(*platform::parse_hotkey("ctrl + shift + f12"),
            *platform::parse_hotkey("Ctrl+Shift+F12"));
}

TEST(HotKeyText, MalformedTextsDoNotParse) {
  // Among the rules covered: a modifier may appear once, the key comes last and is required, and
  // function keys run from 1 to 24 without a leading zero.
  for (const char* text : {"", "+", "Ctrl+", "Ctrl+Ctrl+P", "Hyper+P", "Ctrl+PP", "Ctrl+F0",
                           "Ctrl+F25", "Ctrl+F01", "P+Ctrl", "Ctrl+Alt", "Ctrl+Numpad1", "Ctrl++"})
    EXPECT_FALSE(platform::parse_hotkey(text)) << text;
}

TEST(QuickConfigure, RegistersReplacesAndRemovesTheShortcut) {
  Fixture f;
  auto reply = f.configure("Ctrl+Alt+Shift+P");
  ASSERT_TRUE(reply.ok) << reply.value;
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(reply.value, (Json{{"active", true}}));
  EXPECT_EQ(f.registered(), std::vector<std::uint32_t>{id_of("Ctrl+Alt+Shift+P")});
  // The application's own shortcut again is never "taken".
  f.hotkeys->taken.insert(id_of("Ctrl+Alt+Shift+K"));
  // Spaces around the text are ignored, and the result is the same single registration as before.
  EXPECT_TRUE(f.configure(" Ctrl+Alt+Shift+P ").ok);
  EXPECT_EQ(f.registered(), std::vector<std::uint32_t>{id_of("Ctrl+Alt+Shift+P")});
  EXPECT_TRUE(f.configure("Ctrl+Alt+Shift+Y").ok);
  EXPECT_EQ(f.registered(), std::vector<std::uint32_t>{id_of("Ctrl+Alt+Shift+Y")});
  for (Json off : {Json(nullptr), Json("   ")}) {
    // Registers again in each round, so that turning the shortcut off has something to remove.
    // Null and blank text must both do it.
    ASSERT_TRUE(f.configure("Ctrl+Alt+Shift+Y").ok);
    reply = f.configure(off);
    EXPECT_EQ(reply.value, (Json{{"active", false}})) << off;
    EXPECT_TRUE(f.registered().empty());
    EXPECT_FALSE(f.state->hotkey);
  }
}

TEST(QuickConfigure, InvalidOrTakenLeavesNoShortcutAtAll) {
  struct Case {
    const char* shortcut;
    const char* error;
  } cases[] = {{"Ctrl+Nope", "invalid"}, {"Ctrl+Alt+Shift+K", "taken"}};
  for (const auto& c : cases) {
    Fixture f;
    f.hotkeys->taken.insert(id_of("Ctrl+Alt+Shift+K"));
    // A working shortcut comes first, to show that a failed change drops the old one too and does
    // not fall back to it.
    ASSERT_TRUE(f.configure("Ctrl+Alt+Shift+P").ok);
    auto reply = f.configure(c.shortcut);
    EXPECT_FALSE(reply.ok);
    // The reply is a short code. The text that FakeHotKeys gives for a held key does not reach the
    // caller.
    EXPECT_EQ(reply.value, c.error) << c.shortcut;
    EXPECT_TRUE(f.registered().empty()) << c.shortcut;
    EXPECT_FALSE(f.state->hotkey);
  }
}

TEST(QuickConfigure, TrayIsBuiltRelabelledAndRemoved) {
  Fixture f;
  // An array of labels is read in the order open, quick, quit.
  ASSERT_TRUE(f.configure(nullptr, true, false, Json::array({"Öffnen", "Schnell", "Beenden"})).ok);
  ASSERT_EQ(f.trays->alive, 1);
  auto* tray = static_cast<FakeTray*>(f.state->tray.get());
  EXPECT_EQ(tray->spec.id, "kv-tray");
  EXPECT_EQ(tray->spec.tooltip, "Kavrin");
  ASSERT_EQ(tray->spec.items.size(), 3u);
  EXPECT_EQ(tray->spec.items[0].id + "=" + tray->spec.items[0].text, "open=Öffnen");
  EXPECT_EQ(tray->spec.items[1].id + "=" + tray->spec.items[1].text, "quick=Schnell");
  EXPECT_EQ(tray->spec.items[2].id + "=" + tray->spec.items[2].text, "quit=Beenden");
  ASSERT_TRUE(f.configure(nullptr, true).ok);
  // Still one tray after the relabelling, so the earlier one is gone. The pointer is fetched again
  // from the state below because the old one may no longer be valid.
  EXPECT_EQ(f.trays->alive, 1);
  EXPECT_EQ(static_cast<FakeTray*>(f.state->tray.get())->spec.items[0].text, "Open");
  ASSERT_TRUE(f.configure(nullptr, false).ok);
  EXPECT_EQ(f.trays->alive, 0);
  EXPECT_FALSE(f.state->tray);
}

TEST(QuickConfigure, TrayFailureKeepsTheEarlierShortcut) {
  Fixture f;
  ASSERT_TRUE(f.configure("Ctrl+Alt+Shift+P").ok);
  // Set only now, after a first configure without background, so the failure belongs to the second
  // call.
  f.trays->failing = true;
  auto reply = f.configure("Ctrl+Alt+Shift+K", true, true);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "no notification area");
  EXPECT_EQ(f.registered(), std::vector<std::uint32_t>{id_of("Ctrl+Alt+Shift+P")});
  EXPECT_EQ(f.state->hotkey->id, id_of("Ctrl+Alt+Shift+P"));
  // The two flags keep their new values although the call failed; it is the shortcut that stays as
  // it was.
  EXPECT_TRUE(f.state->background);
  EXPECT_TRUE(f.state->autopaste);
}

TEST(QuickConfigure, MalformedArgumentsChangeNothing) {
  Fixture f;
  ASSERT_TRUE(f.configure("Ctrl+Alt+Shift+P").ok);
  // The shapes that must be refused: too few entries, a missing quit label, a number among the
  // strings, a bare string and null.
  for (Json labels : {Json::array({"a", "b"}), Json{{"open", "a"}, {"quick", "b"}},
                      Json::array({"a", "b", 3}), Json("a"), Json(nullptr)}) {
    auto reply = f.configure(nullptr, true, true, labels);
    EXPECT_FALSE(reply.ok) << labels;
    EXPECT_NE(reply.value.get<std::string>().find("invalid args `labels`"), std::string::npos);
  }
  // Here the shortcut has the wrong type and the labels are missing altogether. background must
  // stay false even though it was valid by itself.
  auto reply = f.run("quick_configure", {{"shortcut", 5}, {"background", true}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(f.registered(), std::vector<std::uint32_t>{id_of("Ctrl+Alt+Shift+P")});
  EXPECT_FALSE(f.state->background);
  EXPECT_FALSE(f.state->tray);
}

TEST(QuickWindow, ShortcutTogglesOnPressOnly) {
  Fixture f;
  f.desktop->front = 42;
  ASSERT_TRUE(f.configure("Ctrl+Alt+Shift+P").ok);
  // A release with no press before it must leave the window alone.
  f.press(false);
  EXPECT_TRUE(f.fake.windows.log.empty());
  f.press();
  EXPECT_EQ(f.fake.windows.log,
            (std::vector<std::string>{"centre quick", "show quick", "focus quick"}));
  // The window that was in front when quick was shown is remembered, as the target for a later
  // paste.
  EXPECT_EQ(f.state->target, 42u);
  // The event reaches the sink once the main thread's queue is pumped, so the check has to come
  // after this.
  f.fake.main.pump();
  ASSERT_EQ(f.fake.sink->events.size(), 1u);
  EXPECT_EQ(f.fake.sink->events[0].channel, "quick-show");
  EXPECT_EQ(f.fake.sink->events[0].payload, "null");
  f.press(false);
  f.press();
  EXPECT_EQ(f.fake.windows.log.back(), "hide quick");
  EXPECT_FALSE(f.fake.windows.visible("quick"));
}

TEST(QuickWindow, PressWhoseKeyGrabTookTheFocusHidesInsteadOfShowingAgain) {
  Fixture f;
  ASSERT_TRUE(f.configure("Ctrl+Alt+Shift+P").ok);
  f.press();
  ASSERT_TRUE(f.fake.windows.visible("quick"));
  // The grab's focus change can reach the window before the key press itself.
  WindowEvent focus{WindowEvent::Kind::Focused};
  focus.focused = false;
  // Losing the focus hides quick by itself. A press that looked only at visibility would then find
  // it hidden and show it again, although the user meant to close it.
  f.access->on_window_event(f.app, "quick", focus);
  f.press(false);
  f.press();
  EXPECT_FALSE(f.fake.windows.visible("quick"));
  // The next press shows it again.
  f.press(false);
  f.press();
  EXPECT_TRUE(f.fake.windows.visible("quick"));
}

TEST(QuickWindow, ShowingAVisibleOrMissingWindowDoesNothing) {
  Fixture f;
  // Marks the window as shown without going through the code under test, so the log stays empty.
  f.fake.windows.shown.insert("quick");
  // A nonzero front window makes the check below meaningful: target would become 7 if the show had
  // gone ahead.
  f.desktop->front = 7;
  f.access->tray_menu(f.app, "quick");
  EXPECT_EQ(f.state->target, 0u);
  // Without its label the window does not exist for the fake, which is the missing-window half of
  // the test.
  f.fake.windows.labels.erase("quick");
  f.fake.windows.shown.clear();
  f.access->show_quick(f.app);
  EXPECT_TRUE(f.fake.windows.log.empty());
  f.fake.main.pump();
  EXPECT_TRUE(f.fake.sink->events.empty());
}

TEST(QuickTray, MenuItemsAndLeftClickAct) {
  Fixture f;
  ASSERT_TRUE(f.configure(nullptr, true).ok);
  auto* tray = static_cast<FakeTray*>(f.state->tray.get());
  tray->spec.on_menu("open");
  EXPECT_EQ(f.fake.windows.log, (std::vector<std::string>{"show main", "focus main"}));
  f.fake.windows.log.clear();
  tray->spec.on_menu("quick");
  EXPECT_EQ(f.fake.windows.log,
            (std::vector<std::string>{"centre quick", "show quick", "focus quick"}));
  f.fake.windows.log.clear();
  // An unknown menu id is ignored, and so are the clicks that follow. Only the release of button 1
  // acts, so one click does not open the window twice.
  tray->spec.on_menu("other");
  for (auto kind : {platform::TrayClick::Kind::Press, platform::TrayClick::Kind::DoubleClick})
    tray->spec.on_click({kind, 1});
  tray->spec.on_click({platform::TrayClick::Kind::Release, 3});
  EXPECT_TRUE(f.fake.windows.log.empty());
  tray->spec.on_click({platform::TrayClick::Kind::Release, 1});
  EXPECT_EQ(f.fake.windows.log, (std::vector<std::string>{"show main", "focus main"}));
  EXPECT_EQ(f.fake.quit_requests, 0);
  // Quit saves first: it takes the application's quit path, never a plain exit.
  tray->spec.on_menu("quit");
  EXPECT_EQ(f.fake.quit_requests, 1);
  EXPECT_EQ(f.fake.exit_code, -1);
}

TEST(QuickWindow, FocusLossHidesQuickAndBackgroundKeepsMain) {
  Fixture f;
  f.fake.windows.shown = {"quick", "main"};
  WindowEvent focus{WindowEvent::Kind::Focused};
  focus.focused = false;
  f.access->on_window_event(f.app, "quick", focus);
  EXPECT_FALSE(f.fake.windows.visible("quick"));
  // false has to come first: with background on, the close hides main, and the other round expects
  // to find it visible.
  for (bool background : {false, true}) {
    ASSERT_TRUE(f.configure(nullptr, background).ok);
    WindowEvent close{WindowEvent::Kind::CloseRequested};
    f.access->on_window_event(f.app, "main", close);
    // The handler answers through the event itself, by setting prevent_close on the object passed
    // in.
    EXPECT_EQ(close.prevent_close, background);
    EXPECT_EQ(f.fake.windows.visible("main"), !background);
  }
}

TEST(QuickHide, PastesOnlyWhenAskedAllowedAndRemembered) {
  // The first case meets all three conditions. Each of the others breaks just one of them, so a
  // failure points to the condition that was not checked.
  struct Case {
    bool paste, autopaste;
    platform::NativeWindow target;
    bool pasted;
  } cases[] = {{true, true, 42, true},
               {false, true, 42, false},
               {true, false, 42, false},
               {true, true, 0, false}};
  for (const auto& c : cases) {
    Fixture f;
    ASSERT_TRUE(f.configure(nullptr, false, c.autopaste).ok);
    f.state->target = c.target;
    // Differs from the target 42, so the paste must raise the target before it sends the keys.
    f.desktop->front = 9;  // the quick window's own page handed the focus elsewhere
    f.fake.windows.shown.insert("quick");
    auto reply = f.run("quick_hide", {{"paste", c.paste}});
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, nullptr);
    EXPECT_FALSE(f.fake.windows.visible("quick"));
    std::vector<std::string> expected;
    if (c.pasted) expected = {"activate 42", "ctrl+v to 42"};
    // Waits up to a second for the expected entries. When nothing is expected, the loop ends at
    // once.
    for (int i = 0; i < 200 && f.pastes().size() < expected.size(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives an unwanted or repeated paste time to show up in the log before the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(f.pastes(), expected) << c.paste << c.autopaste << c.target;
  }
}

TEST(QuickPaste, NothingWhenAnotherWindowStaysInFront) {
  auto desktop = std::make_shared<FakeDesktop>();
  FakeInput input(desktop);
  PasteTiming quick{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
  desktop->front = 42;
  QuickAccess::paste_into(input, 42, quick);
  // The target is already in front, so the keys go out without an activation.
  EXPECT_EQ(desktop->log, std::vector<std::string>{"ctrl+v to 42"});
  desktop->log.clear();
  desktop->front = 5;
  // Raising 42 brings 5 forward instead. The keys must be withheld, or the text would land in the
  // wrong window.
  desktop->comes_forward_instead = 5;
  QuickAccess::paste_into(input, 42, quick);
  EXPECT_EQ(desktop->log, std::vector<std::string>{"activate 42"});
}

TEST(QuickPaste, SupportedOnlyWithWindowInput) {
  Fixture with;
  EXPECT_EQ(with.run("quick_paste_supported", Json::object()).value, true);
  Fixture without(false);
  EXPECT_EQ(without.run("quick_paste_supported", Json::object()).value, false);
  // Sets up everything else a paste needs, so that the lack of window input is the one thing in
  // its way. The command still succeeds and hides as usual.
  without.state->autopaste = true;
  without.state->target = 42;
  EXPECT_TRUE(without.run("quick_hide", {{"paste", true}}).ok);
}

TEST(QuickOpenMain, HidesQuickAndBringsMainForward) {
  Fixture f;
  f.fake.windows.shown.insert("quick");
  EXPECT_EQ(f.run("quick_open_main", Json::object()).value, nullptr);
  EXPECT_EQ(f.fake.windows.log,
            (std::vector<std::string>{"hide quick", "show main", "focus main"}));
  // With neither window present the command still reports success and touches nothing.
  f.fake.windows.labels = {};
  f.fake.windows.log.clear();
  EXPECT_TRUE(f.run("quick_open_main", Json::object()).ok);
  EXPECT_TRUE(f.fake.windows.log.empty());
}

}  // namespace
}  // namespace kavrin::quick
