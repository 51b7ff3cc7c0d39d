// The speech library transcribe.cpp (prebuilt, on ggml), loaded at run time with dlopen. It ships
// no header: the declarations below follow its C interface as its binding package states it
// (function signatures, struct sizes and offsets on x86-64), and the layouts are checked against
// the loaded library before anything is called with them.
#include <dlfcn.h>
#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/speech_engine.h"

namespace kavrin::platform {
namespace {

// --- The library's C interface ---------------------------------------------------------------

struct ModelLoadParams {
  // Eight bytes wide, which gives each of these structs an alignment of 8; layout_mismatch()
  // compares that with what the library reports.
  std::uint64_t struct_size;
  int backend;
  void* device;
  bool no_mmap;
};
// Padding counts here: 8 + 4 bytes leave device at 12, padded to 16; no_mmap lands at 24 and the
// tail pads 25 bytes to 32. Reordering or retyping a field breaks the build instead of shifting
// what the library reads.
static_assert(sizeof(ModelLoadParams) == 32 && offsetof(ModelLoadParams, device) == 16 &&
              offsetof(ModelLoadParams, no_mmap) == 24);

struct SessionParams {
  std::uint64_t struct_size;
  int n_threads;
  int kv_type;
  std::int32_t n_ctx;
};
// The fields end at byte 20; alignment to 8 rounds the size up to 24.
static_assert(sizeof(SessionParams) == 24 && offsetof(SessionParams, n_ctx) == 16);

struct RunParams {
  std::uint64_t struct_size;
  int task;
  int timestamps;
  int pnc;
  int itn;
  int diarize;
  const char* language;
  const char* target_language;
  bool keep_special_tags;
  void* family;
  std::int32_t spec_k_drafts;
  void* vocabulary;
  std::int32_t n_vocabulary;
  const char* prompt;
  const char* prefix;
};
// The five ints end at byte 28, so language is padded to 32. A bool or int32 before a pointer
// likewise takes a full 8 bytes: keep_special_tags at 48 pushes family to 56, and spec_k_drafts at
// 64 pushes vocabulary to 72.
static_assert(sizeof(RunParams) == 104 && offsetof(RunParams, language) == 32 &&
              offsetof(RunParams, keep_special_tags) == 48 && offsetof(RunParams, family) == 56 &&
              offsetof(RunParams, vocabulary) == 72 && offsetof(RunParams, prefix) == 96);

// The library's ids of the structs above, for its own size and alignment report.
constexpr int kModelLoadParamsId = 0;
constexpr int kSessionParamsId = 1;
constexpr int kRunParamsId = 2;
constexpr int kStatusOk = 0;
constexpr int kLogWarn = 2;
constexpr int kLogError = 3;

using LogCallback = void (*)(int level, const char* message, void* data);

// Table of the library's entry points, filled by bind_all() and shared by the engine, its models
// and their contexts. The pointers start out null, so nothing may be called through it until
// bind_all() has succeeded.
struct Api {
  const char* (*version)();
  const char* (*status_string)(int);
  std::uint64_t (*abi_struct_size)(int);
  std::uint64_t (*abi_struct_align)(int);
  void (*log_set)(LogCallback, void*);
  int (*init_backends)(const char* folder);
  int (*init_backends_default)();
  int (*device_count)();
  void (*model_load_params_init)(ModelLoadParams*);
  int (*model_load_file)(const char* path, const ModelLoadParams*, void** model);
  void (*model_free)(void*);
  void (*session_params_init)(SessionParams*);
  int (*session_init)(void* model, const SessionParams*, void** session);
  void (*session_free)(void*);
  void (*run_params_init)(RunParams*);
  int (*run)(void* session, const float* samples, int count, const RunParams*);
  const char* (*full_text)(const void* session);
};

// --- Checks before dlopen ----------------------------------------------------------------------

#if defined(__x86_64__)
constexpr std::uint16_t kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kOwnMachine = EM_AARCH64;
#else
#error "no speech library for this processor"
#endif

// A clear reason when the file is missing or was built for another processor; dlopen's own text
// for those cases names neither plainly.
std::optional<std::string> unusable_file(const std::filesystem::path& library) {
  // With the error_code overload nothing is thrown; a path that cannot be examined, for instance
  // for lack of permission, is reported as missing too.
  std::error_code error;
  if (!std::filesystem::exists(library, error)) {
    return "Spracherkennung fehlt: " + library.string();
  }
  std::ifstream in(library, std::ios::binary);
  // Twenty bytes: the 16 identification bytes, then e_type at 16 and e_machine at 18. A file
  // shorter than that fails the read below and is reported as not being a library.
  unsigned char head[EI_NIDENT + 4] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) ||
      std::memcmp(head, ELFMAG, SELFMAG) != 0) {
    return "Spracherkennung ist keine Programmbibliothek: " + library.string();
  }
  // e_machine follows e_type, in the file's own byte order.
  std::uint16_t machine =
      head[EI_DATA] == ELFDATA2MSB ? (head[18] << 8) | head[19] : head[18] | (head[19] << 8);
  // A little-endian x86-64 file has 0x3E at 18 and 0 at 19, which gives 62, EM_X86_64. The class
  // is tested as well because 32-bit-pointer (x32) libraries carry the same machine number.
  if (head[EI_CLASS] != ELFCLASS64 || machine != kOwnMachine) {
    return "Spracherkennung ist für eine andere Prozessorarchitektur gebaut: " + library.string();
  }
  return std::nullopt;
}

// F is deduced from the slot, so the pointer gets exactly the signature declared in Api; dlsym
// itself checks no types. Only the first missing name is recorded, later ones leave it alone.
template <class F>
bool bind(void* handle, const char* name, F*& slot, std::string* missing) {
  slot = reinterpret_cast<F*>(dlsym(handle, name));
  if (!slot && missing->empty()) *missing = name;
  return slot != nullptr;
}

// Looks up every name even after a miss, and reports the first one missing in this order. After a
// failure api may be partly filled, and open() returns before calling through it.
std::optional<std::string> bind_all(void* handle, Api& api) {
  std::string missing;
  bind(handle, "transcribe_version", api.version, &missing);
  bind(handle, "transcribe_status_string", api.status_string, &missing);
  bind(handle, "transcribe_abi_struct_size", api.abi_struct_size, &missing);
  bind(handle, "transcribe_abi_struct_align", api.abi_struct_align, &missing);
  bind(handle, "transcribe_log_set", api.log_set, &missing);
  bind(handle, "transcribe_init_backends", api.init_backends, &missing);
  bind(handle, "transcribe_init_backends_default", api.init_backends_default, &missing);
  bind(handle, "transcribe_device_count", api.device_count, &missing);
  bind(handle, "transcribe_model_load_params_init", api.model_load_params_init, &missing);
  bind(handle, "transcribe_model_load_file", api.model_load_file, &missing);
  bind(handle, "transcribe_model_free", api.model_free, &missing);
  bind(handle, "transcribe_session_params_init", api.session_params_init, &missing);
  bind(handle, "transcribe_session_init", api.session_init, &missing);
  bind(handle, "transcribe_session_free", api.session_free, &missing);
  bind(handle, "transcribe_run_params_init", api.run_params_init, &missing);
  bind(handle, "transcribe_run", api.run, &missing);
  bind(handle, "transcribe_full_text", api.full_text, &missing);
  if (missing.empty()) return std::nullopt;
  return "Spracherkennung ist unvollständig, es fehlt " + missing;
}

// Asks the library for its own size and alignment of the three parameter structs, expecting 32, 24
// and 104 bytes, each aligned to 8. This has to pass before any *_params_init call: those write
// into structs allocated here, and a larger layout on the library's side would write past their
// end. Field offsets are not part of the report; the static_asserts pin them on this side.
std::optional<std::string> layout_mismatch(const Api& api) {
  struct Expected {
    int id;
    const char* name;
    std::size_t size;
  };
  const Expected expected[] = {
      {kModelLoadParamsId, "transcribe_model_load_params", sizeof(ModelLoadParams)},
      {kSessionParamsId, "transcribe_session_params", sizeof(SessionParams)},
      {kRunParamsId, "transcribe_run_params", sizeof(RunParams)},
  };
  for (const auto& entry : expected) {
    if (api.abi_struct_size(entry.id) != entry.size ||
        api.abi_struct_align(entry.id) != alignof(std::uint64_t)) {
      return std::string("Spracherkennung passt nicht zu dieser Anwendung (Aufbau von ") +
             entry.name + ")";
    }
  }
  return std::nullopt;
}

// The library's diagnostics: warnings and errors to stderr, the rest dropped.
void log_to_stderr(int level, const char* message, void*) {
  // Levels are matched by equality, so a number above kLogError is dropped as well. The test for
  // an empty message also protects message[length - 1] below, which would otherwise read before
  // the start of the text.
  if ((level != kLogWarn && level != kLogError) || !message || !*message) return;
  std::size_t length = std::strlen(message);
  std::fprintf(stderr, "speech engine: %s%s", message, message[length - 1] == '\n' ? "" : "\n");
}

// The number is appended in any case, so a status without a text stays identifiable: 7 would read
// "unknown status (Status 7)".
std::string status_text(const Api& api, int status) {
  const char* text = api.status_string(status);
  return std::string(text ? text : "unknown status") + " (Status " + std::to_string(status) + ")";
}

// --- Models and contexts -----------------------------------------------------------------------

class TranscribeModel;

// Owns one session of the library. The shared references keep the function table and the model
// alive for as long as the session, even if the caller has dropped its engine and model.
class TranscribeContext : public SpeechContext {
 public:
  TranscribeContext(std::shared_ptr<const Api> api, std::shared_ptr<TranscribeModel> model,
                    void* session)
      : api_(std::move(api)), model_(std::move(model)), session_(session) {}
  // A destructor's body runs before the members are released, so the session is freed while model_
  // still holds the model.
  ~TranscribeContext() override { api_->session_free(session_); }

  Result<std::string> run(std::span<const float> samples, const std::string& language) override {
    // The library takes the count as an int, and the cast below must not overflow. The largest
    // accepted count is 2147483646, about 37 hours at 16 kHz.
    if (samples.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      return fail(std::string("Aufnahme zu lang für die Spracherkennung"));
    }
    // The defaults must be filled in before language is set, or they could overwrite it. The
    // language pointer is borrowed from the caller's string, which lives through the call.
    RunParams params{};
    api_->run_params_init(&params);
    params.language = language.c_str();
    int status = api_->run(session_, samples.data(), static_cast<int>(samples.size()), &params);
    if (status != kStatusOk) {
      return fail("Erkennung fehlgeschlagen: " + status_text(*api_, status));
    }
    // Copied into a string at once, so the result does not depend on memory held by the session. A
    // null text counts as a successful, empty result.
    const char* text = api_->full_text(session_);
    return std::string(text ? text : "");
  }

 private:
  std::shared_ptr<const Api> api_;
  std::shared_ptr<TranscribeModel> model_;  // freed after the session
  void* session_;
};

// Has to be owned by a shared_ptr, as load_model() arranges: create_context() hands out further
// references through shared_from_this(), which throws on an object without such an owner.
class TranscribeModel : public SpeechModel, public std::enable_shared_from_this<TranscribeModel> {
 public:
  TranscribeModel(std::shared_ptr<const Api> api, void* model)
      : api_(std::move(api)), model_(model) {}
  // Runs when the last reference goes, and every context holds one, so no session made by
  // create_context() is left on the model by then.
  ~TranscribeModel() override { api_->model_free(model_); }

  Result<std::unique_ptr<SpeechContext>> create_context() override {
    SessionParams params{};
    api_->session_params_init(&params);
    void* session = nullptr;
    int status = api_->session_init(model_, &params, &session);
    if (status != kStatusOk) return fail("Kontext nicht anlegbar: " + status_text(*api_, status));
    // A success status alone is not enough: a null session would otherwise reach run() and
    // session_free().
    if (!session) return fail(std::string("Kontext nicht anlegbar: kein Kontext erhalten"));
    return std::unique_ptr<SpeechContext>(
        std::make_unique<TranscribeContext>(api_, shared_from_this(), session));
  }

 private:
  std::shared_ptr<const Api> api_;
  void* model_;
};

class TranscribeEngine : public SpeechEngine {
 public:
  explicit TranscribeEngine(std::filesystem::path library) : library_(std::move(library)) {}

  Status check_version() override {
    // Concurrent first callers wait here until open() has finished, and afterwards outcome_ is
    // only read. Should open() throw, the flag stays unset and the next call tries again.
    std::call_once(opened_, [this] { outcome_ = open(); });
    if (outcome_) return fail(*outcome_);
    return ok_status();
  }

  Result<std::shared_ptr<SpeechModel>> load_model(const std::filesystem::path& path) override {
    // Runs the check itself, so api_ is filled before its first use whatever the caller did
    // before; a failed check is passed on unchanged.
    if (auto checked = check_version(); !checked) return checked.failure();
    ModelLoadParams params{};
    api_->model_load_params_init(&params);
    void* model = nullptr;
    int status = api_->model_load_file(path.c_str(), &params, &model);
    if (status != kStatusOk) return fail("Modell nicht ladbar: " + status_text(*api_, status));
    if (!model) return fail(std::string("Modell nicht ladbar: kein Modell erhalten"));
    return std::shared_ptr<SpeechModel>(std::make_shared<TranscribeModel>(api_, model));
  }

 private:
  // Nothing when the library is loaded, checked and has a compute device; else the reason.
  std::optional<std::string> open() {
    if (auto reason = unusable_file(library_)) return reason;
    // Never closed: its threads and callbacks may outlive any owner here.
    void* handle = dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = dlerror();
      return std::string("Spracherkennung nicht ladbar: ") + (reason ? reason : "");
    }
    // From here on the order matters: bind before any call, then version and struct layout, and
    // only then the calls that start the library up.
    if (auto reason = bind_all(handle, *api_)) return reason;
    const char* version = api_->version();
    // An exact text comparison, with no range of compatible versions: a newer patch release is
    // refused too, since the declarations above are written for this one version.
    if (!version || std::string(version) != kSpeechLibraryVersion) {
      return std::string("Spracherkennung hat Version ") + (version ? version : "?") +
             ", erwartet " + kSpeechLibraryVersion;
    }
    if (auto reason = layout_mismatch(*api_)) return reason;
    // Set before the back-ends are loaded, so that their start-up messages already pass through
    // the filter.
    api_->log_set(&log_to_stderr, nullptr);
    // The library's own folder comes first, its default search second. If both fail, the message
    // below carries the status of the second attempt.
    int status = api_->init_backends(library_.parent_path().c_str());
    if (status != kStatusOk) status = api_->init_backends_default();
    if (status != kStatusOk) {
      return "Spracherkennung findet kein Rechenwerk: " + status_text(*api_, status);
    }
    // Initialisation can succeed without finding a device, so the count is checked separately.
    if (api_->device_count() <= 0) return std::string("Spracherkennung findet kein Rechenwerk");
    return std::nullopt;
  }

  std::filesystem::path library_;
  std::once_flag opened_;
  // The reason open() failed; no value means success. It is also empty before open() has run, so
  // read it only after the call_once in check_version().
  std::optional<std::string> outcome_;
  // Writable here for open() to fill; models and contexts receive it as const. Shared rather than
  // a plain member because they may outlive the engine.
  std::shared_ptr<Api> api_ = std::make_shared<Api>();
};

}  // namespace

std::shared_ptr<SpeechEngine> make_transcribe_engine(std::filesystem::path library) {
  return std::make_shared<TranscribeEngine>(std::move(library));
}

std::filesystem::path bundled_speech_library() {
  std::error_code error;
  // The link names the running executable itself, so the result depends neither on the working
  // directory nor on how the program was started.
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "libtranscribe.so";
  return executable.parent_path() / "libtranscribe.so";
}

}  // namespace kavrin::platform
