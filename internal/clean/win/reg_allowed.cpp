#include "internal/clean/win/reg_allowed.h"

#include <array>
#include <optional>
#include <set>
#include <string>

#include "internal/clean/text.h"

namespace sorvo::clean {

namespace {

// One text split at "|", as the list is kept; "apple computer, inc." is one
// name.
constexpr std::string_view kReservedList =
    "microsoft|classes|policies|wow6432node|clients|registeredapplications|appdatalow|intel|nvidia corporation|"
    "nvidia|realtek|amd|ati technologies|google|mozilla|mozillaplugins|apple inc.|apple computer, inc.|javasoft|"
    "oracle|python|khronos|chromium|sorvo|netscape|odbc|wow|windows|microsoft corporation|adobe|valve|npki|yessign|"
    "signkorea|crosscert|kica|kicaca|gpki|epki|tradesign|kftc|kftc_|ksign|dell|hp|hewlett-packard|lenovo|samsung|"
    "lg electronics|asus|acer|synaptics|elan|conexant|dts|waves|dolby|ahnlab|estsoft|naver|kakao|daum|hnc|hancom|"
    "haansoft|mcafee|norton|symantec|avast|avg|kaspersky|bitdefender";

const std::set<std::string, std::less<>>& reservedNames() {
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> out;
    for (std::string_view name : split(kReservedList, '|')) out.emplace(trimSpace(name));
    return out;
  }();
  return names;
}

// The keys whose values may go, in lower case.
constexpr std::array<std::string_view, 6> kValueKeys = {
    "software\\microsoft\\windows\\currentversion\\run",
    "software\\microsoft\\windows\\currentversion\\runonce",
    "software\\wow6432node\\microsoft\\windows\\currentversion\\run",
    "software\\microsoft\\windows\\currentversion\\explorer\\startupapproved\\run",
    "software\\microsoft\\windows\\currentversion\\explorer\\startupapproved\\run32",
    "software\\microsoft\\windows\\currentversion\\explorer\\startupapproved\\startupfolder",
};

// The uninstall locations whose direct subkeys may go, in lower case.
constexpr std::array<std::string_view, 2> kUninstallKeys = {
    "software\\microsoft\\windows\\currentversion\\uninstall",
    "software\\wow6432node\\microsoft\\windows\\currentversion\\uninstall",
};

// The one non-empty component that follows parent and a backslash in key,
// or nothing when key is not a direct child of parent.
std::optional<std::string_view> childOf(std::string_view key, std::string_view parent) {
  if (key.size() <= parent.size() + 1 || !key.starts_with(parent) || key[parent.size()] != '\\') return std::nullopt;
  const std::string_view child = key.substr(parent.size() + 1);
  if (child.find('\\') != std::string_view::npos) return std::nullopt;
  return child;
}

}  // namespace

bool reservedSoftwareName(std::string_view name) { return reservedNames().contains(lowerCase(name)); }

bool regAllowed(const RegRef& ref) {
  if (ref.Root != "HKCU" && ref.Root != "HKLM") return false;
  const std::size_t first = ref.Key.find_first_not_of('\\');
  const std::string k =
      first == std::string::npos ? "" : lowerCase(std::string_view(ref.Key).substr(first, ref.Key.find_last_not_of('\\') - first + 1));
  if (ref.IsValue || !ref.Value.empty()) {
    for (std::string_view key : kValueKeys)
      if (k == key) return true;
    return false;
  }
  for (std::string_view location : kUninstallKeys)
    if (childOf(k, location)) return true;
  const auto program = childOf(k, "software");
  return ref.Root == "HKCU" && program && !reservedSoftwareName(*program);
}

}  // namespace sorvo::clean
