/*
 * Runs libcurl's global set-up on the first call, in a thread-safe static, and remembers a failure
 * too.
 */
#include "host/curl_setup.h"

#include <curl/curl.h>

namespace kavrin {

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace kavrin
