#include "host/plugins/fs.h"

#include "host/app.h"
#include "host/atomic_file.h"
#include "host/conditional_write.h"
#include "host/file_io.h"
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

// The picked path a call names, in its canonical form (links and ".." resolved by the system),
// so the file touched is the file that was checked.
Result<fs::path> picked_path(App& app, const Json& args) {
  if (!args.contains("path") || !args["path"].is_string()) {
    return fail("missing string argument path");
  }
  auto named = page_path(args["path"].get<std::string>());
  if (!named.ok()) return named.failure();
  fs::path canonical = canonical_for_check(*named);
  if (canonical.empty() || !app.file_scope().allows(canonical)) {
    return fail("forbidden path: " + named->string() + " (not picked in a dialog)");
  }
  return canonical;
}

Result<Json> exists(App& app, const Json& args) {
  auto path = picked_path(app, args);
  if (!path.ok()) return path.failure();
  std::error_code ec;
  return Json(fs::exists(*path, ec));
}

Result<Json> read_text_file(App& app, const Json& args) {
  auto path = picked_path(app, args);
  if (!path.ok()) return path.failure();
  auto text = read_whole_file(*path);
  if (!text) return fail("cannot read " + path->string());
  return Json(std::move(*text));
}

Result<Json> write_text_file(App& app, const Json& args) {
  auto path = picked_path(app, args);
  if (!path.ok()) return path.failure();
  if (!args.contains("text") || !args["text"].is_string()) {
    return fail("missing string argument text");
  }
  const std::string& text = args["text"].get_ref<const std::string&>();
  // With `expected` (the text the caller read, or null for no file) the write happens only while
  // the file still holds it: true when written, false when it had changed.
  if (auto it = args.find("expected"); it != args.end()) {
    if (!it->is_string() && !it->is_null()) return fail("invalid argument expected");
    std::optional<std::string_view> expected;
    if (it->is_string()) expected = it->get_ref<const std::string&>();
    auto replaced = replace_file_if_unchanged(*path, expected, text);
    if (!replaced.ok()) return replaced.failure();
    return Json(*replaced);
  }
  auto written = write_file_atomically(*path, text);
  if (!written.ok()) return written.failure();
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
