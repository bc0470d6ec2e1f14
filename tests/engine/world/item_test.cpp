/*
 * Tests the world item base: its defaults and geometry after Init, update timing across a wrapping
 * millisecond counter, hit testing, pixel rounding, kind names, deferred script notifications, the
 * registry of loader, creater and destroyer callbacks keyed by type name, and the reading of item
 * records from a file. A small zone type supplies those callbacks: the loader reads four bytes
 * into a heap ZoneData, the creater turns that value into a zone item at x = value / 100, and the
 * destroyer frees the data and counts its calls. The record tests register this zone loader in
 * SetUp. ReadAll then calls CItem::Create on each record, builds and deletes the item, and returns
 * the data to the destroyer by its type name. A record is written as name text, type text, a
 * 32-bit size and its data.
 */
#include "engine/world/item.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/files/file_manager.h"
#include "tests/engine/world/world_test_util.h"
#include "tools/files/bigfile_writer.h"
#include "tools/files/install_writer.h"

using namespace world_test;

namespace {

using WorldItemTest = WorldFixture;

// A type whose data is one int32: the item it builds is a zone at x = value / 100.
struct ZoneData {
  // Copied raw from the record's four data bytes; a stored 25 places the zone at x = 0.25.
  int32_t value = 0;
};
// Counts ZoneDestroyer calls; the registry test resets it before checking.
int g_destroyed = 0;
// Reads exactly four bytes at the file's current position; on a short read it frees the zone and
// returns false, leaving *data unset.
bool ZoneLoader(int32_t file, void** data) {
  auto* zone = new ZoneData;
  uint8_t raw[4] = {};
  if (GetWorldHost()->GetFileManager()->ReadFileData(file, raw, 4) != 4) {
    delete zone;
    return false;
  }
  std::memcpy(&zone->value, raw, 4);
  *data = zone;
  return true;
}
// The scene is ignored; the zone is a 0.1 by 0.1 box at (value / 100, 0), so 75 gives x = 0.75.
CItem* ZoneCreater(void* data, CScene*) {
  auto* item = new TestItem(kItemZone);
  item->Init("zone", static_cast<ZoneData*>(data)->value / 100.0f, 0, 0.1f, 0.1f);
  return item;
}
void ZoneDestroyer(void* data, CScene*) {
  delete static_cast<ZoneData*>(data);
  ++g_destroyed;
}
std::vector<uint8_t> Le32(int32_t v) {
  std::vector<uint8_t> out;
  PutLe32(out, v);
  return out;
}

TEST_F(WorldItemTest, ConstructionAndInit) {
  TestItem item(kItemWarp);
  EXPECT_EQ(item.GetKind(), kItemWarp);
  EXPECT_EQ(item.GetScriptHandle(), -1);
  EXPECT_TRUE(item.IsVisible());
  EXPECT_TRUE(item.IsEnabled());
  EXPECT_FALSE(item.GetNotify());
  EXPECT_EQ(item.GetShortDescription(), -1);
  EXPECT_EQ(item.GetLongDescription(), -1);
  EXPECT_EQ(item.GetThirdDescription(), -1);
  EXPECT_EQ(item.GetTargetSurface(), nullptr);
  ASSERT_TRUE(item.Init("Door", 0.25f, 0.5f, 0.5f, 0.25f));
  EXPECT_EQ(item.GetName(), "Door");
  EXPECT_EQ(item.GetTargetSurface(), &host_.screen);
  EXPECT_FLOAT_EQ(item.GetRight(), 0.75f);
  EXPECT_FLOAT_EQ(item.GetBottom(), 0.75f);
  EXPECT_FLOAT_EQ(item.GetMaxW(), 0.5f);
  EXPECT_FLOAT_EQ(item.GetMaxH(), 0.25f);
  item.SetPosition(0.1f, 0.2f);
  EXPECT_FLOAT_EQ(item.GetRight(), 0.6f);
  item.SetSize(0.2f, 0.2f);
  EXPECT_FLOAT_EQ(item.GetLeft(), 0.1f);
  EXPECT_FLOAT_EQ(item.GetRight(), 0.3f);
  EXPECT_FLOAT_EQ(item.GetTop(), 0.2f);
  EXPECT_FLOAT_EQ(item.GetBottom(), 0.4f);
  item.Update(5);
  // Release clears the update time and the size but keeps the name.
  item.Release();
  EXPECT_EQ(item.GetLastUpdateTime(), -1);
  EXPECT_FLOAT_EQ(item.GetW(), 0.0f);
  EXPECT_EQ(item.GetName(), "Door");  // the name goes with the item
}

TEST_F(WorldItemTest, UpdateAnswersThePreviousTime) {
  TestItem item;
  // Update answers the time it had before; the first call has none, so it answers its own argument
  // with an elapsed time of 0.
  EXPECT_EQ(item.Update(1000), 1000);
  EXPECT_EQ(item.GetElapsedTime(), 0);
  EXPECT_EQ(item.Update(1040), 1000);
  EXPECT_EQ(item.GetElapsedTime(), 40);
  EXPECT_EQ(item.Update(1040), 1040);
  EXPECT_EQ(item.GetElapsedTime(), 0);
  // A 32-bit millisecond counter that wraps gives a small step, not an overflow.
  item.Update(INT32_MAX);
  EXPECT_EQ(item.Update(INT32_MIN), INT32_MAX);
  EXPECT_EQ(item.GetElapsedTime(), 1);
}

// The box spans 0.25 to 0.75 on both axes, and both ends count as inside; 0.76 and 0.24 fall just
// outside.
TEST_F(WorldItemTest, IsInsideIncludesTheEdgesOfAVisibleEnabledItem) {
  TestItem item;
  item.Init("i", 0.25f, 0.25f, 0.5f, 0.5f);
  const struct {
    float x, y;
    bool inside;
  } cases[] = {{0.25f, 0.25f, true}, {0.75f, 0.75f, true}, {0.5f, 0.5f, true},
               {0.76f, 0.5f, false}, {0.5f, 0.24f, false}, {0.2f, 0.5f, false}};
  for (auto c : cases) EXPECT_EQ(item.IsInside(c.x, c.y), c.inside) << c.x << "," << c.y;
  item.SetVisible(false);
  // A hidden item, or a disabled one, is never hit, even at its centre.
  EXPECT_FALSE(item.IsInside(0.5f, 0.5f));
  item.SetVisible(true);
  item.SetEnabled(false);
  EXPECT_FALSE(item.IsInside(0.5f, 0.5f));
}

TEST_F(WorldItemTest, PixelsRoundHalfUp) {
  EXPECT_EQ(CItem::ToPixels(0.5f, 640), 320);
  // The product 0.1 * 645 is 64.5, which rounds half up; below zero clamps to 0 and a huge value
  // clamps to INT32_MAX.
  EXPECT_EQ(CItem::ToPixels(0.1f, 645), 65);  // 64.5 -> 65
  EXPECT_EQ(CItem::ToPixels(0.0f, 480), 0);
  EXPECT_EQ(CItem::ToPixels(1.0f, 480), 480);
  EXPECT_EQ(CItem::ToPixels(-0.001f, 480), 0);
  EXPECT_EQ(CItem::ToPixels(1e30f, 480), INT32_MAX);  // clamped, never undefined
}

TEST_F(WorldItemTest, KindNames) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "Button"},  {4, "Keyboard Receiver"}, {11, "Spw"},        {13, "TGA"},     {16, "View"},
      {17, "Warp"},   {19, "FixedView"},        {20, "3D"},         {21, "Horizontal Slider"},
      {22, "Text List"}, {23, "Unknown kind"},  {-1, "Unknown kind"}};
  // Kinds outside the table, such as 23 and -1, share one fallback name.
  for (auto [kind, name] : cases) EXPECT_STREQ(CItem::GetKindName(kind), name) << kind;
}

TEST_F(WorldItemTest, PostNotifyReachesTheScriptAtTheNextFlush) {
  Open();
  const int32_t h = Load("scp\\Owner.scp",
                         "OWNER = { Log = '' }\n"
                         "function OWNER.ActionNotify(n, e, d, v) OWNER.Log = OWNER.Log .. n .. ':' .. e .. ':' .. v .. ' ' end\n");
  TestItem item;
  item.Init("Lever", 0, 0, 0, 0);
  item.SetScriptHandle(h);
  // While notifications are off, PostNotify queues nothing, so "Ignored" never appears in the log.
  item.PostNotify("Ignored", nullptr, 1);  // notifications off
  int data = 0;
  item.SetNotify(true, &data);
  EXPECT_EQ(item.GetUserData(), &data);
  item.PostNotify("Pulled", &data, 7);
  // The notification is only queued, so the script log stays empty until FlushActions runs
  // ActionNotify with name, event and value.
  Run("r = OWNER.Log");
  EXPECT_EQ(Text("r"), "");
  manager_->FlushActions();
  Run("r = OWNER.Log");
  EXPECT_EQ(Text("r"), "Lever:Pulled:7 ");
}

TEST_F(WorldItemTest, RegistryKeepsTheFirstCallbacksOfAName) {
  EXPECT_TRUE(CItem::AddLoader("CZoneItem", ZoneLoader, ZoneCreater, ZoneDestroyer, 4));
  // A second registration of a name fails with a log line and keeps the first entry's record size
  // of 4.
  EXPECT_FALSE(CItem::AddLoader("CZoneItem", nullptr, nullptr, nullptr, 99));
  EXPECT_TRUE(Logged("Erreur( CItem \\ AddLoader ) : Erreur loader item CZoneItem existant !")) << Log();
  EXPECT_EQ(CItem::GetLoaderRecordSize("CZoneItem"), 4);
  EXPECT_TRUE(CItem::AddLoader("czoneitem", ZoneLoader, ZoneCreater, nullptr, 8));  // names are case-sensitive
  g_destroyed = 0;
  CItem::Destroyer("CZoneItem", new ZoneData, nullptr);
  EXPECT_EQ(g_destroyed, 1);
  // This entry has a null destroyer, so the call only logs; the unknown CWarpItem also only logs,
  // leaving the count at 1.
  CItem::Destroyer("czoneitem", nullptr, nullptr);
  EXPECT_TRUE(Logged("Erreur( CItem \\ Destroyer ) : Erreur pointeur destroyer item czoneitem invalide !")) << Log();
  CItem::Destroyer("CWarpItem", nullptr, nullptr);
  EXPECT_TRUE(Logged("Erreur( CItem \\ Destroyer ) : Erreur loader item CWarpItem introuvable !")) << Log();
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(WorldItemTest, WithoutLoadersNothingIsRead) {
  std::vector<uint8_t> bytes;
  PutRecord(bytes, "z", "CZoneItem", Le32(50));
  PutData("scn\\One.bin", bytes);
  int32_t file = 0;
  ASSERT_TRUE(files_->Open(&file, "scn\\One.bin", "rb"));
  CItemRecord record;
  // With no loader registered, Create fails before reading anything.
  EXPECT_FALSE(CItem::Create(file, &record));
  EXPECT_TRUE(Logged("Erreur( CItem \\ Create ) : Aucun loader de disponible !\n")) << Log();
  EXPECT_EQ(record.name, "");
  uint8_t first[4] = {};
  EXPECT_EQ(files_->ReadFileData(file, first, 4), 4);  // still at the start
  // The byte 1 is the low byte of the length of the name "z", which shows the file was not
  // advanced.
  EXPECT_EQ(first[0], 1);
  files_->Close(file);
}

class WorldItemRecordsTest : public WorldItemTest {
 protected:
  void SetUp() override {
    WorldItemTest::SetUp();
    // Every test of this fixture reads zone records with a four-byte size.
    ASSERT_TRUE(CItem::AddLoader("CZoneItem", ZoneLoader, ZoneCreater, ZoneDestroyer, 4));
  }
  // Reads every record of the file; answers the names of the ones read and
  // builds their items.
  std::vector<std::string> ReadAll(const char* name, int records) {
    int32_t file = 0;
    EXPECT_TRUE(files_->Open(&file, name, "rb")) << name;
    std::vector<std::string> out;
    for (int i = 0; i < records; ++i) {
      CItemRecord record;
      if (!CItem::Create(file, &record)) {
        // A failed record yields "!" plus whatever type name was read, so a record whose type
        // could not be read yields just "!".
        out.push_back("!" + record.typeName);
        continue;
      }
      EXPECT_EQ(record.creater, &ZoneCreater);
      record.item = record.creater(record.data, nullptr);
      // Adding 0.5 and truncating recovers the stored value: 0.25 * 100 + 0.5 = 25.5 gives 25.
      out.push_back(record.name + "@" + std::to_string(static_cast<int>(record.item->GetX() * 100 + 0.5f)));
      delete record.item;
      // The data returns through the registry by type name, so ZoneDestroyer frees it.
      CItem::Destroyer(record.typeName.c_str(), record.data, nullptr);
    }
    files_->Close(file);
    return out;
  }
};

TEST_F(WorldItemRecordsTest, UnknownTypesAreSkippedAndTheNextRecordReads) {
  std::vector<uint8_t> bytes;
  PutRecord(bytes, "Door", "CZoneItem", Le32(25));
  // The 37 bytes of the unknown type are skipped by their size field, so Window still reads in
  // place.
  PutRecord(bytes, "Ghost", "CGhostItem", std::vector<uint8_t>(37, 0xAB));
  PutRecord(bytes, "Window", "CZoneItem", Le32(75));
  PutData("scn\\Mixed.bin", bytes);
  EXPECT_EQ(ReadAll("scn\\Mixed.bin", 3), (std::vector<std::string>{"Door@25", "!CGhostItem", "Window@75"}));
  EXPECT_TRUE(Logged("Erreur( CItem \\ Create ) : Erreur loader item CGhostItem introuvable !")) << Log();
}

TEST_F(WorldItemRecordsTest, EmptyAndNegativeNameLengthsGiveEmptyNames) {
  std::vector<uint8_t> bytes;
  PutLe32(bytes, 0);  // empty name
  PutText(bytes, "CZoneItem");
  PutLe32(bytes, 4);
  PutLe32(bytes, 10);
  // A negative length reads as an empty name and consumes no text, so the type text follows at
  // once.
  PutLe32(bytes, -5);  // negative: empty too, nothing follows
  PutText(bytes, "CZoneItem");
  PutLe32(bytes, 4);
  PutLe32(bytes, 20);
  PutData("scn\\Empty.bin", bytes);
  EXPECT_EQ(ReadAll("scn\\Empty.bin", 2), (std::vector<std::string>{"@10", "@20"}));
}

TEST_F(WorldItemRecordsTest, TextsEndAtTheirFirstZeroAndOverlongOnesAreRefused) {
  std::vector<uint8_t> bytes;
  // The stored length is 8, but the name stops at the zero byte and reads as "Key".
  PutText(bytes, std::string("Key\0junk", 8));
  PutText(bytes, "CZoneItem");
  PutLe32(bytes, 4);
  PutLe32(bytes, 5);
  // A name longer than the file manager's shared buffer is refused rather
  // than read under a cut name.
  PutText(bytes, std::string(70000, 'N'));
  PutText(bytes, "CZoneItem");
  PutLe32(bytes, 4);
  PutLe32(bytes, 6);
  PutData("scn\\Texts.bin", bytes);
  int32_t file = 0;
  ASSERT_TRUE(files_->Open(&file, "scn\\Texts.bin", "rb"));
  CItemRecord first, second;
  ASSERT_TRUE(CItem::Create(file, &first));
  EXPECT_EQ(first.name, "Key");
  // The overlong name makes Create fail with an empty name and no data.
  EXPECT_FALSE(CItem::Create(file, &second));
  EXPECT_EQ(second.name, "");
  EXPECT_EQ(second.data, nullptr);
  // No item was built, so the first record's data is freed directly.
  ZoneDestroyer(first.data, nullptr);
  files_->Close(file);
}

TEST_F(WorldItemRecordsTest, TruncatedAndNegativeSizedRecordsFailWithoutHarm) {
  std::vector<uint8_t> bytes;
  PutRecord(bytes, "Back", "CUnknown", {});
  // Drops the zero size written for the empty data so that a negative size can take its place.
  bytes.resize(bytes.size() - 4);
  PutLe32(bytes, -1000);  // a negative size never moves the file backwards
  PutRecord(bytes, "Door", "CZoneItem", Le32(40));
  PutText(bytes, "Cut");
  PutText(bytes, "CZoneItem");
  PutLe32(bytes, 4);
  // The "Cut" record declares four bytes but holds one, so its loader fails; the fourth read finds
  // the file's end and yields "!".
  bytes.push_back(1);  // the data ends early
  PutData("scn\\Bad.bin", bytes);
  EXPECT_EQ(ReadAll("scn\\Bad.bin", 4),
            (std::vector<std::string>{"!CUnknown", "Door@40", "!CZoneItem", "!"}));
}

TEST_F(WorldItemRecordsTest, RecordsInsideAnArchiveSkipAlike) {
  std::vector<uint8_t> bytes;
  PutRecord(bytes, "Ghost", "CGhostItem", std::vector<uint8_t>(300, 7));
  PutRecord(bytes, "Door", "CZoneItem", Le32(33));
  // The same bytes are stored first plain and then packed, to show that skipping 300 bytes inside
  // an archive works the same either way.
  for (bool packed : {false, true}) {
    tools::BigFileWriter archive;
    archive.AddFile("scn\\Packed.bin", bytes, packed);
    dir_.Put("root/cd1/loc_FR_med.bf", archive.Build());
    tools::InstallTable table;
    table.archives = {{"loc_FR_med.bf", 0, 1}};
    table.files = {{"scn\\Packed.bin", 0, 1}};
    dir_.Put("root/CMN/CMN/INS/Install.ins", tools::BuildInstallTable(table));
    // Reset drops the previous pass's table before the new install table is loaded.
    files_->Reset();
    files_->SetDataFolder("datas");
    files_->SetRootFolder(Root().c_str());
    ASSERT_TRUE(files_->LoadFileTable("INS\\Install.ins")) << Log();
    EXPECT_EQ(ReadAll("scn\\Packed.bin", 2), (std::vector<std::string>{"!CGhostItem", "Door@33"})) << packed;
  }
}

}  // namespace
