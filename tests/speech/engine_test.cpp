// The transcription job and the engine slot against an engine of the test's own, and the real
// speech library's load checks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "fakes.h"
#include "speech/download.h"
#include "speech/status.h"
#include "speech/transcribe.h"

namespace kavrin::speech {
namespace {

using testing::FakeEngine;
using testing::SpeechApp;
using testing::TempDir;
using testing::write_file_of_size;

// Two seconds at 16 kHz: silence, 1.2 s of a tone, silence.
Recording speech_recording() {
  Recording recording{std::vector<float>(32000, 0.0f), 16000, 1};
  // Samples 6400 to 25599 carry the tone: 6400 / 16000 = 0.4 s in, 25600 / 16000 = 1.6 s at the
  // end.
  for (std::size_t i = 6400; i < 25600; ++i) {
    recording.samples[i] = 0.4f * std::sin(2.0f * 3.14159265f * 300.0f * float(i) / 16000.0f);
  }
  return recording;
}

// Gives each test its own folder, fake engine and app, so neither the slot nor the log carries
// anything over from another test. No audio host is set, as these tests pass their recordings in
// directly.
class EngineSlot : public ::testing::Test {
 protected:
  EngineSlot() : app(SpeechApp::fake_services(engine, nullptr, kBytes)) {}

  // The folder name matters: the fake engine logs the name of the model's parent folder, so
  // model_in("a") shows up as "load a". The size has to be kBytes, or the job takes the model for
  // not installed.
  std::filesystem::path model_in(const std::string& name) {
    auto path = model_path(temp.path() / name);
    write_file_of_size(path, kBytes);
    return path;
  }
  std::variant<TranscriptResult, CommandError> transcribe(
      const std::filesystem::path& model, Recording recording = speech_recording()) {
    return transcribe_job(app.fake.app, app.state, std::move(recording), model, "de");
  }
  // Reduces an outcome to a C string, with "ok" for a transcript, so tests compare it by content
  // with the STREQ macros, not by pointer.
  static const char* kind_of(const std::variant<TranscriptResult, CommandError>& outcome) {
    auto* error = std::get_if<CommandError>(&outcome);
    return error ? error->kind : "ok";
  }

  // The model size the fake services expect, kept tiny so that a test can write a whole "model" at
  // once.
  static constexpr std::uint64_t kBytes = 32;
  TempDir temp;
  // Has to stay declared before app: members are initialised in this order, and the constructor
  // passes engine on to the services of app.
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  SpeechApp app;
};

TEST_F(EngineSlot, TrimmedTextAndFigures) {
  auto outcome = transcribe(model_in("a"));
  ASSERT_STREQ(kind_of(outcome), "ok");
  const auto& result = std::get<TranscriptResult>(outcome);
  EXPECT_EQ(result.text, "Hallo Welt");
  // The duration is that of the whole recording, 32000 / 16000 = 2 s, although the engine got only
  // 28800 samples, which is 1.8 s.
  EXPECT_FLOAT_EQ(result.audio_secs, 2.0f);
  // Only the speech with 300 ms before and after reached the engine.
  EXPECT_EQ(engine->last_samples.size(), std::size_t(25600 + 4800 - (6400 - 4800)));
  Json json = result.to_json();
  EXPECT_EQ(json["text"], "Hallo Welt");
  EXPECT_EQ(json["audio_secs"], 2.0);
  // The time taken differs from run to run, so only its type is checked.
  EXPECT_TRUE(json["ms"].is_number_unsigned());
}

// The log shows three rules: the version is checked once per load and not on reuse, the new model
// is loaded before the old one is freed, and a context is freed before its model.
TEST_F(EngineSlot, ReusedForTheSamePathReplacedForAnother) {
  auto a = model_in("a");
  auto b = model_in("b");
  ASSERT_STREQ(kind_of(transcribe(a)), "ok");
  ASSERT_STREQ(kind_of(transcribe(a)), "ok");
  ASSERT_STREQ(kind_of(transcribe(b)), "ok");
  EXPECT_EQ(engine->log->all(),
            (std::vector<std::string>{"check version", "load a", "run a de 28800", "run a de 28800",
                                      "check version", "load b", "free context a", "free model a",
                                      "run b de 28800"}));
  EXPECT_EQ(app.state->engine->model_path, b);
}

// Goes through the three steps that can fail, load, context and run, with "a" already in the slot.
// Each failure text has to be cleared before the next one is set, since the earlier step would
// otherwise fail first.
TEST_F(EngineSlot, FailuresLeaveTheSlotAsItWas) {
  auto a = model_in("a");
  auto b = model_in("b");
  ASSERT_STREQ(kind_of(transcribe(a)), "ok");
  // A copy taken after the successful run, to compare with once a later run has failed.
  const auto last_use = app.state->engine->last_use;

  engine->load_failure = "Modell nicht ladbar: gguf load error (Status 4)";
  auto failed = transcribe(b);
  ASSERT_STREQ(kind_of(failed), kind::kEngine);
  EXPECT_EQ(std::get<CommandError>(failed).message, engine->load_failure);
  EXPECT_EQ(app.state->engine->model_path, a);

  // With the load working again, "b" gets as far as a loaded model and fails at its context; even
  // then "a" must keep the slot.
  engine->load_failure.clear();
  engine->context_failure = "Kontext nicht anlegbar";
  EXPECT_STREQ(kind_of(transcribe(b)), kind::kEngine);
  EXPECT_EQ(app.state->engine->model_path, a);

  // This run uses "a", which is still in the slot, so the failure comes from the recognition
  // itself and not from a load.
  engine->context_failure.clear();
  engine->run_failure = "Erkennung fehlgeschlagen: unsupported language (Status 10)";
  auto run_failed = transcribe(a);
  EXPECT_EQ(std::get<CommandError>(run_failed).message, engine->run_failure);
  // A failed run does not count as a use, so it does not put off the idle unload.
  EXPECT_EQ(app.state->engine->last_use, last_use);
}

// Each input passes the checks before the one it is meant to fail, so the kind returned shows the
// order: length, speech, processor, then the model file.
TEST_F(EngineSlot, ChecksComeInOrderBeforeTheEngine) {
  auto a = model_in("a");
  Recording silence{std::vector<float>(16000, 0.0f), 16000, 1};
  SpeechState::Services services = SpeechApp::fake_services(engine, nullptr, kBytes);
  services.cpu_supported = [] { return false; };
  // Shares the fake engine with the fixture's app, so the empty log at the end speaks for both.
  SpeechApp no_cpu(services);
  auto job = [&](Recording recording, const std::filesystem::path& model) {
    return kind_of(
        transcribe_job(no_cpu.fake.app, no_cpu.state, std::move(recording), model, "de"));
  };
  // One sample is far too short, and the processor is unsupported as well; getting kTooShort shows
  // that the length is looked at first.
  EXPECT_STREQ(job(Recording{{0.1f}, 16000, 1}, a), kind::kTooShort);
  EXPECT_STREQ(job(silence, a), kind::kNoSpeech);
  EXPECT_STREQ(job(speech_recording(), a), kind::kCpuUnsupported);

  // 31 bytes where 32 are expected: a file that is there but incomplete counts as not installed,
  // just like the absent one below.
  write_file_of_size(temp.path() / "short" / kModelFile, kBytes - 1);
  EXPECT_STREQ(kind_of(transcribe(temp.path() / "short" / kModelFile)), kind::kNotInstalled);
  EXPECT_STREQ(kind_of(transcribe(temp.path() / "none" / kModelFile)), kind::kNotInstalled);
  // Not even the version was asked for, so every refusal above came before the first call to the
  // engine.
  EXPECT_TRUE(engine->log->all().empty());
}

TEST_F(EngineSlot, VersionMismatchIsTheEngineFailure) {
  engine->version_failure = "Spracherkennung hat Version 0.3.0, erwartet 0.4.1";
  auto outcome = transcribe(model_in("a"));
  ASSERT_STREQ(kind_of(outcome), kind::kEngine);
  EXPECT_EQ(std::get<CommandError>(outcome).message, engine->version_failure);
  // The slot was empty before and a failed check must not fill it.
  EXPECT_FALSE(app.state->engine);
}

TEST(IdleUnload, FreesAnEngineUnusedForTheLimitOnly) {
  TempDir temp;
  auto engine = std::make_shared<FakeEngine>();
  auto services = SpeechApp::fake_services(engine, nullptr, 8);
  services.timings.idle_sleep = std::chrono::milliseconds(150);
  // With a limit of zero any time without use is enough, so the engine should go soon after its
  // only run.
  services.timings.idle_limit = std::chrono::seconds(0);
  SpeechApp app(services);
  auto model = model_path(temp.path() / "m");
  write_file_of_size(model, 8);
  ASSERT_TRUE(std::holds_alternative<TranscriptResult>(
      transcribe_job(app.fake.app, app.state, speech_recording(), model, "de")));
  EXPECT_TRUE(app.state->engine);
  // Polls for at most 100 times 20 ms, about 2 s, and stops as soon as the slot is empty, so a
  // slow machine gets time without slowing the usual case.
  for (int i = 0; i < 100 && app.state->engine; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard lock(app.state->engine_mutex);
    if (!app.state->engine) break;
  }
  std::lock_guard lock(app.state->engine_mutex);
  EXPECT_FALSE(app.state->engine);
  EXPECT_EQ(engine->log->all().back(), "free model m");

  // A use more recent than the limit keeps the engine.
  auto keep = SpeechApp::fake_services(engine, nullptr, 8);
  keep.timings.idle_sleep = std::chrono::milliseconds(50);
  // The limit is 60 s here, so the 300 ms wait below spans several of the 50 ms sleeps while the
  // engine stays far from being old enough to free.
  keep.timings.idle_limit = std::chrono::seconds(60);
  SpeechApp kept(keep);
  ASSERT_TRUE(std::holds_alternative<TranscriptResult>(
      transcribe_job(kept.fake.app, kept.state, speech_recording(), model, "de")));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::lock_guard held(kept.state->engine_mutex);
  EXPECT_TRUE(kept.state->engine);
}

TEST_F(EngineSlot, RemovalFreesTheEngineEvenWithoutFiles) {
  auto a = model_in("a");
  ASSERT_STREQ(kind_of(transcribe(a)), "ok");
  // The loaded engine no longer depends on the file, so deleting it by hand leaves the slot
  // filled; the removal still has to empty it.
  std::filesystem::remove(a);
  EXPECT_TRUE(remove_model(app.fake.app, app.state, (temp.path() / "a").string()).ok());
  EXPECT_FALSE(app.state->engine);
  EXPECT_EQ(engine->log->all().back(), "free model a");
}

// Checks both halves of a removal during a transcription: the file goes at once, and the engine is
// freed later, when the mutex is released.
TEST_F(EngineSlot, RemovalDoesNotWaitForARunningTranscription) {
  ASSERT_STREQ(kind_of(transcribe(model_in("a"))), "ok");
  std::unique_lock busy(app.state->engine_mutex);  // as a transcription holds it
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(remove_model(app.fake.app, app.state, (temp.path() / "a").string()).ok());
  // The thread that calls remove_model holds the mutex itself, so a removal that insisted on
  // getting it could not return; the bound also catches one that waits for a while and gives up.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(model_path(temp.path() / "a")));
  // Still loaded, because the running transcription is using it.
  EXPECT_TRUE(app.state->engine);
  busy.unlock();
  // Freed once the transcription lets go.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(app.state->engine_mutex);
    if (!app.state->engine) return;
  }
  FAIL() << "the engine was not freed";
}

TEST(ModelRemoval, DeletesBothFilesAndReportsWhatItCannotDelete) {
  TempDir temp;
  // The expected model size stays at its default of 16 bytes while the files below have 3 and 2:
  // removal does not care whether a file is complete.
  SpeechApp app(SpeechApp::fake_services(std::make_shared<FakeEngine>(), nullptr));
  auto model = model_path(temp.path());
  write_file_of_size(model, 3);
  write_file_of_size(partial_path(model), 2);
  EXPECT_TRUE(remove_model(app.fake.app, app.state, temp.path().string()).ok());
  EXPECT_FALSE(std::filesystem::exists(model));
  EXPECT_FALSE(std::filesystem::exists(partial_path(model)));
  // Neither present: still fine.
  EXPECT_TRUE(remove_model(app.fake.app, app.state, temp.path().string()).ok());
  // A folder in the model's place is not deleted; the partial file is then not tried.
  std::filesystem::create_directories(model);
  // The partial file was deleted above and is written again, so that its survival shows the
  // removal stopped at the model.
  write_file_of_size(partial_path(model), 2);
  auto refused = remove_model(app.fake.app, app.state, temp.path().string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()["kind"], "bad_dir");
  EXPECT_EQ(refused.error()["message"], "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::exists(partial_path(model)));
}

// --- The real speech library -----------------------------------------------------------------

std::string version_failure(const std::filesystem::path& library) {
  // Returns the error text of a check on a new engine object, or an empty string if the library
  // passed. The error is a JSON value, hence the get.
  auto checked = platform::make_transcribe_engine(library)->check_version();
  return checked.ok() ? "" : checked.error().get<std::string>();
}

// An ELF header as a compiler writes it, for the given class and machine.
void write_elf(const std::filesystem::path& path, unsigned char elf_class, std::uint16_t machine) {
  // Only the identification, type and machine fields are filled in, and the rest stays zero. The
  // fifth byte is the class, 1 for 32-bit and 2 for 64-bit; the next one marks little-endian data.
  unsigned char head[64] = {0x7f, 'E', 'L', 'F', elf_class, 1, 1};
  head[16] = 3;  // a shared object
  // The machine number goes in low byte first: 183 is 0x00b7, so byte 18 gets 0xb7 and byte 19
  // gets 0.
  head[18] = machine & 0xff;
  head[19] = machine >> 8;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(head), sizeof head);
}

TEST(SpeechLibrary, MissingOrForeignFilesGiveClearTexts) {
  TempDir temp;
  auto missing = temp.path() / "libtranscribe.so";
  EXPECT_EQ(version_failure(missing), "Spracherkennung fehlt: " + missing.string());

  auto arm = temp.path() / "arm" / "libtranscribe.so";
  std::filesystem::create_directories(arm.parent_path());
  write_elf(arm, 2, 183);  // 64-bit AArch64
  EXPECT_EQ(version_failure(arm),
            "Spracherkennung ist für eine andere Prozessorarchitektur gebaut: " + arm.string());
  auto x86 = temp.path() / "libtranscribe32.so";
  write_elf(x86, 1, 3);  // 32-bit i386
  EXPECT_EQ(version_failure(x86),
            "Spracherkennung ist für eine andere Prozessorarchitektur gebaut: " + x86.string());

  auto text = temp.path() / "text.so";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // check reads it.
  std::ofstream(text) << "not a library";
  EXPECT_EQ(version_failure(text),
            "Spracherkennung ist keine Programmbibliothek: " + text.string());

  // The answer is kept for the process: the file appearing later changes nothing.
  auto engine = platform::make_transcribe_engine(missing);
  EXPECT_FALSE(engine->check_version().ok());
  // The copied file is no library either, so a second look at the path would give the "keine
  // Programmbibliothek" text; the unchanged "fehlt" shows that the first answer was kept.
  std::filesystem::copy_file(text, missing);
  EXPECT_EQ(engine->check_version().error(), "Spracherkennung fehlt: " + missing.string());
  EXPECT_FALSE(engine->load_model(temp.path() / "model.gguf").ok());
}

// An old library is named by the version it reports, an incomplete one by a function it lacks.
TEST(SpeechLibrary, WrongVersionAndMissingFunctions) {
  EXPECT_EQ(version_failure(KAVRIN_FAKE_OLD_LIBRARY),
            "Spracherkennung hat Version 0.3.9, erwartet 0.4.1");
  EXPECT_EQ(version_failure(KAVRIN_FAKE_PARTIAL_LIBRARY),
            "Spracherkennung ist unvollständig, es fehlt transcribe_status_string");
}

TEST(SpeechLibrary, TheBundledLibraryLoadsAndNamesWhatIsWrongWithAModel) {
  const std::filesystem::path library = KAVRIN_BUNDLED_LIBRARY;
  ASSERT_TRUE(std::filesystem::exists(library))
      << "scripts/setup.sh installs it, the build copies it";
  auto engine = platform::make_transcribe_engine(library);
  ASSERT_TRUE(engine->check_version().ok()) << engine->check_version().error();

  TempDir temp;
  // The engine is called directly here, without the job, whose own file check would answer before
  // the library does.
  auto missing = engine->load_model(temp.path() / "missing.gguf");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Modell nicht ladbar: file not found (Status 3)");

  // A file of the model's exact size that is not a GGUF model goes through every check of the
  // job up to the engine, which refuses it.
  auto model = model_path(temp.path());
  write_file_of_size(model, kModelBytes);
  // The model size is left at its default, which the file of kModelBytes has to match for the job
  // to reach the engine.
  SpeechState::Services services;
  services.engine = engine;
  // Fixed to true so that the outcome does not depend on the processor the test runs on.
  services.cpu_supported = [] { return true; };
  SpeechApp app(services);
  auto outcome = transcribe_job(app.fake.app, app.state, speech_recording(), model, "de");
  ASSERT_TRUE(std::holds_alternative<CommandError>(outcome));
  EXPECT_STREQ(std::get<CommandError>(outcome).kind, kind::kEngine);
  EXPECT_EQ(std::get<CommandError>(outcome).message,
            "Modell nicht ladbar: gguf load error (Status 4)");
  EXPECT_FALSE(app.state->engine);
}

}  // namespace
}  // namespace kavrin::speech
