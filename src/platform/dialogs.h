#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavrin::platform {

enum class MessageKind { info, warning, error };

struct MessageButton {
  std::string text;       // what the button shows
  bool mnemonic = false;  // text is a system label with an "_" access key ("_OK")
  std::string result;     // what pressing it answers
};

struct MessageRequest {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::info;
  std::vector<MessageButton> buttons;  // one or two; the last one is the default
};

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // glob patterns, matched case-sensitively ("*.md")
};

struct FileRequest {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::string default_path;  // a folder, or a file (its folder, and on save its name)
  std::string title;
};

// Message boxes and file dialogs. Main thread only; each call answers once through done,
// later, from the main loop.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // done(the pressed button's result), or done(nullopt) when the box was closed.
  virtual void message(const MessageRequest& request,
                       std::function<void(std::optional<std::string>)> done) = 0;
  // done(the picked paths), or done(nullopt) when cancelled. A save dialog asks before it
  // accepts an existing file.
  virtual void pick(const FileRequest& request,
                    std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
};

// GTK message dialogs and file choosers.
std::unique_ptr<Dialogs> make_gtk_dialogs();

}  // namespace kavrin::platform
