// The fixed tables of the Windows security-programs tool: products by their
// registered names, makers by their folders, and the installer names.

#include <re2/re2.h>

#include <iterator>

#include "internal/clean/guard.h"
#include "internal/clean/text.h"
#include "internal/clean/win/win_security.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using i18n::Key;

// In match order: a longer product name comes before the shorter one it
// holds ("touchen nxkey" before "touchen").
constexpr winSecRow kProducts[] = {
    {"ahnlab safe transaction", Key("안랩"), Key("개인 방화벽·키보드 보안"), false},
    {"astx", Key("안랩"), Key("개인 방화벽·키보드 보안"), false},
    {"ahnlab online security", Key("안랩"), Key("개인 방화벽 (구버전)"), false},
    {"touchen nxkey", Key("라온시큐어"), Key("키보드 보안"), false},
    {"touchen key", Key("라온시큐어"), Key("키보드 보안"), false},
    {"touchen", Key("라온시큐어"), Key("보안 프로그램"), false},
    {"keysharp", Key("라온시큐어"), Key("공동인증서"), false},
    {"veraport", Key("위즈베라"), Key("보안 프로그램 설치 관리"), true},
    {"delfino", Key("위즈베라"), Key("공동인증서 로그인·전자서명"), false},
    {"inisafe", Key("이니텍"), Key("공동인증서 로그인·전자서명"), false},
    {"crossex", Key("이니라인"), Key("보안 프로그램 연결 서비스"), true},
    {"crosswarp", Key("이니라인"), Key("보안 프로그램 연결 서비스"), true},
    {"ipinside", Key("인터리젠"), Key("단말 정보 수집 (부정 거래 방지)"), false},
    {"magicline", Key("드림시큐리티"), Key("공동인증서 (홈택스 등)"), false},
    {"nprotect", Key("잉카인터넷"), Key("백신·키보드 보안"), false},
    {"anysign", Key("한컴위드"), Key("공동인증서 (정부24 등)"), false},
    {"xecureweb", Key("한컴위드"), Key("공동인증서"), false},
    {"xecurekeypad", Key("한컴위드"), Key("키보드 보안"), false},
    {"kscertrelay", Key("코스콤"), Key("인증서 복사"), false},
    {"unicrs", Key("한국전자인증"), Key("공동인증서"), false},
    {"unisign", Key("한국전자인증"), Key("공동인증서"), false},
    {"markany", Key("마크애니"), Key("문서 보안·출력 관리"), false},
    {"masafe", Key("마크애니"), Key("문서 보안"), false},
    {"printmade", "", Key("전자 문서 출력"), false},
    {"i3gmanager", "", Key("보안 플러그인"), false},
    {"kings online security", Key("킹스정보통신"), Key("키보드 보안"), false},
    {"k-defense", Key("킹스정보통신"), Key("키보드 보안"), false},
    {"eversafe", Key("에버스핀"), Key("앱 보안"), false},
    {"secukit", "", Key("보안 프로그램"), false},
    {"raon k", Key("라온위즈"), Key("파일 전송"), false},
    {"innorix", Key("이노릭스"), Key("대용량 파일 전송"), false},
    {"vestcert", "", Key("공동인증서"), false},
    {"interezen", Key("인터리젠"), Key("단말 정보 수집"), false},
};
static_assert(std::size(kProducts) == 33);

struct vendorFolder {
  std::string_view name;  // lower case
  const char* vendor;
};

constexpr vendorFolder kVendorFolders[] = {
    {"raonsecure", Key("라온시큐어")},     {"wizvera", Key("위즈베라")},       {"iniline", Key("이니라인")},
    {"initech", Key("이니텍")},            {"interezen", Key("인터리젠")},     {"ipinside", Key("인터리젠")},
    {"ipinside_lws", Key("인터리젠")},     {"dreamsecurity", Key("드림시큐리티")}, {"incainternet", Key("잉카인터넷")},
    {"inca internet", Key("잉카인터넷")},  {"nprotect", Key("잉카인터넷")},    {"softforum", Key("한컴위드")},
    {"hancomwith", Key("한컴위드")},       {"hancom with", Key("한컴위드")},   {"markany", Key("마크애니")},
    {"crossex", Key("이니라인")},          {"veraport", Key("위즈베라")},      {"touchen", Key("라온시큐어")},
    {"kscertrelay", Key("코스콤")},        {"innorix", Key("이노릭스")},       {"raonk", Key("라온위즈")},
    {"printmade", Key("기타")},            {"i3gmanager", Key("기타")},
};
static_assert(std::size(kVendorFolders) == 23);

// AhnLab's folder also holds its antivirus; only these belong to the
// banking plug-in.
constexpr std::string_view kAhnLabSecFolders[] = {"safe transaction", "astx", "aos"};

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

const winSecRow* winSecMatch(std::string_view name) {
  const std::string lower = lowerCase(name);
  if (has(lower, "npki")) return nullptr;
  if (has(lower, "ahnlab") && !has(lower, "safe transaction") && !has(lower, "online security")) return nullptr;
  for (const winSecRow& row : kProducts)
    if (has(lower, row.fragment)) return &row;
  return nullptr;
}

const char* winSecVendorFolder(std::string_view lower) {
  for (const vendorFolder& f : kVendorFolders)
    if (f.name == lower) return f.vendor;
  return nullptr;
}

bool isAhnLabSecFolder(std::string_view lower) {
  for (std::string_view name : kAhnLabSecFolders)
    if (name == lower) return true;
  return false;
}

bool isWinInstallerName(std::string_view lower) {
  static const RE2 pattern(
      "(astx|touchen|nxkey|crossex|crosswebex|crosswarp|veraport|delfino|ipinside|magicline|nprotect|nos_setup|"
      "nossetup|anysign|keysharp|unisign|unicrs|xecure|innorix|raonk|printmade|i3gmanager|masafe|kscertrelay|inisafe|"
      "inis_ex|interezen|wizvera|dreamsecurity|softforum).*\\.(exe|msi|zip)$");
  return RE2::PartialMatch(re2::StringPiece(lower.data(), lower.size()), pattern);
}

bool isSecFolder(std::string_view path) {
  const std::string lower = lowerCase(path);
  std::string_view rest = lower;
  while (!rest.empty()) {
    const size_t cut = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, cut);
    if (!part.empty() && (winSecVendorFolder(part) || isAhnLabSecFolder(part) || winSecMatch(part))) return true;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return false;
}

}  // namespace sorvo::clean
