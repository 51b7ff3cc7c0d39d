// Stand-ins for the speech library. Plain: only its version function. FAKE_COMPLETE: every
// function, with the wrong version, to see how the host reports either. FAKE_ENGINE: a working
// engine of the tests' own (the right version and layouts) whose transcript is the text of
// KAVRIN_FAKE_TRANSCRIPT once it was given any audio; KAVRIN_FAKE_ENGINE_MS makes a run take
// that long.
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#ifdef FAKE_ENGINE
#define FAKE_VERSION "0.4.1"
#else
#define FAKE_VERSION "0.3.9"
#endif

const char* transcribe_version(void) {
  return FAKE_VERSION;
}

#ifdef FAKE_COMPLETE
#ifdef FAKE_ENGINE
// The sizes of the model load, session and run parameters, all aligned to 8.
static const uint64_t struct_sizes[] = {32, 24, 104};
static int handle;     // what model and session pointers point at
static int heard = 0;  // samples given to the last run
#define ENGINE_SIZE(id) ((id) >= 0 && (id) < 3 ? struct_sizes[id] : 0)
#define ENGINE_ALIGN 8
#define BACKENDS 0  // ok
#define DEVICES 1
#else
#define ENGINE_SIZE(id) 0
#define ENGINE_ALIGN 0
#define BACKENDS 8  // no backend
#define DEVICES 0
#endif

const char* transcribe_status_string(int status) {
  return "fake";
}
uint64_t transcribe_abi_struct_size(int id) {
  return ENGINE_SIZE(id);
}
uint64_t transcribe_abi_struct_align(int id) {
  return ENGINE_ALIGN;
}
void transcribe_log_set(void* callback, void* data) {}
int transcribe_init_backends(const char* folder) {
  return BACKENDS;
}
int transcribe_init_backends_default(void) {
  return BACKENDS;
}
int transcribe_device_count(void) {
  return DEVICES;
}
void transcribe_model_load_params_init(void* params) {
  *(uint64_t*)params = ENGINE_SIZE(0);
}
void transcribe_model_free(void* model) {}
void transcribe_session_params_init(void* params) {
  *(uint64_t*)params = ENGINE_SIZE(1);
}
void transcribe_session_free(void* session) {}
void transcribe_run_params_init(void* params) {
  *(uint64_t*)params = ENGINE_SIZE(2);
}

#ifdef FAKE_ENGINE
int transcribe_model_load_file(const char* path, const void* params, void** model) {
  *model = &handle;
  return 0;
}
int transcribe_session_init(void* model, const void* params, void** session) {
  *session = &handle;
  return 0;
}
int transcribe_run(void* session, const float* samples, int count, const void* params) {
  const char* ms = getenv("KAVRIN_FAKE_ENGINE_MS");
  if (ms) {
    long wait = atol(ms);
    struct timespec pause = {wait / 1000, (wait % 1000) * 1000000L};
    nanosleep(&pause, NULL);
  }
  heard = count;
  return 0;
}
const char* transcribe_full_text(const void* session) {
  const char* text = getenv("KAVRIN_FAKE_TRANSCRIPT");
  return heard > 0 && text ? text : "";
}
#else
int transcribe_model_load_file(const char* path, const void* params, void** model) {
  return 3;
}
int transcribe_session_init(void* model, const void* params, void** session) {
  return 1;
}
int transcribe_run(void* session, const float* samples, int count, const void* params) {
  return 1;
}
const char* transcribe_full_text(const void* session) {
  return "";
}
#endif
#endif
