// Scenes of a level file made current through their level and decor: the
// items built through the loader registry and sorted by kind, the scripts'
// notifications in order, the items, sounds, sprite states and 3D items
// handed from one scene to the next, the item cache, the ignored items, the
// drawing order of both scene classes and the panorama's view operations.
#include <cmath>

#include "tests/engine/world/level_test_util.h"

namespace {

using namespace level_test;

class SceneTest : public LevelFixture {
 protected:
  // Loads the level and makes the decor current.
  CLevel* Start(const level_tool::Level& level) {
    PutLevel("lvl\\town.lvl", level);
    CLevel* loaded = Load("lvl\\town.lvl");
    EXPECT_NE(loaded, nullptr) << Log();
    if (loaded) {
      EXPECT_TRUE(loaded->SetCurDecor(level.decors[0].name.c_str()));
    }
    return loaded;
  }
  bool Select(CLevel* level, const char* scene) {
    const bool ok = level->SetCurScene(scene);
    host_.curScene = level->GetCurScene();
    return ok;
  }
  static TestSceneItem* Find(CScene* scene, const char* name) {
    return dynamic_cast<TestSceneItem*>(scene->FindItem(name));
  }
};

TEST_F(SceneTest, ActivationBuildsTheItemsByKindAndTheScriptsHearTheChangeInOrder) {
  PutSceneScript("scp\\warp_1.scp");
  PutSceneScript("scp\\inside.scp");
  level_tool::Level level = OneDecor(
      {Scene("Warp_1", 0,
             {Item("early", kItemZone), Item("pano", kItemWarp), Item("bird", kItemSpw, 0, 0, "bird"),
              Item("north", kItemView), Item("north", kItemView, 0, 0, "north2"), Item("man", kItem3D),
              Item("door", kItemZone), Item("lamp", kItemFlare)},
             "scp\\warp_1.scp"),
       Scene("Inside", 2, {Item("fixed", kItemFixedView), Item("man", kItem3D)}, "scp\\inside.scp")});
  CLevel* town = Start(level);
  ASSERT_NE(town, nullptr);
  CDecor* decor = town->GetCurDecor();
  ASSERT_NE(decor->GetSoundManager(), nullptr);
  EXPECT_EQ(host_.registered.count(decor->GetSoundManager()), 1u);
  EXPECT_NE(host_.root.GetDecorSoundManager(), nullptr);

  ASSERT_TRUE(Select(town, "Warp_1")) << Log();
  CScene* warp = town->GetCurScene();
  EXPECT_TRUE(warp->IsActive());
  EXPECT_EQ(warp->GetSceneSoundManager(), decor->GetSoundManager());
  EXPECT_EQ(Text("trace"), "default;WARP_1:init;");
  CItem* pano = warp->GetSceneItem();
  ASSERT_NE(pano, nullptr);
  EXPECT_EQ(pano->GetName(), "pano");
  EXPECT_EQ(Find(warp, "early")->sceneItem, nullptr);  // listed before the panorama
  EXPECT_EQ(Find(warp, "door")->sceneItem, pano);
  EXPECT_EQ(Find(warp, "bird")->sceneItem, pano);
  EXPECT_EQ(Find(warp, "man")->sceneItem, pano);
  EXPECT_EQ(warp->GetSpriteItems().size(), 1u);
  EXPECT_EQ(warp->Get3DItems().size(), 1u);
  EXPECT_EQ(warp->GetOtherItems().size(), 3u);  // the two zones and the flare
  ASSERT_EQ(warp->GetViews().size(), 1u);
  EXPECT_EQ(warp->GetViews().at("north")->GetName(), "north2");
  EXPECT_EQ(warp->FindItem("north"), nullptr);  // views are not searched
  std::vector<std::string> expected = {"SetProgressBarRange 8"};
  for (int i = 0; i < 8; ++i) expected.push_back("UpdateProgressBar 1");
  expected.push_back("CloseProgressBar 8");
  EXPECT_EQ(host_.root.commands, expected);
  // The sounds the scene's items use join the decor's.
  EXPECT_EQ(decor->GetSoundNames().count("early.snd"), 1u);

  // The first script update passes 0, the next the time between them.
  decor->Update(1000);
  EXPECT_EQ(Number("WARP_1_elapsed"), 0.0);
  decor->Update(1250);
  EXPECT_EQ(Number("WARP_1_elapsed"), 250.0);

  // Another scene: the old one leaves first; its 3D item lives until the
  // new scene has built its own.
  Events().clear();
  Run("trace = ''");
  ASSERT_TRUE(Select(town, "Inside"));
  EXPECT_EQ(Text("trace"), "WARP_1:uninit;default;INSIDE:init;");
  EXPECT_EQ(Events(), (std::vector<std::string>{"delete early", "delete pano", "delete bird", "delete north",
                                                "delete north2", "delete door", "delete lamp", "new fixed",
                                                "new man", "delete man"}));
  EXPECT_FALSE(warp->IsActive());
  EXPECT_EQ(warp->GetSceneItem(), nullptr);
  EXPECT_EQ(decor->GetSoundNames(), (std::map<std::string, std::string>{{"fixed.snd", "fixed.snd"},
                                                                         {"man.snd", "man.snd"}}));

  // Selecting the current scene again runs it again; the current decor again
  // changes nothing.
  Run("trace = ''");
  ASSERT_TRUE(Select(town, "Inside"));
  EXPECT_EQ(Text("trace"), "INSIDE:uninit;default;INSIDE:init;");
  Run("trace = ''");
  EXPECT_TRUE(town->SetCurDecor("Harbour"));
  EXPECT_EQ(Text("trace"), "");
  ClearLog();
  EXPECT_FALSE(Select(town, "Nowhere"));
  EXPECT_TRUE(Logged("Erreur( CDecor \\ SetCurScene ) : Erreur scene Nowhere inexistant !"));
  EXPECT_EQ(town->GetCurScene()->GetName(), "Inside");

  // Destroying the level while its scene is current takes everything down.
  Run("trace = ''");
  CSoundManagerEx* sounds = decor->GetSoundManager();
  delete town;
  EXPECT_EQ(Text("trace"), "INSIDE:uninit;");
  EXPECT_EQ(TestSceneItem::Alive(), 0);
  EXPECT_EQ(host_.registered.count(sounds), 0u);
  EXPECT_EQ(host_.root.GetDecorSoundManager(), nullptr);
}

TEST_F(SceneTest, SpriteStatesAreKeptByTheDecorForTheScenesThatShowThem) {
  CLevel* town = Start(OneDecor({Scene("A", 0, {Item("bird", kItemSpw), Item("cat", kItemSpw)}),
                                 Scene("B", 0, {Item("bird", kItemSpw)})}));
  ASSERT_TRUE(Select(town, "A"));
  CScene* a = town->GetCurScene();
  EXPECT_TRUE(a->PlayAnimSprite("bird", "fly", 1));
  EXPECT_TRUE(a->PlayAnimSpriteNoTimeReset("cat", "sleep", 1));
  EXPECT_EQ(a->StopAnimSprite("bird"), 7);
  EXPECT_TRUE(a->PauseAnimSprite("cat", true));
  EXPECT_TRUE(Find(a, "cat")->paused);
  EXPECT_NE(a->FindSpritePoint("bird", "hand"), nullptr);
  EXPECT_EQ(a->FindSpritePoint("bird", "foot"), nullptr);
  ClearLog();
  EXPECT_FALSE(a->PlayAnimSprite("dog", "run", 1));
  EXPECT_EQ(a->StopAnimSprite("dog"), -1);
  EXPECT_FALSE(a->PauseAnimSprite("dog", true));
  EXPECT_TRUE(Logged("Erreur( CScene \\ PlayAnimSprite ):Erreur Animation introuvable (dog run) !\n")) << Log();
  EXPECT_TRUE(Logged("Erreur( CScene \\ StopAnimSprite ):Erreur Animation introuvable !\n"));

  ASSERT_TRUE(Select(town, "B"));  // A saved both; B keeps only its own
  EXPECT_EQ(Find(town->GetCurScene(), "bird")->animation, "fly");
  EXPECT_EQ(town->GetCurDecor()->GetSpwStates().size(), 1u);
  ASSERT_TRUE(Select(town, "A"));
  EXPECT_EQ(Find(town->GetCurScene(), "cat")->animation, "");

  // Run-time sprites join and leave the list; other kinds are ignored.
  TestSceneItem extra("extra", TestItemData{kItemSpw, 0, 0.0f, "extra"});
  TestSceneItem zone("zone", TestItemData{kItemZone, 0, 0.0f, "zone"});
  CScene* scene = town->GetCurScene();
  EXPECT_TRUE(scene->AddSpriteItem(&extra));
  EXPECT_TRUE(scene->AddSpriteItem(&zone));
  EXPECT_EQ(scene->GetSpriteItems().size(), 3u);
  EXPECT_TRUE(scene->RemoveSpriteItem(&extra));
  EXPECT_EQ(scene->GetSpriteItems().size(), 2u);
  delete town;
}

TEST_F(SceneTest, IgnoredItemsGoAtTheNextDrawAndComeBackWhenNoLongerIgnored) {
  CLevel* town = Start(OneDecor({Scene("A", 0, {Item("pano", kItemWarp), Item("door", kItemZone)})}));
  ASSERT_TRUE(Select(town, "A"));
  CScene* a = town->GetCurScene();
  Events().clear();
  host_.ignored.insert("door");
  host_.changed = true;
  a->Draw();
  EXPECT_EQ(EventsOf("delete "), std::vector<std::string>{"door"});
  EXPECT_EQ(a->FindItem("door"), nullptr);
  a->Draw();  // the flag was taken: nothing more happens
  host_.ignored.clear();
  host_.changed = true;
  a->Draw();
  EXPECT_EQ(EventsOf("new "), std::vector<std::string>{"door"});
  EXPECT_NE(a->FindItem("door"), nullptr);
  delete town;
}

TEST_F(SceneTest, ACachedSceneKeepsItsItemsAcrossActivationsUntilFlushed) {
  CLevel* town = Start(OneDecor({Scene("A", 0, {Item("pano", kItemWarp), Item("door", kItemZone)}),
                                 Scene("B", 0, {})}));
  CDecor* decor = town->GetCurDecor();
  decor->CacheScene("A");
  EXPECT_EQ(EventsOf("new "), std::vector<std::string>{"door"});
  EXPECT_EQ(CScene::ItemCache().count("doorA"), 1u);
  ASSERT_TRUE(Select(town, "A"));
  ASSERT_TRUE(Select(town, "B"));
  ASSERT_TRUE(Select(town, "A"));
  EXPECT_EQ(EventsOf("new "), (std::vector<std::string>{"door", "pano", "pano"}));
  EXPECT_EQ(EventsOf("delete "), std::vector<std::string>{"pano"});
  // Flushed while active: the scene's records keep the item until it leaves.
  decor->FlushScene("A");
  EXPECT_TRUE(CScene::ItemCache().empty());
  EXPECT_EQ(EventsOf("delete "), std::vector<std::string>{"pano"});
  ASSERT_TRUE(Select(town, "B"));
  EXPECT_EQ(EventsOf("delete "), (std::vector<std::string>{"pano", "pano", "door"}));
  decor->FlushScene("Nowhere");
  delete town;
  EXPECT_EQ(TestSceneItem::Alive(), 0);
}

TEST_F(SceneTest, AFailingSceneScriptLogsAndTheSceneRunsOn) {
  PutScript("scp\\bad.scp", "BAD = {}\nfunction BAD:Initialize() error('broken') end\n"
                             "function BAD.Update(t) error('broken again') end\n");
  CLevel* town = Start(OneDecor({Scene("A", 0, {Item("pano", kItemWarp)}, "scp\\bad.scp")}));
  ClearLog();
  ASSERT_TRUE(Select(town, "A"));
  EXPECT_TRUE(town->GetCurScene()->IsActive());
  EXPECT_TRUE(Logged("broken")) << Log();
  town->GetCurDecor()->Update(10);
  EXPECT_TRUE(Logged("broken again")) << Log();
  delete town;
  EXPECT_EQ(TestSceneItem::Alive(), 0);
}

TEST_F(SceneTest, AnActivationWithoutSoundManagerBuildsNothing) {
  CLevel* town = Start(OneDecor({Scene("A", 0, {Item("pano", kItemWarp)})}));
  CScene* a = town->GetCurDecor()->FindScene("A");
  town->DeactivateCurDecor();
  ClearLog();
  a->Activate();
  EXPECT_TRUE(Logged("Erreur( CScene \\ Activate ):Erreur pointeur de sound-manager invalide !\n"));
  EXPECT_FALSE(a->IsActive());
  EXPECT_TRUE(Events().empty());
  delete town;
}

TEST_F(SceneTest, PanoramaScenesDrawInTheirOrderAndTypeOneDrawsNothing) {
  level_tool::Level level = OneDecor(
      {Scene("A", 0,
             {Item("pano", kItemWarp), Item("near", kItemSpw), Item("far", kItemSpw), Item("flat", kItemSpw, 1),
              Item("before", kItem3D, I3DSceneItem::kDrawBeforePanorama), Item("after", kItem3D),
              Item("zone", kItemZone)}),
       Scene("Silent", 1, {Item("pano", kItemWarp), Item("zone", kItemZone)}),
       Scene("Fixed", 2,
             {Item("view", kItemFixedView), Item("sprite", kItemSpw), Item("top", kItem3D, I3DSceneItem::kDrawAfterSprites),
              Item("body", kItem3D), Item("zone", kItemZone)})});
  CLevel* town = Start(level);
  ASSERT_TRUE(Select(town, "A"));
  CScene* a = town->GetCurScene();
  // Nearest first after the update: "far" stands away from the camera.
  Find(a, "far")->frame.SetPosition(CFrame::s_pRootFrame, C3DVector(0.0f, 0.0f, 100.0f));
  a->Update(10);
  EXPECT_EQ(a->GetSpriteItems().back()->GetName(), "far");
  host_.hardware = true;
  Events().clear();
  a->Draw();
  EXPECT_EQ(EventsOf("paint "), (std::vector<std::string>{"before", "pano", "far", "near", "flat", "after", "zone"}));
  EXPECT_EQ(Find(a, "pano")->facesStored, 0x3F);
  host_.hardware = false;
  Events().clear();
  a->Draw();
  EXPECT_EQ(Events(), (std::vector<std::string>{"prepaint near", "prepaint flat", "prepaint far", "savefaces pano",
                                                "paint far", "paint near", "paint pano", "paint flat", "paint zone",
                                                "restorefaces pano"}));
  ASSERT_TRUE(Select(town, "Silent"));
  Events().clear();
  host_.changed = true;
  town->GetCurScene()->Draw();
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(host_.changed);  // not even the rebuild of the base part

  ASSERT_TRUE(Select(town, "Fixed"));
  Events().clear();
  town->GetCurScene()->Draw();
  EXPECT_EQ(EventsOf("paint "), (std::vector<std::string>{"view", "body", "sprite", "top", "zone"}));
  delete town;
}

TEST_F(SceneTest, PanoramaViewsTurnTheCameraAndMeasureAngles) {
  CLevel* town = Start(OneDecor({Scene("Warp_3", 0,
                                       {Item("pano", kItemWarp), Item("ahead", kItemView), Item("left", kItemView, 0, 29.9f),
                                        Item("right", kItemView, 0, -45.0f)}),
                                 Scene("Bare", 0, {}), Scene("Fixed", 2, {Item("Fixed", kItemFixedView)})}));
  ASSERT_TRUE(Select(town, "Warp_3"));
  CScene* scene = town->GetCurScene();
  scene->SetCameraView(CQuaternion(0.0f, 0.0f, 0.0f, 1.0f), C3DVector(0.0f, 0.0f, 0.0f), 1.2f);
  EXPECT_FLOAT_EQ(scene->GetCameraFOV(), 1.2f);
  EXPECT_EQ(town->AngleToView("ahead", false), 0.0f);
  EXPECT_EQ(std::abs(town->AngleToView("left", false)), 29.0f);
  EXPECT_EQ(town->AngleToView("left", false), -town->AngleToView("right", false) * 29.0f / 45.0f);
  EXPECT_EQ(town->AngleToView("left", true), 0.0f);
  ClearLog();
  EXPECT_EQ(town->AngleToView("missing", false), 0.0f);
  EXPECT_TRUE(Logged("Erreur( CScene \\ AngleToView ):Erreur view introuvable !\n"));
  EXPECT_FALSE(town->SetView("missing", false));
  EXPECT_TRUE(Logged("Erreur( CScene \\ View ):Erreur view introuvable !\n"));

  // A view hands its pose to the panorama; the warp frame is looked up by
  // the scene's number (the decor has no database here).
  ClearLog();
  EXPECT_TRUE(town->SetView("left", true));
  TestSceneItem* pano = Find(scene, "pano");
  EXPECT_NEAR(pano->centered.rotation.y, std::sin(29.9f * 3.14159265f / 360.0f), 1e-6);
  EXPECT_FALSE(scene->IsSmoothViewDone());
  scene->StopSmoothView();
  EXPECT_TRUE(scene->IsSmoothViewDone());
  EXPECT_TRUE(Logged("Erreur( CScene \\ SetView ):frame du warp introuvable !\n"));

  // Without a panorama the queries leave what the caller preset.
  ASSERT_TRUE(Select(town, "Bare"));
  CQuaternion rotation(0.1f, 0.2f, 0.3f, 0.4f);
  C3DVector position(5.0f, 6.0f, 7.0f);
  float fov = 9.0f;
  town->GetCurScene()->GetCameraView(rotation, position, fov);
  EXPECT_EQ(rotation.x, 0.1f);
  EXPECT_EQ(position.z, 7.0f);
  EXPECT_EQ(fov, 0.0f);

  // A fixed view keeps the base answers and finds its camera by the scene's
  // name, then falls back on the panorama camera and looks again next time.
  ASSERT_TRUE(Select(town, "Fixed"));
  CScene* fixed = town->GetCurScene();
  EXPECT_TRUE(fixed->SetView("anything", false));
  EXPECT_EQ(fixed->GetCamera(), &Find(fixed, "Fixed")->camera_);
  EXPECT_EQ(fixed->GetCameraFrame(), &Find(fixed, "Fixed")->camera_.m_frame);
  delete town;
}

}  // namespace
