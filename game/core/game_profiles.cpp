// Player profiles: a folder per player under the users' folder beside the
// data folder, holding the player's options ("config.ini", section
// OPTIONS), the gallery's list and the saves.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/audio/sound_system.h"
#include "engine/base/log.h"
#include "engine/items/warp_item.h"
#include "engine/world/save_manager.h"
#include "game/core/game_core.h"
#include "platform/win32/durable_file.h"
#include "platform/win32/msvcrt_stdio.h"
#include "platform/win32/path.h"
#include "platform/win32/win32.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSection[] = "OPTIONS";
constexpr char kOptionsFile[] = "config.ini";

// The option values the selection reads are three characters at most.
std::string Short(std::string value) {
  if (value.size() > 3) value.resize(3);
  return value;
}

fs::path HostPath(const std::string& path) { return fs::path(win32::ResolvePath(path.c_str())); }

// The core configuration's name of a profile's display setting.
const char* CoreDisplayOption(const char* profileKey) {
  if (std::strcmp(profileKey, "bUse32") == 0) return "bUse32BitsScreen";
  if (std::strcmp(profileKey, "nResolution") == 0) return "bScreenResolution";
  return "bUseHardware";
}

// Whether a display setting reads as its kind: a flag "0" or "1", a
// resolution code "0" to "3" (the profile's name of the setting).
bool IsDisplayValue(const char* profileKey, const std::string& value) {
  const char last = std::strcmp(profileKey, "nResolution") == 0 ? '3' : '1';
  return value.size() == 1 && value[0] >= '0' && value[0] <= last;
}

// Whether something stands at that host path that cannot be read as an
// options file: a folder in place of it, or a file that may not be read.
bool IsUnreadable(const std::string& host) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return errno != ENOENT;
  return !S_ISREG(st.st_mode) || ::access(host.c_str(), R_OK) != 0;
}

bool FolderExists(const std::string& path) {
  std::error_code error;
  return fs::is_directory(HostPath(path), error);
}

}  // namespace

bool CGameCore::IsValidProfileName(const char* name) {
  if (!name || !*name) return false;
  const std::string text = name;
  if (text.find_first_of("\\/:") != std::string::npos) return false;
  return text.find_first_not_of('.') != std::string::npos;
}

std::string CGameCore::GetUsersFolder() const {
  return m_fileManager.GetRootFolder() + CSaveManager::kUsersFolder;
}

std::string CGameCore::GetProfileFolder(const char* name) const { return GetUsersFolder() + (name ? name : ""); }

std::string CGameCore::GetProfileOptionsFile(const char* name) const {
  return GetProfileFolder(name) + "\\" + kOptionsFile;
}

std::string CGameCore::GetProfileMediaFile(const char* name) const { return GetProfileFolder(name) + "\\Media.ini"; }

// The profile-string functions take the file's path on this machine.
std::string CGameCore::OptionsHostPath(const char* name) const {
  return win32::ResolvePath(GetProfileOptionsFile(name).c_str());
}

int32_t CGameCore::GetProfileCount() const {
  std::string value;
  GetOption("nProfiles", value);
  return std::atoi(value.c_str());
}

bool CGameCore::GetProfileVar(const char* profile, const char* key, std::string& value) const {
  if (!IsValidProfileName(profile) || !key) return false;
  char buffer[260];
  const std::string file = OptionsHostPath(profile);
  GetPrivateProfileStringA(kSection, key, "", buffer, sizeof(buffer), file.c_str());
  if (!*buffer) {
    // Options that cannot be read (a folder in place of the file, a file
    // that may not be read) are the defaults of a new profile.
    if (!IsUnreadable(file)) return false;
    for (const auto& [option, standard] : DefaultOptions()) {
      if (strcasecmp(option, key) != 0) continue;
      if (standard.empty()) return false;
      value = standard;
      return true;
    }
    return false;
  }
  value = buffer;
  return true;
}

bool CGameCore::SetProfileVar(const char* profile, const char* key, const char* value) const {
  if (!IsValidProfileName(profile) || !key || !*key) return false;
  WritePrivateProfileStringA(kSection, key, value, OptionsHostPath(profile).c_str());
  return true;
}

std::vector<std::pair<const char*, std::string>> CGameCore::DefaultOptions() const {
  std::string bits32, hardware, resolution;
  GetOption("bUse32BitsScreen", bits32);
  GetOption("bUseHardware", hardware);
  GetOption("bScreenResolution", resolution);
  return {{"bSubtitle", "1"},  {"bContextualHelp", "1"},    {"bUseHardware", hardware}, {"bUse32", bits32},
          {"nWarpSpeed", "2"}, {"nResolution", resolution}, {"nVolume", "100"},         {"nVolume1", "60"},
          {"nVolume2", "100"}, {"nVolume3", "80"},          {"nBright", "45"}};
}

void CGameCore::WriteDefaultOptions(const char* profile) const {
  for (const auto& [key, value] : DefaultOptions()) SetProfileVar(profile, key, value.c_str());
}

bool CGameCore::HasProfileFolder(const char* name) const {
  return IsValidProfileName(name) && FolderExists(GetProfileFolder(name));
}

bool CGameCore::CreateProfile(const char* name) {
  if (!IsValidProfileName(name)) return false;
  const int32_t count = GetProfileCount();
  std::error_code error;
  fs::create_directories(HostPath(GetUsersFolder()), error);
  // An existing profile is left as it is.
  if (FolderExists(GetProfileFolder(name))) return false;
  if (!fs::create_directory(HostPath(GetProfileFolder(name)), error)) return false;
  if (win32::FILE* file = win32::fopen(GetProfileOptionsFile(name).c_str(), "w")) win32::fclose(file);
  WriteDefaultOptions(name);
  SetOption("nProfiles", std::to_string(count + 1).c_str());
  return true;
}

bool CGameCore::SetProfile(const char* name) {
  if (!IsValidProfileName(name)) return false;
  m_profileName = name;
  // A write of the options killed before its rename left its temporary.
  win32::RemoveDeadWritersTemporaries(OptionsHostPath(name));
  std::string probe;
  const bool unreadable = IsUnreadable(OptionsHostPath(name));
  if (unreadable || (!GetProfileVar(name, "nWarpSpeed", probe) && !GetProfileVar(name, "bSubtitle", probe) &&
                     !GetProfileVar(name, "nVolume", probe))) {
    // A profile whose options are gone or damaged gets the defaults written;
    // one whose options cannot be read has them as it is (said once, not at
    // each selection of the same profile).
    if (!unreadable || m_unreadableOptionsTold != name)
      LogMessage("Erreur( CGameCore \\ SetProfile ) : options du profil %s absentes ou endommagees, valeurs par defaut !\n",
                 name);
    m_unreadableOptionsTold = unreadable ? name : "";
    std::error_code error;
    fs::create_directories(HostPath(GetProfileFolder(name)), error);
    WriteDefaultOptions(name);
  }

  // The display settings go to the core configuration. One the profile
  // lacks, or holds as no value of its kind, is not copied: the
  // configuration keeps its own, which counts as missing (0) when it is no
  // valid value either, so that only valid values are written back.
  std::string bits32, hardware, resolution, speed, volume, subtitles;
  const std::pair<const char*, std::string*> display[] = {
      {"bUse32", &bits32}, {"nResolution", &resolution}, {"bUseHardware", &hardware}};
  for (const auto& [key, value] : display) {
    if (GetProfileVar(name, key, *value) && IsDisplayValue(key, *value)) {
      SetOption(CoreDisplayOption(key), value->c_str());
    } else if (!GetOption(CoreDisplayOption(key), *value) || !IsDisplayValue(key, *value)) {
      value->clear();
    }
  }
  // The display follows at the next frame when these settings changed.
  const int32_t use32 = std::atoi(bits32.c_str());
  GfxEngineUpdate(std::atoi(hardware.c_str()), use32, use32, std::atoi(resolution.c_str()), 1);

  if (GetProfileVar(name, "nWarpSpeed", speed)) ApplySpeedStep(speed[0]);
  if (GetProfileVar(name, "nVolume", volume))
    SetWaveOutVolume(static_cast<float>(std::atoi(Short(volume).c_str()) * 0.01));
  if (GetProfileVar(name, "bSubtitle", subtitles)) {
    if (subtitles[0] == '1') m_showSubtitles = true;
    if (subtitles[0] == '0') m_showSubtitles = false;
  }
  return true;
}

bool CGameCore::RenameProfile(const char* name, const char* newName) {
  if (!IsValidProfileName(name) || !IsValidProfileName(newName)) return false;
  if (!FolderExists(GetProfileFolder(name)) || FolderExists(GetProfileFolder(newName))) return false;
  std::error_code error;
  fs::rename(HostPath(GetProfileFolder(name)), HostPath(GetUsersFolder()) / newName, error);
  if (error) return false;
  if (m_profileName == name) m_profileName = newName;
  return true;
}

bool CGameCore::DeleteProfile(const char* name) {
  if (!IsValidProfileName(name) || !FolderExists(GetProfileFolder(name))) return false;
  std::error_code error;
  fs::remove_all(HostPath(GetProfileFolder(name)), error);
  if (error) return false;
  const int32_t count = GetProfileCount();
  SetOption("nProfiles", std::to_string(count > 0 ? count - 1 : 0).c_str());
  if (m_profileName == name) m_profileName.clear();
  return true;
}

bool CGameCore::ApplySpeedStep(char digit) {
  static constexpr float kSpeeds[5][2] = {{0.25f, 1.0f}, {0.5f, 1.5f}, {1.0f, 2.0f}, {1.5f, 2.5f}, {2.5f, 3.0f}};
  if (digit < '0' || digit > '4') return false;
  // The panorama turns at this speed when the mouse is at a screen edge and
  // follows the mouse's movement by this factor in the centred-mouse mode.
  CWarpItem::SetSpeed(kSpeeds[digit - '0'][0]);
  CWarpItem::SetMouseVelocity(kSpeeds[digit - '0'][1]);
  return true;
}
