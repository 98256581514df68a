#include "internal/clean/model.h"

#include <gtest/gtest.h>

namespace sorvo::clean {
namespace {

using nlohmann::ordered_json;

TEST(ReportJSON, KeysInOrderOptionalFieldsLeftOutListsNeverNull) {
  Target t{.Path = "/h/Library/Caches/a", .Size = 4096};
  Item it{.ID = "app-cache/0", .Name = "A", .Size = 4096, .Files = 2, .Checked = true, .Paths = {t}};
  Item bare{.ID = "app-cache/1", .Name = "B"};
  Category filled{.ID = "app-cache",
                  .Name = "앱 캐시",
                  .Desc = "d",
                  .Icon = "box",
                  .Action = Action::Delete,
                  .DefaultOn = true,
                  .Items = {it, bare},
                  .Size = 4096,
                  .Denied = 1};
  Category failed{.ID = "logs",
                  .Name = "n",
                  .Desc = "d",
                  .Icon = "doc",
                  .Action = Action::Delete,
                  .Error = "검사 중 오류가 발생했습니다: x"};
  Report r{.ID = 3, .Categories = {filled, failed}, .Total = 4096, .FullDisk = true, .TookMS = 12};
  EXPECT_EQ(
      jsonText(r),
      R"({"id":3,"categories":[)"
      R"({"id":"app-cache","name":"앱 캐시","desc":"d","icon":"box","action":"delete","defaultOn":true,"items":[)"
      R"({"id":"app-cache/0","name":"A","size":4096,"files":2,"checked":true,"locked":false,"running":false,)"
      R"("admin":false,"paths":[{"path":"/h/Library/Caches/a","size":4096}]},)"
      R"({"id":"app-cache/1","name":"B","size":0,"files":0,"checked":false,"locked":false,"running":false,)"
      R"("admin":false,"paths":[]}],"size":4096,"denied":1},)"
      R"({"id":"logs","name":"n","desc":"d","icon":"doc","action":"delete","defaultOn":false,"items":[],)"
      R"("size":0,"denied":0,"error":"검사 중 오류가 발생했습니다: x"}],)"
      R"("total":4096,"fullDisk":true,"tookMs":12})");
  EXPECT_EQ(jsonText(Report{}), R"({"id":0,"categories":[],"total":0,"fullDisk":false,"tookMs":0})");
}

TEST(ItemJSON, OptionalTextsAndRegistryTargets) {
  Target reg{
      .Path = "HKCU\\Software\\Acme", .Reg = RegRef{"HKCU", "Software\\Acme", "", true}, .Virtual = true};
  Item it{
      .ID = "registry/0", .Name = "n", .Detail = "~/x", .Note = "잠김", .Kind = "registry", .Paths = {reg}};
  EXPECT_EQ(
      jsonText(it),
      R"({"id":"registry/0","name":"n","detail":"~/x","note":"잠김","size":0,"files":0,"checked":false,)"
      R"("locked":false,"running":false,"admin":false,"kind":"registry","paths":[{"path":"HKCU\\Software\\Acme",)"
      R"("size":0,"reg":{"root":"HKCU","key":"Software\\Acme","isValue":true},"virtual":true}]})");
  EXPECT_EQ(ordered_json(RegRef{"HKLM", "K", "Run", false}).dump(),
            R"({"root":"HKLM","key":"K","value":"Run"})");
}

TEST(ResultJSON, EmptyListsAndLeftOutFields) {
  EXPECT_EQ(jsonText(Result{}), R"({"deleted":0,"trashed":0,"cats":[],"skipped":[],"tookMs":0})");
  Result r{.Deleted = 5,
           .Trashed = 7,
           .Cats = {Done{"logs", "로그", Action::Delete, 5, 1, 1}},
           .Skipped = {Skip{"a", "/x", "보호된 위치"}, Skip{"b", "", "삭제 실패"}},
           .TookMS = 9,
           .Registry = 2,
           .BackupDir = "/b"};
  r.setReason("cancelled");
  EXPECT_EQ(
      jsonText(r),
      R"({"deleted":5,"trashed":7,"cats":[{"cat":"logs","name":"로그","action":"delete","bytes":5,"items":1,)"
      R"("skipped":1}],"skipped":[{"name":"a","path":"/x","reason":"보호된 위치"},{"name":"b","reason":"삭제 실패"}],)"
      R"("tookMs":9,"reason":"cancelled","registry":2,"backupDir":"/b"})");
  EXPECT_EQ(jsonText(Progress{1, 3, "x"}), R"({"done":1,"total":3,"label":"x"})");
}

TEST(JSONText, InvalidUTF8BecomesReplacementCharacters) {
  const std::string odd = "/h/Library/Caches/caf\xE9\xFF";
  Item it{.ID = "app-cache/0", .Name = "caf\xE9", .Detail = odd, .Paths = {Target{.Path = odd}}};
  std::string text;
  ASSERT_NO_THROW(text = jsonText(it));
  EXPECT_NE(text.find(R"("detail":"/h/Library/Caches/caf)"
                      "\xEF\xBF\xBD\xEF\xBF\xBD"
                      R"(")"),
            std::string::npos);
  EXPECT_EQ(text.find('\xFF'), std::string::npos);
  EXPECT_EQ(it.Paths[0].Path, odd);  // the record keeps the real bytes
  EXPECT_TRUE(ordered_json::accept(text));
}

TEST(ActionJSON, EachActionHasThePagesName) {
  const std::pair<Action, const char*> cases[] = {
      {Action::Delete, "delete"}, {Action::Trash, "trash"}, {Action::Registry, "registry"}};
  for (const auto& [action, name] : cases) EXPECT_EQ(ordered_json(action), name);
}

TEST(RegRefString, KeyValueAndDefaultValue) {
  EXPECT_EQ((RegRef{"HKCU", "Software\\Acme", "", false}).String(), "HKCU\\Software\\Acme");
  EXPECT_EQ((RegRef{"HKCU", "Software\\Run", "Tool", false}).String(), "HKCU\\Software\\Run\\Tool");
  EXPECT_EQ((RegRef{"HKLM", "Software\\Acme", "", true}).String(), "HKLM\\Software\\Acme\\(기본값)");
}

}  // namespace
}  // namespace sorvo::clean
