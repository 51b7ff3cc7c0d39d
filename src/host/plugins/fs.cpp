#include "host/plugins/fs.h"

#include <cerrno>

#include "host/app.h"
#include "host/conditional_write.h"
#include "host/file_io.h"
#include "host/held_folder.h"
#include "host/plugin_args.h"
#include "host/plugins/plugins.h"
#include "host/text.h"

namespace kavrin::plugins {
namespace fs = std::filesystem;

Result<fs::path> page_path(std::string_view text) {
  std::string path;
  constexpr std::string_view kFileUrl = "file://";
  if (text.substr(0, kFileUrl.size()) == kFileUrl) {
    text.remove_prefix(kFileUrl.size());
    if (text.substr(0, 9) == "localhost") text.remove_prefix(9);
    auto decoded = percent_decode(text);
    if (!decoded) return fail("invalid path");
    path = std::move(*decoded);
  } else {
    path = text;
  }
  if (path.empty() || path.front() != '/') return fail("not an absolute path: " + path);
  if (path.find('\0') != std::string::npos) return fail("invalid path");
  return fs::path(path);
}

namespace {

// The picked path a call names: the folder of its grant, held open, and the names from there.
// Every folder on the way is then entered through the handle of the one before without
// following links, so the file touched is the one that was checked even while folders and
// links are swapped meanwhile.
Result<FileScope::Located> picked_path(App& app, const Json& args, fs::path& named) {
  if (!args.contains("path") || !args["path"].is_string()) {
    return fail("missing string argument path");
  }
  auto parsed = page_path(args["path"].get<std::string>());
  if (!parsed.ok()) return parsed.failure();
  named = std::move(*parsed);
  auto forbidden = [&] {
    return fail("forbidden path: " + named.string() + " (not picked in a dialog)");
  };
  if (!app.file_scope().allows(named)) return forbidden();
  auto located = app.file_scope().locate(named);
  if (!located) {
    int code = error_number(located.error());
    if (code == EACCES || code == EXDEV) return forbidden();
    return fail("cannot open " + named.string() + ": " + os_error_text(code));
  }
  return located;
}

// The folder that holds the last name, and that name.
struct Parent {
  std::optional<HeldFolder> folder;  // nothing when a folder on the way is missing
  std::string name;
};
Result<Parent> parent_of(const FileScope::Located& located, const fs::path& named) {
  if (located.names.empty()) return fail(named.string() + " is a folder");
  std::vector<std::string> folders(located.names.begin(), located.names.end() - 1);
  auto folder = located.folder.walk(folders);
  if (!folder) {
    int code = error_number(folder.error());
    if (code == ENOENT) return Parent{std::nullopt, located.names.back()};
    return fail("cannot open " + named.string() + ": " + os_error_text(code));
  }
  return Parent{std::move(*folder), located.names.back()};
}

Result<Json> exists(App& app, const Json& args) {
  fs::path named;
  auto located = picked_path(app, args, named);
  if (!located.ok()) return located.failure();
  if (located->names.empty()) return Json(true);
  auto parent = parent_of(*located, named);
  if (!parent.ok()) return parent.failure();
  if (!parent->folder) return Json(false);
  auto found = parent->folder->entry(parent->name);
  if (found) return Json(true);
  if (error_number(found.error()) == ENOENT) return Json(false);
  return fail("cannot look at " + named.string() + ": " +
              os_error_text(error_number(found.error())));
}

Result<Json> read_text_file(App& app, const Json& args) {
  fs::path named;
  auto located = picked_path(app, args, named);
  if (!located.ok()) return located.failure();
  auto parent = parent_of(*located, named);
  if (!parent.ok()) return parent.failure();
  if (!parent->folder) return fail("cannot read " + named.string() + ": " + os_error_text(ENOENT));
  auto file = parent->folder->open_regular(parent->name);
  if (!file) {
    return fail("cannot read " + named.string() + ": " + os_error_text(error_number(file.error())));
  }
  auto text = read_open_file(file->get());
  if (!text) return fail("cannot read " + named.string());
  return Json(std::move(*text));
}

Result<Json> write_text_file(App& app, const Json& args) {
  fs::path named;
  auto located = picked_path(app, args, named);
  if (!located.ok()) return located.failure();
  if (!args.contains("text") || !args["text"].is_string()) {
    return fail("missing string argument text");
  }
  auto parent = parent_of(*located, named);
  if (!parent.ok()) return parent.failure();
  if (!parent->folder) {
    return fail("cannot write " + named.string() + ": " + os_error_text(ENOENT));
  }
  const std::string& text = args["text"].get_ref<const std::string&>();
  // With `expected` (the text the caller read, or null for no file) the write happens only while
  // the file still holds it: true when written, false when it had changed.
  if (auto it = args.find("expected"); it != args.end()) {
    if (!it->is_string() && !it->is_null()) return fail("invalid argument expected");
    std::optional<std::string_view> expected;
    if (it->is_string()) expected = it->get_ref<const std::string&>();
    auto replaced = replace_file_if_unchanged(*parent->folder, parent->name, expected, text);
    if (!replaced.ok()) return replaced.failure();
    return Json(*replaced);
  }
  auto written = parent->folder->replace(parent->name, text);
  if (!written) {
    return fail("cannot write " + named.string() + ": " +
                os_error_text(error_number(written.error())));
  }
  return Json(nullptr);
}

class FsPlugin : public Plugin {
 public:
  FsPlugin() {
    operations_.add("exists", answered(&exists))
        .add("read_text_file", answered(&read_text_file))
        .add("write_text_file", answered(&write_text_file));
  }
  std::string_view name() const override { return "fs"; }
  const OperationTable& operations() const override { return operations_; }

 private:
  OperationTable operations_;
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() {
  return std::make_unique<FsPlugin>();
}

}  // namespace kavrin::plugins
