// A stand-in for the speech library with the wrong version (all functions present) or with
// only its version function, to see how the host reports either.
#include <stdint.h>

const char* transcribe_version(void) { return "0.3.9"; }

#ifdef FAKE_COMPLETE
const char* transcribe_status_string(int status) { return "fake"; }
uint64_t transcribe_abi_struct_size(int id) { return 0; }
uint64_t transcribe_abi_struct_align(int id) { return 0; }
void transcribe_log_set(void* callback, void* data) {}
int transcribe_init_backends(const char* folder) { return 8; }
int transcribe_init_backends_default(void) { return 8; }
int transcribe_device_count(void) { return 0; }
void transcribe_model_load_params_init(void* params) {}
int transcribe_model_load_file(const char* path, const void* params, void** model) { return 3; }
void transcribe_model_free(void* model) {}
void transcribe_session_params_init(void* params) {}
int transcribe_session_init(void* model, const void* params, void** session) { return 1; }
void transcribe_session_free(void* session) {}
void transcribe_run_params_init(void* params) {}
int transcribe_run(void* session, const float* samples, int count, const void* params) { return 1; }
const char* transcribe_full_text(const void* session) { return ""; }
#endif
