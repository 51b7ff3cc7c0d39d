#include "speech/commands.h"

#include "dispatch/arguments.h"
#include "speech/download.h"
#include "speech/recorder.h"
#include "speech/state.h"
#include "speech/status.h"

namespace kavrin::speech {
namespace {

std::shared_ptr<SpeechState> state_of(CommandCall& call) {
  return call.app.state<SpeechState>();
}

Result<Json> speech_status_command(CommandCall& call) {
  auto dir = read_optional_string(call, "dir");
  if (!dir) return dir.failure();
  return speech_status(*dir, call.app.data_dir(), state_of(call)->services.model);
}

Result<Json> speech_devices(CommandCall& call) {
  return Json(device_names(*state_of(call)->services.audio));
}

Result<Json> speech_record_start(CommandCall& call) {
  auto device = read_optional_string(call, "device");
  if (!device) return device.failure();
  return start_recording(call.app, state_of(call), *device);
}

Result<Json> speech_record_stop(CommandCall& call) {
  auto language = read_string(call, "language");
  if (!language) return language.failure();
  auto dir = read_optional_string(call, "dir");
  if (!dir) return dir.failure();
  return stop_recording(call.app, state_of(call), *language, *dir);
}

Result<Json> speech_record_cancel(CommandCall& call) {
  cancel_recording(call.app, state_of(call));
  return Json(nullptr);
}

Result<Json> speech_model_remove(CommandCall& call) {
  auto dir = read_optional_string(call, "dir");
  if (!dir) return dir.failure();
  return remove_model(call.app, state_of(call), *dir);
}

Result<Json> speech_model_download(CommandCall& call) {
  auto id = read_string(call, "id");
  if (!id) return id.failure();
  auto dir = read_optional_string(call, "dir");
  if (!dir) return dir.failure();
  return start_download(call.app, state_of(call), *id, *dir);
}

Result<Json> speech_model_cancel(CommandCall& call) {
  auto id = read_string(call, "id");
  if (!id) return id.failure();
  cancel_download(*state_of(call), *id);
  return Json(nullptr);
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add("speech_status", speech_status_command);
  table.add("speech_devices", speech_devices);
  table.add("speech_record_start", speech_record_start);
  table.add("speech_record_stop", speech_record_stop);
  table.add("speech_record_cancel", speech_record_cancel);
  table.add("speech_model_download", speech_model_download);
  table.add("speech_model_cancel", speech_model_cancel);
  table.add("speech_model_remove", speech_model_remove);
}

}  // namespace kavrin::speech
