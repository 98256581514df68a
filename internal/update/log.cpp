#include "internal/update/log.h"

#include <cstdio>

namespace sorvo::update {

std::string logPrefix(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
  return buf;
}

void logToStderr(std::string_view line) {
  const std::string text = logPrefix(std::time(nullptr)) + std::string(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace sorvo::update
