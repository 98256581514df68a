// The binary form ("bplist00"): a 32-byte trailer at the end describes an
// offset table, which gives the position of every object; containers hold
// object indexes of a fixed width. Every number read from the file is
// checked before it is used, with unsigned comparisons only.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/plist/decode.h"
#include "internal/plist/scalars.h"
#include "internal/plist/unicode.h"

namespace sorvo::plist {

namespace {

constexpr uint64_t kTrailerSize = 32;
constexpr uint64_t kHeaderSize = 8;

// Shared objects decode once for every reference to them, so a small file
// whose arrays each reference the next one many times would grow into an
// exponentially large tree. The decoded values are therefore weighed as they
// are made, at the size of a Value plus their content bytes, and may come to
// at most this much per byte of the file plus a fixed allowance. A file
// without shared objects stays below it, since each object it holds takes at
// least a marker and a reference; the allowance leaves room for writers that
// store a repeated string once.
constexpr uint64_t kBudgetPerByte = 64;
constexpr uint64_t kBudgetAllowance = uint64_t{8} << 20;

errors::Error truncated() { return formatError("내용이 잘렸습니다"); }

errors::Error unknownMarker(uint8_t marker) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string detail = "알 수 없는 표시 0x";
  detail += kHex[marker >> 4];
  detail += kHex[marker & 0xF];
  return formatError(detail);
}

class BinaryDecoder {
 public:
  explicit BinaryDecoder(std::string_view doc) : doc_(doc) {}

  errors::ErrorOr<Value> decode();

 private:
  // Where an object's content lies: its length (bytes, UTF-16 units or
  // references) and the position it starts at.
  struct Extent {
    uint64_t length;
    uint64_t start;
  };

  errors::ErrorOr<Value> object(uint64_t index, int depth);
  errors::ErrorOr<Value> scalar(uint8_t marker, uint64_t pos);
  errors::ErrorOr<Value> array(uint64_t pos, uint8_t marker, int depth);
  errors::ErrorOr<Value> dictionary(uint64_t pos, uint8_t marker, int depth);
  errors::ErrorOr<Extent> extent(uint64_t pos, uint8_t marker) const;
  errors::Error need(uint64_t pos, uint64_t n) const;
  errors::Error claim(uint64_t pos, uint64_t n);

  uint8_t byteAt(uint64_t pos) const { return static_cast<uint8_t>(doc_[pos]); }
  // width bytes at pos as a big-endian number; wider numbers keep their low
  // 8 bytes. The caller has checked that the bytes are there.
  uint64_t number(uint64_t pos, uint64_t width) const {
    uint64_t v = 0;
    for (uint64_t k = 0; k < width; ++k) v = v << 8 | byteAt(pos + k);
    return v;
  }
  uint64_t offsetOf(uint64_t index) const { return number(tablePos_ + index * offsetWidth_, offsetWidth_); }
  uint64_t reference(uint64_t pos, uint64_t k) const { return number(pos + k * refWidth_, refWidth_); }

  std::string_view doc_;
  uint64_t limit_ = 0;  // objects must end before the trailer
  uint64_t offsetWidth_ = 0;
  uint64_t refWidth_ = 0;
  uint64_t count_ = 0;
  uint64_t tablePos_ = 0;
  uint64_t budget_ = 0;
  std::vector<bool> inProgress_;
};

errors::ErrorOr<Value> BinaryDecoder::decode() {
  if (doc_.size() < kHeaderSize + kTrailerSize) return errors::Fail(formatError("파일이 너무 짧습니다"));
  limit_ = doc_.size() - kTrailerSize;
  offsetWidth_ = byteAt(limit_ + 6);
  refWidth_ = byteAt(limit_ + 7);
  count_ = number(limit_ + 8, 8);
  uint64_t top = number(limit_ + 16, 8);
  tablePos_ = number(limit_ + 24, 8);
  bool valid = offsetWidth_ >= 1 && offsetWidth_ <= 8 && refWidth_ >= 1 && refWidth_ <= 8 && count_ != 0 &&
               count_ <= limit_ && top < count_ && tablePos_ >= kHeaderSize && tablePos_ <= limit_ &&
               count_ <= (limit_ - tablePos_) / offsetWidth_;
  if (!valid) return errors::Fail(formatError("트레일러 정보가 손상되었습니다"));
  inProgress_.assign(count_, false);
  budget_ = kBudgetAllowance + kBudgetPerByte * doc_.size();
  return object(top, 0);
}

errors::ErrorOr<Value> BinaryDecoder::object(uint64_t index, int depth) {
  if (depth > kMaxDepth) return errors::Fail(formatError("중첩이 너무 깊습니다"));
  if (index >= count_) return errors::Fail(formatError("존재하지 않는 객체를 참조합니다"));
  if (inProgress_[index]) return errors::Fail(formatError("자기 자신을 참조합니다"));
  // The mark lasts only while this object is read, so an object shared by
  // several containers is not mistaken for a cycle.
  struct Mark {
    std::vector<bool>::reference flag;
    explicit Mark(std::vector<bool>::reference f) : flag(f) { flag = true; }
    ~Mark() { flag = false; }
  } mark(inProgress_[index]);

  uint64_t pos = offsetOf(index);
  SORVO_TRY(need(pos, 1));
  uint8_t marker = byteAt(pos);
  switch (marker >> 4) {
    case 0xA:
    case 0xC:
      return array(pos + 1, marker, depth);
    case 0xD:
      return dictionary(pos + 1, marker, depth);
    default:
      return scalar(marker, pos + 1);
  }
}

errors::ErrorOr<Value> BinaryDecoder::scalar(uint8_t marker, uint64_t pos) {
  const unsigned low = marker & 0xF;
  switch (marker >> 4) {
    case 0x0:
      SORVO_TRY(claim(pos, 0));
      if (marker == 0x00 || marker == 0x0F) return Value{};
      if (marker == 0x08) return Value{false};
      if (marker == 0x09) return Value{true};
      break;
    case 0x1: {
      if (low > 4) break;
      uint64_t width = uint64_t{1} << low;
      SORVO_TRY(claim(pos, width));
      // 1, 2 and 4 bytes are unsigned, 8 bytes signed; a 16-byte integer
      // keeps its low 8 bytes.
      return Value{static_cast<int64_t>(number(pos, width))};
    }
    case 0x2: {
      uint64_t width = uint64_t{1} << low;
      SORVO_TRY(claim(pos, width));
      if (width == 4) return Value{double{std::bit_cast<float>(static_cast<uint32_t>(number(pos, 4)))}};
      if (width == 8) return Value{std::bit_cast<double>(number(pos, 8))};
      break;
    }
    case 0x3: {
      if (marker != 0x33) break;
      SORVO_TRY(claim(pos, 8));
      if (auto d = dateSinceReference(std::bit_cast<double>(number(pos, 8)))) return Value{*d};
      return errors::Fail(formatError("날짜가 손상되었습니다"));
    }
    case 0x4:
    case 0x5: {
      SORVO_TRY_ASSIGN(const Extent e, extent(pos, marker));
      SORVO_TRY(claim(e.start, e.length));
      std::string_view content = doc_.substr(e.start, e.length);
      if (marker >> 4 == 0x4) return Value{Bytes(content.begin(), content.end())};
      return Value{std::string(content)};
    }
    case 0x6: {
      SORVO_TRY_ASSIGN(const Extent e, extent(pos, marker));
      if (e.length > limit_) return errors::Fail(truncated());  // 2 x length would not fit either
      SORVO_TRY(claim(e.start, 2 * e.length));
      return Value{utf16BEToUTF8(doc_.substr(e.start, 2 * e.length))};
    }
    case 0x8: {
      SORVO_TRY(claim(pos, low + 1));
      return Value{static_cast<int64_t>(number(pos, low + 1))};
    }
    default:
      break;
  }
  return errors::Fail(unknownMarker(marker));
}

errors::ErrorOr<Value> BinaryDecoder::array(uint64_t pos, uint8_t marker, int depth) {
  SORVO_TRY_ASSIGN(const Extent e, extent(pos, marker));
  // A count above the limit cannot be present; checking it first keeps the
  // product below from overflowing.
  if (e.length > limit_) return errors::Fail(truncated());
  uint64_t bytes = e.length * refWidth_;
  SORVO_TRY(claim(e.start, bytes));
  Array list;
  list.reserve(e.length);
  for (uint64_t k = 0; k < e.length; ++k) {
    SORVO_TRY_ASSIGN(Value item, object(reference(e.start, k), depth + 1));
    list.push_back(std::move(item));
  }
  return Value{std::move(list)};
}

errors::ErrorOr<Value> BinaryDecoder::dictionary(uint64_t pos, uint8_t marker, int depth) {
  SORVO_TRY_ASSIGN(const Extent e, extent(pos, marker));
  if (e.length > limit_) return errors::Fail(truncated());
  uint64_t bytes = 2 * e.length * refWidth_;
  SORVO_TRY(claim(e.start, bytes));
  // All key references come first, then the value references in the same order.
  Dictionary dict;
  for (uint64_t k = 0; k < e.length; ++k) {
    SORVO_TRY_ASSIGN(Value key, object(reference(e.start, k), depth + 1));
    std::string* name = std::get_if<std::string>(&key.v);
    if (!name) return errors::Fail(formatError("dict 키가 문자열이 아닙니다"));
    SORVO_TRY_ASSIGN(Value value, object(reference(e.start, e.length + k), depth + 1));
    dict.insert_or_assign(std::move(*name), std::move(value));
  }
  return Value{std::move(dict)};
}

// The length rule: a low nibble below 15 is the length itself; 15 means an
// integer object of at most 8 bytes follows the marker and holds it.
errors::ErrorOr<BinaryDecoder::Extent> BinaryDecoder::extent(uint64_t pos, uint8_t marker) const {
  uint64_t low = marker & 0xF;
  if (low != 0xF) return Extent{low, pos};
  SORVO_TRY(need(pos, 1));
  uint8_t lengthMarker = byteAt(pos);
  if (lengthMarker >> 4 != 0x1) return errors::Fail(formatError("길이 정보가 손상되었습니다"));
  if ((lengthMarker & 0xF) > 3) return errors::Fail(formatError("길이가 너무 큽니다"));
  uint64_t width = uint64_t{1} << (lengthMarker & 0xF);
  SORVO_TRY(need(pos + 1, width));
  return Extent{number(pos + 1, width), pos + 1 + width};
}

// The presence rule: n bytes at pos lie before the trailer.
errors::Error BinaryDecoder::need(uint64_t pos, uint64_t n) const {
  if (pos <= limit_ && limit_ - pos >= n) return {};
  return truncated();
}

// An object's n content bytes at pos: present, and paid for out of the
// budget together with the value they become.
errors::Error BinaryDecoder::claim(uint64_t pos, uint64_t n) {
  if (errors::Error err = need(pos, n)) return err;
  uint64_t cost = sizeof(Value) + n;  // n is at most the limit: no overflow
  if (cost > budget_) return formatError("참조가 너무 많습니다");
  budget_ -= cost;
  return {};
}

}  // namespace

errors::ErrorOr<Value> decodeBinary(std::string_view doc) {
  BinaryDecoder decoder(doc);
  return decoder.decode();
}

}  // namespace sorvo::plist
