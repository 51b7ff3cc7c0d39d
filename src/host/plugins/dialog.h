#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin.h"
#include "platform/dialogs.h"

namespace kavrin::plugins {

// The dialog plugin over the given dialogs (the GTK ones, or canned answers in tests).
std::unique_ptr<Plugin> make_dialog_plugin(std::unique_ptr<platform::Dialogs> dialogs);

// Test builds: answers taken in order from a JSON array in answers_file, read anew at each
// dialog so a test may append while the application runs. A message box takes a label
// (null: closed), a file dialog a path or a list of paths (null: cancelled). When the answers
// run out, every dialog counts as cancelled.
std::unique_ptr<platform::Dialogs> make_canned_dialogs(std::filesystem::path answers_file);

// GTK's patterns are case-sensitive: each extension as given, lower-case and upper-case
// ("md" -> "*.md", "*.MD"); "*" or an empty one matches everything.
std::vector<std::string> filter_patterns(const std::vector<std::string>& extensions);

// The name picked in a save dialog with the first filter's first extension appended when
// the name has none.
std::filesystem::path with_filter_extension(const std::filesystem::path& picked,
                                            const std::vector<std::string>& first_filter);

// The page script that sends window.alert and window.confirm to message boxes. Both return
// a promise (the host answers asynchronously): confirm's resolves true when OK was pressed.
std::string dialog_page_script();

}  // namespace kavrin::plugins
