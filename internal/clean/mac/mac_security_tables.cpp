// The fixed tables of the security-programs tool: products, makers' markers,
// makers' folders and the installer names.

#include <re2/re2.h>

#include "internal/clean/mac/mac_security.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

using i18n::Key;

const std::vector<secProduct>& secProducts() {
  static const std::vector<secProduct> table{
      {.id = "astx", .name = "AhnLab Safe Transaction", .vendor = Key("안랩"), .desc = Key("개인 방화벽·키보드 보안"),
       .apps = {"Applications/AhnLab/ASTx"},
       .paths = {"Library/LaunchAgents/com.ahnlab.astxagent.plist", "Library/LaunchDaemons/com.ahnlab.astxd.plist",
                 "Library/Application Support/ahnlab/.{0D02314D-EC55-4D53-95FD-41183118B518}"},
       .labels = {"com.astx.firewall.Agent"},
       .uninstallers = {"Applications/AhnLab/ASTx/Uninstaller.app"}},
      {.id = "ahnlab-asp", .name = "AhnLab Online Security", .vendor = Key("안랩"), .desc = Key("개인 방화벽 (구버전)"),
       .apps = {"Applications/AhnLab/ASP"},
       .uninstallers = {"Applications/AhnLab/ASP/Firewall/Uninstaller.app"}},
      {.id = "touchen-nxkey", .name = "TouchEn nxKey", .vendor = Key("라온시큐어"), .desc = Key("키보드 보안"),
       .apps = {"Applications/TouchEn nxKey"},
       .paths = {"Library/Application Support/raonsecure/TouchEn nxKey",
                 "Library/LaunchAgents/com.raon.agent.touchen.nxkey.plist",
                 "Library/LaunchAgents/com.raon.touchen.UserAgent.plist",
                 "Library/LaunchDaemons/com.raon.touchen.nxkey.plist", "Library/Internet Plug-Ins/npraontouchenex.plugin",
                 "Library/Google/Chrome/NativeMessagingHosts/kr.co.raon.touchenex.json",
                 "Library/Application Support/Mozilla/NativeMessagingHosts/kr.co.raon.touchenex.firefox.json"},
       .labels = {"com.raon.agent.touchen.nxkey", "com.raon.touchen.UserAgent"},
       .uninstallers = {"Applications/TouchEn nxKey/TKUninstall.app"},
       .locked = {"Library/Extensions/TKVHD.kext", "Library/Extensions/TKUKMD.kext"}},
      {.id = "touchen-firewall", .name = "TouchEn nxFirewall", .vendor = Key("라온시큐어"), .desc = Key("개인 방화벽"),
       .apps = {"Applications/raonsecure/TouchEnnxFirewall"},
       .uninstallers = {"Applications/raonsecure/TouchEnnxFirewall/TEFW_Uninstaller.pkg"}},
      {.id = "keysharp-biz", .name = "KeySharp biz", .vendor = Key("라온시큐어"), .desc = Key("공동인증서"),
       .apps = {"Applications/KeySharp biz v2.1"},
       .uninstallers = {"Applications/KeySharp biz v2.1/UnInstallbiz.app"}},
      {.id = "veraport", .name = "Veraport", .vendor = Key("위즈베라"), .desc = Key("보안 프로그램 설치 관리"),
       .apps = {"Applications/Veraport"},
       .paths = {"Library/Application Support/wizvera/veraport", "Library/LaunchAgents/com.wizvera.veraport.plist",
                 "Library/Internet Plug-Ins/Veraport.plugin"},
       .labels = {"com.wizvera.veraport"},
       .uninstallers = {"Applications/Veraport/Uninstaller.app", "Applications/Veraport/VeraportUninstaller.app"}},
      {.id = "delfino", .name = "Delfino G3", .vendor = Key("위즈베라"), .desc = Key("공동인증서 로그인·전자서명"),
       .apps = {"Applications/Delfino"},
       .paths = {"Library/Application Support/wizvera/delfino", "Library/LaunchAgents/com.wizvera.delfino.plist"},
       .labels = {"com.wizvera.delfino"},
       .uninstallers = {"Applications/Delfino/DelfinoUninstaller.app", "Applications/Delfino/Uninstaller.app"}},
      {.id = "keysharp-nx", .name = "KeySharp NX Biz", .vendor = Key("위즈베라"), .desc = Key("공동인증서"),
       .apps = {"Applications/keysharpnxbiz"},
       .paths = {"Library/LaunchAgents/com.wizvera.keysharpbiz.plist"},
       .labels = {"com.wizvera.keysharpbiz"}},
      {.id = "crosswebex", .name = "INISAFE CrossWeb EX", .vendor = Key("이니텍"), .desc = Key("공동인증서 로그인·전자서명"),
       .apps = {"Applications/CrossWebEX"},
       .paths = {"Library/Application Support/iniLINE/CrossWebEX", "Library/Application Support/iniLINE/CrossEX/crosswebex",
                 "Library/Frameworks/CrossWebEXFramework.framework", "Library/Internet Plug-Ins/npCrossWebEXPlugin.plugin",
                 "Library/Internet Plug-Ins/npinilinecrosswebex.plugin",
                 "Library/Google/Chrome/NativeMessagingHosts/kr.co.iniline.crosswebex.json",
                 "Library/Application Support/Mozilla/NativeMessagingHosts/kr.co.iniline.crosswebex.firefox.json",
                 "Library/LaunchAgents/com.initech.INISAFECrossWebEXSvc.plist"},
       .labels = {"com.initech.INISAFECrossWebEXSvc"},
       .uninstallers = {"Applications/CrossWebEX/UnInstallCrossEX.app"}},
      {.id = "crossweb", .name = "INISAFE CrossWeb", .vendor = Key("이니텍"), .desc = Key("공동인증서 (구버전)"),
       .apps = {"Applications/CrossWeb"},
       .uninstallers = {"Applications/CrossWeb/UninstallCrossWeb.app"}},
      {.id = "moasign", .name = "INISAFE MoaSign", .vendor = Key("이니텍"), .desc = Key("전자서명"),
       .apps = {"Applications/INISAFE MoaSign EX Uninstaller.app", "Applications/INISAFE MoaSign S Unintaller.app"},
       .uninstallers = {"Applications/INISAFE MoaSign EX Uninstaller.app",
                        "Applications/INISAFE MoaSign S Unintaller.app"}},
      {.id = "ipinside", .name = "IPinside LWS Agent", .vendor = Key("인터리젠"),
       .desc = Key("단말 정보 수집 (부정 거래 방지)"),
       .apps = {"Applications/IPinside.app"},
       .paths = {"Library/LaunchDaemons/com.interezen.nwsdaemon.plist"},
       .uninstallers = {"Applications/IPinside.app"}},
      {.id = "nws-ipinside", .name = Key("IPinside (구버전)"), .vendor = Key("인터리젠"), .desc = Key("단말 정보 수집"),
       .apps = {"Applications/NWS_IPinside"},
       .uninstallers = {"Applications/NWS_IPinside/NWSUninstaller.app"}},
      {.id = "magicline", .name = "MagicLine4NX", .vendor = Key("드림시큐리티"), .desc = Key("공동인증서 (홈택스 등)"),
       .apps = {"Applications/MagicLine4NX", "Applications/NTSMagicLineNP", "Applications/NTSMagicLineNP.app"},
       .paths = {"Library/LaunchAgents/com.dreamsecurity.MagicLine4NX.plist",
                 "Library/LaunchAgents/com.dreamsecurity.NTSMagicLineNP.plist"},
       .labels = {"com.dreamsecurity.MagicLine4NX", "com.dreamsecurity.NTSMagicLineNP"},
       .uninstallers = {"Applications/MagicLine4NX/Uninstaller.app"}},
      {.id = "hometax-old", .name = Key("홈택스 보안 프로그램 (구버전)"), .vendor = Key("드림시큐리티"),
       .desc = Key("파일 암호화·전자서명"),
       .apps = {"Applications/NTSFileCryptNP.app", "Applications/NTSMagicXMLSecurityNP.app"}},
      {.id = "nprotect", .name = "nProtect Online Security", .vendor = Key("잉카인터넷"), .desc = Key("백신·키보드 보안"),
       .apps = {"Applications/nProtect/nProtect Online Security V1"},
       .paths = {"Library/LaunchDaemons/com.nprotect.nosintgdmn.plist"},
       .uninstallers = {"Applications/nProtect/nProtect Online Security V1/NOS/nosuninst.app"},
       .vendorOnly = true},
      {.id = "netizen", .name = "nProtect Netizen", .vendor = Key("잉카인터넷"), .desc = Key("백신 (구버전)"),
       .apps = {"Applications/nProtect Netizen"},
       .uninstallers = {"Applications/nProtect Netizen/netizen Uninstaller.app"}},
      {.id = "anysign", .name = "AnySign4PC", .vendor = Key("한컴위드"), .desc = Key("공동인증서 (정부24 등)"),
       .apps = {"Applications/SoftForum/AnySign4PC.app", "Applications/SoftForum/AnySignFirefox",
                "Applications/SoftForum/Uninstaller_AnySign4PC.app"},
       .paths = {"Library/LaunchDaemons/com.softforum.anysign.plist"},
       .uninstallers = {"Applications/SoftForum/Uninstaller_AnySign4PC.app"}},
      {.id = "raonk", .name = "RAON K", .vendor = Key("라온위즈"), .desc = Key("파일 전송"),
       .apps = {"Applications/raonk"},
       .uninstallers = {"Applications/raonk/uninstall.app"}},
      {.id = "unisign", .name = "UniSign", .vendor = Key("한국전자인증"), .desc = Key("공동인증서 (구버전 플러그인)"),
       .paths = {"Library/Internet Plug-Ins/npUniSignWebPlugin.plugin", "Library/Internet Plug-Ins/npUniCRSV2Plugin.plugin"}},
      {.id = "markany", .name = Key("MarkAny 문서 보안"), .vendor = Key("마크애니"), .desc = Key("문서 보안·출력 관리"),
       .apps = {"Applications/MaSafeViewer.app", "Applications/MDMBroker.app"}},
      {.id = "printmade", .name = "Printmade3", .vendor = {}, .desc = Key("전자 문서 출력 (홈택스 등)"),
       .paths = {"Library/Internet Plug-Ins/Printmade3", "Library/Internet Plug-Ins/Printmade3NPPlugin.plugin"}},
      {.id = "i3gmanager", .name = "I3GManager", .vendor = {}, .desc = Key("보안 플러그인 (구버전)"),
       .paths = {"Library/Internet Plug-Ins/NPI3GManager.plugin"},
       .home = {"Library/Internet Plug-Ins/I3GManager.plugin"}},
      {.id = "innorix", .name = "INNORIX EX", .vendor = Key("이노릭스"), .desc = Key("대용량 파일 전송"),
       .paths = {"tmp/INNORIX-EX"}},
      {.id = "crossex", .name = "CrossEX Service", .vendor = Key("이니라인"), .desc = Key("보안 프로그램 연결 서비스"),
       .apps = {"Applications/CrossEX"},
       .paths = {"Library/Application Support/iniLINE/CrossEX"},
       .home = {"Library/LaunchAgents/kr.co.iniline.crossex-service.plist"},
       .labels = {"kr.co.iniline.crossex-service"},
       .uninstallers = {"Applications/CrossEX/crossex/UnInstallCrossEXService.app",
                        "Applications/CrossEX/touchenex/UnInstallCrossEX.app"},
       .last = true},
      {.id = "crosswarpex", .name = "CrossWarp EX", .vendor = Key("이니라인"), .desc = Key("보안 프로그램 연결 서비스"),
       .apps = {"Applications/CrossWarpEX"},
       .uninstallers = {"Applications/CrossWarpEX/UnInstallCrossEX.app"},
       .last = true},
  };
  return table;
}

const std::vector<secMarker>& secMarkers() {
  static const std::vector<secMarker> table{
      {Key("안랩"), {"com.astx.", "com.ahnlab.astx", "com.ahnlab.safetransaction"}, {"astx"}, {}},
      {Key("라온시큐어"), {"com.raonsecure.", "com.raon.", "kr.co.raon."}, {"touchen", "nxkey", "keysharp"}, {"raonsecure"}},
      {Key("위즈베라"), {"com.wizvera."}, {"veraport", "delfino"}, {"wizvera"}},
      {Key("이니텍"), {"com.initech.", "kr.co.initech."}, {"inisafe", "crosswebex", "crossweb", "moasign"}, {"initech"}},
      {Key("이니라인"), {"kr.co.iniline."}, {"crossex", "crosswarp", "iniline"}, {"iniline"}},
      {Key("인터리젠"), {"com.interezen."}, {"ipinside", "interezen", "nwsdaemon"}, {"interezen"}},
      {Key("드림시큐리티"), {"com.dreamsecurity."}, {"magicline", "dreamsecurity", "ntsmagic", "ntsfilecrypt"},
       {"dreamsecurity"}},
      {Key("잉카인터넷"), {"com.nprotect."}, {"nprotect"}, {"nprotect"}},
      {Key("한컴위드"), {"com.softforum."}, {"anysign", "softforum", "xecure"}, {"softforum"}},
      {Key("이노릭스"), {"com.innorix."}, {"innorix"}, {"innorix"}},
      {Key("한국전자인증"), {}, {"unisign", "unicrs"}, {}},
      {Key("기타"), {}, {"printmade", "i3gmanager", "masafe", "kscertrelay"}, {}},
  };
  return table;
}

const std::vector<std::string>& secVendorFolders() {
  static const std::vector<std::string> folders{
      "Applications/AhnLab",
      "Applications/nProtect",
      "Applications/SoftForum",
      "Applications/raonsecure",
      "Library/Application Support/ahnlab",
      "Library/Application Support/raonsecure",
      "Library/Application Support/wizvera",
      "Library/Application Support/iniLINE",
  };
  return folders;
}

std::optional<std::string> markerVendor(std::string_view lower, bool withFragments) {
  for (const secMarker& m : secMarkers()) {
    for (const std::string& prefix : m.prefixes)
      if (lower.starts_with(prefix)) return m.vendor;
    if (!withFragments) continue;
    for (const std::string& fragment : m.fragments)
      if (lower.find(fragment) != std::string_view::npos) return m.vendor;
  }
  return std::nullopt;
}

bool isInstallerName(std::string_view lower) {
  static const RE2 pattern(
      "(astx|touchen|nxkey|crossex|crosswebex|crosswarp|veraport|delfino|ipinside|magicline|nprotect|anysign|keysharp|"
      "unisign|xecure|xw_unified|innorix|raonk|printmade|i3gmanager|masafe|kscertrelay|inisafe|interezen|wizvera|"
      "dreamsecurity|softforum).*\\.(pkg|mpkg|dmg|zip)$");
  return RE2::PartialMatch(re2::StringPiece(lower.data(), lower.size()), pattern);
}

}  // namespace sorvo::clean
