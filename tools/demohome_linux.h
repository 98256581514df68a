#pragma once
// A realistic fake Linux home for the demo, the API tests and the
// benchmarks. One folder is both the home and the file-system root, as
// `sorvo -os linux -home DIR` expects: application, browser, snap and
// flatpak caches; session, Xorg and crash logs; old and new temporary files;
// developer caches; leftovers of removed programs beside the settings of
// installed ones and of the desktop itself; healthy and broken autostart,
// menu and desktop entries; dangling and sound links in ~/.local/bin; a
// trash with its info files; a small /proc; and the user's own documents,
// which nothing may touch. Every kind comes in several sizes.
//
// The layout and contents are fixed; only the modification times follow the
// clock, so that "old" stays old whenever the home is built.

#include <string>
#include <string_view>

#include "tools/demohome_files.h"

namespace sorvo::demo {

class LinuxHomeBuilder : public DemoTree {
 public:
  LinuxHomeBuilder(std::string home, HomeSize size)
      : DemoTree(std::move(home), size == HomeSize::Small ? 1 : size == HomeSize::Medium ? 8 : 60) {}

  // Builds the home; false (with what failed in error()) when a file could
  // not be written.
  bool build() {
    programs();
    desktopEntries();
    autostart();
    caches();
    browsers();
    sandboxes();
    logs();
    temporary();
    developer();
    settings();
    links();
    trash();
    processes();
    userFiles();
    largeFiles();
    applyAges();
    return error_.empty();
  }

 private:
  // Installed programs: what the system's program and shared folders hold.
  void programs() {
    for (std::string_view prog : {"firefox", "google-chrome-stable", "chromium", "code", "slack", "spotify", "gimp",
                                  "vlc", "syncthing", "node", "npm", "python3", "cargo", "java", "gradle", "yarn",
                                  "go", "nm-applet", "gnome-shell", "nautilus", "bash", "sh", "flatpak"})
      text("usr/bin/" + std::string(prog), "#!/bin/sh\n", 0755);
    text("bin/true", "", 0755);
    for (std::string_view shared : {"usr/share/gimp", "usr/share/spotify", "usr/share/code", "usr/share/icons",
                                    "usr/share/fonts", "usr/lib/slack", "usr/lib/firefox", "opt/google/chrome",
                                    "usr/lib/systemd"})
      dir(shared);
    text("usr/lib/systemd/systemd", "", 0755);
    text("usr/lib/firefox/firefox", "", 0755);
    text("opt/google/chrome/chrome", "", 0755);
    // Flatpak applications installed for everyone.
    for (std::string_view id :
         {"org.telegram.desktop", "org.gnome.Maps", "org.mozilla.firefox", "com.github.tchx84.Flatseal"})
      dir("var/lib/flatpak/app/" + std::string(id) + "/current");
  }

  void desktopEntries() {
    const std::string apps = "usr/share/applications/";
    desktop(apps + "firefox.desktop", "Type=Application\nName=Firefox\nExec=firefox %u\nIcon=firefox\n");
    desktop(apps + "google-chrome.desktop",
            "Type=Application\nName=Google Chrome\nExec=/usr/bin/google-chrome-stable %U\nStartupWMClass=Google-chrome\n");
    desktop(apps + "code.desktop", "Type=Application\nName=Visual Studio Code\nExec=/usr/bin/code %F\nIcon=vscode\n");
    desktop(apps + "slack.desktop", "Type=Application\nName=Slack\nExec=/usr/bin/slack %U\n");
    desktop(apps + "spotify.desktop", "Type=Application\nName=Spotify\nExec=spotify %U\n");
    desktop(apps + "org.gimp.GIMP.desktop", "Type=Application\nName=GNU Image Manipulation Program\nExec=gimp %U\n");
    desktop(apps + "vlc.desktop", "Type=Application\nName=VLC media player\nExec=/usr/bin/vlc --started-from-file %U\n");
    desktop(apps + "org.gnome.Nautilus.desktop", "Type=Application\nName=Files\nExec=nautilus --new-window %U\n");
    // The user's own menu: two healthy entries, a web link, and two whose
    // programs were removed.
    const std::string mine = ".local/share/applications/";
    desktop(mine + "code-url-handler.desktop", "Type=Application\nName=Code URL Handler\nExec=/usr/bin/code --open-url %U\nNoDisplay=true\n");
    desktop(mine + "syncthing-ui.desktop", "Type=Application\nName=Syncthing Web UI\nExec=syncthing -browser-only\n");
    desktop(mine + "project-wiki.desktop", "Type=Link\nName=Project Wiki\nURL=https://wiki.example.org/\n");
    desktop(mine + "supertuxkart.desktop", "Type=Application\nName=SuperTuxKart\nName[ko]=슈퍼 턱스 카트\nExec=/opt/supertuxkart/bin/supertuxkart\n");
    desktop(mine + "appimagekit-balena-etcher.desktop",
            "Type=Application\nName=balenaEtcher\nExec=\"/home/demo/Applications/balenaEtcher-1.5.0.AppImage\" %U\n"
            "TryExec=~/Applications/balenaEtcher-1.5.0.AppImage\n");
    // Desktop shortcuts.
    desktop("Desktop/firefox.desktop", "Type=Application\nName=Firefox\nExec=firefox %u\n");
    desktop("Desktop/zoom.desktop", "Type=Application\nName=Zoom\nExec=/opt/zoom/ZoomLauncher %U\n");
    desktop("Desktop/home.desktop", "Type=Link\nName=Home\nURL=file:///home/demo\n");
  }

  void autostart() {
    const std::string user = ".config/autostart/";
    desktop(user + "syncthing.desktop", "Type=Application\nName=Syncthing\nExec=syncthing -no-browser\n");
    desktop(user + "slack.desktop", "Type=Application\nName=Slack\nExec=/usr/bin/slack -u\nHidden=true\n");
    desktop(user + "dropbox.desktop", "Type=Application\nName=Dropbox\nExec=/opt/dropbox/dropboxd\n");
    desktop(user + "teamviewer.desktop", "Type=Application\nName=TeamViewer\nExec=env LANG=C /opt/teamviewer/tv_bin/script/teamviewer\n");
    desktop(user + "backup-reminder.desktop", "Type=Application\nName=Backup reminder\nExec=sh -c 'sleep 60; notify-send Backup'\n");
    text(user + "broken-file.desktop", "this is not a desktop entry\nExec=/opt/none\n");
    const std::string sys = "etc/xdg/autostart/";
    desktop(sys + "nm-applet.desktop", "Type=Application\nName=Network\nExec=nm-applet\nX-GNOME-Autostart-enabled=true\n");
    desktop(sys + "org.gnome.Shell.desktop", "Type=Application\nName=GNOME Shell\nExec=gnome-shell\n");
    desktop(sys + "hplip-systray.desktop", "Type=Application\nName=HPLIP System Tray\nExec=hp-systray -x\n");
    desktop(sys + "spotify-tray.desktop", "Type=Application\nName=Spotify\nExec=spotify --minimized\n");
  }

  void caches() {
    fill(".cache/thumbnails/normal", 12, 6000);
    fill(".cache/thumbnails/large", 6, 24000);
    fill(".cache/spotify/Data", 20, 60000);
    fill(".cache/gimp/2.10", 4, 9000);
    fill(".cache/vlc/art", 3, 12000);
    fill(".cache/fontconfig", 2, 40000);
    fill(".cache/mesa_shader_cache/index", 5, 16000);
    fill(".cache/com.example.OldViewer", 2, 5000);  // a cache of a removed program goes as well
    blob(".cache/event-sound-cache.tdb.demo", 20480);
    fill(".cache/sorvo", 1, 1000);      // this program's own cache is never offered
    dir(".cache/empty-app");            // nothing in it, so nothing to offer
  }

  void browsers() {
    fill(".cache/google-chrome/Default/Cache/Cache_Data", 30, 30000);
    fill(".config/google-chrome/Default/Code Cache/js", 10, 20000);
    fill(".config/google-chrome/Default/GPUCache", 2, 40000);
    fill(".config/google-chrome/Default/Service Worker/ScriptCache", 3, 15000);
    fill(".config/google-chrome/Profile 1/Code Cache/wasm", 4, 20000);
    fill(".config/google-chrome/ShaderCache", 2, 30000);
    fill(".config/google-chrome/GrShaderCache", 1, 30000);
    text(".config/google-chrome/Default/Bookmarks", "{\"roots\": {}}\n");
    blob(".config/google-chrome/Default/History", 98304);
    blob(".config/google-chrome/Default/Login Data", 40960);
    fill(".cache/chromium/Default/Cache/Cache_Data", 8, 25000);
    fill(".config/chromium/Default/GPUCache", 1, 20000);
    blob(".config/chromium/Default/Bookmarks", 2000);
    fill(".cache/mozilla/firefox/k3x9w2ab.default-release/cache2/entries", 25, 35000);
    blob(".mozilla/firefox/k3x9w2ab.default-release/places.sqlite", 131072);
    blob(".mozilla/firefox/k3x9w2ab.default-release/logins.json", 4000);
  }

  void sandboxes() {
    // An installed flatpak whose own settings are no cache: never offered.
    blob(".var/app/com.github.tchx84.Flatseal/config/glib-2.0/settings/keyfile", 600);
    fill("snap/spotify/common/.cache/spotify", 4, 50000);
    fill("snap/firefox/common/.cache/mozilla/firefox/p1q2r3s4.default/cache2/entries", 6, 30000);
    fill("snap/chromium/common/.cache/chromium/Default/Cache", 3, 30000);
    fill("snap/core-utils/common", 1, 1000);  // no cache folder, nothing to offer
    fill(".var/app/org.telegram.desktop/cache/tdata", 8, 40000);
    blob(".var/app/org.telegram.desktop/data/TelegramDesktop/tdata/settings", 8000);
    fill(".var/app/org.gnome.Maps/cache/tiles", 10, 15000);
    fill(".var/app/org.mozilla.firefox/cache/mozilla/firefox/z9y8x7w6.default/cache2/entries", 4, 30000);
    // Flatpak applications that are no longer installed.
    fill(".var/app/com.example.OldEditor/config", 2, 8000);
    fill(".var/app/com.example.OldEditor/cache", 3, 8000);
    fill(".var/app/io.github.retrogame.Client/data", 2, 12000);
    age(".var/app/com.example.OldEditor", 90);
  }

  void logs() {
    blob(".xsession-errors.old", 36000);
    blob(".xsession-errors", 12000);  // the running session's log stays
    blob(".local/share/xorg/Xorg.0.log", 30000);
    blob(".local/share/xorg/Xorg.0.log.old", 42000);
    blob(".local/share/xorg/Xorg.1.log.old", 18000);
    blob("var/crash/_usr_bin_gimp.1000.crash", 250000);
    blob("var/crash/_opt_zoom_zoom.1000.crash", 90000);
  }

  void temporary() {
    fill("tmp/old-build-4f2a", 5, 20000);
    blob("tmp/installer-1.2.3.deb", 300000);
    blob("tmp/report-draft.tmp", 6000);
    age("tmp/old-build-4f2a", 12);
    age("tmp/installer-1.2.3.deb", 40);
    age("tmp/report-draft.tmp", 5);
    blob("tmp/fresh-download.part", 50000);  // an hour old at most: kept
    dir("tmp/.X11-unix");                    // hidden: never offered
    // A download folder a user's flatpak install left behind. (A service's
    // systemd-private folder belongs to root and to the running service.)
    fill("var/tmp/flatpak-cache-7QX2L1", 1, 1000);
    blob("var/tmp/kdecache-demo.tar", 120000);
    age("var/tmp/kdecache-demo.tar", 30);
    age("var/tmp/flatpak-cache-7QX2L1", 8);
  }

  void developer() {
    fill(".npm/_cacache/content-v2/sha512/ab", 20, 15000);
    fill(".npm/_cacache/index-v5/1f", 5, 2000);
    fill(".cache/pip/http-v2/a/b", 10, 40000);
    fill(".cache/go-build/3c", 15, 9000);
    fill(".cache/yarn/v6", 8, 20000);
    fill(".yarn/berry/cache", 6, 30000);
    fill(".cache/node-gyp/20.11.0/include/node", 4, 15000);
    fill(".cargo/registry/cache/index.crates.io-6f17d22bba15001f", 10, 50000);
    fill(".cargo/registry/src/index.crates.io-6f17d22bba15001f/serde-1.0.0", 3, 9000);  // sources stay
    fill(".gradle/caches/modules-2/files-2.1", 6, 60000);
    fill("Projects/website/node_modules/left-pad", 1, 2000);  // a project is the user's own
  }

  void settings() {
    text(".config/user-dirs.dirs",
         "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
    text(".config/mimeapps.list", "[Default Applications]\ntext/html=firefox.desktop\n");
    // Settings of installed programs and of the desktop: never offered.
    fill(".config/Code/User", 2, 3000);
    fill(".config/Slack/Cache", 3, 20000);
    fill(".config/spotify/Users", 1, 4000);
    fill(".config/GIMP/2.10", 2, 5000);
    fill(".config/vlc", 1, 2000);
    fill(".config/syncthing", 1, 6000);
    fill(".config/dconf", 1, 20000);
    fill(".config/gtk-3.0", 1, 500);
    fill(".config/pulse", 1, 3000);
    fill(".config/org.gnome.Maps", 1, 1000);
    fill(".config/kdeconnect-demo", 1, 1000);
    fill(".local/share/gvfs-metadata", 2, 8000);
    fill(".local/share/keyrings", 1, 4000);
    fill(".local/share/Steam/steamapps", 3, 50000);
    fill(".local/share/TelegramDesktop/tdata", 2, 6000);
    fill(".local/share/recently-used-demo", 1, 1000);
    for (std::string_view rel : {".config/Code", ".config/Slack", ".config/spotify", ".config/GIMP", ".config/vlc",
                                 ".config/syncthing", ".config/dconf", ".config/gtk-3.0", ".config/pulse",
                                 ".config/org.gnome.Maps", ".config/kdeconnect-demo", ".local/share/gvfs-metadata",
                                 ".local/share/keyrings", ".local/share/Steam", ".local/share/TelegramDesktop"})
      age(rel, 200);
    // Leftovers of removed programs, months old.
    fill(".config/skypeforlinux/Cache", 8, 30000);
    fill(".config/Mailspring/Partitions", 3, 20000);
    fill(".local/share/Mailspring/db", 2, 90000);
    fill(".config/Atom/storage", 3, 15000);
    fill(".config/com.example.TaskBoard", 1, 8000);
    fill(".config/Typora/draftsRecover", 1, 4000);
    fill(".config/Typora/autosave", 1, 4000);
    for (std::string_view rel : {".config/skypeforlinux", ".config/Mailspring", ".local/share/Mailspring",
                                 ".config/Atom", ".config/com.example.TaskBoard", ".config/Typora"})
      age(rel, 120);
    // Removed only last week: too recent to be sure.
    fill(".config/Postman/logs", 2, 10000);
    age(".config/Postman", 6);
  }

  void links() {
    text(".local/share/hugo/bin/hugo", "#!/bin/sh\n", 0755);
    link(at(".local/share/hugo/bin/hugo"), ".local/bin/hugo");
    link("../share/oldtool/bin/oldtool", ".local/bin/oldtool");
    link(at("Applications/Obsidian-1.4.16.AppImage"), ".local/bin/obsidian");
    link(at("usr/bin/python3"), ".local/bin/py");
    link(at("scripts/backup.sh"), "bin/backup");
  }

  void trash() {
    const std::string t = ".local/share/Trash/";
    blob(t + "files/old-report.pdf", 180000);
    fill(t + "files/holiday-photos-2019", 6, 250000);
    blob(t + "files/notes.txt", 3000);
    text(t + "info/old-report.pdf.trashinfo", "[Trash Info]\nPath=/home/demo/Documents/old-report.pdf\nDeletionDate=2025-11-02T10:20:00\n");
    text(t + "info/holiday-photos-2019.trashinfo", "[Trash Info]\nPath=/home/demo/Pictures/holiday-photos-2019\nDeletionDate=2025-12-24T18:01:33\n");
    text(t + "info/notes.txt.trashinfo", "[Trash Info]\nPath=/home/demo/notes.txt\nDeletionDate=2026-01-15T09:00:00\n");
    dir(t + "expunged");
  }

  void processes() {
    struct Proc {
      const char* pid;
      const char* comm;
      std::string exe;
    };
    const Proc procs[] = {
        {"1", "systemd", at("usr/lib/systemd/systemd")},
        {"1204", "gnome-shell", at("usr/bin/gnome-shell")},
        {"2210", "spotify", at("usr/share/spotify/spotify") + " (deleted)"},
        {"2388", "firefox", at("usr/lib/firefox/firefox")},
        {"3051", "bash", at("usr/bin/bash")},
    };
    for (const Proc& p : procs) {
      text("proc/" + std::string(p.pid) + "/comm", std::string(p.comm) + "\n");
      link(p.exe, "proc/" + std::string(p.pid) + "/exe");
    }
    link(at("proc/3051"), "proc/self");
    text("proc/uptime", "12345.67 23456.78\n");
  }

  void userFiles() {
    fill("Documents/Taxes 2025", 2, 80000);
    blob("Documents/thesis.odt", 400000);
    fill("Pictures/Camera", 4, 300000);
    blob("Music/playlist.m3u", 500);
    blob("Downloads/ubuntu-24.04-desktop-amd64.iso.part", 200000);
    blob("Desktop/todo.txt", 400);
    fill(".ssh", 1, 400);
    fill(".gnupg/private-keys-v1.d", 1, 1000);
    text(".bashrc", "export PATH=\"$HOME/.local/bin:$PATH\"\n");
  }
  // What the large-file finder lists, and what it must pass over.
  void largeFiles() {
    constexpr off_t MiB = 1 << 20;
    // Just above the allocated-size limit: every generated home pays for it on disk.
    sized("Videos/holiday-2025-4k.mkv", 520 * MiB, 260 * MiB);
    sized("Documents/vm/disk.qcow2", 600 * MiB, 4 * MiB);  // mostly holes: not listed
    struct Installer {
      const char* rel;
      int days;
      size_t bytes;
    } installers[] = {
        {"Downloads/Zoom-5.17.AppImage", 31, 1500000}, {"Downloads/code_1.85.1_amd64.deb", 45, 900000},
        {"Downloads/VirtualBox-7.0.rpm", 120, 600000}, {"Downloads/discord-0.0.40.deb", 10, 700000},
        {"Downloads/drivers/nvidia-535.deb", 200, 400000},  // in a subfolder: not an old installer
    };
    for (const Installer& i : installers) {
      blob(i.rel, i.bytes);
      age(i.rel, i.days);
    }
    // Enough for the page to show only the first 300 and count the rest.
    if (scale_ >= 60)
      for (int i = 0; i < 320; ++i) {
        char rel[64];
        std::snprintf(rel, sizeof rel, "Downloads/old-setup-%03d.msi", i);
        blob(rel, 2000 + static_cast<size_t>(i) * 16);
        age(rel, 60);
      }
  }


};

// Builds the demo home in home; "" on success, else what failed.
inline std::string buildLinuxHome(const std::string& home, HomeSize size) {
  LinuxHomeBuilder b(home, size);
  return b.build() ? std::string() : b.error();
}

}  // namespace sorvo::demo
