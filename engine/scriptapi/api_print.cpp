// Printing: the cards, chapters and whole card database, the screen and
// picture files through the core's print manager, with greyscale and print
// quality. Every function but the manager's creation and deletion answers
// -1 while the manager does not exist.
#include "engine/core/core.h"
#include "engine/files/database.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/print_manager.h"

namespace scriptapi {
namespace {

// Null when there is no core or the core holds no print manager. Every function below except the
// manager's creation and deletion tests this before acting.
CPrintManager* Printer() {
  CCore* core = Core();
  return core ? core->GetPrintManager() : nullptr;
}

int CreatePrintManager(lua_State* L) {
  SCRIPT_ARGS("CreatePrintManager");
  CCore* core = Core();
  // Without a core the && stops before BuildPrintManager, and the result is false.
  return PushResult(L, core && core->BuildPrintManager());
}

int DestroyPrintManager(lua_State* L) {
  SCRIPT_ARGS("DestroyPrintManager");
  if (CCore* core = Core()) core->DestroyPrintManager();
  // This answers 0 whether or not a core or a manager existed.
  return PushNumber(L, 0);
}

int CreatePrinter(lua_State* L) {
  SCRIPT_ARGS("CreatePrinter");
  CPrintManager* printer = Printer();
  // CreatePrinter and DestroyPrinter run only when a manager exists; the && short-circuits
  // otherwise.
  return PushResult(L, printer && printer->CreatePrinter());
}

int DestroyPrinter(lua_State* L) {
  SCRIPT_ARGS("DestroyPrinter");
  CPrintManager* printer = Printer();
  return PushResult(L, printer && printer->DestroyPrinter());
}

int PrintScreenshot(lua_State* L) {
  SCRIPT_ARGS("PrintScreenshot");
  CPrintManager* printer = Printer();
  return PushResult(L, printer && printer->PrintScreenshot());
}

int PrintBitmap(lua_State* L) {
  SCRIPT_ARGS("PrintBitmap", S);
  CPrintManager* printer = Printer();
  const char* file = GetString(L, 1);
  // The file name must pass IsContainedName before PrintBitmap sees it. A failing name reports
  // false, just as a missing manager does.
  return PushResult(L, printer && IsContainedName(file) && printer->PrintBitmap(file));
}

int PrintDatabase(lua_State* L) {
  SCRIPT_ARGS("PrintDatabase", N);
  CPrintManager* printer = Printer();
  return PushResult(L, printer && printer->PrintDatabase(GetInt(L, 1) != 0));
}

int PrintChapter(lua_State* L) {
  SCRIPT_ARGS("PrintChapter", N, N);
  CPrintManager* printer = Printer();
  // The chapter number is cast to uint32_t, so -1 reaches the manager as 4294967295. Any nonzero
  // second argument passes true.
  return PushResult(L, printer && printer->PrintChapter(uint32_t(GetInt(L, 1)), GetInt(L, 2) != 0));
}

// The card's texts by mode: 0 its first part, 1 its second part and
// picture, any other both.
int PrintCard(lua_State* L) {
  SCRIPT_ARGS("PrintCard", N, N);
  CCore* core = Core();
  CPrintManager* printer = Printer();
  if (!core || !printer) return PushNumber(L, -1);
  CDataBase& database = core->GetDataBase();
  // The first argument is a card handle. An unknown handle answers -1 before anything is printed.
  const CCard* card = database.GetCardByHandle(uint32_t(GetInt(L, 1)));
  if (!card) return PushNumber(L, -1);
  const int32_t mode = GetInt(L, 2);
  // Texts the tables do not hold, and a missing chapter or sub-chapter name,
  // are printed empty.
  auto text = [core](int32_t number) { return number < 0 ? "" : core->GetStringManager().GetString(uint32_t(number)); };
  const char* chapter = database.GetChapterName(card->chapter);
  const char* subChapter = database.GetSubChapterName(card->chapter, card->subChapter);
  // Mode 0 sets first only, mode 1 sets second only, and any other mode, 2 for example, sets both.
  // Every part that is not printed is passed as nullptr; a missing name is passed as an empty
  // string.
  const bool first = mode != 1, second = mode != 0;
  const bool printed = printer->PrintCard(
      first ? (chapter ? chapter : "") : nullptr, first ? (subChapter ? subChapter : "") : nullptr,
      first ? text(card->title) : nullptr, first ? text(card->text) : nullptr,
      second ? text(card->secondTitle) : nullptr, second ? text(card->secondText) : nullptr,
      second ? card->picture.c_str() : nullptr);
  return PushResult(L, printed);
}

int SetGreyscale(lua_State* L) {
  SCRIPT_ARGS("SetGreyscale", N);
  CPrintManager* printer = Printer();
  if (!printer) return PushNumber(L, -1);
  printer->SetGreyscale(GetInt(L, 1) != 0);
  return PushNumber(L, 0);
}

int GetGreyscale(lua_State* L) {
  SCRIPT_ARGS("GetGreyscale");
  CPrintManager* printer = Printer();
  // There are three answers: -1 without a manager, 1 for greyscale and 0 otherwise.
  return PushNumber(L, printer ? (printer->GetGreyscale() ? 1 : 0) : -1);
}

int SetQuality(lua_State* L) {
  SCRIPT_ARGS("SetQuality", N);
  CPrintManager* printer = Printer();
  if (!printer) return PushNumber(L, -1);
  // Script codes 0, 1 and 2 index high, medium and low. Every other code, negatives included,
  // becomes draft: 1 gives medium, 7 gives draft.
  static const int32_t kDriverValues[3] = {CPrintManager::kQualityHigh, CPrintManager::kQualityMedium,
                                           CPrintManager::kQualityLow};
  const int32_t code = GetInt(L, 1);
  printer->SetQuality(code >= 0 && code <= 2 ? kDriverValues[code] : CPrintManager::kQualityDraft);
  return PushNumber(L, 0);
}

int GetQuality(lua_State* L) {
  SCRIPT_ARGS("GetQuality");
  CPrintManager* printer = Printer();
  if (!printer) return PushNumber(L, -1);
  // This maps back the other way: medium is 1, low 2, draft 3, and high or any unlisted value is
  // 0. A script that set 7 reads back 3.
  switch (printer->GetQuality()) {
    case CPrintManager::kQualityMedium: return PushNumber(L, 1);
    case CPrintManager::kQualityLow: return PushNumber(L, 2);
    case CPrintManager::kQualityDraft: return PushNumber(L, 3);
    default: return PushNumber(L, 0);
  }
}

// Each entry pairs a script name with the handler of the same name.
const ScriptFunctionEntry kPrintFunctions[] = {
    {"CreatePrintManager", CreatePrintManager},
    {"DestroyPrintManager", DestroyPrintManager},
    {"CreatePrinter", CreatePrinter},
    {"DestroyPrinter", DestroyPrinter},
    {"PrintScreenshot", PrintScreenshot},
    {"PrintBitmap", PrintBitmap},
    {"PrintDatabase", PrintDatabase},
    {"PrintChapter", PrintChapter},
    {"PrintCard", PrintCard},
    {"SetGreyscale", SetGreyscale},
    {"GetGreyscale", GetGreyscale},
    {"SetQuality", SetQuality},
    {"GetQuality", GetQuality},
};

}  // namespace

// The span views a static array and stays valid for the whole run.
std::span<const ScriptFunctionEntry> PrintFunctions() { return kPrintFunctions; }

}  // namespace scriptapi
