// The XML form, decoded on expat. The document is pushed through the
// tokenizer once; a stack of open elements turns its events into values and
// the parse stops as soon as the top value is complete, so whatever follows
// it is never looked at.
//
// Entities: the five predefined ones and character references are decoded by
// expat as XML defines them. A document that declares entities of its own is
// refused, so nothing is ever expanded (no "billion laughs"), and expat loads
// no external DTD or entity because no handler for them is installed.

#include <expat.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "internal/plist/decode.h"
#include "internal/plist/scalars.h"
#include "internal/plist/unicode.h"

namespace sorvo::plist {

namespace {

// What an open element is, and so what its end produces.
enum class Element { String, Integer, Real, Data, Date, Key, True, False, Dict, Array };

bool gathersText(Element e) {
  return e == Element::String || e == Element::Integer || e == Element::Real || e == Element::Data ||
         e == Element::Date || e == Element::Key;
}

std::optional<Element> valueElement(std::string_view name) {
  if (name == "string") return Element::String;
  if (name == "integer") return Element::Integer;
  if (name == "real") return Element::Real;
  if (name == "data") return Element::Data;
  if (name == "date") return Element::Date;
  if (name == "true") return Element::True;
  if (name == "false") return Element::False;
  if (name == "dict") return Element::Dict;
  if (name == "array") return Element::Array;
  return std::nullopt;
}

// The part after the prefix of a name such as "x:dict"; names with no
// prefix, an empty side or more than one colon are taken whole.
std::string_view localName(std::string_view name) {
  size_t colon = name.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size() ||
      name.find(':', colon + 1) != std::string_view::npos)
    return name;
  return name.substr(colon + 1);
}

errors::Error notANumber(std::string_view text) {
  return formatError("숫자가 아닙니다(" + quote(text) + ")");
}

// The value of a text-gathering element from its complete text.
errors::ErrorOr<Value> textValue(Element e, std::string text) {
  std::string_view trimmed = trimSpace(text);
  switch (e) {
    case Element::Integer:
      if (auto i = parseInteger(trimmed)) return Value{*i};
      return errors::Fail(notANumber(trimmed));
    case Element::Real:
      if (auto r = parseReal(trimmed)) return Value{*r};
      return errors::Fail(notANumber(trimmed));
    case Element::Data: {
      std::erase_if(text, [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; });
      if (auto b = decodeBase64(text)) return Value{std::move(*b)};
      return errors::Fail(formatError("data 값이 손상되었습니다"));
    }
    case Element::Date:
      if (auto d = parseDate(trimmed)) return Value{*d};
      return errors::Fail(formatError("날짜가 손상되었습니다"));
    default:
      return Value{std::move(text)};
  }
}

class XmlDecoder {
 public:
  XmlDecoder() : parser_(XML_ParserCreate(nullptr), &XML_ParserFree) {}

  errors::ErrorOr<Value> decode(std::string_view doc);

 private:
  struct Frame {
    Frame(Element k, int d) : kind(k), depth(d) {}

    Element kind;
    int depth;
    std::string text;                // text-gathering elements
    Dictionary dict;                 // dict
    std::optional<std::string> key;  // dict: the key waiting for its value
    Array array;                     // array
    size_t open = 0;                 // true/false: child elements still open
  };

  // Where the tokenizer is relative to the top value.
  enum class Phase { BeforeRoot, InPlist, InValue };

  void start(std::string_view name);
  void end();
  void text(std::string_view s);
  void begin(std::string_view name, int depth);
  void finish(Value v);
  void fail(errors::Error err);
  errors::Error syntaxError(std::string_view message) const;

  // Runs one event handler: none after the parse was stopped (expat may
  // still deliver a few), and no exception through expat's C frames.
  template <class F>
  void guarded(F&& f) {
    if (stopped_) return;
    try {
      f();
    } catch (...) {
      exception_ = std::current_exception();
      stop();
    }
  }
  void stop() {
    stopped_ = true;
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** /*attributes*/);
  static void XMLCALL onEnd(void* self, const XML_Char* name);
  static void XMLCALL onText(void* self, const XML_Char* s, int len);
  static void XMLCALL onEntityDecl(void* self, const XML_Char* name, int isParameter, const XML_Char* value,
                                   int valueLength, const XML_Char* base, const XML_Char* systemId,
                                   const XML_Char* publicId, const XML_Char* notation);
  static void XMLCALL onSkippedEntity(void* self, const XML_Char* name, int isParameter);

  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser_;
  Phase phase_ = Phase::BeforeRoot;
  std::vector<Frame> stack_;
  std::optional<Value> result_;
  errors::Error err_;
  std::exception_ptr exception_;
  bool stopped_ = false;
};

errors::ErrorOr<Value> XmlDecoder::decode(std::string_view doc) {
  XML_Parser p = parser_.get();
  if (!p) throw std::bad_alloc();
  XML_SetUserData(p, this);
  XML_SetElementHandler(p, onStart, onEnd);
  XML_SetCharacterDataHandler(p, onText);
  XML_SetEntityDeclHandler(p, onEntityDecl);
  XML_SetSkippedEntityHandler(p, onSkippedEntity);
  (void)XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);

  // expat takes lengths as int; larger documents go in pieces.
  constexpr size_t kPiece = size_t{1} << 24;
  for (size_t pos = 0; pos < doc.size();) {
    size_t n = std::min(kPiece, doc.size() - pos);
    pos += n;
    if (XML_Parse(p, doc.data() + pos - n, static_cast<int>(n), pos == doc.size()) != XML_STATUS_OK) break;
  }
  if (exception_) std::rethrow_exception(exception_);
  if (err_) return errors::Fail(err_);
  if (result_) return std::move(*result_);
  if (XML_GetErrorCode(p) != XML_ERROR_NONE) return errors::Fail(syntaxError(XML_ErrorString(XML_GetErrorCode(p))));
  // A well-formed document always ends its top element, which finishes the
  // value; this is only a safety net.
  return errors::Fail(syntaxError("unexpected end of document"));
}

void XmlDecoder::start(std::string_view name) {
  std::string_view local = localName(name);
  switch (phase_) {
    case Phase::BeforeRoot:
      if (local == "plist") {
        phase_ = Phase::InPlist;
        return;
      }
      [[fallthrough]];
    case Phase::InPlist:
      phase_ = Phase::InValue;
      begin(local, 0);
      return;
    case Phase::InValue:
      break;
  }
  Frame& top = stack_.back();
  if (gathersText(top.kind)) return fail(formatError("문자열 위치에 다른 태그(" + std::string(local) + ")가 있습니다"));
  switch (top.kind) {
    case Element::True:
    case Element::False:
      // Their content is skipped, whatever it is, but it counts towards the
      // nesting limit: the tokenizer keeps every open element, so a file of
      // nothing but open tags would otherwise cost far more than its size.
      if (top.depth + static_cast<int64_t>(top.open) >= kMaxDepth) return fail(formatError("중첩이 너무 깊습니다"));
      ++top.open;
      return;
    case Element::Dict:
      if (local == "key") {
        stack_.emplace_back(Element::Key, int{top.depth});  // a copy: the push may move top
        return;
      }
      if (!top.key) return fail(formatError("키가 없는 값입니다"));
      return begin(local, top.depth + 1);
    default:  // Array
      return begin(local, top.depth + 1);
  }
}

void XmlDecoder::begin(std::string_view name, int depth) {
  if (depth > kMaxDepth) return fail(formatError("중첩이 너무 깊습니다"));
  std::optional<Element> e = valueElement(name);
  if (!e) return fail(formatError("알 수 없는 태그 <" + std::string(name) + ">"));
  stack_.emplace_back(*e, depth);
}

void XmlDecoder::end() {
  if (phase_ == Phase::InPlist) return fail(formatError("빈 plist입니다"));
  Frame& top = stack_.back();
  switch (top.kind) {
    case Element::True:
    case Element::False:
      if (top.open > 0) {
        --top.open;
        return;
      }
      return finish(Value{top.kind == Element::True});
    case Element::Key: {
      std::string key = std::move(top.text);
      stack_.pop_back();
      stack_.back().key = std::move(key);  // a second key replaces the first
      return;
    }
    case Element::Dict:
      if (top.key) return fail(formatError("값이 없는 키(" + *top.key + ")입니다"));
      return finish(Value{std::move(top.dict)});
    case Element::Array:
      return finish(Value{std::move(top.array)});
    default: {
      errors::ErrorOr<Value> v = textValue(top.kind, std::move(top.text));
      if (!v) return fail(v.error());
      return finish(std::move(*v));
    }
  }
}

void XmlDecoder::text(std::string_view s) {
  if (phase_ == Phase::InValue && gathersText(stack_.back().kind)) stack_.back().text.append(s);
}

// Hands a completed value to the element that holds it, or ends the parse
// when it is the top value.
void XmlDecoder::finish(Value v) {
  stack_.pop_back();
  if (stack_.empty()) {
    result_ = std::move(v);
    return stop();
  }
  Frame& parent = stack_.back();
  if (parent.kind == Element::Dict) {
    parent.dict.insert_or_assign(std::move(*parent.key), std::move(v));  // a repeated key keeps the last value
    parent.key.reset();
  } else {
    parent.array.push_back(std::move(v));
  }
}

void XmlDecoder::fail(errors::Error err) {
  err_ = std::move(err);
  stop();
}

// An error of the tokenizer's kind, with the line it happened on.
errors::Error XmlDecoder::syntaxError(std::string_view message) const {
  return formatError("XML syntax error on line " + std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ": " +
                     std::string(message));
}

void XMLCALL XmlDecoder::onStart(void* self, const XML_Char* name, const XML_Char**) {
  auto* d = static_cast<XmlDecoder*>(self);
  d->guarded([&] { d->start(name); });
}

void XMLCALL XmlDecoder::onEnd(void* self, const XML_Char*) {
  auto* d = static_cast<XmlDecoder*>(self);
  d->guarded([&] { d->end(); });
}

void XMLCALL XmlDecoder::onText(void* self, const XML_Char* s, int len) {
  auto* d = static_cast<XmlDecoder*>(self);
  d->guarded([&] { d->text(std::string_view(s, static_cast<size_t>(len))); });
}

void XMLCALL XmlDecoder::onEntityDecl(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                      const XML_Char*, const XML_Char*, const XML_Char*) {
  auto* d = static_cast<XmlDecoder*>(self);
  d->guarded([&] { d->fail(d->syntaxError("entity declarations are not supported")); });
}

// expat skips a reference to an undeclared entity when the document has an
// external DTD (which might have declared it); without that DTD the
// reference cannot be resolved, so it fails as it would in any other
// document.
void XMLCALL XmlDecoder::onSkippedEntity(void* self, const XML_Char* name, int isParameter) {
  if (isParameter) return;  // inside the DTD, which is not used
  auto* d = static_cast<XmlDecoder*>(self);
  d->guarded([&] { d->fail(d->syntaxError("undefined entity &" + std::string(name) + ";")); });
}

}  // namespace

errors::ErrorOr<Value> decodeXML(std::string_view doc) {
  XmlDecoder decoder;
  return decoder.decode(doc);
}

}  // namespace sorvo::plist
