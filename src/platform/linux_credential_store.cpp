// The credential store on the freedesktop Secret Service, through libsecret.
#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/credential_store.h"

namespace kavrin::platform {
namespace {

// With SECRET_SCHEMA_NONE the schema name takes part in matching too, so renaming it would hide
// the items already stored. The null entry ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {"org.kavrin.Credential",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// The table borrows the characters of both strings and has no free functions for them: service and
// account must outlive this object and stay unchanged meanwhile.
struct Attributes {
  Attributes(const std::string& service, const std::string& account)
      : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  GHashTable* table;
};

// Cancels the libsecret calls made with its cancellable once limit has passed, so that a
// service that never answers cannot hold the calling thread.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit)
      : cancellable_(g_cancellable_new()), watch_([this, limit] {
          std::unique_lock lock(mutex_);
          // wait_for returns the predicate's value, so false means that the limit ran out while
          // the guarded call was still going on.
          if (!ended_changed_.wait_for(lock, limit, [&] { return ended_; })) {
            g_cancellable_cancel(cancellable_);
          }
        }) {}
  // Setting ended_ under the mutex keeps the watch thread from missing the wake-up between its
  // test and its wait. The join comes before the unref because that thread may still be using the
  // cancellable.
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ended_changed_.notify_one();
    watch_.join();
    g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  // The watch thread is the one place that cancels this object, so being cancelled means having
  // timed out.
  bool passed() const { return g_cancellable_is_cancelled(cancellable_); }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
  // Declared last so that the mutex, the condition variable and ended_ exist before the thread
  // that uses them starts.
  std::thread watch_;
};

// Takes ownership of error, which may be null. A timeout wins over the error's own text, since a
// cancelled call would merely say that it was cancelled.
Failure failure_of(GError* error, const char* fallback, const Deadline& deadline) {
  std::string text = deadline.passed()         ? kStoreTimedOut
                     : error && error->message ? error->message
                                               : fallback;
  if (error) g_error_free(error);
  return fail(text);
}

// Valid UTF-8, NUL bytes allowed (g_utf8_validate stops at them).
bool valid_text(const char* data, gsize length) {
  gsize start = 0;
  // Checks the pieces between NUL bytes one by one; i == length closes the last piece without
  // reading past the data. For "ab", NUL, "c" (length 4) the pieces are [0,2) and [3,4). Empty
  // data passes.
  for (gsize i = 0; i <= length; ++i) {
    if (i == length || data[i] == '\0') {
      if (i > start && !g_utf8_validate(data + start, static_cast<gssize>(i - start), nullptr)) {
        return false;
      }
      start = i + 1;
    }
  }
  return true;
}

// Owns one reference to the service. The limit applies anew to each set, get or remove call,
// through a Deadline on that call's stack.
class SecretServiceStore : public CredentialStore {
 public:
  SecretServiceStore(SecretService* service, std::chrono::milliseconds limit)
      : service_(service), limit_(limit) {}
  ~SecretServiceStore() override { g_object_unref(service_); }

  Status set(const std::string& service, const std::string& account,
             const std::string& secret) override {
    Attributes attributes(service, account);
    std::string label = service + " " + account;
    // The binary form keeps a secret whole; the text form would end it at a NUL byte.
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    Deadline deadline(limit_);
    // An item with the same attributes in the default collection is updated, so setting a secret
    // twice leaves the newer one.
    gboolean stored =
        secret_service_store_sync(service_, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                  label.c_str(), value, deadline.cancellable(), &error);
    secret_value_unref(value);
    if (!stored) return failure_of(error, "Schlüssel konnte nicht gespeichert werden", deadline);
    return ok_status();
  }

  Result<std::optional<std::string>> get(const std::string& service,
                                         const std::string& account) override {
    Attributes attributes(service, account);
    GError* error = nullptr;
    Deadline deadline(limit_);
    // Searched rather than looked up: a lookup reports a locked item as missing.
    GList* items = secret_service_search_sync(
        service_, schema(), attributes.table,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
        deadline.cancellable(), &error);
    if (error) return failure_of(error, "Schlüssel konnte nicht gelesen werden", deadline);
    // Starts as "no such item", which is a success with an empty optional; failures are kept for
    // items that exist but cannot be read.
    Result<std::optional<std::string>> result = std::optional<std::string>();
    bool locked = false, found = false;
    // The first unlocked item decides the result, good or bad. Locked ones are stepped over: with
    // a locked item first and a readable one second, the second is returned.
    for (GList* item = items; item && !found; item = item->next) {
      auto* secret_item = static_cast<SecretItem*>(item->data);
      if (secret_item_get_locked(secret_item)) {
        locked = true;
        continue;
      }
      SecretValue* value = secret_item_get_secret(secret_item);
      // An unlocked item without a loaded secret is a failure, not a missing entry.
      if (!value) {
        result = fail(std::string("Schlüssel konnte nicht gelesen werden"));
        found = true;
        continue;
      }
      gsize length = 0;
      const gchar* data = secret_value_get(value, &length);
      if (valid_text(data, length)) {
        result = std::optional<std::string>(std::string(data, length));
      } else {
        result = fail(std::string("gespeicherter Schlüssel ist kein gültiger Text"));
      }
      secret_value_unref(value);
      found = true;
    }
    g_list_free_full(items, g_object_unref);
    // Reached with found false when the matches were all locked or there were none; locked tells
    // the two apart.
    if (!found && locked) return fail(std::string("Schlüsselbund ist gesperrt"));
    return result;
  }

  Result<bool> remove(const std::string& service, const std::string& account) override {
    Attributes attributes(service, account);
    GError* error = nullptr;
    // One deadline covers both the search and the clearing, so together they get a single limit.
    Deadline deadline(limit_);
    // Clearing skips locked items and reports them as missing: look for them first.
    GList* items = secret_service_search_sync(service_, schema(), attributes.table,
                                              SECRET_SEARCH_ALL, deadline.cancellable(), &error);
    if (error) return failure_of(error, "Schlüssel konnte nicht gelöscht werden", deadline);
    bool locked = false;
    for (GList* item = items; item; item = item->next) {
      if (secret_item_get_locked(static_cast<SecretItem*>(item->data))) locked = true;
    }
    g_list_free_full(items, g_object_unref);
    // One locked match refuses the whole removal, before anything is deleted, even when other
    // matches are unlocked.
    if (locked) return fail(std::string("Schlüsselbund ist gesperrt"));
    gboolean removed = secret_service_clear_sync(service_, schema(), attributes.table,
                                                 deadline.cancellable(), &error);
    if (error) return failure_of(error, "Schlüssel konnte nicht gelöscht werden", deadline);
    // False means that nothing matched, which is not a failure.
    return removed != FALSE;
  }

 private:
  SecretService* service_;
  std::chrono::milliseconds limit_;
};

}  // namespace

// The limit bounds this connection attempt and is then handed to the store for its later calls.
// The session is opened here already, so a service that cannot provide one fails now and not at
// the first secret.
Result<std::shared_ptr<CredentialStore>> connect_secret_service(std::chrono::milliseconds limit) {
  GError* error = nullptr;
  Deadline deadline(limit);
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &error);
  if (!service) return failure_of(error, "kein Schlüsselspeicher verfügbar", deadline);
  if (error) g_error_free(error);
  return std::shared_ptr<CredentialStore>(std::make_shared<SecretServiceStore>(service, limit));
}

}  // namespace kavrin::platform
