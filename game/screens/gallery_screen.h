// The gallery: the pictures, movies, music and comic strips unlocked so
// far, read from the current profile's "Media.ini" when the screen opens,
// shown as pages of nine thumbnails. A click on a thumbnail shows the
// picture full screen, plays the music or opens the comic strip; arrows
// page through the list (or through the media, full screen).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/movie_item.h"
#include "game/screens/game_screen.h"

class CGalleryManagerInterface;
class CJpegItem;
class CSprItem;
class CWidget;

// One media of the list.
struct CMediaEntry {
  enum Kind : int32_t { kPicture = 0, kVideo = 1, kSound = 2, kComics = 3 };
  int32_t kind = kPicture;
  char file[64] = {};
  char thumbnail[64] = {};
  int32_t textId = -1;  // not used by the gallery
};

// A media line: kind word, file, thumbnail and an optional decimal text
// id, separated by blanks. False for a line the gallery cannot use: fewer
// than three words, or a word longer than 63 characters.
bool ParseMediaLine(const char* line, CMediaEntry& entry);

class CGalleryManagerModule : public CGameScreenModule {
 public:
  static constexpr const char* kDefaultScript = "scp\\Interface\\GalleryManager.scp";
  static constexpr const char* kDefaultInterfaceScript = "scp\\Interface\\GalleryManagerInterface.scp";

  // A null path takes its default.
  explicit CGalleryManagerModule(const char* script = nullptr, const char* interfaceScript = nullptr);

  bool Load() override;
  // The gallery covers the screen in opaque black.
  void Draw() override;
  void PreRefresh() override { PreRefreshPrevious(); }
  void Refresh() override { RefreshPrevious(); }
  virtual bool CreateInterface();

  CGalleryManagerInterface* GetGalleryInterface() const;

 private:
  std::string m_moduleScript;
  std::string m_interfaceScript;
};

class CGalleryManagerInterface : public CInterface {
 public:
  static constexpr uint32_t kSlotsPerPage = 9;
  static constexpr int32_t kDefaultCursor = 14;

  CGalleryManagerInterface();
  ~CGalleryManagerInterface() override;

  bool Create(const char* scriptFile) override;
  void Destroy() override;
  void Update(int32_t ms) override;
  void Draw() override;
  // The interface's, then the playing movie's.
  void PreRefresh() override;
  void Refresh() override;
  // "AddMedia", "SetBackground", "FixScreenMode", "SetScreenMode"; null to
  // every command.
  const char* Command(const char* command, const char* argument) override;
  void OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument) override;

  virtual bool SetBackground(const char* file);
  virtual void CreateNavigation();
  virtual void CreateMediaSlots();
  // Reads the profile's media file; a missing file leaves the list empty,
  // damaged lines are skipped with one log line for the file.
  virtual void LoadMediaFile();
  virtual void ShowMedia();
  virtual void UpdateNavigation();

  const std::vector<CMediaEntry>& GetMedia() const { return m_media; }
  bool IsGridMode() const { return m_gridMode; }
  bool IsFixedMode() const { return m_fixedMode; }
  uint32_t GetPage() const { return m_page; }
  uint32_t GetCurrentMedia() const { return m_currentMedia; }
  bool IsComicPending() const { return m_comicPending; }
  CWidget* GetMediaWidget(int32_t k) const { return k >= 1 && k <= 9 ? m_mediaWidgets[k - 1] : nullptr; }
  CWidget* GetFullScreenWidget() const { return m_fullScreen; }
  int32_t GetCursor() const { return m_cursor; }
  bool IsMoviePlaying() const { return m_moviePlaying; }
  CMovieItem& GetMovie() { return m_movie; }

 private:
  // Appends a media line; false when the line is not one.
  bool AddMedia(const char* line);
  // The music of a sound entry, looping, in place of any other.
  void PlayMusic(const CMediaEntry& entry);
  // A widget of the 1024 x 768 layout.
  static CWidget* LayoutWidget(const char* name, int32_t x, int32_t y, int32_t width, int32_t height, int32_t hint);
  // Hides, disables and empties a widget.
  static void Clear(CWidget* widget);
  int32_t SlotOf(CWidgetBase* widget) const;
  void ClickNavigation(CWidgetBase* widget);
  // Plays a video entry full screen; false (with a log line) when the
  // movie cannot be opened.
  bool PlayMovie(const CMediaEntry& entry);
  void StopMovie();

  std::vector<CMediaEntry> m_media;
  bool m_refreshPending = false;
  bool m_gridMode = true;
  bool m_fixedMode = false;
  uint32_t m_page = 0;
  uint32_t m_currentMedia = 0;
  uint32_t m_slotsPerPage = kSlotsPerPage;
  // The windows are children of the root, which owns them.
  CWidget* m_mediaWidgets[9] = {};
  CWidget* m_fullScreen = nullptr;
  CWidget* m_start = nullptr;
  CWidget* m_previous = nullptr;
  CWidget* m_next = nullptr;
  CWidget* m_end = nullptr;
  bool m_moviePlaying = false;
  bool m_comicPending = false;
  CMovieItem m_movie;
  // The items of the frame windows, which own them.
  CSprItem* m_frameSprites[9] = {};
  CWidget* m_frameWidgets[9] = {};
  // A run-time item of the core's, which a script may delete: watched.
  CWatch<CJpegItem> m_background;
  CSprItem* m_backPicture = nullptr;  // owned
  int32_t m_cursor = kDefaultCursor;
  bool m_created = false;
  CHudLoan m_hud;
};
