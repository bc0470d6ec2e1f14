// The card database: filled by a real script through a real script manager,
// browsed through its plain Lua functions, and its bookkeeping of current
// chapter, sub-chapter and card checked directly.
#include "engine/files/database.h"

#include "engine/files/string_manager.h"
#include "tests/engine/script/script_test_util.h"
#include "tools/files/strtable_writer.h"
#include "tests/support/script_test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using script_test::ScriptFixture;

// Connects the database to the script manager as the core does.
class ManagerScripts : public CDataBaseScriptHost {
 public:
  explicit ManagerScripts(CScriptManager* m) : m_(m) {}
  int32_t NewHandle() override { return NewScriptHandle(); }
  bool CreateScript(int32_t h, const char* file) override { return m_->CreateScript(nullptr, h, file); }
  bool InitializeScript(int32_t h) override { return m_->InitializeScript(h); }
  bool DestroyScript(int32_t h) override { return m_->DestroyScript(h); }

 private:
  CScriptManager* m_;
};

// The filling functions of the script API, reduced to what the tests need:
// AddCard takes (chapter, sub-chapter, card, title, text, picture, second
// title, second text) and files the card linked.
int LuaAddChapter(lua_State* L) {
  GetDataBase()->AddChapter(static_cast<uint32_t>(lua_tonumber(L, 1)), static_cast<int32_t>(lua_tonumber(L, 2)));
  return 0;
}
int LuaAddSubChapter(lua_State* L) {
  GetDataBase()->AddSubChapter(static_cast<uint32_t>(lua_tonumber(L, 1)), static_cast<uint32_t>(lua_tonumber(L, 2)),
                               static_cast<int32_t>(lua_tonumber(L, 3)));
  return 0;
}
int LuaAddCard(lua_State* L) {
  CCard card;
  card.linked = 1;
  card.chapter = static_cast<uint32_t>(lua_tonumber(L, 1));
  card.subChapter = static_cast<uint32_t>(lua_tonumber(L, 2));
  card.title = static_cast<int32_t>(lua_tonumber(L, 4));
  card.text = static_cast<int32_t>(lua_tonumber(L, 5));
  card.picture = lua_tostring(L, 6) ? lua_tostring(L, 6) : "";
  card.secondTitle = static_cast<int32_t>(lua_tonumber(L, 7));
  card.secondText = static_cast<int32_t>(lua_tonumber(L, 8));
  GetDataBase()->AddCard(static_cast<uint32_t>(lua_tonumber(L, 3)), &card);
  return 0;
}

class DataBaseTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    PutTable();
    strings_ = std::make_unique<CStringManager>(files_.get());
    ASSERT_TRUE(strings_->AddTable({"Txt\\Cards.bin", 0, 999}));
    db_.SetStringManager(strings_.get());
    scripts_ = std::make_unique<ManagerScripts>(manager_.get());
    db_.SetScriptHost(scripts_.get());
    SetDataBase(&db_);
    TestScriptHost().opened = &RegisterDataBaseLuaFunctions;
    TestScriptHost().closing = &RemoveDataBaseLuaFunctions;
    Open();
    lua_State* L = manager_->GetLuaState();
    lua_register(L, "AddChapter", LuaAddChapter);
    lua_register(L, "AddSubChapter", LuaAddSubChapter);
    lua_register(L, "AddCard", LuaAddCard);
  }
  void TearDown() override {
    manager_->Destroy();
    SetDataBase(nullptr);
    ScriptFixture::TearDown();
  }

  void PutTable() {
    std::vector<tools::StringEntry> e = {{10, "Plants", "", 0},   {11, "Animals", "", 0}, {20, "Trees", "", 0},
                                         {21, "Flowers", "", 0},  {30, "Oak", "", 0},     {31, "Oak text", "", 0},
                                         {32, "Oak more", "", 0}, {33, "Oak last", "", 0}, {40, "Rose", "", 0},
                                         {50, "Elm", "", 0}};
    const auto bytes = tools::BuildStringTable(e);
    dir_.Put("root/CMN/CMN/Txt/Cards.bin", bytes);
    files_->AddFile("Txt\\Cards.bin", CFileManager::kLooseLocation, 0);
  }

  // The usual content: chapter 7 (Plants) with sub-chapters 1 (Trees) and 2
  // (Flowers), chapter 3 (Animals) with none; cards 100 (Oak), 101 (Elm) in
  // 7/1 and 102 (Rose) in 7/2.
  void Fill() {
    PutScript("Scp\\Cards.scp",
              "CARDS = {}\n"
              "function CARDS.Initialize()\n"
              "  AddChapter(7, 10) AddChapter(3, 11)\n"
              "  AddSubChapter(7, 1, 20) AddSubChapter(7, 2, 21)\n"
              "  AddCard(7, 1, 100, 30, 31, 'Jpg\\\\Oak.jpg', 32, 33)\n"
              "  AddCard(7, 1, 101, 50, 0, '', 0, 0)\n"
              "  AddCard(7, 2, 102, 40, 0, '', 0, 0)\n"
              "  return 1\n"
              "end\n");
    ASSERT_TRUE(db_.Create("Scp\\Cards.scp")) << Log();
  }

  std::unique_ptr<CStringManager> strings_;
  std::unique_ptr<ManagerScripts> scripts_;
  CDataBase db_;
};

TEST_F(DataBaseTest, ScriptFillsTheDatabaseAndLuaBrowsesIt) {
  Fill();
  EXPECT_EQ(manager_->GetScriptCount(), 0u);  // the filling script is gone
  Run("h, subs, cur = SetCurChapter(0)");
  EXPECT_EQ(Number("h"), 7);  // the index counts AddChapter calls, not handles
  EXPECT_EQ(Text("subs"), "@1[Trees]\r\n@2[Flowers]\r\n");
  EXPECT_EQ(Number("cur"), 1);

  Run("r, cards = SetCurSubChapter(7, 1)");
  EXPECT_EQ(Number("r"), 0);
  EXPECT_EQ(Text("cards"), "@100[Oak]\r\n@101[Elm]\r\n");

  Run("r, text, title, pic, t2, x2 = GetCard(100)");
  EXPECT_EQ(Number("r"), 0);
  EXPECT_EQ(Text("text"), "Oak text");
  EXPECT_EQ(Text("title"), "Oak");
  EXPECT_EQ(Text("pic"), "Jpg\\Oak.jpg");
  EXPECT_EQ(Text("t2"), "Oak more");
  EXPECT_EQ(Text("x2"), "Oak last");
  Run("r, text, title, pic = GetCard(101)");
  EXPECT_EQ(Text("pic"), "");
  EXPECT_EQ(Text("text"), "");  // string number 0 is the empty text

  // The second chapter has no sub-chapters: empty link text, no current one.
  ClearLog();
  Run("h, subs, cur = SetCurChapter(1)");
  EXPECT_EQ(Number("h"), 3);
  EXPECT_EQ(Text("subs"), "");
  EXPECT_EQ(Number("cur"), 0);
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ GetCurSubChapterHandle ) : Erreur sous-chapitre invalide !")) << Log();
}

TEST_F(DataBaseTest, LuaFunctionsAnswerMinusOneOnFailure) {
  Fill();
  struct Case {
    const char* call;
    const char* line;
  } cases[] = {
      {"r, x = SetCurChapter(2)", "Erreur ( CDataBase \\ SetCurChapterByIndex ) : Erreur chapitre introuvable !"},
      {"r, x = SetCurChapter(-1)", "Erreur ( CDataBase \\ SetCurChapterByIndex ) : Erreur chapitre introuvable !"},
      {"r, x = SetCurChapter(1e300)", "Erreur ( CDataBase \\ SetCurChapterByIndex ) : Erreur chapitre introuvable !"},
      {"r, x = SetCurSubChapter(7, 9)",
       "Erreur ( CDataBase \\ SetCurSubChapterByHandle ) : Erreur sous-chapitre invalide !"},
      {"r, x = GetCard(999)", "Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !"},
      {"r, x = GetCard('nothing')", "Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !"},
  };
  for (const Case& c : cases) {
    ClearLog();
    Run(c.call);
    EXPECT_EQ(Number("r"), -1) << c.call;
    EXPECT_EQ(Text("x"), "<nil>") << c.call;
    EXPECT_EQ(CountLogged("Erreur ("), 1u) << c.call << "\n" << Log();
    EXPECT_TRUE(Logged(c.line)) << c.call << "\n" << Log();
  }
  // No arguments at all read as 0: the first chapter.
  Run("r = SetCurChapter()");
  EXPECT_EQ(Number("r"), 7);
}

TEST_F(DataBaseTest, SubChapterOfAnotherChapterMovesTheCurrentOneButListsTheAskedOne) {
  Fill();
  db_.AddChapter(5, 11);
  db_.AddSubChapter(5, 2, 20);
  CCard card;
  card.chapter = 5;
  card.subChapter = 2;
  card.title = 50;
  card.linked = 1;
  ASSERT_TRUE(db_.AddCard(200, &card));
  Run("r = SetCurChapter(0)");  // chapter 7 current
  Run("r, cards = SetCurSubChapter(5, 2)");
  EXPECT_EQ(Number("r"), 0);
  EXPECT_EQ(Text("cards"), "@200[Elm]\r\n");  // chapter 5's list
  EXPECT_EQ(db_.GetCurSubChapterHandle(), 2u);  // but chapter 7's sub-chapter 2 became current
  EXPECT_EQ(db_.GetCurChapterHandle(), 7u);
}

TEST_F(DataBaseTest, CreateFailuresLogOneLineAndKeepGoing) {
  Fill();
  // A missing script and a damaged one: the database was cleared first.
  PutScript("Scp\\Broken.scp", "BROKEN = { function Initialize(\n");
  dir_.Put("root/CMN/CMN/Scp/Binary.scp", files_test::Random(300, 7));
  files_->AddFile("Scp\\Binary.scp", CFileManager::kLooseLocation, 0);
  for (const char* file : {"Scp\\Missing.scp", "Scp\\Broken.scp", "Scp\\Binary.scp"}) {
    ClearLog();
    EXPECT_FALSE(db_.Create(file)) << file;
    EXPECT_EQ(CountLogged("Erreur ( CDataBase \\ Create ) : Erreur création script !"), 1u) << file << Log();
    EXPECT_TRUE(db_.GetCards().empty());
    EXPECT_TRUE(db_.GetChapterOrder().empty());
  }
  // A script whose Initialize fails still counts: its result is not consulted.
  PutScript("Scp\\Half.scp", "HALF = {}\nfunction HALF.Initialize() AddChapter(1, 10) error('stop') end\n");
  EXPECT_TRUE(db_.Create("Scp\\Half.scp")) << Log();
  EXPECT_EQ(db_.GetChapterOrder().size(), 1u);
  EXPECT_EQ(manager_->GetScriptCount(), 0u);
}

// A script host whose steps can be made to fail.
class FakeScripts : public CDataBaseScriptHost {
 public:
  bool create = true, destroy = true;
  std::vector<std::string> calls;
  int32_t NewHandle() override { return 41; }
  bool CreateScript(int32_t h, const char* f) override {
    calls.push_back("create " + std::to_string(h) + " " + f);
    return create;
  }
  bool InitializeScript(int32_t h) override {
    calls.push_back("init " + std::to_string(h));
    CCard card;  // a card filed unlinked ends up linked
    card.chapter = 1;
    card.subChapter = 1;
    GetDataBase()->AddChapter(1, 10);
    GetDataBase()->AddSubChapter(1, 1, 20);
    GetDataBase()->AddCard(9, &card);
    return false;
  }
  bool DestroyScript(int32_t h) override {
    calls.push_back("destroy " + std::to_string(h));
    return destroy;
  }
};

TEST_F(DataBaseTest, CreateStepsAndTheirFailures) {
  FakeScripts fake;
  db_.SetScriptHost(&fake);
  EXPECT_TRUE(db_.Create("Scp\\X.scp"));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"create 41 Scp\\X.scp", "init 41", "destroy 41"}));
  EXPECT_EQ(db_.GetCards().at(9).linked, 1);

  fake.destroy = false;
  ClearLog();
  EXPECT_FALSE(db_.Create("Scp\\X.scp"));
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ Create ) : Erreur destruction script !")) << Log();
  EXPECT_EQ(db_.GetCards().at(9).linked, 0);  // not marked after the failure

  fake.create = false;
  fake.calls.clear();
  ClearLog();
  EXPECT_FALSE(db_.Create("Scp\\X.scp"));
  EXPECT_EQ(fake.calls.size(), 1u);
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ Create ) : Erreur création script !")) << Log();

  db_.SetScriptHost(nullptr);
  ClearLog();
  EXPECT_FALSE(db_.Create("Scp\\X.scp"));
  EXPECT_EQ(CountLogged("Erreur ("), 1u);
}

TEST_F(DataBaseTest, AddingAHandleAgainEmptiesItAndListsItTwice) {
  ASSERT_TRUE(db_.AddChapter(7, 10));
  ASSERT_TRUE(db_.AddSubChapter(7, 1, 20));
  CCard card;
  card.chapter = 7;
  card.subChapter = 1;
  card.title = 30;
  ASSERT_TRUE(db_.AddCard(100, &card));

  // The sub-chapter again: its card order is emptied, listed twice.
  ASSERT_TRUE(db_.AddSubChapter(7, 1, 21));
  std::unique_ptr<char[]> text;
  ASSERT_TRUE(db_.BuildSubChapterLinkText(0, text));
  EXPECT_STREQ(text.get(), "@1[Flowers]\r\n@1[Flowers]\r\n");
  ASSERT_TRUE(db_.BuildCardLinkText(7, 1, text));
  EXPECT_STREQ(text.get(), "");

  // An unlinked card is plain text.
  ASSERT_TRUE(db_.AddCard(100, &card));
  ASSERT_TRUE(db_.BuildCardLinkText(7, 1, text));
  EXPECT_STREQ(text.get(), "Oak\r\n");

  // The chapter again: sub-chapters gone, listed twice in the chapter order;
  // without a sub-chapter it cannot be fetched for printing, but has a name.
  ASSERT_TRUE(db_.AddChapter(7, 11));
  EXPECT_EQ(db_.GetChapterOrder().size(), 2u);
  ClearLog();
  EXPECT_EQ(db_.GetChapterByHandle(7), nullptr);
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ GetChapterByHandle ) : Erreur chapitre introuvable !"));
  EXPECT_STREQ(db_.GetChapterName(7), "Animals");
  EXPECT_EQ(db_.SetCurChapterByIndex(1), 7);
  ASSERT_TRUE(db_.AddSubChapter(7, 3, 20));
  ASSERT_NE(db_.GetChapterByHandle(7), nullptr);
  EXPECT_STREQ(db_.GetSubChapterName(7, 3), "Trees");

  ClearLog();
  EXPECT_EQ(db_.GetSubChapterName(7, 1), nullptr);
  EXPECT_EQ(db_.GetSubChapterName(8, 1), nullptr);
  EXPECT_EQ(db_.GetChapterName(8), nullptr);
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ GetSubChapterName ) : Erreur sous-chapitre introuvable !"));
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ GetSubChapterName ) : Erreur chapitre introuvable !"));
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ GetChapterName ) : Erreur chapitre introuvable !"));
}

TEST_F(DataBaseTest, CardsAndTheirNeighbours) {
  ASSERT_TRUE(db_.AddChapter(0xFFFFFFFBu, 10));  // a script's -5
  ASSERT_TRUE(db_.AddSubChapter(0xFFFFFFFBu, 1, 20));
  CCard card;
  card.chapter = 0xFFFFFFFBu;
  card.subChapter = 1;
  card.linked = 1;
  for (uint32_t h : {30u, 10u, 20u}) ASSERT_TRUE(db_.AddCard(h, &card));
  ASSERT_TRUE(db_.AddCard(0, &card));  // handle 0: readable, filed nowhere
  EXPECT_NE(db_.GetCardByHandle(0), nullptr);

  // No current card: none, without a log line.
  ClearLog();
  EXPECT_EQ(db_.GetNextCardByHandle(), CDataBase::kNoCard);
  EXPECT_EQ(Log(), "");

  ASSERT_TRUE(db_.SetCurCardByHandle(30));
  EXPECT_EQ(db_.GetNextCardByHandle(), 10u);  // in the order added
  EXPECT_EQ(db_.GetPrevCardByHandle(), 20u);  // wraps to the last
  EXPECT_EQ(db_.GetCurCard(), 30u);           // neither moves it
  ASSERT_TRUE(db_.SetCurCardByHandle(20));
  EXPECT_EQ(db_.GetNextCardByHandle(), 30u);
  EXPECT_EQ(db_.SetCurChapterByIndex(0), -5);

  // Negative handles come back to Lua as the script wrote them.
  ASSERT_TRUE(db_.AddSubChapter(0xFFFFFFFBu, 0xFFFFFFFEu, 21));
  Run("h, subs, cur = SetCurChapter(0)");
  EXPECT_EQ(Number("h"), -5);
  EXPECT_EQ(Text("subs"), "@1[Trees]\r\n@-2[Flowers]\r\n");
  Run("r = SetCurSubChapter(-5, -2)");
  EXPECT_EQ(db_.GetCurSubChapterHandle(), 0xFFFFFFFEu);
  Run("h, subs, cur = SetCurChapter(0)");
  EXPECT_EQ(Number("cur"), -2);
  ASSERT_TRUE(db_.SetCurCardByHandle(20));

  // The card of handle 0 is no neighbour of anything.
  ClearLog();
  EXPECT_TRUE(db_.SetCurCardByHandle(0));
  EXPECT_EQ(db_.GetNextCardByHandle(), CDataBase::kNoCard);
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ GetNextCardByHandle ) : Erreur sous-chapitre suivant introuvable !"));

  // An unknown card changes nothing.
  ASSERT_TRUE(db_.SetCurCardByHandle(10));
  ClearLog();
  EXPECT_FALSE(db_.SetCurCardByHandle(77));
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur Card introuvable !"));
  EXPECT_EQ(db_.GetCurCard(), 10u);

  // A card whose chapter is gone invalidates the current chapter.
  CCard stray;
  stray.chapter = 1234;
  ASSERT_TRUE(db_.AddCard(0, &stray));
  ClearLog();
  EXPECT_FALSE(db_.SetCurCardByHandle(0));
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur chapitre introuvable !"));
  EXPECT_FALSE(db_.IsCurChapterValid());
  EXPECT_EQ(db_.GetCurCard(), 0u);

  // After a clear the current card survives, the chapter does not.
  db_.Clear();
  ClearLog();
  EXPECT_EQ(db_.GetNextCardByHandle(), CDataBase::kNoCard);
  EXPECT_EQ(db_.GetPrevCardByHandle(), CDataBase::kNoCard);
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ GetNextCardByHandle ) : Erreur iterateur de chapitre invalide !"));
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ GetPrevCardByHandle ) : Erreur iterateur de chapitre invalide !"));
  EXPECT_EQ(db_.GetCurSubChapterHandle(), 0u);
  EXPECT_FALSE(db_.SetCurSubChapterByHandle(0, 1));
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ SetCurSubChapterByHandle ) : Erreur iterateur de chapitre invalide !"));
}

TEST_F(DataBaseTest, RefusedAdditionsAndLinkTexts) {
  CCard card;
  card.chapter = 4;
  struct Case {
    bool result;
    const char* line;
  } cases[] = {
      {db_.AddSubChapter(4, 1, 0), "Erreur ( CDataBase \\ AddSubChapter ) : Erreur chapitre introuvable !"},
      {db_.AddCard(5, nullptr), "Erreur ( CDataBase \\ AddCard ) : Erreur pointeur de fiche invalide !"},
      {db_.AddCard(5, &card), "Erreur ( CDataBase \\ AddCard ) : Erreur chapitre introuvable !"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result);
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
  db_.AddChapter(4, 10);
  EXPECT_FALSE(db_.AddCard(5, &card));  // the sub-chapter is missing
  EXPECT_TRUE(db_.GetCards().empty());

  std::unique_ptr<char[]> text(new char[1]);
  ClearLog();
  EXPECT_FALSE(db_.BuildSubChapterLinkText(1, text));
  EXPECT_EQ(text, nullptr);
  EXPECT_FALSE(db_.BuildCardLinkText(9, 1, text));
  EXPECT_FALSE(db_.BuildCardLinkText(4, 1, text));
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ BuildSubChapterLinkText ) : Erreur chapitre introuvable !"));
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ BuildCardLinkText ) : Erreur chapitre introuvable !"));
  EXPECT_TRUE(Logged("Erreur ( CDataBase \\ BuildCardLinkText ) : Erreur sous-chapitre introuvable !"));

  // A title far longer than a 512-byte line is kept whole.
  db_.AddSubChapter(4, 1, 1000);
  const std::string longTitle(2000, 'x');
  std::vector<tools::StringEntry> e = {{0, longTitle, "", 0}};
  dir_.Put("root/CMN/CMN/Txt/Long.bin", tools::BuildStringTable(e));
  files_->AddFile("Txt\\Long.bin", CFileManager::kLooseLocation, 0);
  ASSERT_TRUE(strings_->AddTable({"Txt\\Long.bin", 1000, 1000}));
  ASSERT_TRUE(db_.BuildSubChapterLinkText(0, text));
  EXPECT_EQ(std::string(text.get()), "@1[" + longTitle + "]\r\n");
}

TEST_F(DataBaseTest, LuaFunctionsLeaveWithTheState) {
  lua_State* L = manager_->GetLuaState();
  lua_getglobal(L, "GetCard");
  EXPECT_TRUE(lua_isfunction(L, -1));
  lua_pop(L, 1);
  RemoveDataBaseLuaFunctions(L);
  for (const char* name : {"SetCurChapter", "SetCurSubChapter", "GetCard"}) {
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_isnil(L, -1)) << name;
    lua_pop(L, 1);
  }
  // Without a database every function fails quietly.
  RegisterDataBaseLuaFunctions(L);
  SetDataBase(nullptr);
  Run("a = SetCurChapter(0) b = SetCurSubChapter(1, 1) c = GetCard(1)");
  EXPECT_EQ(Number("a"), -1);
  EXPECT_EQ(Number("b"), -1);
  EXPECT_EQ(Number("c"), -1);
}

}  // namespace
