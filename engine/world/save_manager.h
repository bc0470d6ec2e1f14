// CSaveManager: the save files of the current player profile. Scripts choose
// what a save holds by registering script variables (numbers, texts, flags,
// whole script arrays) and the root interface's inventory; a save is a small
// header, a thumbnail of the screen for numbered slots, then typed entries.
// The game's subclass adds entry types of its own through WriteEntries and
// ReadEntry, forwarding the others to this class.
//
// Saves are written to a temporary file beside the target and renamed over
// it once complete, so a failed save never loses the previous one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/render/surface.h"
#include "platform/win32/msvcrt_stdio.h"

class CSaveManager {
 public:
  enum EntryType : int32_t {
    kEntryNumber = 1,
    kEntryText = 2,
    kEntryFlag = 3,
    kEntryInventory = 4,
    kEntryArray = 5,
  };
  // Texts read back from a save are at most this long.
  static constexpr int32_t kMaxText = 255;
  // Thumbnails larger than this on either side are refused.
  static constexpr int32_t kMaxThumbnailSide = 2048;
  // The players' folder, from the data root: a folder for each profile,
  // which holds its saves.
  static constexpr char kUsersFolder[] = "..\\Users\\";

  CSaveManager();
  virtual ~CSaveManager();
  CSaveManager(const CSaveManager&) = delete;
  CSaveManager& operator=(const CSaveManager&) = delete;

  // Slot numbers: below -1 the numbered temporary save of the profile, -1 the
  // install folder's "Save.tmp", 0 and above the listed saves (a new
  // numbered file past the list).
  virtual bool Save(int32_t slot, const char* name, int32_t userValue);
  virtual bool Load(int32_t slot, int32_t userValue);
  virtual bool SelectSave(int32_t slot);
  virtual bool IsEmpty(int32_t slot);
  // The user value of a save into *value: 1 when the manager has one, else
  // 0 (the base keeps none).
  virtual int32_t GetUserdata(int32_t /*slot*/, int32_t* /*value*/) { return 0; }
  virtual void DrawThumbnail(int32_t x, int32_t y);
  virtual void UpdateList(const char* profile);
  // The current local date without seconds, day first under a French layout.
  virtual std::string GetSaveTime();
  // Writes the registered variables; answers the number of entries or -1.
  virtual int32_t WriteEntries(win32::FILE* file);
  // Reads one entry; answers its type, or 0 or less on failure. A type it
  // does not know is answered without reading further.
  virtual int32_t ReadEntry(win32::FILE* file);

  bool SetThumbnailSize(int32_t slotCount, int32_t width, int32_t height);
  bool SetThumbnailScale(int32_t slotCount, float fraction);
  // Grabs the screen into the thumbnail.
  bool Update();
  bool AddVariable(const char* name, int32_t type);
  void ClearVariables() { m_variables.clear(); }
  const char* GetSaveText(int32_t index) const;
  // Lists the current profile's saves; the number listed minus one.
  int32_t RefreshList();
  void RebuildThumbnails();
  void ShowGrab();

  int32_t GetThumbnailWidth() const { return m_thumbWidth; }
  int32_t GetThumbnailHeight() const { return m_thumbHeight; }
  int32_t GetSlotCount() const { return m_slotCount; }
  int32_t GetScaleDivisor() const { return m_scaleDivisor; }
  bool IsThumbnailLoaded() const { return m_thumbnailLoaded; }
  bool IsSlot0Present() const { return m_slot0Present; }
  const std::string& GetProfile() const { return m_profile; }
  const std::vector<std::string>& GetSaveNames() const { return m_saveNames; }
  const std::vector<std::string>& GetSavePaths() const { return m_savePaths; }
  const std::map<std::string, int32_t>& GetVariables() const { return m_variables; }
  Halvane::CSurface& GetGrabSurface() { return m_grab; }
  Halvane::CSurface& GetShownSurface() { return m_shown; }

  // The profile folder of the last listing, and the file of a slot for a
  // save or a load; empty when there is none.
  std::string GetProfileFolder() const;
  std::string GetSlotPath(int32_t slot, bool forSave) const;

  // Field readers and writers of the save format, for subclasses.
  static bool WriteBytes(win32::FILE* file, const void* data, size_t size);
  static bool WriteInt32(win32::FILE* file, int32_t value);
  static bool WriteFloat(win32::FILE* file, float value);
  // A counted text; an empty one is refused when it must not be empty.
  static bool WriteText(win32::FILE* file, const std::string& text, bool allowEmpty);
  static bool ReadBytes(win32::FILE* file, void* data, size_t size);
  static bool ReadInt32(win32::FILE* file, int32_t* value);
  static bool ReadFloat(win32::FILE* file, float* value);
  // A counted text of at most kMaxText bytes.
  static bool ReadText(win32::FILE* file, std::string* text, bool allowEmpty);

 protected:
  // The header after the magic: version, entry count, name and date.
  bool ReadHeader(win32::FILE* file, std::string* name, int32_t* count);
  // "Save.%03d" with the number, in the folder.
  static std::string NumberedSavePath(const std::string& folder, int32_t number);
  // Whether the next `count` entries would leave the warp state's globals
  // (CurLevelFile, CurLevel, CurDecor, CurScene) naming a place that no level
  // file holds, or holding no text where a place is named; `place` then
  // tells it. Reads ahead from the file's position and goes back there;
  // `passed` is the number of entries read ahead before the first one the
  // walk could not pass (a script array, a damaged entry).
  bool LeadsToMissingPlace(win32::FILE* file, int32_t count, std::string* place, int32_t* passed);
  // Passes over one entry of a subclass's own type (its type byte read)
  // without setting anything; false when it cannot. The base has none.
  virtual bool SkipEntry(win32::FILE* file, int32_t type);
  bool WriteThumbnail(win32::FILE* file);
  // Reads a thumbnail into the shown surface, scaled to the manager's size
  // when it was made at another size.
  bool ReadThumbnail(win32::FILE* file);
  std::string FormatDate(bool seconds) const;
  // The file a save or a load of the slot uses; a subclass may name its
  // temporary saves after the user value.
  virtual std::string SaveFilePath(int32_t slot, int32_t /*userValue*/, bool forSave) const {
    return GetSlotPath(slot, forSave);
  }
  // What follows the date: here the thumbnail of a numbered slot (0 and
  // above); a subclass adds its own fields around it.
  virtual bool WriteHeaderTail(win32::FILE* file, int32_t slot, int32_t userValue);
  virtual bool ReadHeaderTail(win32::FILE* file, int32_t slot);
  // Whether a slot's file reads as a save, for IsEmpty: here its header
  // up to the date.
  virtual bool IsHeaderReadable(win32::FILE* file);
  // Whether the shown thumbnail is drawn.
  void SetThumbnailShown(bool shown) { m_thumbnailLoaded = shown && m_shown.data; }

  bool m_firstInventoryEntry = false;

 private:
  std::map<std::string, int32_t> m_variables;
  int32_t m_thumbWidth = 0;
  int32_t m_thumbHeight = 0;
  int32_t m_slotCount = 0;
  CMemorySurface m_grab;
  CMemorySurface m_shown;
  int32_t m_scaleDivisor = 1;
  std::string m_profile;
  bool m_thumbnailLoaded = false;
  bool m_slot0Present = false;
  std::vector<std::string> m_saveNames;
  std::vector<std::string> m_savePaths;
};
