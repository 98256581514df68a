#include "internal/clean/model.h"

#include "internal/i18n/i18n.h"

namespace sorvo::clean {

using nlohmann::ordered_json;

std::string_view actionName(Action action) {
  switch (action) {
    case Action::Trash:
      return "trash";
    case Action::Registry:
      return "registry";
    case Action::Delete:
      break;
  }
  return "delete";
}

void to_json(ordered_json& j, Action a) { j = actionName(a); }

std::string RegRef::String() const {
  std::string s = Root + "\\" + Key;
  if (IsValue || !Value.empty()) s += "\\" + (Value.empty() ? i18n::T("(기본값)") : Value);
  return s;
}

void to_json(ordered_json& j, const RegRef& r) {
  j = ordered_json{{"root", r.Root}, {"key", r.Key}};
  if (!r.Value.empty()) j["value"] = r.Value;
  if (r.IsValue) j["isValue"] = true;
}

void to_json(ordered_json& j, const Target& t) {
  j = ordered_json{{"path", t.Path}, {"size", t.Size}};
  if (t.Reg) j["reg"] = *t.Reg;
  if (t.Virtual) j["virtual"] = true;
}

void to_json(ordered_json& j, const Item& it) {
  j = ordered_json{{"id", it.ID}, {"name", it.Name}};
  if (!it.Detail.empty()) j["detail"] = it.Detail;
  if (!it.Note.empty()) j["note"] = it.Note;
  j["size"] = it.Size;
  j["files"] = it.Files;
  j["checked"] = it.Checked;
  j["locked"] = it.Locked;
  j["running"] = it.Running;
  j["admin"] = it.Admin;
  if (!it.Kind.empty()) j["kind"] = it.Kind;
  j["paths"] = it.Paths;
}

void to_json(ordered_json& j, const Category& c) {
  j = ordered_json{{"id", c.ID},       {"name", c.Name},     {"desc", c.Desc},
                   {"icon", c.Icon},   {"action", c.Action}, {"defaultOn", c.DefaultOn},
                   {"items", c.Items}, {"size", c.Size},     {"denied", c.Denied}};
  if (!c.Error.empty()) j["error"] = c.Error;
}

void to_json(ordered_json& j, const Report& r) {
  j = ordered_json{{"id", r.ID},
                   {"categories", r.Categories},
                   {"total", r.Total},
                   {"fullDisk", r.FullDisk},
                   {"tookMs", r.TookMS}};
}

void to_json(ordered_json& j, const Skip& s) {
  j = ordered_json{{"name", s.Name}};
  if (!s.Path.empty()) j["path"] = s.Path;
  j["reason"] = s.Reason;
}

void to_json(ordered_json& j, const Done& d) {
  j = ordered_json{{"cat", d.CatID},   {"name", d.Name},   {"action", d.Action},
                   {"bytes", d.Bytes}, {"items", d.Items}, {"skipped", d.Skipped}};
}

void to_json(ordered_json& j, const Result& r) {
  j = ordered_json{{"deleted", r.Deleted},
                   {"trashed", r.Trashed},
                   {"cats", r.Cats},
                   {"skipped", r.Skipped},
                   {"tookMs", r.TookMS}};
  if (!r.Reason.empty()) j["reason"] = r.Reason;
  if (r.Registry != 0) j["registry"] = r.Registry;
  if (!r.BackupDir.empty()) j["backupDir"] = r.BackupDir;
}

void to_json(ordered_json& j, const Progress& p) {
  j = ordered_json{{"done", p.Done}, {"total", p.Total}, {"label", p.Label}};
}

std::string jsonText(const ordered_json& j) {
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace sorvo::clean
