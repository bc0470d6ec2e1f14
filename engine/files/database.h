// CDataBase: the game's reference cards, filed in chapters and sub-chapters.
//
// A script fills the database (CreateDatabase runs it once and throws it
// away); scripts then browse it through three plain Lua functions that answer
// ready-made link texts, lines "@<handle>[<title>]" ended by CR LF. Chapters,
// sub-chapters and cards are named by integer handles that the filling script
// chooses; every title and text is a string-table number, turned into text in
// the current language only when it is shown or printed. Handles are 32-bit
// and compared as unsigned numbers.
//
// The order sequences hold iterators into the maps: std::map entries keep
// their place while others are added, and entries are only ever removed all
// at once by Clear, which empties the sequences with them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct lua_State;
class CStringManager;

// One card, copied by value into the database's card map.
struct CCard {
  uint8_t linked = 0;  // 1: written as a link in its sub-chapter's link text
  uint32_t chapter = 0;
  uint32_t subChapter = 0;
  int32_t title = -1;  // string-table numbers
  int32_t text = -1;
  int32_t secondTitle = -1;
  int32_t secondText = -1;
  std::string picture;  // JPEG file printed with the second title and text
};

using CCardMap = std::map<uint32_t, CCard>;

struct CSubChapter {
  int32_t title = -1;
  // The cards filed here, in the order they were added.
  std::vector<CCardMap::iterator> cardOrder;
};

using CSubChapterMap = std::map<uint32_t, CSubChapter>;

class CChapter {
 public:
  CChapter() = default;
  virtual ~CChapter() = default;
  // Not copyable: the current sub-chapter points into this chapter's own map.
  CChapter(const CChapter&) = delete;
  CChapter& operator=(const CChapter&) = delete;

  // Makes this a fresh chapter of that title, without sub-chapters.
  void Reset(int32_t newTitle);

  int32_t title = -1;
  CSubChapterMap subChapters;
  // One element per AddSubChapter call, in call order (a handle added twice
  // is listed twice).
  std::vector<CSubChapterMap::iterator> subChapterOrder;
  CSubChapterMap::iterator current = subChapters.end();
  bool currentValid = false;
};

using CChapterMap = std::map<uint32_t, CChapter>;

// What Create needs of the script manager: a new handle, a script made from a
// file without an owner object, its Initialize, and its destruction. The
// owner of the database connects it; without one Create cannot run a script.
class CDataBaseScriptHost {
 public:
  virtual ~CDataBaseScriptHost() = default;
  virtual int32_t NewHandle() = 0;
  virtual bool CreateScript(int32_t handle, const char* fileName) = 0;
  virtual bool InitializeScript(int32_t handle) = 0;
  virtual bool DestroyScript(int32_t handle) = 0;
};

class CDataBase {
 public:
  static constexpr uint32_t kNoCard = 0xFFFFFFFFu;

  CDataBase() = default;
  virtual ~CDataBase();
  CDataBase(const CDataBase&) = delete;
  CDataBase& operator=(const CDataBase&) = delete;

  // The string manager that titles and texts are read from (not owned); with
  // none every text is empty.
  void SetStringManager(CStringManager* strings) { m_strings = strings; }
  void SetScriptHost(CDataBaseScriptHost* host) { m_scripts = host; }

  // Clears the database and runs the filling script's Initialize; true when
  // the script was created and destroyed. Every card ends up linked.
  bool Create(const char* scriptFile);
  // Empties everything but the current card handle.
  void Clear();

  bool AddChapter(uint32_t chapter, int32_t title);
  bool AddSubChapter(uint32_t chapter, uint32_t subChapter, int32_t title);
  bool AddCard(uint32_t card, const CCard* record);

  // Null unless the chapter exists and has a current sub-chapter.
  CChapter* GetChapterByHandle(uint32_t chapter);
  // The chapter's handle (as a signed value), or -1.
  int32_t SetCurChapterByIndex(uint32_t index);
  // Works on the current chapter; the chapter handle is not consulted.
  bool SetCurSubChapterByHandle(uint32_t chapter, uint32_t subChapter);
  CCard* GetCardByHandle(uint32_t card);
  bool SetCurCardByHandle(uint32_t card);

  // Link texts; on failure `text` is null. An empty order gives "".
  bool BuildSubChapterLinkText(uint32_t index, std::unique_ptr<char[]>& text);
  bool BuildCardLinkText(uint32_t chapter, uint32_t subChapter, std::unique_ptr<char[]>& text);

  uint32_t GetCurSubChapterHandle();
  // Neighbours of the current card in its sub-chapter, wrapping round;
  // kNoCard for none. Nothing changes.
  uint32_t GetPrevCardByHandle();
  uint32_t GetNextCardByHandle();

  // Localised titles owned by the string manager, or null.
  const char* GetChapterName(uint32_t chapter);
  const char* GetSubChapterName(uint32_t chapter, uint32_t subChapter);

  // The text of a string-table number ("" without a string manager).
  const char* GetText(int32_t number) const;

  // Read-only views for printing and tests.
  const std::vector<CChapterMap::iterator>& GetChapterOrder() const { return m_chapterOrder; }
  const CCardMap& GetCards() const { return m_cards; }
  uint32_t GetCurCard() const { return m_curCard; }
  bool IsCurChapterValid() const { return m_curChapterValid; }
  uint32_t GetCurChapterHandle() const { return m_curChapterValid ? m_curChapter->first : kNoCard; }

 private:
  // Neighbour search shared by the previous and next queries.
  uint32_t NeighbourCard(bool next, const char* operation);

  std::vector<CChapterMap::iterator> m_chapterOrder;
  CCardMap m_cards;
  CChapterMap m_chapters;
  CChapterMap::iterator m_curChapter = m_chapters.end();
  bool m_curChapterValid = false;
  uint32_t m_curCard = kNoCard;
  CStringManager* m_strings = nullptr;
  CDataBaseScriptHost* m_scripts = nullptr;
};

// The core's database, which the plain Lua functions browse; null until its
// owner installs one (not owned).
CDataBase* GetDataBase();
void SetDataBase(CDataBase* database);

// The three plain Lua functions SetCurChapter, SetCurSubChapter and GetCard:
// registered as globals when the script state opens and set to nil before it
// closes (the script manager's card-database hooks).
void RegisterDataBaseLuaFunctions(lua_State* L);
void RemoveDataBaseLuaFunctions(lua_State* L);
