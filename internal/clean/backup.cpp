#include "internal/clean/backup.h"

#include <cstdio>
#include <ctime>

#include "internal/clean/engine.h"
#include "internal/clean/fs/paths.h"

namespace sorvo::clean {

namespace {

constexpr std::size_t kMaxBaseBytes = 60;

bool isKeptASCII(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
         c == ' ' || c == '-';
}

// The length of the Hangul syllable (U+AC00 to U+D7A3, three bytes in
// UTF-8) that starts at s[i], or 0 when none does.
std::size_t hangulAt(std::string_view s, std::size_t i) {
  if (s.size() - i < 3) return 0;
  const auto b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]),
             b2 = static_cast<unsigned char>(s[i + 2]);
  if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
  const char32_t r = char32_t(b0 & 0x0F) << 12 | char32_t(b1 & 0x3F) << 6 | char32_t(b2 & 0x3F);
  return r >= 0xAC00 && r <= 0xD7A3 ? 3 : 0;
}

// name with every run of characters a file name should not carry (anything
// but digits, ASCII letters, Hangul syllables, ".", "_", " " and "-") made
// one "_", spaces and dots trimmed from both ends, and cut to at most
// kMaxBaseBytes without splitting a syllable.
std::string safeBase(std::string_view name) {
  std::string out;
  bool inRun = false;
  for (std::size_t i = 0; i < name.size();) {
    if (isKeptASCII(static_cast<unsigned char>(name[i]))) {
      out += name[i++];
      inRun = false;
    } else if (std::size_t n = hangulAt(name, i)) {
      out.append(name.substr(i, n));
      i += n;
      inRun = false;
    } else {
      if (!inRun) out += '_';
      inRun = true;
      ++i;
    }
  }
  const std::size_t first = out.find_first_not_of(" .");
  if (first == std::string::npos) return "";
  out = out.substr(first, out.find_last_not_of(" .") - first + 1);
  if (out.size() > kMaxBaseBytes) {
    // Only Hangul syllables are wider than a byte here: step back over the
    // continuation bytes of one that the cut would split.
    std::size_t cut = kMaxBaseBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

}  // namespace

std::string backupFolder(const std::string& root, TimePoint now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &tm);
  return joinPath({root, stamp});
}

std::string backupFileName(int n, const RegRef& ref) {
  const std::size_t slash = ref.Key.rfind('\\');
  std::string base = slash == std::string::npos ? ref.Key : ref.Key.substr(slash + 1);
  if (!ref.Value.empty()) base += " - " + ref.Value;
  char number[16];
  std::snprintf(number, sizeof number, "%03d", n);
  return std::string(number) + " " + safeBase(base) + ".reg";
}

void Engine::beginBackup() {
  std::lock_guard lock(bkMu);
  bkDir = BackupRoot.empty() ? std::string() : backupFolder(BackupRoot, Env.Now());
  bkUsed = 0;
}

void Engine::endBackup() {
  std::lock_guard lock(bkMu);
  bkDir.clear();
}

std::string Engine::backupUsed() {
  std::lock_guard lock(bkMu);
  return bkUsed > 0 ? bkDir : std::string();
}

std::string Engine::nextBackupFile(const RegRef& ref) {
  // The lock is held while counting and naming, so that no number is handed
  // out twice.
  std::lock_guard lock(bkMu);
  if (bkDir.empty()) bkDir = backupFolder(BackupRoot, Env.Now());
  ++bkUsed;
  return joinPath({bkDir, backupFileName(bkUsed, ref)});
}

}  // namespace sorvo::clean
