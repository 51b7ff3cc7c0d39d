/*
 * Checks how embedded, Brotli-compressed files are looked up by URI and served with status, type
 * and content policy. The fixture compresses a small set of sources and builds an AppContext over
 * them, and the tests pass URIs to serve_asset and compare the response. Unknown paths and foreign
 * origins must give 404, data that cannot be decompressed 500. The origin check is also tested by
 * itself, without the fixture.
 */
#include "host/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace kavrin {
namespace {

std::vector<std::uint8_t> compress(std::string_view text) {
  // The size variable goes in as the capacity of this buffer and comes back as the number of bytes
  // written, to which the buffer is then cut.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// The context holds bare pointers into files_, whose entries point into blobs_ and take their
// paths from sources_. These members must stay alive and unchanged for as long as a test uses the
// context.
class AssetServing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [path, text] : sources_) blobs_.push_back(compress(text));
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      files_.push_back({sources_[i].first, blobs_[i].data(), blobs_[i].size()});
    }
    // Taken only after the last push_back, since a growing vector moves its elements and would
    // leave this pointer dangling.
    context_.files = files_.data();
    context_.file_count = files_.size();
    context_.csp = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; object-src 'none'";
    context_.csp_with_hashes = policy_with_hashes(context_.csp, {"'sha256-AAA='", "'sha256-BBB='"});
  }

  // The wasm entry gives its length of 8 explicitly, because its first byte is NUL and a plain C
  // string would end there, leaving it empty.
  std::vector<std::pair<std::string_view, std::string>> sources_{
      {"/index.html", "<!doctype html><div id=root></div>"},
      {"/assets/index-abc.js", "console.log('main')"},
      {"/assets/index-abc.css", "body{}"},
      {"/ocr/tesseract-core-lstm.wasm", std::string("\0asm\1\0\0\0", 8)},
      {"/assets/jetbrains-mono-latin-400-normal-x.woff2", "wOF2"},
      {"/kavrin.svg", "<svg/>"},
      {"/ocr/eng.traineddata.gz", "\x1f\x8b"},
      {"/file with space.txt", "spaced"},
  };
  std::vector<std::vector<std::uint8_t>> blobs_;
  std::vector<EmbeddedFile> files_;
  AppContext context_;
};

TEST_F(AssetServing, ServesDecompressedFilesWithTheirTypes) {
  struct Case {
    const char* uri;
    const char* body;
    const char* type;
  };
  // An empty path and "/" both lead to /index.html. Query and fragment play no part in the lookup,
  // and escapes are decoded first, so "file%20with%20space.txt" finds the name with real spaces.
  const Case cases[] = {
      {"kavrin://localhost/index.html", "<!doctype html><div id=root></div>",
       "text/html; charset=utf-8"},
      {"kavrin://localhost/", "<!doctype html><div id=root></div>", "text/html; charset=utf-8"},
      {"kavrin://localhost", "<!doctype html><div id=root></div>", "text/html; charset=utf-8"},
      {"kavrin://localhost/index.html#quick", "<!doctype html><div id=root></div>",
       "text/html; charset=utf-8"},
      {"kavrin://localhost/assets/index-abc.js?v=1", "console.log('main')",
       "text/javascript; charset=utf-8"},
      {"kavrin://localhost/assets/index-abc.css", "body{}", "text/css; charset=utf-8"},
      {"kavrin://localhost/assets/jetbrains-mono-latin-400-normal-x.woff2", "wOF2", "font/woff2"},
      {"kavrin://localhost/kavrin.svg", "<svg/>", "image/svg+xml"},
      {"kavrin://localhost/ocr/eng.traineddata.gz", "\x1f\x8b", "application/gzip"},
      {"kavrin://localhost/file%20with%20space.txt", "spaced", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    AssetResponse response = serve_asset(context_, c.uri);
    EXPECT_EQ(response.status, 200) << c.uri;
    EXPECT_EQ(response.body, c.body) << c.uri;
    EXPECT_EQ(response.content_type, c.type) << c.uri;
  }
  // Kept out of the table because its body contains NUL bytes, which a const char* field would cut
  // off.
  AssetResponse wasm = serve_asset(context_, "kavrin://localhost/ocr/tesseract-core-lstm.wasm");
  EXPECT_EQ(wasm.content_type, "application/wasm");
  EXPECT_EQ(wasm.body, std::string("\0asm\1\0\0\0", 8));
}

// The two hashes must land at the end of script-src, before its semicolon, with the other
// directives unchanged. A script response carries an empty policy.
TEST_F(AssetServing, OnlyHtmlCarriesThePolicyWithTheScriptHashes) {
  AssetResponse page = serve_asset(context_, "kavrin://localhost/index.html");
  EXPECT_EQ(page.policy,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' "
            "'sha256-BBB='; object-src 'none'");
  EXPECT_EQ(serve_asset(context_, "kavrin://localhost/assets/index-abc.js").policy, "");
}

TEST_F(AssetServing, UnknownPathsAndOtherOriginsAre404) {
  // Paths match exactly: another case, a bare directory, a doubled slash or an invalid escape
  // finds nothing. The origin is just as strict, so an added port, a longer host name or another
  // scheme fails even though /index.html exists.
  for (const char* uri :
       {"kavrin://localhost/missing.js", "kavrin://localhost/INDEX.HTML",
        "kavrin://localhost/assets/", "kavrin://localhost/%zz", "kavrin://localhost//index.html",
        "kavrin://other/index.html", "kavrin://localhost.evil/index.html",
        "kavrin://localhost:80/index.html", "https://localhost/index.html"}) {
    AssetResponse response = serve_asset(context_, uri);
    EXPECT_EQ(response.status, 404) << uri;
    EXPECT_EQ(response.policy, "") << uri;
  }
}

TEST_F(AssetServing, CorruptDataIsAServerError) {
  // Four bytes that do not form a Brotli stream. The path itself is found, so the answer must be
  // 500 and not the 404 of an unknown file.
  static const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
  EmbeddedFile broken{"/broken.js", garbage, sizeof garbage};
  AppContext context;
  context.files = &broken;
  context.file_count = 1;
  EXPECT_EQ(serve_asset(context, "kavrin://localhost/broken.js").status, 500);
}

// A plain prefix test would accept "localhostx". In "localhost@evil" the part before the at sign
// is user information and the real host is evil, so that must fail too.
TEST(EmbeddedOrigin, MatchesSchemeAndHostExactly) {
  EXPECT_TRUE(is_embedded_origin("kavrin://localhost/"));
  EXPECT_TRUE(is_embedded_origin("kavrin://localhost/index.html#quick"));
  EXPECT_FALSE(is_embedded_origin("kavrin://localhostx/"));
  EXPECT_FALSE(is_embedded_origin("kavrin://localhost@evil/"));
  EXPECT_FALSE(is_embedded_origin("http://localhost/"));
  EXPECT_FALSE(is_embedded_origin("about:blank"));
  EXPECT_FALSE(is_embedded_origin(""));
}

}  // namespace
}  // namespace kavrin
