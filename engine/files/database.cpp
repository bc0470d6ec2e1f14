#include "engine/files/database.h"

#include "engine/base/log.h"
#include "engine/files/string_manager.h"
#include "lua40/lua.h"

#include <cmath>
#include <new>

namespace {

CDataBase* g_database = nullptr;

// The text of a finished link text in a new array that the caller owns; null
// when it cannot be allocated.
std::unique_ptr<char[]> CopyText(const std::string& text) {
  std::unique_ptr<char[]> out(new (std::nothrow) char[text.size() + 1]);
  if (out) {
    text.copy(out.get(), text.size());
    out[text.size()] = '\0';
  }
  return out;
}

// One "@<handle>[<title>]" line, the handle written as a signed number as
// scripts gave it. Titles are appended whole: a long localised title is never
// cut.
void AppendLink(std::string& text, uint32_t handle, const char* title) {
  text += '@';
  text += std::to_string(static_cast<int32_t>(handle));
  text += '[';
  text += title;
  text += "]\r\n";
}

}  // namespace

void CChapter::Reset(int32_t newTitle) {
  title = newTitle;
  subChapterOrder.clear();
  subChapters.clear();
  current = subChapters.end();
  currentValid = false;
}

CDataBase::~CDataBase() { Clear(); }

const char* CDataBase::GetText(int32_t number) const {
  if (!m_strings) return "";
  return m_strings->GetString(static_cast<uint32_t>(number));
}

bool CDataBase::Create(const char* scriptFile) {
  Clear();
  const int32_t handle = m_scripts ? m_scripts->NewHandle() : -1;
  if (!m_scripts || !scriptFile || !m_scripts->CreateScript(handle, scriptFile)) {
    LogMessage("%s", "Erreur ( CDataBase \\ Create ) : Erreur création script !");
    return false;
  }
  m_scripts->InitializeScript(handle);
  if (!m_scripts->DestroyScript(handle)) {
    LogMessage("%s", "Erreur ( CDataBase \\ Create ) : Erreur destruction script !");
    return false;
  }
  for (auto& entry : m_cards) entry.second.linked = 1;
  return true;
}

void CDataBase::Clear() {
  m_curChapterValid = false;
  m_chapterOrder.clear();
  m_cards.clear();
  m_chapters.clear();
  m_curChapter = m_chapters.end();
}

bool CDataBase::AddChapter(uint32_t chapter, int32_t title) {
  auto it = m_chapters.try_emplace(chapter).first;
  it->second.Reset(title);
  m_chapterOrder.push_back(it);
  if (m_chapterOrder.size() == 1) {
    m_curChapter = it;
    m_curChapterValid = true;
  }
  return true;
}

bool CDataBase::AddSubChapter(uint32_t chapter, uint32_t subChapter, int32_t title) {
  auto c = m_chapters.find(chapter);
  if (c == m_chapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ AddSubChapter ) : Erreur chapitre introuvable !");
    return false;
  }
  CChapter& ch = c->second;
  auto s = ch.subChapters.try_emplace(subChapter).first;
  s->second.title = title;
  s->second.cardOrder.clear();
  ch.subChapterOrder.push_back(s);
  if (ch.subChapterOrder.size() == 1) {
    ch.current = s;
    ch.currentValid = true;
  }
  return true;
}

bool CDataBase::AddCard(uint32_t card, const CCard* record) {
  if (!record) {
    LogMessage("%s", "Erreur ( CDataBase \\ AddCard ) : Erreur pointeur de fiche invalide !");
    return false;
  }
  if (card == 0) {
    // The card of handle 0 is readable but filed nowhere.
    m_cards[0] = *record;
    return true;
  }
  auto c = m_chapters.find(record->chapter);
  CSubChapterMap::iterator s;
  if (c == m_chapters.end() || (s = c->second.subChapters.find(record->subChapter)) == c->second.subChapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ AddCard ) : Erreur chapitre introuvable !");
    return false;
  }
  auto it = m_cards.try_emplace(card).first;
  it->second = *record;
  s->second.cardOrder.push_back(it);
  return true;
}

CChapter* CDataBase::GetChapterByHandle(uint32_t chapter) {
  auto c = m_chapters.find(chapter);
  if (c == m_chapters.end() || !c->second.currentValid) {
    LogMessage("%s", "Erreur ( CDataBase \\ GetChapterByHandle ) : Erreur chapitre introuvable !");
    return nullptr;
  }
  return &c->second;
}

int32_t CDataBase::SetCurChapterByIndex(uint32_t index) {
  if (index >= m_chapterOrder.size()) {
    LogMessage("%s", "Erreur ( CDataBase \\ SetCurChapterByIndex ) : Erreur chapitre introuvable !");
    return -1;
  }
  m_curChapter = m_chapterOrder[index];
  m_curChapterValid = true;
  return static_cast<int32_t>(m_curChapter->first);
}

bool CDataBase::SetCurSubChapterByHandle(uint32_t /*chapter*/, uint32_t subChapter) {
  if (!m_curChapterValid || m_curChapter == m_chapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ SetCurSubChapterByHandle ) : Erreur iterateur de chapitre invalide !");
    return false;
  }
  CChapter& ch = m_curChapter->second;
  auto s = ch.subChapters.find(subChapter);
  if (s == ch.subChapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ SetCurSubChapterByHandle ) : Erreur sous-chapitre invalide !");
    return false;
  }
  ch.current = s;
  ch.currentValid = true;
  return true;
}

CCard* CDataBase::GetCardByHandle(uint32_t card) {
  auto it = m_cards.find(card);
  if (it == m_cards.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !");
    return nullptr;
  }
  return &it->second;
}

bool CDataBase::SetCurCardByHandle(uint32_t card) {
  auto it = m_cards.find(card);
  if (it == m_cards.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur Card introuvable !");
    return false;
  }
  m_curCard = card;
  m_curChapter = m_chapters.find(it->second.chapter);
  m_curChapterValid = m_curChapter != m_chapters.end();
  if (!m_curChapterValid) {
    LogMessage("%s", "Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur chapitre introuvable !");
    return false;
  }
  CChapter& ch = m_curChapter->second;
  auto s = ch.subChapters.find(it->second.subChapter);
  if (s == ch.subChapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur souschapitre introuvable !");
    return false;
  }
  ch.current = s;
  ch.currentValid = true;
  return true;
}

bool CDataBase::BuildSubChapterLinkText(uint32_t index, std::unique_ptr<char[]>& text) {
  text.reset();
  if (index >= m_chapterOrder.size()) {
    LogMessage("%s", "Erreur ( CDataBase \\ BuildSubChapterLinkText ) : Erreur chapitre introuvable !");
    return false;
  }
  std::string out;
  for (const auto& s : m_chapterOrder[index]->second.subChapterOrder) AppendLink(out, s->first, GetText(s->second.title));
  text = CopyText(out);
  if (!text) {
    LogMessage("%s", "Erreur ( CDataBase \\ BuildSubChapterLinkText ) : Erreur allocation liste texte !");
    return false;
  }
  return true;
}

bool CDataBase::BuildCardLinkText(uint32_t chapter, uint32_t subChapter, std::unique_ptr<char[]>& text) {
  text.reset();
  auto c = m_chapters.find(chapter);
  if (c == m_chapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ BuildCardLinkText ) : Erreur chapitre introuvable !");
    return false;
  }
  auto s = c->second.subChapters.find(subChapter);
  if (s == c->second.subChapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ BuildCardLinkText ) : Erreur sous-chapitre introuvable !");
    return false;
  }
  std::string out;
  for (const auto& card : s->second.cardOrder) {
    const char* title = GetText(card->second.title);
    if (card->second.linked) {
      AppendLink(out, card->first, title);
    } else {
      out += title;
      out += "\r\n";
    }
  }
  text = CopyText(out);
  if (!text) {
    LogMessage("%s", "Erreur ( CDataBase \\ BuildCardLinkText ) : Erreur allocation liste texte !");
    return false;
  }
  return true;
}

uint32_t CDataBase::GetCurSubChapterHandle() {
  if (!m_curChapterValid || m_curChapter == m_chapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ GetCurSubChapterHandle ) : Erreur iterateur de chapitre invalide !");
    return 0;
  }
  const CChapter& ch = m_curChapter->second;
  if (!ch.currentValid || ch.current == ch.subChapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ GetCurSubChapterHandle ) : Erreur sous-chapitre invalide !");
    return 0;
  }
  return ch.current->first;
}

uint32_t CDataBase::NeighbourCard(bool next, const char* operation) {
  if (m_curCard == kNoCard) return kNoCard;
  if (!m_curChapterValid || m_curChapter == m_chapters.end()) {
    LogMessage("Erreur ( CDataBase \\ %s ) : Erreur iterateur de chapitre invalide !", operation);
    return kNoCard;
  }
  const CChapter& ch = m_curChapter->second;
  if (!ch.currentValid || ch.current == ch.subChapters.end()) {
    LogMessage("Erreur ( CDataBase \\ %s ) : Erreur sous-chapitre invalide !", operation);
    return kNoCard;
  }
  const auto& order = ch.current->second.cardOrder;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i]->first != m_curCard) continue;
    const size_t n = order.size();
    const size_t j = next ? (i + 1) % n : (i + n - 1) % n;
    return order[j]->first;
  }
  LogMessage("Erreur ( CDataBase \\ %s ) : Erreur sous-chapitre suivant introuvable !", operation);
  return kNoCard;
}

uint32_t CDataBase::GetPrevCardByHandle() { return NeighbourCard(false, "GetPrevCardByHandle"); }
uint32_t CDataBase::GetNextCardByHandle() { return NeighbourCard(true, "GetNextCardByHandle"); }

const char* CDataBase::GetChapterName(uint32_t chapter) {
  auto c = m_chapters.find(chapter);
  if (c == m_chapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ GetChapterName ) : Erreur chapitre introuvable !");
    return nullptr;
  }
  return GetText(c->second.title);
}

const char* CDataBase::GetSubChapterName(uint32_t chapter, uint32_t subChapter) {
  auto c = m_chapters.find(chapter);
  if (c == m_chapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ GetSubChapterName ) : Erreur chapitre introuvable !");
    return nullptr;
  }
  auto s = c->second.subChapters.find(subChapter);
  if (s == c->second.subChapters.end()) {
    LogMessage("%s", "Erreur ( CDataBase \\ GetSubChapterName ) : Erreur sous-chapitre introuvable !");
    return nullptr;
  }
  return GetText(s->second.title);
}

CDataBase* GetDataBase() { return g_database; }
void SetDataBase(CDataBase* database) { g_database = database; }

// ---- The plain Lua functions ------------------------------------------------

namespace {

// A Lua number as a 32-bit handle: truncated toward zero; a value that does
// not fit a 32-bit integer (or is not a number) gives 0x80000000, as the
// processor's own conversion does, instead of undefined behaviour. Negative
// handles wrap to their unsigned form.
uint32_t ToHandle(double value) {
  if (!std::isfinite(value)) return 0x80000000u;
  const double t = std::trunc(value);
  if (t < -2147483648.0 || t > 2147483647.0) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(t));
}

// The argument `fromTop` places below the top (1 is the last argument); a
// missing argument reads as 0.
uint32_t ArgFromTop(lua_State* L, int fromTop) {
  if (lua_gettop(L) < fromTop) return 0;
  return ToHandle(lua_tonumber(L, -fromTop));
}

void PushTextOrNil(lua_State* L, const char* text) {
  if (text)
    lua_pushstring(L, text);
  else
    lua_pushnil(L);
}

int LuaSetCurChapter(lua_State* L) {
  CDataBase* db = GetDataBase();
  const uint32_t index = ArgFromTop(L, 1);
  const int32_t handle = db ? db->SetCurChapterByIndex(index) : -1;
  if (handle == -1) {
    lua_pushnumber(L, -1);
    return 1;
  }
  lua_pushnumber(L, handle);
  std::unique_ptr<char[]> text;
  db->BuildSubChapterLinkText(index, text);
  PushTextOrNil(L, text.get());
  lua_pushnumber(L, static_cast<int32_t>(db->GetCurSubChapterHandle()));
  return 3;
}

int LuaSetCurSubChapter(lua_State* L) {
  CDataBase* db = GetDataBase();
  const uint32_t chapter = ArgFromTop(L, 2);
  const uint32_t subChapter = ArgFromTop(L, 1);
  if (!db || !db->SetCurSubChapterByHandle(chapter, subChapter)) {
    lua_pushnumber(L, -1);
    return 1;
  }
  lua_pushnumber(L, 0);
  std::unique_ptr<char[]> text;
  db->BuildCardLinkText(chapter, subChapter, text);
  PushTextOrNil(L, text.get());
  return 2;
}

int LuaGetCard(lua_State* L) {
  CDataBase* db = GetDataBase();
  const CCard* card = db ? db->GetCardByHandle(ArgFromTop(L, 1)) : nullptr;
  if (!card) {
    lua_pushnumber(L, -1);
    return 1;
  }
  lua_pushnumber(L, 0);
  lua_pushstring(L, db->GetText(card->text));
  lua_pushstring(L, db->GetText(card->title));
  lua_pushstring(L, card->picture.c_str());
  lua_pushstring(L, db->GetText(card->secondTitle));
  lua_pushstring(L, db->GetText(card->secondText));
  return 6;
}

constexpr const char* kNames[] = {"SetCurChapter", "SetCurSubChapter", "GetCard"};

}  // namespace

void RegisterDataBaseLuaFunctions(lua_State* L) {
  if (!L) return;
  lua_register(L, kNames[0], LuaSetCurChapter);
  lua_register(L, kNames[1], LuaSetCurSubChapter);
  lua_register(L, kNames[2], LuaGetCard);
}

void RemoveDataBaseLuaFunctions(lua_State* L) {
  if (!L) return;
  for (const char* name : kNames) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
}
