#include "speech/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "build_config.h"
#include "dispatch/arguments.h"
#include "host/file_io.h"
#include "platform/disk_space.h"
#include "platform/file_digest.h"
#include "speech/errors.h"
#include "speech/status.h"

namespace kavrin::speech {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kConnectTimeout = std::chrono::seconds(15);
constexpr int kMaxRedirects = 10;
constexpr auto kProgressSpacing = std::chrono::milliseconds(150);

// Deletes the file at path (never a folder); a missing file is no failure.
std::optional<std::string> delete_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return os_error_text(errno);
}

bool same_digest(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One download of the model into its partial file, from the request to the one final event.
class Download : public http::Receiver, public std::enable_shared_from_this<Download> {
 public:
  Download(App& app, std::shared_ptr<SpeechState> state, std::string id,
           std::filesystem::path model, std::shared_ptr<http::Cancellation> cancellation)
      : app_(app),
        state_(std::move(state)),
        id_(std::move(id)),
        channel_(download_channel(id_)),
        model_(std::move(model)),
        partial_(partial_path(model_)),
        source_(state_->services.model),
        cancellation_(std::move(cancellation)) {}

  // On a worker: the folder, the partial file and the space, then the request.
  void begin() {
    if (!source_.download_configured()) return fail_with(kind::kDownloadFailed, kNotConfigured);
    const std::filesystem::path folder = model_.parent_path();
    if (folder.empty()) return fail_with(kind::kBadDir, "ungültiger Ordner");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
      return fail_with(kind::kBadDir, "Ordner nicht anlegbar: " + os_error_text(error.value()));

    offset_ = std::filesystem::file_size(partial_, error);
    if (error) offset_ = 0;
    if (offset_ > source_.bytes) {
      (void)delete_file(partial_);
      offset_ = 0;
    }
    const std::uint64_t needed = source_.bytes - offset_ + kSpaceMargin;
    if (auto free = platform::available_bytes(folder); free && *free < needed) {
      return fail_with(kind::kNoSpace, std::to_string(needed));
    }
    if (cancellation_->cancelled()) return fail_with(kind::kCancelled, "");

    http::Request request;
    request.url = source_.url;
    if (offset_ > 0) request.set_header("range", "bytes=" + std::to_string(offset_) + "-");
    request.max_redirects = kMaxRedirects;
    request.connect_timeout = kConnectTimeout;
    // Every wait for the server is bounded, the one for the head included.
    request.idle_timeout = state_->services.timings.piece_wait;
    request.body_limit = source_.bytes;
    request.allow_plain_http = build::kTestBuild;  // the tests' servers on 127.0.0.1
    request.ca_file = http::test_ca_file();
    app_.runtime().http().start(std::move(request), shared_from_this(), cancellation_);
  }

  void on_head(const http::Head& head, http::BodyReading& reading) override {
    if (head.status == 416 && offset_ == source_.bytes) {
      complete_already_ = true;
      done_ = offset_;
      reading.read = false;
      return;
    }
    if (head.status == 200) {
      offset_ = 0;  // the server sends the whole file
    } else if (head.status != 206) {
      // The body of an error answer never reaches the partial file.
      failure_ = CommandError{kind::kDownloadFailed, "HTTP " + std::to_string(head.status)};
      reading.read = false;
      return;
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (offset_ > 0 ? O_APPEND : O_TRUNC);
    file_ = UniqueFd(::open(partial_.c_str(), flags, 0644));
    if (!file_.valid()) {
      failure_ = CommandError{kind::kBadDir, "Datei nicht schreibbar: " + os_error_text(errno)};
      reading.read = false;
      return;
    }
    done_ = offset_;
    progress();
  }

  bool on_body(std::string_view piece) override {
    if (auto written = write_all(file_.get(), piece); !written) {
      failure_ = CommandError{kind::kBadDir,
                              "Schreiben fehlgeschlagen: " + written.error().get<std::string>()};
      return false;
    }
    done_ += piece.size();
    if (Clock::now() - last_progress_ > kProgressSpacing) progress();
    return true;
  }

  void on_end(const http::Outcome& outcome) override {
    file_.reset();
    if (failure_) return finish(*failure_);
    if (complete_already_) return verify();
    switch (outcome.end) {
      case http::End::Complete:
        progress();
        return verify();
      case http::End::Cancelled:
        return finish(CommandError{kind::kCancelled, ""});
      case http::End::Failed:
        if (outcome.cause == http::Cause::Idle) {
          return finish(CommandError{kind::kDownloadFailed, "Zeitüberschreitung"});
        }
        // The body broke off: what came is kept, and the size check names it incomplete.
        if (outcome.head_received && outcome.cause == http::Cause::Other) return verify();
        [[fallthrough]];
      case http::End::Stopped:
        return finish(CommandError{kind::kDownloadFailed, http::failure_text(outcome)});
    }
  }

  void fail_with(const char* kind, std::string message) {
    finish(CommandError{kind, std::move(message)});
  }

 private:
  void progress() {
    last_progress_ = Clock::now();
    emit(Json{{"phase", "download"}, {"done", done_}, {"total", source_.bytes}});
  }
  void emit(const Json& payload) { (void)app_.events().emit(channel_, payload); }

  // Reading back 1.5 GB takes seconds: on the blocking pool, never on the transfer loop.
  void verify() {
    app_.runtime().spawn_blocking(
        [self = shared_from_this()](const CancelFlag&) { self->check_and_install(); });
  }

  void check_and_install() {
    if (!has_size(partial_, source_.bytes)) return fail_with(kind::kDownloadFailed, kIncomplete);
    auto digest = platform::file_sha256(partial_);
    if (!digest) return fail_with(kind::kDownloadFailed, digest.error().get<std::string>());
    if (!same_digest(*digest, source_.sha256)) {
      (void)delete_file(partial_);
      return fail_with(kind::kBadChecksum, *digest);
    }
    // On the disk before it takes the model's name, so a crash never leaves a model file of the
    // right size with missing content.
    UniqueFd file(::open(partial_.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.valid()) (void)fsync_retrying(file.get());
    if (::rename(partial_.c_str(), model_.c_str()) != 0) {
      return fail_with(kind::kBadDir, "Umbenennen fehlgeschlagen: " + os_error_text(errno));
    }
    finish_done();
  }

  void finish_done() {
    emit(Json{{"phase", "done"}, {"done", source_.bytes}, {"total", source_.bytes}});
    unregister();
  }

  void finish(const CommandError& error) {
    emit(Json{{"phase", "error"},
              {"kind", error.kind},
              {"message", error.message},
              {"done", done_},
              {"total", source_.bytes}});
    unregister();
  }

  // Only its own entry: a later download under the same id keeps its own.
  void unregister() {
    std::lock_guard lock(state_->downloads_mutex);
    auto it = state_->downloads.find(id_);
    if (it != state_->downloads.end() && it->second == cancellation_) state_->downloads.erase(it);
  }

  App& app_;
  std::shared_ptr<SpeechState> state_;
  const std::string id_, channel_;
  const std::filesystem::path model_, partial_;
  const ModelSource source_;
  std::shared_ptr<http::Cancellation> cancellation_;

  std::uint64_t offset_ = 0;
  std::uint64_t done_ = 0;  // 0 until the file is open
  UniqueFd file_;
  Clock::time_point last_progress_;
  bool complete_already_ = false;
  std::optional<CommandError> failure_;
};

void free_engine(App& app, const std::shared_ptr<SpeechState>& state) {
  std::unique_lock lock(state->engine_mutex, std::try_to_lock);
  if (lock) {
    state->engine.reset();
    return;
  }
  // A transcription holds the engine: free it once that one is done, off the main thread.
  app.runtime().spawn_blocking([state](const CancelFlag&) {
    std::lock_guard held(state->engine_mutex);
    state->engine.reset();
  });
}

}  // namespace

std::string download_channel(const std::string& id) {
  return "speech://dl/" + id;
}

Result<Json> start_download(App& app, const std::shared_ptr<SpeechState>& state,
                            const std::string& id, const std::optional<std::string>& dir) {
  if (!valid_id(id)) return fail(kInvalidId);
  const auto model = model_path(models_dir(dir, app.data_dir()));
  auto cancellation = std::make_shared<http::Cancellation>();
  {
    std::lock_guard lock(state->downloads_mutex);
    state->downloads[id] = cancellation;
  }
  auto download = std::make_shared<Download>(app, state, id, model, cancellation);
  app.runtime().spawn([download](const CancelFlag&) { download->begin(); });
  return Json(nullptr);
}

void cancel_download(SpeechState& state, const std::string& id) {
  std::shared_ptr<http::Cancellation> cancellation;
  {
    std::lock_guard lock(state.downloads_mutex);
    auto it = state.downloads.find(id);
    if (it != state.downloads.end()) cancellation = it->second;
  }
  // Wakes the transfer at once; its end reports "cancelled".
  if (cancellation) cancellation->cancel();
}

Result<Json> remove_model(App& app, const std::shared_ptr<SpeechState>& state,
                          const std::optional<std::string>& dir) {
  free_engine(app, state);
  const auto model = model_path(models_dir(dir, app.data_dir()));
  for (const auto& path : {model, partial_path(model)}) {
    if (auto error = delete_file(path)) return CommandError{kind::kBadDir, *error}.failure();
  }
  return Json(nullptr);
}

}  // namespace kavrin::speech
