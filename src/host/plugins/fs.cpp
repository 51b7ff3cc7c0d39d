#include "host/plugins/fs.h"

#include "host/app.h"
#include "host/atomic_file.h"
#include "host/file_io.h"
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

class FsPlugin : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }

  bool handle(App& app, const std::string& operation, Invocation& call) override {
    if (operation != "exists" && operation != "read_text_file" && operation != "write_text_file") {
      return false;
    }
    call.reply->answer(run(app, operation, call.payload));
    return true;
  }

 private:
  static Result<Json> run(App& app, const std::string& operation, const Payload& payload) {
    const Json* args = std::get_if<Json>(&payload);
    if (!args || !args->is_object() || !args->contains("path") || !(*args)["path"].is_string()) {
      return fail("missing string argument path");
    }
    auto named = page_path((*args)["path"].get<std::string>());
    if (!named.ok()) return named.failure();
    // Checked and then used in its canonical form (links and ".." resolved by the system),
    // so the file touched is the file that was checked.
    fs::path canonical = canonical_for_check(*named);
    if (canonical.empty() || !app.file_scope().allows(canonical)) {
      return fail("forbidden path: " + named->string() + " (not picked in a dialog)");
    }
    const fs::path* path = &canonical;
    if (operation == "exists") {
      std::error_code ec;
      return Json(fs::exists(*path, ec));
    }
    if (operation == "read_text_file") {
      auto text = read_whole_file(*path);
      if (!text) return fail("cannot read " + path->string());
      return Json(std::move(*text));
    }
    if (!args->contains("text") || !(*args)["text"].is_string()) {
      return fail("missing string argument text");
    }
    auto written = write_file_atomically(*path, (*args)["text"].get<std::string>());
    if (!written.ok()) return written.failure();
    return Json(nullptr);
  }
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() {
  return std::make_unique<FsPlugin>();
}

}  // namespace kavrin::plugins
