// The menu and its pages: pages added, activated (background built, the
// activation script run once), scripted (the page script's updates, a new
// page script, Escape posted to it), their run-time items, and the menu's
// refusals.
#include "engine/world/menu.h"
#include "tests/engine/world/level_test_util.h"

namespace {

using namespace level_test;

// Holds the file name of the last picture the host was asked for, so a test can check which
// background an activation requested.
std::string g_backgroundFile;

// Stands in for the host's picture maker. The name is recorded even when creation fails, and
// "broken.jpg" yields null so that a page's activation can be made to fail.
CItem* TestPicture(const char* name, const char* file, Halvane::CSurface*, float, float) {
  g_backgroundFile = file;
  if (std::string(file) == "broken.jpg") return nullptr;
  return new TestSceneItem(name, TestItemData{kItemJpeg, 0, 0.0f, name});
}

class MenuTest : public LevelFixture {
 protected:
  // The scripts count activations in the global `activations`, append page events to `trace` and
  // keep the last update time in `page1_time`, which the tests read back.
  void SetUp() override {
    LevelFixture::SetUp();
    host_.picture = &TestPicture;
    // `activations` starts from nil as 0, so its value is the number of times the activation
    // script ran.
    PutScript("scp\\act.scp", "ACT = {}\nfunction ACT:Initialize() activations = (activations or 0) + 1 return 1 end\n");
    PutScript("scp\\page1.scp",
              "PAGE1 = {}\nfunction PAGE1:Initialize() trace = trace .. 'page1;' return 1 end\n"
              "function PAGE1.Update(t) page1_time = t return 1 end\n"
              "function PAGE1.ActionNotify(name, event) trace = trace .. name .. '/' .. event .. ';' return 1 end\n");
    PutScript("scp\\page2.scp", "PAGE2 = {}\nfunction PAGE2:Initialize() trace = trace .. 'page2;' return 1 end\n");
    ASSERT_TRUE(menu_.Create("Menu", "", "", 100.0f));
  }
  // The menu is destroyed before the level fixture goes, so its pages and items are released while
  // the fixture still stands.
  void TearDown() override {
    menu_.Destroy();
    LevelFixture::TearDown();
  }
  // Every page uses act.scp as its activation script. A failed Create is reported with the log,
  // but the page is returned anyway.
  CPage* NewPage(const char* name, const char* background, const char* script) {
    auto* page = new CPage();
    EXPECT_TRUE(page->Create(name, background, &host_.surface, "scp\\act.scp", script, &menu_)) << Log();
    return page;
  }

  CMenu menu_;
};

TEST_F(MenuTest, PagesAreShownActivatedAndScripted) {
  CPage* main = NewPage("Main", "main.jpg", "scp\\page1.scp");
  // The page script's Initialize runs during Create, before the page is added or activated.
  EXPECT_EQ(Text("trace"), "page1;");
  EXPECT_FALSE(main->IsActivated());
  ASSERT_TRUE(menu_.AddPage("Main", main));
  CPage* options = NewPage("Options", "options.jpg", "");
  // An empty page script leaves the page with no script, shown by handle -1.
  EXPECT_EQ(options->GetScriptHandle(), -1);
  ASSERT_TRUE(menu_.AddPage("Options", options));
  ClearLog();
  // A page refused under an existing name stays with the caller, which must delete it.
  CPage* twin = new CPage();
  EXPECT_FALSE(menu_.AddPage("Main", twin));
  delete twin;
  EXPECT_TRUE(Logged("Erreur( CMenu \\ AddPage ) : Erreur page existant !"));

  ASSERT_TRUE(menu_.ActivePage("Main"));
  // Activation asks the host for transition 30, builds the background from the page's picture and
  // runs the activation script once.
  EXPECT_EQ(host_.transitions, std::vector<int32_t>{30});
  EXPECT_TRUE(main->IsActivated());
  EXPECT_EQ(g_backgroundFile, "main.jpg");
  EXPECT_EQ(Number("activations"), 1.0);
  EXPECT_EQ(menu_.GetActivePage(), main);

  // Items that scripts put on the page: drawn over the background, updated
  // with the page's script.
  auto* quit = new TestSceneItem("Quit", TestItemData{kItemButton, 0, 0.0f, "Quit"});
  EXPECT_TRUE(main->AddItem("Quit", quit));
  ClearLog();
  {
    TestSceneItem other("Quit", TestItemData{kItemButton, 0, 0.0f, "Quit"});
    // The refused item lives on the stack, so the page must not take it.
    EXPECT_FALSE(main->AddItem("Quit", &other));
    EXPECT_TRUE(Logged("Erreur( CPage \\ AddItem ) : Erreur item existant !"));
  }
  EXPECT_EQ(main->FindItemPtr("Quit"), quit);
  // Lookup is case-sensitive, and a miss logs its own line.
  EXPECT_EQ(main->FindItemPtr("quit"), nullptr);
  EXPECT_TRUE(Logged("Erreur( CPage \\ FindItemPtr ) : Erreur item quit introuvable !"));
  Events().clear();
  menu_.Update(40);
  menu_.Draw();
  // Items are updated before they are painted, and the background is painted under them.
  EXPECT_EQ(Events(), (std::vector<std::string>{"update Quit", "paint Background", "paint Quit"}));
  EXPECT_EQ(Number("page1_time"), 40.0);

  // Escape reaches the page's script with the next delivery of actions.
  Run("trace = ''");
  // Escape is only posted here; the page script sees it as Keyboard/Esc when the actions are
  // flushed.
  menu_.SendEscape();
  manager_->FlushActions();
  EXPECT_EQ(Text("trace"), "Keyboard/Esc;");

  // The active page again: deactivated, then activated once more.
  Events().clear();
  ASSERT_TRUE(menu_.ActivePage("Main"));
  // Activating the active page again deletes its background and items, builds a new background and
  // runs the activation script again.
  EXPECT_EQ(Events(), (std::vector<std::string>{"delete Background", "delete Quit", "new Background"}));
  EXPECT_EQ(Number("activations"), 2.0);

  // Another page: the first goes dark; it cannot be removed while active.
  ASSERT_TRUE(menu_.ActivePage("Options"));
  EXPECT_FALSE(main->IsActivated());
  EXPECT_EQ(main->GetBackground(), nullptr);
  ClearLog();
  // The active page cannot be removed.
  EXPECT_FALSE(menu_.SupPage("Options"));
  EXPECT_FALSE(menu_.ActivePage("Missing"));
  EXPECT_EQ(menu_.FindPagePtr("Missing"), nullptr);
  EXPECT_TRUE(Logged("Erreur( CMenu \\ ActivePage ) : Erreur page inexistant !"));
  EXPECT_TRUE(Logged("Erreur( CMenu \\ FindPagePtr ) : Erreur page Missing inexistant !"));
  EXPECT_EQ(menu_.GetActivePage(), options);

  // A new page script under the same handle; none at all.
  Run("trace = ''");
  const int32_t handle = main->GetScriptHandle();
  // The new script keeps the page's handle and runs its Initialize, while an empty name drops the
  // script to handle -1.
  menu_.ChangeScriptPage("Main", "scp\\page2.scp");
  EXPECT_EQ(Text("trace"), "page2;");
  EXPECT_EQ(main->GetScriptHandle(), handle);
  menu_.ChangeScriptPage("Main", "");
  EXPECT_EQ(main->GetScriptHandle(), -1);
  EXPECT_TRUE(menu_.SupPage("Main"));
  menu_.ResumeSound("nothing");
  menu_.PauseSound("nothing");
  // After Main is removed, only the options page's background is still alive. Destroy frees it and
  // leaves no host registrations.
  EXPECT_EQ(TestSceneItem::Alive(), 1);  // the options' background
  menu_.Destroy();
  EXPECT_EQ(TestSceneItem::Alive(), 0);
  EXPECT_TRUE(host_.registered.empty());
}

TEST_F(MenuTest, FailedActivationsLeaveThePageDark) {
  CPage* broken = NewPage("Broken", "broken.jpg", "");
  ASSERT_TRUE(menu_.AddPage("Broken", broken));
  ClearLog();
  // ActivePage still returns true, but the page stays dark because its background could not be
  // made.
  EXPECT_TRUE(menu_.ActivePage("Broken"));
  EXPECT_FALSE(broken->IsActivated());
  EXPECT_TRUE(Logged("Erreur( CPage \\ Create ) : Erreur création item !"));

  auto* silent = new CPage();
  // A missing activation script does not stop Create. Activation then builds the background but
  // fails on the script.
  ASSERT_TRUE(silent->Create("Silent", "silent.jpg", &host_.surface, "scp\\missing.scp", "", &menu_));
  ASSERT_TRUE(menu_.AddPage("Silent", silent));
  ClearLog();
  menu_.ActivePage("Silent");
  EXPECT_FALSE(silent->IsActivated());
  EXPECT_NE(silent->GetBackground(), nullptr);
  EXPECT_TRUE(Logged("Erreur( CGame \\ CreateMainPage ) : Erreur création MainPage !"));

  CPage bad;
  // Create fails on a missing page script, a null background name or a null surface.
  EXPECT_FALSE(bad.Create("Bad", "bad.jpg", &host_.surface, "", "scp\\missing.scp", &menu_));
  EXPECT_TRUE(Logged("Erreur( CPage \\ Create ) : Erreur creation script !"));
  EXPECT_FALSE(bad.Create("Bad", nullptr, &host_.surface, "", "", &menu_));
  EXPECT_FALSE(bad.Create("Bad", "bad.jpg", nullptr, "", "", &menu_));
}

}  // namespace
