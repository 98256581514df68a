#include "internal/flags/flags.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace sorvo::flags {

void Set::Bool(std::string name, bool* value, std::string help) {
  options_.push_back({std::move(name), std::move(help), value, *value ? "true" : ""});
}

void Set::String(std::string name, std::string* value, std::string help) {
  options_.push_back({std::move(name), std::move(help), value, value->empty() ? "" : "\"" + *value + "\""});
}

void Set::Int(std::string name, int64_t* value, std::string help) {
  options_.push_back({std::move(name), std::move(help), value, *value ? std::to_string(*value) : ""});
}

Set::Option* Set::find(const std::string& name) {
  for (Option& o : options_)
    if (o.name == name) return &o;
  return nullptr;
}

Set::Parsed Set::Parse(const std::vector<std::string>& args) {
  Parsed result;
  size_t i = 0;
  auto fail = [&](std::string msg) {
    result.outcome = Outcome::Error;
    result.message = std::move(msg);
    return result;
  };
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;
    size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) {  // "--" ends the options
      ++i;
      break;
    }
    std::string name = a.substr(dashes), value;
    bool hasValue = false;
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + a);
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    Option* opt = find(name);
    if (!opt) {
      if (name == "h" || name == "help") {
        result.outcome = Outcome::Help;
        return result;
      }
      return fail("flag provided but not defined: -" + name);
    }
    auto invalid = [&](const std::string& v) {
      return fail("invalid value \"" + v + "\" for flag -" + name + ": parse error");
    };
    if (auto* b = std::get_if<bool*>(&opt->value)) {
      if (!hasValue) {
        **b = true;
      } else if (!parseBool(value, **b)) {
        return fail("invalid boolean value \"" + value + "\" for -" + name + ": parse error");
      }
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name);
      value = args[++i];
    }
    if (auto* s = std::get_if<std::string*>(&opt->value)) {
      **s = value;
    } else if (!parseInt(value, *std::get<int64_t*>(opt->value))) {
      return invalid(value);
    }
  }
  result.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())), args.end());
  return result;
}

std::string Set::Usage() const {
  std::vector<const Option*> sorted;
  for (const Option& o : options_) sorted.push_back(&o);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
  std::string out = "Usage of " + program_ + ":\n";
  for (const Option* o : sorted) {
    out += "  -" + o->name;
    if (std::holds_alternative<std::string*>(o->value)) out += " string";
    if (std::holds_alternative<int64_t*>(o->value)) out += " int";
    out += "\n    \t" + o->help;
    if (!o->defaultText.empty() && !std::holds_alternative<bool*>(o->value)) out += " (default " + o->defaultText + ")";
    out += "\n";
  }
  return out;
}

bool parseInt(const std::string& s, int64_t& out) {
  std::string_view v = s;
  bool negative = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  int base = 10;
  bool prefixed = false;
  if (v.size() > 1 && v[0] == '0') {
    char p = static_cast<char>(v[1] | 0x20);
    if (p == 'x' || p == 'o' || p == 'b') {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      v.remove_prefix(2);
    } else {
      base = 8;
      v.remove_prefix(1);
    }
    prefixed = true;
  }
  if (v.empty()) return false;
  // Underscores may separate digits only after a base prefix, never lead,
  // trail or double.
  std::string digits;
  for (size_t k = 0; k < v.size(); ++k) {
    if (v[k] == '_') {
      if (!prefixed || k + 1 == v.size() || v[k + 1] == '_' || (k == 0 && base == 10)) return false;
      continue;
    }
    digits += v[k];
  }
  uint64_t acc = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : 99;
    if (d >= base) return false;
    if (acc > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (acc > limit) return false;
  out = negative ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
  return true;
}

bool parseBool(const std::string& s, bool& out) {
  static const std::string yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const std::string no[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(yes), std::end(yes), s) != std::end(yes)) return out = true, true;
  if (std::find(std::begin(no), std::end(no), s) != std::end(no)) return out = false, true;
  return false;
}

}  // namespace sorvo::flags
