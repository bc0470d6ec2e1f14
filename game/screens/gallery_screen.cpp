/*
 * Shows a gallery of media entries, either as a grid of nine thumbnails per page or as one entry
 * at full size. Create builds the widgets, reads the profile's media file through AddMedia and
 * pauses the menu music; further entries and mode changes arrive as script commands. Clicks and
 * the navigation buttons only change the page, the current entry or the mode, and set
 * m_refreshPending. The next Update then calls ShowMedia, which removes any music, movie or
 * thumbnails and builds the new view, and then refreshes the arrows. A video plays until it ends
 * or is skipped, and a comic entry opens a strip screen; both then give the grid back.
 */
#include "game/screens/gallery_screen.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/audio/music_manager.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/script/script_manager.h"
#include "engine/ui/button_item.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "engine/video/hnm_movie.h"
#include "game/core/game_core.h"
#include "game/screens/comics_screen.h"
#include "platform/win32/msvcrt_stdio.h"
#include "platform/win32/text_mark.h"

namespace {

constexpr int32_t kGalleryWidth = 640;
constexpr int32_t kGalleryHeight = 480;
// All layout rectangles are written in this reference size and divided by it, so widgets take
// fractions of the screen.
constexpr float kLayoutWidth = 1024.0f;
constexpr float kLayoutHeight = 768.0f;
constexpr const char* kMusic = "Musique";
// A media line is read this many characters at a time.
constexpr int kLineChunk = 254;

struct Rect {
  int32_t x, y, width, height;
};
// The full-screen media area. The nine thumbnail slots below are ordered row by row, three to a
// row.
constexpr Rect kFullScreenRect = {0, 0, 1024, 560};
constexpr int32_t kMediaColumns[3] = {101, 383, 666};
constexpr int32_t kMediaRows[3] = {19, 240, 460};
// One frame rectangle per slot, in the same order as the slots.
constexpr Rect kFrameRects[9] = {{93, 10, 272, 211},  {374, 11, 275, 211}, {657, 12, 273, 208},
                                 {94, 230, 271, 211}, {375, 229, 273, 212}, {658, 230, 271, 211},
                                 {92, 451, 273, 208}, {375, 450, 273, 211}, {658, 450, 271, 211}};

struct NavigationSpec {
  const char* widget;
  Rect rect;
  int32_t hint;
  const char* button;
  const char* file;
};
constexpr NavigationSpec kNavigation[4] = {
    {"Start", {413, 667, 36, 47}, 52, "BStart", "Spr\\I_galerie_fleche_G_02.SPR"},
    {"Previous", {456, 667, 36, 46}, 51, "BPrev", "Spr\\I_galerie_fleche_G_01.SPR"},
    {"Next", {533, 667, 36, 47}, 50, "BNext", "Spr\\I_galerie_fleche_D_01.SPR"},
    {"End", {576, 667, 36, 47}, 53, "BEnd", "Spr\\I_galerie_fleche_D_02.SPR"}};

// The hint of a thumbnail by the kind of its media.
int32_t HintOfKind(int32_t kind) {
  // The text id shown as a thumbnail's hint, chosen by media kind; a picture has none.
  switch (kind) {
    case CMediaEntry::kVideo: return 55;
    case CMediaEntry::kSound: return 5924;
    case CMediaEntry::kComics: return 54;
    default: return -1;
  }
}

// The answer is the index of the matching word in the table, compared case-insensitively. An
// unknown word falls back to kPicture.
int32_t KindOfWord(const char* word) {
  static constexpr const char* kWords[] = {"Picture", "Video", "Sound", "Bd"};
  for (int32_t kind = 0; kind < 4; ++kind)
    if (strcasecmp(word, kWords[kind]) == 0) return kind;
  return CMediaEntry::kPicture;
}

// A sprite item over the screen's reference size, visible; null (the item
// wrote its log line) when the file cannot be loaded.
CSprItem* NewScreenSprite(const char* name, const char* file) {
  auto* sprite = new (std::nothrow) CSprItem();
  // The sprite is sized to ScreenWidth and ScreenHeight, and its log line on failure is written by
  // the item itself.
  if (!sprite || !sprite->Create(name, file, -1, 0.0f, 0.0f, ScreenWidth(), ScreenHeight(), true, false)) {
    delete sprite;
    return nullptr;
  }
  sprite->SetVisible(true);
  return sprite;
}

// A picture on the core's screen; null when it cannot be loaded.
CJpegItem* NewPicture(const char* name, const char* file) {
  CCore* core = GetCoreInstance();
  auto* picture = new (std::nothrow) CJpegItem();
  // The picture is created on the core's screen surface. Without a core, or if loading fails, the
  // answer is null and nothing leaks.
  if (!core || !picture || !picture->Create(name, file, &core->GetScreenSurface(), 0.0f, 0.0f)) {
    delete picture;
    return nullptr;
  }
  return picture;
}

}  // namespace

bool ParseMediaLine(const char* line, CMediaEntry& entry) {
  if (!line) return false;
  char kind[256] = "", file[256] = "", thumbnail[256] = "";
  int id = -1;
  const int words = std::sscanf(line, "%255s %255s %255s %d", kind, file, thumbnail, &id);
  if (words < 3) return false;
  const size_t limit = sizeof(entry.file) - 1;
  if (std::strlen(kind) > limit || std::strlen(file) > limit || std::strlen(thumbnail) > limit) return false;
  // The entry is reset only once the line is known to be good, so a failed line changes nothing.
  entry = CMediaEntry{};
  entry.kind = KindOfWord(kind);
  std::memcpy(entry.file, file, std::strlen(file) + 1);
  std::memcpy(entry.thumbnail, thumbnail, std::strlen(thumbnail) + 1);
  // Without a fourth word, the text id is -1.
  entry.textId = words == 4 ? id : -1;
  return true;
}

// ---- Module -------------------------------------------------------------------

CGalleryManagerModule::CGalleryManagerModule(const char* script, const char* interfaceScript)
    : m_moduleScript(script ? script : kDefaultScript),
      m_interfaceScript(interfaceScript ? interfaceScript : kDefaultInterfaceScript) {}

CGalleryManagerInterface* CGalleryManagerModule::GetGalleryInterface() const {
  return static_cast<CGalleryManagerInterface*>(m_interface);
}

// The interface is created before the module script is initialised, and the result of
// CreateInterface is not checked.
bool CGalleryManagerModule::Load() {
  if (!BeginLoad("GalleryManager", m_moduleScript.c_str())) return false;
  CreateInterface();
  return m_scriptManager && m_scriptManager->InitializeScript(m_scriptHandle);
}

bool CGalleryManagerModule::CreateInterface() {
  auto* interface = new (std::nothrow) CGalleryManagerInterface();
  if (!interface) return false;
  Activate(interface);
  // Activate comes before Create, so the new interface is current while its script runs.
  return interface->Create(m_interfaceScript.c_str());
}

// The module draws black behind the gallery.
void CGalleryManagerModule::Draw() { ClearBackBuffer(CColor32(0xFF000000u), 0); }

// ---- Interface ------------------------------------------------------------------

CGalleryManagerInterface::CGalleryManagerInterface() : CInterface(kGalleryWidth, kGalleryHeight) {}

CGalleryManagerInterface::~CGalleryManagerInterface() { CGalleryManagerInterface::Destroy(); }

// Example: x 413 becomes 413 / 1024 ≈ 0.403 of the screen's width. The widget is created with
// plain new and belongs to the container it is added to.
CWidget* CGalleryManagerInterface::LayoutWidget(const char* name, int32_t x, int32_t y, int32_t width,
                                                int32_t height, int32_t hint) {
  return new CWidget(name, float(x) / kLayoutWidth, float(y) / kLayoutHeight, float(width) / kLayoutWidth,
                     float(height) / kLayoutHeight, kAnchorPosition, hint, true, false);
}

// The order of steps matters: the HUD loan and the widgets come before LoadMediaFile and
// UpdateNavigation, which use them.
bool CGalleryManagerInterface::Create(const char* scriptFile) {
  m_created = true;
  if (!CInterface::Create(scriptFile)) return false;
  auto* root = dynamic_cast<CWidgetContainer*>(m_root);
  if (!root) return false;
  // The heads-up windows join the gallery, hidden but for the root's
  // back-to-game button, whose events now come here.
  if (CGameInterface* game = m_hud.Lend(root)) {
    game->HideHud();
    game->DisplayBackToGame(true);
  }
  m_fullScreen = LayoutWidget("WMediaFullScreen", kFullScreenRect.x, kFullScreenRect.y, kFullScreenRect.width,
                              kFullScreenRect.height, -1);
  // The full-screen area starts hidden and disabled; ShowMedia turns it on for single-entry view.
  m_fullScreen->SetDrawn(false);
  m_fullScreen->Enable(false);
  root->AddChild(m_fullScreen, false);
  CreateMediaSlots();
  CreateNavigation();
  m_backPicture = NewScreenSprite("Back", "SPR\\I_galerie_planches.SPR");
  LoadMediaFile();
  CCore* core = GetCoreInstance();
  // The menu music is paused here and resumed by the back-to-game button.
  if (core && core->GetMusicManager()) core->GetMusicManager()->PauseMusic();
  UpdateNavigation();
  return m_scriptManager && m_scriptHandle != -1 && m_scriptManager->InitializeScript(m_scriptHandle);
}

void CGalleryManagerInterface::CreateMediaSlots() {
  auto* root = dynamic_cast<CWidgetContainer*>(m_root);
  if (!root) return;
  m_slotsPerPage = kSlotsPerPage;
  // Slot k sits in column (k - 1) % 3 and row (k - 1) / 3. Slot 5, for example, lands at column
  // 383, row 240.
  for (int32_t k = 1; k <= 9; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "WMedia%d", k);
    m_mediaWidgets[k - 1] =
        LayoutWidget(name, kMediaColumns[(k - 1) % 3], kMediaRows[(k - 1) / 3], 256, 192, 54);
    const Rect& frame = kFrameRects[k - 1];
    std::snprintf(name, sizeof name, "WCadre%d", k);
    m_frameWidgets[k - 1] = LayoutWidget(name, frame.x, frame.y, frame.width, frame.height, -1);
  }
  for (int32_t k = 1; k <= 9; ++k) {
    char name[32], file[64];
    std::snprintf(name, sizeof name, "CacheMedia_%02d", k);
    std::snprintf(file, sizeof file, "Spr\\I_Galerie_cadre_%02d.SPR", k);
    m_frameSprites[k - 1] = NewScreenSprite(name, file);
    // A slot is disabled until ShowMedia puts a thumbnail in it.
    m_mediaWidgets[k - 1]->Enable(false);
    root->AddChild(m_mediaWidgets[k - 1], false);
    // The frame widget owns its sprite.
    if (m_frameSprites[k - 1]) m_frameWidgets[k - 1]->SetItem(m_frameSprites[k - 1], kPlacementOffset, false);
    m_frameWidgets[k - 1]->Enable(false);
    root->AddChild(m_frameWidgets[k - 1], false);
  }
}

void CGalleryManagerInterface::CreateNavigation() {
  auto* root = dynamic_cast<CWidgetContainer*>(m_root);
  if (!root) return;
  // The widgets table lines up with kNavigation, in the order start, previous, next, end.
  CWidget** widgets[4] = {&m_start, &m_previous, &m_next, &m_end};
  for (int32_t i = 0; i < 4; ++i) {
    const NavigationSpec& spec = kNavigation[i];
    CWidget* widget = LayoutWidget(spec.widget, spec.rect.x, spec.rect.y, spec.rect.width, spec.rect.height, spec.hint);
    auto* button = new (std::nothrow) CButtonItem2();
    // The buttons report to the interface script through its handle and notify this interface. A
    // button that fails to load is deleted, leaving its widget empty but still enabled.
    if (button && button->Create(spec.button, 0.0f, 0.0f, spec.file, "", 0, -1.0f, 0, 0, 0.0f, false, false, false)) {
      button->SetScriptHandle(m_scriptHandle);
      button->SetNotify(true, this);
      widget->SetItem(button, kPlacementOffset, false);
    } else {
      delete button;
    }
    widget->Enable(true);
    *widgets[i] = widget;
  }
  // The four widgets are added only after all of them are built.
  for (CWidget** widget : widgets) root->AddChild(*widget, false);
}

// A good line is appended and a refresh requested; a bad line changes nothing and answers false.
bool CGalleryManagerInterface::AddMedia(const char* line) {
  CMediaEntry entry;
  if (!ParseMediaLine(line, entry)) return false;
  m_media.push_back(entry);
  m_refreshPending = true;
  return true;
}

void CGalleryManagerInterface::LoadMediaFile() {
  CGameCore* core = GetGameCore();
  // Nothing is read without a valid profile name or when the profile's media file does not open.
  if (!core || !CGameCore::IsValidProfileName(core->GetProfileName().c_str())) return;
  const std::string path = core->GetProfileMediaFile(core->GetProfileName().c_str());
  win32::FILE* file = win32::fopen(path.c_str(), "r");
  if (!file) return;
  char line[kLineChunk + 2];
  int32_t damaged = 0;
  // fgets reads at most 254 characters, so a longer line arrives in several pieces and each piece
  // is parsed as a line of its own.
  for (bool first = true; win32::fgets(line, kLineChunk + 1, file); first = false) {
    // An editor's mark before the first line is no part of it.
    const char* text = line + (first ? win32::Utf8MarkLength(line) : 0);
    // Blank lines are no media and no damage.
    if (std::strspn(text, " \t\r\n") == std::strlen(text)) continue;
    // Each line that fails to parse is counted, and the total is logged once after the file is
    // closed.
    if (!AddMedia(text)) ++damaged;
  }
  win32::fclose(file);
  if (damaged)
    LogMessage("Erreur( CGalleryManagerInterface \\ LoadMediaFile ) : %d ligne(s) invalide(s) ignoree(s) dans %s !\n",
               damaged, path.c_str());
}

// Every command answers null. These mode commands do not request a refresh; the new mode shows at
// the next one.
const char* CGalleryManagerInterface::Command(const char* command, const char* argument) {
  if (!command) return nullptr;
  if (strcasecmp(command, "AddMedia") == 0) {
    if (argument) AddMedia(argument);
  } else if (strcasecmp(command, "SetBackground") == 0) {
    SetBackground(argument);
  } else if (strcasecmp(command, "FixScreenMode") == 0) {
    // No argument, or any argument but "0", fixes the mode; only "0" frees it.
    m_fixedMode = !(argument && std::strcmp(argument, "0") == 0);
  } else if (strcasecmp(command, "SetScreenMode") == 0) {
    // "1" selects the grid and any other argument the single-entry view. Without an argument the
    // mode is left as it is.
    if (argument) m_gridMode = std::strcmp(argument, "1") == 0;
  }
  return nullptr;
}

// The old background is always destroyed. The answer is true once a core exists, even if the new
// picture fails to load.
bool CGalleryManagerInterface::SetBackground(const char* file) {
  CCore* core = GetCoreInstance();
  if (!core) return false;
  if (m_background) {
    core->DestroyItem(m_background);
    m_background = nullptr;
  }
  if (CJpegItem* picture = NewPicture("JPG_CanonFOND", file ? file : "")) {
    picture->SetVisible(true);
    // The background is registered with the core, and it is destroyed through the core too, here
    // and in Destroy.
    core->RegisterItem(picture);
    m_background = picture;
  }
  return true;
}

void CGalleryManagerInterface::Clear(CWidget* widget) {
  if (!widget) return;
  widget->SetDrawn(false);
  widget->Enable(false);
  // DestroyItem removes the widget's content, which is how a thumbnail or full-screen picture is
  // released.
  widget->DestroyItem();
}

void CGalleryManagerInterface::PlayMusic(const CMediaEntry& entry) {
  if (!m_soundManager) return;
  // Any previous music under the same name is destroyed first, so only one track plays. Playback
  // starts only if the stream was created.
  m_soundManager->DestroySound(kMusic);
  if (m_soundManager->CreateStream(kMusic, entry.file, 2, false)) m_soundManager->PlaySound(kMusic, -1, false);
}

void CGalleryManagerInterface::StopMovie() {
  if (!m_moviePlaying) return;
  // m_moviePlaying guards the release, so StopMovie does nothing when no movie is up.
  m_movie.Release();
  m_moviePlaying = false;
}

bool CGalleryManagerInterface::PlayMovie(const CMediaEntry& entry) {
  CCore* core = GetCoreInstance();
  if (!core) return false;
  // Any earlier movie is released before a new one opens. An exception from Create is logged and
  // counts as failure.
  m_movie.Release();
  bool created = false;
  try {
    created = m_movie.Create("FullScreen", core->GetWindowHandle(), entry.file, -1.0f, -1.0f, 800.0f, 600.0f, true,
                             true);
  } catch (const Halvane::CMovieException& error) {
    LogMessage("Erreur( CGalleryManagerInterface \\ ShowMedia ) : %s", error.what());
  }
  if (!created) {
    m_movie.Release();
    LogMessage("Erreur( CGalleryManagerInterface \\ ShowMedia ) : video %s illisible !\n", entry.file);
    return false;
  }
  CGameCore* game = GetGameCore();
  // With subtitles on, the name is taken from the file name without folder or extension. For
  // example, "vid\\intro.hnm" loads "txt\\intro.srt".
  if (game && game->IsShowSubtitles()) {
    // "txt\<movie name>.srt"
    std::string name = entry.file;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    m_movie.LoadSubtitles(("txt\\" + name + ".srt").c_str(), 1, nullptr, nullptr);
  }
  m_movie.Play();
  m_moviePlaying = true;
  // The cursor is hidden while the movie plays; Update shows it again when the movie ends.
  core->GetCursorState().Set(false);
  return true;
}

// Every view change starts by stopping the gallery music and any movie and emptying the nine
// slots, so nothing from the previous view survives.
void CGalleryManagerInterface::ShowMedia() {
  if (m_soundManager && m_soundManager->HasSound(kMusic)) m_soundManager->DestroySound(kMusic);
  StopMovie();
  for (CWidget* widget : m_mediaWidgets) Clear(widget);
  if (m_gridMode) {
    Clear(m_fullScreen);
    // Page p shows entries p × 9 onward. For example, on page 1 of 12 entries, slots 1 to 3 get
    // entries 9 to 11 and the rest stay empty.
    for (uint32_t i = 0; i < kSlotsPerPage && m_page * kSlotsPerPage + i < m_media.size(); ++i) {
      const uint32_t index = m_page * kSlotsPerPage + i;
      CWidget* widget = m_mediaWidgets[i];
      char name[32];
      std::snprintf(name, sizeof name, "Item%u", index);
      // A thumbnail that cannot be loaded leaves its widget empty.
      if (CJpegItem* picture = NewPicture(name, m_media[index].thumbnail))
        widget->SetItem(picture, kPlacementDefault, true);
      widget->SetDrawn(true);
      widget->SetTextId(HintOfKind(m_media[index].kind));
      widget->Enable(true);
    }
    return;
  }
  // An index past the list shows nothing, while the full-screen area keeps its previous state.
  if (!m_fullScreen || m_currentMedia >= m_media.size()) return;
  m_fullScreen->SetDrawn(true);
  // The area takes clicks only when the mode is not fixed, since a click there returns to the
  // grid.
  m_fullScreen->Enable(!m_fixedMode);
  m_fullScreen->DestroyItem();
  const CMediaEntry& entry = m_media[m_currentMedia];
  switch (entry.kind) {
    case CMediaEntry::kPicture:
      if (CJpegItem* picture = NewPicture("FullScreen", entry.file))
        m_fullScreen->SetItem(picture, kPlacementDefault, true);
      break;
    case CMediaEntry::kVideo:
      // A movie that cannot be opened gives the grid back.
      if (!PlayMovie(entry)) {
        m_gridMode = true;
        m_refreshPending = true;
      }
      break;
    case CMediaEntry::kSound:
      if (CJpegItem* picture = NewPicture("FullScreen", entry.thumbnail))
        m_fullScreen->SetItem(picture, kPlacementDefault, true);
      // A sound entry shows its thumbnail full size while it plays.
      PlayMusic(entry);
      break;
    case CMediaEntry::kComics: {
      // The mouse stays where it is when this strip closes.
      CComicsInterface::s_bCenterMouse = false;
      // The strip's include script runs inside the command and may close
      // this gallery or change its list: the name is copied first.
      const std::string file = entry.file;
      const CWatch<CScreen> self(this);
      if (CCore* core = GetCoreInstance()) core->SendCommand("PlayComics", file.c_str());
      // If the gallery survived the command, the pending flag tells Update to rebuild the grid
      // once the strip is gone.
      if (self) m_comicPending = true;
      break;
    }
    default:
      break;
  }
}

// In grid mode the buttons test pages and otherwise they test entries. For example, page 0 of 10
// entries gives forward = 9 < 10, so the next page exists.
void CGalleryManagerInterface::UpdateNavigation() {
  const uint32_t count = static_cast<uint32_t>(m_media.size());
  bool back = false, forward = false;
  if (m_gridMode) {
    back = m_page != 0;
    forward = m_page * m_slotsPerPage + kSlotsPerPage < count;
  } else {
    back = m_currentMedia != 0;
    // An empty list disables both forward buttons in single-entry view.
    forward = count != 0 && m_currentMedia != count - 1;
  }
  if (m_start) m_start->Enable(back);
  if (m_previous) m_previous->Enable(back);
  if (m_next) m_next->Enable(forward);
  if (m_end) m_end->Enable(forward);
}

// The answer is the 1-based slot of a thumbnail widget, or 0 for any other widget or null.
int32_t CGalleryManagerInterface::SlotOf(CWidgetBase* widget) const {
  for (int32_t k = 0; k < 9; ++k)
    if (widget && widget == m_mediaWidgets[k]) return k + 1;
  return 0;
}

void CGalleryManagerInterface::ClickNavigation(CWidgetBase* widget) {
  const uint32_t count = static_cast<uint32_t>(m_media.size());
  if (m_gridMode) {
    if (widget == m_start) {
      m_page = 0;
    } else if (widget == m_previous) {
      if (m_page > 0) --m_page;
    } else if (widget == m_next) {
      if (m_page < count / kSlotsPerPage) ++m_page;
    } else if (widget == m_end) {
      // The last page holds the last entry. For example, 18 entries give page (18 − 1) / 9 = 1,
      // and no entries give page 0.
      m_page = count ? (count - 1) / kSlotsPerPage : 0;
    } else {
      return;
    }
    m_refreshPending = true;
    return;
  }
  if (widget == m_start) {
    m_currentMedia = 0;
    m_page = 0;
  } else if (widget == m_previous) {
    if (m_currentMedia > 0) --m_currentMedia;
    // In single-entry view the page follows the current entry, so returning to the grid shows that
    // entry's page.
    m_page = m_currentMedia / kSlotsPerPage;
  } else if (widget == m_next) {
    if (m_currentMedia + 1 < count) ++m_currentMedia;
    m_page = m_currentMedia / kSlotsPerPage;
  } else if (widget == m_end) {
    m_currentMedia = count ? count - 1 : 0;
    m_page = m_currentMedia / kSlotsPerPage;
  } else if ((widget == m_fullScreen || widget == m_root) && !m_fixedMode) {
    m_gridMode = true;
  } else {
    return;
  }
  m_refreshPending = true;
}

// Enter and leave only change the slot's frame highlight and the cursor value; clicks with
// argument 1 open, play or navigate.
void CGalleryManagerInterface::OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument) {
  const int32_t slot = SlotOf(widget);
  if (code == kWidgetEnter) {
    // The highlight frame is used only if the frame sprite has more than one frame.
    if (slot && m_frameSprites[slot - 1] && m_frameSprites[slot - 1]->GetFrameCount() > 1)
      m_frameSprites[slot - 1]->SetFrame(1);
    if (slot) m_cursor = 12;
    if (widget && widget == m_fullScreen) m_cursor = 9;
    return;
  }
  if (code == kWidgetLeave) {
    m_cursor = kDefaultCursor;
    if (slot && m_frameSprites[slot - 1] && m_frameSprites[slot - 1]->GetFrameCount() >= 1)
      m_frameSprites[slot - 1]->SetFrame(0);
    return;
  }
  if (code != kWidgetClick || argument != 1) return;
  // For slot 0 this wraps to a huge index, but the slot test below keeps it from being used.
  const uint32_t index = m_page * kSlotsPerPage + uint32_t(slot) - 1;
  if (slot && index < m_media.size()) {
    const CMediaEntry& entry = m_media[index];
    // A sound plays straight from the grid without leaving it. Other kinds open in single-entry
    // view only when the mode is not fixed.
    if (entry.kind == CMediaEntry::kSound) {
      PlayMusic(entry);
    } else if (!m_fixedMode) {
      m_gridMode = false;
      m_currentMedia = index;
      m_refreshPending = true;
    }
  }
  CGameInterface* game = m_hud.GetRoot();
  // The back-to-game button belongs to the loaned HUD. It resumes the music paused in Create and
  // replaces the gallery with the "Menus" screen.
  if (game && widget && widget == game->GetBackToGame()) {
    // Back to the menus, with the ambient music.
    CCore* core = GetCoreInstance();
    if (core && core->GetMusicManager()) core->GetMusicManager()->ResumeMusic();
    if (core) {
      core->CloseTopScreen();
      core->CreateScreen("Menus");
    }
  }
  // Every click ends here, so the navigation buttons and the full-screen area are handled after
  // the tests above.
  ClickNavigation(widget);
}

void CGalleryManagerInterface::Update(int32_t ms) {
  CCore* core = GetCoreInstance();
  if (m_moviePlaying) {
    CGameCore* game = GetGameCore();
    // The skip key stops the movie, and the state test that follows then handles it like a movie
    // that ended.
    if (game && game->SkipKeyPressed()) m_movie.Stop();
    if (m_movie.GetState() != CMovieItem::kPlaying) {
      // The movie has ended or was stopped: back to the grid.
      StopMovie();
      m_gridMode = true;
      m_refreshPending = true;
      if (core) core->GetCursorState().Set(true);
    } else {
      m_movie.Update(ms);
    }
  }
  // Its scripts may close this screen: nothing more when they did.
  const CWatch<CScreen> self(this);
  CInterface::Update(ms);
  if (!self) return;
  if (core) core->SetCurCursor(m_cursor);
  // The pending flag is read before ShowMedia, so a strip opened by this very refresh is not taken
  // as already closed.
  const bool comicOpen = m_comicPending;
  if (m_refreshPending) {
    m_refreshPending = false;
    ShowMedia();
    // ShowMedia can close the gallery through a strip's script, so the watch is checked again
    // before members are used.
    if (!self) return;
    UpdateNavigation();
  }
  // A strip opened by this update is only queued: the gallery is updated
  // again once the strip has closed.
  if (comicOpen && core && core->GetActiveInterface() == this) {
    // The strip has closed: back to the grid.
    m_gridMode = true;
    m_refreshPending = true;
    m_comicPending = false;
    ShowMedia();
    if (!self) return;
    UpdateNavigation();
  }
  // The interface script is updated last, after this frame's view changes.
  if (m_scriptManager && m_scriptHandle != -1) m_scriptManager->ScriptUpdate(m_scriptHandle, uint32_t(ms));
}

// The background and the back picture are painted first, under the movie or the widgets.
void CGalleryManagerInterface::Draw() {
  if (m_background) m_background->OnPaint();
  if (m_backPicture) m_backPicture->OnPaint();
  // A playing movie is all there is to see.
  if (m_moviePlaying) {
    if (m_movie.GetState() == CMovieItem::kPlaying) m_movie.OnPaint();
    return;
  }
  CInterface::Draw();
}

void CGalleryManagerInterface::PreRefresh() {
  CInterface::PreRefresh();
  // The movie takes part in the refresh passes only while it is flagged as playing.
  if (m_moviePlaying) m_movie.PreRefresh();
}

void CGalleryManagerInterface::Refresh() {
  CInterface::Refresh();
  if (m_moviePlaying) m_movie.Refresh();
}

void CGalleryManagerInterface::Destroy() {
  if (m_created) {
    m_created = false;
    // The gallery music is destroyed once, on the first Destroy after a creation.
    if (m_soundManager) m_soundManager->DestroySound(kMusic);
  }
  // The heads-up windows go back before the root container deletes its
  // widgets.
  m_hud.Return(dynamic_cast<CWidgetContainer*>(m_root), true);
  StopMovie();
  // The widgets, with their thumbnails and frame sprites, belong to the root.
  for (int32_t k = 0; k < 9; ++k) {
    // These pointers are only cleared, since the base Destroy deletes the widgets and the items
    // they own.
    m_mediaWidgets[k] = m_frameWidgets[k] = nullptr;
    m_frameSprites[k] = nullptr;
  }
  m_fullScreen = m_start = m_previous = m_next = m_end = nullptr;
  // The back picture belongs to no widget, so it is deleted here.
  delete m_backPicture;
  m_backPicture = nullptr;
  if (m_background) {
    if (CCore* core = GetCoreInstance()) core->DestroyItem(m_background);
    m_background = nullptr;
  }
  CInterface::Destroy();
}
