#include "internal/clean/win/reg_allowed.h"

#include <gtest/gtest.h>

namespace sorvo::clean {
namespace {

TEST(RegAllowed, OnlyStartupValuesUninstallEntriesAndProgramKeys) {
  const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  struct Case {
    std::string name;
    RegRef ref;
    bool want;
  } cases[] = {
      {"a Run value", {"HKCU", run, "Acme", true}, true},
      {"a Run value in another case, with backslashes around the key",
       {"HKLM", "\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN\\", "Acme", true}, true},
      {"the default value of a Run key", {"HKCU", run, "", true}, true},
      {"a value named without IsValue", {"HKCU", run, "Acme", false}, true},
      {"a RunOnce value", {"HKLM", run + "Once", "x", true}, true},
      {"a 32-bit Run value", {"HKLM", "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "x", true}, true},
      {"an approval value",
       {"HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32", "x", true}, true},
      {"a startup-folder approval value",
       {"HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder", "x", true}, true},
      {"a value under a program's key", {"HKCU", "Software\\Acme", "x", true}, false},
      {"a value of a key below Run", {"HKCU", run + "\\Sub", "x", true}, false},
      {"the Run key itself", {"HKCU", run, "", false}, false},
      {"an uninstall entry", {"HKLM", uninstall + "\\Acme", "", false}, true},
      {"a 32-bit uninstall entry", {"HKLM", "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{X}", "", false}, true},
      {"the uninstall location itself", {"HKLM", uninstall, "", false}, false},
      {"an uninstall location with a trailing backslash", {"HKLM", uninstall + "\\", "", false}, false},
      {"below an uninstall entry", {"HKLM", uninstall + "\\Acme\\Sub", "", false}, false},
      {"a value of an uninstall entry", {"HKLM", uninstall + "\\Acme", "DisplayName", true}, false},
      {"a program's settings key", {"HKCU", "Software\\Acme", "", false}, true},
      {"a program's settings key under HKLM", {"HKLM", "Software\\Acme", "", false}, false},
      {"a key below a program's key", {"HKCU", "Software\\Acme\\Sub", "", false}, false},
      {"a reserved vendor key", {"HKCU", "Software\\Microsoft", "", false}, false},
      {"a reserved name in another case", {"HKCU", "software\\APPLE COMPUTER, INC.", "", false}, false},
      {"Software itself", {"HKCU", "Software", "", false}, false},
      {"an empty key", {"HKCU", "", "", false}, false},
      {"a root other than HKCU and HKLM", {"HKCR", "Software\\Acme", "", false}, false},
      {"a root in lower case", {"hkcu", "Software\\Acme", "", false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(regAllowed(c.ref), c.want) << c.name;
}

TEST(ReservedSoftwareName, HoldsTheVendorList) {
  for (const char* name : {"microsoft", "Google", "apple computer, inc.", "kftc_", "bitdefender", "Sorvo"})
    EXPECT_TRUE(reservedSoftwareName(name)) << name;
  for (const char* name : {"apple computer", "OldTool", "", "kftc__"}) EXPECT_FALSE(reservedSoftwareName(name)) << name;
}

}  // namespace
}  // namespace sorvo::clean
