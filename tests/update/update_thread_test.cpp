#include "update/update_thread.h"

#include <gtest/gtest.h>

#include <mutex>

#include "tests/support/program_folder.h"
#include "update/version_check.h"
#include "update_standin.h"

namespace {

using namespace update;
using updatetest::make_zip;
using updatetest::read_text;
using updatetest::ReleaseKey;
using updatetest::UpdateStandin;
namespace fs = std::filesystem;

// Every message of the topic "update", in order.
class Recorder {
 public:
  // The callback holds `this`, so the destructor has to unsubscribe. Subscribing in the body,
  // after the members are made, means that a message can arrive at once and find the mutex and the
  // list ready.
  explicit Recorder(Channel& channel) : channel_(channel) {
    id_ = channel_.subscribe(UPDATE_TOPIC, [this](const std::string& m) {
      std::lock_guard lock(m_);
      messages_.push_back(m);
    });
  }
  ~Recorder() { channel_.unsubscribe(id_); }
  // Returns a copy taken under the lock, since UpdateThread may be publishing while a test reads.
  std::vector<std::string> messages() const {
    std::lock_guard lock(m_);
    return messages_;
  }

 private:
  Channel& channel_;
  int id_;
  mutable std::mutex m_;
  std::vector<std::string> messages_;
};

// A shop folder with the running program in PrinterProgram, and the archive
// host with a release key the installation trusts.
class Update : public ::testing::Test {
 protected:
  testsupport::TempFolder shop{"corvanta-update"};
  UpdatePaths paths;
  UpdateStandin standin;
  ReleaseKey key;
  Channel channel;
  // Declared after `channel`, so it is destroyed first and can still unsubscribe.
  Recorder recorder{channel};
  UpdateJob job;

  Update() {
    fs::create_directories(shop / "PrinterProgram");
    // A mark in the running program's folder: the tests read it back to see that an update left
    // that folder's files alone.
    std::ofstream(shop / "PrinterProgram" / "old.txt") << "old";
    paths = update_paths(shop / "PrinterProgram");
    job.url = standin.url("/releases/pkg.zip");
    job.paths = paths;
    job.settings.UPDATE_PUBLIC_KEY = key.public_base64;
  }

  void publish(const std::string& archive, bool content_length = true,
               const std::string& version = updatetest::NEWER_TEXT) {
    updatetest::publish_release(standin, "/releases/pkg.zip", archive, key, version, content_length);
  }
  // A manifest of the release machine's own making, signed with `by`.
  void publish_manifest(const std::string& manifest, const ReleaseKey& by) {
    // Called after publish, this replaces the manifest and its signature together and leaves the
    // archive as it was. The signature fits the manifest's exact bytes, so a refusal comes from
    // the key or the contents.
    standin.serve("/releases/pkg.zip.manifest", manifest);
    standin.serve("/releases/pkg.zip.manifest.sig", by.sign(manifest));
  }
  // What the shop folder holds, relative paths of files only.
  std::vector<std::string> shop_files() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(shop))
      if (!e.is_directory()) files.push_back(fs::relative(e.path(), shop).generic_string());
    // Directory iteration has no fixed order, so the list is sorted to be compared with a literal
    // one.
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(Update, PathsBesideTheProgramFolder) {
  EXPECT_EQ(paths.program, shop / "PrinterProgram");
  EXPECT_EQ(paths.top, shop);
  EXPECT_EQ(paths.print_test, shop / "PrintTest");
  EXPECT_EQ(paths.new_program, shop / "PrinterProgram");
  EXPECT_EQ(paths.archive, shop / "PrinterProgram" / "test.zip");
  // The last part, "", adds a trailing separator. Neither that nor the folder's other name changes
  // where the new program goes.
  EXPECT_EQ(update_paths(shop / "Corvanta 1.6" / "").new_program, shop / "PrinterProgram");
}

TEST_F(Update, DownloadPublishesEachTenthThenEnd) {
  // Padded to 10240 bytes so that each piece of 1024 is exactly a tenth, which gives ten
  // percentages.
  std::string archive = make_zip({{"corvanta", "new program", 0100755}, {"templates/index.html", "<p>new</p>"}}, 10240);
  ASSERT_EQ(archive.size(), 10240u);
  publish(archive);
  ASSERT_TRUE(run_update(job, channel));

  EXPECT_EQ(recorder.messages(),
            (std::vector<std::string>{"10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "end"}));
  // One update asks for the archive twice, first without a range and then from byte 0.
  EXPECT_EQ(standin.ranges("/releases/pkg.zip"), (std::vector<std::string>{"", "bytes=0-"}));
  EXPECT_EQ(read_text(paths.archive), archive);
  EXPECT_EQ(read_text(shop / "PrintTest" / "corvanta"), "new program");
  EXPECT_EQ(read_text(shop / "PrintTest" / "templates" / "index.html"), "<p>new</p>");
#ifndef _WIN32
  // Windows files have no execute bits to keep.
  EXPECT_NE(fs::status(shop / "PrintTest" / "corvanta").permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
  EXPECT_EQ(read_text(shop / "PrinterProgram" / "old.txt"), "old");
}

TEST_F(Update, PercentagesAreTruncatedAndTheLastPieceIsShort) {
  // 1024 of 3000 bytes is 34.1 percent and 2048 is 68.3; the last piece has only 952 bytes and
  // brings 100.
  std::string archive = make_zip({{"a.txt", "a"}}, 3000);
  publish(archive);
  ASSERT_TRUE(run_update(job, channel));
  // 1024, 2048 and 3000 of 3000 bytes
  EXPECT_EQ(recorder.messages(), (std::vector<std::string>{"34", "68", "100", "end"}));
}

TEST_F(Update, TheKeyMayBeWrittenInHexadecimal) {
  publish(make_zip({{"new.txt", "new"}}));
  // The space and the line break check that white space around the key is ignored.
  job.settings.UPDATE_PUBLIC_KEY = " " + key.public_hex + "\n";
  EXPECT_TRUE(run_update(job, channel));
}

TEST_F(Update, AStalePrintTestIsReplaced) {
  // A folder with a file in it, so the old PrintTest has to be removed with all its contents.
  fs::create_directories(shop / "PrintTest" / "stale");
  std::ofstream(shop / "PrintTest" / "stale" / "x.txt") << "x";
  publish(make_zip({{"new.txt", "new"}}));
  ASSERT_TRUE(run_update(job, channel));
  EXPECT_FALSE(fs::exists(shop / "PrintTest" / "stale"));
  EXPECT_TRUE(fs::exists(shop / "PrintTest" / "new.txt"));
}

TEST_F(Update, NothingIsInstalledWhenAStepFails) {
  const std::string archive = make_zip({{"new.txt", "new"}});
  const std::string manifest = updatetest::make_manifest(updatetest::NEWER_TEXT, archive);
  std::string flipped = key.sign(manifest);
  // One changed bit keeps the signature's length, so it is refused by the verification itself.
  flipped[10] ^= 1;
  std::string same_size = archive;
  // The size still agrees with the manifest, which leaves the hash to tell the two archives apart.
  same_size[same_size.size() / 2] ^= 1;
  const std::string other_archive = make_zip({{"other.txt", "other"}});
  ReleaseKey other;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    // False for the signed file that is not a ZIP: its signature, size and hash all agree, so the
    // failure comes in unpacking, when the earlier PrintTest is already gone.
    bool fails_before_unpacking = true;  // an earlier PrintTest is removed only just before unpacking
  } cases[] = {
      {"no Content-Length", [&] { publish(archive, false); }},
      {"a manifest signature that does not verify",
       [&] {
         publish(archive);
         standin.serve("/releases/pkg.zip.manifest.sig", flipped);
       }},
      {"a manifest signed by another key",
       [&] {
         publish(archive);
         publish_manifest(manifest, other);
       }},
      {"a manifest changed after signing",
       [&] {
         publish(archive);
         // The signature still served is the one publish made for the first manifest.
         standin.serve("/releases/pkg.zip.manifest", updatetest::make_manifest("9.0", archive));
       }},
      // An interceptor of the version document offers a release that was
      // signed once, but is not newer than what runs.
      {"an older signed release", [&] { publish(archive, true, updatetest::OLDER_TEXT); }},
      {"the running release itself", [&] { publish(archive, true, std::string(APP_VERSION_LABEL) + "0"); }},
      {"an archive longer than signed",
       [&] {
         publish(archive);
         standin.serve("/releases/pkg.zip", archive + "x");
       }},
      {"an archive of the signed size with other bytes",
       [&] {
         publish(archive);
         standin.serve("/releases/pkg.zip", same_size);
       }},
      {"a signed manifest of another archive",
       [&] {
         publish(archive);
         publish_manifest(updatetest::make_manifest(updatetest::NEWER_TEXT, other_archive), key);
       }},
      {"a signed manifest with a size that is not the archive's",
       [&] {
         publish(archive);
         std::string m = manifest;
         // The 5 skips "size=" to reach the digits. The old number's length is what gets replaced,
         // so a shorter result also fits, as when 1000 becomes 999.
         m.replace(m.find("size=") + 5, std::to_string(archive.size()).size(), std::to_string(archive.size() - 1));
         publish_manifest(m, key);
       }},
      {"a signed manifest without a hash",
       [&] {
         publish(archive);
         publish_manifest("version=" + updatetest::NEWER_TEXT + "\nsize=" + std::to_string(archive.size()) + "\n", key);
       }},
      {"a signed manifest naming the version twice",
       [&] {
         publish(archive);
         // The newer version stands first, so a reader that kept the first line and ignored the
         // second would accept this manifest.
         publish_manifest(manifest + "version=" + updatetest::OLDER_TEXT + "\n", key);
       }},
      {"no manifest",
       [&] {
         publish(archive);
         standin.serve("/releases/pkg.zip.manifest", "", 404);
       }},
      {"only the archive's own signature, as releases were once signed",
       [&] {
         // No publish here: the loop has already set the manifest and its signature to 404, so the
         // archive's own signature is all there is.
         standin.serve("/releases/pkg.zip", archive);
         standin.serve("/releases/pkg.zip.sig", key.sign(archive));
       }},
      {"no signature",
       [&] {
         publish(archive);
         standin.serve("/releases/pkg.zip.manifest.sig", "", 404);
       }},
      {"no key",
       [&] {
         publish(archive);
         job.settings.UPDATE_PUBLIC_KEY.clear();
       }},
      {"a key that is not 32 bytes in Base64 or hexadecimal",
       [&] {
         publish(archive);
         // Four Base64 characters are 3 bytes, so this is still readable Base64 but gives 29 bytes
         // instead of 32.
         job.settings.UPDATE_PUBLIC_KEY = key.public_base64.substr(4);
       }},
      {"no archive",
       [&] {
         publish(archive);
         standin.serve("/releases/pkg.zip", "", 404);
       }},
      {"a signed file that is not a ZIP", [&] { publish("not a zip"); }, false},
      {"an unreachable host", [&] { job.url = "http://127.0.0.1:1/pkg.zip"; }},
      {"a URL that is not http", [&] { job.url = "file:///etc/passwd"; }},
  };
  for (const auto& c : cases) {
    // The cases share the job and the host, so what an earlier one changed is put back first. The
    // archive's answer is not reset: a case that uses the host's URL must serve its own.
    job.settings.UPDATE_PUBLIC_KEY = key.public_base64;
    job.url = standin.url("/releases/pkg.zip");
    standin.serve("/releases/pkg.zip.manifest", "", 404);
    standin.serve("/releases/pkg.zip.manifest.sig", "", 404);
    fs::remove_all(shop / "PrintTest");
    fs::create_directories(shop / "PrintTest");
    std::ofstream(shop / "PrintTest" / "earlier.txt") << "earlier";
    c.arrange();
    // The recorder keeps the messages of all cases, so only those after this count belong to the
    // present one.
    auto before = recorder.messages().size();
    EXPECT_FALSE(run_update(job, channel)) << c.what;
    auto messages = recorder.messages();
    // Percentages are allowed, since some faults show only after the download; "end" would
    // announce a finished update.
    EXPECT_EQ(std::count(messages.begin() + before, messages.end(), "end"), 0) << c.what;
    EXPECT_FALSE(fs::exists(shop / "PrintTest" / "new.txt")) << c.what;
    EXPECT_EQ(fs::exists(shop / "PrintTest" / "earlier.txt"), c.fails_before_unpacking) << c.what;
    EXPECT_EQ(read_text(shop / "PrinterProgram" / "old.txt"), "old") << c.what;
  }
}

// The version is checked before the archive is fetched at all.
TEST_F(Update, AnOlderSignedReleaseIsNotEvenDownloaded) {
  publish(make_zip({{"new.txt", "new"}}), true, updatetest::OLDER_TEXT);
  EXPECT_FALSE(run_update(job, channel));
  EXPECT_TRUE(standin.ranges("/releases/pkg.zip").empty());
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(Update, EntriesThatWouldLeadOutsideAreUnpackedInside) {
  // "../x" and "C:\x" both come down to "x", and ".." leaves no name at all, so seven entries make
  // five files.
  publish(make_zip({{"../x", "1"},
                    {"/abs", "2"},
                    {"C:\\x", "3"},
                    {"a\\..\\..\\b", "4"},
                    {"sub/../../up.txt", "5"},
                    {"link", "/etc/passwd", 0120777},
                    {"..", "6"}}));
  ASSERT_TRUE(run_update(job, channel));
  EXPECT_EQ(shop_files(),
            (std::vector<std::string>{"PrintTest/a/b", "PrintTest/abs", "PrintTest/link", "PrintTest/sub/up.txt",
                                      "PrintTest/x", "PrinterProgram/old.txt", "PrinterProgram/test.zip"}));
  // The entry's mode marks it as a symbolic link. It is written as a plain file holding the link's
  // target as text.
  EXPECT_FALSE(fs::is_symlink(shop / "PrintTest" / "link"));
  EXPECT_EQ(read_text(shop / "PrintTest" / "link"), "/etc/passwd");
  EXPECT_EQ(read_text(shop / "PrintTest" / "a" / "b"), "4");
}

TEST_F(Update, TheURLFromAVersionDocumentWithBackslashes) {
  publish(make_zip({{"new.txt", "new"}}));
  // In the JSON each pair of backslashes is one, so the address reads
  // http:\\host\releases\pkg.zip, and the tab must receive it with forward slashes.
  standin.serve("/pt_version", R"({"version": ")" + updatetest::NEWER_TEXT + R"(", "url": "http:\\\\)" +
                                   standin.host() + R"(\\releases\\pkg.zip"})");
  struct : VersionTab {
    std::string url;
    void set_new_version(double) override {}
    void set_update_url(const std::string& u) override { url = u; }
    void set_label(const std::string&) override {}
    void enable_update(bool) override {}
  } tab;
  Settings settings;
  settings.VERSION_HOST = standin.host();
  check_at_button(tab, *language::languages[0],
                  [&] { return fetch_version_document(settings, updatetest::loopback_get); });
  ASSERT_EQ(tab.url, standin.url("/releases/pkg.zip"));
  job.url = tab.url;
  EXPECT_TRUE(run_update(job, channel));
}

TEST_F(Update, ASecondStartWhileDownloadingStartsNothing) {
  publish(make_zip({{"new.txt", "new"}}));
  // Holding the archive's answer keeps the first run busy until release(). Without it a quick run
  // could end before the second start, which would then succeed.
  standin.hold("/releases/pkg.zip");
  UpdateThread thread;
  ASSERT_TRUE(thread.start(job, channel));
  EXPECT_TRUE(thread.running());
  EXPECT_FALSE(thread.start(job, channel));
  standin.release();
  ASSERT_TRUE(thread.wait_for(std::chrono::seconds(20)));
  EXPECT_FALSE(thread.running());
  // Two requests are one run's share; a second run would have added its own.
  EXPECT_EQ(standin.ranges("/releases/pkg.zip").size(), 2u);
  EXPECT_EQ(recorder.messages().back(), "end");
  // Once it has ended, the button starts a new one.
  EXPECT_TRUE(thread.start(job, channel));
  // The run uses the fixture's channel and host, so the test waits for its end before they go.
  ASSERT_TRUE(thread.wait_for(std::chrono::seconds(20)));
}

}  // namespace
