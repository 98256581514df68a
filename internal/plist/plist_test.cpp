#include "internal/plist/plist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvo::plist {
namespace {

namespace fs = std::filesystem;

const std::string kFormat = "plist 형식이 아닙니다";

// ---- Building expected values -------------------------------------------

Value S(std::string s) { return Value{std::move(s)}; }
Value I(int64_t i) { return Value{i}; }
Value R(double d) { return Value{d}; }
Value B(bool b) { return Value{b}; }
Value A(std::initializer_list<Value> items) { return Value{Array(items)}; }
Value D(std::initializer_list<std::pair<const std::string, Value>> members) { return Value{Dictionary(members)}; }
Value Data(std::string_view bytes) { return Value{Bytes(bytes.begin(), bytes.end())}; }
Value When(int64_t seconds, int32_t nanos = 0) { return Value{Date{seconds, nanos}}; }

constexpr int64_t k2001 = 978'307'200;  // 2001-01-01 00:00:00 UTC in Unix seconds

// The decoding failed with a format error whose message is the format
// error's text and detail (or starts with it, for tokenizer messages).
void expectFormatError(const errors::ErrorOr<Value>& r, std::string_view detail, bool prefixOnly = false) {
  ASSERT_FALSE(r.has_value()) << "decoded without error";
  EXPECT_TRUE(errors::Is(r.error(), ErrFormat)) << r.error().message();
  std::string want = kFormat + ": " + std::string(detail);
  if (prefixOnly)
    EXPECT_TRUE(r.error().message().starts_with(want)) << r.error().message();
  else
    EXPECT_EQ(r.error().message(), want);
}

// ---- Building binary property lists --------------------------------------

std::string bigEndian(uint64_t v, size_t width) {
  std::string out(width, '\0');
  for (size_t k = width; k-- > 0; v >>= 8) out[k] = static_cast<char>(v & 0xFF);
  return out;
}

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

// A marker with its length: inline below 15, else an integer object after it.
std::string marker(int type, uint64_t length) {
  if (length < 15) return bytes({type << 4 | static_cast<int>(length)});
  int m = length <= 0xFF ? 0 : length <= 0xFFFF ? 1 : length <= 0xFFFFFFFF ? 2 : 3;
  return bytes({type << 4 | 0xF, 0x10 | m}) + bigEndian(length, size_t{1} << m);
}

std::string ascii(std::string_view s) { return marker(0x5, s.size()) + std::string(s); }
std::string utf16(std::u16string_view s) {
  std::string out = marker(0x6, s.size());
  for (char16_t u : s) out += bigEndian(u, 2);
  return out;
}
std::string refs(std::initializer_list<uint64_t> list, size_t width) {
  std::string out;
  for (uint64_t r : list) out += bigEndian(r, width);
  return out;
}
std::string array(std::initializer_list<uint64_t> items, size_t width = 1) {
  return marker(0xA, items.size()) + refs(items, width);
}
std::string dict(std::initializer_list<uint64_t> keys, std::initializer_list<uint64_t> values, size_t width = 1) {
  return marker(0xD, keys.size()) + refs(keys, width) + refs(values, width);
}
std::string real64(double d) { return bytes({0x23}) + bigEndian(std::bit_cast<uint64_t>(d), 8); }
std::string date(double d) { return bytes({0x33}) + bigEndian(std::bit_cast<uint64_t>(d), 8); }

// A whole file from encoded objects; the trailer's fields can be overridden
// to damage it.
struct Binary {
  std::vector<std::string> objects;
  int offsetWidth = 1;
  int refWidth = 1;
  uint64_t top = 0;
  std::optional<uint64_t> count = std::nullopt;
  std::optional<uint64_t> tablePos = std::nullopt;

  std::string build() const {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& o : objects) {
      offsets.push_back(out.size());
      out += o;
    }
    uint64_t table = out.size();
    for (uint64_t off : offsets) out += bigEndian(off, static_cast<size_t>(std::clamp(offsetWidth, 1, 8)));
    out += std::string(6, '\0');
    out += static_cast<char>(offsetWidth);
    out += static_cast<char>(refWidth);
    out += bigEndian(count.value_or(objects.size()), 8);
    out += bigEndian(top, 8);
    out += bigEndian(tablePos.value_or(table), 8);
    return out;
  }
};

// depth + 1 arrays, each holding the next; the innermost is empty.
std::string nestedBinaryArrays(int count) {
  Binary b;
  for (int i = 0; i + 1 < count; ++i) b.objects.push_back(array({static_cast<uint64_t>(i + 1)}));
  b.objects.push_back(array({}));
  return b.build();
}

std::string nestedXMLArrays(int count) {
  std::string doc = "<plist>";
  for (int i = 0; i < count; ++i) doc += "<array>";
  for (int i = 0; i < count; ++i) doc += "</array>";
  return doc + "</plist>";
}

Value nestedValue(int count) {
  Value v = A({});
  for (int i = 1; i < count; ++i) v = Value{Array{std::move(v)}};
  return v;
}

// ---- Choosing the encoding -----------------------------------------------

TEST(Decode, AnythingButBinaryOrMarkupIsTheFormatErrorItself) {
  for (std::string_view doc : {"", "   \n\t", "hello", "bplist01" "0123456789012345678901234567890123456789",
                               "\xEF\xBB\xBF{}"}) {
    SCOPED_TRACE(doc);
    errors::ErrorOr<Value> r = Decode(doc);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ErrFormat);
  }
}

TEST(Decode, XMLAfterByteOrderMarkAndBlankLines) {
  errors::ErrorOr<Value> r = Decode(
      "\xEF\xBB\xBF\r\n\n  \t<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example.app</string></dict></plist>\n");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, D({{"CFBundleIdentifier", S("com.example.app")}}));
  ASSERT_NE(r->As<Dictionary>(), nullptr);
  const std::string* id = Get<std::string>(*r->As<Dictionary>(), "CFBundleIdentifier");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(*id, "com.example.app");
  EXPECT_EQ(Get<int64_t>(*r->As<Dictionary>(), "CFBundleIdentifier"), nullptr);
  EXPECT_EQ(Get<std::string>(*r->As<Dictionary>(), "missing"), nullptr);
}

// ---- XML ------------------------------------------------------------------

struct ValueCase {
  const char* name;
  std::string doc;
  Value want;
};

TEST(XML, Values) {
  const ValueCase cases[] = {
      {"string kept as written", "<plist><string>  two\n lines </string></plist>", S("  two\n lines ")},
      {"empty string", "<plist><string/></plist>", S("")},
      {"entities and character references",
       "<plist><string>&lt;a&gt; &amp; &quot;&apos; &#65;&#x42;&#xAC00;</string></plist>", S("<a> & \"' AB가")},
      {"CDATA and comments inside text", "<plist><string>a<!-- c --><![CDATA[<b>]]>c</string></plist>", S("a<b>c")},
      {"CRLF becomes LF as XML requires", "<plist><string>a\r\nb</string></plist>", S("a\nb")},
      {"hexadecimal integer", "<plist><integer>0x10</integer></plist>", I(16)},
      {"upper-case prefix", "<plist><integer>0XfF</integer></plist>", I(255)},
      {"leading zero is octal", "<plist><integer>010</integer></plist>", I(8)},
      {"0o octal", "<plist><integer>0o17</integer></plist>", I(15)},
      {"binary integer", "<plist><integer>0b101</integer></plist>", I(5)},
      {"zero", "<plist><integer>0</integer></plist>", I(0)},
      {"trimmed and signed", "<plist><integer>\n -42 \t</integer></plist>", I(-42)},
      {"negative hexadecimal", "<plist><integer>-0x8000000000000000</integer></plist>",
       I(std::numeric_limits<int64_t>::min())},
      {"largest unsigned keeps its bits", "<plist><integer>18446744073709551615</integer></plist>", I(-1)},
      {"above the signed range", "<plist><integer>0x8000000000000000</integer></plist>",
       I(std::numeric_limits<int64_t>::min())},
      {"real", "<plist><real> 1.5 </real></plist>", R(1.5)},
      {"real forms", "<plist><array><real>-.25</real><real>3.</real><real>1E3</real><real>7</real></array></plist>",
       A({R(-0.25), R(3), R(1000), R(7)})},
      {"real underflow is zero", "<plist><real>1e-400</real></plist>", R(0)},
      {"infinity", "<plist><real>-Infinity</real></plist>", R(-std::numeric_limits<double>::infinity())},
      {"true and false", "<plist><array><true/><false></false></array></plist>", A({B(true), B(false)})},
      {"content of true is skipped", "<plist><true>x<a><b/></a></true></plist>", B(true)},
      {"data with white space", "<plist><data>\n\taGVs\r\n bG8=\n</data></plist>", Data("hello")},
      {"data with two pad bytes", "<plist><data>AA==</data></plist>", Data(std::string_view("\0", 1))},
      {"empty data", "<plist><data></data></plist>", Data("")},
      {"date in UTC", "<plist><date>2001-01-01T00:00:00Z</date></plist>", When(k2001)},
      {"date with offset and fraction", "<plist><date>2001-01-01T09:00:01.25+09:00</date></plist>",
       When(k2001 + 1, 250'000'000)},
      {"date before 1970", "<plist><date>1969-12-31T23:59:59Z</date></plist>", When(-1)},
      {"leap day", "<plist><date>2024-02-29T12:00:00Z</date></plist>", When(1'709'208'000)},
      {"empty array", "<plist><array/></plist>", A({})},
      {"empty dict without plist wrapper", "<dict/>", D({})},
      {"root without wrapper", "<array><integer>1</integer></array>", A({I(1)})},
      {"nested dict",
       "<plist><dict><key>a</key><array><string>x</string><dict><key>b</key><true/></dict></array></dict></plist>",
       D({{"a", A({S("x"), D({{"b", B(true)}})})}})},
      {"two keys in a row keep the second", "<dict><key>first</key><key>second</key><integer>2</integer></dict>",
       D({{"second", I(2)}})},
      {"a repeated key keeps the last value", "<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>",
       D({{"k", I(2)}})},
      {"key text with entities", "<dict><key>a&amp;b</key><string/></dict>", D({{"a&b", S("")}})},
      {"text and comments between members are ignored",
       "<dict> stray <!-- note --><key>k</key> text <string>v</string></dict>", D({{"k", S("v")}})},
      {"prefixed names use the local part", "<p:plist xmlns:p=\"urn:x\"><p:integer>3</p:integer></p:plist>", I(3)},
      {"what follows the top value is not read", "<plist><integer>1</integer><junk>&nope;<<<", I(1)},
      {"processing instructions before the root", "<?xml version=\"1.0\"?><?pi x?><!-- c --><plist><true/></plist>",
       B(true)},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    errors::ErrorOr<Value> r = Decode(c.doc);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, c.want);
  }
}

struct ErrorCase {
  const char* name;
  std::string doc;
  std::string detail;
  bool prefixOnly = false;
};

TEST(XML, Errors) {
  const std::string syntax = "XML syntax error on line ";
  const ErrorCase cases[] = {
      {"plist without a child", "<plist version=\"1.0\">\n  <!-- nothing -->\n</plist>", "빈 plist입니다"},
      {"self-closed plist", "<plist/>", "빈 plist입니다"},
      {"value without a key", "<dict><string>v</string></dict>", "키가 없는 값입니다"},
      {"key without a value", "<dict><key>orphan</key></dict>", "값이 없는 키(orphan)입니다"},
      {"unknown tag", "<plist><thing/></plist>", "알 수 없는 태그 <thing>"},
      {"key outside a dict", "<array><key>k</key></array>", "알 수 없는 태그 <key>"},
      {"tag inside a string", "<plist><string>a<b/>c</string></plist>", "문자열 위치에 다른 태그(b)가 있습니다"},
      {"tag inside a key", "<dict><key><i>k</i></key></dict>", "문자열 위치에 다른 태그(i)가 있습니다"},
      {"not a number", "<plist><integer> 12abc </integer></plist>", "숫자가 아닙니다(\"12abc\")"},
      {"empty integer", "<plist><integer/></plist>", "숫자가 아닙니다(\"\")"},
      {"bad octal digit", "<plist><integer>08</integer></plist>", "숫자가 아닙니다(\"08\")"},
      {"prefix without digits", "<plist><integer>0x</integer></plist>", "숫자가 아닙니다(\"0x\")"},
      {"above the unsigned range", "<plist><integer>18446744073709551616</integer></plist>",
       "숫자가 아닙니다(\"18446744073709551616\")"},
      {"a plus sign rules out the unsigned reading", "<plist><integer>+18446744073709551615</integer></plist>",
       "숫자가 아닙니다(\"+18446744073709551615\")"},
      {"below the signed range", "<plist><integer>-9223372036854775809</integer></plist>",
       "숫자가 아닙니다(\"-9223372036854775809\")"},
      {"quoted with escapes", "<plist><integer>가\"\\&#9;&#x85;&#xA0;</integer></plist>",
       "숫자가 아닙니다(\"가\\\"\\\\\\t\\u0085\\u00a0\")"},
      {"bad real", "<plist><real>1.2.3</real></plist>", "숫자가 아닙니다(\"1.2.3\")"},
      {"real overflow", "<plist><real>1e400</real></plist>", "숫자가 아닙니다(\"1e400\")"},
      {"hexadecimal real", "<plist><real>0x10</real></plist>", "숫자가 아닙니다(\"0x10\")"},
      {"data of bad length", "<plist><data>aGVsbG8</data></plist>", "data 값이 손상되었습니다"},
      {"data with a bad character", "<plist><data>aGV*bG8=</data></plist>", "data 값이 손상되었습니다"},
      {"data after padding", "<plist><data>AA==AA==</data></plist>", "data 값이 손상되었습니다"},
      {"data padding too early", "<plist><data>A===</data></plist>", "data 값이 손상되었습니다"},
      {"date without a zone", "<plist><date>2001-01-01T00:00:00</date></plist>", "날짜가 손상되었습니다"},
      {"date with a bad day", "<plist><date>2023-02-29T00:00:00Z</date></plist>", "날짜가 손상되었습니다"},
      {"date with a bad hour", "<plist><date>2001-01-01T24:00:00Z</date></plist>", "날짜가 손상되었습니다"},
      {"date with a space", "<plist><date>2001-01-01 00:00:00Z</date></plist>", "날짜가 손상되었습니다"},
      {"date with a short offset", "<plist><date>2001-01-01T00:00:00+09</date></plist>", "날짜가 손상되었습니다"},
      {"cut short", "<plist><dict><key>a</key><string>b", syntax, true},
      {"mismatched end tag", "<plist><array></dict></plist>", syntax + "1: mismatched tag"},
      {"undeclared entity", "<plist><string>&nope;</string></plist>", syntax + "1: undefined entity"},
      {"undeclared entity with an external DTD",
       "<!DOCTYPE plist SYSTEM \"file:///etc/passwd\">\n<plist><string>&nope;</string></plist>",
       syntax + "2: undefined entity &nope;"},
      {"external entity", "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><plist><string>&x;</string></plist>",
       syntax + "1: entity declarations are not supported"},
      {"internal entity", "<!DOCTYPE plist [\n<!ENTITY x \"y\">]><plist><string>&x;</string></plist>",
       syntax + "2: entity declarations are not supported"},
      {"parameter entity", "<!DOCTYPE plist [<!ENTITY % p \"\">]><plist><true/></plist>",
       syntax + "1: entity declarations are not supported"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectFormatError(Decode(c.doc), c.detail, c.prefixOnly);
  }
}

// The classic exponential entity document, in content and in an attribute
// value: it must fail at once without expanding anything.
TEST(XML, BillionLaughsNeitherExpandsNorHangs) {
  std::string dtd = "<!DOCTYPE plist [\n<!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    std::string prev = i == 1 ? "lol" : "lol" + std::to_string(i - 1);
    dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&" + prev + ";";
    dtd += "\">\n";
  }
  dtd += "]>\n";
  for (std::string body : {"<plist><string>&lol9;</string></plist>", "<plist version=\"&lol9;\"><true/></plist>"}) {
    SCOPED_TRACE(body);
    expectFormatError(Decode(dtd + body), "XML syntax error on line 2: entity declarations are not supported");
  }
}

TEST(XML, NestingLimit) {
  errors::ErrorOr<Value> ok = Decode(nestedXMLArrays(65));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(*ok, nestedValue(65));
  expectFormatError(Decode(nestedXMLArrays(66)), "중첩이 너무 깊습니다");

  // Dictionaries count the same way; keys are not a level.
  std::string doc;
  for (int i = 0; i < 66; ++i) doc += "<dict><key>k</key>";
  doc += "<true/>";
  for (int i = 0; i < 66; ++i) doc += "</dict>";
  expectFormatError(Decode(doc), "중첩이 너무 깊습니다");

  // So do elements skipped inside <true>: the tokenizer holds every open
  // tag, and a file of nothing else must not cost many times its size.
  std::string inTrue = "<true>";
  for (int i = 0; i < 64; ++i) inTrue += "<a>";
  for (int i = 0; i < 64; ++i) inTrue += "</a>";
  errors::ErrorOr<Value> skipped = Decode(inTrue + "</true>");
  ASSERT_TRUE(skipped) << skipped.error().message();
  EXPECT_EQ(*skipped, B(true));
  std::string tooDeep = "<true>";
  for (int i = 0; i < 65; ++i) tooDeep += "<a>";
  expectFormatError(Decode(tooDeep), "중첩이 너무 깊습니다");
}

// ---- Binary ---------------------------------------------------------------

struct BinaryCase {
  const char* name;
  Binary file;
  Value want;
};

TEST(Binary, Values) {
  const BinaryCase cases[] = {
      {"ASCII string", {{ascii("hello")}}, S("hello")},
      {"string bytes as they are", {{ascii("caf\xC3\xA9\xFF")}}, S("caf\xC3\xA9\xFF")},
      {"long string with an extended length", {{ascii(std::string(300, 'x'))}}, S(std::string(300, 'x'))},
      {"UTF-16 with a surrogate pair", {{utf16(u"가\U0001F600!")}}, S("가\U0001F600!")},
      {"unpaired surrogates become U+FFFD", {{utf16(std::u16string{u'a', char16_t(0xDC00), u'b', char16_t(0xD800)})}},
       S("a\uFFFDb\uFFFD")},
      {"high surrogate before a non-surrogate", {{utf16(std::u16string{char16_t(0xD83D), u'x'})}}, S("\uFFFDx")},
      {"one-byte integer is unsigned", {{bytes({0x10, 0xFF})}}, I(255)},
      {"two-byte integer", {{bytes({0x11, 0xFF, 0xFE})}}, I(0xFFFE)},
      {"four-byte integer is unsigned", {{bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF})}}, I(0xFFFFFFFF)},
      {"eight-byte integer is signed", {{bytes({0x13}) + bigEndian(uint64_t(-2), 8)}}, I(-2)},
      {"sixteen-byte integer keeps its low bytes", {{bytes({0x14}) + bigEndian(1, 8) + bigEndian(7, 8)}}, I(7)},
      {"32-bit real", {{bytes({0x22}) + bigEndian(std::bit_cast<uint32_t>(1.5f), 4)}}, R(1.5)},
      {"64-bit real", {{real64(-0.1)}}, R(-0.1)},
      {"date zero is the 2001 epoch", {{date(0.0)}}, When(k2001)},
      {"date with a fraction", {{date(-1.5)}}, When(k2001 - 2, 500'000'000)},
      {"largest date", {{date(1e12)}}, When(k2001 + 1'000'000'000'000)},
      {"data", {{bytes({0x43, 0, 1, 2})}}, Data(std::string_view("\0\1\2", 3))},
      {"booleans and null", {{array({1, 2, 3, 4}), bytes({0x09}), bytes({0x08}), bytes({0x00}), bytes({0x0F})}},
       A({B(true), B(false), Value{}, Value{}})},
      {"UID", {{bytes({0x81, 0x01, 0x02})}}, I(0x0102)},
      {"set decodes as a list", {{bytes({0xC2, 1, 2}), ascii("a"), ascii("b")}}, A({S("a"), S("b")})},
      {"dictionary", {{dict({1, 2}, {3, 4}), ascii("name"), ascii("n"), ascii("Sorvo"), bytes({0x10, 3})}},
       D({{"name", S("Sorvo")}, {"n", I(3)}})},
      {"UTF-16 key", {{dict({1}, {2}), utf16(u"키"), bytes({0x09})}}, D({{"키", B(true)}})},
      {"repeated key keeps the last value", {{dict({1, 1}, {2, 3}), ascii("k"), bytes({0x10, 1}), bytes({0x10, 2})}},
       D({{"k", I(2)}})},
      {"same string object twice", {{array({1, 1}), ascii("twice")}}, A({S("twice"), S("twice")})},
      {"shared container is not a cycle", {{array({1, 1}), array({2}), ascii("x")}}, A({A({S("x")}), A({S("x")})})},
      {"top object other than the first", {.objects = {ascii("no"), ascii("yes")}, .top = 1}, S("yes")},
      {"wide offsets and references",
       {.objects = {array({1, 2}, 2), ascii("a"), ascii("b")}, .offsetWidth = 8, .refWidth = 2}, A({S("a"), S("b")})},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    errors::ErrorOr<Value> r = Decode(c.file.build());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, c.want);
  }
}

struct BinaryErrorCase {
  const char* name;
  std::string doc;
  std::string detail;
};

// One ASCII string object with its trailer, then damaged by f.
template <class F>
std::string damaged(F f) {
  Binary b{{ascii("abc")}};
  f(b);
  return b.build();
}

TEST(Binary, Errors) {
  const std::string trailer = "트레일러 정보가 손상되었습니다";
  const std::string cut = "내용이 잘렸습니다";
  // An array whose length integer claims 2^64-1 references.
  const std::string hugeArray = bytes({0xAF, 0x13}) + bigEndian(~uint64_t{0}, 8);
  const BinaryErrorCase cases[] = {
      {"bplist00 and too few bytes", "bplist00" + std::string(31, '\0'), "파일이 너무 짧습니다"},
      {"offset width 0", damaged([](Binary& b) { b.offsetWidth = 0; }), trailer},
      {"offset width 9", damaged([](Binary& b) { b.offsetWidth = 9; }), trailer},
      {"reference width 0", damaged([](Binary& b) { b.refWidth = 0; }), trailer},
      {"reference width 9", damaged([](Binary& b) { b.refWidth = 9; }), trailer},
      {"no objects", damaged([](Binary& b) { b.count = 0; }), trailer},
      {"more objects than bytes", damaged([](Binary& b) { b.count = 1000; }), trailer},
      {"top index past the count", damaged([](Binary& b) { b.top = 1; }), trailer},
      {"table inside the header", damaged([](Binary& b) { b.tablePos = 7; }), trailer},
      {"table past the trailer", damaged([](Binary& b) { b.tablePos = 1000; }), trailer},
      {"table running into the trailer", damaged([](Binary& b) { b.count = 2; }), trailer},
      {"huge table position", damaged([](Binary& b) { b.tablePos = ~uint64_t{0}; }), trailer},
      {"reference to a missing object", Binary{{array({5})}}.build(), "존재하지 않는 객체를 참조합니다"},
      {"array containing itself", Binary{{array({0})}}.build(), "자기 자신을 참조합니다"},
      {"cycle through two arrays", Binary{{array({1}), array({0})}}.build(), "자기 자신을 참조합니다"},
      {"dictionary containing itself as a value", Binary{{dict({1}, {0}), ascii("k")}}.build(), "자기 자신을 참조합니다"},
      {"object offset in the trailer",
       [] {
         std::string f = Binary{{ascii("abc")}}.build();
         f[f.size() - 32 - 1] = static_cast<char>(f.size() - 32);  // the only offset
         return f;
       }(),
       cut},
      {"string running into the trailer", Binary{{marker(0x5, 14) + "abc"}}.build(), cut},
      {"UTF-16 string running into the trailer", Binary{{marker(0x6, 14) + "ab"}}.build(), cut},
      {"UTF-16 length above the limit", Binary{{bytes({0x6F, 0x13}) + bigEndian(uint64_t{1} << 63, 8)}}.build(), cut},
      {"integer running into the trailer", Binary{{bytes({0x13, 1, 2})}}.build(), cut},
      {"huge array count", Binary{{hugeArray}}.build(), cut},
      {"huge dictionary count", Binary{{bytes({0xDF, 0x13}) + bigEndian(~uint64_t{0} / 2, 8)}}.build(), cut},
      {"references running into the trailer", Binary{{marker(0xA, 5) + bytes({0})}}.build(), cut},
      {"length that is not an integer", Binary{{bytes({0x5F, 0x22, 0, 0, 0, 0})}}.build(), "길이 정보가 손상되었습니다"},
      {"length integer of 16 bytes", Binary{{bytes({0x5F, 0x14}) + std::string(16, '\0')}}.build(), "길이가 너무 큽니다"},
      // The table comes first here, so that the marker is the last byte before the trailer.
      {"length marker missing",
       "bplist00" + bytes({9, 0x5F}) + std::string(6, '\0') + bytes({1, 1}) + bigEndian(1, 8) + bigEndian(0, 8) +
           bigEndian(8, 8),
       cut},
      {"dictionary key that is not a string", Binary{{dict({1}, {1}), bytes({0x10, 1})}}.build(),
       "dict 키가 문자열이 아닙니다"},
      {"NaN date", Binary{{date(std::nan(""))}}.build(), "날짜가 손상되었습니다"},
      {"date beyond 10^12 seconds", Binary{{date(-1.5e12)}}.build(), "날짜가 손상되었습니다"},
      {"unknown marker 0x70", Binary{{bytes({0x70})}}.build(), "알 수 없는 표시 0x70"},
      {"unknown marker 0x01", Binary{{bytes({0x01})}}.build(), "알 수 없는 표시 0x01"},
      {"integer of 32 bytes", Binary{{bytes({0x15}) + std::string(32, '\0')}}.build(), "알 수 없는 표시 0x15"},
      {"real of 2 bytes", Binary{{bytes({0x21, 0, 0})}}.build(), "알 수 없는 표시 0x21"},
      {"date marker 0x34", Binary{{bytes({0x34}) + std::string(8, '\0')}}.build(), "알 수 없는 표시 0x34"},
      {"marker 0xF0", Binary{{bytes({0xF0})}}.build(), "알 수 없는 표시 0xf0"},
  };
  for (const BinaryErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectFormatError(Decode(c.doc), c.detail);
  }
}

TEST(Binary, NestingLimit) {
  errors::ErrorOr<Value> ok = Decode(nestedBinaryArrays(65));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(*ok, nestedValue(65));
  expectFormatError(Decode(nestedBinaryArrays(66)), "중첩이 너무 깊습니다");
}

// Forty arrays that each reference the next one fourteen times would decode
// into 14^40 objects; the budget stops it early.
TEST(Binary, SharedObjectsCannotExplode) {
  Binary b{.objects = {}, .offsetWidth = 2};
  for (uint64_t i = 0; i < 40; ++i) {
    std::string a = marker(0xA, 14);
    for (int k = 0; k < 14; ++k) a += static_cast<char>(i + 1);
    b.objects.push_back(a);
  }
  b.objects.push_back(ascii("leaf"));
  expectFormatError(Decode(b.build()), "참조가 너무 많습니다");

  // A long string stored once and referenced many times, as writers that
  // unique their strings produce, still decodes.
  std::string list = marker(0xA, 5000);
  for (int k = 0; k < 5000; ++k) list += bigEndian(1, 2);
  Binary names{.objects = {list, ascii(std::string(1000, 's'))}, .offsetWidth = 2, .refWidth = 2};
  errors::ErrorOr<Value> r = Decode(names.build());
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->As<Array>()->size(), 5000u);
  EXPECT_EQ(r->As<Array>()->back(), S(std::string(1000, 's')));
}

// ---- Files ----------------------------------------------------------------

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "plist-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path dir_;
};

TEST_F(Files, SizeCapAt32MiB) {
  // The top value ends early, so the padding costs no parsing.
  std::string doc = "<plist><true/></plist>";
  doc.resize(kMaxFileSize, ' ');
  errors::ErrorOr<Value> exact = ReadFile(write("exact.plist", doc));
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(*exact, B(true));

  doc += ' ';
  errors::ErrorOr<Value> over = ReadFile(write("over.plist", doc));
  expectFormatError(over, "파일이 너무 큽니다");
}

TEST_F(Files, FileSystemErrorsAreReturnedUnwrapped) {
  errors::ErrorOr<Value> missing = ReadFile((dir_ / "missing.plist").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(errors::IsErrno(missing.error(), ENOENT));
  EXPECT_FALSE(errors::Is(missing.error(), ErrFormat));

  errors::ErrorOr<Value> folder = ReadFile(dir_.string());
  ASSERT_FALSE(folder);
  EXPECT_TRUE(errors::IsErrno(folder.error(), EISDIR)) << folder.error().message();
  EXPECT_FALSE(errors::Is(folder.error(), ErrFormat));
}

TEST_F(Files, FIFODoesNotBlock) {
  std::string path = (dir_ / "fifo.plist").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  errors::ErrorOr<Value> r = ReadFile(path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErrFormat);  // nothing to read
}

TEST_F(Files, DictReturnsTheTopDictionary) {
  Binary b{{dict({1}, {2}), ascii("Label"), ascii("com.example.agent")}};
  errors::ErrorOr<Dictionary> d = Dict(write("agent.plist", b.build()));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(*d, (Dictionary{{"Label", S("com.example.agent")}}));
}

TEST_F(Files, DictRefusesOtherTopLevelKinds) {
  errors::ErrorOr<Dictionary> d = Dict(write("list.plist", "<plist><array/></plist>"));
  ASSERT_FALSE(d);
  EXPECT_TRUE(errors::Is(d.error(), ErrFormat));
  EXPECT_EQ(d.error().message(), kFormat + ": 최상위 항목이 dict가 아닙니다");

  errors::ErrorOr<Dictionary> bad = Dict(write("bad.plist", "<plist>"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with(kFormat + ": XML syntax error")) << bad.error().message();
}

}  // namespace
}  // namespace sorvo::plist
