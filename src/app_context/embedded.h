#pragma once

#include <cstddef>
#include <string_view>

#include "host/context.h"

namespace kavrin::embedded {

// The page's files built into the executable (generated from web/dist by tools/embed.mjs).
struct Table {
  const EmbeddedFile* files;
  std::size_t file_count;
  const std::string_view* script_hashes;  // "'sha256-<base64>'" of every embedded .js file
  std::size_t hash_count;
};

Table table();

}  // namespace kavrin::embedded
