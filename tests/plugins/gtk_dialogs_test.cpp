// The GTK backend of the dialogs on a private Xvfb display, answered through GTK itself.

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "platform/dialogs.h"

namespace kavrin::plugin_tests {
namespace {

// Runs an X server in a child process for the lifetime of the object. An empty display means that
// it could not be started; the destructor ends the child and reaps it so that no zombie remains.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      // Xvfb picks a free display itself and writes its number to this descriptor. The descriptor
      // survives the exec because pipe() does not set close-on-exec.
      std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "1024x768x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[16] = {};
    // Blocks until the server reports its number, so the display is ready for use afterwards. If
    // the exec fails, the child exits and the last write end closes, so read returns 0 instead of
    // hanging.
    ssize_t length = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    if (length <= 0) return;
    // The number arrives with a newline: "99\n" becomes ":99".
    display = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
  }
  ~PrivateDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string display;

 private:
  pid_t pid_ = -1;
};

// Runs what is pending, bounded: a file chooser keeps finding work while it loads folders.
void pump() {
  // Passing FALSE keeps an iteration from blocking when no event is left.
  for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// Polls for a visible top-level window that satisfies the predicate, running pending events before
// each look. It sleeps 10 ms between 200 attempts, so it gives up with nullptr after roughly two
// seconds.
template <class Predicate>
GtkWidget* find_toplevel(Predicate matches) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    pump();
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = windows; item; item = item->next) {
      if (matches(GTK_WIDGET(item->data)) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        found = GTK_WIDGET(item->data);
      }
    }
    // Only the list belongs to the caller; the windows in it stay with GTK.
    g_list_free(windows);
    if (found) return found;
    g_usleep(10000);
  }
  return nullptr;
}

TEST(GtkDialogs, ButtonsAnswerTheirResultsAndSaveConfirmsOverwrites) {
  PrivateDisplay x;
  if (x.display.empty()) GTEST_SKIP() << "Xvfb is not available";
  ::setenv("DISPLAY", x.display.c_str(), 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("GTK_USE_PORTAL", "0", 1);
  // Without a session bus GIO's remote file systems and settings stall the file chooser.
  ::setenv("GIO_USE_VFS", "local", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  auto dialogs = platform::make_gtk_dialogs();

  // The buttons' display text and answer differ on purpose: "_Yes" is shown, "Yes" is reported.
  platform::MessageRequest box{"Kavrin",
                               "Löschen?",
                               platform::MessageKind::warning,
                               {{"Abbrechen", false, "Abbrechen"}, {"_Yes", true, "Yes"}}};
  // Responses 0 and 1 are the buttons' positions in the request. The delete event is what GTK
  // sends when the window is closed.
  for (int response : {1, 0, static_cast<int>(GTK_RESPONSE_DELETE_EVENT)}) {
    // The outer optional tells whether the callback ran, the inner one whether a button was
    // pressed. A closed box thus differs from one that never answered.
    std::optional<std::optional<std::string>> answer;
    dialogs->message(box, [&](std::optional<std::string> pressed) { answer = pressed; });
    GtkWidget* dialog = find_toplevel([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); });
    ASSERT_NE(dialog, nullptr);
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    pump();
    ASSERT_TRUE(answer.has_value());
    std::optional<std::string> expected;
    if (response == 1) expected = "Yes";
    if (response == 0) expected = "Abbrechen";
    EXPECT_EQ(*answer, expected) << response;
  }

  TempDir dir;
  platform::FileRequest save;
  save.save = true;
  save.filters = {{"Markdown", {"*.md", "*.MD"}}};
  // The file does not exist, so accepting it needs no overwrite prompt; the name part must show up
  // in the chooser's entry field.
  save.default_path = (dir.path / "neu.md").string();
  std::optional<std::optional<std::vector<std::string>>> picked;
  dialogs->pick(save, [&](std::optional<std::vector<std::string>> paths) { picked = paths; });
  GtkWidget* chooser = find_toplevel([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser)));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SAVE);
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  ASSERT_EQ(g_slist_length(filters), 1u);
  // The serialised form is used because it exposes the patterns as text that can be searched.
  GVariant* description = gtk_file_filter_to_gvariant(GTK_FILE_FILTER(filters->data));
  gchar* text = g_variant_print(description, FALSE);
  EXPECT_NE(std::string(text).find("*.MD"), std::string::npos) << text;
  g_free(text);
  g_variant_unref(description);
  g_slist_free(filters);
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(name, "neu.md");
  g_free(name);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  // Waits for up to about three seconds, as 300 rounds with 10 ms of sleep each.
  for (int i = 0; i < 300 && !picked; ++i) {  // the chooser checks the name asynchronously
    pump();
    g_usleep(10000);
  }
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, std::optional<std::vector<std::string>>({(dir.path / "neu.md").string()}));

  // Without the reset, the result of the save would pass for an answer to the next dialog.
  picked.reset();
  platform::FileRequest open;
  open.directory = true;
  dialogs->pick(open, [&](std::optional<std::vector<std::string>> paths) { picked = paths; });
  chooser = find_toplevel([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  pump();
  ASSERT_TRUE(picked.has_value());
  // The callback ran but carried no paths, which is how a cancelled pick is reported.
  EXPECT_EQ(*picked, std::nullopt);
}

}  // namespace
}  // namespace kavrin::plugin_tests
