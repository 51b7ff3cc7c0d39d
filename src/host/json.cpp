#include "host/json.h"

#include <string>

#include "host/text.h"

namespace kavrin {
namespace {

// Reads the four hex digits of a \uXXXX escape at text[pos] (pos points at the backslash).
int escape_at(std::string_view text, size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  int value = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] != 'u') {
      out += text[i];
      out += text[i + 1];
      ++i;
      continue;
    }
    int unit = escape_at(text, i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int next = escape_at(text, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text.substr(i, 12));
        i += 11;
      } else {
        out += "\\ufffd";
        i += 5;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\ufffd";
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Builds the value as the library's own reader does, without recursion, and notes where a
// key was repeated. Refuses to open a container beyond the depth limit.
class JsonBuilder {
 public:
  JsonBuilder(Json& root, std::vector<Json::json_pointer>* repeated)
      : root_(root), repeated_(repeated) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(Json::number_integer_t value) { return put(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return put(value); }
  bool string(std::string& value) { return put(std::move(value)); }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    Frame& frame = open_.back();
    auto [slot, added] = frame.value->get_ref<Json::object_t&>().emplace(name, nullptr);
    if (!added && repeated_) repeated_->push_back(path() / name);
    slot_ = &slot->second;
    frame.key = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  struct Frame {
    Json* value;
    std::string key;  // of an object: the member being read
  };

  // Where the value being read goes: the root, the end of the open array, or the member
  // of the open object whose key came last (a repeated key's earlier value is replaced).
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back().value;
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (open_.size() >= kJsonDepthLimit) return false;
    open_.push_back({place(std::move(container)), {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  // The place of the open object's member being read, from the root.
  Json::json_pointer path() const {
    Json::json_pointer pointer;
    for (size_t i = 0; i + 1 < open_.size(); ++i) {
      const Json& container = *open_[i].value;
      pointer /= container.is_array() ? std::to_string(container.size() - 1) : open_[i].key;
    }
    return pointer;
  }

  Json& root_;
  std::vector<Json::json_pointer>* repeated_;
  std::vector<Frame> open_;
  Json* slot_ = nullptr;
};

Json read_json(std::string_view text, std::vector<Json::json_pointer>* repeated) {
  Json root;
  JsonBuilder builder(root, repeated);
  if (!Json::sax_parse(text, &builder)) return Json(Json::value_t::discarded);
  return root;
}

}  // namespace

Json parse_json(std::string_view text) {
  return read_json(text, nullptr);
}

Json parse_page_json(std::string_view text, std::vector<Json::json_pointer>* repeated) {
  return read_json(replace_lone_surrogates(text), repeated);
}

std::string dump_json(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

void append_json_string(std::string& out, std::string_view text) {
  if (!is_valid_utf8(text)) {
    out += dump_json(Json(std::string(text)));
    return;
  }
  static const char* const kHex = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  size_t run = 0;  // the start of bytes written as they are
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(text, run);
  out += '"';
}

}  // namespace kavrin
