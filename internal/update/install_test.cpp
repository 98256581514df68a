// Downloading and installing: real HTTPS for the file, the macOS tools
// through a recording runner that acts on real folders, the swap script in
// the real shell.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include <openssl/evp.h>

#include "internal/update/owned.h"
#include "internal/update/test_servers.h"
#include "internal/update/updater.h"

namespace sorvo::update {
namespace {

using namespace std::chrono_literals;
using clean::testing::exists;
using clean::testing::slurp;
using testing::TempDir;
using testing::TestPKI;
using testing::TestServer;
namespace fs = std::filesystem;

std::string sha256(const std::string& data) {
  unsigned char md[32];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) out += {digits[md[i] >> 4], digits[md[i] & 15]};
  return out;
}

std::string infoPlist(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>)" + body + "</dict></plist>\n";
}

// A Mac as the tools see it: the running bundle in a folder of its own, and
// the application that the downloaded image holds, version 2.2.0, with a
// link inside it as real bundles have. A bundle's team is the text of its
// Contents/team file; a tool can be made to fail by name. Links are copied as
// links, as ditto and a mounted image keep them.
class FakeMac {
 public:
  explicit FakeMac(const TempDir& tmp)
      : tmp(tmp), apps(tmp.dir("Applications")), bundle(apps + "/Sorvo.app"), imageApp(tmp / "image/Sorvo.app") {
    tmp.file("Applications/Sorvo.app/Contents/MacOS/sorvo", "old");
    tmp.file("Applications/Sorvo.app/Contents/team", "TEAM1");
    resetImage();
  }

  void resetImage() {
    fs::remove_all(tmp / "image");
    tmp.file("image/Sorvo.app/Contents/MacOS/sorvo", "new");
    tmp.file("image/Sorvo.app/Contents/team", "TEAM1");
    tmp.file("image/Sorvo.app/Contents/Info.plist",
             infoPlist("<key>CFBundleShortVersionString</key><string>2.2.0</string>"));
    tmp.file("image/Sorvo.app/Contents/Frameworks/Kit.framework/Versions/A/Kit", "kit");
    fs::create_directory_symlink("A", imageApp + "/Contents/Frameworks/Kit.framework/Versions/Current");
  }

  const TempDir& tmp;

  const std::string apps, bundle, imageApp;
  std::vector<std::string> failing;  // "codesign --verify", "spctl", "ditto", "hdiutil attach"
  bool emptyImage = false;

  proc::Runner runner() {
    return [this](const proc::Command& c) { return run(c); };
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<std::vector<std::string>> started;

 private:
  proc::Output run(const proc::Command& c) {
    const std::string name = fs::path(c.tool).filename().string();
    std::string line = name;
    for (const std::string& a : c.args) line += " " + a;
    {
      std::lock_guard lock(mu_);
      calls_.push_back(line);
    }
    proc::Output out;
    out.outcome = proc::Outcome::Exited;
    out.status = 0;
    for (const std::string& f : failing)
      if (line.starts_with(f)) {
        out.status = 1;
        out.out = "  " + f + " failed\n";
        return out;
      }
    if (name == "codesign" && c.args.at(0) == "-dv") {
      std::string team = slurp(c.args.back() + "/Contents/team");
      out.out = "Executable=" + c.args.back() + "\nTeamIdentifier=" + (team.empty() ? "not set" : team) + "\n";
    } else if (name == "hdiutil" && c.args.at(0) == "attach" && !emptyImage) {
      fs::copy(imageApp, c.args.at(5) + "/Sorvo.app", kAsLinks);
    } else if (name == "ditto") {
      fs::copy(c.args.at(0), c.args.at(1), kAsLinks);
    }
    return out;
  }

  static constexpr auto kAsLinks = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
  std::mutex mu_;
  std::vector<std::string> calls_;
};

const Plan kPlan{.File = {}, .Kind = "macos-dmg", .Version = "2.2.0"};

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    https.routes().Get(R"(/sorvo/files/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::string name = req.matches[1];
      if (name == "missing.dmg") {
        res.status = 404;
      } else if (name == "redirect.dmg") {
        res.set_redirect("https://evil.example/sorvo/files/x.dmg");
      } else if (name == "headers-only.dmg") {
        // Announces 1,000 bytes and hangs up before the first.
        res.set_content_provider(1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink&) { return false; });
      } else if (name == "cut.dmg") {
        // Announces 1,000 bytes, sends 500 and hangs up.
        res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset > 0) return false;
          std::string half(500, 'x');
          return sink.write(half.data(), half.size());
        });
      } else {
        res.set_content(body, "application/octet-stream");
      }
      if (req.get_header_value("Host").starts_with("evil")) evilHits++;
    });
    https.start();
  }

  std::unique_ptr<Updater> updater(bool selfReplace = true) {
    Host h = defaultHost();
    h.log = [this](std::string_view line) {
      std::lock_guard lock(mu);
      logs.emplace_back(line);
    };
    h.testTLS = https.trust(pki);
    h.run = mac.runner();
    h.startDetached = [this](const std::string& program, const std::vector<std::string>& args) {
      std::vector<std::string> call = {program};
      call.insert(call.end(), args.begin(), args.end());
      mac.started.push_back(call);
      return errors::Error{};
    };
    h.executable = mac.bundle + "/Contents/MacOS/sorvo";
    h.tempDir = tmp.dir("tmp");
    h.selfReplace = selfReplace;
    return Updater::New("2.1.3", [](const char*) { return std::string(); }, std::move(h));
  }

  File file(const std::string& name, int64_t bytes, std::string digest = "") {
    return File{.OS = "macos", .Name = name, .URL = https.url("/sorvo/files/" + name), .Bytes = bytes, .SHA256 = digest};
  }

  // The work folders left in the temporary folder.
  int workFolders() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(tmp / "tmp")) n += e.path().filename().string().starts_with("sorvo-update-");
    return n;
  }

  TempDir tmp;
  TestPKI pki{tmp};
  FakeMac mac{tmp};
  std::mutex mu;
  std::vector<std::string> logs;
  std::string body = std::string(300'000, 'd');  // more than one 256 KiB chunk
  std::atomic<int> evilHits{0};
  TestServer https{pki};
};

TEST_F(InstallTest, DownloadChecksSizeAndDigest) {
  const std::string d = sha256(body);
  struct Case {
    const char* name;
    int64_t bytes;
    std::string digest;
    bool ok;
  } cases[] = {
      {"size and digest", 300'000, d, true},
      {"upper-case digest", 300'000, std::string(d).replace(0, 4, "ABCD").replace(0, 4, d.substr(0, 4)), true},
      {"site file: no digest, size only", 300'000, "", true},
      {"nothing to check", 0, "", true},
      {"digest mismatch", 300'000, sha256(body + "x"), false},
      {"one byte short", 300'001, d, false},
      {"one byte long", 299'999, "", false},
  };
  for (const Case& c : cases) {
    auto u = updater();
    TempDir work;
    auto path = u->download(work.path(), file("Sorvo.dmg", c.bytes, c.digest));
    EXPECT_EQ(path.has_value(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(*path, work / "Sorvo.dmg");
      EXPECT_EQ(slurp(*path), body) << c.name;
      EXPECT_EQ(u->Progress().Received, 300'000) << c.name;
    } else {
      EXPECT_TRUE(errors::Is(path.error(), errDamaged)) << c.name << ": " << path.error().message();
    }
  }
}

TEST_F(InstallTest, ADigestOfTheShortBodyDoesNotMakeItWhole) {
  body = std::string(999, 'z');
  auto u = updater();
  TempDir work;
  auto path = u->download(work.path(), file("Sorvo.dmg", 1000, sha256(body)));
  ASSERT_FALSE(path.has_value());
  EXPECT_TRUE(errors::Is(path.error(), errDamaged));
}

TEST_F(InstallTest, DownloadNamesAreReducedToAPlainFileName) {
  struct Case {
    const char* name;
    const char* saved;  // "" when refused
  } cases[] = {
      {"../x.dmg", "x.dmg"}, {"a/b/Sorvo.dmg", "Sorvo.dmg"}, {"Sorvo.dmg/", "Sorvo.dmg"},
      {"a:b.dmg", ""},       {"a\\b.dmg", ""},               {"", ""},
      {"/", ""},             {"..", ""},                     {".", ""},
  };
  for (const Case& c : cases) {
    auto u = updater();
    TempDir work;
    File f = file("Sorvo.dmg", 0);
    f.Name = c.name;
    auto path = u->download(work.path(), f);
    if (*c.saved) {
      ASSERT_TRUE(path.has_value()) << c.name << ": " << path.error().message();
      EXPECT_EQ(*path, work / c.saved);
    } else {
      ASSERT_FALSE(path.has_value()) << c.name;
      EXPECT_TRUE(errors::Is(path.error(), errBadAddress)) << c.name;
    }
  }
}

TEST_F(InstallTest, DownloadFailuresSayWhatWentWrong) {
  auto u = updater();
  TempDir work;
  auto missing = u->download(work.path(), file("missing.dmg", 10));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "새 버전을 내려받을 수 없습니다. (응답 404)");

  for (const char* name : {"cut.dmg", "headers-only.dmg"}) {
    auto cut = u->download(work.path(), file(name, 1000));
    ASSERT_FALSE(cut.has_value()) << name;
    EXPECT_TRUE(errors::Is(cut.error(), errConnectionLost)) << name << ": " << cut.error().message();
  }

  File offline = file("Sorvo.dmg", 10);
  u->host.testTLS->connectTo = {"dl.sorvo.app:443:127.0.0.1:1"};
  auto down = u->download(work.path(), offline);
  ASSERT_FALSE(down.has_value());
  EXPECT_TRUE(down.error().message().starts_with("새 버전을 내려받을 수 없습니다. 인터넷 연결을 확인하세요. (")) << down.error().message();

  File plainHTTP = offline;
  plainHTTP.URL = "http://dl.sorvo.app/sorvo/files/Sorvo.dmg";
  EXPECT_TRUE(errors::Is(u->download(work.path(), plainHTTP).error(), errBadAddress));
}

TEST_F(InstallTest, ADownloadRedirectedOffTheHostListIsRefused) {
  auto u = updater();
  TempDir work;
  auto path = u->download(work.path(), file("redirect.dmg", 10));
  ASSERT_FALSE(path.has_value());
  EXPECT_TRUE(errors::Is(path.error(), errBadAddress)) << path.error().message();
  EXPECT_EQ(evilHits, 0);
}

TEST_F(InstallTest, ApplyStagesAVerifiedCopyAndHandsOverToTheScript) {
  auto u = updater();
  TempDir work;
  ASSERT_EQ(u->apply(kPlan, work / "Sorvo.dmg", work.path()), errors::Error{});
  const std::string mnt = work / "mnt", staged = mac.apps + "/.Sorvo-update-" + std::to_string(::getpid()) + ".app";
  std::vector<std::string> want = {
      "codesign -dv --verbose=2 " + mac.bundle,
      "hdiutil attach -nobrowse -readonly -noautoopen -mountpoint " + mnt + " " + work / "Sorvo.dmg",
      "ditto " + mnt + "/Sorvo.app " + staged,
      "codesign --verify --deep --strict " + staged,
      "codesign -dv --verbose=2 " + staged,
      "spctl --assess --type execute " + staged,
      "hdiutil detach -force " + mnt,
  };
  EXPECT_EQ(mac.calls(), want);
  EXPECT_EQ(slurp(staged + "/Contents/MacOS/sorvo"), "new");
  ASSERT_EQ(mac.started.size(), 1u);
  EXPECT_EQ(mac.started[0].at(0), "/bin/sh");
  EXPECT_EQ(mac.started[0].at(1), "-c");
  EXPECT_EQ(mac.started[0].at(2), swapScript(::getpid(), mac.bundle, staged, work.path()));
}

TEST_F(InstallTest, AnUnverifiedCopyIsDeletedAndNeverStarted) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;  // the message
  } cases[] = {
      {"another team's signature", [&] { std::ofstream(mac.imageApp + "/Contents/team") << "EVILTEAM"; },
       errSignature.message()},
      {"unsigned copy", [&] { std::ofstream(mac.imageApp + "/Contents/team", std::ios::trunc); }, errSignature.message()},
      {"signature invalid", [&] { mac.failing = {"codesign --verify"}; }, errSignature.message()},
      {"assessment refused", [&] { mac.failing = {"spctl"}; }, errSignature.message()},
      {"copy failed", [&] { mac.failing = {"ditto"}; }, "새 버전을 준비할 수 없습니다: ditto failed"},
      {"no program in the image", [&] { mac.emptyImage = true; }, errNoProgram.message()},
      // The checks would judge the link's target; the swap would move in the link.
      {"the app is a link to a signed bundle elsewhere",
       [&] {
         const std::string real = mac.tmp / "elsewhere/Sorvo.app";
         fs::create_directories(mac.tmp / "elsewhere");
         fs::rename(mac.imageApp, real);
         fs::create_directory_symlink(real, mac.imageApp);
       },
       errDamaged.message()},
      {"an absolute link inside",
       [&] {
         fs::remove(mac.imageApp + "/Contents/MacOS/sorvo");
         fs::create_symlink("/bin/sh", mac.imageApp + "/Contents/MacOS/sorvo");
       },
       errDamaged.message()},
      {"a relative link climbing out",
       [&] { fs::create_symlink("../../../../Applications", mac.imageApp + "/Contents/Resources"); },
       errDamaged.message()},
      // Spelled inside, but x/y/s is Contents itself, so this leads two levels up.
      {"a link climbing out through another link",
       [&] {
         fs::create_directories(mac.imageApp + "/Contents/x/y");
         fs::create_directory_symlink("../..", mac.imageApp + "/Contents/x/y/s");
         fs::create_symlink("x/y/s/../../..", mac.imageApp + "/Contents/escape");
       },
       errDamaged.message()},
      {"a link loop", [&] { fs::create_symlink("loop", mac.imageApp + "/Contents/loop"); }, errDamaged.message()},
      // A signed older release of ours would otherwise install as a downgrade.
      {"an older version than announced",
       [&] { mac.tmp.file("image/Sorvo.app/Contents/Info.plist", infoPlist("<key>CFBundleShortVersionString</key><string>1.0</string>")); },
       errDamaged.message()},
      {"a newer version than announced",
       [&] { mac.tmp.file("image/Sorvo.app/Contents/Info.plist", infoPlist("<key>CFBundleShortVersionString</key><string>2.3.0</string>")); },
       errDamaged.message()},
      {"no version", [&] { mac.tmp.file("image/Sorvo.app/Contents/Info.plist", infoPlist("")); }, errDamaged.message()},
      {"no Info.plist", [&] { fs::remove(mac.imageApp + "/Contents/Info.plist"); }, errDamaged.message()},
  };
  for (const Case& c : cases) {
    mac.failing.clear();
    mac.emptyImage = false;
    mac.resetImage();
    mac.started.clear();
    c.arrange();
    auto u = updater();
    TempDir work;
    errors::Error err = u->apply(kPlan, work / "Sorvo.dmg", work.path());
    EXPECT_EQ(err.message(), c.error) << c.name;
    EXPECT_TRUE(mac.started.empty()) << c.name;
    EXPECT_FALSE(exists(mac.apps + "/.Sorvo-update-" + std::to_string(::getpid()) + ".app")) << c.name;
    EXPECT_EQ(slurp(mac.bundle + "/Contents/MacOS/sorvo"), "old") << c.name;
    EXPECT_EQ(mac.calls().back(), "hdiutil detach -force " + work / "mnt") << c.name;
  }
}

TEST_F(InstallTest, TheBundleMustCarryTheAnnouncedVersionAndBeNewer) {
  struct Case {
    const char* plist;
    const char* planned;
    bool ok;
  } cases[] = {
      {"<key>CFBundleShortVersionString</key><string>2.2</string>", "2.2.0", true},
      {"<key>CFBundleVersion</key><string>2.2.0</string>", "2.2.0", true},
      {"<key>CFBundleShortVersionString</key><string>2.2.0</string><key>CFBundleVersion</key><string>220</string>",
       "2.2.0", true},
      {"<key>CFBundleShortVersionString</key><string>2.2.0-beta</string>", "2.2.0", false},
      // The version running now (2.1.3), even when that is what was announced.
      {"<key>CFBundleShortVersionString</key><string>2.1.3</string>", "2.1.3", false},
  };
  for (const Case& c : cases) {
    mac.resetImage();
    tmp.file("image/Sorvo.app/Contents/Info.plist", infoPlist(c.plist));
    mac.started.clear();
    auto u = updater();
    TempDir work;
    Plan plan = kPlan;
    plan.Version = c.planned;
    errors::Error err = u->apply(plan, work / "Sorvo.dmg", work.path());
    EXPECT_EQ(err.ok(), c.ok) << c.plist << ": " << err.message();
    EXPECT_EQ(mac.started.size(), c.ok ? 1u : 0u) << c.plist;
    if (!c.ok) {
      EXPECT_TRUE(errors::Is(err, errDamaged)) << c.plist;
    }
  }
}

TEST_F(InstallTest, AnImageThatDoesNotMountIsNeitherCopiedNorDetached) {
  mac.failing = {"hdiutil attach"};
  auto u = updater();
  TempDir work;
  EXPECT_EQ(u->apply(kPlan, work / "Sorvo.dmg", work.path()).message(), "내려받은 파일을 열 수 없습니다: hdiutil attach failed");
  EXPECT_EQ(mac.calls().size(), 2u);  // the team query and the attach
}

TEST_F(InstallTest, WithoutSelfReplacementThereIsNoPlanAndApplyFailsCleanly) {
  const std::vector<File> downloads = {file("Sorvo.dmg", 10)};
  auto mac = updater(true);
  auto plan = makePlan(*mac, downloads, "2.2.0");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->Kind, "macos-dmg");
  EXPECT_EQ(plan->Version, "2.2.0");
  EXPECT_EQ(plan->File.Name, "Sorvo.dmg");

  auto linux = updater(false);
  EXPECT_FALSE(makePlan(*linux, downloads, "2.2.0").has_value());
  TempDir work;
  EXPECT_TRUE(errors::Is(linux->apply(kPlan, work / "Sorvo.dmg", work.path()), errCannotSelfUpdate));
  EXPECT_EQ(this->mac.calls().size(), 1u);  // only the first plan's team query
}

TEST_F(InstallTest, APlanNeedsABundleATeamAWritableFolderAndADiskImage) {
  const std::vector<File> good = {{.OS = "windows", .Name = "Sorvo.zip", .URL = "u", .Bytes = 1, .SHA256 = ""},
                                  {.OS = "MacOS", .Name = "Sorvo-2.2.0.DMG", .URL = "u2", .Bytes = 1, .SHA256 = ""}};
  auto u = updater();
  auto plan = makePlan(*u, good, "2.2.0");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->File.URL, "u2");
  EXPECT_FALSE(makePlan(*u, {{.OS = "macos", .Name = "Sorvo.zip", .URL = "u", .Bytes = 1, .SHA256 = ""}}, "2.2.0"));

  auto bare = updater();
  bare->host.executable = tmp.file("bin/sorvo");
  EXPECT_EQ(bare->appBundlePath(), "");
  EXPECT_FALSE(makePlan(*bare, good, "2.2.0"));

  auto relative = updater();
  relative->host.startDir = mac.apps;
  relative->host.executable = "./Sorvo.app/Contents/MacOS/sorvo";
  EXPECT_EQ(relative->appBundlePath(), mac.bundle);

  std::ofstream(mac.bundle + "/Contents/team", std::ios::trunc);
  EXPECT_FALSE(makePlan(*u, good, "2.2.0"));  // TeamIdentifier=not set
}

// Not in the fixture: the child is forked while no server thread runs.
TEST(DirWritable, NeedsAFolderItCanWriteTo) {
  TempDir tmp;
  const std::string apps = tmp.dir("Applications"), open = tmp.dir("open");
  EXPECT_TRUE(dirWritable(apps));
  EXPECT_TRUE(fs::is_empty(apps));  // the probe leaves nothing behind
  EXPECT_FALSE(dirWritable(tmp / "missing"));
  // As a user who may enter but not write the folder (root may write anywhere).
  ::chmod(tmp.path().c_str(), 0711);
  ::chmod(open.c_str(), 0777);
  ::chmod(apps.c_str(), 0555);
  const std::string seen = clean::testing::inChild(
      [&] { return std::string(dirWritable(apps) ? "w" : "-") + (dirWritable(open) ? "w" : "-"); }, true);
  ::chmod(apps.c_str(), 0755);
  EXPECT_EQ(seen, "-w");
}

TEST_F(InstallTest, InstallWithoutAnUpdateRefusesAndCanBeAskedAgain) {
  auto u = updater();
  for (int i = 0; i < 2; ++i) {
    auto r = u->Install([](const std::string&) { return errors::Error{}; }, [] {});
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(errors::Is(r.error(), errNoUpdate));
  }
}

}  // namespace
}  // namespace sorvo::update

namespace sorvo::update {
namespace {

// Install as the server calls it, with the check answered by a real feed.
class InstallFlowTest : public InstallTest {
 protected:
  std::unique_ptr<Updater> checked(const std::string& digest, bool selfReplace = true, bool debug = false) {
    https.routes().Get("/sorvo/update.json", [this, digest](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"app":"sorvo","version":"2.2.0","notes":"https://sorvo.app/notes",
        "files":[{"os":"macos","file":"files/Sorvo.dmg","size":300000,"sha256":")" + digest + R"("}]})",
                      "application/json");
    });
    auto u = updater(selfReplace);
    if (debug) u = Updater::New("2.1.3", [](const char* n) { return std::string(n) == "SORVO_UPDATE_URL" ? "http://127.0.0.1:1/" : ""; },
                                std::move(u->host));
    u->FeedURL = https.url("/sorvo/update.json");
    u->CheckURL = https.url("/nothing", "sorvo.app");
    u->DataDir = tmp / "data";
    u->Check();
    return u;
  }
  // Waits (boundedly) until the stage is no longer "downloading"/"installing".
  Progress settled(Updater& u) {
    for (int i = 0; i < 500; ++i) {
      Progress p = u.Progress();
      if (p.Stage == "error" || p.Stage == "restarting") return p;
      std::this_thread::sleep_for(20ms);
    }
    return u.Progress();
  }
  std::vector<std::string> opened;
  std::atomic<int> quits{0};
  std::function<errors::Error(const std::string&)> open = [this](const std::string& url) {
    opened.push_back(url);
    return errors::Error{};
  };
  std::function<void()> quit = [this] { quits++; };
};

TEST_F(InstallFlowTest, WithAPlanItInstallsInTheBackgroundAndQuits) {
  auto u = checked(sha256(body));
  ASSERT_TRUE(u->Info().Auto);
  auto r = u->Install(open, quit);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r);
  EXPECT_EQ(opened, std::vector<std::string>{"https://sorvo.app/notes"});
  EXPECT_EQ(settled(*u).Stage, "restarting");
  EXPECT_EQ(u->Progress().Received, 300'000);
  EXPECT_EQ(u->Progress().Total, 300'000);
  ASSERT_EQ(mac.started.size(), 1u);
  EXPECT_EQ(workFolders(), 1);  // left for the swap script
  for (int i = 0; i < 200 && quits == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(quits, 1);
  // The swap script now waits for us to exit: a second request must not
  // start a run that would replace the staged copy under it.
  EXPECT_TRUE(u->Install(open, quit).value());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(u->Progress().Stage, "restarting");
  EXPECT_EQ(mac.started.size(), 1u);
}

TEST_F(InstallFlowTest, AFailedRunEndsInTheErrorStageAndCleansUp) {
  auto u = checked(sha256(body + "tampered"));
  ASSERT_TRUE(u->Install(open, quit).value());
  Progress p = settled(*u);
  EXPECT_EQ(p.Stage, "error");
  EXPECT_EQ(p.Error, "내려받은 파일이 손상되었습니다. 다시 시도하세요.");
  EXPECT_EQ(workFolders(), 0);
  EXPECT_TRUE(mac.started.empty());
  EXPECT_EQ(quits, 0);
  // busy was released: a new request starts a new run.
  ASSERT_TRUE(u->Install(open, quit).value());
  EXPECT_EQ(settled(*u).Stage, "error");
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(InstallFlowTest, WithoutAPlanItOpensTheNotesAndQuits) {
  auto u = checked(sha256(body), false);
  ASSERT_TRUE(u->Info().Available);
  ASSERT_FALSE(u->Info().Auto);
  auto r = u->Install(open, quit);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(*r);
  EXPECT_EQ(opened, std::vector<std::string>{"https://sorvo.app/notes"});
  EXPECT_EQ(quits, 0);  // not at once
  for (int i = 0; i < 100 && quits == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(quits, 1);
  // Still busy until the program ends: a second request starts nothing.
  EXPECT_TRUE(u->Install(open, quit).value());
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(InstallFlowTest, InDebugModeTheNotesAreOnlyLogged) {
  auto u = checked(sha256(body), false, true);
  ASSERT_TRUE(u->debug());
  ASSERT_TRUE(u->Info().Available);
  EXPECT_FALSE(u->Install(open, quit).value());
  EXPECT_TRUE(opened.empty());
  std::lock_guard lock(mu);
  EXPECT_NE(std::find(logs.begin(), logs.end(), "시험: 업데이트 내역 페이지를 열지 않음(https://sorvo.app/notes)"), logs.end());
}

TEST_F(InstallFlowTest, TheDevelopmentBuildIsToldButNeverGetsAPlan) {
  auto u = checked(sha256(body));
  auto dev = Updater::New("dev", [](const char*) { return std::string(); }, u->host);
  dev->FeedURL = u->FeedURL;
  dev->CheckURL = u->CheckURL;
  dev->DataDir = u->DataDir;
  dev->Check();
  EXPECT_TRUE(dev->Info().Available);
  EXPECT_FALSE(dev->Info().Auto);
}

// The swap script in the real shell, on paths made to break careless quoting.
TEST(SwapScript, SwapsTheBundleWhateverItsPathHolds) {
  TempDir tmp;
  const std::string odd = tmp.dir("it's $HOME `x` a\nb \"q\"");
  const std::string app = odd + "/Sorvo.app", staged = odd + "/.Sorvo-update-1.app", work = tmp.dir("work $1");
  tmp.file("bin/open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\n");
  ::chmod((tmp / "bin/open").c_str(), 0755);
  auto swap = [&](bool staged_exists, bool oldTaken = false) {
    fs::remove_all(app);
    fs::remove_all(staged);
    fs::create_directories(app);
    std::ofstream(app + "/v") << "old";
    if (staged_exists) {
      fs::create_directories(staged);
      std::ofstream(staged + "/v") << "new";
    }
    fs::create_directories(work);
    // A process that has already ended, so the script does not wait.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string old = app + ".old-" + std::to_string(gone);
    fs::remove_all(old);
    // A file where the backup goes: the bundle cannot be moved aside.
    if (oldTaken) std::ofstream(old) << "in the way";
    const std::string script = "PATH='" + tmp.path() + "/bin':\"$PATH\"\n" + swapScript(gone, app, staged, work);
    proc::Output out = proc::Run({.tool = "/bin/sh", .args = {"-c", script}, .limit = 30s, .withStderr = true});
    EXPECT_TRUE(out.succeeded()) << out.out;
    EXPECT_EQ(exists(old), oldTaken);
  };

  swap(true);
  EXPECT_EQ(slurp(app + "/v"), "new");
  EXPECT_FALSE(exists(staged));
  EXPECT_FALSE(exists(work));
  EXPECT_EQ(slurp(tmp / "bin/opened"), app);

  // The new copy cannot be moved in: the old bundle comes back.
  swap(false);
  EXPECT_EQ(slurp(app + "/v"), "old");
  EXPECT_FALSE(exists(work));

  // The bundle cannot be moved aside: it stays, and the copy that can never
  // be moved in is not left hidden beside it.
  swap(true, true);
  EXPECT_EQ(slurp(app + "/v"), "old");
  EXPECT_FALSE(exists(staged));
  EXPECT_FALSE(exists(work));
}

}  // namespace
}  // namespace sorvo::update
