/*
 * Tests the updater, first its version, signature and restart functions alone, then the whole
 * plugin against a local HTTPS server. The fixture serves the site folder, and publish() puts a
 * package and a manifest there. check reads the manifest and replies with a rid for a newer
 * version, which the download and install operations take. A small file under bin plays the
 * installed program, so each test can see whether it was replaced.
 */
#include "host/plugins/updater.h"

#include <sodium.h>
#include <sys/stat.h>

#include "harness.h"
#include "host/plugins/plugins.h"
#include "https_server.h"

namespace kavrin::plugin_tests {
namespace {
namespace fs = std::filesystem;

std::string base64(const std::string& text) {
  // The length from sodium counts the closing zero byte, which the resize below removes. For "abc"
  // it is 5, and the result is the 4 characters YWJj.
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// Key pairs and signatures made with Debian's minisign tool for this run.
struct Signer {
  // The -W option makes a key without a password, so neither this command nor sign() has to ask
  // for one.
  explicit Signer(const fs::path& dir) : dir(dir) {
    fs::create_directories(dir);
    std::string command = "minisign -G -W -p '" + (dir / "key.pub").string() + "' -s '" +
                          (dir / "key.sec").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "minisign -G failed";
    public_text = read_all(dir / "key.pub");
  }
  // Returns the signature's text, so a later call for the same file may overwrite the .minisig
  // file without harm. The -t text is the trusted comment, which minisign signs as well, and -l
  // asks for the legacy form.
  std::string sign(const fs::path& file, bool legacy = false) const {
    std::string command = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" +
                          (dir / "key.sec").string() + "' -t 'kavrin test' -m '" + file.string() +
                          "' >/dev/null 2>&1 </dev/null";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "minisign -S failed";
    return read_all(file.string() + ".minisig");
  }
  fs::path dir;
  std::string public_text;
};

TEST(UpdaterParts, VersionsCompareByNumbers) {
  // Compared as text, 1.10.0 would come before 1.9.9, because the character 1 is lower than 9.
  EXPECT_GT(*plugins::compare_versions("1.10.0", "1.9.9"), 0);
  EXPECT_EQ(*plugins::compare_versions("v1.6.0", "1.6.0"), 0);
  // A leading v and a suffix after the numbers do not count, so a beta equals its final version.
  EXPECT_EQ(*plugins::compare_versions("1.6.0-beta", "1.6.0"), 0);
  EXPECT_LT(*plugins::compare_versions("1.5.0", "1.5.1"), 0);
  // Two numbers do not make a version; the result is empty and must not be dereferenced.
  EXPECT_FALSE(plugins::compare_versions("1.6", "1.5.0"));
}

TEST(UpdaterParts, MinisignSignaturesOfBothFormsAreCheckedCompletely) {
  TempDir dir;
  Signer signer(dir.path / "keys"), other(dir.path / "other");
  fs::path file = dir.path / "package";
  write_all(file, std::string(100000, 'k') + "payload");
  auto key = plugins::parse_minisign_key(base64(signer.public_text));
  ASSERT_TRUE(key.ok()) << key.error();
  // The key is accepted as the plain text of the .pub file as well as in base64, the form the
  // fixture configures.
  EXPECT_TRUE(plugins::parse_minisign_key(signer.public_text).ok());
  std::string data = read_all(file);
  std::string flipped = data;
  flipped[5000] ^= 1;

  for (bool legacy : {false, true}) {
    std::string signature = signer.sign(file, legacy);
    // The signature line begins with RW in the legacy form and RU in the other, which confirms
    // that minisign made the form asked for.
    EXPECT_EQ(signature.find(legacy ? "\nRW" : "\nRU") != std::string::npos, true) << signature;
    EXPECT_TRUE(plugins::verify_minisign(*key, signature, data).ok()) << legacy;
    EXPECT_FALSE(plugins::verify_minisign(*key, signature, flipped).ok()) << legacy;
    std::string comment = signature;
    // Changes the trusted comment and leaves the signature over the data valid, so a check of the
    // data alone would wrongly pass.
    comment.replace(comment.find("kavrin test"), 11, "kavrin TEST");
    EXPECT_FALSE(plugins::verify_minisign(*key, comment, data).ok()) << legacy;
    // A genuine signature of the same file, made with a different key.
    std::string by_other = other.sign(file, legacy);
    EXPECT_FALSE(plugins::verify_minisign(*key, by_other, data).ok()) << legacy;
  }
  EXPECT_FALSE(plugins::verify_minisign(*key, "garbage", data).ok());
}

TEST(UpdaterParts, RestartRunsTheFileAtTheStartedPathAfterAnInstall) {
  TempDir dir;
  fs::path executable = dir.path / "kavrin";
  write_all(executable, "new executable");
  // Before and after an install replaced the file that the process was started from.
  EXPECT_EQ(plugins::restart_executable(executable.string()), executable);
  // Linux adds " (deleted)" to the path of a running program whose file was unlinked or replaced.
  // Without the suffix the path names the newly installed file.
  EXPECT_EQ(plugins::restart_executable(executable.string() + " (deleted)"), executable);
  // Nothing at the path any more: the running image.
  fs::path gone = dir.path / "gone";
  EXPECT_EQ(plugins::restart_executable(gone.string() + " (deleted)"), "/proc/self/exe");
  EXPECT_EQ(plugins::restart_executable(""), "/proc/self/exe");
}

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest()
      : site(h.dir.path / "site"), signer(h.dir.path / "keys"), other(h.dir.path / "other") {
    fs::create_directories(site / "kv");
    // The server starts after its folder exists, and the endpoint below needs the port that it
    // chose.
    server.emplace(site);
    // The running version, against which the published ones are compared.
    h.fake.context.version = "1.5.0";
    h.fake.context.updater.endpoints = {server->origin() + "/kv/latest.json"};
    h.fake.context.updater.pubkey = base64(signer.public_text);
    executable = h.dir.path / "bin" / "kavrin";
    fs::create_directories(executable.parent_path());
    write_all(executable, "old executable");
    ::chmod(executable.c_str(), 0755);
    plugins::UpdaterOptions options;
    options.executable = executable;
    // The certificate authority was made for this run, so the plugin has to be told about it to
    // accept the server.
    options.ca_bundle = server->ca_bundle;
    plugin = plugins::make_updater_plugin(options);
    package = std::string(300000, 'n') + "new executable";
  }

  // Publishes a manifest for the package served as name, with the given signature text.
  void publish(const std::string& version, const std::string& name, const std::string& served,
               const std::string& signature) {
    // The served bytes are passed separately from the signature, so a test can publish a pair that
    // does not match.
    write_all(site / name, served);
    Json manifest = {
        {"version", version},
        {"notes", "Neu: mehr Tempo"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", server->origin() + "/" + name}, {"signature", base64(signature)}}}}}};
    write_all(site / "kv" / "latest.json", manifest.dump());
  }
  // Signs the fixture's package under a fixed name; a minisign signature covers the content, so
  // the package can be published under another name.
  std::string signed_package(const Signer& by) {
    fs::path file = h.dir.path / "to-sign";
    write_all(file, package);
    return by.sign(file);
  }

  // The harness comes first because the paths below are built from its folder. Members are
  // destroyed in reverse, so the server is stopped before that folder's owner goes.
  Harness h;
  fs::path site;
  Signer signer, other;
  std::optional<HttpsServer> server;
  fs::path executable;
  std::string package;
  std::unique_ptr<Plugin> plugin;
};

TEST_F(UpdaterTest, GoodSignatureInstallsWithProgressEvents) {
  publish("1.6.0", "kavrin-1.6.0", package, signed_package(signer));
  auto info = h.call(*plugin, "check", {{"timeout", 15000}});
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ((*info)["version"], "1.6.0");
  EXPECT_EQ((*info)["currentVersion"], "1.5.0");
  EXPECT_EQ((*info)["notes"], "Neu: mehr Tempo");
  EXPECT_EQ((*info)["date"], "2026-12-01T10:00:00Z");

  auto done = h.call(*plugin, "download_and_install",
                     {{"rid", (*info)["rid"]}, {"channel", "updater://progress/1"}});
  ASSERT_TRUE(done.ok()) << done.error();
  // The installed file must equal the whole package, not merely end in the new text.
  EXPECT_EQ(read_all(executable), package);
  struct stat info_stat;
  ASSERT_EQ(::stat(executable.c_str(), &info_stat), 0);
  // The mask leaves the permission bits: the replacement must be as executable as the file it
  // replaced.
  EXPECT_EQ(info_stat.st_mode & 0777, 0755u);

  std::lock_guard lock(h.fake.sink->mutex);
  const auto& events = h.fake.sink->events;
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().channel, "updater://progress/1");
  EXPECT_EQ(Json::parse(events.front().payload),
            Json({{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  size_t total = 0;
  // Skips the first and last events, Started and Finished. The chunk lengths between them must add
  // up to the package size, 300000 + 14 = 300014 bytes.
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    Json progress = Json::parse(events[i].payload);
    ASSERT_EQ(progress["event"], "Progress");
    total += progress["data"]["chunkLength"].get<size_t>();
  }
  EXPECT_EQ(total, package.size());
  EXPECT_EQ(Json::parse(events.back().payload), Json({{"event", "Finished"}}));
}

TEST_F(UpdaterTest, FlippedByteOrOtherKeyIsRefusedAndNothingIsReplaced) {
  std::string flipped = package;
  // Turns one n into N. The length stays the same, so a size check could not notice it.
  flipped[1234] ^= 0x20;
  // In the first case the signature is genuine but belongs to other bytes; in the second the bytes
  // match but the key is not the configured one.
  struct Case {
    const char* what;
    std::string served;
    std::string signature;
  } cases[] = {
      {"flipped byte", flipped, signed_package(signer)},
      {"other key", package, signed_package(other)},
  };
  for (const auto& c : cases) {
    publish("1.6.0", "pkg", c.served, c.signature);
    auto info = h.call(*plugin, "check", {{"timeout", 15000}});
    // check still succeeds, as the manifest itself is in order. The refusal comes when the package
    // is fetched and verified.
    ASSERT_TRUE(info.ok()) << c.what;
    auto done =
        h.call(*plugin, "download_and_install", {{"rid", (*info)["rid"]}, {"channel", "u"}});
    EXPECT_FALSE(done.ok()) << c.what;
    EXPECT_EQ(read_all(executable), "old executable") << c.what;
    // Lists the folder of the executable to show that a refused package leaves no temporary file
    // beside it.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(executable.parent_path())) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"kavrin"}) << c.what;
  }
}

TEST_F(UpdaterTest, DownloadThenInstallAndNoOfferForTheSameVersion) {
  publish("1.5.0", "same", package, signed_package(signer));
  // A null reply means that there is nothing to offer, which is not an error.
  EXPECT_EQ(*h.call(*plugin, "check", {{"timeout", 15000}}), Json(nullptr));
  // An older manifest need not list this platform.
  write_all(site / "kv" / "latest.json", R"({"version": "1.4.2", "platforms": {}})");
  EXPECT_EQ(*h.call(*plugin, "check", {{"timeout", 15000}}), Json(nullptr));
  write_all(site / "kv" / "latest.json", R"({"version": "1.7.0", "platforms": {}})");
  // A newer version without an entry for this platform is an error, while the older manifest above
  // gave null.
  EXPECT_FALSE(h.call(*plugin, "check", {{"timeout", 15000}}).ok());

  // The leading v is accepted in a manifest too.
  publish("v2.0.0", "next", package, signed_package(signer));
  auto info = h.call(*plugin, "check", {{"timeout", 15000}});
  ASSERT_TRUE(info.ok());
  ASSERT_TRUE(h.call(*plugin, "download", {{"rid", (*info)["rid"]}}).ok());
  // download alone leaves the program untouched; install then uses the same rid to put the package
  // in place.
  EXPECT_EQ(read_all(executable), "old executable");
  ASSERT_TRUE(h.call(*plugin, "install", {{"rid", (*info)["rid"]}}).ok());
  EXPECT_EQ(read_all(executable), package);
}

TEST_F(UpdaterTest, EndpointMustBeHttps) {
  // Host, port and path stay those of the fixture's endpoint; the scheme is the one difference.
  h.fake.context.updater.endpoints = {"http://" + server->authority() + "/kv/latest.json"};
  publish("1.6.0", "x", package, signed_package(signer));
  EXPECT_FALSE(h.call(*plugin, "check", {{"timeout", 15000}}).ok());
}

}  // namespace
}  // namespace kavrin::plugin_tests
