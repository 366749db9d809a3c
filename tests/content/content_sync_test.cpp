// The content package end to end: packages made by the publishing tool and by
// the minisign program, served by the development server, synchronised into
// an isolated profile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>

#include "app/setup.h"
#include "content/content.h"
#include "crypto/hash.h"
#include "log/log.h"
#include "publish/content_package.h"
#include "support/devserver.h"
#include "support/isolated_home.h"
#include "support/minisign_tool.h"
#include "support/run_program.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Holds one package on its way from source to cache: source_ has the loose files, publish() builds
// and signs them into the folder that server_ serves, and sync_content() fetches them from there
// into the cache below home_. A test changes the source, the served files or the cache, syncs
// again, and reads the reason for a refusal from the log.
class ContentSync : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log has to run before the first sync, because last_log_line() is how the tests learn why
    // a sync was skipped.
    start_logging(false);
    keys_ = test::minisign_keys(keys_dir_.path(), "publisher");
    // The launcher is to accept the key pair made for this test, so a signature by any other key
    // must fail.
    test::set_variable("CORVANE_PUBLISHER_KEY", test::read_text(keys_.public_file));
    test::set_variable("CORVANE_MEMBERS_BASE", server_.http_base());
    write_source("catalog.json", R"({"games":[{"slug":"a","title":"A","capsule":"a.png"}]})");
    write_source("links.json",
                 R"({"links":[],"footer":[{"id":"help","label":"Help","url":"https://h"}]})");
    write_source("launcher.json", R"({"downloadPage":"https://d"})");
    write_source("strings/en.json", R"({"hello":"Hello"})");
    write_source("art/a.png", "png bytes");
    write_source("art/cover.jpeg", "jpeg bytes");
    write_source("art/b.jpg", "jpg bytes");
  }
  void TearDown() override {
    // Members are destroyed after TearDown, so the log is restarted while the home with its log
    // file still exists.
    log::start({false, {}});
    test::unset_variable("CORVANE_PUBLISHER_KEY");
    test::unset_variable("CORVANE_MEMBERS_BASE");
    // One test alone sets this variable; clearing it here also covers an assertion that ends that
    // test early.
    test::unset_variable("CORVANE_CA_FILE");
  }

  void write_source(const std::string& name, const std::string& bytes) {
    test::write_text(source_.path() / name, bytes);
  }
  // The server offers this folder as /launcher/content/ below its base address.
  fs::path served() const { return server_.data() / "launcher" / "content"; }

  // Publishes the source folder with the minisign program's secret key, read by our tool.
  void publish(publish::Checks checks = publish::Checks::Launcher) {
    auto key = publish::parse_secret_key(test::read_text(keys_.secret_file));
    // A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
    // goes on with whatever was served before.
    ASSERT_TRUE(key) << key.error();
    auto built = publish::build_content_package(source_.path(), served(), *key, "content", checks);
    ASSERT_TRUE(built) << built.error();
  }
  // Replaces the served manifest and signs it with `minisign -S` itself.
  void serve_manifest(const std::string& bytes,
                      test::MinisignMode mode = test::MinisignMode::Prehashed) {
    // The manifest must be on disk before the next statement, which signs the file and not the
    // string.
    test::write_text(served() / "manifest.json", bytes);
    test::write_text(served() / "manifest.json.minisig",
                     test::minisign_sign(keys_, served() / "manifest.json", "content", mode));
  }
  // Cuts out the text between the last two newlines. For "a\nbc\n" they are at 1 and 4, which
  // gives the 2 characters from position 2, "bc". With a single line the inner search gives npos,
  // npos + 1 wraps to 0, and the cut starts at the beginning.
  std::string last_log_line() const {
    const std::string text = test::read_text(home_.log_file());
    const auto end = text.rfind('\n');
    return text.substr(text.rfind('\n', end - 1) + 1, end - text.rfind('\n', end - 1) - 1);
  }
  fs::path cache() const {
    return fs::path(home_.home()) / ".local/share/com.ashgrove.corvane/content";
  }

  // Declared first, so the isolated home is there before the server and the temporary folders are
  // made, and goes after them.
  test::IsolatedHome home_;
  test::DevServer server_;
  test::TempDir keys_dir_;
  test::TempDir source_;
  test::MinisignKeys keys_;
};

TEST_F(ContentSync, SyncsAMinisignSignedPackageAndServesItFromTheCache) {
  publish();
  // Signs the unchanged manifest again with the minisign program, so the package comes from our
  // tool and the signature from the other one.
  serve_manifest(test::read_text(served() / "manifest.json"));
  const Json synced = sync_content();
  ASSERT_FALSE(synced.is_null()) << last_log_line();
  EXPECT_EQ(synced["catalog"]["games"][0]["slug"], "a");
  EXPECT_EQ(synced["launcher"]["downloadPage"], "https://d");
  EXPECT_EQ(synced["strings"]["en"]["hello"], "Hello");
  // Images are keyed by their name without "art/" and carried as data URLs. The 9 bytes of "png
  // bytes" make 12 base64 characters without padding; the 10 of "jpeg bytes" make 16, two of them
  // padding.
  EXPECT_EQ(synced["images"]["a.png"], "data:image/png;base64,cG5nIGJ5dGVz");
  EXPECT_EQ(synced["images"]["b.jpg"], "data:image/jpeg;base64,anBnIGJ5dGVz");
  EXPECT_EQ(synced["images"]["cover.jpeg"], "data:image/webp;base64,anBlZyBieXRlcw==");
  // Reading the cache must build the same document that the sync returned.
  EXPECT_EQ(cached_content(), synced);

  fs::remove(cache() / "files" / crypto::sha256_hex("png bytes"));
  EXPECT_TRUE(cached_content().is_null())
      << "a missing entry empties the cache until the next sync";
  EXPECT_EQ(sync_content(), synced);
}

TEST_F(ContentSync, RefusedSignaturesKeepThePreviousPackage) {
  publish();
  const Json first = sync_content();
  ASSERT_FALSE(first.is_null()) << last_log_line();
  const std::string manifest = test::read_text(served() / "manifest.json");
  const std::string good_signature = test::read_text(served() / "manifest.json.minisig");
  test::TempDir other_dir;
  const auto other = test::minisign_keys(other_dir.path(), "other");

  struct Case {
    // Changes what the server offers, starting from the good manifest and signature.
    std::function<void()> serve;
    const char* logged;
  } cases[] = {
      {[&] { test::write_text(served() / "manifest.json", manifest + " "); },
       "signature check failed: The signature verification failed"},
      {[&] { serve_manifest(manifest, test::MinisignMode::Legacy); },
       "signature check failed: Unexpected signature algorithm"},
      {[&] {
         test::write_text(served() / "manifest.json", manifest);
         // A well-formed signature over the right bytes, so that the key is the only thing wrong.
         test::write_text(served() / "manifest.json.minisig",
                          test::minisign_sign(other, served() / "manifest.json", "content"));
       },
       "signature check failed: The signature was created with a different key than the one "
       "provided"},
      {[&] {
         std::string edited = good_signature;
         // The trusted comment is itself covered by a signature, so one changed letter must fail
         // although the manifest is untouched. The 24 characters replaced are the 17 of "trusted
         // comment: " and the 7 of "content".
         edited.replace(edited.find("trusted comment: content"), 24, "trusted comment: c0ntent");
         test::write_text(served() / "manifest.json.minisig", edited);
       },
       "signature check failed: The signature verification failed"},
      {[&] {
         test::write_text(served() / "manifest.json.minisig", "untrusted comment: x\nAAAA\n");
       },
       "bad signature file: Invalid encoding in minisign data"},
  };
  for (const auto& c : cases) {
    // Puts the good pair back first; otherwise a row could be refused for what the row before it
    // left behind.
    test::write_text(served() / "manifest.json", manifest);
    test::write_text(served() / "manifest.json.minisig", good_signature);
    c.serve();
    EXPECT_TRUE(sync_content().is_null()) << c.logged;
    EXPECT_TRUE(last_log_line().ends_with("[corvane_lib::content][WARN] content sync skipped: " +
                                          std::string(c.logged)))
        << last_log_line();
    // A refused sync must leave the cache as the first one filled it.
    EXPECT_EQ(cached_content(), first);
  }
}

TEST_F(ContentSync, SizeLimitsAreInclusive) {
  // Eight entries of exactly 4 MiB, 32 MiB in all: the three documents padded
  // with white space, and five blobs.
  fs::remove_all(source_.path() / "art");
  fs::remove_all(source_.path() / "strings");
  for (const char* name : {"catalog.json", "links.json", "launcher.json"}) {
    const std::string text = test::read_text(source_.path() / name);
    // JSON allows white space after the value, so each document stays valid while it grows to the
    // limit exactly.
    write_source(name, text + std::string(kMaxEntryBytes - text.size(), ' '));
  }
  // Each blob is filled with its own digit, so the five have different digests and are stored as
  // five files.
  for (char i = '0'; i < '5'; ++i)
    write_source(std::string("blob/") + i, std::string(kMaxEntryBytes, i));
  // Without the tool's checks the packages over the limit below can be built too, and it is the
  // launcher that has to refuse them.
  publish(publish::Checks::None);
  ASSERT_FALSE(sync_content().is_null()) << last_log_line();

  // One byte over 32 MiB in all, while every single entry is within its own limit.
  write_source("blob/extra", "z");
  publish(publish::Checks::None);
  EXPECT_TRUE(sync_content().is_null());
  EXPECT_TRUE(last_log_line().ends_with("content sync skipped: content package too large"));

  fs::remove(source_.path() / "blob/extra");
  // The sum is again one byte too large, yet the expected error names the entry: the limit for one
  // entry is reported ahead of the one for the package.
  write_source("blob/0", std::string(kMaxEntryBytes + 1, '0'));
  publish(publish::Checks::None);
  EXPECT_TRUE(sync_content().is_null());
  EXPECT_TRUE(last_log_line().ends_with("content sync skipped: rejected manifest entry blob/0"));
}

TEST_F(ContentSync, DownloadsMustMatchTheSignedSizeAndDigest) {
  publish();
  const std::string digest = crypto::sha256_hex("png bytes");
  // Blobs are served under their digest. Only this file is altered below, so the manifest and its
  // signature stay valid.
  const auto blob = served() / "files" / digest;
  const std::string url = server_.http_base() + "/launcher/content/files/" + digest;

  // The manifest gives 9 bytes. A tenth is refused as too large, before any digest is compared.
  test::write_text(blob, "png bytes!");
  EXPECT_TRUE(sync_content().is_null());
  EXPECT_TRUE(last_log_line().ends_with("content sync skipped: " + url + ": too large"))
      << last_log_line();

  // With 8 bytes the size limit is kept, so the comparison with the manifest has to catch it.
  test::write_text(blob, "png byte");
  EXPECT_TRUE(sync_content().is_null());
  EXPECT_TRUE(last_log_line().ends_with("art/a.png: download does not match the signed manifest"));

  // The size is right here and the digest alone differs.
  test::write_text(blob, "png bytez");
  EXPECT_TRUE(sync_content().is_null());
  EXPECT_TRUE(last_log_line().ends_with("art/a.png: download does not match the signed manifest"));

  // The blob is still wrong from the step above, but the manifest is fetched first, so its status
  // is what gets logged.
  server_.misbehave({{"path", "/launcher/content/manifest.json"}, {"status", 503}});
  EXPECT_TRUE(sync_content().is_null());
  EXPECT_TRUE(last_log_line().ends_with(
      server_.http_base() + "/launcher/content/manifest.json: 503 Service Unavailable"));
}

TEST_F(ContentSync, UnchangedPackageFetchesOnlyTheManifestAndItsSignature) {
  publish();
  ASSERT_FALSE(sync_content().is_null());
  // The list below is compared in full, so the requests of the first sync must not be in it.
  server_.reset();
  ASSERT_FALSE(sync_content().is_null());
  std::vector<std::string> paths;
  for (const auto& request : server_.requests()) paths.push_back(request["path"]);
  // The order counts as well: the manifest, then its signature.
  EXPECT_EQ(paths, (std::vector<std::string>{"/launcher/content/manifest.json",
                                             "/launcher/content/manifest.json.minisig"}));
}

TEST_F(ContentSync, CleanUpRemovesStrayFilesButNotFolders) {
  publish();
  ASSERT_FALSE(sync_content().is_null());
  // No manifest names this file, so the clean-up has to take it; the folder made next must stay.
  test::write_text(cache() / "files" / "stray", "x");
  fs::create_directories(cache() / "files" / "folder");
  // A new language makes the package differ from the cached one, so this sync has a file to store
  // as well as one to clear away.
  write_source("strings/de.json", R"({"hello":"Hallo"})");
  publish();
  const Json synced = sync_content();
  ASSERT_FALSE(synced.is_null());
  EXPECT_EQ(synced["strings"]["de"]["hello"], "Hallo");
  EXPECT_FALSE(fs::exists(cache() / "files" / "stray"));
  EXPECT_TRUE(fs::is_directory(cache() / "files" / "folder"));
}

// The data-loss case: with a link where the cache's folders are, the sync
// once wrote into the player's folder and its clean-up emptied it.
TEST_F(ContentSync, LinksInPlaceOfTheCacheFoldersLeaveThePlayersFilesAlone) {
  publish();
  // From the outermost folder inwards. Each pass ends with a real folder in place of the link,
  // which the next row then builds on.
  const struct {
    fs::path folder;
    const char* players;
  } rows[] = {
      {cache().parent_path(), "Pictures"},
      {cache(), "Music"},
      {cache() / "files", "Videos"},
  };
  for (const auto& [folder, players_name] : rows) {
    const fs::path below = folder.filename();
    fs::remove_all(folder);
    const fs::path players = fs::path(home_.home()) / players_name;
    test::write_text(players / "holiday.png", "the player's photo");
    // The package has a file of this name too, so a write through the link would replace the
    // player's one.
    test::write_text(players / "manifest.json", "the player's own manifest");
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink(players, folder);

    const Json synced = sync_content();
    EXPECT_FALSE(synced.is_null()) << below << ": " << last_log_line();
    EXPECT_EQ(test::read_text(players / "holiday.png"), "the player's photo") << below;
    EXPECT_EQ(test::read_text(players / "manifest.json"), "the player's own manifest") << below;
    // Two files were planted, so a count of two means that none was added or removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(players), fs::directory_iterator()), 2)
        << below << ": nothing was written there";
    EXPECT_FALSE(fs::is_symlink(folder)) << below;
    EXPECT_EQ(cached_content(), synced) << below;
    start_logging(false);  // the log folder went with the application's folder
  }
}

// A FIFO would hold the read forever; a huge (sparse) file is read no further
// than the size the manifest gives.
TEST_F(ContentSync, CachedEntriesThatAreNoPlainFileOfTheirSizeReadAsMissing) {
  publish();
  const Json synced = sync_content();
  ASSERT_FALSE(synced.is_null()) << last_log_line();
  const fs::path entry = cache() / "files" / crypto::sha256_hex("png bytes");
  const std::function<void()> plants[] = {
      [&] { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); },
      [&] { fs::create_symlink("/dev/zero", entry); },
      [&] {
        test::write_text(entry, "png bytes");
        // The file starts with the right 9 bytes, so its size is what gives it away. 64 << 30 is
        // 64 GiB, more than a 32-bit int holds, hence the wider type.
        fs::resize_file(entry, std::uintmax_t{64} << 30);
      },
  };
  for (const auto& plant : plants) {
    // mkfifo and create_symlink fail on a path that is taken, and write_text would otherwise write
    // through the link to /dev/zero.
    fs::remove(entry);
    plant();
    // Runs on a thread of its own so that a blocked read is reported after 3 seconds.
    auto answer = std::async(std::launch::async, [] { return cached_content(); });
    if (answer.wait_for(std::chrono::seconds(3)) == std::future_status::timeout) {
      ADD_FAILURE() << "the cache read blocked";
      // Opening both ends for a moment lets a read stuck on the FIFO finish; without it get()
      // below would wait forever.
      const int both = ::open(entry.c_str(), O_RDWR | O_NONBLOCK);
      if (both >= 0) ::close(both);
    }
    EXPECT_TRUE(answer.get().is_null());
  }
  fs::remove(entry);
  EXPECT_EQ(sync_content(), synced) << "the next sync puts the entry back";
}

TEST_F(ContentSync, ManifestWithoutLauncherJsonFailsAndThePreviousPackageStays) {
  publish();
  const Json first = sync_content();
  fs::remove(source_.path() / "launcher.json");
  // The package is signed and complete as far as its manifest goes, so the missing document is the
  // only reason to refuse it.
  publish(publish::Checks::None);
  EXPECT_TRUE(sync_content().is_null());
  EXPECT_TRUE(
      last_log_line().ends_with("content sync skipped: launcher.json missing from manifest"));
  EXPECT_EQ(cached_content(), first);
}

TEST_F(ContentSync, ManifestChecksRefuseBadVersionsAndEntries) {
  publish();
  auto key = publish::parse_secret_key(test::read_text(keys_.secret_file));
  // A digest must be 64 lower-case hex digits: the rows with 63 digits, and with 63 and a capital
  // A, are refused.
  const std::string good(64, 'a');
  // Each row breaks a single rule. The size 4194305 is 4 MiB, or 4194304, plus one byte.
  struct Case {
    std::string manifest;
    std::string error;
  } cases[] = {
      {R"({"version":2,"files":{}})", "unknown content version 2"},
      {R"({"version":1,"files":{"a/../b":{"sha256":")" + good + R"(","size":1}}})",
       "rejected manifest entry a/../b"},
      {R"({"version":1,"files":{"Art/a.png":{"sha256":")" + good + R"(","size":1}}})",
       "rejected manifest entry Art/a.png"},
      {R"({"version":1,"files":{"a b":{"sha256":")" + good + R"(","size":1}}})",
       "rejected manifest entry a b"},
      {R"({"version":1,"files":{"":{"sha256":")" + good + R"(","size":1}}})",
       "rejected manifest entry "},
      {R"({"version":1,"files":{"x":{"sha256":")" + std::string(63, 'a') + R"(","size":1}}})",
       "rejected manifest entry x"},
      {R"({"version":1,"files":{"x":{"sha256":")" + std::string(63, 'a') + R"(A","size":1}}})",
       "rejected manifest entry x"},
      {R"({"version":1,"files":{"x":{"sha256":")" + good + R"(","size":4194305}}})",
       "rejected manifest entry x"},
      {R"({"version":1,"version":1,"files":{}})", "repeated member \"version\""},
  };
  for (const auto& c : cases) {
    // Every manifest gets a valid signature, so the error comes from its content and not from the
    // signature check.
    auto signature = publish::sign_document(c.manifest, *key, "t");
    ASSERT_TRUE(signature);
    auto checked = check_manifest(c.manifest, *signature);
    ASSERT_FALSE(checked) << c.manifest;
    EXPECT_EQ(checked.error(), c.error);
  }
}

TEST_F(ContentSync, WorksOverHttpsWithTheDevelopmentAuthority) {
  publish();
  test::set_variable("CORVANE_MEMBERS_BASE", server_.https_base());
  EXPECT_TRUE(sync_content().is_null()) << "an unknown authority is refused";
  test::set_variable("CORVANE_CA_FILE", server_.ca_file());
  // The process's client is built once; a black-box run sees the variable from the start.
  auto run = test::run_corvane({"call", "sync_content", "content"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Matched as plain text without spaces, so the program has to print compact JSON.
  EXPECT_NE(run.out.find("\"downloadPage\":\"https://d\""), std::string::npos) << run.out;
}

// The entries are outside input like every other document: one that says two
// things at once, or carries bytes after its end, is refused.
TEST(ContentEntries, JsonEntriesAreReadAsStrictlyAsEveryOtherDocument) {
  using namespace std::string_literals;
  // A set that build_content accepts as it stands; each row replaces one entry of a copy.
  const std::map<std::string, std::string> good = {
      {"catalog.json", R"({"games":[]})"},
      {"links.json", R"({"links":[],"footer":[]})"},
      {"launcher.json", R"({"downloadPage":"https://d"})"},
      {"strings/en.json", R"({"hello":"Hello"})"},
  };
  const struct {
    std::string name;
    std::string bytes;  // replaces the good entry of that name
    // In the last row the document takes up 28 bytes, offsets 0 to 27, so the NUL behind it is at
    // offset 28.
    std::string error;  // empty: accepted
  } cases[] = {
      {"catalog.json", R"({"games":[]})", ""},
      {"catalog.json", R"({"games":[],"games":[{"slug":"x"}]})",
       "catalog.json: repeated member \"games\""},
      {"strings/en.json", R"({"hello":"Hello","hello":"Bye"})",
       "strings/en.json: repeated member \"hello\""},
      {"launcher.json", "{\"downloadPage\":\"https://d\"}\0{}"s,
       "launcher.json: unexpected NUL byte at offset 28"},
  };
  for (const auto& c : cases) {
    auto entries = good;
    entries[c.name] = c.bytes;
    ContentManifest manifest{1, {}};
    for (const auto& [name, bytes] : entries) manifest.files[name] = {"", bytes.size()};
    // Stands in for the cache: it hands out the bytes of this row, and at() throws for a name the
    // map does not have.
    const EntryReader read = [&](const std::string& name,
                                 const FileEntry&) -> std::expected<std::string, std::string> {
      return entries.at(name);
    };
    auto content = build_content(manifest, read);
    // Success becomes an empty string, so accepted and refused rows go through one comparison.
    EXPECT_EQ(content ? std::string() : content.error(), c.error) << c.bytes;
  }
}

}  // namespace
}  // namespace corvane
