// Level files written with the level tool and read back: every variant of
// decor, scene and item record field by field, the frames and cameras of a
// decor's database, and damaged files refused whole with their log line.
#include <cmath>
#include <limits>

#include "engine/world/live_items.h"
#include "tests/engine/world/level_test_util.h"
#include "tools/scene3d/db_writer.h"

namespace {

using namespace level_test;

// Parses a text form of a level, checks the fields it sets, then runs it through Write, Read,
// Print and Parse again and expects the same bytes; the last loop feeds malformed texts that must
// fail with a message.
TEST(LevelTextForm, CompilesPrintsAndCompilesBackToTheSameBytes) {
  const std::string source = R"(# a comment
level "Town"
decor "Harbour"
  database "HB"
  ambiance
    sound "gulls" volume 80 pan -10 pitch 2 probability 40 period 12
  end
  scene "Warp_1" type 0 script "scp\\w1.scp" volume 75.5
    item "pano" "CWarpItem" text "hb01.cub" i32 -1 f32 0.25 bytes "00ff"
    ambiance
      sound "water\x01" volume 100 pan 0 pitch 0 probability 100 period 0
    end
  end
  scene "Quiet" type 1 count 4294967295
    item "z" "CZoneItem" size -4
  end
end
decor "Empty"
end
)";
  level_tool::Level level;
  std::string error;
  ASSERT_TRUE(level_tool::Parse(source, level, error)) << error;
  ASSERT_EQ(level.decors.size(), 2u);
  const level_tool::Scene& warp = level.decors[0].scenes[0];
  EXPECT_EQ(warp.script, "scp\\w1.scp");
  EXPECT_EQ(warp.volume, 75.5f);
  // The sum counts the text "hb01.cub" as 4 + 8 bytes, then 4 for i32 -1, 4 for f32 0.25 and the
  // two bytes of the hex string "00ff".
  EXPECT_EQ(warp.items[0].data.size(), 4u + 8 + 4 + 4 + 2);
  EXPECT_EQ(warp.ambiance.sounds[0].name, "water\x01");
  EXPECT_EQ(level.decors[0].ambiance.sounds[0].pan, -10);
  // The count 4294967295 in the text is stored as the signed 32-bit value -1.
  EXPECT_EQ(level.decors[0].scenes[1].count, -1);
  EXPECT_EQ(level.decors[0].scenes[1].items[0].size, -4);

  // Without the damaged counts the file reads back and prints to a text
  // that compiles to the same bytes.
  level.decors[0].scenes[1].count.reset();
  level.decors[0].scenes[1].items[0].size.reset();
  // These bytes are the reference that the reprinted and recompiled level must match exactly.
  const std::vector<uint8_t> bytes = level_tool::Write(level);
  level_tool::Level read;
  ASSERT_TRUE(level_tool::Read(bytes, read, error)) << error;
  level_tool::Level again;
  // The printed text is added to the failure message so a parse error can be read against what
  // Print produced.
  ASSERT_TRUE(level_tool::Parse(level_tool::Print(read), again, error)) << error << level_tool::Print(read);
  EXPECT_EQ(level_tool::Write(again), bytes);

  // In order: a decor with no level line, an odd number of hex digits, a decor never closed with
  // end, and an unterminated string.
  for (const char* bad : {"decor \"x\" end", "level \"x\" decor \"d\" scene \"s\" type 0 item \"i\" \"T\" bytes \"0\"",
                          "level \"x\" decor \"d\"", "level \"unterminated"}) {
    EXPECT_FALSE(level_tool::Parse(bad, level, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

class LevelFile : public LevelFixture {};

// Builds a database with one node and one camera, and a level with three scenes of types 0, 1 and
// 2 plus an empty second decor, then checks what CLevel::Create makes of each field.
TEST_F(LevelFile, EveryVariantLoadsFieldByField) {
  tools::CDbContent db;
  CNodeRecord node;
  node.position = C3DVector(1.0f, 2.0f, 3.0f);
  node.scale = 2.0f;
  db.nodes = {{"warp007", node}};
  CCameraRecord camera;
  camera.name = "Cam1";
  camera.fieldOfView = 1.0f;
  camera.nearDistance = 1.0f;
  camera.farDistance = 1000.0f;
  db.cameras = {{"Cam1", camera}};
  PutFile("db\\HB.db", tools::WriteDbFile(db, 18, 18));
  PutSceneScript("scp\\w7.scp");

  level_tool::Scene warp = Scene("Warp_7", 0,
                                 {Item("pano", kItemWarp), Item("door", kItemZone), Item("bird", kItemSpw, 1),
                                  Item("north", kItemView, 0, 90.0f), Item("man", kItem3D, 2),
                                  Item("ghost", kItemSpw, 0, 0.0f, "", "CGhostItem"), Item("lamp", kItemFlare)},
                                 "scp\\w7.scp");
  // A negative volume; the loaded scene reports 0 for it.
  warp.volume = -5.0f;
  warp.ambiance.sounds = {{"water", 90, 1, 2, 50, 3}};
  // The name holds a NUL as its third character and is six bytes long; the loaded scene is found
  // under "Qu", so the name ends at the NUL.
  level_tool::Scene quiet = Scene(std::string("Qu\0iet", 6), 1, {Item("fixed", kItemFixedView)});
  level_tool::Scene fixed = Scene("", 2, {Item("view", kItemFixedView)});
  // A NaN volume, which also loads as 0.
  fixed.volume = std::numeric_limits<float>::quiet_NaN();
  level_tool::Level level = OneDecor({warp, quiet, fixed}, "HB");
  level.decors[0].ambiance.sounds = {{"Wind", 70, 0, 0, 100, 0}};
  level_tool::Decor second;
  second.name = "Attic";
  level.decors.push_back(second);
  PutLevel("lvl\\town.lvl", level);

  ClearLog();
  std::string name;
  CLevel* loaded = nullptr;
  // Create returns the level's name through its second argument as well as through GetName.
  ASSERT_TRUE(CLevel::Create("lvl\\town.lvl", name, loaded)) << Log();
  EXPECT_EQ(name, "Town");
  EXPECT_EQ(loaded->GetName(), "Town");
  EXPECT_EQ(loaded->GetFileName(), "lvl\\town.lvl");
  ASSERT_EQ(loaded->GetDecors().size(), 2u);
  CDecor* decor = loaded->FindDecor("Harbour");
  ASSERT_NE(decor, nullptr);
  EXPECT_EQ(decor->GetLevel(), loaded);
  EXPECT_EQ(decor->GetDatabaseName(), "HB");
  ASSERT_EQ(decor->GetAmbiance(0).GetSounds().size(), 1u);
  // The decor sound was written as "Wind" and comes back lower-cased.
  EXPECT_EQ(decor->GetAmbiance(0).GetSounds().at(0).name, "wind");
  EXPECT_EQ(decor->GetAmbiance(0).GetSounds().at(0).volume, 70);
  // Only ambiance set 0 was given sounds; set 1 is empty.
  EXPECT_TRUE(decor->GetAmbiance(1).GetSounds().empty());
  ASSERT_EQ(decor->GetScenes().size(), 3u);

  CScene* w7 = decor->FindScene("Warp_7");
  ASSERT_NE(w7, nullptr);
  // Type 0 builds a panorama scene; type 2 below builds a fixed view scene.
  EXPECT_NE(dynamic_cast<CPanoramaScene*>(w7), nullptr);
  EXPECT_EQ(w7->GetType(), 0);
  EXPECT_EQ(w7->GetVolume(), 0.0f);
  EXPECT_EQ(w7->GetScriptFile(), "scp\\w7.scp");
  // The script file exists, so the scene holds a handle to it; the quiet scene has no script and
  // keeps -1.
  EXPECT_NE(w7->GetScriptHandle(), -1);
  EXPECT_EQ(w7->GetDecor(), decor);
  EXPECT_FALSE(w7->IsActive());
  std::vector<std::string> records;
  for (CItemRecord* r : w7->GetItemRecords()) {
    records.push_back(r->name + ":" + r->typeName + ":" + std::to_string(r->dataSize));
    // Loading keeps only the records: no item is built yet and the data is the loader's
    // TestItemData, whose text is the record name.
    EXPECT_EQ(r->item, nullptr);
    EXPECT_EQ(static_cast<TestItemData*>(r->data)->text, r->name);
  }
  // Each size is 12 bytes of kind, flags and yaw plus a 4-byte text length and the name: "pano"
  // gives 12 + 4 + 4 = 20, "north" 21, "man" 19. The ghost is missing because no loader is
  // registered for CGhostItem.
  EXPECT_EQ(records, (std::vector<std::string>{"pano:CWarpItem:20", "door:CZoneItem:20", "bird:CSpwItem:20",
                                               "north:CViewItem:21", "man:C3DItem:19", "lamp:CTestItem:20"}));
  EXPECT_TRUE(Logged("Erreur( CItem \\ Create ) : Erreur loader item CGhostItem introuvable !")) << Log();
  // Only the ghost's record fails to read, so the scene error appears exactly once.
  EXPECT_EQ(CountLogged("Erreur( CSceneLoader \\ Create ):Erreur lecture item !"), 1u);
  ASSERT_EQ(w7->GetAmbiance(0).GetSounds().size(), 1u);
  const AmbientSound& water = w7->GetAmbiance(0).GetSounds().at(0);
  EXPECT_EQ(std::vector<int32_t>({water.volume, water.pan, water.pitch, water.probability, water.period}),
            std::vector<int32_t>({90, 1, 2, 50, 3}));

  CScene* q = decor->FindScene("Qu");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->GetType(), 1);
  EXPECT_EQ(q->GetScriptHandle(), -1);
  EXPECT_TRUE(q->GetAmbiance(0).GetSounds().empty());
  CScene* f = decor->FindScene("");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(dynamic_cast<CFixedViewScene*>(f), nullptr);
  EXPECT_EQ(f->GetVolume(), 0.0f);

  // The database gives the frames and the cameras.
  auto [found, frame] = decor->GetFrame("warp007");
  EXPECT_TRUE(found);
  C3DVector position;
  // Taken against the root frame, the position is the node's own position; the node's scale of 2
  // does not change it.
  frame.GetPosition(position, CFrame::s_pRootFrame);
  EXPECT_EQ(position.x, 1.0f);
  EXPECT_EQ(position.z, 3.0f);
  EXPECT_FALSE(decor->GetFrame("warp008").first);
  ASSERT_NE(decor->FindCamera("Cam1"), nullptr);
  // Near 1 and far 1000 in the database both come back multiplied by 50.
  EXPECT_EQ(decor->FindCamera("Cam1")->m_near, 50.0f);
  EXPECT_EQ(decor->FindCamera("Cam1")->m_far, 50000.0f);
  // Camera names are matched with their case.
  EXPECT_EQ(decor->FindCamera("cam1"), nullptr);
  // The second decor has no database: it loads without frames, with a line.
  EXPECT_TRUE(loaded->FindDecor("Attic")->GetFrames().empty());
  // The line appears once, for Attic only; Harbour's database loaded.
  EXPECT_EQ(CountLogged("Erreur( CDecor \\ LoadFrames ) : probleme de chargement de db !"), 1u);
  delete loaded;
  // No test item was constructed during loading or deleting.
  EXPECT_TRUE(EventsOf("new ").empty());
}

// A database cut to half its length does not refuse the level: only its decor loses its frames,
// with the log line.
TEST_F(LevelFile, ADamagedDatabaseStopsAtItsDecor) {
  std::vector<uint8_t> db = tools::WriteDbFile(tools::SampleDbContent(), 18, 18);
  db.resize(db.size() / 2);
  PutFile("db\\HB.db", db);
  PutLevel("lvl\\town.lvl", OneDecor({Scene("S", 0, {})}, "HB"));
  CLevel* level = Load("lvl\\town.lvl");
  ASSERT_NE(level, nullptr) << Log();
  EXPECT_TRUE(level->FindDecor("Harbour")->GetFrames().empty());
  EXPECT_TRUE(Logged("Erreur( CDecor \\ LoadFrames ) : probleme de chargement de db !")) << Log();
  delete level;
}

// A level with no decor loads, and every selection on it fails; the log is cleared after
// SetCurDecor, so only the later calls are required to log nothing.
TEST_F(LevelFile, AnEmptyLevelLoadsAndSelectsNothing) {
  level_tool::Level level;
  level.name = "Void";
  PutLevel("lvl\\void.lvl", level);
  CLevel* loaded = Load("lvl\\void.lvl");
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->SetCurDecor("Harbour"));
  ClearLog();
  EXPECT_FALSE(loaded->SetCurScene("S"));
  EXPECT_FALSE(loaded->SetView("v", false));
  EXPECT_EQ(loaded->AngleToView("v", false), 0.0f);
  EXPECT_EQ(Log(), "");
  delete loaded;
}

// An item whose loader reads another amount than its record announces is
// dropped, and the next record is read from where the record says it ends.
TEST_F(LevelFile, TheAnnouncedItemSizeIsCheckedAndKeepsTheNextRecordInPlace) {
  // A zone item's data is 20 bytes for the name "long"; six more bytes make the record announce 26
  // while the loader reads 20.
  level_tool::Item longer = Item("long", kItemZone);
  longer.data.insert(longer.data.end(), 6, 0xEE);  // the loader leaves these
  level_tool::Item shorter = Item("short", kItemZone);
  shorter.data.resize(8);  // the loader reads on into the next record
  level_tool::Item negative = Item("neg", kItemZone);
  // A negative announced size with no data at all.
  negative.size = -50;
  negative.data.clear();
  PutLevel("lvl\\sizes.lvl", OneDecor({Scene("S", 0, {longer, Item("a", kItemZone), shorter, Item("b", kItemZone),
                                                      negative, Item("c", kItemZone)})}));
  ClearLog();
  CLevel* level = Load("lvl\\sizes.lvl");
  ASSERT_NE(level, nullptr) << Log();
  std::vector<std::string> names;
  for (CItemRecord* r : level->FindDecor("Harbour")->FindScene("S")->GetItemRecords()) names.push_back(r->name);
  // Each damaged record is dropped, and the record after it is still read from the offset its size
  // announced.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(Logged("Erreur( CItem \\ Create ) : Erreur taille de l'item long (26 octets annonces, 20 lus) !"))
      << Log();
  EXPECT_TRUE(Logged("Erreur( CItem \\ Create ) : Erreur taille de l'item short (8 octets annonces,"));
  EXPECT_TRUE(Logged("Erreur( CItem \\ Create ) : Erreur taille de l'item neg (-50 octets annonces,"));
  delete level;
}

// One damaged file: the test name, a change to the model or to the written bytes, and the log line
// the refusal must write.
struct DamageCase {
  const char* name;
  void (*damage)(level_tool::Level& level, std::vector<uint8_t>& bytes);
  const char* line;
};

// Two scenes with items and both kinds of ambiance, so each count and name in the damage table has
// a record to damage.
level_tool::Level GoodLevel() {
  level_tool::Scene scene = Scene("Warp_1", 0, {Item("pano", kItemWarp), Item("door", kItemZone)});
  scene.ambiance.sounds = {{"water", 100, 0, 0, 100, 0}};
  level_tool::Level level = OneDecor({scene, Scene("Flat", 1, {Item("z", kItemZone)})});
  level.decors[0].ambiance.sounds = {{"wind", 100, 0, 0, 100, 0}};
  return level;
}

// Counts are logged as unsigned, so -1 shows as 4294967295; names of 65536 or 70000 characters are
// refused as too long.
const DamageCase kDamage[] = {
    {"EmptyFile", [](level_tool::Level&, std::vector<uint8_t>& b) { b.clear(); },
     "Erreur( CLevel \\ Create ) : Erreur fichier level lvl\\bad.lvl tronque !"},
    {"ItemCountMinusOne", [](level_tool::Level& l, std::vector<uint8_t>&) { l.decors[0].scenes[0].count = -1; },
     "Erreur( CScene \\ Create ):Erreur nombre d'items 4294967295 invalide !"},
    {"SceneCountPastTheEnd", [](level_tool::Level& l, std::vector<uint8_t>&) { l.decors[0].count = 1000; },
     "Erreur( CDecor \\ Create ) : Erreur nombre de scenes 1000 invalide !"},
    {"DecorCountPastTheEnd", [](level_tool::Level& l, std::vector<uint8_t>&) { l.count = 2; },
     "Erreur( CDecor \\ Create ) : Erreur lecture nom de decor !"},
    {"HugeAmbianceCount",
     [](level_tool::Level& l, std::vector<uint8_t>&) { l.decors[0].scenes[0].ambiance.count = 0x7FFFFFFF; },
     "Erreur( CSceneLoader \\ ReadAmbiance ):Erreur lecture ambiance !"},
    {"HugeDecorAmbianceCount",
     [](level_tool::Level& l, std::vector<uint8_t>&) { l.decors[0].ambiance.count = 0x7FFFFFFF; },
     "Erreur( CDecor \\ Create ) : Erreur lecture ambiance !"},
    {"ItemSizePastTheEnd",
     [](level_tool::Level& l, std::vector<uint8_t>&) { l.decors[0].scenes[1].items[0].size = 100000; },
     "Erreur( CSceneLoader \\ Create ):Erreur item tronque !"},
    {"LevelNameTooLong", [](level_tool::Level& l, std::vector<uint8_t>&) { l.name = std::string(70000, 'L'); },
     "Erreur( CLevel \\ Create ) : Erreur nom de level trop long dans lvl\\bad.lvl !"},
    {"DecorNameTooLong", [](level_tool::Level& l, std::vector<uint8_t>&) { l.decors[0].name = std::string(65536, 'D'); },
     "Erreur( CDecor \\ Create ) : Erreur nom de decor trop long !"},
    {"SceneNameTooLong",
     [](level_tool::Level& l, std::vector<uint8_t>&) { l.decors[0].scenes[0].name = std::string(65536, 'S'); },
     "Erreur( CScene \\ Create ):Erreur nom trop long !"},
    {"ItemNameTooLong",
     [](level_tool::Level& l, std::vector<uint8_t>&) { l.decors[0].scenes[0].items[1].name = std::string(65536, 'I'); },
     "Erreur( CSceneLoader \\ Create ):Erreur nom d'item trop long !"},
    {"TwoScenesOfOneName",
     [](level_tool::Level& l, std::vector<uint8_t>&) {
       // The chained assignment gives both scenes the same 300-character name, long enough to show
       // up in the log-size check if it were logged.
       l.decors[0].scenes[0].name = l.decors[0].scenes[1].name = std::string(300, 'W');
     },
     "Erreur( CDecor \\ Create ) : Erreur ajout scene -> decor !"},
    {"BytesAfterTheLastDecor", [](level_tool::Level&, std::vector<uint8_t>& b) { b.push_back(0); },
     "Erreur( CLevel \\ Create ) : Erreur donnees en trop dans lvl\\bad.lvl !"},
    {"SceneScriptWithoutItsTable",
     [](level_tool::Level& l, std::vector<uint8_t>&) { l.decors[0].scenes[0].script = "scp\\notable.scp"; },
     "Erreur( CScene \\ Create ):Erreur appel fonction de base !"},
};

// Runs once per entry of kDamage, each with a fresh fixture.
class LevelFileDamage : public LevelFixture, public ::testing::WithParamInterface<DamageCase> {};

// Writes the damaged level, expects Load to refuse it with the case's line, and checks that
// nothing built for it outlives the refusal.
TEST_P(LevelFileDamage, IsRefusedWholeWithItsLine) {
  // A script that defines no table, for the case that points a scene at it.
  PutScript("scp\\notable.scp", "x = 1\n");
  // The damage applies to the model before it is written, then to the bytes.
  level_tool::Level level = GoodLevel();
  std::vector<uint8_t> unused;
  // Changes that only touch bytes land here in a scratch vector and do nothing; model changes take
  // effect before Write.
  GetParam().damage(level, unused);
  std::vector<uint8_t> written = level_tool::Write(level);
  level_tool::Level copy = level;
  // Model changes repeat on the copy without effect, while byte changes now hit the written file.
  GetParam().damage(copy, written);
  PutFile("lvl\\bad.lvl", written);
  ClearLog();
  EXPECT_EQ(Load("lvl\\bad.lvl"), nullptr);
  EXPECT_TRUE(Logged(GetParam().line)) << Log();
  // Keeps a refused long name from being copied whole into the log.
  EXPECT_LT(Log().size(), 2000u) << "a long name went into the log";
  // Nothing of the refused level is left: no item data, no script.
  EXPECT_TRUE(EventsOf("new ").empty());
  // No sound manager of the refused level stays registered with the host.
  EXPECT_TRUE(host_.registered.empty());
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, LevelFileDamage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// Every cut of a good file is refused: a short read never reads as zeros.
TEST_F(LevelFile, EveryCutOfAGoodFileIsRefused) {
  // The whole file must load first, so each failure below comes from the cut alone.
  const std::vector<uint8_t> bytes = level_tool::Write(GoodLevel());
  PutFile("lvl\\good.lvl", bytes);
  CLevel* whole = Load("lvl\\good.lvl");
  ASSERT_NE(whole, nullptr) << Log();
  delete whole;
  // Every prefix from zero bytes up to one byte short of the full file must be refused and must
  // log something.
  for (size_t size = 0; size < bytes.size(); ++size) {
    PutFile("lvl\\cut.lvl", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(size)));
    ClearLog();
    EXPECT_EQ(Load("lvl\\cut.lvl"), nullptr) << "cut at " << size;
    EXPECT_FALSE(Log().empty()) << "cut at " << size;
  }
}

// An empty name, a null name and a file that does not exist all make Create fail without writing
// to the log.
TEST_F(LevelFile, MissingAndEmptyFileNamesOpenNothingAndLogNothing) {
  ClearLog();
  std::string name = "stale";
  // A non-null value that shows whether Create writes null into its output, as it must for the
  // empty name.
  CLevel* level = reinterpret_cast<CLevel*>(1);
  EXPECT_FALSE(CLevel::Create("", name, level));
  EXPECT_EQ(level, nullptr);
  EXPECT_EQ(name, "");
  EXPECT_FALSE(CLevel::Create(nullptr, name, level));
  EXPECT_FALSE(CLevel::Create("lvl\\none.lvl", name, level));
  EXPECT_EQ(Log(), "");
}

}  // namespace
