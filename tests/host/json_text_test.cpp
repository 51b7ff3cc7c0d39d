/*
 * Holds the text-level JSON functions to the behaviour of the full parser and writer. Most tests
 * run the same input both ways, once through rewrite_json or append_json_string and once through a
 * parsed Json value and dump_json, and demand equal output or equal refusal. The rest fix exact
 * texts for indentation, lone surrogates, nesting depth and the splitting of an object into
 * members.
 */
#include "host/json_text.h"

#include <gtest/gtest.h>

#include "host/json.h"

namespace kavrin {
namespace {

// Texts whose rewrite must be what parsing and writing them gives.
const char* const kSameAsParsed[] = {
    "{}",
    "[]",
    " { \"a\" : [ 1 , { } , [ ] , \"x\" ] ,\"b\":{\"c\":null}} ",
    "{\"z\":1,\"a\":2}",
    "[true,false,null,0,-1,12,123456789012345678,1234567890123456789,99999999999999999999]",
    "[1.0,1.50,-0,-0.0,1e5,1E-7,2.5e+300,0.1,123.456e-2]",
    R"(["\u00e9\/\"\\\b\f\n\r\t\u0001\u001F\u007f","é😀",""])",
    R"(["\ud83d\ude00","\uD83D\uDE00x"])",
    "\xEF\xBB\xBF{\"bom\":1}",
    R"({"nested":{"deep":[[[[{"k":"v"}]]]],"e":{}},"arr":[[],[{}]]})",
};

TEST(JsonText, RewritesAsTheParsedValueIsWritten) {
  for (const char* text : kSameAsParsed) {
    Json parsed = Json::parse(text);
    // Covers both layouts, compact with -1 and indented by two spaces.
    for (int indent : {-1, 2}) {
      auto rewritten = rewrite_json(text, indent);
      ASSERT_TRUE(rewritten.ok()) << text << ": " << rewritten.error().dump();
      EXPECT_EQ(*rewritten, dump_json(parsed, indent)) << text;
    }
  }
}

TEST(JsonText, StringsAppendAsDumpWritesThem) {
  std::string every_byte;
  // Starts at 1; the NUL byte is covered by the "a\0b" string, whose explicit length of 3 keeps it
  // whole. The last two strings are not valid UTF-8, and both writers must treat them alike.
  for (int c = 1; c < 0x80; ++c) every_byte += static_cast<char>(c);
  for (std::string text : {std::string(), std::string("word "), every_byte, std::string("a\0b", 3),
                           std::string("\xC3\xBC\xF0\x9F\x98\x80\xE2\x80\xA8"),
                           std::string("bad \xFF\xC3 end"), std::string("\xED\xA0\x80")}) {
    // The leading x shows that the function appends and does not overwrite.
    std::string out = "x";
    append_json_string(out, text);
    EXPECT_EQ(out, "x" + dump_json(Json(text))) << text;
  }
}

TEST(JsonText, IndentsFromABaseDepth) {
  // With indent 2 and base depth 1, members sit at 4 spaces, array items at 6 and the closing
  // brace at 2. The opening brace gets no indent, since it continues a line already begun.
  auto text = rewrite_json(R"({"a":[1,{}]})", 2, 1);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "{\n    \"a\": [\n      1,\n      {}\n    ]\n  }");
}

TEST(JsonText, ReplacesLoneSurrogatesAsThePageParserDoes) {
  const char* text =
      R"(["a\ud800b","\udc00","\uDC00\uD800","end\uD83D","\ud800\u0041","😀\ud83d\ude00"])";
  auto rewritten = rewrite_json(text);
  ASSERT_TRUE(rewritten.ok());
  EXPECT_EQ(*rewritten, dump_json(parse_page_json(text)));
  EXPECT_EQ(*rewritten,
            "[\"a\xEF\xBF\xBD"
            "b\",\"\xEF\xBF\xBD\",\"\xEF\xBF\xBD\xEF\xBF\xBD\","
            "\"end\xEF\xBF\xBD\",\"\xEF\xBF\xBD"
            "A\",\"😀😀\"]");
}

// Besides broken syntax, the list has byte sequences that are not UTF-8: an overlong slash, an
// encoded surrogate, a value above U+10FFFF and a sequence cut short.
TEST(JsonText, RefusesWhatTheParserRefuses) {
  for (const char* text : {"",
                           "{",
                           "[1,]",
                           "{\"a\":1,}",
                           "{\"a\" 1}",
                           "{a:1}",
                           "[01]",
                           "[1.]",
                           "[.5]",
                           "[1e]",
                           "[+1]",
                           "[tru]",
                           "[\"a]",
                           "[\"\\x\"]",
                           "[\"\\u12G4\"]",
                           "[\"tab\there\"]",
                           "[1] [2]",
                           "[\"\xC0\xAF\"]",
                           "[\"\xED\xA0\x80\"]",
                           "[\"\xF4\x90\x80\x80\"]",
                           "[\"\xE2\x82\"]",
                           "{\"a\":1}}"}) {
    EXPECT_FALSE(rewrite_json(text).ok()) << text;
    // With exceptions turned off the parser returns a discarded value, which confirms that each
    // text is truly invalid.
    EXPECT_TRUE(Json::parse(text, nullptr, false).is_discarded()) << text;
  }
}

TEST(JsonText, RefusesDeepNestingWithoutRecursing) {
  // One stack frame per bracket could exhaust the stack at this depth. The second half shows that
  // the limit is inclusive: exactly kJsonDepthLimit levels still pass.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  EXPECT_FALSE(rewrite_json(deep).ok());
  std::string fits(kJsonDepthLimit, '[');
  fits += std::string(kJsonDepthLimit, ']');
  EXPECT_TRUE(rewrite_json(fits).ok());
}

TEST(JsonText, ObjectMembersKeepOrderAndTheLastOfATwiceGivenKey) {
  auto members = json_object_members(R"( {"b": [1, 2], "a\u00e9": {"x": "y"}, "b": 3} )");
  ASSERT_TRUE(members.ok());
  // The repeated "b" keeps its first place but takes the last value, 3. Keys come out decoded,
  // values as compact JSON text.
  EXPECT_EQ(*members, (JsonMembers{{"b", "3"}, {"a\xC3\xA9", R"({"x":"y"})"}}));
  EXPECT_FALSE(json_object_members("[1]").ok());
  EXPECT_FALSE(json_object_members("{\"a\":").ok());
}

}  // namespace
}  // namespace kavrin
