/*
 * Shows message boxes and file dialogs for a page and answers the call when they close.
 * DialogPlugin checks the JSON arguments, builds a platform request and hands it to a Dialogs
 * object, whose callback resolves the reply; CannedDialogs stands in for that object in test
 * builds. Paths picked for opening or saving are entered in the application's file scope before
 * the page hears of them. The page script routes alert and confirm into the same message
 * operation.
 */
#include "host/plugins/dialog.h"

#include <cstdlib>

#include "build_config.h"
#include "host/app.h"
#include "host/file_io.h"
#include "host/plugin_args.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugins {
namespace fs = std::filesystem;
using platform::MessageButton;

// Repeated patterns are dropped and the first-seen order stays: "Md" gives "*.Md", "*.md", "*.MD",
// while "md" gives only "*.md" and "*.MD".
std::vector<std::string> filter_patterns(const std::vector<std::string>& extensions) {
  std::vector<std::string> patterns;
  auto add = [&](std::string pattern) {
    for (const auto& existing : patterns) {
      if (existing == pattern) return;
    }
    patterns.push_back(std::move(pattern));
  };
  for (const auto& extension : extensions) {
    if (extension.empty() || extension == "*") {
      add("*");
      continue;
    }
    std::string lower = extension, upper = extension;
    // The cast to unsigned char is needed because tolower and toupper are undefined for negative
    // values, which the bytes of non-ASCII text can have as plain char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    add("*." + extension);
    add("*." + lower);
    add("*." + upper);
  }
  return patterns;
}

// With "md" as the first extension, "/a/notes" becomes "/a/notes.md" and "/a/notes.txt" stays as
// it is. A name such as "v1.2" counts as having an extension and is left alone too.
fs::path with_filter_extension(const fs::path& picked,
                               const std::vector<std::string>& first_filter) {
  if (first_filter.empty()) return picked;
  const std::string& extension = first_filter.front();
  if (extension.empty() || extension == "*" || picked.has_extension()) return picked;
  // A path that ends in a slash has no file name to extend.
  if (picked.filename().empty()) return picked;
  fs::path result = picked;
  result += "." + extension;
  return result;
}

std::string dialog_page_script() {
  // The script depends on message() below: confirm compares the answer with "Ok", the result of
  // the standard OK button, so the two must change together. A reply with "err" is thrown and
  // rejects the promise; alert logs that to the console, while confirm passes it on to its caller.
  return R"JS((() => {
  const box = (message, buttons) => {
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kavrin;
    if (!channel) return Promise.reject(new Error("host channel unavailable"));
    const args = { message: message === undefined ? "" : String(message), buttons, kind: "info" };
    return channel.postMessage({ cmd: "plugin:dialog|message", args }).then((reply) => {
      if (reply && typeof reply === "object" && "err" in reply) throw reply.err;
      return reply ? reply.ok : null;
    });
  };
  window.alert = (message) => box(message, "ok").then(() => undefined, (error) => console.error(error));
  window.confirm = (message) => box(message, "okCancel").then((label) => label === "Ok");
})();
)JS";
}

namespace {

// ---- canned answers (test builds) --------------------------------------------------------

class CannedDialogs : public platform::Dialogs {
 public:
  explicit CannedDialogs(fs::path file) : file_(std::move(file)) {}

  // Both overrides call done before they return, so a caller must be ready for its callback to run
  // inside the call. An answer that is not text counts as a closed box.
  void message(const platform::MessageRequest&,
               std::function<void(std::optional<std::string>)> done) override {
    Json answer = next();
    if (answer.is_string()) return done(answer.get<std::string>());
    done(std::nullopt);
  }

  void pick(const platform::FileRequest&,
            std::function<void(std::optional<std::vector<std::string>>)> done) override {
    Json answer = next();
    std::vector<std::string> paths;
    if (answer.is_string()) paths.push_back(answer.get<std::string>());
    if (answer.is_array()) {
      // Entries that are not text are skipped; if no path is left, the dialog counts as cancelled.
      for (const auto& path : answer) {
        if (path.is_string()) paths.push_back(path.get<std::string>());
      }
    }
    if (paths.empty()) return done(std::nullopt);
    done(std::move(paths));
  }

 private:
  // Message boxes and file dialogs draw from the same list, so the file must hold the answers in
  // the order the dialogs appear. The position moves on only when an answer is handed out, so one
  // appended after the list ran out is still used by the next dialog.
  Json next() {
    Json answers = parse_json(read_whole_file(file_).value_or(""));
    if (!answers.is_array() || used_ >= answers.size()) return nullptr;
    return answers[used_++];
  }

  fs::path file_;
  size_t used_ = 0;
};

// ---- the plugin ----------------------------------------------------------------------------

std::string text_or(const Json& object, const char* key, std::string fallback) {
  if (object.is_object() && object.contains(key) && object[key].is_string()) {
    return object[key].get<std::string>();
  }
  return fallback;
}

// Only a JSON true counts; a missing key, a number or the text "true" gives false.
bool flag(const Json& object, const char* key) {
  return object.contains(key) && object[key].is_boolean() && object[key].get<bool>();
}

// Missing or null filters mean an empty list, but one malformed entry fails the whole call. first
// receives the first filter's extensions as the page wrote them, because with_filter_extension
// needs "md" and not the pattern "*.md".
Result<std::vector<platform::FileFilter>> read_filters(const Json& options,
                                                       std::vector<std::string>* first) {
  std::vector<platform::FileFilter> filters;
  if (!options.contains("filters") || options["filters"].is_null()) return filters;
  if (!options["filters"].is_array()) return fail("filters must be a list");
  for (const auto& entry : options["filters"]) {
    if (!entry.is_object() || !entry.contains("extensions") || !entry["extensions"].is_array()) {
      return fail("a filter needs a name and a list of extensions");
    }
    std::vector<std::string> extensions;
    for (const auto& extension : entry["extensions"]) {
      if (!extension.is_string()) return fail("a filter extension must be text");
      extensions.push_back(extension.get<std::string>());
    }
    // Each pass adds one filter, so the list is empty only at the first entry.
    if (filters.empty() && first) *first = extensions;
    filters.push_back({text_or(entry, "name", ""), filter_patterns(extensions)});
  }
  return filters;
}

// Dialog callbacks run after the operation has returned and keep plain pointers to the App and,
// for file dialogs, to this plugin, so both must outlive an open dialog.
class DialogPlugin : public Plugin {
 public:
  explicit DialogPlugin(std::unique_ptr<platform::Dialogs> dialogs) : dialogs_(std::move(dialogs)) {
    // Each operation answers once the box or dialog is closed; a call it cannot start is
    // answered at once with the reason.
    auto started = [](auto start) {
      // The contract for start: on success its dialog callback answers the reply, and on failure
      // it has not touched the reply, which is rejected here. Breaking it would answer a call
      // twice or not at all.
      return [start](App& app, Invocation& call) {
        Status status = start(app, object_args(call), call.reply);
        if (!status.ok()) call.reply->reject(status.error());
      };
    };
    operations_
        .add("message", started([this](App& app, const Json& args, const ResponderPtr& reply) {
               return message(app, args, reply);
             }))
        .add("open", started([this](App& app, const Json& args, const ResponderPtr& reply) {
               return pick(app, false, args, reply);
             }))
        .add("save", started([this](App& app, const Json& args, const ResponderPtr& reply) {
               return pick(app, true, args, reply);
             }));
  }

  std::string_view name() const override { return "dialog"; }
  std::string page_script() const override { return dialog_page_script(); }
  const OperationTable& operations() const override { return operations_; }

 private:
  // All arguments are checked before the box is shown, so an unknown kind or button set fails the
  // call without anything appearing on screen.
  Status message(App& app, const Json& args, const ResponderPtr& reply) {
    if (!args.contains("message") || !args["message"].is_string()) {
      return fail("missing string argument message");
    }
    platform::MessageRequest request;
    request.message = args["message"].get<std::string>();
    request.title = text_or(args, "title", app.context().product_name);
    std::string kind = text_or(args, "kind", "info");
    if (kind == "warning")
      request.kind = platform::MessageKind::warning;
    else if (kind == "error")
      request.kind = platform::MessageKind::error;
    else if (kind != "info")
      return fail("unknown message kind: " + kind);

    std::string buttons = text_or(args, "buttons", "ok");
    bool custom_ok = args.contains("okLabel") && args["okLabel"].is_string();
    bool custom_cancel = args.contains("cancelLabel") && args["cancelLabel"].is_string();
    // A custom label is both the text shown and the answer: okLabel "Delete" makes the page
    // receive "Delete". A standard button shows a text with a mnemonic underscore, such as "_Yes",
    // but answers with the plain "Yes".
    auto button = [&](bool custom, const char* key, const char* system_text,
                      const char* system_result) {
      if (custom) {
        std::string label = args[key].get<std::string>();
        return MessageButton{label, false, label};
      }
      return MessageButton{system_text, true, system_result};
    };
    std::string closed;  // the answer when the box is closed
    if (buttons == "ok") {
      request.buttons = {button(custom_ok, "okLabel", "_OK", "Ok")};
      // With a single button, closing the box gives the same answer as pressing it.
      closed = request.buttons[0].result;
    } else if (buttons == "okCancel" || buttons == "yesNo") {
      bool yes = buttons == "yesNo";
      MessageButton confirm =
          button(custom_ok, "okLabel", yes ? "_Yes" : "_OK", yes ? "Yes" : "Ok");
      MessageButton cancel =
          button(custom_cancel, "cancelLabel", yes ? "_No" : "_Cancel", yes ? "No" : "Cancel");
      // Closing the box counts as declining: "No" for yesNo, "Cancel" for okCancel, or the custom
      // cancel label.
      closed = cancel.result;
      request.buttons = {cancel, confirm};
    } else {
      return fail("unknown buttons: " + buttons);
    }
    // reply and closed are captured by value because the locals of this method may be gone when
    // the box closes.
    dialogs_->message(request, [reply, closed](std::optional<std::string> pressed) {
      reply->resolve(pressed ? *pressed : closed);
    });
    return ok_status();
  }

  Status pick(App& app, bool save, const Json& args, const ResponderPtr& reply) {
    // Json::object() is a value, so the conditional yields a temporary in either case; binding it
    // to a const reference keeps it alive until the method ends.
    const Json& options =
        args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
    platform::FileRequest request;
    request.save = save;
    // A save dialog names one file, so directory and multiple are ignored for it.
    request.directory = !save && flag(options, "directory");
    request.multiple = !save && flag(options, "multiple");
    request.title = text_or(options, "title", "");
    request.default_path = text_or(options, "defaultPath", "");
    std::vector<std::string> first_filter;
    auto filters = read_filters(options, &first_filter);
    if (!filters.ok()) return filters.failure();
    request.filters = std::move(*filters);

    App* host = &app;
    bool directory = request.directory, multiple = request.multiple;
    dialogs_->pick(request, [this, host, save, directory, multiple, first_filter,
                             reply](std::optional<std::vector<std::string>> picked) {
      // A cancelled dialog is not an error: the page receives null.
      if (!picked || picked->empty()) return reply->resolve(nullptr);
      // The extension is added before anything is allowed, so the file scope gets the final name
      // and not the one the dialog returned.
      if (save)
        return finish_save(*host, with_filter_extension(picked->front(), first_filter),
                           fs::path(picked->front()), reply);
      Json paths = Json::array();
      for (const auto& path : *picked) {
        // Allowed before the reply goes out, so the page can use the path in its next call.
        host->file_scope().allow(path, directory);  // a folder covers its contents
        paths.push_back(path);
      }
      // The shape of the answer follows the request, not the number picked: with multiple set, one
      // file still arrives as a list of one; without it, the page gets a bare path.
      if (multiple) return reply->resolve(std::move(paths));
      reply->resolve(paths[0]);
    });
    return ok_status();
  }

  // The dialog confirmed only the name it returned; a name that grew an extension and now
  // names an existing file is confirmed here.
  void finish_save(App& app, fs::path path, const fs::path& picked, const ResponderPtr& reply) {
    std::error_code ec;
    // If "notes" was picked and became "notes.md", the question is asked only when "notes.md"
    // exists. An unchanged name skips it, as the dialog has dealt with that one. The error_code
    // overload keeps a failed lookup from throwing.
    if (path == picked || !fs::exists(path, ec)) {
      app.file_scope().allow(path, false);
      return reply->resolve(path.string());
    }
    platform::MessageRequest request;
    request.title = app.context().product_name;
    request.kind = platform::MessageKind::warning;
    request.message = "„" + path.filename().string() + "“ existiert bereits. Ersetzen?";
    request.buttons = {{"Abbrechen", false, "no"}, {"Ersetzen", false, "yes"}};
    App* host = &app;
    dialogs_->message(request, [host, path, reply](std::optional<std::string> pressed) {
      // Closing the box gives no value, which also differs from "yes", so only the replace button
      // allows the path; otherwise the page receives null as for a cancelled dialog.
      if (pressed != std::optional<std::string>("yes")) return reply->resolve(nullptr);
      host->file_scope().allow(path, false);
      reply->resolve(path.string());
    });
  }

  std::unique_ptr<platform::Dialogs> dialogs_;
  OperationTable operations_;
};

}  // namespace

// The file is not opened here but at each dialog, so it need not exist yet.
std::unique_ptr<platform::Dialogs> make_canned_dialogs(fs::path answers_file) {
  return std::make_unique<CannedDialogs>(std::move(answers_file));
}

std::unique_ptr<Plugin> make_dialog_plugin(std::unique_ptr<platform::Dialogs> dialogs) {
  return std::make_unique<DialogPlugin>(std::move(dialogs));
}

std::unique_ptr<Plugin> make_dialog_plugin() {
  if constexpr (build::kTestBuild) {
    // End-to-end tests answer every dialog from a file instead of a person.
    if (const char* answers = std::getenv("KAVRIN_TEST_DIALOG_ANSWERS"); answers && *answers) {
      return make_dialog_plugin(make_canned_dialogs(answers));
    }
  }
  return make_dialog_plugin(platform::make_gtk_dialogs());
}

}  // namespace kavrin::plugins
