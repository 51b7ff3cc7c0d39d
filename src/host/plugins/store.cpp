#include "host/plugins/store.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "host/app.h"
#include "host/atomic_file.h"
#include "host/file_io.h"
#include "host/plugin_args.h"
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
  Json data = parse_json(*text);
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

Result<std::string> string_arg(const Json& args, const char* key) {
  if (!args.contains(key) || !args[key].is_string()) {
    return fail(std::string("missing string argument ") + key);
  }
  return args[key].get<std::string>();
}

Json list_of(const Store& store, Json (*item)(const std::string& key, const Json& value)) {
  Json list = Json::array();
  for (const auto& [key, value] : store.values.items()) list.push_back(item(key, value));
  return list;
}

// The operations on one loaded store, which the call names by its rid.
Result<Json> set(Store& store, const Json& args) {
  auto key = string_arg(args, "key");
  if (!key.ok()) return key.failure();
  store.values[*key] = args.contains("value") ? args["value"] : Json(nullptr);
  return Json(nullptr);
}

Result<Json> get(Store& store, const Json& args) {
  auto key = string_arg(args, "key");
  if (!key.ok()) return key.failure();
  bool present = store.values.contains(*key);
  return Json::array({present ? store.values[*key] : Json(nullptr), present});
}

Result<Json> has(Store& store, const Json& args) {
  auto key = string_arg(args, "key");
  if (!key.ok()) return key.failure();
  return Json(store.values.contains(*key));
}

Result<Json> remove(Store& store, const Json& args) {
  auto key = string_arg(args, "key");
  if (!key.ok()) return key.failure();
  return Json(store.values.erase(*key) > 0);
}

Result<Json> clear(Store& store, const Json&) {
  store.values = Json::object();
  return Json(nullptr);
}

Result<Json> reset(Store& store, const Json&) {
  store.values = store.defaults;
  return Json(nullptr);
}

Result<Json> keys(Store& store, const Json&) {
  return list_of(store, [](const std::string& key, const Json&) { return Json(key); });
}

Result<Json> values(Store& store, const Json&) {
  return list_of(store, [](const std::string&, const Json& value) { return value; });
}

Result<Json> entries(Store& store, const Json&) {
  return list_of(store, [](const std::string& key, const Json& value) {
    return Json::array({key, value});
  });
}

Result<Json> length(Store& store, const Json&) {
  return Json(store.values.size());
}

Result<Json> reload(Store& store, const Json&) {
  auto stored = read_store_file(store.file);
  if (!stored.ok()) {
    store.unreadable = true;
    return stored.failure();
  }
  store.values = with_defaults(store.defaults, *stored);
  store.unreadable = false;
  return Json(nullptr);
}

Result<Json> save(Store& store, const Json&) {
  if (store.unreadable) {
    return fail("store file " + store.name + " could not be read and is not overwritten");
  }
  auto written = write_file_atomically(store.file, dump_json(store.values, 2));
  if (!written.ok())
    return fail("cannot save store file " + store.name + ": " + written.error().get<std::string>());
  return Json(nullptr);
}

class StorePlugin : public Plugin {
 public:
  StorePlugin() {
    using StoreOperation = Result<Json> (*)(Store&, const Json&);
    auto on_store = [this](StoreOperation operation) {
      return [this, operation](App&, Invocation& call) {
        const Json& args = object_args(call);
        auto store = find(args);
        if (!store.ok()) return call.reply->reject(store.error());
        call.reply->answer(operation(**store, args));
      };
    };
    operations_
        .add("load", answered([this](App& app, const Json& args) { return load(app, args); }))
        .add("get_store", answered([this](App&, const Json& args) { return get_store(args); }))
        .add("set", on_store(&set))
        .add("get", on_store(&get))
        .add("has", on_store(&has))
        .add("delete", on_store(&remove))
        .add("clear", on_store(&clear))
        .add("reset", on_store(&reset))
        .add("keys", on_store(&keys))
        .add("values", on_store(&values))
        .add("entries", on_store(&entries))
        .add("length", on_store(&length))
        .add("reload", on_store(&reload))
        .add("save", on_store(&save));
  }
  std::string_view name() const override { return "store"; }
  const OperationTable& operations() const override { return operations_; }

 private:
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

  Result<Json> get_store(const Json& args) {
    auto name = string_arg(args, "path");
    if (!name.ok()) return name.failure();
    for (const auto& [rid, store] : stores_) {
      if (store->name == *name) return Json(rid);
    }
    return Json(nullptr);
  }

  Result<Store*> find(const Json& args) {
    if (!args.contains("rid") || !args["rid"].is_number_integer()) return fail("missing rid");
    auto it = stores_.find(args["rid"].get<std::int64_t>());
    if (it == stores_.end()) return fail("unknown store resource");
    return it->second.get();
  }

  // Main thread only, like the operations.
  std::map<std::int64_t, std::unique_ptr<Store>> stores_;
  std::int64_t next_rid_ = 1;
  OperationTable operations_;
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin() {
  return std::make_unique<StorePlugin>();
}

}  // namespace kavrin::plugins
