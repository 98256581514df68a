#include "internal/clean/friendly.h"

#include <algorithm>
#include <map>
#include <vector>

#include "internal/clean/index.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// Identifiers (or identifier prefixes), lower-case, and the product names
// they stand for; the names are translation keys.
const std::map<std::string_view, const char*, std::less<>>& knownNames() {
  static const std::map<std::string_view, const char*, std::less<>> names{
      {"jp.naver.line.mac", "LINE"},
      {"line", "LINE"},
      {"com.openai.chat", "ChatGPT"},
      {"com.openai.codex", "Codex"},
      {"com.anthropic.claudefordesktop", "Claude"},
      {"ru.keepcoder.telegram", "Telegram"},
      {"org.telegram.desktop", "Telegram"},
      {"com.tinyspeck.slackmacgap", "Slack"},
      {"us.zoom.xos", "Zoom"},
      {"com.microsoft.teams", "Microsoft Teams"},
      {"com.microsoft.teams2", "Microsoft Teams"},
      {"com.hnc.discord", "Discord"},
      {"com.spotify.client", "Spotify"},
      {"com.valvesoftware.steam", "Steam"},
      {"net.battle", "Battle.net"},
      {"net.battle.app", "Battle.net"},
      {"com.blizzard", "Blizzard"},
      {"com.voyagerx.vrew", "Vrew"},
      {"com.colliderli.iina", "IINA"},
      {"org.videolan.vlc", "VLC"},
      {"com.google.chrome", "Google Chrome"},
      {"com.microsoft.edgemac", "Microsoft Edge"},
      {"com.brave.browser", "Brave"},
      {"org.mozilla.firefox", "Firefox"},
      {"com.operasoftware.opera", "Opera"},
      {"company.thebrowser.browser", "Arc"},
      {"com.vivaldi.vivaldi", "Vivaldi"},
      {"com.figma.desktop", "Figma"},
      {"notion.id", "Notion"},
      {"com.notion.id", "Notion"},
      {"md.obsidian", "Obsidian"},
      {"com.microsoft.vscode", "Visual Studio Code"},
      {"com.todesktop.230313mzl4w4u92", "Cursor"},
      {"com.logi.ghub", "Logitech G HUB"},
      {"com.vmware.fusion", "VMware Fusion"},
      {"com.parallels.desktop.console", "Parallels Desktop"},
      {"com.finedigital.finevuplayer", "FineVu Player"},
      {"com.persec.bullvpn", "BullVPN"},
      {"com.adobe.acc", "Adobe Creative Cloud"},
      {"com.dropbox", "Dropbox"},
      {"com.getdropbox.dropbox", "Dropbox"},
      {"com.google.drivefs", "Google Drive"},
      {"com.microsoft.onedrive", "OneDrive"},
      {"kr.co.sbs", "SBS"},
      {"com.alibaba", "Alibaba"},
      {"alibaba", "Alibaba"},
      {"com.tencent.xinwechat", "WeChat"},
      {"com.netflix", "Netflix"},
      {"tv.twitch", "Twitch"},
      {"com.obsproject.obs-studio", "OBS Studio"},
      {"com.kakao.kakaotalkmac", i18n::Key("카카오톡")},
      {"com.kakao", i18n::Key("카카오")},
      {"com.naver.whale", i18n::Key("네이버 웨일")},
      {"com.nhn.naverwhale", i18n::Key("네이버 웨일")},
      {"com.naver.naverworks", i18n::Key("네이버웍스")},
      {"com.google.googleupdater", i18n::Key("Google 업데이트 도우미")},
      {"com.google.keystone", i18n::Key("Google 업데이트 도우미")},
      {"com.hancom.office.hwp", i18n::Key("한글(한컴오피스)")},
      {"com.hancom", i18n::Key("한컴오피스")},
      {"com.coupang", i18n::Key("쿠팡")},
      {"com.segment.storage.oai", i18n::Key("ChatGPT 사용 기록")},
      {"m-t.yesfileformac", i18n::Key("예스파일")},
  };
  return names;
}

}  // namespace

std::optional<std::string_view> roleWord(std::string_view lower) {
  static const std::map<std::string_view, std::string_view, std::less<>> roles{
      {"shipit", i18n::Key("업데이트 파일")}, {"updater", i18n::Key("업데이트 파일")},
      {"installer", i18n::Key("설치 파일")},  {"helper", i18n::Key("도우미")},
      {"shareext", i18n::Key("공유 확장")},   {"widgets", i18n::Key("위젯")},
      {"widget", i18n::Key("위젯")},
  };
  auto it = roles.find(lower);
  if (it == roles.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> knownName(std::string_view id) {
  const std::string key = lowerCase(cleanID(id));
  const std::vector<std::string_view> parts = split(key, '.');
  for (size_t n = parts.size(); n >= 1; --n) {
    const std::string prefix = join(std::vector<std::string_view>(parts.begin(), parts.begin() + n), ".");
    auto it = knownNames().find(prefix);
    if (it == knownNames().end()) continue;
    std::string name = i18n::T(it->second);
    if (n < parts.size())
      if (auto role = roleWord(parts.back())) name += " " + i18n::T(*role);
    return name;
  }
  return std::nullopt;
}

std::string titleCase(std::string_view s) {
  std::string out(s);
  if (!out.empty() && lowerCase(out) == out && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::string friendly(std::string_view name) {
  if (auto known = knownName(name)) return *known;
  const std::string id = cleanID(name);
  if (!looksLikeID(id)) return std::string(name);
  const auto [product, vendor] = productOf(id);
  std::string display = titleCase(product);
  const std::vector<std::string_view> parts = split(id, '.');
  if (parts.size() > 3)
    if (auto role = roleWord(lowerCase(parts.back()))) display += " " + i18n::T(*role);
  if (vendor.empty() || lowerCase(vendor) == lowerCase(product)) return display;
  return display + " (" + vendor + ")";
}

}  // namespace sorvo::clean
