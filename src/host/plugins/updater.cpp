/*
 * Finds a newer version through a signed-package manifest, downloads the package and puts it in
 * place of the running executable. A check asks the configured endpoints in turn and files an
 * offered update under a number, the rid, which the page passes back to download or install it.
 * Transfers arrive through receivers on the HTTP loop, while signature checks and file replacement
 * run on the blocking pool. The table of updates is shared by all of these under one mutex, and an
 * update's busy flag lets one job at a time work on it. A package is kept only after its minisign
 * signature verifies, and it is verified again before installation.
 */
#include "host/plugins/updater.h"

#include <sodium.h>

#include <map>
#include <mutex>

#include "host/app.h"
#include "host/atomic_file.h"
#include "host/http/loop.h"
#include "host/plugin_args.h"
#include "host/plugins/plugins.h"
#include "host/text.h"

namespace kavrin::plugins {
namespace fs = std::filesystem;

namespace {

Result<std::string> decode_base64(std::string_view text) {
  // Base64 text decodes to fewer bytes than it has characters, so a buffer of the input's size is
  // enough; it is cut to the real length afterwards.
  std::string out(text.size(), '\0');
  size_t length = 0;
  // Whitespace and line ends are skipped. With a null end pointer libsodium also fails when the
  // text is not consumed to its end, so trailing junk is an error and not a shorter result.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \t\r\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return fail("invalid base64");
  }
  out.resize(length);
  return out;
}

// Blank lines are dropped and the rest trimmed, so callers that index the result count non-empty
// lines. The last line needs no newline: its end becomes the text's size, and the next start lies
// past it, which ends the loop.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trim_ascii_space(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The text of a minisign file given as its base64 or as itself.
std::string file_text(std::string_view setting) {
  std::string value = trim_ascii_space(setting);
  if (value.rfind("untrusted comment:", 0) == 0) return value;
  auto decoded = decode_base64(value);
  // Decoding alone proves nothing, because a bare key line is valid base64 too. It decodes to
  // bytes starting with "Ed", not to a comment line, and so is returned below still encoded, as
  // parse_minisign_key needs it.
  if (decoded.ok() && decoded->rfind("untrusted comment:", 0) == 0) return *decoded;
  return value;
}

// Reads three dot-separated numbers after an optional v: "v1.4.0" gives {1, 4, 0}, while "1.4"
// gives nullopt. Whatever follows the third number is not looked at, so "1.4.0-rc1" also gives {1,
// 4, 0}.
std::optional<std::array<long, 3>> read_version(std::string_view text) {
  std::string value = trim_ascii_space(text);
  size_t i = 0;
  if (i < value.size() && (value[i] == 'v' || value[i] == 'V')) ++i;
  std::array<long, 3> parts{};
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (i >= value.size() || value[i] != '.') return std::nullopt;
      ++i;
    }
    size_t start = i;
    long number = 0;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) {
      // Tested before the multiplication, so the largest value reached is 100000000 * 10 + 9,
      // which still fits a 32-bit long.
      if (number > 100000000) return std::nullopt;
      number = number * 10 + (value[i] - '0');
      ++i;
    }
    if (i == start) return std::nullopt;
    parts[part] = number;
  }
  return parts;
}

}  // namespace

// Compares number by number, not as text: 1.10.0 against 1.9.0 gives 1, since 10 > 9 in the second
// place. nullopt means that one side is unreadable, which callers must keep apart from 0, equal.
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto left = read_version(a), right = read_version(b);
  if (!left || !right) return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    if ((*left)[i] != (*right)[i]) return (*left)[i] < (*right)[i] ? -1 : 1;
  }
  return 0;
}

// Version, URL and signature are required and the first one that is missing or wrong ends the
// parse. Notes and date are optional: with another type than string they stay empty instead of
// failing the manifest.
Result<UpdateManifest> parse_update_manifest(std::string_view text, std::string_view platform) {
  Json data = parse_json(text);
  if (!data.is_object()) return fail("the update manifest is not a JSON object");
  UpdateManifest manifest;
  if (!data.contains("version") || !data["version"].is_string()) {
    return fail("the update manifest has no version");
  }
  manifest.version = data["version"].get<std::string>();
  if (!read_version(manifest.version)) return fail("unreadable version: " + manifest.version);
  if (data.contains("notes") && data["notes"].is_string()) manifest.notes = data["notes"];
  if (data.contains("pub_date") && data["pub_date"].is_string())
    manifest.pub_date = data["pub_date"];
  // The two branches make this a temporary copy, which the const reference keeps alive to the end
  // of the function; entry below refers into that copy.
  const Json& platforms = data.contains("platforms") ? data["platforms"] : Json();
  std::string key(platform);
  if (!platforms.is_object() || !platforms.contains(key) || !platforms[key].is_object()) {
    return fail("the update manifest has no package for " + key);
  }
  const Json& entry = platforms[key];
  if (!entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
      !entry["signature"].is_string()) {
    return fail("the package entry for " + key + " needs url and signature");
  }
  manifest.url = entry["url"].get<std::string>();
  if (manifest.url.rfind("https://", 0) != 0) return fail("the package URL is not https");
  // Stored as the plain minisign text even when the manifest carries it as base64, because
  // verify_minisign splits it into lines without decoding the whole.
  manifest.signature = file_text(entry["signature"].get<std::string>());
  return manifest;
}

// Accepts a whole public key file, that file as base64, or the key line alone. When several lines
// are not comments, the last one is taken; when there is none, the empty line fails the size test
// below.
Result<MinisignKey> parse_minisign_key(std::string_view setting) {
  // sodium_init returns 1 when the library is already initialized, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return fail("libsodium is not available");
  auto lines = lines_of(file_text(setting));
  std::string line;
  for (const auto& candidate : lines) {
    if (candidate.rfind("untrusted comment:", 0) != 0) line = candidate;
  }
  auto decoded = decode_base64(line);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key, hence the
  // offsets 2 and 10 below.
  if (!decoded.ok() || decoded->size() != 42 || decoded->compare(0, 2, "Ed") != 0) {
    return fail("the update public key is not a minisign public key");
  }
  MinisignKey key;
  std::memcpy(key.key_id.data(), decoded->data() + 2, 8);
  std::memcpy(key.key.data(), decoded->data() + 10, 32);
  return key;
}

// Two signatures must hold: the one over the data, and the global one over the first signature and
// the trusted comment. The file's lines are, in order, untrusted comment, signature, trusted
// comment and global signature.
Status verify_minisign(const MinisignKey& key, std::string_view signature_file,
                       std::string_view data) {
  if (sodium_init() < 0) return fail("libsodium is not available");
  auto lines = lines_of(signature_file);
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 ||
      lines[2].rfind("trusted comment:", 0) != 0) {
    return fail("the update signature is not a minisign signature");
  }
  auto signature = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
  // signature is the bare 64. The fixed offsets used from here on rely on these sizes.
  if (!signature.ok() || signature->size() != 74 || !global.ok() || global->size() != 64) {
    return fail("the update signature is not a minisign signature");
  }
  // The case of the second letter matters: "ED" signs a BLAKE2b hash of the data, "Ed" the data
  // itself.
  bool prehashed = signature->compare(0, 2, "ED") == 0;
  if (!prehashed && signature->compare(0, 2, "Ed") != 0) {
    return fail("unsupported signature algorithm");
  }
  // The id only tells keys apart and gives a clearer message; the proof is the signature check
  // that follows.
  if (std::memcmp(signature->data() + 2, key.key_id.data(), 8) != 0) {
    return fail("the update was signed with another key");
  }
  const auto* sig = reinterpret_cast<const unsigned char*>(signature->data() + 10);
  int verified;
  if (prehashed) {
    // The full 64 bytes are needed, as the signature was made over a hash of that length; a
    // shorter digest would never verify.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig, digest, sizeof digest, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(data.data()),
                                           data.size(), key.key.data());
  }
  if (verified != 0) return fail("the update's signature does not verify");
  // The trusted comment is signed together with the signature.
  std::string trusted = lines[2].substr(std::strlen("trusted comment:"));
  // One space separates the prefix from the comment and is not part of the signed text, so exactly
  // one is removed.
  if (!trusted.empty() && trusted.front() == ' ') trusted.erase(0, 1);
  // Only the 64 signature bytes go in, without the algorithm and key id in front of them, followed
  // directly by the comment.
  std::string signed_comment(signature->data() + 10, 64);
  signed_comment += trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return fail("the update signature's trusted comment does not verify");
  }
  return ok_status();
}

Status replace_executable(const fs::path& target, std::string_view content) {
  // Executable for everyone who could run the old one.
  auto replaced = write_file_atomically(target, content, 0755, 0111);
  if (!replaced) {
    return fail("cannot replace " + target.string() + ": " + replaced.error().get<std::string>());
  }
  return ok_status();
}

namespace {

// The most read of an update manifest (a few hundred bytes) and of the package (the
// executable, tens of MiB).
constexpr std::uint64_t kManifestLimit = std::uint64_t{1} << 20;
// on_end of the receivers names both limits in its messages, 1 MiB and 256 MiB, so a change here
// needs one there.
constexpr std::uint64_t kPackageLimit = std::uint64_t{256} << 20;

// An update offered by check, with its package once downloaded and verified.
struct Update {
  UpdateManifest manifest;
  // Empty until a download has verified. It is read and written without the mutex, by the job that
  // has set busy.
  std::optional<std::string> package;
  // Read and written under Updates::mutex. It is set in transfer and cleared in finish_job.
  bool busy = false;
};

// The mutex guards the map, the counter and each update's busy flag. Entries stay after a job
// ends, so a rid from a download is still valid for the later install.
struct Updates {
  std::mutex mutex;
  std::map<std::int64_t, std::shared_ptr<Update>> by_rid;
  std::int64_t next_rid = 1;
};

Status https_only(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return ok_status();
  return fail("the updater uses https only: " + url);
}

// The common part of both kinds of request. The manifest request gets its headers and total
// timeout from its caller; the package request is started as built here, with the idle timeout but
// no total one set.
http::Request updater_request(const std::string& url, const UpdaterOptions& options,
                              std::uint64_t body_limit) {
  http::Request request;
  request.url = url;
  request.allow_url = https_only;
  request.max_redirects = 10;
  request.idle_timeout = options.idle_timeout;
  request.body_limit = body_limit;
  request.ca_file = options.ca_bundle;
  return request;
}

// The manifest of a newer version, or nullopt when there is none (no newer version, or the
// site answers 204). A manifest of an older or equal version may lack this platform.
Result<std::optional<UpdateManifest>> read_manifest(long status, const std::string& body,
                                                    const std::string& current,
                                                    const std::string& platform) {
  if (status == 204) return std::optional<UpdateManifest>();
  if (status < 200 || status > 299) {
    return fail("the update manifest answered HTTP " + std::to_string(status));
  }
  Json data = parse_json(body);
  if (data.is_object() && data.contains("version") && data["version"].is_string()) {
    auto order = compare_versions(data["version"].get<std::string>(), current);
    // With 1.4.0 running, an offered 1.4.0 gives 0 and ends here as no update, while 1.4.1 gives 1
    // and goes on. An unreadable version also goes on, to be reported by the full parse.
    if (order && *order <= 0) return std::optional<UpdateManifest>();
  }
  auto manifest = parse_update_manifest(body, platform);
  if (!manifest.ok()) return manifest.failure();
  auto order = compare_versions(manifest->version, current);
  // The manifest's version was found readable by the parse above, so a missing order can only come
  // from the current one.
  if (!order) return fail("unreadable current version: " + current);
  return std::optional<UpdateManifest>(std::move(*manifest));
}

// One check: the endpoints in order until one answers.
struct Check {
  http::Loop& loop;
  std::vector<std::string> endpoints;
  size_t next = 0;
  std::chrono::milliseconds timeout;
  std::string current;
  UpdaterOptions options;
  std::shared_ptr<Updates> updates;
  ResponderPtr reply;
  Json last_error;
};

// Declared ahead because the receiver and this function call each other: a failed answer starts
// the next request, which gets a new receiver.
void check_next_endpoint(const std::shared_ptr<Check>& check);

class ManifestReceiver : public http::Receiver {
 public:
  explicit ManifestReceiver(std::shared_ptr<Check> check) : check_(std::move(check)) {}
  void on_head(const http::Head& head, http::BodyReading&) override { status_ = head.status; }
  bool on_body(std::string_view piece) override {
    body_.append(piece);
    return true;
  }
  void on_end(const http::Outcome& outcome) override {
    Check& check = *check_;
    // TooLarge is tested first to give its own message; any other incomplete transfer gets the
    // general text, and only a complete one is parsed.
    Result<std::optional<UpdateManifest>> offered =
        outcome.cause == http::Cause::TooLarge ? fail("the update manifest is larger than 1 MiB")
        : !outcome.complete()
            ? fail(http::failure_text(outcome))
            : read_manifest(status_, body_, check.current, check.options.platform);
    if (!offered.ok()) {
      // Overwritten by each failure, so when no endpoint gives a usable answer the page sees the
      // error of the last one asked.
      check.last_error = offered.error();
      return check_next_endpoint(check_);
    }
    // An endpoint that offers nothing newer has answered, so the check ends with null and the
    // remaining endpoints are not asked.
    if (!*offered) return check.reply->resolve(nullptr);
    const UpdateManifest& manifest = **offered;
    auto update = std::make_shared<Update>();
    update->manifest = manifest;
    std::int64_t rid;
    {
      // The number is taken and the entry filed under one lock, and before the reply, so the page
      // never holds a rid that transfer cannot find.
      std::lock_guard lock(check.updates->mutex);
      rid = check.updates->next_rid++;
      check.updates->by_rid.emplace(rid, update);
    }
    Json info{{"rid", rid}, {"version", manifest.version}, {"currentVersion", check.current}};
    if (!manifest.notes.empty()) info["notes"] = manifest.notes;
    if (!manifest.pub_date.empty()) info["date"] = manifest.pub_date;
    check.reply->resolve(std::move(info));
  }

 private:
  std::shared_ptr<Check> check_;
  long status_ = 0;
  std::string body_;
};

void check_next_endpoint(const std::shared_ptr<Check>& check) {
  // check refuses an empty endpoint list, so at least one request has failed by now and last_error
  // is set.
  if (check->next >= check->endpoints.size()) return check->reply->reject(check->last_error);
  http::Request request =
      updater_request(check->endpoints[check->next++], check->options, kManifestLimit);
  request.headers = {{"Accept", "application/json"}};
  request.total_timeout = check->timeout;
  check->loop.start(std::move(request), std::make_shared<ManifestReceiver>(check));
}

// What a download, an install or both need once the transfer has been asked for.
struct Job {
  App& app;
  std::shared_ptr<Update> update;
  std::shared_ptr<Updates> updates;
  MinisignKey key;
  bool install;
  UpdaterOptions options;
  ResponderPtr reply;
};

// Runs on the blocking pool with the update marked busy, which is what makes reading the package
// without the mutex sound.
Status install_update(const Job& job) {
  Update& update = *job.update;
  if (!update.package) return fail("the update has not been downloaded");
  // Verified again right before it replaces anything.
  auto verified = verify_minisign(job.key, update.manifest.signature, *update.package);
  if (!verified.ok()) return verified;
  // A path in the options wins; the lookup through /proc/self/exe is only for an empty one.
  fs::path target = job.options.executable;
  if (target.empty()) {
    std::error_code ec;
    target = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("cannot find the running executable: " + ec.message());
    // After an earlier replacement in this run the link names the old, deleted file.
    std::string text = target.string();
    const std::string deleted = " (deleted)";
    // "/opt/app (deleted)" has 18 characters and keeps the first 8, /opt/app. The strict
    // comparison keeps the path from becoming empty.
    if (text.size() > deleted.size() &&
        text.compare(text.size() - deleted.size(), deleted.size(), deleted) == 0) {
      target = text.substr(0, text.size() - deleted.size());
    }
  }
  return replace_executable(target, *update.package);
}

// Every path of a transfer after busy is set must end here, or the update would stay refused. The
// flag is cleared before the reply, so a page that calls install as soon as its download resolves
// is not turned away.
void finish_job(const Job& job, const Status& result) {
  {
    std::lock_guard lock(job.updates->mutex);
    job.update->busy = false;
  }
  if (!result.ok()) return job.reply->reject(result.error());
  job.reply->resolve(nullptr);
}

// The download of a package, with Started, Progress and Finished on the caller's channel;
// verification and installation then run on the blocking pool.
class PackageReceiver : public http::Receiver {
 public:
  PackageReceiver(std::shared_ptr<Job> job, std::string channel)
      : job_(std::move(job)), channel_(std::move(channel)) {}

  void on_head(const http::Head& head, http::BodyReading&) override {
    status_ = head.status;
    if (!success()) return;
    Json data = Json::object();
    if (head.content_length) data["contentLength"] = *head.content_length;
    emit({{"event", "Started"}, {"data", data}});
  }

  bool on_body(std::string_view piece) override {
    // The body of an error answer is dropped without events; on_end then rejects with the HTTP
    // status.
    if (!success()) return true;
    package_.append(piece);
    // chunkLength is the size of this piece, not a running total: pieces of 4096 and 1000 bytes
    // send 4096 and then 1000.
    emit({{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
    return true;
  }

  void on_end(const http::Outcome& outcome) override {
    if (outcome.cause == http::Cause::TooLarge) {
      return finish_job(*job_, fail("the update package is larger than 256 MiB"));
    }
    if (!outcome.complete()) return finish_job(*job_, fail(http::failure_text(outcome)));
    if (!success()) {
      return finish_job(*job_,
                        fail("the update download answered HTTP " + std::to_string(status_)));
    }
    // Tells only that the transfer is over. Verification comes after it and may still fail, so
    // success is known from the reply alone.
    emit({{"event", "Finished"}});
    job_->app.runtime().spawn_blocking(
        [job = job_, package = std::move(package_)](const CancelFlag&) mutable {
          Update& update = *job->update;
          Status result = verify_minisign(job->key, update.manifest.signature, package);
          if (result.ok()) {
            // Reached only with a verified package; after a failure, one from an earlier download
            // stays in place.
            update.package = std::move(package);
            if (job->install) result = install_update(*job);
          }
          finish_job(*job, result);
        });
  }

 private:
  // status_ starts at 0, so this is false until a head has arrived.
  bool success() const { return status_ >= 200 && status_ <= 299; }
  void emit(const Json& payload) {
    if (!channel_.empty()) (void)job_->app.events().emit(channel_, payload);
  }

  std::shared_ptr<Job> job_;
  std::string channel_;
  long status_ = 0;
  std::string package_;
};

// The handlers keep this, so the plugin must outlive the calls made through its table. The three
// transfer operations share one function and differ by name; the name is a string literal, so
// keeping the bare pointer is fine.
class UpdaterPlugin : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterOptions options) : options_(std::move(options)) {
    auto transferring = [this](const char* operation) {
      return [this, operation](App& app, Invocation& call) {
        transfer(app, operation, object_args(call), call.reply);
      };
    };
    operations_
        .add("check",
             [this](App& app, Invocation& call) { check(app, object_args(call), call.reply); })
        .add("download", transferring("download"))
        .add("install", transferring("install"))
        .add("download_and_install", transferring("download_and_install"));
  }
  std::string_view name() const override { return "updater"; }
  const OperationTable& operations() const override { return operations_; }

 private:
  void check(App& app, const Json& args, const ResponderPtr& reply) {
    // In milliseconds, with fractions cut off: 1500.9 becomes 1500. A missing, non-numeric, zero
    // or negative value leaves 0.
    std::chrono::milliseconds timeout{0};
    if (args.contains("timeout") && args["timeout"].is_number() &&
        args["timeout"].get<double>() > 0) {
      timeout = std::chrono::milliseconds(static_cast<long long>(args["timeout"].get<double>()));
    }
    if (app.context().updater.endpoints.empty()) {
      return reply->reject("no update endpoint configured");
    }
    // The values are matched to Check's fields by position, so both orders must change together;
    // the 0 starts at the first endpoint.
    check_next_endpoint(std::make_shared<Check>(
        Check{app.runtime().http(), app.context().updater.endpoints, 0, timeout,
              app.context().version, options_, updates_, reply, Json()}));
  }

  void transfer(App& app, const std::string& operation, const Json& args,
                const ResponderPtr& reply) {
    if (!args.contains("rid") || !args["rid"].is_number_integer())
      return reply->reject("missing rid");
    std::shared_ptr<Update> update;
    {
      // Lookup, busy test and marking share one lock, so of two calls with the same rid only one
      // goes on.
      std::lock_guard lock(updates_->mutex);
      auto it = updates_->by_rid.find(args["rid"].get<std::int64_t>());
      if (it != updates_->by_rid.end()) update = it->second;
      if (update && update->busy) return reply->reject("the update is already being handled");
      if (update) update->busy = true;
    }
    if (!update) return reply->reject("unknown update resource");
    std::string channel = args.contains("channel") && args["channel"].is_string()
                              ? args["channel"].get<std::string>()
                              : "";
    // "download" gives true and false, "install" false and true, and "download_and_install" true
    // for both.
    bool download = operation != "install";
    bool install = operation != "download";
    // The key is checked first: without a usable key nothing is downloaded or installed.
    auto key = parse_minisign_key(app.context().updater.pubkey);
    // Built even when the key is unusable, because finish_job needs it to clear busy and reply;
    // the empty key is then not used.
    auto job = std::make_shared<Job>(
        Job{app, update, updates_, key.ok() ? *key : MinisignKey{}, install, options_, reply});
    if (!key.ok()) return finish_job(*job, key.failure());
    if (!download) {
      // Verifying the package and writing the file take time, so they are kept off the calling
      // thread.
      app.runtime().spawn_blocking(
          [job](const CancelFlag&) { finish_job(*job, install_update(*job)); });
      return;
    }
    app.runtime().http().start(updater_request(update->manifest.url, options_, kPackageLimit),
                               std::make_shared<PackageReceiver>(job, std::move(channel)));
  }

  UpdaterOptions options_;
  OperationTable operations_;
  // Shared with checks and jobs under way, which keep the table alive by their own pointers.
  std::shared_ptr<Updates> updates_ = std::make_shared<Updates>();
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options) {
  return std::make_unique<UpdaterPlugin>(std::move(options));
}

// Only the CA file is set here; the other options keep the defaults of UpdaterOptions.
std::unique_ptr<Plugin> make_updater_plugin() {
  UpdaterOptions options;
  options.ca_bundle = http::test_ca_file();
  return make_updater_plugin(std::move(options));
}

}  // namespace kavrin::plugins
