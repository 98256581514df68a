// sorvo-demohome-mac DIR: fills the new or empty folder DIR with a small,
// realistic fake macOS home, so that "sorvo -os darwin -home DIR" shows
// every macOS junk rule at work: caches of installed and removed apps and of
// browsers, web caches, logs, old temporary files, developer caches,
// leftovers of removed apps (some sandboxed, one with saved games), damaged
// preferences, launch jobs of every status (broken ones in both
// property-list encodings), dangling
// Homebrew links and a filled Trash. It also places data that must never be
// offered (the system's, shared frameworks', protected folders, hidden
// files), and Korean banking security programs: products of the table, files
// only their makers' markers tell, makers' folders (one empty), drivers,
// installers in Downloads and the user's certificate folder NPKI, which
// nothing touches; and third-party apps with what they left in ~/Library,
// for the uninstaller.
//
// The tree is the same on every run; only the "recent" files carry the time
// of the run, while old ones carry fixed dates in the past.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tools/sized_file.h"

namespace {

namespace fs = std::filesystem;

// ---- Property lists, written in either encoding ----

struct PValue;
using PDict = std::vector<std::pair<std::string, PValue>>;
using PArray = std::vector<PValue>;

struct PValue {
  std::variant<std::string, int64_t, bool, PArray, PDict> v;
};

PValue str(std::string s) { return {std::move(s)}; }
PValue arr(std::vector<std::string> items) {
  PArray a;
  for (std::string& s : items) a.push_back(str(std::move(s)));
  return {std::move(a)};
}

std::string xmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

void writeXML(const PValue& value, std::string& out, int depth) {
  const std::string pad(static_cast<size_t>(depth), '\t');
  if (auto* s = std::get_if<std::string>(&value.v)) {
    out += pad + "<string>" + xmlEscaped(*s) + "</string>\n";
  } else if (auto* i = std::get_if<int64_t>(&value.v)) {
    out += pad + "<integer>" + std::to_string(*i) + "</integer>\n";
  } else if (auto* b = std::get_if<bool>(&value.v)) {
    out += pad + (*b ? "<true/>\n" : "<false/>\n");
  } else if (auto* a = std::get_if<PArray>(&value.v)) {
    out += pad + "<array>\n";
    for (const PValue& e : *a) writeXML(e, out, depth + 1);
    out += pad + "</array>\n";
  } else {
    out += pad + "<dict>\n";
    for (const auto& [k, e] : std::get<PDict>(value.v)) {
      out += pad + "\t<key>" + xmlEscaped(k) + "</key>\n";
      writeXML(e, out, depth + 1);
    }
    out += pad + "</dict>\n";
  }
}

std::string xmlPlist(const PDict& dict) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  writeXML({dict}, out, 0);
  return out + "</plist>\n";
}

// The binary encoding ("bplist00"): every value is one object, referred to
// by its number; an offset table and a trailer close the file. Texts here
// are ASCII.
class BinaryPlist {
 public:
  std::string encode(const PDict& top) {
    add({top});
    const uint64_t count = objects_.size();
    refSize_ = count < 256 ? 1 : 2;
    std::string body = "bplist00";
    std::vector<uint64_t> offsets;
    for (const PValue* v : objects_) {
      offsets.push_back(body.size());
      body += encodeObject(*v);
    }
    const uint64_t tableAt = body.size();
    const int offSize = tableAt < 256 ? 1 : tableAt < 65536 ? 2 : 4;
    for (uint64_t off : offsets) body += bigEndian(off, offSize);
    body += std::string(6, '\0');
    body += static_cast<char>(offSize);
    body += static_cast<char>(refSize_);
    body += bigEndian(count, 8) + bigEndian(0, 8) + bigEndian(tableAt, 8);
    return body;
  }

 private:
  static std::string bigEndian(uint64_t n, int bytes) {
    std::string out(static_cast<size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i, n >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(n & 0xFF);
    return out;
  }

  // Numbers the value and everything inside it, depth first.
  size_t add(const PValue& v) {
    // Containers keep the values they own; the top one is copied in.
    if (objects_.empty()) {
      top_ = v;
      objects_.push_back(&top_);
    } else {
      objects_.push_back(&v);
    }
    const size_t id = objects_.size() - 1;
    const PValue& self = *objects_[id];
    if (auto* a = std::get_if<PArray>(&self.v)) {
      for (const PValue& e : *a) refs_[&self].push_back(add(e));
    } else if (auto* d = std::get_if<PDict>(&self.v)) {
      std::vector<size_t> keyRefs, valueRefs;
      for (const auto& [k, e] : *d) {
        keys_.push_back({k});
        keyRefs.push_back(add(keys_.back()));
        valueRefs.push_back(add(e));
      }
      keyRefs.insert(keyRefs.end(), valueRefs.begin(), valueRefs.end());
      refs_[&self] = keyRefs;
    }
    return id;
  }

  static std::string marker(int type, uint64_t count) {
    if (count < 15) return std::string(1, static_cast<char>(type << 4 | static_cast<int>(count)));
    return std::string(1, static_cast<char>(type << 4 | 0xF)) + intObject(static_cast<int64_t>(count));
  }

  static std::string intObject(int64_t n) {
    const auto u = static_cast<uint64_t>(n);
    if (n >= 0 && n < 256) return "\x10" + bigEndian(u, 1);
    if (n >= 0 && n < 65536) return "\x11" + bigEndian(u, 2);
    if (n >= 0 && n < (int64_t{1} << 32)) return "\x12" + bigEndian(u, 4);
    return "\x13" + bigEndian(u, 8);
  }

  std::string encodeObject(const PValue& v) {
    if (auto* s = std::get_if<std::string>(&v.v)) return marker(0x5, s->size()) + *s;
    if (auto* i = std::get_if<int64_t>(&v.v)) return intObject(*i);
    if (auto* b = std::get_if<bool>(&v.v)) return *b ? "\x09" : "\x08";
    const std::vector<size_t>& refs = refs_[&v];
    const bool isArray = std::holds_alternative<PArray>(v.v);
    std::string out = marker(isArray ? 0xA : 0xD, isArray ? refs.size() : refs.size() / 2);
    for (size_t r : refs) out += bigEndian(r, refSize_);
    return out;
  }

  PValue top_;
  std::vector<const PValue*> objects_;
  std::deque<PValue> keys_;  // a deque, so that the objects' pointers into it stay valid
  std::map<const PValue*, std::vector<size_t>> refs_;
  int refSize_ = 1;
};

// ---- The tree ----

class Home {
 public:
  explicit Home(fs::path root) : root_(std::move(root)) {}

  const fs::path& root() const { return root_; }
  std::string at(const std::string& rel) const { return (root_ / rel).string(); }

  // A file of bytes bytes (a repeating pattern, so that it is stored as data).
  void file(const std::string& rel, size_t bytes, std::time_t when = kOld) {
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>('a' + (i * 7 + rel.size()) % 26);
    write(rel, text, when);
  }

  void write(const std::string& rel, const std::string& text, std::time_t when = kOld) {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + p.string());
    touch(rel, when);
  }

  void dir(const std::string& rel) { fs::create_directories(root_ / rel); }

  // A file of apparent bytes of which only allocated are on disk.
  void sized(const std::string& rel, off_t apparent, off_t allocated, std::time_t when = kOld) {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    if (!sorvo::demo::writeSized(p.string(), apparent, allocated)) throw std::runtime_error("cannot write " + p.string());
    touch(rel, when);
  }

  void link(const std::string& target, const std::string& rel) {
    fs::create_directories((root_ / rel).parent_path());
    fs::create_symlink(target, root_ / rel);
  }

  void xml(const std::string& rel, const PDict& dict) { write(rel, xmlPlist(dict)); }
  void binary(const std::string& rel, const PDict& dict) { write(rel, BinaryPlist().encode(dict)); }

  // An application bundle with its Info.plist and executable.
  void app(const std::string& name, const std::string& id) { bundle("Applications/" + name + ".app", id); }

  // The same anywhere: rel ends in ".app".
  void bundle(const std::string& rel, const std::string& id) {
    const std::string name = fs::path(rel).stem().string();
    const std::string base = rel + "/Contents/";
    xml(base + "Info.plist", {{"CFBundleIdentifier", str(id)},
                              {"CFBundleName", str(name)},
                              {"CFBundleExecutable", str(name)},
                              {"CFBundlePackageType", str("APPL")}});
    write(base + "MacOS/" + name, "#!/bin/sh\n");
  }

  // Sets the modification time of rel and of every folder on the way to it
  // below the root, so that old things stay old as a whole.
  void touch(const std::string& rel, std::time_t when) const {
    const timespec ts[2] = {{when, 0}, {when, 0}};
    for (fs::path p = root_ / rel; p != root_ && p.has_relative_path(); p = p.parent_path())
      ::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW);
  }

  // 2024-01-15, long before any run of this tool.
  static constexpr std::time_t kOld = 1705276800;

 private:
  fs::path root_;
};

const std::time_t kNow = std::time(nullptr);

void installedApps(Home& h) {
  h.app("Slack", "com.tinyspeck.slackmacgap");
  h.app("Spotify", "com.spotify.client");
  h.app("zoom.us", "us.zoom.xos");
  h.app("Visual Studio Code", "com.microsoft.VSCode");
  h.app("Discord", "com.hnc.Discord");
  h.app("KakaoTalk", "com.kakao.KakaoTalkMac");
  h.app("Google Chrome", "com.google.Chrome");
  h.app("Firefox", "org.mozilla.firefox");
  h.app("Notion", "notion.id");
  h.app("Figma", "com.figma.Desktop");
}

void caches(Home& h) {
  const std::string c = "Library/Caches/";
  h.file(c + "com.spotify.client/Data/00/3a/9f1c", 900'000);
  h.file(c + "com.spotify.client/Data/01/7b/22e0", 450'000);
  h.file(c + "com.tinyspeck.slackmacgap/Cache.db", 320'000);
  h.file(c + "us.zoom.xos/data/avatar.jpg", 180'000);
  h.file(c + "com.microsoft.VSCode.ShipIt/update.zip", 1'200'000);
  h.file(c + "com.hnc.Discord/Cache.db", 140'000);
  h.file(c + "com.kakao.KakaoTalkMac/profile/thumb.png", 260'000);
  h.file(c + "com.figma.Desktop/fsCachedData/1", 90'000);
  h.file(c + "com.removedcorp.PhotoMagic/previews/1.jpg", 700'000);
  h.file(c + "thumbnail-cache.db", 64'000);
  // The system's, the daemons', this program's and reserved caches stay.
  h.file(c + "com.apple.nsurlsessiond/Downloads/x", 50'000);
  h.file(c + "cloudd/db", 40'000);
  h.file(c + "kr.sorvo.app/state", 8'000);
  h.file(c + "CloudKit/records", 30'000);
  // Browsers.
  h.file(c + "com.apple.Safari/Cache.db", 2'100'000);
  h.file(c + "Google/Chrome/Default/Cache/Cache_Data/f_000001", 1'500'000);
  h.file(c + "Firefox/Profiles/x1y2z3.default-release/cache2/entries/AB12", 800'000);
  h.file(c + "com.naver.Whale/Cache.db", 300'000);
  // Developer tools.
  h.file(c + "Homebrew/downloads/wget--1.21.tar.gz", 1'700'000);
  h.file(c + "go-build/3f/3fa1-d", 260'000);
  h.file(c + "pip/http/7/a/b", 410'000);
  h.file(c + "com.apple.dt.Xcode/Cache.db", 520'000);
  h.file(c + "org.swift.swiftpm/repositories/swift-log/HEAD", 90'000);
}

void applicationSupport(Home& h) {
  const std::string s = "Library/Application Support/";
  // Updaters' downloads.
  h.file(s + "Caches/notion-updater/pending/Notion-2.4.zip", 1'100'000);
  // Web-engine caches of installed apps; their own data is never offered.
  for (const char* app : {"Slack", "discord", "Code"}) {
    const std::string a = s + app + "/";
    h.file(a + "Cache/Cache_Data/data_1", 600'000);
    h.file(a + "Code Cache/js/index", 300'000);
    h.file(a + "GPUCache/data_0", 120'000);
    h.file(a + "Local Storage/leveldb/000003.log", 20'000);
    h.file(a + "settings.json", 2'000);
  }
  // Chrome's profile caches (the browser rule) and its bookmarks (never).
  h.file(s + "Google/Chrome/Default/Code Cache/js/index", 700'000);
  h.file(s + "Google/Chrome/Default/Service Worker/ScriptCache/1", 200'000);
  h.file(s + "Google/Chrome/GrShaderCache/data_0", 150'000);
  h.file(s + "Google/Chrome/Default/Bookmarks", 12'000);
  // Leftovers of removed apps.
  h.file(s + "com.removedcorp.PhotoMagic/Library.db", 900'000);
  h.file(s + "PhotoMagic/Presets/warm.preset", 40'000);  // named like the product: joins its leftovers
  h.file(s + "com.oldchat.Messenger/Code Cache/js/index", 350'000);
  h.file(s + "com.oldchat.Messenger/messages.db", 500'000);
  h.file(s + "com.gamestudio.SpaceRace/Saves/slot1.sav", 120'000);  // user data: a caution note
  h.file(s + "com.getdropbox.dropbox/instance1/config.db", 80'000);
  h.file(s + "com.recent.Tracker/state.db", 60'000, kNow);  // used this week: a caution note
  // Never offered: protected, the system's, shared frameworks', unclaimed names.
  h.file(s + "MobileSync/Backup/0000/Manifest.db", 300'000);
  h.file(s + "AddressBook/AddressBook-v22.abcddb", 90'000);
  h.file(s + "com.apple.sharedfilelist/list.sfl2", 10'000);
  h.file(s + "io.sentry/envelopes/1", 20'000);
  h.file(s + "CrashReporter/Intervals.plist", 4'000);
  h.file(s + "OldTool/config", 8'000);
}

void preferences(Home& h) {
  const std::string p = "Library/Preferences/";
  h.xml(p + "com.spotify.client.plist", {{"app.autostart-mode", str("off")}, {"windowWidth", {int64_t{1200}}}});
  h.binary(p + "com.tinyspeck.slackmacgap.plist", {{"SlackNoAutoUpdates", {true}}, {"ZoomLevel", {int64_t{1}}}});
  h.binary(p + "com.removedcorp.PhotoMagic.plist",
           {{"LastLibrary", str("~/Pictures/PhotoMagic Library")}, {"Launches", {int64_t{412}}}});
  h.binary(p + "ByHost/com.removedcorp.PhotoMagic.4F2B6C1D-8E3A-4B5C-9D7E-1A2B3C4D5E6F.plist",
           {{"DisplayProfile", str("Color LCD")}});
  h.xml(p + "com.oldchat.Messenger.plist", {{"NSWindow Frame Main", str("0 0 800 600 0 0 1440 900")}});
  h.xml(p + "com.gamestudio.SpaceRace.plist", {{"difficulty", {int64_t{2}}}});
  h.xml(p + "com.dropbox.DropboxMacUpdate.plist", {{"lastCheck", {int64_t{1700000000}}}});
  h.xml(p + "com.apple.finder.plist", {{"ShowPathbar", {true}}});
  h.xml(p + ".GlobalPreferences.plist", {{"AppleLocale", str("ko_KR")}});
  // A damaged preference file of an installed app: cut off mid-way.
  h.write(
      p + "com.figma.Desktop.plist",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>windowBounds</key>\n\t<str");
}

void sandboxes(Home& h) {
  h.file("Library/Containers/com.removedcorp.PhotoMagic/Data/Library/Caches/render", 400'000);
  h.file("Library/Containers/com.oldsandbox.Notes/Data/Documents/notes.sqlite", 150'000);
  h.file("Library/Containers/com.spotify.client.helper/Data/x", 20'000);  // installed: stays
  h.file("Library/Group Containers/ABCDE12345.com.removedcorp.PhotoMagic/shared.db", 90'000);
  h.file("Library/Group Containers/group.com.apple.notes/NoteStore.sqlite", 200'000);
  h.file("Library/Saved Application State/com.removedcorp.PhotoMagic.savedState/windows.plist", 6'000);
  h.file("Library/Saved Application State/com.spotify.client.savedState/windows.plist", 6'000);
  h.file("Library/HTTPStorages/com.oldchat.Messenger/httpstorages.sqlite", 30'000);
  h.file("Library/WebKit/com.oldchat.Messenger/WebsiteData/LocalStorage/x", 40'000);
  h.file("Library/Cookies/com.oldchat.Messenger.binarycookies", 8'000);
}

void logs(Home& h) {
  h.file("Library/Logs/DiagnosticReports/Spotify-2024-01-10-101010.ips", 90'000);
  h.file("Library/Logs/DiagnosticReports/PhotoMagic-2024-01-12-121212.ips", 70'000);
  h.file("Library/Logs/Slack/main.log", 250'000);
  h.file("Library/Logs/com.removedcorp.PhotoMagic/render.log", 120'000);
  h.file("Library/Logs/install.log", 30'000);
}

void launchJobs(Home& h) {
  const std::string a = "Library/LaunchAgents/";
  // Healthy jobs: the program exists, or an inline script names no file.
  h.xml(a + "com.spotify.webhelper.plist",
        {{"Label", str("com.spotify.webhelper")},
         {"ProgramArguments", arr({h.at("Applications/Spotify.app/Contents/MacOS/Spotify"), "--helper"})},
         {"RunAtLoad", {true}}});
  h.binary(a + "com.kakao.talk.launcher.plist",
           {{"Label", str("com.kakao.talk.launcher")},
            {"Program", str(h.at("Applications/KakaoTalk.app/Contents/MacOS/KakaoTalk"))},
            {"StartInterval", {int64_t{7200}}}});
  h.xml(a + "local.backup.reminder.plist", {{"Label", str("local.backup.reminder")},
                                            {"ProgramArguments", arr({"/bin/sh", "-c", "echo remember backups"})},
                                            {"StartCalendarInterval", {PDict{{"Hour", {int64_t{9}}}}}}});
  // One of every other status and time the startup screen shows: always
  // running, switched off in its own list, empty, and a label with a space
  // that can be listed but not switched.
  h.xml(a + "org.syncthing.keepalive.plist",
        {{"Label", str("org.syncthing.keepalive")},
         {"ProgramArguments", arr({"/bin/sh", "-c", "exec syncthing serve"})},
         {"KeepAlive", {PDict{{"SuccessfulExit", {false}}}}}});
  h.xml(a + "com.spotify.updater.plist", {{"Label", str("com.spotify.updater")},
                                          {"Program", str(h.at("Applications/Spotify.app/Contents/MacOS/Spotify"))},
                                          {"Disabled", {true}},
                                          {"StartInterval", {int64_t{90}}}});
  h.xml(a + "org.empty.job.plist", {});
  h.xml(a + "My Backup Job.plist", {{"Label", str("My Backup Job")},
                                    {"ProgramArguments", arr({"/bin/sh", "-c", "echo backing up"})},
                                    {"StartInterval", {int64_t{1800}}}});
  // Broken jobs of removed programs, in both encodings.
  h.xml(a + "com.legacysync.agent.plist",
        {{"Label", str("com.legacysync.agent")},
         {"Program", str(h.at("Applications/LegacySync.app/Contents/MacOS/LegacySyncAgent"))},
         {"KeepAlive", {true}}});
  h.binary(a + "net.oldvpn.helper.plist",
           {{"Label", str("net.oldvpn.helper")},
            {"ProgramArguments", arr({"/bin/bash", h.at("Library/Application Scripts/net.oldvpn/connect.sh")})},
            {"RunAtLoad", {true}}});
  // A job whose property list was a link into an app that is gone.
  h.link(h.at("Applications/GoneCloud.app/Contents/Library/LaunchAgents/com.gonecloud.sync.plist"),
         a + "com.gonecloud.sync.plist");
  // The system-wide folder (inside the fake home): changing it needs an administrator.
  h.binary("Library/LaunchDaemons/net.oldvpn.daemon.plist",
           {{"Label", str("net.oldvpn.daemon")},
            {"Program", str("/Library/PrivilegedHelperTools/net.oldvpn.daemon")},
            {"RunAtLoad", {true}}});
  h.xml("Library/LaunchDaemons/com.kakao.updater.plist",
        {{"Label", str("com.kakao.updater")},
         {"ProgramArguments", arr({h.at("Applications/KakaoTalk.app/Contents/MacOS/KakaoTalk"), "--update"})}});
}

void programsAndTemp(Home& h) {
  h.file("opt/homebrew/Cellar/wget/1.21/bin/wget", 400'000);
  h.file("opt/homebrew/Cellar/jq/1.7/bin/jq", 300'000);
  h.link(h.at("opt/homebrew/Cellar/wget/1.21/bin/wget"), "bin/wget");
  h.link(h.at("opt/homebrew/Cellar/jq/1.7/bin/jq"), "bin/jq");
  h.link(h.at("opt/homebrew/Cellar/youtube-dl/2021.12/bin/youtube-dl"), "bin/youtube-dl");  // uninstalled formula
  h.link(h.at("opt/homebrew/Cellar/python@3.9/3.9.18/bin/python3.9"), "bin/python3.9");

  h.file("tmp/render-4821.tmp", 800'000);
  h.file("tmp/installer-cache/pkg-1.partial", 1'300'000);
  h.file("tmp/com.apple.launchd.A1b2C3/Listeners", 100);
  h.file("tmp/TemporaryItems/x", 10'000);
  h.file("tmp/.hidden-lock", 100);
  h.file("tmp/current-session.sock.txt", 50'000, kNow);  // too recent

  h.file("Library/Developer/Xcode/DerivedData/MyApp-abcdefghijkl/Build/Products/MyApp", 2'400'000);
  h.file("Library/Developer/Xcode/iOS DeviceSupport/17.2 (21C62)/Symbols/dyld", 1'800'000);
  h.file("Library/Developer/CoreSimulator/Caches/dyld/cache", 900'000);
  h.file(".npm/_cacache/content-v2/sha512/ab/cd", 500'000);
  h.file(".gradle/caches/modules-2/files-2.1/x.jar", 700'000);

  h.file(".Trash/old report.pdf", 600'000);
  h.file(".Trash/Screenshot 2024-01-02.png", 350'000);
  h.file(".Trash/Unused Project/main.c", 20'000);
  h.file(".Trash/archive.zip", 900'000);
}

void securityPrograms(Home& h) {
  // A launch job whose program is there, so the junk scan sees nothing broken.
  auto job = [&](const std::string& rel, const std::string& label, const std::string& program) {
    h.xml(rel, {{"Label", str(label)}, {"Program", str(h.at(program))}, {"RunAtLoad", {true}}});
  };
  // Veraport, installed with its uninstaller, a job, support files and a plug-in.
  h.bundle("Applications/Veraport/Veraport.app", "com.wizvera.veraport");
  h.bundle("Applications/Veraport/Uninstaller.app", "com.wizvera.veraport.uninstaller");
  job("Library/LaunchAgents/com.wizvera.veraport.plist", "com.wizvera.veraport",
      "Applications/Veraport/Veraport.app/Contents/MacOS/Veraport");
  h.file("Library/Application Support/wizvera/veraport/veraport.conf", 2'000);
  h.file("Library/Application Support/wizvera/veraport/modules/update.bin", 640'000);
  h.file("Library/Internet Plug-Ins/Veraport.plugin/Contents/MacOS/Veraport", 180'000);
  // CrossEX Service, whose uninstaller runs after the others'.
  h.bundle("Applications/CrossEX/CrossEX.app", "kr.co.iniline.crossex");
  h.bundle("Applications/CrossEX/crossex/UnInstallCrossEXService.app", "kr.co.iniline.crossex.uninstall");
  h.file("Library/Application Support/iniLINE/CrossEX/crossex.db", 90'000);
  job("Library/LaunchAgents/kr.co.iniline.crossex-service.plist", "kr.co.iniline.crossex-service",
      "Applications/CrossEX/CrossEX.app/Contents/MacOS/CrossEX");
  // nProtect, installed with a system extension: only its maker's uninstaller removes it.
  h.bundle("Applications/nProtect/nProtect Online Security V1/nProtect Online Security.app", "com.nprotect.nos");
  h.bundle("Applications/nProtect/nProtect Online Security V1/NOS/nosuninst.app", "com.nprotect.nosuninst");
  job("Library/LaunchDaemons/com.nprotect.nosintgdmn.plist", "com.nprotect.nosintgdmn",
      "Applications/nProtect/nProtect Online Security V1/nProtect Online Security.app/Contents/MacOS/"
      "nProtect Online Security");
  // AnySign4PC: only its uninstaller is left.
  h.bundle("Applications/SoftForum/Uninstaller_AnySign4PC.app", "com.softforum.anysign.uninstaller");
  // TouchEn nxKey: only its two drivers are left, listed and never removed.
  h.file("Library/Extensions/TKVHD.kext/Contents/MacOS/TKVHD", 120'000);
  h.file("Library/Extensions/TKUKMD.kext/Contents/MacOS/TKUKMD", 80'000);
  // Files only the makers' markers tell: a version the table does not know,
  // settings, and an empty maker's folder.
  h.file("Library/Application Support/wizvera/veraport-legacy/agent.bin", 300'000);
  h.file("Library/Preferences/com.raon.touchen.settings.plist", 1'200);
  h.file("Library/Caches/com.dreamsecurity.magicline/cache.db", 45'000);
  h.dir("Library/Application Support/raonsecure");
  // Installers left in Downloads, beside a download of the user's own.
  h.file("Downloads/TouchEn_nxKey_Installer_mac.pkg", 4'200'000);
  h.file("Downloads/veraport-mac-universal.dmg", 9'800'000);
  h.file("Downloads/holiday-photos.zip", 2'000'000);
  // The user's signing certificates.
  h.write("Library/Preferences/NPKI/yessign/USER/cn=Hong Gildong/signCert.der", std::string(1'500, 'c'));
  h.write("Library/Preferences/NPKI/yessign/USER/cn=Hong Gildong/signPri.key", std::string(1'200, 'k'));
}

// What the large-file finder lists, and what it must pass over.
void largeFiles(Home& h) {
  constexpr off_t MiB = 1 << 20;
  constexpr std::time_t day = 86'400;
  h.sized("Movies/Keynote rehearsal.mov", 540 * MiB, 260 * MiB, kNow - 3 * day);  // just above the allocated-size limit
  h.sized("Documents/Parallels/Windows 11.hdd", 800 * MiB, 8 * MiB);  // mostly holes: not listed
  h.sized("Pictures/Photos Library.photoslibrary/originals/clip.mov", 600 * MiB, 0);  // a library: not entered
  h.file("Downloads/Zoom.pkg", 300'000, kNow - 45 * day);
  h.file("Downloads/googlechrome.dmg", 400'000, kNow - 31 * day);
  h.file("Downloads/Slack-4.36.dmg", 350'000, kNow - 5 * day);  // too recent
  h.file("Downloads/old/Firefox 115.dmg", 500'000, kNow - 200 * day);  // in a subfolder
}

// The Apple apps the built-in-apps tool offers, with GarageBand's
// machine-wide content, their record of use, and the apps the system
// protects in its own folder.
void builtinApps(Home& h) {
  constexpr std::time_t day = 86'400;
  const struct {
    const char* name;
    const char* id;
    size_t bytes;
    std::time_t used;  // 0: never used
  } apps[] = {
      {"Pages", "com.apple.iWork.Pages", 2'400'000, kNow - 5 * day},  // recently used: not preselected
      {"Numbers", "com.apple.iWork.Numbers", 1'800'000, kNow - 200 * day},
      {"Keynote", "com.apple.iWork.Keynote", 2'100'000, 0},
      {"iMovie", "com.apple.iMovieApp", 3'000'000, kNow - 400 * day},
      {"GarageBand", "com.apple.garageband10", 1'500'000, 0},
  };
  std::string seed = "{";
  for (const auto& a : apps) {
    const std::string rel = std::string("Applications/") + a.name + ".app";
    h.bundle(rel, a.id);
    h.file(rel + "/Contents/Resources/Assets.car", a.bytes);
    if (a.used) seed += std::string(seed.size() > 1 ? ", " : "") + "\"" + rel + "\": " + std::to_string(a.used);
  }
  h.write("lastused.json", seed + "}\n", kNow);
  h.file("Library/Application Support/GarageBand/Instrument Library/Sampler/Grand Piano.exs", 900'000);
  h.file("Library/Audio/Apple Loops/Apple/01 Hip Hop/Beat.caf", 1'200'000);
  for (const char* name : {"Safari", "Mail", "Music", "Photos", "Utilities/Terminal", "Utilities/Disk Utility"})
    h.bundle(std::string("System/Applications/") + name + ".app", std::string("com.apple.") + fs::path(name).filename().string());
}

// Apps the uninstaller lists with what they left in ~/Library, beside apps
// it never lists: Apple's and Sorvo itself. Pixel and Pixel Studio share the
// start of their names and identifiers, and neither may take the other's
// data.
void uninstallerApps(Home& h) {
  const std::string l = "Library/";
  h.app("Pixel", "com.pixelworks.pixel");
  h.file(l + "Application Support/Pixel/brushes.db", 240'000);
  h.file(l + "Caches/com.pixelworks.pixel/tiles/0", 520'000);
  h.file(l + "Preferences/com.pixelworks.pixel.plist", 3'000);
  h.app("Pixel Studio", "com.pixelworks.pixelstudio");
  h.file(l + "Application Support/Pixel Studio/projects.db", 800'000);
  h.file(l + "Caches/com.pixelworks.pixelstudio/render/0", 1'400'000);
  h.file(l + "Saved Application State/com.pixelworks.pixelstudio.savedState/windows.plist", 2'000);
  // A sandboxed app: its container holds the user's documents too.
  h.app("Quill", "com.quillsoft.quill");
  h.file(l + "Containers/com.quillsoft.quill/Data/Documents/draft.txt", 60'000);
  h.file(l + "Group Containers/A1B2C3D4E5.com.quillsoft.quill/shared.db", 90'000);
  h.file(l + "HTTPStorages/com.quillsoft.quill/httpstorages.sqlite", 12'000);
  // An app in a plain folder of its own, with a helper's cache.
  h.bundle("Applications/Tunnel/Tunnel.app", "net.tunnelvpn.client");
  h.bundle("Applications/Tunnel/Tunnel.app/Contents/Library/LoginItems/Tunnel Helper.app", "net.tunnelvpn.client.helper");
  h.file(l + "Caches/net.tunnelvpn.client.helper/log.db", 150'000);
  h.file(l + "Logs/Tunnel/connect.log", 30'000);
  // Never listed.
  h.app("Xcode", "com.apple.dt.Xcode");
  h.bundle("Applications/Utilities/Disk Tool.app", "com.diskworks.tool");
  h.app("Sorvo", "kr.sorvo.app");
}

int usage() {
  std::fprintf(stderr, "usage: sorvo-demohome-mac DIR  (DIR new or empty; then: sorvo -home DIR -os darwin)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') return usage();
  try {
    const fs::path root = fs::absolute(argv[1]);
    // Never mix demo junk into a folder that holds anything, such as a real home.
    if (fs::exists(root) && (!fs::is_directory(root) || !fs::is_empty(root))) {
      std::fprintf(stderr, "sorvo-demohome-mac: %s exists and is not an empty folder\n", root.c_str());
      return 1;
    }
    fs::create_directories(root);
    Home h(fs::canonical(root));
    installedApps(h);
    caches(h);
    applicationSupport(h);
    preferences(h);
    sandboxes(h);
    logs(h);
    launchJobs(h);
    programsAndTemp(h);
    securityPrograms(h);
    largeFiles(h);
    builtinApps(h);
    uninstallerApps(h);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sorvo-demohome-mac: %s\n", e.what());
    return 1;
  }
  return 0;
}
