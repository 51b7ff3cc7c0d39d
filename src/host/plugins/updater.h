#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/plugin.h"
#include "host/result.h"

namespace kavrin::plugins {

// The update manifest ("/kv/latest.json" on the update host), a JSON object:
//   version    the newest version, "MAJOR.MINOR.PATCH" (a leading "v" is allowed)
//   notes      the release notes (optional text)
//   pub_date   the publication date, RFC 3339 (optional text)
//   platforms  {"linux-x86_64": {url, signature}}: per platform, the https URL of the new
//              executable and the base64 of its minisign signature file (.minisig)
struct UpdateManifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;  // the signature file's text
};

// Reads a manifest for the given platform key; errors name the missing or wrong field.
Result<UpdateManifest> parse_update_manifest(std::string_view text, std::string_view platform);

// Compares "MAJOR.MINOR.PATCH" versions (optional leading "v", anything after the third
// number ignored): <0, 0, >0; nullopt when either cannot be read.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> key;
};

// The public key from the updater setting: base64 of the minisign public-key file, or the
// file's text itself, or its bare key line.
Result<MinisignKey> parse_minisign_key(std::string_view setting);

// Verifies a minisign signature file over data: the legacy ("Ed") or the prehashed ("ED",
// BLAKE2b-512) form, made by this key (key id), with its trusted comment's signature.
Status verify_minisign(const MinisignKey& key, std::string_view signature_file,
                       std::string_view data);

// Replaces target with content atomically: a temporary file in target's folder, flushed,
// made executable and renamed over target.
Status replace_executable(const std::filesystem::path& target, std::string_view content);

struct UpdaterOptions {
  std::filesystem::path executable;  // empty: the running executable (/proc/self/exe)
  std::string ca_bundle;             // empty: the system's trust store
  std::chrono::milliseconds idle_timeout{30000};
  std::string platform = "linux-x86_64";
};

std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options);

}  // namespace kavrin::plugins
