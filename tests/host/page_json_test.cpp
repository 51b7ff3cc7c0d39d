// The page's JSON text is read as the library reads it, and a key given twice is noted.
#include <gtest/gtest.h>

#include "host/json.h"

namespace kavrin {
namespace {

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
