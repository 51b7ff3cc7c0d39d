// The page's JSON text is read as the library reads it, and a key given twice is noted.
#include <gtest/gtest.h>

#include "host/json.h"

namespace kavrin {
namespace {

// `depth` arrays or objects inside each other around a number.
std::string nested(size_t depth, bool objects) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += objects ? "{\"k\":" : "[";
  text += "1";
  for (size_t i = 0; i < depth; ++i) text += objects ? "}" : "]";
  return text;
}

TEST(HostJson, RefusesNestingBeyondTheLimitFromEverySource) {
  struct Case {
    size_t depth;
    bool readable;
  } cases[] = {{1, true}, {kJsonDepthLimit, true}, {kJsonDepthLimit + 1, false}, {100000, false}};
  for (bool objects : {false, true}) {
    for (const auto& c : cases) {
      std::string text = nested(c.depth, objects);
      for (const Json& value : {parse_json(text), parse_page_json(text)}) {
        EXPECT_EQ(!value.is_discarded(), c.readable) << c.depth << (objects ? " objects" : "");
        // What was read is copied, compared and written out like any value.
        if (value.is_discarded()) continue;
        Json copy = value;
        EXPECT_EQ(copy, value);
        EXPECT_EQ(dump_json(copy), text);
      }
    }
  }
  // Depth counts open containers, not their number: many siblings are no deeper than one.
  std::string wide = "[" + nested(kJsonDepthLimit - 1, false);
  for (int i = 0; i < 50; ++i) wide += "," + nested(kJsonDepthLimit - 1, true);
  EXPECT_FALSE(parse_json(wide + "]").is_discarded());
}

TEST(PageJson, ReadsAsTheLibraryAndNotesEachRepeatedKey) {
  struct Case {
    const char* text;
    std::vector<std::string> repeated;
  } cases[] = {
      {R"({"a":1,"b":[true,{"c":"x"}],"d":{"e":null}})", {}},
      {R"({"a":1,"b":[1,{"c":2,"c":3.5}],"a":{"z":4}})", {"/b/1/c", "/a"}},
      {R"([{"x":null},{"x":1,"y":[],"x":2}])", {"/1/x"}},
      {R"({"k~/":1,"k~/":2})", {"/k~0~1"}},
      {R"({"r":{"messages":[{"role":"a","content":"b","role":"c"}],"model":"m","model":"n"}})",
       {"/r/messages/0/role", "/r/model"}},
      {R"("plain")", {}},
      {R"(-12)", {}},
  };
  for (const auto& c : cases) {
    std::vector<Json::json_pointer> repeated;
    Json value = parse_page_json(c.text, &repeated);
    // The last of the repeated values is kept, in the place of the first.
    EXPECT_EQ(value.dump(), Json::parse(c.text).dump()) << c.text;
    std::vector<std::string> found;
    for (const auto& pointer : repeated) found.push_back(pointer.to_string());
    EXPECT_EQ(found, c.repeated) << c.text;
  }
  EXPECT_TRUE(parse_page_json(R"({"a":1,)").is_discarded());
  EXPECT_TRUE(parse_page_json(R"({"a":1} x)").is_discarded());
  EXPECT_EQ(parse_page_json(R"(["\uD800","\uD83D\uDE00"])"), Json::parse(R"(["\uFFFD","😀"])"));
}

}  // namespace
}  // namespace kavrin
