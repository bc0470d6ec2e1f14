// The sprite item: a plain sprite drawn on the screen or a sprite-world
// animation drawn on the faces of the scene's panorama, played as named
// states of up to three parts (start once, loop N times or forever, end
// once). Scripts play, continue, pause and stop states; the automaton
// chains them; random tics make partner sprites of one family play short
// states. The item notifies its scene's script at part ends, reacts to the
// mouse, follows a 3D anchor, plays a sound set per state and keeps its
// state per decor, restored when it is shown again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/frame.h"
#include "engine/base/watch.h"
#include "engine/base/vector.h"
#include "engine/items/items_seams.h"
#include "engine/items/spw.h"
#include "engine/items/spw_automata.h"
#include "engine/render/spr.h"
#include "engine/scene3d/animation_track.h"
#include "engine/world/item.h"
#include "engine/world/scene_items.h"

// A random partner animation of a looping state.
struct CSpwTicRecord {
  // First character: the partner's member code; from the third: its state.
  std::string partner;
  std::string state;
  int32_t probability = 0;
  int32_t period = 0;
  int32_t lastTime = -1;
};

// What a scene file (or a script) describes of a sprite item.
struct CSpwItemDescription {
  // A tic in progress forgets the records that go with the description.
  ~CSpwItemDescription();
  std::string name;
  std::string file;
  CSpwStateTable states;
  std::string defaultState;
  uint8_t hover = 0;
  int32_t cursorKind = 0;
  std::vector<CSpwTicRecord> tics;
};

// The scene's record and every item made from it, the copies of those
// included, hold one description together: the tics' last times are one for
// them all, and the description lives while any of them does.
using CSpwItemDescriptionRef = std::shared_ptr<CSpwItemDescription>;

class CSpwItem;

// The tics in progress, by partner family, member and tic state.
class CSpwTicManager {
 public:
  struct Entry {
    CSpwTicRecord* record = nullptr;
    std::string savedState;
  };

  bool StartTic(CSpwItem* initiator, int32_t time);
  bool EndTic(CSpwItem* item, int32_t time);
  bool CanUpdate(CSpwItem* item) const;
  void Reset() { m_table.clear(); }
  // The records of a description that goes away: the tics they started
  // still end, without a record to restart the period of.
  void ForgetRecords(const std::vector<CSpwTicRecord>& records);
  void SetLastStep(bool last) { m_lastStep = last; }
  bool IsLastStep() const { return m_lastStep; }
  const std::map<std::string, Entry>& GetTable() const { return m_table; }

 private:
  std::map<std::string, Entry> m_table;
  bool m_lastStep = true;
};

extern CSpwTicManager g_SpwTicManager;

// To its scene the item is a sprite: sorted by the distance of its anchor,
// drawn onto the panorama faces (sprite worlds) or flat on the screen.
class CSpwItem : public CItem, public ISpriteSceneItem {
 public:
  CSpwItem();
  ~CSpwItem() override;

  static bool RegisterLoader();
  // A scene file's record: the data is a new CSpwItemDescriptionRef, which
  // the destroyer deletes.
  static bool Loader(int32_t file, void** data);
  static CItem* Creater(void* data, CScene* scene);
  static void Destroyer(void* data, CScene* scene);

  virtual bool Create(const char* name, const char* file, int32_t period);
  // Script-made sprites and animated cursors; null when the file does not
  // load (the caller deletes the item).
  CSpwItem* CreateSprite(const char* name, const char* file, bool hover, int32_t cursorKind, int32_t period,
                         CScene* scene);
  // An instance sharing this item's sprite, sounds and description (so its
  // tics), with its own states, that belongs to the scene given (null: to
  // none, as cursors). The sprite and the description stay while any of the
  // items lives.
  CSpwItem* Clone(const char* name, CScene* scene) const;

  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  void PrePaint() override { UpdateZones(); }
  // The panorama a sprite world draws onto, or the scene item of a plain
  // sprite; null when the scene has none or deletes it.
  void SetSceneItem(CItem* item) override;
  bool HasSceneItem() const override;
  // A run-time copy that its scene drops: it belongs to no scene any more.
  void LeaveScene() override;
  void UpdateZones();
  void SetPosition(float x, float y) override;
  void SetVisible(bool show) override;
  virtual bool HitTest(int32_t x, int32_t y);
  virtual int32_t SetStatePlayType(const char* state, int32_t part);

  // Leaving a state stops its sounds, and each stop tells the scene's
  // script at once (StopAnim tells the state's own notifications too), as
  // does hiding the item (SetVisible) and an event that moves its automaton
  // (SetAnimEvent). The script may end the scene or destroy the item: these
  // read nothing of it afterwards, answer as for a missing item (false, -1),
  // and a caller that reads the item afterwards watches it.
  bool PlayAnim(const char* state, int32_t frame, bool resetLoops) override;
  bool PlayAnimNoTimeReset(const char* state, int32_t frame, bool resetLoops) override;
  bool ContinueAnim(const char* state);
  int32_t StopAnim() override;
  int32_t PauseAnim();
  void SetPaused(bool paused) override { m_paused = paused; }
  bool IsPaused() const { return m_paused != 0; }
  int32_t GetCurrentFrame() const;
  int32_t GetStateFrame(const char* state, int32_t part) const;
  void SetAnimEvent(const char* event, const char* scriptText);
  void SetTransparence(int32_t level) { m_transparency = level; }
  void SetTransparence255(int32_t level) { m_transparency255 = level; }
  int32_t GetTransparence() const { return m_transparency; }
  int32_t GetTransparence255() const { return m_transparency255; }
  const CSoundEntity* GetStateSoundSet(const char* state) const;
  void ResetAutomaton();

  // Anchor and state memory.
  bool InitAnchor();
  bool SetDummyFrame(const char* node);
  bool SetFakeFrame(int32_t depth);
  void ProjectToScreen(int32_t& x, int32_t& y) const;
  void GetStateKey(std::string& family, std::string& member) const;
  std::string GetStateKey() const override { return m_family + m_member; }
  void SaveAnimState(CSpwStateMemory* memory);
  bool RestoreAnimState(CSpwStateMemory* memory);

  // The scene's side: the decor's state memory, and the 3D sound
  // parameters of a state as the sprite's point of that name.
  bool IsFlat() const override { return m_kind == 1; }
  CFrame* GetSpriteFrame() override { return &m_anchorFrame; }
  void SaveAnimState(CDecor& decor) override;
  void RestoreAnimState(CDecor& decor) override;
  const void* FindPoint(const char* name) override;
  // A plain sprite's drawn rectangle of its current frame at its pixel
  // position (the core draws cursors with it); false for a sprite world.
  bool GetZone(SprZone& zone) const;
  // The same with the sprite's corner at (x, y) pixels wherever it stands.
  bool GetZoneAt(int32_t x, int32_t y, SprZone& zone) const;

  // Reading the item's state.
  bool HasState() const { return m_hasState != 0; }
  const std::string& GetCurrentStateName() const;
  CSpwStateRecord* GetCurrentState();
  const CSpwStateTable* GetStateTable() const { return m_states; }
  const std::vector<CSpwTicRecord>* GetTics() const { return m_tics; }
  const std::string& GetFamilyCode() const { return m_family; }
  const std::string& GetMemberCode() const { return m_member; }
  std::string GetSpriteBaseName() const;
  const C3DVector& GetAnchorPosition() const { return m_anchorPosition; }
  CFrame& GetAnchorFrame() { return m_anchorFrame; }
  int32_t GetFrameCount() const { return m_frameCount; }
  int32_t GetFramePeriod() const { return m_period; }
  void SetFramePeriod(int32_t ms) { m_period = ms; }
  // What the player may do with the sprite, as bits: 1 take, 2 examine,
  // 4 act, 8 talk. One bit alone chooses the hover cursor.
  int32_t GetBehaviour() const { return m_cursorKind; }
  void SetBehaviour(int32_t behaviour);
  bool IsSpriteWorld() const { return m_kind == 0; }
  CSpw* GetSpriteWorld() const { return m_world.get(); }
  CSpr* GetSprite() const { return m_sprite.get(); }
  CScene* GetScene() const { return m_scene; }
  bool IsClone() const { return m_clone != 0; }

  static void SetFPS(int8_t fps) { s_fps = fps; }
  static int8_t GetFPS() { return s_fps; }
  static void EnableSprites(bool on) { s_spritesEnabled = on; }
  static bool AreSpritesEnabled() { return s_spritesEnabled; }

 private:
  void TakeDescription(CSpwItemDescriptionRef description, CScene* scene);
  // The functions below that may run a script (a state's notification, a
  // pending script, a tic's action, the stop of a state's sounds, of which
  // each sound stopped is told to the scene's script) answer whether this
  // item still lives: the script may end its scene or destroy it. A caller
  // that gets false reads nothing more of the item and stops too.
  bool Notify(const std::string& state, bool start, bool loop, bool end);
  void LeaveState() { m_hasState = 0; }
  bool PlayDefaultOrLeave();
  bool StepFrames(int32_t ticTime);
  bool EndOfPart(int32_t ticTime);
  bool AutomatonStep(bool start, bool loop, bool end);
  void EvaluateAnchor();
  bool StopStateSound(const CSpwStateRecord& record) { return StopSoundSet(record.soundSet); }
  // The set is held across its stop: the script may delete the record.
  bool StopSoundSet(std::shared_ptr<CSoundEntity> set);
  void HandleMouse();
  // The plain sprite's top-left corner in screen pixels; (0, 0) until placed.
  void PixelPosition(int32_t& x, int32_t& y) const;
  CSpwStateMemory* DecorMemory() const;
  // The first state in name order with the default flag becomes current.
  bool SelectDefaultState();

  const std::vector<CSpwTicRecord>* m_tics = nullptr;
  C3DVector m_anchorPosition;
  int32_t m_kind = 1;
  // Shared with the copies made by Clone.
  std::shared_ptr<CSpw> m_world;
  std::shared_ptr<CSpr> m_sprite;
  int32_t m_frameCount = 0;
  int32_t m_period = 0;
  int32_t m_countdown = -1;
  uint8_t m_hover = 0;
  uint8_t m_paused = 0;
  int32_t m_cursorKind = 0;
  uint8_t m_firstStep = 1;
  CSpwStateTable* m_states = nullptr;
  CSpwStateTable::iterator m_current;
  uint8_t m_hasState = 0;
  CFrame m_anchorFrame;
  CAnimationTrack m_dummyTrack;
  // The scene that built the item (its records or its item cache own it),
  // or the scene a script's copy was made in; null for cursors and
  // scene-less items, and once the scene is gone.
  CWatch<CScene> m_scene;
  // The panorama this item's sprite world draws onto; the copies sharing
  // the sprite world each have their own. Null once it is deleted.
  CWatch<CWarpItem> m_panorama;
  uint8_t m_hasAutomaton = 0;
  std::string m_pendingEvent;
  std::string m_pendingScript;
  uint8_t m_scriptArmed = 0;
  CSpwAnimationAutomata m_automaton;
  CSpwAnimationAutomataState m_cursor;
  uint8_t m_positioned = 0;
  int32_t m_transparency = 31;
  int32_t m_transparency255 = 255;
  uint8_t m_clone = 0;
  CSpwItemDescriptionRef m_description;
  // A copy's own state table.
  std::unique_ptr<CSpwStateTable> m_ownStates;
  std::string m_family, m_member;

  static int8_t s_fps;
  static bool s_spritesEnabled;
};
