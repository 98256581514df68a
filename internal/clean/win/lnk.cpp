#include "internal/clean/win/lnk.h"

#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/fs/read_file.h"
#include "internal/clean/text.h"
#include "internal/plist/unicode.h"

namespace sorvo::clean {

AnsiDecoder ansiDecoder = nullptr;

namespace {

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint32_t kHasLinkTargetIDList = 0x1;
constexpr uint32_t kHasLinkInfo = 0x2;
constexpr uint32_t kHasName = 0x4;
constexpr uint32_t kHasRelativePath = 0x8;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;
constexpr uint32_t kVolumeIDAndLocalBasePath = 0x1;
constexpr uint32_t kEnvironmentVariableBlock = 0xA0000001;
constexpr uint32_t kEnvironmentVariableBlockSize = 788;
constexpr std::size_t kTargetUnicodeAt = 268;
constexpr int kMaxWalkDepth = 3;

// Whether n bytes starting at at lie wholly inside data. Written without
// adding at and n, so that no sum of untrusted numbers can wrap around.
bool fits(std::string_view data, std::size_t at, std::size_t n) { return at <= data.size() && n <= data.size() - at; }

std::optional<uint32_t> u16At(std::string_view data, std::size_t at) {
  if (!fits(data, at, 2)) return std::nullopt;
  return static_cast<uint32_t>(static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8);
}

std::optional<uint32_t> u32At(std::string_view data, std::size_t at) {
  if (!fits(data, at, 4)) return std::nullopt;
  uint32_t v = 0;
  for (std::size_t k = 4; k-- > 0;) v = v << 8 | static_cast<unsigned char>(data[at + k]);
  return v;
}

// The last component of a Windows or host path (after the last backslash or
// slash).
std::string_view lastComponent(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The NUL-terminated byte string at offset of block, whatever its bytes; ""
// for offset 0; nothing when offset lies outside the block or no NUL comes
// before its end.
std::optional<std::string_view> bytesAt(std::string_view block, std::size_t offset) {
  if (offset == 0) return std::string_view{};
  if (offset >= block.size()) return std::nullopt;
  const std::size_t end = block.find('\0', offset);
  if (end == std::string_view::npos) return std::nullopt;
  return block.substr(offset, end - offset);
}

// The path a LinkInfo block names: the Unicode or ASCII local base path with
// its common suffix, found (set in path), or one decoded from the ANSI code
// page, which the caller must still check (set in candidate).
struct LinkInfoPath {
  std::string path;
  std::optional<std::string> candidate;
};

LinkInfoPath linkInfoPath(std::string_view block, uint32_t headerSize) {
  LinkInfoPath found;
  const auto infoFlags = u32At(block, 8);
  if (!infoFlags || !(*infoFlags & kVolumeIDAndLocalBasePath)) return found;
  const auto baseUnicode = headerSize >= 0x24 ? u32At(block, 28) : std::nullopt;
  if (baseUnicode && *baseUnicode != 0) {
    found.path = utf16At(block, *baseUnicode) + utf16At(block, u32At(block, 32).value_or(0));
    return found;
  }
  const auto base = u32At(block, 16), suffix = u32At(block, 24);
  if (!base || !suffix) return found;
  const auto baseText = asciiAt(block, *base), suffixText = asciiAt(block, *suffix);
  if (baseText && suffixText) {
    found.path = *baseText + *suffixText;
    return found;
  }
  if (!ansiDecoder) return found;
  const auto baseBytes = bytesAt(block, *base), suffixBytes = bytesAt(block, *suffix);
  if (!baseBytes || !suffixBytes || baseBytes->empty()) return found;
  std::string decodedBase = ansiDecoder(*baseBytes);
  std::string decodedSuffix = suffixBytes->empty() ? std::string() : ansiDecoder(*suffixBytes);
  if (!decodedBase.empty() && (suffixBytes->empty() || !decodedSuffix.empty()))
    found.candidate = decodedBase + decodedSuffix;
  return found;
}

// Whether a path decoded from the ANSI code page may be trusted: the
// decoding replaced nothing, and it names the same file as the shortcut's
// relative path, when that is there.
bool candidateHolds(std::string_view data, std::size_t stringData, uint32_t flags, const std::string& candidate) {
  const auto relative = lnkRelativePath(data, stringData, flags);
  if (!relative || candidate.find("\uFFFD") != std::string::npos) return false;
  return relative->empty() || lowerCase(lastComponent(*relative)) == lowerCase(lastComponent(candidate));
}

// The target with environment references (%ProgramFiles%\...) that the
// ExtraData blocks after the StringData at p carry, or empty.
std::string environmentTarget(std::string_view data, std::size_t p, uint32_t flags) {
  const std::size_t charSize = flags & kIsUnicode ? 2 : 1;
  for (uint32_t present : {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation}) {
    if (!(flags & present)) continue;
    const auto count = u16At(data, p);
    if (!count || !fits(data, p + 2, *count * charSize)) return "";
    p += 2 + *count * charSize;
  }
  while (fits(data, p, 8)) {
    const uint32_t blockSize = *u32At(data, p), signature = *u32At(data, p + 4);
    if (blockSize < 8 || !fits(data, p, blockSize)) break;
    if (signature == kEnvironmentVariableBlock && blockSize >= kEnvironmentVariableBlockSize)
      return utf16At(data.substr(p, blockSize), kTargetUnicodeAt);
    p += blockSize;
  }
  return "";
}

void walkLnkBelow(const std::string& folder, bool recurse, int depth,
                  const std::function<void(const std::string&)>& visit) {
  auto entries = listEntries(folder);
  if (!entries) return;
  for (const DirEntry& entry : *entries) {
    const std::string path = joinPath({folder, entry.Name});
    if (entry.isDir()) {
      if (recurse && depth < kMaxWalkDepth) walkLnkBelow(path, recurse, depth + 1, visit);
      continue;
    }
    const std::size_t dot = entry.Name.rfind('.');
    if (dot != std::string::npos && lowerCase(std::string_view(entry.Name).substr(dot)) == ".lnk") visit(path);
  }
}

}  // namespace

std::string readLnkTarget(const std::string& path) {
  const auto data = readSmallFile(path, kMaxLnkSize);
  return data ? parseLnk(*data) : "";
}

std::string parseLnk(std::string_view data) {
  if (u32At(data, 0) != kHeaderSize) return "";
  const uint32_t flags = u32At(data, 20).value_or(0);
  std::size_t p = kHeaderSize;
  if (flags & kHasLinkTargetIDList) {
    const auto idListSize = u16At(data, p);
    if (!idListSize) return "";
    p += 2 + *idListSize;
  }
  LinkInfoPath fromInfo;
  if (flags & kHasLinkInfo) {
    const auto infoSize = u32At(data, p), headerSize = u32At(data, p + 4);
    if (!infoSize || !headerSize || !u32At(data, p + 8) || !fits(data, p, *infoSize)) return "";
    fromInfo = linkInfoPath(data.substr(p, *infoSize), *headerSize);
    p += *infoSize;
  }
  if (!fromInfo.path.empty()) return fromInfo.path;
  if (fromInfo.candidate) return candidateHolds(data, p, flags, *fromInfo.candidate) ? *fromInfo.candidate : "";
  return environmentTarget(data, p, flags);
}

std::optional<std::string> lnkRelativePath(std::string_view data, std::size_t offset, uint32_t flags) {
  if (!(flags & kHasRelativePath)) return std::string();
  if (!(flags & kIsUnicode)) return std::nullopt;
  for (uint32_t present : {kHasName, kHasRelativePath}) {
    if (!(flags & present)) continue;
    const auto count = u16At(data, offset);
    if (!count || !fits(data, offset + 2, 2 * std::size_t{*count})) return std::nullopt;
    if (present == kHasRelativePath) return plist::utf16LEToUTF8(data.substr(offset + 2, 2 * std::size_t{*count}));
    offset += 2 + 2 * std::size_t{*count};
  }
  return std::nullopt;  // not reached: HasRelativePath is set
}

std::string utf16At(std::string_view block, std::size_t offset) {
  if (offset < 1 || offset >= block.size()) return "";
  std::size_t end = offset;
  while (fits(block, end, 2) && (block[end] != '\0' || block[end + 1] != '\0')) end += 2;
  return plist::utf16LEToUTF8(block.substr(offset, end - offset));
}

std::optional<std::string> asciiAt(std::string_view block, std::size_t offset) {
  const auto bytes = bytesAt(block, offset);
  if (!bytes) return std::nullopt;
  for (char c : *bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  return std::string(*bytes);
}

void walkLnk(const std::string& folder, bool recurse, const std::function<void(const std::string&)>& visit) {
  walkLnkBelow(folder, recurse, 0, visit);
}

}  // namespace sorvo::clean
