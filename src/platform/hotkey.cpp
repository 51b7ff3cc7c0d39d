#include "platform/hotkey.h"

#include <cctype>
#include <string>
#include <vector>

namespace kavrin::platform {
namespace {

// X keysyms of the keys a hot key can name.
constexpr std::uint32_t kKeySpace = 0x20;
constexpr std::uint32_t kKeyF1 = 0xffbe;  // F1..F24 follow without a gap
constexpr std::uint32_t kKeyLeft = 0xff51, kKeyUp = 0xff52, kKeyRight = 0xff53, kKeyDown = 0xff54;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

std::uint32_t modifier(const std::string& token) {
  if (token == "ctrl" || token == "control") return kModCtrl;
  if (token == "alt") return kModAlt;
  if (token == "shift") return kModShift;
  if (token == "super" || token == "meta" || token == "win") return kModSuper;
  return 0;
}

std::uint32_t key(const std::string& token) {
  if (token.size() == 1 && token[0] >= 'a' && token[0] <= 'z') return token[0];  // lower case
  if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') return token[0];
  if (token == "space") return kKeySpace;
  if (token == "up") return kKeyUp;
  if (token == "down") return kKeyDown;
  if (token == "left") return kKeyLeft;
  if (token == "right") return kKeyRight;
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < token.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(token[i]))) return 0;
      number = number * 10 + (token[i] - '0');
    }
    if (token[1] != '0' && number >= 1 && number <= 24) return kKeyF1 + number - 1;
  }
  return 0;
}

}  // namespace

Result<HotKey> parse_hotkey(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    tokens.push_back(lower(trim(text.substr(start, plus - start))));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  HotKey hotkey;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    std::uint32_t flag = modifier(tokens[i]);
    if (!flag) return fail("unknown modifier: " + tokens[i]);
    if (hotkey.modifiers & flag) return fail("modifier twice: " + tokens[i]);
    hotkey.modifiers |= flag;
  }
  hotkey.key = key(tokens.back());
  if (!hotkey.key) return fail("unknown key: " + tokens.back());
  hotkey.id = (hotkey.modifiers << 24) ^ hotkey.key;
  return hotkey;
}

}  // namespace kavrin::platform
