// Scenes of a level file made current through their level and decor,
// without a device: the items built through the loader registry and sorted
// by kind, the scripts' notifications in order, the items and sounds handed
// from one scene to the next, the item cache, the ignored items and the
// drawing order of both scene classes. The real views, sprite worlds and 3D
// items in their scenes are tested on a running core (scene_core_test and
// the items' own scene tests).
#include "engine/world/live_items.h"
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
  // The live-item record of a living item, or null.
  static const CLiveItem* LiveRecord(const CItem* item) {
    std::vector<CLiveItem*> records;
    GetLiveItemsByState(records, kLiveItemAnyState, kLiveItemAnyKind);
    const CLiveItem* found = nullptr;
    for (const CLiveItem* r : records) {
      if (r->item != item || r->freed) continue;
      EXPECT_EQ(found, nullptr) << "two records for one living item";
      found = r;
    }
    return found;
  }
};

TEST_F(SceneTest, ActivationBuildsTheItemsByKindAndTheScriptsHearTheChangeInOrder) {
  PutSceneScript("scp\\warp_1.scp");
  PutSceneScript("scp\\inside.scp");
  level_tool::Level level = OneDecor(
      {Scene("Warp_1", 0,
             {Item("early", kItemZone), Item("pano", kItemWarp), Item("door", kItemZone), Item("lamp", kItemFlare)},
             "scp\\warp_1.scp"),
       Scene("Inside", 2, {Item("fixed", kItemFixedView)}, "scp\\inside.scp")});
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
  EXPECT_EQ(warp->GetOtherItems().size(), 3u);  // the two zones and the flare
  std::vector<std::string> expected = {"SetProgressBarRange 4"};
  for (int i = 0; i < 4; ++i) expected.push_back("UpdateProgressBar 1");
  expected.push_back("CloseProgressBar 4");
  EXPECT_EQ(host_.root.commands, expected);
  // The sounds the scene's items use join the decor's.
  EXPECT_EQ(decor->GetSoundNames().count("early.snd"), 1u);

  // The first script update passes 0, the next the time between them.
  decor->Update(1000);
  EXPECT_EQ(Number("WARP_1_elapsed"), 0.0);
  decor->Update(1250);
  EXPECT_EQ(Number("WARP_1_elapsed"), 250.0);

  // Another scene: the old one leaves first.
  Events().clear();
  Run("trace = ''");
  ASSERT_TRUE(Select(town, "Inside"));
  EXPECT_EQ(Text("trace"), "WARP_1:uninit;default;INSIDE:init;");
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"delete early", "delete pano", "delete door", "delete lamp", "new fixed"}));
  EXPECT_FALSE(warp->IsActive());
  EXPECT_EQ(warp->GetSceneItem(), nullptr);
  EXPECT_EQ(decor->GetSoundNames(), (std::map<std::string, std::string>{{"fixed.snd", "fixed.snd"}}));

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

// The items a scene builds and deletes enter and leave the live-item
// registry: each living item has a record of its own, even when it is built
// in the storage of the item the last scene has just deleted.
TEST_F(SceneTest, EachItemAScenesBuildsHasALiveRecordOfItsOwn) {
  CLevel* town =
      Start(OneDecor({Scene("A", 0, {Item("door", kItemZone)}), Scene("B", 0, {Item("lamp", kItemFlare)})}));
  ASSERT_NE(town, nullptr);
  ASSERT_TRUE(Select(town, "A"));
  CItem* door = town->GetCurScene()->FindItem("door");
  const CLiveItem* doorRecord = LiveRecord(door);
  ASSERT_NE(doorRecord, nullptr);
  EXPECT_EQ(doorRecord->kind, kItemZone);
  EXPECT_TRUE(SetLiveItemState(door, kLiveItemCreated));
  NewLiveItemGeneration();

  ASSERT_TRUE(Select(town, "B"));  // deletes the door, then builds the lamp
  EXPECT_TRUE(doorRecord->freed);
  EXPECT_EQ(doorRecord->name, "door");
  EXPECT_EQ(doorRecord->state, kLiveItemCreated);
  CItem* lamp = town->GetCurScene()->FindItem("lamp");
  const CLiveItem* lampRecord = LiveRecord(lamp);
  ASSERT_NE(lampRecord, nullptr);
  EXPECT_NE(lampRecord, doorRecord);
  EXPECT_EQ(lampRecord->kind, kItemFlare);
  EXPECT_EQ(lampRecord->state, 0);
  EXPECT_EQ(lampRecord->generation, GetLiveItemGeneration());
  EXPECT_FALSE(lampRecord->marked);

  delete town;
  EXPECT_TRUE(lampRecord->freed);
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

// The cache's keys are names: the same level loaded twice has two scenes
// "A" under the same keys. Each entry stays with the scene that cached it;
// the other scene builds, and deletes, its own items, cached or not.
TEST_F(SceneTest, AnotherSceneOfTheSameNameKeepsItsOwnItemsBesideTheCachedOnes) {
  CLevel* first = Start(OneDecor({Scene("A", 0, {Item("pano", kItemWarp), Item("door", kItemZone)}),
                                  Scene("B", 0, {})}));
  ASSERT_NE(first, nullptr);
  first->GetCurDecor()->CacheScene("A");
  CLevel* second = Load("lvl\\town.lvl");
  ASSERT_NE(second, nullptr) << Log();
  ASSERT_TRUE(second->SetCurDecor("Harbour"));
  CDecor* decor = second->GetCurDecor();
  ASSERT_TRUE(Select(second, "A"));
  decor->CacheScene("A");
  ASSERT_TRUE(Select(second, "B"));
  EXPECT_EQ(TestSceneItem::Alive(), 1) << "the first level's cached door alone";
  ASSERT_TRUE(Select(second, "A"));
  EXPECT_EQ(TestSceneItem::Alive(), 3) << "its panorama and a door of its own beside the cached one";
  delete first;
  EXPECT_TRUE(CScene::ItemCache().empty());
  ASSERT_TRUE(Select(second, "B"));
  decor->FlushScene("A");
  delete second;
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
  level_tool::Level level =
      OneDecor({Scene("A", 0, {Item("zone", kItemZone), Item("pano", kItemWarp)}),
                Scene("Silent", 1, {Item("pano", kItemWarp), Item("zone", kItemZone)}),
                Scene("Fixed", 2, {Item("zone", kItemZone), Item("view", kItemFixedView)})});
  CLevel* town = Start(level);
  ASSERT_TRUE(Select(town, "A"));
  CScene* a = town->GetCurScene();
  host_.hardware = true;
  Events().clear();
  a->Draw();
  // The panorama first, whatever the list's order.
  EXPECT_EQ(EventsOf("paint "), (std::vector<std::string>{"pano", "zone"}));
  EXPECT_EQ(Find(a, "pano")->facesStored, 0x3F);
  // Software drawing keeps the faces' pixels around the drawing.
  host_.hardware = false;
  Events().clear();
  a->Draw();
  EXPECT_EQ(Events(), (std::vector<std::string>{"savefaces pano", "paint pano", "paint zone", "restorefaces pano"}));
  ASSERT_TRUE(Select(town, "Silent"));
  Events().clear();
  host_.changed = true;
  town->GetCurScene()->Draw();
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(host_.changed);  // not even the rebuild of the base part

  ASSERT_TRUE(Select(town, "Fixed"));
  Events().clear();
  town->GetCurScene()->Draw();
  EXPECT_EQ(EventsOf("paint "), (std::vector<std::string>{"view", "zone"}));
  delete town;
}

}  // namespace
