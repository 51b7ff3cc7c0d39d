/*
 * Shows message boxes and file choosers through GTK without blocking the caller. message() and
 * pick() build a modal dialog, connect a heap-allocated state that holds the caller's callback,
 * show the dialog and return. The answer comes later from the GTK main loop: a response handler
 * turns the response code into a result, destroys the dialog and then runs the callback. The
 * signal connection owns the state and deletes it when the connection goes. All of it belongs on
 * the GTK thread, with GTK initialised.
 */
#include <gtk/gtk.h>

#include "platform/dialogs.h"

namespace kavrin::platform {
namespace {

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// results[i] is the answer of the button whose response id is i, so both must be filled in the
// same order.
struct MessageState {
  std::vector<std::string> results;
  std::function<void(std::optional<std::string>)> done;
};

struct PickState {
  std::function<void(std::optional<std::vector<std::string>>)> done;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<MessageState*>(data);
  std::optional<std::string> result;
  // GTK's own response codes are negative: closing the window gives -4 and so an empty result.
  // With three buttons, response 1 gives results[1].
  if (response >= 0 && static_cast<size_t>(response) < state->results.size()) {
    result = state->results[response];
  }
  // Destroying the dialog drops the connection that owns state, so the callback is moved out first
  // and state is not touched afterwards. The callback then runs with the dialog gone and may open
  // another one.
  auto done = std::move(state->done);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  done(result);
}

void on_pick_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<PickState*>(data);
  std::optional<std::vector<std::string>> paths;
  // Any other response leaves paths empty as an optional, which tells a cancelled dialog from an
  // accepted one.
  if (response == GTK_RESPONSE_ACCEPT) {
    paths.emplace();
    // The caller owns the list and its strings, so each name is copied and freed in the loop and
    // the list cells after it.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item; item = item->next) {
      paths->emplace_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
  }
  auto done = std::move(state->done);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  done(paths);
}

// A folder opens there; a file opens its folder and, on save, proposes its name. A bare name
// (no folder) is only proposed.
void set_default_path(GtkFileChooser* chooser, const FileRequest& request) {
  const char* path = request.default_path.c_str();
  if (!g_path_is_absolute(path)) {
    if (request.save) gtk_file_chooser_set_current_name(chooser, path);
    return;
  }
  if (g_file_test(path, G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path);
    return;
  }
  // "/home/a/note.txt" splits into "/home/a" and "note.txt". If that folder does not exist, the
  // chooser keeps its own starting folder, and a save still proposes the name.
  gchar* folder = g_path_get_dirname(path);
  gchar* name = g_path_get_basename(path);
  if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
  if (request.save) {
    gtk_file_chooser_set_current_name(chooser, name);
  } else if (g_file_test(path, G_FILE_TEST_EXISTS)) {
    gtk_file_chooser_set_filename(chooser, path);
  }
  g_free(name);
  g_free(folder);
}

class GtkDialogs : public Dialogs {
 public:
  void message(const MessageRequest& request,
               std::function<void(std::optional<std::string>)> done) override {
    // The message goes in as an argument of "%s", so percent signs in it are shown as they are.
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(request.kind),
                               GTK_BUTTONS_NONE, "%s", request.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    auto* state = new MessageState{{}, std::move(done)};
    for (size_t i = 0; i < request.buttons.size(); ++i) {
      const auto& button = request.buttons[i];
      // The index serves as the response id. The label is set afterwards so that an underscore
      // marks a mnemonic key only where the button asks for it.
      GtkWidget* widget = gtk_dialog_add_button(GTK_DIALOG(dialog), "", static_cast<gint>(i));
      gtk_button_set_label(GTK_BUTTON(widget), button.text.c_str());
      gtk_button_set_use_underline(GTK_BUTTON(widget), button.mnemonic);
      state->results.push_back(button.result);
    }
    if (!request.buttons.empty()) {
      // Enter picks the last button: of three, the one with response 2.
      gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                      static_cast<gint>(request.buttons.size() - 1));
    }
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_message_response), state,
        [](gpointer data, GClosure*) { delete static_cast<MessageState*>(data); },
        GConnectFlags(0));
    gtk_widget_show_all(dialog);
  }

  void pick(const FileRequest& request,
            std::function<void(std::optional<std::vector<std::string>>)> done) override {
    // A save request wins over directory when both are set.
    GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = request.title;
    if (title.empty()) title = request.save ? "Speichern" : "Öffnen";
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title.c_str(), nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                    request.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // GTK does not allow selecting several files in save mode, so multiple is ignored there.
    gtk_file_chooser_set_select_multiple(chooser, request.multiple && !request.save);
    // GTK accepts an existing name silently unless asked to confirm.
    if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const auto& filter : request.filters) {
      // The new filter has a floating reference that the chooser takes over, so it is not released
      // here.
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const auto& pattern : filter.patterns)
        gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
      gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
    if (!request.default_path.empty()) set_default_path(chooser, request);
    auto* state = new PickState{std::move(done)};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_pick_response), state,
        [](gpointer data, GClosure*) { delete static_cast<PickState*>(data); }, GConnectFlags(0));
    gtk_widget_show_all(dialog);
  }
};

}  // namespace

std::unique_ptr<Dialogs> make_gtk_dialogs() {
  return std::make_unique<GtkDialogs>();
}

}  // namespace kavrin::platform
