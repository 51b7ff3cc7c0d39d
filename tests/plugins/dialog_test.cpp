/*
 * Tests the dialog plugin without a screen by putting a scripted backend behind it. A test queues
 * the user's answers, calls an operation through the harness, and then checks the JSON reply, the
 * request the backend received and the paths the file scope now allows. Answers must be queued
 * before the call because the backend replies synchronously. The last test swaps in the canned
 * backend, which takes its answers from a JSON file, and shares one scope between the dialog and
 * file plugins.
 */
#include "host/plugins/dialog.h"

#include <deque>

#include "harness.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugin_tests {
namespace {
namespace fs = std::filesystem;

// Records what was asked and answers from a queue, like a user would.
struct ScriptedDialogs : platform::Dialogs {
  // Calls done before returning, so the reply is settled within the call. An answer has to be
  // queued first: front() on an empty deque is undefined behaviour.
  void message(const platform::MessageRequest& request,
               std::function<void(std::optional<std::string>)> done) override {
    messages.push_back(request);
    auto answer = message_answers.front();
    message_answers.pop_front();
    done(answer);
  }
  // Works like message but with its own queue, so a save that also asks for confirmation takes one
  // answer from each.
  void pick(const platform::FileRequest& request,
            std::function<void(std::optional<std::vector<std::string>>)> done) override {
    picks.push_back(request);
    auto answer = pick_answers.front();
    pick_answers.pop_front();
    done(answer);
  }
  std::vector<platform::MessageRequest> messages;
  std::vector<platform::FileRequest> picks;
  std::deque<std::optional<std::string>> message_answers;
  std::deque<std::optional<std::vector<std::string>>> pick_answers;
};

class DialogTest : public ::testing::Test {
 protected:
  // The plugin owns the backend. The raw pointer is taken before the move and stays usable for as
  // long as the plugin keeps that object.
  DialogTest() {
    auto owned = std::make_unique<ScriptedDialogs>();
    dialogs = owned.get();
    plugin = plugins::make_dialog_plugin(std::move(owned));
  }
  Harness h;
  ScriptedDialogs* dialogs;
  std::unique_ptr<Plugin> plugin;
};

TEST_F(DialogTest, MessageBoxAnswersThePressedLabelAndClosingIsCancel) {
  struct Case {
    Json args;
    // An empty optional stands for closing the box without pressing a button.
    std::optional<std::string> pressed;
    std::string answer;
    std::vector<std::string> shown;  // button texts, cancel first
  };
  // Closing yields the cancel button's answer, custom label included: with "Abbrechen" as
  // cancelLabel the reply is "Abbrechen". A box with a single button has no cancel, so closing it
  // still answers "Ok". The default button texts carry a mnemonic underscore ("_Yes") that does
  // not appear in the reply ("Yes").
  const Case cases[] = {
      {{{"message", "m"}, {"buttons", "ok"}}, std::nullopt, "Ok", {"_OK"}},
      {{{"message", "m"}, {"buttons", "ok"}, {"okLabel", "Verstanden"}},
       "Verstanden",
       "Verstanden",
       {"Verstanden"}},
      {{{"message", "m"}, {"buttons", "yesNo"}}, "Yes", "Yes", {"_No", "_Yes"}},
      {{{"message", "m"}, {"buttons", "yesNo"}}, std::nullopt, "No", {"_No", "_Yes"}},
      {{{"message", "m"}, {"buttons", "okCancel"}}, std::nullopt, "Cancel", {"_Cancel", "_OK"}},
      {{{"message", "m"},
        {"buttons", "okCancel"},
        {"okLabel", "Löschen"},
        {"cancelLabel", "Abbrechen"}},
       "Löschen",
       "Löschen",
       {"Abbrechen", "Löschen"}},
      {{{"message", "m"},
        {"buttons", "okCancel"},
        {"okLabel", "Löschen"},
        {"cancelLabel", "Abbrechen"}},
       std::nullopt,
       "Abbrechen",
       {"Abbrechen", "Löschen"}},
  };
  for (const auto& c : cases) {
    dialogs->message_answers.push_back(c.pressed);
    auto answer = h.call(*plugin, "message", c.args);
    ASSERT_TRUE(answer.ok()) << c.args.dump();
    EXPECT_EQ(*answer, Json(c.answer)) << c.args.dump();
    std::vector<std::string> shown;
    for (const auto& button : dialogs->messages.back().buttons) shown.push_back(button.text);
    EXPECT_EQ(shown, c.shown) << c.args.dump();
  }
  // No answer is queued for this call, so the unknown kind has to be refused before the backend is
  // reached.
  EXPECT_FALSE(h.call(*plugin, "message", {{"message", "m"}, {"kind", "bogus"}}).ok());
  dialogs->message_answers.push_back(std::nullopt);
  ASSERT_TRUE(h.call(*plugin, "message", {{"message", "m"}, {"kind", "error"}}).ok());
  EXPECT_EQ(dialogs->messages.back().kind, platform::MessageKind::error);
}

TEST_F(DialogTest, OpenGrantsWhatWasPickedAndAddsUpperCaseFilterPatterns) {
  fs::create_directories(h.dir.path / "folder");
  std::string a = (h.dir.path / "a.md").string(), b = (h.dir.path / "b.md").string();
  dialogs->pick_answers.push_back(std::vector<std::string>{a, b});
  Json options = {{"multiple", true},
                  {"filters", {{{"name", "Markdown"}, {"extensions", {"md", "Txt"}}}}},
                  {"defaultPath", h.dir.path.string()},
                  {"title", "Öffnen"}};
  // With "multiple" set the reply is an array; the folder pick further down, without it, replies
  // with a plain string.
  EXPECT_EQ(*h.call(*plugin, "open", {{"options", options}}), Json::array({a, b}));
  const auto& request = dialogs->picks.back();
  EXPECT_TRUE(request.multiple);
  EXPECT_EQ(request.title, "Öffnen");
  // Each extension appears as written, then in lower and upper case, without repeats. "Txt" gives
  // three patterns, while "md" is already lower case and gives two.
  EXPECT_EQ(request.filters.at(0).patterns,
            (std::vector<std::string>{"*.md", "*.MD", "*.Txt", "*.txt", "*.TXT"}));
  EXPECT_TRUE(h.scope.allows(a));
  // Picking two files grants those files and not the folder around them, so a sibling stays
  // refused.
  EXPECT_FALSE(h.scope.allows(h.dir.path / "c.md"));

  std::string folder = (h.dir.path / "folder").string();
  dialogs->pick_answers.push_back(std::vector<std::string>{folder});
  EXPECT_EQ(*h.call(*plugin, "open", {{"options", {{"directory", true}}}}), Json(folder));
  // A folder pick reaches down to any depth, and the path need not exist: neither inner nor x.txt
  // was created.
  EXPECT_TRUE(h.scope.allows(h.dir.path / "folder" / "inner" / "x.txt"));

  // Cancelling is a normal outcome for the page: the call succeeds with null instead of failing.
  dialogs->pick_answers.push_back(std::nullopt);
  EXPECT_EQ(*h.call(*plugin, "open", {{"options", Json::object()}}), Json(nullptr));
}

TEST_F(DialogTest, SaveAppendsTheFirstFilterExtensionAndConfirmsAnExistingResult) {
  Json options = {{"filters", {{{"name", "Prompt"}, {"extensions", {"kvp"}}}}}};
  std::string base = (h.dir.path / "notes").string();
  dialogs->pick_answers.push_back(std::vector<std::string>{base});
  // The picked name "notes" has no extension, so the reply becomes "notes.kvp". The grant has to
  // follow the final name, or the page could not write the file it was told about.
  EXPECT_EQ(*h.call(*plugin, "save", {{"options", options}}), Json(base + ".kvp"));
  EXPECT_TRUE(dialogs->picks.back().save);
  EXPECT_TRUE(h.scope.allows(base + ".kvp"));
  // notes.kvp does not exist yet, so nothing needs confirming.
  EXPECT_TRUE(dialogs->messages.empty());

  // The dialog confirmed "other"; "other.kvp" exists and is confirmed separately.
  write_all(h.dir.path / "other.kvp", "keep");
  dialogs->pick_answers.push_back(std::vector<std::string>{(h.dir.path / "other").string()});
  // Closing the confirmation counts as a no: the save replies null and the existing file gets no
  // grant.
  dialogs->message_answers.push_back(std::nullopt);
  EXPECT_EQ(*h.call(*plugin, "save", {{"options", options}}), Json(nullptr));
  EXPECT_EQ(dialogs->messages.size(), 1u);
  EXPECT_FALSE(h.scope.allows(h.dir.path / "other.kvp"));

  // A name that already has an extension is kept, even though "txt" is not among the filter's
  // extensions.
  std::string named = (h.dir.path / "x.txt").string();
  dialogs->pick_answers.push_back(std::vector<std::string>{named});
  EXPECT_EQ(*h.call(*plugin, "save", {{"options", options}}), Json(named));
}

TEST(CannedDialogs, AnswersInOrderThroughTheSameScopeLogic) {
  Harness h;
  fs::path answers = h.dir.path / "answers.json";
  fs::path picked = h.dir.path / "picked.txt";
  write_all(picked, "from a canned pick");
  // One list serves every kind of dialog, in call order: the path goes to open, "Yes" to the
  // message and null, a cancel, to save.
  write_all(answers, Json::array({picked.string(), "Yes", nullptr}).dump());
  auto dialog = plugins::make_dialog_plugin(plugins::make_canned_dialogs(answers));
  auto files = plugins::make_fs_plugin();
  // Both plugins run over the harness's one scope. The file is refused before the pick and
  // readable after it, so the grant must come from the canned answer.
  EXPECT_FALSE(h.call(*files, "read_text_file", {{"path", picked.string()}}).ok());
  EXPECT_EQ(*h.call(*dialog, "open", {{"options", Json::object()}}), Json(picked.string()));
  EXPECT_EQ(*h.call(*files, "read_text_file", {{"path", picked.string()}}),
            Json("from a canned pick"));
  EXPECT_EQ(*h.call(*dialog, "message", {{"message", "?"}, {"buttons", "yesNo"}}), Json("Yes"));
  EXPECT_EQ(*h.call(*dialog, "save", {{"options", Json::object()}}), Json(nullptr));
  // Exhausted: cancelled rather than waiting for a person.
  EXPECT_EQ(*h.call(*dialog, "message", {{"message", "?"}, {"buttons", "okCancel"}}),
            Json("Cancel"));
}

}  // namespace
}  // namespace kavrin::plugin_tests
