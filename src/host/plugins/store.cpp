#include "host/plugins/store.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "host/app.h"
#include "host/atomic_file.h"
#include "host/file_io.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugins {
namespace fs = std::filesystem;

bool valid_store_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

namespace {

struct Store {
  std::string name;
  fs::path file;
  Json defaults = Json::object();
  Json values = Json::object();
  // Set when the file on disk could not be read: saving would replace the user's data with
  // whatever this handle holds, so saves stay refused until a reload succeeds.
  bool unreadable = false;
};

// Reads a store file. A missing file is an empty store; anything that is not a JSON object
// is an error and the file is left as it is.
Result<Json> read_store_file(const fs::path& file) {
  std::error_code ec;
  if (fs::status(file, ec).type() == fs::file_type::not_found) return Json::object();
  auto text = read_whole_file(file);
  if (!text) return fail("cannot read store file " + file.filename().string());
  Json data = Json::parse(*text, nullptr, false);
  if (data.is_discarded() || !data.is_object()) {
    return fail("store file " + file.filename().string() + " is not a JSON object");
  }
  return data;
}

Json with_defaults(const Json& defaults, const Json& stored) {
  Json values = defaults;
  for (const auto& [key, value] : stored.items()) values[key] = value;
  return values;
}

class StorePlugin : public Plugin {
 public:
  std::string_view name() const override { return "store"; }

  bool handle(App& app, const std::string& operation, Invocation& call) override {
    const Json* args = std::get_if<Json>(&call.payload);
    static const Json empty = Json::object();
    if (!args || !args->is_object()) args = &empty;
    if (!known(operation)) return false;
    call.reply->answer(run(app, operation, *args));
    return true;
  }

 private:
  static bool known(const std::string& op) {
    static const char* kOperations[] = {"load",    "get_store", "set",    "get",  "has",
                                        "delete",  "clear",     "reset",  "keys", "values",
                                        "entries", "length",    "reload", "save"};
    for (const char* name : kOperations) {
      if (op == name) return true;
    }
    return false;
  }

  Result<Json> run(App& app, const std::string& op, const Json& args) {
    if (op == "load") return load(app, args);
    if (op == "get_store") {
      auto name = string_arg(args, "path");
      if (!name.ok()) return name.failure();
      for (const auto& [rid, store] : stores_) {
        if (store->name == *name) return Json(rid);
      }
      return Json(nullptr);
    }
    auto store = find(args);
    if (!store.ok()) return store.failure();
    Store& s = **store;
    if (op == "set") {
      auto key = string_arg(args, "key");
      if (!key.ok()) return key.failure();
      s.values[*key] = args.contains("value") ? args["value"] : Json(nullptr);
      return Json(nullptr);
    }
    if (op == "get" || op == "has" || op == "delete") {
      auto key = string_arg(args, "key");
      if (!key.ok()) return key.failure();
      bool present = s.values.contains(*key);
      if (op == "get") return Json::array({present ? s.values[*key] : Json(nullptr), present});
      if (op == "delete" && present) s.values.erase(*key);
      return Json(present);
    }
    if (op == "clear") {
      s.values = Json::object();
      return Json(nullptr);
    }
    if (op == "reset") {
      s.values = s.defaults;
      return Json(nullptr);
    }
    if (op == "keys" || op == "values" || op == "entries") {
      Json list = Json::array();
      for (const auto& [key, value] : s.values.items()) {
        if (op == "keys") list.push_back(key);
        if (op == "values") list.push_back(value);
        if (op == "entries") list.push_back(Json::array({key, value}));
      }
      return list;
    }
    if (op == "length") return Json(s.values.size());
    if (op == "reload") {
      auto stored = read_store_file(s.file);
      if (!stored.ok()) {
        s.unreadable = true;
        return stored.failure();
      }
      s.values = with_defaults(s.defaults, *stored);
      s.unreadable = false;
      return Json(nullptr);
    }
    // save
    if (s.unreadable) {
      return fail("store file " + s.name + " could not be read and is not overwritten");
    }
    auto written = write_file_atomically(s.file, dump_json(s.values, 2));
    if (!written.ok())
      return fail("cannot save store file " + s.name + ": " + written.error().get<std::string>());
    return Json(nullptr);
  }

  Result<Json> load(App& app, const Json& args) {
    auto name = string_arg(args, "path");
    if (!name.ok()) return name.failure();
    if (!valid_store_name(*name)) return fail("invalid store name: " + *name);
    for (const auto& [rid, store] : stores_) {
      if (store->name == *name) return Json(rid);
    }
    auto store = std::make_unique<Store>();
    store->name = *name;
    store->file = app.data_dir() / *name;
    const Json& options = args.contains("options") ? args["options"] : Json();
    if (options.is_object() && options.contains("defaults") && options["defaults"].is_object()) {
      store->defaults = options["defaults"];
    }
    // autoSave is not supported: the page saves explicitly and always passes false.
    auto stored = read_store_file(store->file);
    if (!stored.ok()) return stored.failure();  // nothing is registered, so nothing can save it
    store->values = with_defaults(store->defaults, *stored);
    std::int64_t rid = next_rid_++;
    stores_.emplace(rid, std::move(store));
    return Json(rid);
  }

  Result<Store*> find(const Json& args) {
    if (!args.contains("rid") || !args["rid"].is_number_integer()) return fail("missing rid");
    auto it = stores_.find(args["rid"].get<std::int64_t>());
    if (it == stores_.end()) return fail("unknown store resource");
    return it->second.get();
  }

  static Result<std::string> string_arg(const Json& args, const char* key) {
    if (!args.contains(key) || !args[key].is_string()) {
      return fail(std::string("missing string argument ") + key);
    }
    return args[key].get<std::string>();
  }

  // Main thread only, like handle().
  std::map<std::int64_t, std::unique_ptr<Store>> stores_;
  std::int64_t next_rid_ = 1;
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin() {
  return std::make_unique<StorePlugin>();
}

}  // namespace kavrin::plugins
