#include "game/core/game_startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/audio/sound.h"
#include "engine/base/application.h"
#include "engine/base/config.h"
#include "engine/base/log.h"
#include "engine/ui/message_box.h"
#include "engine/ui/text_item.h"
#include "engine/world/interface.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"
#include "game/core/game_save_manager.h"
#include "platform/win32/durable_file.h"
#include "platform/win32/path.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"

namespace {

constexpr int32_t kThumbnailWidth = 319;
constexpr int32_t kThumbnailHeight = 239;
constexpr int32_t kPathBuffer = 260;
constexpr char kDataFolder[] = "..\\..\\Datas";
constexpr char kFirstProfile[] = "Profile1";
constexpr int32_t kStartCursor = 14;

RootInterfaceMaker g_rootInterfaceMaker = nullptr;

int32_t ProfileNumber(CGameCore& core, const char* key) {
  const char* value = core.SendCommand("GetProfileVar", key);
  return value ? std::atoi(value) : 0;
}

}  // namespace

void SetMessageBoxLook() {
  // Every button that stands first in its box is the left picture with
  // caption 185; every second or third one the right picture with 186.
  constexpr int32_t kFirstCaption = 185, kOtherCaption = 186;
  CMsgBox& box = CMsgBox::Instance();
  box.SetBackground("spr\\I_popup_H.SPR");
  box.SetSlot(CMsgBox::kSlotW, kFirstCaption, "spr\\I_popup_H_boutonG.SPR");
  box.SetSlot(CMsgBox::kSlotX, kOtherCaption, "spr\\I_popup_H_boutonD.SPR");
  box.SetSlot(CMsgBox::kSlotY, kFirstCaption, "spr\\I_popup_H_boutonG.SPR");
  box.SetSlot(CMsgBox::kSlotZ, kOtherCaption, "spr\\I_popup_H_boutonD.SPR");
}

const CFontTableEntry* GameFontTable() {
  static const CFontTableEntry kFonts[kGameFontCount] = {
      {"Times New Roman", 16, 700, 0, 0, 0}, {"Times New Roman", 20, 700, 0, 0, 0},
      {"Times New Roman", 30, 700, 0, 0, 0}, {"Times New Roman", 12, 700, 0, 0, 0},
      {"Times New Roman", 14, 700, 0, 0, 0}, {"Times New Roman", 25, 700, 0, 0, 0},
      {"Times New Roman", 37, 700, 0, 0, 0}, {"Times New Roman", 15, 700, 0, 1, 0},
      {"Times New Roman", 20, 700, 0, 0, 0}, {"Times New Roman", 20, 700, 0, 0, 0},
      {"Times New Roman", 18, 400, 0, 0, 0}, {"Times New Roman", 20, 700, 0, 0, 1},
      {"Times New Roman", 28, 700, 0, 0, 0}, {"Times New Roman", 20, 700, 0, 0, 1},
      {"Times New Roman", 18, 400, 0, 0, 0}, {"Times New Roman", 15, 700, 1, 0, 0},
      {"Times New Roman", 16, 700, 0, 0, 1}, {"Times New Roman", 16, 700, 1, 0, 0},
      {"Times New Roman", 16, 700, 1, 1, 0}};
  return kFonts;
}

std::string GameDataRoot(const char* modulePath) {
  std::string folder = modulePath ? modulePath : "";
  const size_t cut = folder.find_last_of("\\/");
  folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
  // The whole path must fit the engine's path buffers.
  if (folder.size() + sizeof(kDataFolder) > size_t(kPathBuffer)) return std::string();
  return folder + kDataFolder;
}

void SetRootInterfaceMaker(RootInterfaceMaker maker) { g_rootInterfaceMaker = maker; }

bool GameStartup() { return GameStartupWith(new CGameCore()); }

bool GameStartupWith(CGameCore* core) {
  ClearLastLogLine();
  if (!core) return false;
  SetCoreInstance(core);
  CInterface* root = g_rootInterfaceMaker
                         ? g_rootInterfaceMaker(CGameCore::kScreenSpaceWidth, CGameCore::kScreenSpaceHeight)
                         : new CInterface(CGameCore::kScreenSpaceWidth, CGameCore::kScreenSpaceHeight);
  auto* saves = new CGameSaveManager();

  char module[kPathBuffer];
  GetModuleFileNameA(nullptr, module, kPathBuffer);
  const std::string dataRoot = GameDataRoot(module);
  if (dataRoot.empty()) {
    LogMessage("Erreur( GameStartup ) : chemin du programme trop long !\n");
    delete root;
    delete saves;
    return false;
  }
  CCoreCreateParams params;
  params.dataRoot = dataRoot.c_str();
  params.rootInterface = root;
  params.saveManager = saves;
  params.stringTableFile = "Txt\\Game.bin";
  params.fontCount = kGameFontCount;
  params.fontTable = GameFontTable();
  params.thumbnailWidth = kThumbnailWidth;
  params.thumbnailHeight = kThumbnailHeight;

  auto* subtitles = new CTxtItem();
  core->SetSubtitleItem(subtitles);
  // From here on the core owns the interface, the save manager and the
  // subtitle item, whatever Create answers.
  if (!core->Create(&params)) return false;

  const CColor32 white(0xFFFFFFFFu);
  subtitles->Create("SubTitle", "", 1, &white, 0.03125f, 677.0f / 768.0f, 2, 2, 0.9375f, 91.0f / 768.0f);

  core->SetDialogManager(new CGameDialogManager());

  core->CreateProfile(kFirstProfile);
  // Without the profile's folder every options file and save of the
  // player would be lost: the game does not start.
  if (!core->HasProfileFolder(kFirstProfile)) {
    LogMessage("Erreur( GameStartup ) : dossier du profil %s impossible a creer !\n", kFirstProfile);
    return false;
  }
  // Saves a run left half written go before any save is listed.
  const std::string install = win32::ResolvePath(core->GetInstallPath().c_str());
  CGameSaveManager::RemoveLeftTemporaries(install, win32::ResolvePath(core->GetUsersFolder().c_str()));
  core->EnableFilters(CGameCore::kDefaultFilterColour, CGameCore::kDefaultFilterColour);
  core->BuildMenu();
  SetMessageBoxLook();
  core->SetStartCursor(kStartCursor);
  core->SetCursorLoops();
  SetWindowTextA(core->GetWindowHandle(), core->GetTitle());

  core->SendCommand("SetProfile", kFirstProfile);
  core->SetProfile(kFirstProfile);
  const int32_t brightness = ProfileNumber(*core, "nBright");
  core->SendCommand("SetGamma", std::to_string(2 * brightness + 10).c_str());
  core->SetVolumeAmbient(ProfileNumber(*core, "nVolume1"));
  const int32_t effects = ProfileNumber(*core, "nVolume2");
  core->SetVolumeSfx(effects);
  core->SetVolumeSfx3d(effects);
  core->SetVolumeVoice(ProfileNumber(*core, "nVolume3"));

  core->CreateScreen("Logos");
  root->SetScreenSize(core->GetScreenWidth(), core->GetScreenHeight());

  core->SetKeepCursorOnScreen(false);
  core->SetSpriteCursorWhileDragging(true);
  CSound::SetAnalysisParams(4, 8000, 800);
  // The interface-draws-cursor option stays off: our interfaces draw in the
  // draw stage, before the frame's deferred cursor choices (a zone's
  // "SetCursor") are applied, so the pointer would show the cursor of the
  // frame's start instead of the zone's.
  core->SetInterfaceDrawsCursor(false);
  return true;
}

// The game settles for a second before it is built and another as it ends;
// a harness run (ORVEX_SKIP_CPU_CLOCK=1) skips both waits.
static void SettlingWait() {
  if (!win32::SkipsSettlingWaits()) Sleep(1000);
}

// A start that cannot go on says why on standard error: the failed step's
// log line (the log itself may be off, or have no file to go to) and what
// is wrong with the configuration, when something is.
static void ReportFailedStart() {
  const std::string reason = LastLogLine();
  std::fprintf(stderr, "orvex: the game cannot start: %s\n",
               reason.empty() ? "its start-up failed" : reason.c_str());
  const CCoreConfig* config = GetCoreConfig();
  const std::string problem = DescribeConfigProblem(config->GetConfigPath(), !config->IsDevMode());
  if (!problem.empty())
    std::fprintf(stderr, "orvex: the configuration \"%s\" %s\n", config->GetConfigPath().c_str(), problem.c_str());
  std::fflush(stderr);
}

int32_t GameInitCallback(CApplication& application) {
  SettlingWait();
  if (!GameStartup()) {
    ReportFailedStart();
    application.ExitApplication(kFailedStartExitCode);
  }
  return 0;
}

int32_t GameExitCallback(CApplication&) {
  SetCoreInstance(nullptr);
  SettlingWait();
  return 0;
}

int32_t GameErrorCallback(const std::exception& error) {
  LogMessage("%s", error.what());
  // The log may be off: the program's end is said where it can be seen.
  std::fprintf(stderr, "orvex: the game stopped: %s\n", error.what());
  std::fflush(stderr);
  return 0;
}
