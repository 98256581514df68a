#pragma once
// A fake Windows system drive for the demo and the API tests, as
// `sorvo -os windows -home DIR` expects: the user "tester" with application,
// graphics, browser and developer caches, crash dumps and error reports (the
// machine's among them, which need an administrator), old and new temporary
// files, leftovers of removed programs beside the data of installed ones,
// the places the guard protects, and the files of Korean banking security
// programs (registered ones, their makers' unlisted files beside the
// certificate folders, their installers, and AhnLab's antivirus, which is
// never one of them); and the registry.json seed of the
// simulated Windows: the administrator flag, a Recycle Bin, aged and fresh
// settings keys, live and dead startup values with their approval data,
// complete and broken uninstall entries (security programs among them, and
// programs whose simulated uninstaller succeeds, fails or is missing) and
// app packages of every kind; and real shortcut files in the startup
// folders, Start menus and desktops: to programs that are there, to
// programs that are gone, and damaged ones.
//
// The layout and contents are fixed; only the modification times and key
// ages follow the clock, so that "old" stays old whenever the tree is built.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tools/demohome_files.h"
#include "tools/lnk_bytes.h"

namespace sorvo::demo {

class WindowsHomeBuilder : public DemoTree {
 public:
  WindowsHomeBuilder(std::string root, bool admin) : DemoTree(std::move(root), 1), admin_(admin) {}

  // Builds the tree and its seed; false (with what failed in error()) when a
  // file could not be written.
  bool build() {
    programs();
    caches();
    browsers();
    logs();
    temporary();
    developer();
    leftovers();
    protectedPlaces();
    userFiles();
    securityFiles();
    shortcuts();
    registry();
    uninstallerPrograms();
    text("registry.json", seed().dump(2) + "\n");
    applyAges();
    return error_.empty();
  }

 private:
  using json = nlohmann::ordered_json;

  static constexpr std::string_view kHome = "Users/tester";
  static std::string local(std::string_view rel) { return std::string(kHome) + "/AppData/Local/" + std::string(rel); }
  static std::string roaming(std::string_view rel) {
    return std::string(kHome) + "/AppData/Roaming/" + std::string(rel);
  }

  // Installed programs: their folders, and per-user data that must stay.
  void programs() {
    for (std::string_view exe :
         {"Program Files/Mozilla Firefox/firefox.exe", "Program Files/Google/Chrome/Application/chrome.exe",
          "Program Files/Notion/Notion.exe", "Program Files/Spotify/Spotify.exe",
          "Program Files (x86)/AhnLab/Safe Transaction/uninst.exe", "Program Files (x86)/IPinside/uninst.exe",
          "Program Files/Common Files/shared.dll", "Windows/notepad.exe", "Windows/System32/rundll32.exe"})
      blob(exe, 3000);
    blob(local("Programs/Microsoft VS Code/Code.exe"), 3000);
    blob(roaming("Spotify/Spotify.exe"), 3000);
    // The app packages of the seed, each in its folder below WindowsApps.
    for (std::string_view full :
         {"Microsoft.BingNews_4.55.0.0_x64__8wekyb3d8bbwe", "Microsoft.ZuneMusic_11.2312.0.0_x64__8wekyb3d8bbwe",
          "Clipchamp.Clipchamp_2.9.1.0_neutral__yxz26nhyzhsrt", "SpotifyAB.SpotifyMusic_1.230.0.0_x64__zpdnekdrzrea0",
          "Microsoft.BingWeather_4.53.0.0_x64__8wekyb3d8bbwe",
          "king.com.CandyCrushSaga_1.2550.0.0_x86__kgqvnymyfvs32"})
      blob("Program Files/WindowsApps/" + std::string(full) + "/resources.pri", 60000 + 10000 * full.size());
    // Old data of installed programs: only the installed index keeps it.
    for (std::string_view rel :
         {"Notion/settings.json", "Spotify/prefs", "Bandizip/config.ini", "Code/User/settings.json"}) {
      blob(roaming(rel), 4000);
      age(roaming(rel.substr(0, rel.find('/'))), 200);
    }
  }

  void caches() {
    fill(local("Discord/Cache"), 6, 40000);
    fill(roaming("Discord/Code Cache"), 4, 30000);
    fill(roaming("Slack/Cache/Cache_Data"), 5, 50000);
    fill(roaming("Code/CachedData"), 3, 60000);
    fill(local("Acme/Tool/GPUCache"), 2, 20000);
    fill(local("Acme/Tool/Sub/Cache"), 2, 20000);  // too deep for the scan
    dir(local("EmptyApp/Cache"));
    fill(local("D3DSCache/4f1a"), 4, 30000);
    fill(local("NVIDIA/DXCache"), 3, 50000);
    fill(local("NVIDIA/GLCache"), 2, 40000);
    fill(local("Microsoft/Windows/INetCache/IE"), 6, 20000);
  }

  void browsers() {
    const std::string chrome = local("Google/Chrome/User Data/");
    fill(chrome + "Default/Cache/Cache_Data", 8, 60000);
    fill(chrome + "Profile 1/Code Cache/js", 4, 30000);
    fill(chrome + "ShaderCache", 2, 20000);
    blob(chrome + "Default/Bookmarks", 3000);
    blob(chrome + "Default/Login Data", 4000);
    fill(local("Microsoft/Edge/User Data/Default/Cache/Cache_Data"), 6, 50000);
    fill(local("Naver/Naver Whale/User Data/Default/Cache/Cache_Data"), 4, 40000);
    fill(local("Mozilla/Firefox/Profiles/k2x9.default-release/cache2/entries"), 5, 30000);
    blob(roaming("Mozilla/Firefox/Profiles/k2x9.default-release/places.sqlite"), 9000);
  }

  void logs() {
    fill(local("CrashDumps"), 3, 90000);
    fill(local("Microsoft/Windows/WER/ReportArchive/AppCrash_notepad"), 2, 8000);
    fill(local("Microsoft/Windows/WER/ReportQueue/AppHang_explorer"), 1, 8000);
    fill("ProgramData/Microsoft/Windows/WER/ReportArchive/Kernel_141", 2, 20000);
    fill("ProgramData/Microsoft/Windows/WER/ReportQueue/Critical_svchost", 1, 9000);
  }

  void temporary() {
    fill(local("Temp/old-setup"), 4, 80000);
    blob(local("Temp/installer-5.1.msi"), 200000);
    age(local("Temp/old-setup"), 10);
    age(local("Temp/installer-5.1.msi"), 10);
    blob(local("Temp/fresh.tmp"), 5000);
    fill("Windows/Temp/cab_4412", 3, 40000);
    age("Windows/Temp/cab_4412", 20);
  }

  void developer() {
    fill(local("npm-cache/_cacache/content-v2"), 6, 30000);
    fill(local("pip/Cache/http"), 4, 40000);
    fill(local("go-build/3f"), 3, 20000);
    fill(local("Yarn/Cache/v6"), 3, 30000);
    fill(local("NuGet/v3-cache/packages"), 2, 50000);
  }

  // Data that removed programs left behind, old enough to be offered, and
  // some that is not.
  void leftovers() {
    struct Left {
      std::string rel;
      int days;
    } rows[] = {
        {roaming("OldEditor"), 120}, {local("OldEditor"), 90},          {roaming("Winamp"), 400},
        {local("SkypeClassic"), 60}, {roaming("GameSaver"), 100},       {"ProgramData/OldVendorSuite", 300},
        {roaming("RecentTool"), 10}, {roaming("{6F9A3C2B-0000}"), 300}, {roaming("Go"), 300},
    };
    for (const Left& l : rows) {
      fill(l.rel, 2, 30000);
      age(l.rel, l.days);
    }
    fill(roaming("GameSaver/Backups"), 1, 20000);
    age(roaming("GameSaver"), 100);
  }

  // Places the guard never lets the clean touch, some of them named like junk.
  void protectedPlaces() {
    fill(local("Packages/Microsoft.WindowsCalculator_8wekyb3d8bbwe/LocalCache"), 2, 10000);
    fill(roaming("Microsoft/Credentials"), 1, 500);
    fill(roaming("Microsoft/Protect/S-1-5-21"), 1, 500);
    fill(local("Microsoft/Vault/4BF4C442"), 1, 500);
    fill(local("Sorvo/Backup/2026-01-01_120000"), 1, 300);
    fill(roaming("NPKI/yessign/USER"), 1, 2000);
    age(roaming("NPKI"), 500);
  }

  void userFiles() {
    blob(std::string(kHome) + "/Documents/report.docx", 40000);
    blob(std::string(kHome) + "/Desktop/notes.txt", 400);
    blob(std::string(kHome) + "/Downloads/photos.zip", 90000);
  }

  // The files of the security programs the registry seeds below, with
  // uninstallers that are there and gone, and what their makers leave
  // behind. The simulation only records the uninstallers it runs, so each
  // that is there leaves its program installed.
  void securityFiles() {
    blob("Program Files (x86)/AhnLab/Safe Transaction/astx.dll", 60000);
    for (std::string_view exe : {"Program Files/AhnLab/V3 Lite/V3Lite.exe", "Program Files/AhnLab/V3 Lite/Uninst.exe"})
      blob(exe, 3000);
    blob("Program Files/iniLINE/CrossEX/crossex/crossex.exe", 40000);
    blob("Program Files/iniLINE/CrossEX/crossex/UnInstallCrossEXService.exe", 3000);
    blob("Program Files (x86)/Wizvera/Delfino/delfino.exe", 50000);
    blob("Program Files (x86)/Wizvera/Delfino/uninstall.exe", 3000);
    blob("Program Files (x86)/Wizvera/Common/wizvera.dll", 20000);
    fill(local("DreamSecurity/MagicLine4NX"), 3, 30000);
    blob("Program Files/printmade/printmade3.dll", 30000);
    blob(roaming("Wizvera/Delfino/delfino.ini"), 500);
    blob(roaming("Wizvera/Delfino/NPKI/yessign/USER/signCert.der"), 2000);
    blob(std::string(kHome) + "/AppData/LocalLow/NPKI/kica/USER/signCert.der", 2000);
    blob(std::string(kHome) + "/AppData/LocalLow/Interezen/IPinside LWS/config.dat", 4000);
    blob(std::string(kHome) + "/Downloads/TouchEn_nxKey_Installer_32bit.exe", 80000);
    blob(std::string(kHome) + "/Downloads/veraport-setup.msi", 60000);
  }

  // Shortcuts of the six places the broken-shortcut rule walks. Those that
  // name a drive path (C:\...) are never judged: the simulation cannot
  // examine the drive.
  void shortcuts() {
    const std::string startMenu = roaming("Microsoft/Windows/Start Menu/Programs");
    const std::string commonStartMenu = "ProgramData/Microsoft/Windows/Start Menu/Programs";
    const std::string desktop = std::string(kHome) + "/Desktop";
    const std::string publicDesktop = "Users/Public/Desktop";
    auto to = [&](const std::string& rel, const std::u16string& target) {
      text(rel, lnkbytes::environmentShortcut(target));
    };
    to(startMenu + "/Mozilla Firefox.lnk", u"%ProgramFiles%\\Mozilla Firefox\\firefox.exe");
    to(startMenu + "/Old Editor/Old Editor.lnk", u"%ProgramFiles%\\OldEditor\\editor.exe");
    text(startMenu + "/Bandizip.lnk", lnkbytes::shortcut(u"C:\\Program Files\\Bandizip\\Bandizip.exe"));
    to(startMenu + "/Startup/OldSync.lnk", u"%ProgramFiles%\\OldSync\\oldsync.exe");
    // Startup files that still work: a shortcut switched off in the startup
    // manager (its approval data below) and a plain file.
    to(startMenu + "/Startup/Notepad.lnk", u"%windir%\\notepad.exe");
    text(startMenu + "/Startup/desktop.ini", "[.ShellClassInfo]\r\n");
    to(commonStartMenu + "/StartUp/Vendor Agent.lnk", u"%ProgramFiles%\\OldVendorSuite\\agent.exe");
    to(commonStartMenu + "/Old Vendor Suite/Old Vendor Suite.lnk", u"%ProgramFiles%\\OldVendorSuite\\suite.exe");
    to(desktop + "/Winamp.lnk", u"%ProgramFiles(x86)%\\Winamp\\winamp.exe");
    to(desktop + "/Notepad.lnk", u"%windir%\\notepad.exe");
    to(publicDesktop + "/Old Viewer.lnk", u"%ProgramFiles%\\OldViewer\\viewer.exe");
    // Damaged: cut short inside the environment block, and not a shortcut at all.
    text(desktop + "/Damaged.lnk", lnkbytes::environmentShortcut(u"%ProgramFiles%\\Gone\\gone.exe").substr(0, 300));
    text(desktop + "/Not a shortcut.lnk", "This is a text file with a shortcut's name.\r\n");
  }

  // The registry of the seed, as entries of registry.json.
  void registry() {
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string approved = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
    const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const std::string uninstall32 = "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

    // Windows installs suggested apps by itself while these are on; removing
    // a built-in app turns them off after a backup.
    entry("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion", "ContentDeliveryManager", {},
          {{"SilentInstalledAppsEnabled", 1}, {"OemPreInstalledAppsEnabled", 1}, {"PreInstalledAppsEnabled", 1}});

    // Settings keys: of removed programs (aged), of a program in use lately,
    // of installed programs and of the system.
    key("HKCU", "Software\\OldEditor", 200);
    key("HKCU", "Software\\Winamp", 400);
    key("HKCU", "Software\\RecentTool", 5);
    key("HKCU", "Software\\HalfUsed", 90);
    key("HKCU", "Software\\HalfUsed\\Recent", 3);
    key("HKCU", "Software\\Notion", 90);
    key("HKCU", "Software\\Microsoft\\Windows", 900);
    key("HKCU", "Software\\Classes", 900);

    // Startup values, live and dead, and their approval data.
    str("HKCU", run, "Spotify", "\"%AppData%\\Spotify\\Spotify.exe\" /minimized");
    str("HKCU", run, "OldSync", "\"%ProgramFiles%\\OldSync\\oldsync.exe\" /background");
    str("HKCU", run, "OldHelper", "rundll32.exe \"%ProgramFiles%\\OldHelper\\helper.dll\",Start");
    str("HKCU", run, "Notepad", "%windir%\\notepad.exe");
    str("HKCU", run, "", "%ProgramFiles%\\Nothing\\nothing.exe");
    bin("HKCU", approved, "Spotify", "AgAAAAAAAAAAAAAA");
    bin("HKCU", approved, "OldSync", "AwAAAIC+8Zg3pNoB");
    str("HKCU", run, "Calculator", "%windir%\\System32\\calc.exe");
    bin("HKCU", approved, "Calculator", "AwAAAIC+8Zg3pNoB");
    str("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "FinishSetup",
        "%windir%\\System32\\cmd.exe /c echo done");
    bin("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder", "Notepad.lnk",
        "AwAAAIC+8Zg3pNoB");
    str("HKLM", run, "OldVendorAgent", "\"%ProgramFiles%\\OldVendorSuite\\agent.exe\"");
    str("HKLM", run, "SecurityHealth", "%windir%\\System32\\SecurityHealthSystray.exe");

    // Uninstall entries: complete, broken, and the kinds never judged.
    entry("HKCU", uninstall, "Notion",
          {{"DisplayName", "Notion"},
           {"Publisher", "Notion Labs, Inc"},
           {"UninstallString", "\"%ProgramFiles%\\Notion\\Uninstall Notion.exe\""},
           {"DisplayIcon", "%ProgramFiles%\\Notion\\Notion.exe,0"}});
    entry("HKCU", uninstall, "Spotify",
          {{"DisplayName", "Spotify"},
           {"Publisher", "Spotify AB"},
           {"InstallLocation", "%AppData%\\Spotify"},
           {"UninstallString", "%AppData%\\Spotify\\Spotify.exe /uninstall"},
           {"DisplayIcon", "%ProgramFiles%\\Spotify\\Spotify.exe"}});
    entry("HKLM", uninstall, "Bandizip",
          {{"DisplayName", "Bandizip"},
           {"Publisher", "Bandisoft.com"},
           {"UninstallString", "C:\\Program Files\\Bandizip\\Uninstall.exe"}});
    entry("HKLM", uninstall, "Mozilla Firefox",
          {{"DisplayName", "Mozilla Firefox (x64 ko)"},
           {"Publisher", "Mozilla"},
           {"InstallLocation", "%ProgramFiles%\\Mozilla Firefox"},
           {"UninstallString", "\"%ProgramFiles%\\Mozilla Firefox\\uninstall\\helper.exe\""},
           {"DisplayIcon", "%ProgramFiles%\\Mozilla Firefox\\firefox.exe,0"}});
    entry("HKCU", uninstall, "OldEditor",
          {{"DisplayName", "Old Editor 2.4"},
           {"Publisher", "Oldsoft"},
           {"InstallLocation", "%ProgramFiles%\\OldEditor"},
           {"UninstallString", "\"%ProgramFiles%\\OldEditor\\uninstall.exe\" /S"},
           {"DisplayIcon", "%ProgramFiles%\\OldEditor\\editor.exe"}});
    entry("HKLM", uninstall, "SkypeClassic",
          {{"DisplayName", "Skype Classic"}, {"UninstallString", "%ProgramFiles%\\Skype\\unins000.exe"}});
    entry("HKLM", uninstall, "{90160000-0011-0000-0000-0000000FF1CE}",
          {{"DisplayName", "Office Runtime"},
           {"UninstallString", "MsiExec.exe /I{90160000-0011-0000-0000-0000000FF1CE}"}},
          {{"WindowsInstaller", 1}});
    entry("HKLM", uninstall, "Driver Component",
          {{"DisplayName", "Driver Component"}, {"UninstallString", "%ProgramFiles%\\Drv\\remove.exe"}},
          {{"SystemComponent", 1}});
    entry("HKLM", uninstall, "KB5034441",
          {{"DisplayName", "Security Update KB5034441"},
           {"ParentKeyName", "OperatingSystem"},
           {"UninstallString", "%ProgramFiles%\\Updates\\remove.exe"}});
    // Korean banking security programs, installed and removed.
    entry("HKLM", uninstall32, "AhnLab Safe Transaction",
          {{"DisplayName", "AhnLab Safe Transaction"},
           {"Publisher", "AhnLab, Inc."},
           {"UninstallString", "\"%ProgramFiles(x86)%\\AhnLab\\Safe Transaction\\uninst.exe\""}});
    entry("HKLM", uninstall32, "IPinside LWS Agent",
          {{"DisplayName", "IPinside LWS Agent"},
           {"Publisher", "INTEREZEN"},
           {"UninstallString", "%ProgramFiles(x86)%\\IPinside\\uninst.exe"}});
    entry("HKLM", uninstall32, "TouchEn nxKey",
          {{"DisplayName", "TouchEn nxKey with E2E"},
           {"Publisher", "RaonSecure"},
           {"UninstallString", "%ProgramFiles(x86)%\\RaonSecure\\TouchEn nxKey\\uninstall.exe"}},
          {{"EstimatedSize", 5120}});
    entry("HKLM", uninstall32, "Veraport",
          {{"DisplayName", "Veraport"},
           {"Publisher", "Wizvera"},
           {"UninstallString", "%ProgramFiles(x86)%\\Wizvera\\Veraport20\\unins000.exe"}});
    // The connection service, whose uninstaller runs after the others', one
    // registered by its uninstaller's folder, one whose uninstaller is gone
    // while its files stay, and AhnLab's antivirus.
    entry("HKCU", uninstall, "CrossEX Service",
          {{"DisplayName", "CrossEX Service"},
           {"Publisher", "iniLINE"},
           {"InstallLocation", "%ProgramFiles%\\iniLINE\\CrossEX"},
           {"UninstallString", "\"%ProgramFiles%\\iniLINE\\CrossEX\\crossex\\UnInstallCrossEXService.exe\""}});
    entry("HKCU", uninstall, "Delfino G3",
          {{"DisplayName", "Delfino G3"},
           {"Publisher", "Wizvera"},
           {"UninstallString", "\"%ProgramFiles(x86)%\\Wizvera\\Delfino\\uninstall.exe\" /S"}});
    entry("HKCU", uninstall, "MagicLine4NX",
          {{"DisplayName", "MagicLine4NX"},
           {"Publisher", "DreamSecurity"},
           {"InstallLocation", "%LocalAppData%\\DreamSecurity\\MagicLine4NX"},
           {"UninstallString", "%LocalAppData%\\DreamSecurity\\MagicLine4NX\\uninstall.exe"}});
    entry("HKLM", uninstall, "AhnLab V3 Lite",
          {{"DisplayName", "AhnLab V3 Lite"},
           {"Publisher", "AhnLab, Inc."},
           {"UninstallString", "\"%ProgramFiles%\\AhnLab\\V3 Lite\\Uninst.exe\""}});
  }

  // Programs for the uninstaller: one whose uninstaller removes its
  // registration (a seeded run), one whose uninstaller leaves it registered,
  // and one whose uninstaller file is gone; each with data folders.
  void uninstallerPrograms() {
    const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    blob("Program Files/Acme Photo/AcmePhoto.exe", 60000);
    blob("Program Files/Acme Photo/unins000.exe", 20000);
    fill(roaming("Acme Photo"), 2, 30000);
    fill(local("AcmeSoft/Acme Photo/Thumbnails"), 3, 20000);
    fill("ProgramData/Acme Photo", 1, 10000);
    const std::string acmeCmd = "\"%ProgramFiles%\\Acme Photo\\unins000.exe\"";
    entry("HKLM", uninstall, "Acme Photo_is1",
          {{"DisplayName", "Acme Photo 3.2 (x64)"},
           {"Publisher", "AcmeSoft"},
           {"InstallLocation", "%ProgramFiles%\\Acme Photo\\"},
           {"UninstallString", acmeCmd},
           {"DisplayIcon", "%ProgramFiles%\\Acme Photo\\AcmePhoto.exe"}},
          {{"EstimatedSize", 80}});
    runs_.push_back(json{{"Command", acmeCmd}, {"DeleteKeys", {{{"Root", "HKLM"}, {"Key", uninstall + "\\Acme Photo_is1"}}}}});

    blob(local("Programs/Tidy Notes/Tidy Notes.exe"), 40000);
    blob(local("Programs/Tidy Notes/Uninstall Tidy Notes.exe"), 10000);
    fill(roaming("Tidy Notes"), 2, 15000);
    entry("HKCU", uninstall, "TidyNotes",
          {{"DisplayName", "Tidy Notes 1.4.0"},
           {"Publisher", "Tidy Labs"},
           {"InstallLocation", "%LocalAppData%\\Programs\\Tidy Notes"},
           {"UninstallString", "\"%LocalAppData%\\Programs\\Tidy Notes\\Uninstall Tidy Notes.exe\" /currentuser"}});

    blob("Program Files/PhotoFrame/PhotoFrame.exe", 30000);
    fill(roaming("PhotoFrame"), 1, 12000);
    entry("HKLM", uninstall, "PhotoFrame",
          {{"DisplayName", "PhotoFrame"},
           {"Publisher", "Frameworks Ltd"},
           {"InstallLocation", "%ProgramFiles%\\PhotoFrame"},
           {"UninstallString", "\"%ProgramFiles%\\PhotoFrame\\uninstall.exe\""},
           {"DisplayIcon", "%ProgramFiles%\\PhotoFrame\\PhotoFrame.exe"}});
  }

  json seed() const {
    json packages = json::array();
    struct Pkg {
      const char* name;
      const char* full;
      const char* publisher;
      bool nonRemovable, framework;
      int signature;
    } pkgs[] = {
        {"Microsoft.WindowsCalculator", "Microsoft.WindowsCalculator_11.2311.0.0_x64__8wekyb3d8bbwe",
         "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US", false, false, 3},
        {"Microsoft.BingNews", "Microsoft.BingNews_4.55.0.0_x64__8wekyb3d8bbwe",
         "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US", false, false, 3},
        {"Microsoft.ZuneMusic", "Microsoft.ZuneMusic_11.2312.0.0_x64__8wekyb3d8bbwe",
         "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US", false, false, 3},
        {"Clipchamp.Clipchamp", "Clipchamp.Clipchamp_2.9.1.0_neutral__yxz26nhyzhsrt",
         "CN=33F0F141-36F3-4EC2-A77D-51B53D0BA0E4", false, false, 3},
        {"SpotifyAB.SpotifyMusic", "SpotifyAB.SpotifyMusic_1.230.0.0_x64__zpdnekdrzrea0",
         "CN=453637B3-4E12-4CDF-B0D3-2A3C863BF6EF", false, false, 3},
        {"Microsoft.WindowsStore", "Microsoft.WindowsStore_22312.1401.5.0_x64__8wekyb3d8bbwe",
         "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US", true, false, 4},
        {"Microsoft.Windows.ShellExperienceHost",
         "Microsoft.Windows.ShellExperienceHost_10.0.22621.1_neutral_neutral_cw5n1h2txyewy",
         "CN=Microsoft Windows, O=Microsoft Corporation, L=Redmond, S=Washington, C=US", true, false, 4},
        {"Microsoft.VCLibs.140.00", "Microsoft.VCLibs.140.00_14.0.33519.0_x64__8wekyb3d8bbwe",
         "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US", false, true, 3},
        {"Microsoft.BingWeather", "Microsoft.BingWeather_4.53.0.0_x64__8wekyb3d8bbwe",
         "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US", false, false, 3},
        {"king.com.CandyCrushSaga", "king.com.CandyCrushSaga_1.2550.0.0_x86__kgqvnymyfvs32",
         "CN=52D94BDA-0F8C-44B5-9E44-1E5B0C5B1B74", false, false, 3},
        {"Microsoft.WindowsNotepad", "Microsoft.WindowsNotepad_11.2311.33.0_x64__8wekyb3d8bbwe",
         "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US", false, false, 3},
        {"Microsoft.Paint", "Microsoft.Paint_11.2311.30.0_x64__8wekyb3d8bbwe",
         "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US", false, false, 3},
    };
    for (const Pkg& p : pkgs) {
      std::string family = p.full;
      family = family.substr(0, family.find('_')) + family.substr(family.rfind('_'));
      packages.push_back(json{{"Name", p.name},
                              {"PackageFullName", p.full},
                              {"PackageFamilyName", family},
                              {"Publisher", p.publisher},
                              {"InstallLocation", "%ProgramFiles%\\WindowsApps\\" + std::string(p.full)},
                              {"NonRemovable", p.nonRemovable},
                              {"IsFramework", p.framework},
                              {"SignatureKind", p.signature}});
    }
    return json{{"admin", admin_},
                {"recycleBin", {734003200, 42}},
                {"keys", keys_},
                {"values", values_},
                {"packages", std::move(packages)},
                {"runs", runs_}};
  }

  void key(std::string root, std::string key, int days) {
    keys_.push_back(json{{"Root", std::move(root)}, {"Key", std::move(key)}, {"AgeDays", days}});
  }
  void str(std::string root, std::string key, std::string name, std::string text) {
    values_.push_back(json{{"Root", std::move(root)},
                           {"Key", std::move(key)},
                           {"Name", std::move(name)},
                           {"Type", text.find('%') != std::string::npos ? "expand" : "sz"},
                           {"Str", std::move(text)}});
  }
  void bin(std::string root, std::string key, std::string name, std::string base64) {
    values_.push_back(json{{"Root", std::move(root)},
                           {"Key", std::move(key)},
                           {"Name", std::move(name)},
                           {"Type", "binary"},
                           {"Bin", std::move(base64)}});
  }
  void entry(const std::string& root, const std::string& location, const std::string& sub,
             const std::vector<std::pair<std::string, std::string>>& strs,
             const std::vector<std::pair<std::string, uint64_t>>& nums = {}) {
    const std::string k = location + "\\" + sub;
    for (const auto& [name, value] : strs) str(root, k, name, value);
    for (const auto& [name, value] : nums)
      values_.push_back(json{{"Root", root}, {"Key", k}, {"Name", name}, {"Type", "dword"}, {"Num", value}});
  }

  bool admin_;
  json keys_ = json::array();
  json values_ = json::array();
  json runs_ = json::array();  // what running a command line does
};

// Builds the fake Windows tree and its seed in root; "" on success, else
// what failed.
inline std::string buildWindowsHome(const std::string& root, bool admin) {
  WindowsHomeBuilder b(root, admin);
  return b.build() ? std::string() : b.error();
}

}  // namespace sorvo::demo
