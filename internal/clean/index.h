#pragma once
// Indexes of installed and running applications, and the text rules that
// turn bundle identifiers and names into comparable keys. Matching errs
// towards "in use", so that live data is never offered for deletion.
//
// Both indexes are complete before a scan's rules read them and only read
// while they run; neither takes a lock.

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvo::clean {

// s lower-cased, keeping only a-z and 0-9 ("Visual Studio Code" gives
// "visualstudiocode"; a Hangul name gives "").
std::string normName(std::string_view s);

// The identifier inside a file or folder name: without the suffixes .plist,
// .savedState, .binarycookies and .lockfile, a leading team prefix, a
// leading "group.", and UUID or long hex components. Case is kept.
std::string cleanID(std::string_view s);

// Whether s reads as a reverse-domain identifier (com.foo, io.bar.baz).
bool looksLikeID(std::string_view s);

// The vendor key of an identifier: its first two components, or its first
// three under a shared host such as com.github.
std::string vendorOf(std::string_view id);

// The components of id that can name something, without a leading domain
// word. Case is kept.
std::vector<std::string> meaningful(std::string_view id);

// The product named by an identifier and its vendor word (empty when there
// is none): com.google.Chrome gives (Chrome, google).
std::pair<std::string, std::string> productOf(std::string_view id);

// Whether a lower-case word never identifies a product on its own (app,
// helper, updater, ...).
bool isGeneric(std::string_view w);

// Whether s is entirely a UUID, with or without its dashes.
bool isUUID(std::string_view s);

// The innermost application bundle containing the executable at path, or ""
// (also for tools inside a bundle's Contents/Developer folder).
std::string runningApp(std::string_view path);

// Whether a bundle at path is data (a cached or downloaded copy) rather than
// an installed application.
bool dataBundle(std::string_view path, std::string_view home);

class Running;

class Installed {
 public:
  void AddID(std::string_view id);
  void AddName(std::string_view name);
  // Adds the ids and names of running applications; nothing when absent.
  void AddRunning(const Running* running);
  // Adds a bundle found in a data location, but only when it belongs to an
  // application the index already knows.
  void AddDataBundle(std::string_view id, std::string_view name);

  // Whether data named by this identifier may belong to an installed app.
  bool UsesID(std::string_view id) const;
  // Whether an app of exactly this identifier (any case) is installed; no
  // guess from related identifiers, unlike UsesID.
  bool HasID(std::string_view id) const;
  // Whether data named by this name may belong to an installed app.
  bool UsesName(std::string_view name) const;

 private:
  using Set = std::set<std::string, std::less<>>;
  Set ids;                         // cleaned, lower-case identifiers
  Set prefixes;                    // every leading dot-joined prefix of every id
  Set vendors;                     // vendorOf of every id with two or more components
  Set names;                       // normalised names
  std::string blob;                // "|" and the normalised form of every id and name added
  std::vector<std::string> parts;  // normalised meaningful id components longer than two
};

Installed NewInstalled(const std::vector<std::string>& ids, const std::vector<std::string>& names);

class Running {
 public:
  // s itself when it names a running application, else "".
  std::string Uses(std::string_view s) const;

 private:
  bool runs(std::string_view s) const;

  friend class Installed;
  friend Running NewRunning(const std::vector<std::string>& ids, const std::vector<std::string>& names);
  std::set<std::string, std::less<>> ids;    // trimmed, lower-case identifiers
  std::set<std::string, std::less<>> names;  // normalised names longer than three, not generic
};

Running NewRunning(const std::vector<std::string>& ids, const std::vector<std::string>& names);

}  // namespace sorvo::clean
