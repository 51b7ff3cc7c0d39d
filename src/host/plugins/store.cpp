#include "host/plugins/store.h"

#include <malloc.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/app.h"
#include "host/atomic_file.h"
#include "host/file_io.h"
#include "host/json_text.h"
#include "host/plugin_args.h"
#include "host/plugins/plugins.h"
#include "host/text.h"

namespace kavrin::plugins {
namespace fs = std::filesystem;

bool valid_store_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

namespace {

// A store's values as the JSON text of each, compact and in the form the file is written from:
// a large store costs its text, not a tree of values, and reaches the page without being
// parsed and written again.
using Values = JsonMembers;

struct Store {
  std::string name;
  fs::path file;
  Values defaults;
  Values values;
  // Set when the file on disk could not be read: saving would replace the user's data with
  // whatever this handle holds, so saves stay refused until a reload succeeds.
  bool unreadable = false;
};

Values::iterator find_key(Values& values, std::string_view key) {
  return std::find_if(values.begin(), values.end(),
                      [&](const auto& entry) { return entry.first == key; });
}

void put(Values& values, std::string key, std::string value) {
  auto it = find_key(values, key);
  if (it != values.end()) {
    it->second = std::move(value);
  } else {
    values.emplace_back(std::move(key), std::move(value));
  }
}

// Reads a store file. A missing file is an empty store; anything that is not a JSON object
// is an error and the file is left as it is.
Result<Values> read_store_file(const fs::path& file) {
  std::error_code ec;
  if (fs::status(file, ec).type() == fs::file_type::not_found) return Values{};
  auto text = read_whole_file(file);
  if (!text) return fail("cannot read store file " + file.filename().string());
  auto members = json_object_members(*text);
  if (!members.ok())
    return fail("store file " + file.filename().string() + " is not a JSON object");
  return std::move(members).value();
}

Values with_defaults(const Values& defaults, Values stored) {
  Values values = defaults;
  for (auto& [key, value] : stored) put(values, key, std::move(value));
  return values;
}

// The file's text as dump_json(values, 2) writes it.
Result<std::string> store_file_text(const Values& values) {
  if (values.empty()) return std::string("{}");
  // Each member written out first, so that the text is put together in one place.
  std::vector<std::pair<std::string, std::string>> members;
  size_t size = 4;
  for (const auto& [key, value] : values) {
    auto indented = rewrite_json(value, 2, 1);
    if (!indented.ok()) return indented.failure();
    members.emplace_back(dump_json(Json(key)), std::move(indented).value());
    size += members.back().first.size() + members.back().second.size() + 6;
  }
  std::string text;
  reserve_text(text, size);
  text += '{';
  for (const auto& [key, indented] : members) {
    text += text.size() > 1 ? ",\n  " : "\n  ";
    text += key;
    text += ": ";
    text += indented;
  }
  text += "\n}";
  return text;
}

// The argument object of a call, its members as JSON text.
class Args {
 public:
  static Result<Args> of(const Invocation& call) {
    Result<JsonMembers> members = JsonMembers{};
    if (const auto* text = std::get_if<JsonText>(&call.payload)) {
      // The rest of the message was read already: these are the page's own text.
      members = json_object_members(text->view());
      if (!members.ok()) return fail(invalid_message_error());
    } else if (const Json* args = args_of(call)) {
      members = json_object_members(dump_json(*args));
    }
    if (!members.ok()) return fail("invalid arguments: " + members.error().get<std::string>());
    return Args(std::move(members).value());
  }

  // The member's text; moved out, for the one large member.
  std::optional<std::string> take(std::string_view key) {
    auto it = find_key(members_, key);
    if (it == members_.end()) return std::nullopt;
    return std::move(it->second);
  }
  Json value(std::string_view key) const {
    auto it = std::find_if(members_.begin(), members_.end(),
                           [&](const auto& entry) { return entry.first == key; });
    return it == members_.end() ? Json() : parse_json(it->second);
  }
  Result<std::string> string(const char* key) const {
    Json v = value(key);
    if (!v.is_string()) return fail(std::string("missing string argument ") + key);
    return v.get<std::string>();
  }

 private:
  explicit Args(JsonMembers members) : members_(std::move(members)) {}
  JsonMembers members_;
};

// A JSON array text of the items.
template <class Item>
std::string array_text(const Values& values, Item item) {
  std::string text = "[";
  for (const auto& entry : values) {
    if (text.size() > 1) text += ',';
    text += item(entry);
  }
  return text + "]";
}

// The result of an operation: a value, or JSON text checked already.
struct Reply {
  Reply(Json value) : value(std::move(value)) {}
  Reply(Failure failure) : failure(std::move(failure)) {}
  static Reply text(std::string json) {
    Reply reply{Json()};
    reply.json_text = std::move(json);
    return reply;
  }
  Json value;
  std::optional<std::string> json_text;
  std::optional<Failure> failure;
};

Reply set(Store& store, Args& args) {
  auto key = args.string("key");
  if (!key.ok()) return key.failure();
  put(store.values, *key, args.take("value").value_or("null"));
  return Json(nullptr);
}

Reply get(Store& store, Args& args) {
  auto key = args.string("key");
  if (!key.ok()) return key.failure();
  auto it = find_key(store.values, *key);
  if (it == store.values.end()) return Reply::text("[null,false]");
  std::string text;
  reserve_text(text, it->second.size() + 7);
  text += '[';
  text += it->second;
  text += ",true]";
  return Reply::text(std::move(text));
}

Reply has(Store& store, Args& args) {
  auto key = args.string("key");
  if (!key.ok()) return key.failure();
  return Json(find_key(store.values, *key) != store.values.end());
}

Reply remove(Store& store, Args& args) {
  auto key = args.string("key");
  if (!key.ok()) return key.failure();
  auto it = find_key(store.values, *key);
  if (it == store.values.end()) return Json(false);
  store.values.erase(it);
  return Json(true);
}

Reply clear(Store& store, Args&) {
  store.values.clear();
  return Json(nullptr);
}

Reply reset(Store& store, Args&) {
  store.values = store.defaults;
  return Json(nullptr);
}

Reply keys(Store& store, Args&) {
  return Reply::text(array_text(store.values, [](const auto& e) { return dump_json(e.first); }));
}

Reply values(Store& store, Args&) {
  return Reply::text(array_text(store.values, [](const auto& e) { return e.second; }));
}

Reply entries(Store& store, Args&) {
  return Reply::text(array_text(
      store.values, [](const auto& e) { return "[" + dump_json(e.first) + "," + e.second + "]"; }));
}

Reply length(Store& store, Args&) {
  return Json(store.values.size());
}

Reply reload(Store& store, Args&) {
  auto stored = read_store_file(store.file);
  if (!stored.ok()) {
    store.unreadable = true;
    return stored.failure();
  }
  store.values = with_defaults(store.defaults, std::move(stored).value());
  store.unreadable = false;
  return Json(nullptr);
}

Reply save(Store& store, Args&) {
  if (store.unreadable) {
    return fail("store file " + store.name + " could not be read and is not overwritten");
  }
  auto text = store_file_text(store.values);
  if (!text.ok()) return text.failure();
  auto written = write_file_atomically(store.file, *text);
  if (!written.ok())
    return fail("cannot save store file " + store.name + ": " + written.error().get<std::string>());
  return Json(nullptr);
}

// The stores and the one line of work on them. Operations run in the order they were called,
// one at a time, on the runtime: reading, parsing, writing out and saving a large store never
// holds the main thread.
class Stores : public std::enable_shared_from_this<Stores> {
 public:
  void post(Runtime& runtime, std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      if (running_) return;
      running_ = true;
    }
    runtime.spawn([self = shared_from_this()](const CancelFlag&) { self->drain(); });
  }

  // True when the stores hold more than a few megabytes of text.
  bool large() const {
    size_t total = 0;
    for (const auto& [rid, store] : stores_) {
      for (const auto& [key, value] : store->values) total += value.size();
    }
    return total > (4u << 20);
  }

  // Work of the line only.
  Reply load(const fs::path& data_dir, Args& args) {
    auto name = args.string("path");
    if (!name.ok()) return name.failure();
    if (!valid_store_name(*name)) return fail("invalid store name: " + *name);
    if (auto rid = rid_of(*name)) return Json(*rid);
    auto store = std::make_unique<Store>();
    store->name = *name;
    store->file = data_dir / *name;
    Json options = args.value("options");
    if (options.is_object() && options.contains("defaults") && options["defaults"].is_object()) {
      auto defaults = json_object_members(dump_json(options["defaults"]));
      if (defaults.ok()) store->defaults = std::move(defaults).value();
    }
    // autoSave is not supported: the page saves explicitly and always passes false.
    auto stored = read_store_file(store->file);
    if (!stored.ok()) return stored.failure();  // nothing is registered, so nothing can save it
    store->values = with_defaults(store->defaults, std::move(stored).value());
    std::int64_t rid = next_rid_++;
    stores_.emplace(rid, std::move(store));
    return Json(rid);
  }

  Reply get_store(Args& args) {
    auto name = args.string("path");
    if (!name.ok()) return name.failure();
    auto rid = rid_of(*name);
    return rid ? Json(*rid) : Json(nullptr);
  }

  Result<Store*> find(const Args& args) {
    Json rid = args.value("rid");
    if (!rid.is_number_integer()) return fail("missing rid");
    auto it = stores_.find(rid.get<std::int64_t>());
    if (it == stores_.end()) return fail("unknown store resource");
    return it->second.get();
  }

 private:
  void drain() {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) {
          running_ = false;
          return;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::optional<std::int64_t> rid_of(const std::string& name) const {
    for (const auto& [rid, store] : stores_) {
      if (store->name == name) return rid;
    }
    return std::nullopt;
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
  // Touched by the jobs alone, which run one at a time.
  std::map<std::int64_t, std::unique_ptr<Store>> stores_;
  std::int64_t next_rid_ = 1;
};

void send(Responder& responder, Reply reply) {
  if (reply.failure) {
    responder.reject(reply.failure->error);
  } else if (reply.json_text) {
    responder.resolve_text(std::move(*reply.json_text));
  } else {
    responder.resolve(std::move(reply.value));
  }
}

class StorePlugin : public Plugin {
 public:
  StorePlugin() {
    using StoreOperation = Reply (*)(Store&, Args&);
    auto on_store = [](StoreOperation operation) {
      return [operation](Stores& stores, const fs::path&, Args& args) -> Reply {
        auto store = stores.find(args);
        if (!store.ok()) return store.failure();
        return operation(**store, args);
      };
    };
    add("load",
        [](Stores& stores, const fs::path& dir, Args& args) { return stores.load(dir, args); });
    add("get_store",
        [](Stores& stores, const fs::path&, Args& args) { return stores.get_store(args); });
    add("set", on_store(&set));
    add("get", on_store(&get));
    add("has", on_store(&has));
    add("delete", on_store(&remove));
    add("clear", on_store(&clear));
    add("reset", on_store(&reset));
    add("keys", on_store(&keys));
    add("values", on_store(&values));
    add("entries", on_store(&entries));
    add("length", on_store(&length));
    add("reload", on_store(&reload));
    add("save", on_store(&save));
  }
  std::string_view name() const override { return "store"; }
  const OperationTable& operations() const override { return operations_; }

 private:
  using Operation = std::function<Reply(Stores&, const fs::path& data_dir, Args&)>;

  void add(std::string name, Operation operation) {
    operations_.add_text(
        std::move(name), [stores = stores_, operation](App& app, Invocation& call) {
          stores->post(app.runtime(),
                       [stores, operation, data_dir = app.data_dir(),
                        payload = std::move(call.payload), reply = call.reply, name = call.name]() {
                         Invocation own{name, std::move(payload), "", reply};
                         auto args = Args::of(own);
                         if (!args.ok()) return reply->reject(args.error());
                         send(*reply, operation(*stores, data_dir, *args));
                       });
        });
  }

  // Shared with the jobs in the line, which may outlive the plugin at process end.
  std::shared_ptr<Stores> stores_ = std::make_shared<Stores>();
  OperationTable operations_;
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin() {
  return std::make_unique<StorePlugin>();
}

}  // namespace kavrin::plugins
