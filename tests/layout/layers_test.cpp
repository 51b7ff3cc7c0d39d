// Includes run downward only: platform and host framework, then the plugins and the command
// table, then the areas and the application context, then the entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layer of a source folder (its path under src/), or -1 for one nobody placed.
int layer_of(const std::string& folder) {
  static const std::map<std::string, int> kLayers = {
      {"", 0},  // the generated build_config.h
      {"platform", 0},
      {"host", 0},
      {"host/core_plugins", 0},
      {"host/gtk", 0},
      {"host/http", 0},
      {"host/plugins", 1},
      {"dispatch", 1},
      {"app_context", 2},
      {"keychain", 2},
      {"ai", 2},
      {"speech", 2},
      {"quick", 2},
      {"team_files", 2},
      {"google", 2},
      {"lib", 3},
  };
  auto it = kLayers.find(folder);
  return it == kLayers.end() ? -1 : it->second;
}

std::string folder_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// An include is allowed to a lower layer, within its own folder, and between the folders of
// the bottom layer (which share the value types). Neighbours above it (two plugins' folders, two
// areas) stay apart.
bool allowed(const std::string& from, const std::string& to) {
  if (from == to) return true;
  int a = layer_of(from), b = layer_of(to);
  return b < a || (a == 0 && b == 0);
}

struct Include {
  std::string file;  // relative to src/
  std::string target;
};

std::vector<Include> project_includes(const fs::path& src) {
  std::vector<Include> result;
  const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream in(entry.path());
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
      if (std::regex_search(line, match, include_line))
        result.push_back({fs::relative(entry.path(), src).generic_string(), match[1]});
    }
  }
  return result;
}

TEST(Layers, EverySourceFolderHasALayer) {
  fs::path src = fs::path(KAVRIN_SOURCE_DIR) / "src";
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    std::string folder = folder_of(fs::relative(entry.path(), src).generic_string());
    EXPECT_GE(layer_of(folder), 0) << "src/" << folder << " has no layer";
  }
}

TEST(Layers, NoIncludeRunsUpwardOrSideways) {
  auto includes = project_includes(fs::path(KAVRIN_SOURCE_DIR) / "src");
  ASSERT_GT(includes.size(), 100u);
  for (const auto& include : includes) {
    std::string from = folder_of(include.file), to = folder_of(include.target);
    EXPECT_TRUE(allowed(from, to)) << include.file << " includes " << include.target;
  }
}

TEST(Layers, TheRuleRefusesUpwardAndSidewaysIncludes) {
  EXPECT_FALSE(allowed("host", "host/plugins"));
  EXPECT_FALSE(allowed("host/plugins", "dispatch"));
  EXPECT_FALSE(allowed("ai", "keychain"));
  EXPECT_FALSE(allowed("quick", "lib"));
  EXPECT_FALSE(allowed("dispatch", "ai"));
  EXPECT_TRUE(allowed("ai", "dispatch"));
  EXPECT_TRUE(allowed("lib", "quick"));
  EXPECT_TRUE(allowed("platform", "host"));
}

}  // namespace
