#pragma once
// A small command-line parser in the usual single-dash style: "-name",
// "-name=value" and, for options that take a value, "-name value". Two
// dashes work too. Parsing stops at the first argument that is not an option,
// or after "--". Option lists print sorted by name, each with its help text.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace sorvo::flags {

class Set {
 public:
  explicit Set(std::string program) : program_(std::move(program)) {}

  void Bool(std::string name, bool* value, std::string help);
  void String(std::string name, std::string* value, std::string help);
  void Int(std::string name, int64_t* value, std::string help);

  enum class Outcome { Parsed, Help, Error };
  struct Parsed {
    Outcome outcome = Outcome::Parsed;
    std::string message;             // why parsing failed
    std::vector<std::string> rest;   // arguments after the options
  };
  // Sets each named option from args (the arguments after the program name).
  Parsed Parse(const std::vector<std::string>& args);

  // "Usage of <program>:" and one entry per option.
  std::string Usage() const;

 private:
  struct Option {
    std::string name, help;
    std::variant<bool*, std::string*, int64_t*> value;
    std::string defaultText;  // shown when not the zero value
  };
  Option* find(const std::string& name);
  std::string program_;
  std::vector<Option> options_;
};

// Decimal, 0x/0o/0b or leading-0 octal, an optional sign, and "_" between
// digits where a base prefix is given; false on anything else or overflow.
bool parseInt(const std::string& s, int64_t& out);
// 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False.
bool parseBool(const std::string& s, bool& out);

}  // namespace sorvo::flags
