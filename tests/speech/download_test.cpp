// The model download against an HTTP server of the test's own on 127.0.0.1, with a small model
// of the test's own (its size and digest injected in place of the product's).
#include "speech/download.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>

#include "ai/provider_server.h"
#include "fakes.h"
#include "host/file_io.h"
#include "platform/file_digest.h"
#include "speech/status.h"

namespace kavrin::speech {
namespace {

using testing::Connection;
using testing::ProviderServer;
using testing::SpeechApp;
using testing::TempDir;

// The fixed seed gives the same 200000 bytes on every call. Varied content means that a piece
// written at the wrong offset changes the digest, which repeated bytes could hide.
std::string model_bytes() {
  std::mt19937 random(7);
  std::string bytes(200000, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  // Appends the high half of the byte and then the low half: 0xba becomes the letters b and a.
  for (unsigned char byte : digest) text += {kHex[byte >> 4], kHex[byte & 0xf]};
  return text;
}

// Returns the offset as text, or an empty string when no byte range was asked for. "bytes=70000-"
// gives "70000": the dash is at index 11, and 11 - 6 is the five digits.
std::string range_start(const testing::ReceivedRequest& request) {
  std::string range = request.header("range");
  if (range.rfind("bytes=", 0) != 0) return "";
  return range.substr(6, range.find('-') - 6);
}

// extra must consist of complete header lines, each with its own line end, because it is placed
// between two other headers. The length always matches the body given.
void respond_bytes(Connection& c, int status, std::string_view body, std::string extra = "") {
  c.send("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n");
  c.send(body);
}

// Serves the model as a file server does: 206 from the asked offset, 416 beyond the end.
void serve_model(Connection& c, const std::string& model) {
  std::string start = range_start(c.request());
  if (start.empty()) return respond_bytes(c, 200, model);
  std::size_t from = std::stoul(start);
  // An offset equal to the size is refused as well, since no byte is left to send. This is what a
  // client with a complete partial file meets.
  if (from >= model.size()) return respond_bytes(c, 416, "");
  // For offset 70000 of 200000 bytes the header reads "bytes 70000-199999/200000"; the end
  // position is inclusive.
  respond_bytes(c, 206, std::string_view(model).substr(from),
                "Content-Range: bytes " + start + "-" + std::to_string(model.size() - 1) + "/" +
                    std::to_string(model.size()) + "\r\n");
}

class ModelDownload : public ::testing::Test {
 protected:
  // sodium_init returns 1 when the library is already initialised, which is normal from the second
  // test on. Only a negative value is a failure.
  ModelDownload() { EXPECT_GE(sodium_init(), 0); }

  // An App whose model is the test's own, served under route.
  std::unique_ptr<SpeechApp> app_for(const std::string& route,
                                     std::optional<std::string> digest = std::nullopt) {
    auto services =
        SpeechApp::fake_services(std::make_shared<testing::FakeEngine>(), nullptr, model.size());
    services.model.url = server.base(route) + "/model.gguf";
    services.model.sha256 = digest.value_or(sha256_hex(model));
    // Short enough that the stalled download ends quickly, yet longer than the 100 ms gaps of the
    // slow server in the cancel test.
    services.timings.piece_wait = std::chrono::milliseconds(400);
    return std::make_unique<SpeechApp>(services);
  }

  // Starts a download into the test's folder and waits for its final event; all its events.
  std::vector<Json> download(SpeechApp& app, const std::string& id = "dl1") {
    EXPECT_TRUE(start_download(app.fake.app, app.state, id, dir.string()).ok());
    return final_events(app, id);
  }
  // Polls for up to about five seconds until the newest event has a phase other than "download",
  // which marks the end of that attempt.
  std::vector<Json> final_events(SpeechApp& app, const std::string& id) {
    for (int i = 0; i < 500; ++i) {
      auto events = app.events(download_channel(id));
      if (!events.empty() && events.back()["phase"] != "download") {
        // Reads the events again after a short pause, so a second final event sent by mistake
        // would be part of the result.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return app.events(download_channel(id));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no final event";
    return app.events(download_channel(id));
  }
  static Json error_event(const char* kind, const std::string& message, std::uint64_t done,
                          std::uint64_t total) {
    return Json{
        {"phase", "error"}, {"kind", kind}, {"message", message}, {"done", done}, {"total", total}};
  }
  Json done_event() const {
    return Json{{"phase", "done"}, {"done", model.size()}, {"total", model.size()}};
  }
  std::string partial_content() {
    return read_whole_file(partial_path(model_path(dir))).value_or("<none>");
  }
  std::string model_content() { return read_whole_file(model_path(dir)).value_or("<none>"); }
  void write_partial(const std::string& bytes) {
    std::filesystem::create_directories(dir);
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before a download starts.
    std::ofstream(partial_path(model_path(dir)), std::ios::binary) << bytes;
  }

  const std::string model = model_bytes();
  TempDir temp;
  // Built from temp, so it must be declared after it. The server comes last and is destroyed
  // first, while the model its handlers read still exists.
  const std::filesystem::path dir = temp.path() / "models";
  ProviderServer server;
};

TEST_F(ModelDownload, FreshResumedAndRestartedDownloads) {
  server.route("files", [&](Connection& c) { serve_model(c, model); });
  auto app = app_for("files");

  // Nothing there yet: no range header, 200, the first event at 0.
  auto events = download(*app);
  EXPECT_EQ(events.front(), (Json{{"phase", "download"}, {"done", 0}, {"total", model.size()}}));
  EXPECT_EQ(events.back(), done_event());
  EXPECT_EQ(server.requests().back().header("range"), "<absent>");
  EXPECT_EQ(model_content(), model);
  EXPECT_FALSE(std::filesystem::exists(partial_path(model_path(dir))));
  // A finished download must leave the table of running ones.
  EXPECT_TRUE(app->state->downloads.empty());

  // A partial file from an earlier attempt: resumed with a range, 206, appended.
  std::filesystem::remove(model_path(dir));
  // A true prefix of the model, so the finished file has the right digest only if the rest is
  // appended at exactly byte 70000.
  write_partial(model.substr(0, 70000));
  events = download(*app, "dl2");
  EXPECT_EQ(server.requests().back().header("range"), "bytes=70000-");
  EXPECT_EQ(events.front()["done"], 70000);
  EXPECT_EQ(events.back(), done_event());
  EXPECT_EQ(model_content(), model);

  // The server ignores the range and sends everything: the partial file starts over.
  server.route("whole", [&](Connection& c) { respond_bytes(c, 200, model); });
  auto whole = app_for("whole");
  std::filesystem::remove(model_path(dir));
  // These bytes do not belong to the model. If any of them survived the full answer, the digest
  // check would fail.
  write_partial(std::string(70000, 'x'));
  events = download(*whole, "dl3");
  EXPECT_EQ(server.requests().back().header("range"), "bytes=70000-");
  // Progress starts at 0 and not at 70000, because a 200 answer means that the server is sending
  // the file from the beginning.
  EXPECT_EQ(events.front()["done"], 0);
  EXPECT_EQ(events.back(), done_event());
  EXPECT_EQ(model_content(), model);

  // A partial file larger than the model is deleted and the download starts from 0.
  std::filesystem::remove(model_path(dir));
  // Five bytes more than the model, which no range request could repair.
  write_partial(model + "extra");
  events = download(*app, "dl4");
  EXPECT_EQ(server.requests().back().header("range"), "<absent>");
  EXPECT_EQ(events.back(), done_event());
}

TEST_F(ModelDownload, CompletePartialFileIsOnlyVerified) {
  server.route("files", [&](Connection& c) { serve_model(c, model); });
  auto app = app_for("files");
  write_partial(model);
  auto events = download(*app);
  // The request is made even though all 200000 bytes are there. The 416 that comes back is taken
  // as completion because the partial file has the full size.
  EXPECT_EQ(server.requests().back().header("range"), "bytes=200000-");
  EXPECT_EQ(events, std::vector<Json>{done_event()});  // 416, then the digest at once
  EXPECT_EQ(model_content(), model);
}

TEST_F(ModelDownload, RefusedAnswersKeepThePartialFileAndNeverAppendTheirBody) {
  server.route("missing", [&](Connection& c) { respond_bytes(c, 404, "<html>not here</html>"); });
  server.route("files", [&](Connection& c) { serve_model(c, model); });
  // Here a 416 answers a partial file of 5000 bytes. It is a failure, unlike the 416 for a file
  // that is already complete.
  server.route("bad416", [&](Connection& c) { respond_bytes(c, 416, "range not satisfiable"); });
  struct Case {
    const char* route;
    std::string partial;
    Json last;
  } cases[] = {
      {"missing", "", error_event("download_failed", "HTTP 404", 0, model.size())},
      {"missing", model.substr(0, 5000),
       error_event("download_failed", "HTTP 404", 0, model.size())},
      {"bad416", model.substr(0, 5000),
       error_event("download_failed", "HTTP 416", 0, model.size())},
  };
  for (const auto& c : cases) {
    // Every case starts from an empty folder, so nothing kept by the case before can affect it.
    std::filesystem::remove_all(dir);
    if (!c.partial.empty()) write_partial(c.partial);
    auto app = app_for(c.route);
    auto events = download(*app);
    // The error is the only event: no progress is announced for a refused answer, and done is 0
    // although 5000 bytes may be on disk.
    EXPECT_EQ(events, std::vector<Json>{c.last}) << c.route;
    // The file must be byte for byte what it was. If there was none, the refused answer must not
    // create an empty one.
    EXPECT_EQ(partial_content(), c.partial.empty() ? "<none>" : c.partial) << c.route;
    EXPECT_EQ(model_content(), "<none>");
  }
}

TEST_F(ModelDownload, RedirectsAreFollowedUpToTen) {
  server.route("files", [&](Connection& c) { serve_model(c, model); });
  auto hop = [&](int left) {
    // left is captured by value because the handler runs after hop has returned.
    return [this, left](Connection& c) {
      // Each hop points to the one below it, and hop0 points to the file itself. Starting at hopN
      // therefore takes N + 1 redirects.
      std::string next = left == 0 ? server.base("files") + "/model.gguf"
                                   : server.base("hop" + std::to_string(left - 1)) + "/model.gguf";
      // Odd hops answer 302 and even ones 301, so both kinds are followed within one chain. The
      // body "moved" must not end up in the model.
      respond_bytes(c, left % 2 ? 302 : 301, "moved", "Location: " + next + "\r\n");
    };
  };
  for (int i = 0; i <= 10; ++i) server.route("hop" + std::to_string(i), hop(i));
  auto ten = app_for("hop9");  // hop9 .. hop0, then the file: ten redirects
  EXPECT_EQ(download(*ten).back(), done_event());

  std::filesystem::remove_all(dir);
  auto eleven = app_for("hop10");
  auto last = download(*eleven).back();
  EXPECT_EQ(last["kind"], "download_failed");
  // Looks for one word and not the whole text, so the rest of the message may change.
  EXPECT_NE(last["message"].get<std::string>().find("redirect"), std::string::npos) << last;
}

TEST_F(ModelDownload, StalledAndShortBodiesKeepWhatCameAndResumeAfterARestart) {
  // Half the file, then nothing more for longer than the wait for a piece.
  server.route("stall", [&](Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(model.size()) + "\r\n\r\n");
    c.send(std::string_view(model).substr(0, 100000));
    // Keeps the connection open without sending, so the client has to give up through its own 400
    // ms wait and not through a closed connection.
    c.wait_closed();
  });
  // Half the file, then the connection closes: with and without an announced length.
  server.route("short", [&](Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(model.size()) + "\r\n\r\n");
    c.send(std::string_view(model).substr(0, 120000));
  });
  server.route("cut", [&](Connection& c) {
    // No length is announced, so the close is a valid end of the body as far as HTTP goes. The
    // shortfall shows only against the model's known size: 130000 of 200000 bytes.
    c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    c.send(std::string_view(model).substr(0, 130000));
  });
  server.route("files", [&](Connection& c) { serve_model(c, model); });

  auto stalled = app_for("stall");
  auto events = download(*stalled);
  EXPECT_EQ(events.back(),
            error_event("download_failed", "Zeitüberschreitung", 100000, model.size()));
  EXPECT_EQ(partial_content(), model.substr(0, 100000));

  // The order matters: "cut" runs last and leaves its 130000 bytes in the folder for the resumed
  // download below.
  for (const char* route : {"short", "cut"}) {
    std::filesystem::remove_all(dir);
    auto app = app_for(route);
    auto last = download(*app).back();
    EXPECT_EQ(last["kind"], "download_failed") << route;
    EXPECT_EQ(last["message"], kIncomplete) << route;
    // Wrapping one side in std::string compares the text; two plain C strings would be compared by
    // address.
    EXPECT_EQ(partial_content().size(), route == std::string("short") ? 120000u : 130000u);
  }

  // A new process (a state of its own) resumes the partial file at its size.
  auto restarted = app_for("files");
  events = download(*restarted, "again");
  EXPECT_EQ(server.requests().back().header("range"), "bytes=130000-");
  EXPECT_EQ(events.front()["done"], 130000);
  EXPECT_EQ(events.back(), done_event());
  EXPECT_EQ(model_content(), model);
}

TEST_F(ModelDownload, DigestDecidesBeforeTheFileIsPutInPlace) {
  server.route("files", [&](Connection& c) { serve_model(c, model); });
  std::string upper = sha256_hex(model);
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  // The expected digest may be written in upper case, although the computed one is in lower case.
  auto any_case = app_for("files", upper);
  EXPECT_EQ(download(*any_case).back(), done_event());

  std::filesystem::remove_all(dir);
  // Well-formed, but not the digest of the bytes that are served.
  auto wrong = app_for("files", std::string(64, '0'));
  EXPECT_EQ(download(*wrong).back(),
            error_event("bad_checksum", sha256_hex(model), model.size(), model.size()));
  // The partial file is removed, unlike after a network failure. Kept at full size, it would be
  // found complete and fail the same check on each new attempt.
  EXPECT_EQ(partial_content(), "<none>");
  EXPECT_EQ(model_content(), "<none>");
}

TEST_F(ModelDownload, CancelEndsItAtOnce) {
  // A server that keeps a slow trickle going.
  server.route("slow", [&](Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(model.size()) + "\r\n\r\n");
    // Sends 1000 bytes every 100 ms and stops after the piece at 6000, so the handler ends by
    // itself after about 0.7 seconds if nobody cancels.
    for (std::size_t at = 0; at < model.size(); at += 1000) {
      c.send(std::string_view(model).substr(at, 1000));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (at > 5000) return;
    }
  });
  auto app = app_for("slow");
  ASSERT_TRUE(start_download(app->fake.app, app->state, "c1", dir.string()).ok());
  // Waits for the first event, so that the cancel meets a running download and not one that is
  // still starting.
  for (int i = 0; i < 200 && app->events(download_channel("c1")).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto began = std::chrono::steady_clock::now();
  cancel_download(*app->state, "c1");
  auto events = final_events(*app, "c1");
  // The limit is below the 400 ms wait for a piece, so a cancel that took effect only through that
  // timeout would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(300));
  EXPECT_EQ(events.back()["kind"], "cancelled");
  EXPECT_EQ(events.back()["message"], "");
  // However the cancel and the transfer overlap, exactly one final event may be sent.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const Json& e) { return e["phase"] != "download"; }),
            1);
  EXPECT_GT(partial_content().size(), 0u);  // kept for the next attempt
  // Again, or for an id without a download: nothing happens.
  cancel_download(*app->state, "c1");
  cancel_download(*app->state, "nobody");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The count is unchanged, so neither the repeated cancel nor the unknown id added an event.
  EXPECT_EQ(app->events(download_channel("c1")).size(), events.size());
}

TEST_F(ModelDownload, ProgressEventsAreSpaced) {
  // Fifty pieces over a second: far fewer events than pieces, the last one at the end.
  server.route("trickle", [&](Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(model.size()) + "\r\n\r\n");
    // 200000 bytes in pieces of 4000 make 50 pieces, 20 ms apart.
    for (std::size_t at = 0; at < model.size(); at += 4000) {
      c.send(std::string_view(model).substr(at, 4000));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  auto app = app_for("trickle");
  auto events = download(*app);
  ASSERT_EQ(events.back(), done_event());
  // Leaves out the final "done" event, so progress counts the "download" events and progress - 1
  // is the index of the last of them.
  const auto progress = events.size() - 1;
  // The bounds are loose because the spacing depends on real time. What matters is that the events
  // are neither one per piece nor just the first and the last.
  EXPECT_GE(progress, 4u);
  EXPECT_LE(progress, 10u);
  // The last progress event must report the full size even if it follows the one before it
  // closely.
  EXPECT_EQ(events[progress - 1]["done"], model.size());
  for (std::size_t i = 1; i < progress; ++i) {
    EXPECT_GE(events[i]["done"].get<std::uint64_t>(), events[i - 1]["done"].get<std::uint64_t>());
  }
}

TEST_F(ModelDownload, RefusedBeforeAnyRequest) {
  auto app = app_for("files");
  // Bad ids: a plain string, no event.
  for (std::string id : {std::string(""), std::string(65, 'a'), std::string("a.b")}) {
    auto refused = start_download(app->fake.app, app->state, id, dir.string());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "ungültige Kennung");
  }
  EXPECT_TRUE(start_download(app->fake.app, app->state, std::string(64, 'a'), dir.string()).ok());
  // Waits for this download to end before the same app is used again. Its result is not checked,
  // because this test sets up no route for it.
  final_events(*app, std::string(64, 'a'));

  // Not enough space: the message is the bytes needed.
  auto services = SpeechApp::fake_services(nullptr, nullptr, std::uint64_t(1) << 60);
  services.model.url = server.base("files") + "/model.gguf";
  services.model.sha256 = std::string(64, 'a');
  SpeechApp huge(services);
  // The model is said to be 2^60 bytes, more than the test's disk can be expected to have free.
  // The bytes needed are that size plus 52428800, so the message is larger than total.
  EXPECT_EQ(download(huge).back(),
            error_event("no_space", std::to_string((std::uint64_t(1) << 60) + 52428800), 0,
                        std::uint64_t(1) << 60));

  // A folder that cannot be made.
  std::filesystem::create_directories(temp.path());
  // An ordinary file stands where the path needs a folder, so creating "m" below it fails with
  // error 20.
  std::ofstream(temp.path() / "file") << "x";
  // The start itself succeeds. A folder problem is reported as an event on the download's channel,
  // unlike a bad id, which is refused right here.
  EXPECT_TRUE(
      start_download(app->fake.app, app->state, "f", (temp.path() / "file" / "m").string()).ok());
  EXPECT_EQ(final_events(*app, "f").back(),
            error_event("bad_dir", "Ordner nicht anlegbar: Not a directory (os error 20)", 0,
                        model.size()));

  // A build without the model's address says so and sends nothing.
  auto unconfigured = SpeechApp::fake_services(nullptr, nullptr, model.size());
  SpeechApp plain(unconfigured);
  // The count is taken before and compared after, because the earlier downloads in this test may
  // have sent requests of their own.
  auto before = server.requests().size();
  EXPECT_EQ(download(plain).back(),
            error_event("download_failed", kNotConfigured, 0, model.size()));
  EXPECT_EQ(server.requests().size(), before);
}

TEST(FileDigest, KnownValuesAndUnreadableFiles) {
  using platform::file_sha256;
  TempDir temp;
  std::ofstream(temp.path() / "abc") << "abc";
  EXPECT_EQ(*file_sha256(temp.path() / "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Larger than one read of 4 MiB.
  std::string big(5 * 1024 * 1024 + 3, 'k');
  // 5 MiB and 3 bytes take one full read and a shorter second one, so a digest that covered just
  // the first read or a padded last one would differ.
  std::ofstream(temp.path() / "big", std::ios::binary) << big;
  EXPECT_EQ(*file_sha256(temp.path() / "big"), sha256_hex(big));
  // An unreadable file gives an error with the system's text and number, and not the digest of
  // empty input.
  EXPECT_EQ(file_sha256(temp.path() / "none").error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kavrin::speech
