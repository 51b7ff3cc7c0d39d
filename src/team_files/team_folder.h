#pragma once

// Create-only access to the files of a team folder. Every call names the folder (the root) and a
// relative path of at most four plain parts. The path is resolved and must lie inside the root;
// it is then reached from the root's handle one folder at a time without following links, so
// nothing outside is touched even while folders and links change places.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/json.h"
#include "host/result.h"

namespace kavrin::team_files {

inline constexpr const char* kFolderNotFound = "Ordner nicht gefunden";
inline constexpr const char* kNotAFolder = "Das ist kein Ordner";
inline constexpr const char* kInvalidPath = "Ungültiger Pfad";
inline constexpr const char* kFileTooLarge = "Datei zu groß";
inline constexpr const char* kFileExists = "Datei existiert schon";
inline constexpr const char* kNotUtf8 = "Datei ist kein gültiger UTF-8-Text";

inline constexpr size_t kMaxFileBytes = 1'000'000;
inline constexpr size_t kMaxParts = 4;
inline constexpr size_t kMaxPartBytes = 80;

// Says whether the page may use a root at all, and each path a call reaches below it, given
// their canonical paths (the file-access scope).
using RootGate = std::function<bool(const std::filesystem::path&)>;

// How a new file comes into being. Unnamed: written as an unnamed file in the target folder and
// linked into place once complete; Exclusive: a plain exclusive create (file systems without
// unnamed files, and tests of that path).
enum class CreateMode { Unnamed, Exclusive };

bool valid_path_part(std::string_view part);
// Nothing for a path that breaks the rules.
std::optional<std::vector<std::string>> split_rel_path(std::string_view rel);

// A sorted array of names, or [] for a missing folder.
Result<Json> list_dir(const std::string& root, const std::string& rel, const RootGate& gate);
// The file's text, or null for a missing file.
Result<Json> read_file(const std::string& root, const std::string& rel, const RootGate& gate);
// null once the new file is complete; never replaces anything.
Result<Json> create_file(const std::string& root, const std::string& rel, const std::string& text,
                         const RootGate& gate, CreateMode mode = CreateMode::Unnamed);

}  // namespace kavrin::team_files
