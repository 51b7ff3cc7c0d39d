#include "speech/download.h"

#include <unistd.h>

#include <cerrno>

#include "host/file_io.h"
#include "speech/errors.h"
#include "speech/status.h"

namespace kavrin::speech {
namespace {

// Deletes the file at path (never a folder); a missing file is no failure.
std::optional<std::string> delete_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return os_error_text(errno);
}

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
