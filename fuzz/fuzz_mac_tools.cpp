// Fuzzes the readers of the macOS tools' answers (mdfind, lsappinfo, plutil,
// mdls, ps) with one text, and checks what each promises of its result.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/mac/mac_tool_output.h"
#include "internal/clean/mac/tool_text.h"

using namespace sorvo::clean;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  Lines lines(text, kToolLine);
  while (auto line = lines.next())
    if (auto app = parseSpotlightLine(*line); app && (app->id.empty() || app->id.find(' ') != std::string::npos))
      __builtin_trap();

  for (const std::string& id : parseRunningIDs(text))
    if (id.empty() || id.find('"') != std::string::npos) __builtin_trap();

  const std::vector<std::string> batch = {"/p/a.plist", "/p/a.plist: b", "/p"};
  std::map<std::string, std::string> failures;
  parseLintFailures(text, batch, failures);
  for (const auto& [path, why] : failures)
    if (path != batch[0] && path != batch[1] && path != batch[2]) __builtin_trap();

  (void)parseLastUsed(text);

  // Never a process group, every process, init or this process.
  for (int64_t pid : processesUnder(text, {"/Applications/A.app", "/x"}, 501, 4242))
    if (pid <= 1 || pid > INT32_MAX || pid == 4242) __builtin_trap();
  return 0;
}
