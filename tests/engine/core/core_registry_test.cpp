// The core's registries and configuration access.
#include "engine/audio/sound_manager_ex.h"
#include "engine/core/core.h"
#include "engine/world/item.h"
#include "engine/ui/print_manager.h"
#include "platform/win32/win32.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class CoreRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("corereg_" + std::to_string(getpid()));
    std::filesystem::create_directories(home_);
    setenv("ORVEX_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    SetCoreInstance(nullptr);
    unsetenv("ORVEX_HOME");
    std::filesystem::remove_all(home_);
  }
  std::filesystem::path home_;
};

TEST_F(CoreRegistry, ProfileValuesReadEmptyAsAbsentAndWriteAnySection) {
  std::ofstream(home_ / "config.ini") << "[OPTION]\nnVolume=\n";
  CCore core;
  std::string value = "stale";
  EXPECT_FALSE(core.GetProfileValue("OPTION", "nVolume", value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(core.SetProfileValue("Memo", "sDialName", "Intro"));
  EXPECT_TRUE(core.GetProfileValue("MEMO", "SDIALNAME", value));
  EXPECT_EQ(value, "Intro");
  EXPECT_TRUE(core.SetOption("bUse32BitsScreen", "1"));
  EXPECT_TRUE(core.GetOption("buse32bitsscreen", value));
  EXPECT_EQ(value, "1");
  // Values are cut at 259 characters.
  EXPECT_TRUE(core.SetOption("sLong", std::string(400, 'a').c_str()));
  EXPECT_TRUE(core.GetOption("sLong", value));
  EXPECT_EQ(value.size(), 259u);
}

TEST_F(CoreRegistry, SoundManagersRegisterOnceAndUnregisterWithALogLine) {
  SetCoreInstance(new CCore());  // the log gate is the installed core's
  CCore& core = *GetCore();
  LogCapture log;
  int a = 0, b = 0;
  auto* first = reinterpret_cast<CSoundManagerEx*>(&a);
  auto* second = reinterpret_cast<CSoundManagerEx*>(&b);
  core.RegisterSoundManager(first);
  core.RegisterSoundManager(first);
  core.RegisterSoundManager(second);
  EXPECT_EQ(core.GetSoundManagers().size(), 2u);
  EXPECT_TRUE(core.UnRegisterSoundManager(first));
  EXPECT_TRUE(LogCapture::Lines().empty());
  EXPECT_FALSE(core.UnRegisterSoundManager(first));
  ASSERT_EQ(LogCapture::Lines().size(), 1u);
  EXPECT_EQ(LogCapture::Lines()[0], "Erreur( CCore \\ UnRegisterSoundManager ) : Sound manager introuvable !");
  EXPECT_EQ(core.GetSoundManagers().size(), 1u);
}

TEST_F(CoreRegistry, IgnoredItemNamesCompareAsBytes) {
  CCore core;
  core.AddIgnoredItem("Door");
  core.AddIgnoredItem("Door");
  core.AddIgnoredItem("Key\xE9");
  EXPECT_TRUE(core.IsIgnoredItem("Door"));
  EXPECT_FALSE(core.IsIgnoredItem("door"));
  EXPECT_TRUE(core.IsIgnoredItem("Key\xE9"));
  EXPECT_FALSE(core.IsIgnoredItem(nullptr));
  core.RemoveIgnoredItem("Door");
  core.RemoveIgnoredItem("Unknown");
  EXPECT_FALSE(core.IsIgnoredItem("Door"));
  core.ResetIgnoredItemsList();
  EXPECT_FALSE(core.IsIgnoredItem("Key\xE9"));
}

// One rotating index serves every size: the size picks the row only.
TEST_F(CoreRegistry, WorkSurfacesRotateAcrossSizes) {
  struct CWorkCore : CCore {
    Halvane::CDirectDrawSurface* At(int row, int index) { return &m_workSurfaces[row][index]; }
  } core;
  EXPECT_EQ(core.GetWorkSurface(10), core.At(0, 1));
  EXPECT_EQ(core.GetWorkSurface(200), core.At(4, 2));
  EXPECT_EQ(core.GetWorkSurface(10), core.At(0, 3));
  EXPECT_EQ(core.GetWorkSurface(33), core.At(2, 4));
  EXPECT_EQ(core.GetWorkSurface(128), core.At(3, 0));
  EXPECT_EQ(core.GetWorkSurface(32), core.At(1, 1));
  EXPECT_EQ(core.GetWorkSurface(100000), core.At(4, 2));
}

TEST_F(CoreRegistry, RandomScalesTheWindowsGenerator) {
  CCore core;
  EXPECT_EQ(core.Random(0), 0);
  win32::srand(7);
  std::vector<int> raw;
  for (int i = 0; i < 50; ++i) raw.push_back(win32::rand());
  win32::srand(7);
  for (int r : raw) {
    const int32_t value = core.Random(100);
    EXPECT_EQ(value, static_cast<int32_t>(r / 32767.0 * 100));
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 100);
  }
}

TEST_F(CoreRegistry, FlareVisibilityAndAmbianceSetAreStored) {
  CCore core;
  core.SetFlareVisible(true);
  EXPECT_TRUE(core.IsFlareVisible());
  core.SetAmbianceSet(2);
  EXPECT_EQ(core.GetAmbianceSet(), 2);
  core.Destroy();
  EXPECT_FALSE(core.IsFlareVisible());  // shut-down clears the flag
}

TEST_F(CoreRegistry, ThePrintManagerIsReplacedAndDestroyedWithTheCore) {
  CCore core;
  ASSERT_TRUE(core.BuildPrintManager());
  ASSERT_NE(core.GetPrintManager(), nullptr);
  core.GetPrintManager()->SetGreyscale(true);
  ASSERT_TRUE(core.BuildPrintManager());  // a fresh manager with fresh settings
  EXPECT_FALSE(core.GetPrintManager()->GetGreyscale());
  EXPECT_EQ(core.GetPrintManager()->GetQuality(), CPrintManager::kQualityMedium);
  core.DestroyPrintManager();
  EXPECT_EQ(core.GetPrintManager(), nullptr);
  ASSERT_TRUE(core.BuildPrintManager());
  core.Destroy();  // shut-down deletes it (the sanitiser sees any leak)
  EXPECT_EQ(core.GetPrintManager(), nullptr);
}

}  // namespace

namespace {

// Real sound managers in the registry: the volume setters, the present
// stage's update, and the shut-down of the core's own manager.
class CSoundCore : public CCore {
 public:
  void AdoptSoundManager(CSoundManagerEx* manager) {
    m_soundManager = manager;
    RegisterSoundManager(manager);
  }
  void SetTime(int32_t ms) { m_currentTime = ms; }
};

TEST_F(CoreRegistry, RegisteredSoundManagersFollowTheCore) {
  CSoundCore core;
  auto* own = new CSoundManagerEx();
  CSoundManagerEx other;
  core.AdoptSoundManager(own);
  core.RegisterSoundManager(&other);
  core.SetVolumeSfx(40);
  core.SetVolumeVoice(30);
  core.SetVolumeAmbient(20);
  core.SetVolumeSfx3d(10);
  EXPECT_FLOAT_EQ(CSoundManagerEx::GetSfxVolume(), 40.0f);
  EXPECT_FLOAT_EQ(CSoundManagerEx::GetVoiceVolume(), 30.0f);
  EXPECT_FLOAT_EQ(CSoundManagerEx::GetAmbientVolume(), 20.0f);
  EXPECT_FLOAT_EQ(CSoundManagerEx::GetSfx3dVolume(), 10.0f);
  for (auto setter : {&CCore::SetVolumeSfx, &CCore::SetVolumeVoice, &CCore::SetVolumeAmbient, &CCore::SetVolumeSfx3d})
    (core.*setter)(100);
  EXPECT_TRUE(core.StopAllSounds());
  // Slot 48 updates every registered manager with the current time.
  core.SetTime(1234);
  core.Present();
  EXPECT_EQ(own->GetLastUpdateTime(), 1234);
  EXPECT_EQ(other.GetLastUpdateTime(), 1234);
  // Shut-down deletes the core's manager and takes it out of the registry.
  core.Destroy();
  EXPECT_EQ(core.GetSoundManager(), nullptr);
  ASSERT_EQ(core.GetSoundManagers().size(), 1u);
  EXPECT_EQ(*core.GetSoundManagers().begin(), &other);
  core.SetVolumeSfx(100);  // reaches only the live manager
}

}  // namespace

namespace {

// The scene items register in the core's order; a second registration of
// the first kind fails with the core's line and stops the list there.
TEST_F(CoreRegistry, ItemLoadersRegisterInOrderAndStopAtTheFirstFailure) {
  std::vector<std::string> names;
  for (const SItemLoaderRegistration& kind : ItemLoaderRegistrations()) names.push_back(kind.name);
  EXPECT_EQ(names, (std::vector<std::string>{"CFixedView", "CWarpItem", "CSpwItem", "CZoneItem", "CViewItem", "C3DItem"}));
  CItem::ClearLoaders();
  CCore core;
  EXPECT_TRUE(core.InitialisalizeLoader());
  for (const char* type : {"CFixedViewItem", "CWarpItem", "CSpwItem", "CZoneItem", "CViewItem"})
    EXPECT_EQ(CItem::GetLoaderRecordSize(type), 0) << type;
  LogCapture log;
  EXPECT_FALSE(core.InitialisalizeLoader());
  ASSERT_FALSE(LogCapture::Lines().empty());
  EXPECT_EQ(LogCapture::Lines().back(),
            "Erreur( CCore \\ InitialisalizeLoader ) : Erreur initialisation loader CFixedView. !");
  CItem::ClearLoaders();
}

}  // namespace
