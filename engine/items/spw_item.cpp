/*
 * Plays a sprite (CSpr) or sprite-world (CSpw) file as named states, each a start, loop or end run
 * of frames with optional script notifications. Loader reads a binary description of states, tic
 * records and a default state. Creater and CreateSprite load the automaton, the picture file and
 * the description, in that order, then find the anchor. Each Update asks the global tic manager
 * whether the item may run, then StepFrames advances frames by elapsed time, and EndOfPart chooses
 * what follows a finished part: the state's own next part, a tic, the automaton, the default state
 * or no state. Scripts reached from notifications, sounds and clicks may destroy the item, so
 * those paths watch it with CWatch and return false once it is gone.
 */
#include "engine/items/spw_item.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

#include "engine/audio/sound_entity.h"
#include "engine/base/log.h"
#include "engine/base/watch.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/matrix.h"
#include "engine/render/debug_draw3d.h"
#include "engine/render/display.h"
#include "engine/render/render_state.h"
#include "engine/world/scene.h"
#include "engine/script/script_manager.h"
#include "engine/world/decor.h"

// One table of running tics shared by every sprite item, keyed by family, member and state.
// Descriptions clear their pointers out of it when they are destroyed.
CSpwTicManager g_SpwTicManager;

// Sets the frame period Creater uses. A value of 0 or below falls back to 15.
int8_t CSpwItem::s_fps = 15;
// When false, Update ends this sprite's hover and HandleMouse ignores the mouse.
bool CSpwItem::s_spritesEnabled = true;

namespace {

// Guards a frame step loop against an absurd elapsed time (a clock that
// jumped): past this many steps the countdown is given up.
constexpr int32_t kMaxStepsPerUpdate = 1 << 20;

// Both separators count. "dir\\abcd.spw" gives "abcd".
std::string BaseName(const std::string& file) {
  const size_t slash = file.find_last_of("\\/");
  std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.erase(dot);
  return base;
}

bool IsSpriteWorldFile(const std::string& file) {
  const size_t dot = file.find_last_of('.');
  // The extension is compared without case, so ".spw" matches; a name with no dot never does.
  return dot != std::string::npos && strcasecmp(file.c_str() + dot, ".SPW") == 0;
}

// The first and last frames of a part (1 start, 2 loop, 3 end).
void PartRange(const CSpwStateRecord& r, int32_t part, int32_t& first, int32_t& last) {
  switch (part) {
    case 1: first = r.startFirst, last = r.startLast; return;
    case 2: first = r.loopFirst, last = r.loopLast; return;
    case 3: first = r.endFirst, last = r.endLast; return;
    // Part 0, or any number outside 1..3, reads as frames 0..0.
    default: first = last = 0;
  }
}

// Priority is start, then loop, then end; 0 means the state has no part to play.
int32_t FirstPart(const CSpwStateRecord& r) {
  if (r.hasStartPart) return 1;
  if (r.hasLoopPart) return 2;
  if (r.hasEndPart) return 3;
  return 0;
}

// Game time in seconds, as integer milliseconds.
int32_t Now() { return int32_t(GetItemsHost()->GetGameTime() * 1000.0); }

// Whether the frame stepped to lies past the part being played: its last
// frame passed, or the sprite's frames ran out.
bool PartOver(const CSpwStateRecord& r, int32_t frameCount) {
  int32_t first, last;
  PartRange(r, r.playPart, first, last);
  // The unsigned comparison makes a last frame of -1 read as the largest value, so such a part
  // ends only when the sprite's frames run out. With 10 frames and a loop of 0..-1, frame 10 is
  // over.
  return uint32_t(r.currentFrame) > uint32_t(last) || uint32_t(r.currentFrame) >= uint32_t(frameCount);
}

// The step a state takes by itself once the part that ended (1 start, 2
// loop, 3 end) was told: a loop with passes left, or endless, goes back to
// its first frame; after the start part the state goes on with its loop
// part, else its end part; after a loop's last pass with its end part.
// With an automaton only the loop's passes are the state's own. False when
// the state has no part of its own to go on with: a tic, the automaton,
// the default state or leaving the state follows.
bool GoOnAfterPart(CSpwStateRecord& r, int32_t ended, bool automaton) {
  // Example with loopCount 3: EndOfPart counts the pass first, so passes 1 and 2 come back here
  // and go round again, and at 3 the loop is done.
  if (ended == 2 && (r.loopCount == -1 || r.loopsDone < r.loopCount)) {
    r.currentFrame = r.loopFirst;
    return true;
  }
  if (automaton) return false;
  if (ended == 1 && r.hasLoopPart) {
    r.loopsDone = 0;
    r.currentFrame = r.loopFirst;
    r.playPart = 2;
    return true;
  }
  // A start part without a loop, or a finished loop, goes on to the end part; an end part never
  // restarts itself.
  if (ended != 3 && r.hasEndPart) {
    r.currentFrame = r.endFirst;
    r.playPart = 3;
    return true;
  }
  return false;
}

}  // namespace

// ---- Tic manager ---------------------------------------------------------------------

bool CSpwTicManager::StartTic(CSpwItem* initiator, int32_t t) {
  // m_lastStep is true only on the frame step that brings the countdown back to 0 or above, so
  // tics start and end once per catch-up burst.
  if (!m_lastStep || !initiator || !initiator->HasState() || !initiator->GetTics()) return false;
  const std::string& current = initiator->GetCurrentStateName();
  std::vector<CSpwTicRecord*> candidates;
  for (const CSpwTicRecord& constRecord : *initiator->GetTics()) {
    // The tic list is handed out const, but its timing field is updated here.
    auto& record = const_cast<CSpwTicRecord&>(constRecord);
    if (record.state != current) continue;
    // The first visit starts the period clock instead of firing.
    if (record.lastTime == -1) record.lastTime = t;
    // The unsigned difference survives a wrapped clock. Example: period 5000, lastTime 1000, t
    // 6500 gives 5500, so the tic is eligible. The draw is 0..100, so probability 100 always
    // passes and 0 passes only on a draw of 0.
    if (uint32_t(t) - uint32_t(record.lastTime) >= uint32_t(record.period)) {
      const int32_t draw = std::rand() % 101;
      if (record.probability >= draw) candidates.push_back(&record);
    }
  }
  if (candidates.empty()) return false;
  // Each eligible record has the same chance.
  CSpwTicRecord* chosen = candidates[size_t(std::rand()) % candidates.size()];
  const std::string family = initiator->GetFamilyCode();
  // The first character of the partner text is the member code, and the state starts at the third.
  // For example, "b Wave" gives member "b" and state "Wave".
  const std::string member = chosen->partner.substr(0, 1);
  const std::string state = chosen->partner.size() > 2 ? chosen->partner.substr(2) : std::string();
  CItemSceneHost* scenes = GetItemSceneHost();
  CScene* scene = scenes->GetCurScene();
  CSpwItem* partner = nullptr;
  // The first item in the scene with the same two-letter family, the same fourth character and
  // that state wins; the initiator itself can match.
  for (CSpwItem* item : scenes->GetSpwItems(scene)) {
    const std::string base = item->GetSpriteBaseName();
    const std::string itemFamily = base.substr(0, std::min<size_t>(2, base.size()));
    const std::string itemMember = base.size() > 3 ? base.substr(3, 1) : std::string();
    if (itemFamily == family && itemMember == member && item->GetStateTable() &&
        item->GetStateTable()->count(state)) {
      partner = item;
      break;
    }
  }
  if (!partner) return false;
  // Keyed by the partner's codes and the tic state, so EndTic finds the entry when the partner
  // ends that state. savedState is the initiator's state name, which the partner plays on return.
  m_table[family + member + state] = Entry{chosen, current};
  // The partner's pause stops its state's sounds, whose script may end the
  // scene or destroy the partner (or the initiator, which the caller
  // watches): what follows reads only what still lives, and the scene is
  // told while it is still the current one.
  const CWatch<CItem> partnerLives(partner);
  const CWatch<CScene> sceneLives(scene);
  partner->PauseAnim();
  if (partnerLives) partner->PlayAnimNoTimeReset(state.c_str(), -1, true);
  const bool stillCurrent = sceneLives && sceneLives == scenes->GetCurScene();
  const int32_t handle = stillCurrent ? scenes->GetSceneScriptHandle(sceneLives) : -1;
  if (handle != -1)
    if (CScriptManager* scripts = GetItemsHost()->GetScriptManager())
      scripts->ActionNotifyScript(handle, (family + member + " " + state).c_str(), "StartTic", nullptr, 0);
  return true;
}

bool CSpwTicManager::EndTic(CSpwItem* item, int32_t t) {
  if (!m_lastStep || !item || !item->HasState()) return false;
  auto it = m_table.find(item->GetFamilyCode() + item->GetMemberCode() + item->GetCurrentStateName());
  if (it == m_table.end()) return false;
  // The record is null when its description died since the tic started. Otherwise the period
  // restarts from the end of the tic.
  if (it->second.record) it->second.record->lastTime = t;
  // Copied before the erase removes the entry.
  const std::string saved = it->second.savedState;
  m_table.erase(it);
  // The pause's sound stops may destroy the item; the caller watches it.
  const CWatch<CItem> lives(item);
  item->PauseAnim();
  if (lives) item->PlayAnimNoTimeReset(saved.c_str(), -1, false);
  return true;
}

void CSpwTicManager::ForgetRecords(const std::vector<CSpwTicRecord>& records) {
  if (records.empty()) return;
  // std::less gives a total order even for pointers into different arrays; every entry pointing
  // into the dying vector is cleared.
  const CSpwTicRecord* first = records.data();
  const CSpwTicRecord* end = first + records.size();
  for (auto& [key, entry] : m_table)
    if (std::less_equal<>()(first, entry.record) && std::less<>()(entry.record, end)) entry.record = nullptr;
}

CSpwItemDescription::~CSpwItemDescription() { g_SpwTicManager.ForgetRecords(tics); }

bool CSpwTicManager::CanUpdate(CSpwItem* item) const {
  if (!item || !item->HasState()) return true;
  const std::string& current = item->GetCurrentStateName();
  auto it = m_table.find(item->GetFamilyCode() + item->GetMemberCode() + current);
  // An item is held only when the entry under its current state saved that same state name. Items
  // with no entry, or no state, always update.
  return it == m_table.end() || it->second.savedState != current;
}

// ---- Loading and creation ----------------------------------------------------------------

CSpwItem::CSpwItem() : CItem(kItemSpw) {}

// Release runs here so the sounds of an original are destroyed before its members go.
CSpwItem::~CSpwItem() { Release(); }

bool CSpwItem::RegisterLoader() { return CItem::AddLoader("CSpwItem", Loader, Creater, Destroyer, 0); }

// The layout is: name, file, state count (4 bytes), hover (1 byte), cursor kind (4). Each state
// then has its name, 4 flag bytes, 7 ints (start first/last, loop first/last, loop count, end
// first/last), 3 notify bytes, its sound set, a tic count and that many tics (partner,
// probability, period). The default state name comes last.
bool CSpwItem::Loader(int32_t file, void** data) {
  auto d = std::make_shared<CSpwItemDescription>();
  ReadItemString(file, d->name);
  ReadItemString(file, d->file);
  int32_t count = 0;
  ReadItemBytes(file, &count, 4);
  ReadItemBytes(file, &d->hover, 1);
  ReadItemBytes(file, &d->cursorKind, 4);
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    CSpwStateRecord r;
    uint8_t flags[4] = {};
    int32_t ints[7] = {};
    uint8_t notify[3] = {};
    ReadItemString(file, name);
    // Short-circuit: after one failed read the later pieces of this record are not read.
    const bool whole = ReadItemBytes(file, flags, 4) && ReadItemBytes(file, ints, 28) && ReadItemBytes(file, notify, 3);
    r.isDefault = flags[0], r.hasStartPart = flags[1], r.hasLoopPart = flags[2], r.hasEndPart = flags[3];
    r.startFirst = ints[0], r.startLast = ints[1], r.loopFirst = ints[2], r.loopLast = ints[3];
    r.loopCount = ints[4], r.endFirst = ints[5], r.endLast = ints[6];
    r.notifyStart = notify[0], r.notifyLoop = notify[1], r.notifyEnd = notify[2];
    r.soundSet = std::make_shared<CSoundEntity>();
    r.soundSet->Load(file);
    int32_t tics = 0;
    ReadItemBytes(file, &tics, 4);
    // A count beyond what the file can hold ends the record.
    if (!whole || tics < 0 || tics > 4096) {
      LogMessage("Erreur( CSpwItem \\ Loader ) : Enregistrement de %s tronque !\n", d->name.c_str());
      d->states[name] = r;
      break;
    }
    for (int32_t k = 0; k < tics; ++k) {
      CSpwTicRecord tic;
      ReadItemString(file, tic.partner);
      ReadItemBytes(file, &tic.probability, 4);
      ReadItemBytes(file, &tic.period, 4);
      // StartTic compares this name with the item's current state.
      tic.state = name;
      d->tics.push_back(tic);
    }
    // A repeated state name replaces the earlier record.
    d->states[name] = r;
  }
  ReadItemString(file, d->defaultState);
  *data = new CSpwItemDescriptionRef(std::move(d));
  return true;
}

void CSpwItem::Destroyer(void* data, CScene*) { delete static_cast<CSpwItemDescriptionRef*>(data); }

CItem* CSpwItem::Creater(void* data, CScene* scene) {
  auto* ref = static_cast<CSpwItemDescriptionRef*>(data);
  if (!ref || !*ref || !scene) return nullptr;
  const CSpwItemDescriptionRef& d = *ref;
  auto* item = new (std::nothrow) CSpwItem();
  if (!item) return nullptr;
  // Runs before TakeDescription so the default name and records it writes are seen. They are
  // written into the shared description, so each item created from it parses again into the same
  // records.
  item->m_hasAutomaton = LoadSpwAutomaton(d->file, d->states, d->defaultState, item->m_automaton,
                                          item->m_cursor, item, items::GetFileManager());
  // 15 fps gives int(1/15 × 1000) = 66 ms per frame.
  const int32_t period = int32_t(1.0 / double(s_fps > 0 ? s_fps : 15) * 1000.0);
  if (!item->Create(d->name.c_str(), d->file.c_str(), period)) {
    delete item;
    return nullptr;
  }
  item->SetSceneItem(GetItemSceneHost()->GetPanoramaItem(scene));
  item->m_scene = scene;
  item->TakeDescription(d, scene);
  const std::string base = BaseName(d->file);
  // "abcd" gives family "ab" and member "d"; "abc" gives an empty member.
  item->m_family = base.substr(0, std::min<size_t>(2, base.size()));
  item->m_member = base.size() > 3 ? base.substr(3, 1) : std::string();
  item->InitAnchor();
  if (item->m_cursorKind != 0) item->SetNotify(true, scene);
  // The anchor is evaluated only when TakeDescription found the default state.
  if (item->m_hasState) item->EvaluateAnchor();
  return item;
}

void CSpwItem::SetSceneItem(CItem* item) {
  // Anything but a panorama casts to null; the sprite-world is retargeted and the plain sprite
  // keeps the item as given.
  m_panorama = dynamic_cast<CWarpItem*>(item);
  if (m_world) m_world->SetTarget(m_panorama);
  if (m_sprite) m_sprite->SetSceneItem(item);
}

bool CSpwItem::HasSceneItem() const { return m_panorama || (m_sprite && m_sprite->GetSceneItem()); }

void CSpwItem::LeaveScene() {
  SetSceneItem(nullptr);
  m_scene = nullptr;
}

void CSpwItem::TakeDescription(CSpwItemDescriptionRef d, CScene* scene) {
  CItemSceneHost* scenes = GetItemSceneHost();
  if (scene) SetScriptHandle(scenes->GetSceneScriptHandle(scene));
  // Points into the description, which is kept alive by m_description at the end.
  m_states = &d->states;
  m_tics = &d->tics;
  auto it = m_states->find(d->defaultState);
  if (it != m_states->end()) {
    m_current = it;
    m_hasState = 1;
    // The default starts at the first frame of its first part, with no sound stop and no save.
    it->second.playPart = FirstPart(it->second);
    int32_t first, last;
    PartRange(it->second, it->second.playPart, first, last);
    it->second.currentFrame = first;
  }
  m_hover = d->hover;
  m_cursorKind = d->cursorKind;
  CSoundManagerEx* sounds = scene ? scenes->GetDecorSoundManager(scene) : nullptr;
  for (auto& [name, record] : *m_states) {
    if (sounds && record.soundSet) {
      // Sounds are created only when the scene has a decor sound manager.
      record.soundSet->CreateSounds(sounds);
      record.soundSet->Bind();
    }
    // Needs Create first for m_frameCount. With 10 frames, a loop ending at -1 becomes 0..10 and
    // ends when frame 10 is reached.
    if (record.loopLast == -1) record.loopLast = m_frameCount;
  }
  // Moved last because d is read above.
  m_description = std::move(d);
}

bool CSpwItem::Create(const char* name, const char* file, int32_t period) {
  if (!file || !*file) return false;
  // ".spw" files play through CSpw (kind 0), and every other file through CSpr (kind 1).
  if (IsSpriteWorldFile(file)) {
    m_kind = 0;
    m_world = std::make_shared<CSpw>();
    if (!m_world->Load(file)) return false;
    m_frameCount = m_world->GetFrameCount();
  } else {
    m_kind = 1;
    m_sprite = std::make_shared<CSpr>();
    if (!m_sprite->Load(file)) return false;
    m_frameCount = m_sprite->GetFrameCount();
  }
  m_period = period != 0 ? period : 0;
  // -1 makes the next StepFrames start from a full period.
  m_countdown = -1;
  // Init takes the item's current position and size fields.
  return CItem::Init(name, m_x, m_y, m_width, m_height);
}

CSpwItem* CSpwItem::CreateSprite(const char* name, const char* file, bool hover, int32_t cursorKind,
                                 int32_t period, CScene* scene) {
  if (!Create(name, file, period)) return nullptr;
  m_scene = scene;
  SetSceneItem(scene ? GetItemSceneHost()->GetPanoramaItem(scene) : nullptr);
  // A script-made sprite gets a fresh description. Its states come only from an automaton file;
  // without one it has no states and no state to play.
  auto d = std::make_shared<CSpwItemDescription>();
  d->name = name ? name : "";
  d->file = file;
  d->hover = hover ? 1 : 0;
  d->cursorKind = cursorKind;
  m_hasAutomaton = LoadSpwAutomaton(d->file, d->states, d->defaultState, m_automaton, m_cursor, this,
                                    items::GetFileManager());
  TakeDescription(std::move(d), scene);
  InitAnchor();
  // Mouse notification needs a scene.
  if (scene && m_cursorKind != 0) SetNotify(true, scene);
  if (m_hasState) EvaluateAnchor();
  return this;
}

CSpwItem* CSpwItem::Clone(const char* name, CScene* scene) const {
  auto* copy = new CSpwItem();
  copy->m_anchorPosition = m_anchorPosition;
  copy->m_kind = m_kind;
  // The picture and description are shared; the automaton is copied and the cursor rebound into
  // the copy so its state pointers refer to the copy's map.
  copy->m_world = m_world;
  copy->m_sprite = m_sprite;
  copy->m_frameCount = m_frameCount;
  copy->m_period = m_period;
  copy->m_countdown = m_countdown;
  copy->m_hover = m_hover;
  copy->m_paused = m_paused;
  copy->m_cursorKind = m_cursorKind;
  copy->m_firstStep = m_firstStep;
  copy->m_anchorFrame = m_anchorFrame;
  copy->m_dummyTrack = m_dummyTrack;
  copy->m_scene = scene;
  copy->m_hasAutomaton = m_hasAutomaton;
  copy->m_pendingEvent = m_pendingEvent;
  copy->m_pendingScript = m_pendingScript;
  copy->m_scriptArmed = m_scriptArmed;
  copy->m_automaton = m_automaton;
  copy->m_cursor.BindCopy(m_cursor, &copy->m_automaton);
  copy->m_cursor.SetOwner(copy);
  copy->m_positioned = m_positioned;
  copy->m_transparency = m_transparency;
  copy->m_transparency255 = m_transparency255;
  // Marks the copy so Release leaves the shared sounds alone.
  copy->m_clone = 1;
  // The copy's own states as they stand (sharing their sound sets); the
  // description, and with it the tics, is this item's.
  copy->m_description = m_description;
  if (m_states) {
    // The copy's own table lets it step frames without moving the original's records.
    copy->m_ownStates = std::make_unique<CSpwStateTable>(*m_states);
    copy->m_states = copy->m_ownStates.get();
  }
  copy->m_tics = m_tics;
  if (m_hasState) {
    // m_current is found again by name in the copy's table.
    copy->m_current = copy->m_states->find(m_current->first);
    copy->m_hasState = copy->m_current != copy->m_states->end();
  }
  // A copy made while this item's part ends (from the part's notification)
  // stands past the part, where at the sprite's last frame it would never
  // step again: it takes the step this item takes next. When that step is
  // not the state's own the copy leaves the state, as an item told of its
  // state's end does; under an automaton, whose choice the next state is,
  // it is left as it is.
  if (copy->m_hasState) {
    CSpwStateRecord& r = copy->m_current->second;
    if (r.playPart != 0 && PartOver(r, m_frameCount) && !GoOnAfterPart(r, r.playPart, m_hasAutomaton) &&
        !m_hasAutomaton)
      copy->m_hasState = 0;
  }
  copy->m_family = m_family;
  copy->m_member = m_member;
  copy->m_scriptHandle = m_scriptHandle;
  copy->m_notify = m_notify;
  copy->m_userData = m_userData;
  copy->m_visible = m_visible;
  copy->m_enabled = m_enabled;
  copy->SetSceneItem(scene ? GetItemSceneHost()->GetPanoramaItem(scene) : nullptr);
  copy->CItem::Init(name, 0.0f, 0.0f, -1.0f, -1.0f);
  copy->InitAnchor();
  return copy;
}

void CSpwItem::Release() {
  // A copy neither made the sounds of its states nor destroys them.
  if (m_description && !m_clone) {
    // Sounds can be destroyed only through the scene's decor sound manager. They go before the
    // description, which holds the records.
    CSoundManagerEx* sounds = m_scene ? GetItemSceneHost()->GetDecorSoundManager(m_scene) : nullptr;
    if (sounds)
      for (auto& [name, record] : m_description->states)
        if (record.soundSet) record.soundSet->DestroySounds(sounds);
  }
  m_world.reset();
  m_sprite.reset();
  m_panorama = nullptr;
  // Cleared before the table it may point into.
  m_states = nullptr;
  m_ownStates.reset();
  m_description.reset();
  m_tics = nullptr;
  m_hasState = 0;
}

// ---- Playing --------------------------------------------------------------------------------

const std::string& CSpwItem::GetCurrentStateName() const {
  // A static empty name, so the returned reference stays valid.
  static const std::string kNone;
  return m_hasState ? m_current->first : kNone;
}

CSpwStateRecord* CSpwItem::GetCurrentState() { return m_hasState ? &m_current->second : nullptr; }

std::string CSpwItem::GetSpriteBaseName() const {
  if (m_world) return BaseName(m_world->GetPath());
  if (m_sprite) return BaseName(m_sprite->GetPath());
  return std::string();
}

CSpwStateMemory* CSpwItem::DecorMemory() const {
  // The scene's memory of sprite states, shared by every item of that scene.
  return m_scene ? GetItemSceneHost()->GetSpriteStates(m_scene) : nullptr;
}

bool CSpwItem::Notify(const std::string& state, bool start, bool loop, bool end) {
  // The result tells whether the item outlived the script. Without a script manager it is true.
  CWatch<CItem> self(this);
  if (CScriptManager* scripts = GetItemsHost()->GetScriptManager())
    scripts->SpriteAnimNotifyScript(m_scriptHandle, m_name.c_str(), state.c_str(), start, loop, end);
  return self;
}

bool CSpwItem::StopSoundSet(std::shared_ptr<CSoundEntity> set) {
  // Nothing to stop, or a one-shot set, counts as success.
  if (!m_scene || !set || set->IsOneShot()) return true;
  CSoundManagerEx* sounds = GetItemSceneHost()->GetDecorSoundManager(m_scene);
  if (!sounds) return true;
  CWatch<CItem> self(this);
  set->Stop(sounds);
  return self;
}

bool CSpwItem::PlayAnim(const char* state, int32_t frame, bool resetLoops) {
  if (!m_states || !state) return false;
  // Leaving for another state stops the old state's sound; replaying the same state does not.
  if (m_scene && m_hasState && m_current->first != state && !StopStateSound(m_current->second)) return false;
  auto it = m_states->find(state);
  if (it == m_states->end()) {
    // An unknown state leaves the item with no state.
    m_hasState = 0;
    return false;
  }
  m_current = it;
  m_hasState = 1;
  m_paused = 0;
  if (m_hasAutomaton) {
    // An explicit play moves the cursor too and drops the pending event.
    m_cursor.SetState(state);
    m_pendingEvent.clear();
  }
  CSpwStateRecord& r = it->second;
  const int32_t part = FirstPart(r);
  // The state stays current with part 0, and Update then skips it.
  if (part == 0) {
    r.playPart = 0;
    return false;
  }
  int32_t first, last;
  PartRange(r, part, first, last);
  // The frame is absolute and kept only inside the first part's range. For a part 2..8, frame 5
  // stays 5, while 9 or -1 gives 2.
  r.currentFrame = (frame >= 0 && uint32_t(frame) >= uint32_t(first) && uint32_t(frame) <= uint32_t(last)) ? frame
                                                                                                           : first;
  r.playPart = part;
  if (resetLoops) r.loopsDone = 0;
  EvaluateAnchor();
  if (r.soundSet && r.soundSet->IsOneShot()) r.soundSet->ResetTimer();
  m_countdown = -1;
  // The next StepFrames shows this frame before advancing.
  m_firstStep = 1;
  // Saved at once so the scene remembers the new state.
  if (m_scene) SaveAnimState(DecorMemory());
  return true;
}

bool CSpwItem::PlayAnimNoTimeReset(const char* state, int32_t frame, bool resetLoops) {
  // The countdown is kept so a switch does not restart the frame clock.
  const int32_t countdown = m_countdown;
  CWatch<CItem> self(this);
  const bool played = PlayAnim(state, frame, resetLoops);
  if (!self) return false;
  m_countdown = countdown;
  m_firstStep = 1;
  return played;
}

bool CSpwItem::ContinueAnim(const char* state) {
  // An item outside any scene keeps whatever it plays; the same state continues rather than
  // restarting.
  if (m_hasState && !m_scene) return true;
  if (m_hasState && state && m_current->first == state) return true;
  return PlayAnim(state, -1, true);
}

int32_t CSpwItem::PauseAnim() {
  // Returns 0 with no state, -1 when the sound stop destroyed the item, and otherwise the frame
  // relative to its part. The record keeps its frame and part.
  if (!m_hasState) return 0;
  if (!StopStateSound(m_current->second)) return -1;
  const int32_t frame = GetCurrentFrame();
  m_hasState = 0;
  m_firstStep = 1;
  return frame;
}

int32_t CSpwItem::StopAnim() {
  if (!m_hasState) return 0;
  const CSpwStateRecord& r = m_current->second;
  const std::string name = m_current->first;
  // A sprite that its notifications (its sounds' or its own) destroyed
  // answers as one that is not there.
  if (!StopStateSound(r)) return -1;
  // Every notification the state asks for is sent, in start, loop, end order, and each may end the
  // item.
  if (r.notifyStart && !Notify(name, true, false, false)) return -1;
  if (r.notifyLoop && !Notify(name, false, true, false)) return -1;
  if (r.notifyEnd && !Notify(name, false, false, true)) return -1;
  const int32_t frame = GetCurrentFrame();
  m_hasState = 0;
  m_firstStep = 1;
  return frame;
}

int32_t CSpwItem::SetStatePlayType(const char* state, int32_t part) {
  if (!m_states || !state) return 0;
  auto it = m_states->find(state);
  if (it == m_states->end()) return 0;
  CSpwStateRecord& r = it->second;
  const int32_t previous = r.playPart;
  r.playPart = part;
  // Forces a single part; any part outside 1..3 clears all three flags.
  r.hasStartPart = part == 1;
  r.hasLoopPart = part == 2;
  r.hasEndPart = part == 3;
  return previous;
}

int32_t CSpwItem::GetCurrentFrame() const {
  if (!m_hasState || m_current->second.playPart == 0) return -1;
  int32_t first, last;
  PartRange(m_current->second, m_current->second.playPart, first, last);
  // Relative to the part's first frame. A loop 20..29 at frame 23 gives 3.
  return m_current->second.currentFrame - first;
}

int32_t CSpwItem::GetStateFrame(const char* state, int32_t part) const {
  if (!m_states || !state) return 0;
  auto it = m_states->find(state);
  if (it == m_states->end()) return 0;
  // Outside 1..3 this gives the absolute current frame, and otherwise that part's first frame.
  if (part < 1 || part > 3) return it->second.currentFrame;
  int32_t first, last;
  PartRange(it->second, part, first, last);
  return first;
}

void CSpwItem::SetAnimEvent(const char* event, const char* scriptText) {
  m_pendingEvent = event ? event : "";
  // A null script keeps the one already pending.
  if (scriptText) m_pendingScript = scriptText;
  const auto* state = m_cursor.GetCurrentState();
  // A state with the break flag steps at once instead of at the end of its part.
  if (m_hasAutomaton && state && state->second.breakFlag) AutomatonStep(false, false, false);
}

const CSoundEntity* CSpwItem::GetStateSoundSet(const char* state) const {
  if (!m_states || !state) return nullptr;
  auto it = m_states->find(state);
  return it == m_states->end() ? nullptr : it->second.soundSet.get();
}

bool CSpwItem::SelectDefaultState() {
  if (!m_states) return false;
  // The first default-flagged record in name order wins. No sound stop and no save happen.
  for (auto it = m_states->begin(); it != m_states->end(); ++it) {
    if (!it->second.isDefault) continue;
    m_current = it;
    m_hasState = 1;
    m_countdown = -1;
    it->second.playPart = FirstPart(it->second);
    int32_t first, last;
    PartRange(it->second, it->second.playPart, first, last);
    it->second.currentFrame = first;
    return true;
  }
  return false;
}

void CSpwItem::ResetAutomaton() {
  // The cursor is left where it is.
  m_hasState = 0;
  SelectDefaultState();
}

bool CSpwItem::PlayDefaultOrLeave() {
  if (m_states)
    for (auto& [name, record] : *m_states)
      if (record.isDefault) {
        // The name is copied out of the map before PlayAnim runs scripts.
        const std::string state = name;
        CWatch<CItem> self(this);
        PlayAnim(state.c_str(), -1, true);
        return self;
      }
  // With no default state the item leaves its state.
  m_hasState = 0;
  return true;
}

bool CSpwItem::AutomatonStep(bool start, bool loop, bool end) {
  // The pending event is consumed even when no transition follows.
  m_cursor.SetEvent(m_pendingEvent);
  m_pendingEvent.clear();
  const std::string finished = m_hasState ? m_current->first : std::string();
  const CSpwStateRecord* record = m_hasState ? &m_current->second : nullptr;
  if (m_cursor.Next()) {
    const std::string next = m_cursor.GetCurrentStateName();
    if (record) {
      // Coming back into the same state sends the loop notification in preference to the end one;
      // moving elsewhere sends only the end one.
      if (next == finished) {
        if (loop && record->notifyLoop) {
          if (!Notify(finished, false, true, false)) return false;
        } else if (end && record->notifyEnd) {
          if (!Notify(finished, false, false, true)) return false;
        }
      } else if (end && record->notifyEnd) {
        if (!Notify(finished, false, false, true)) return false;
      }
    }
    CWatch<CItem> self(this);
    // A script armed on an earlier step runs now, before the new state plays. A script given with
    // SetAnimEvent is armed by that step and runs on the following one.
    if (m_scriptArmed) {
      const std::string script = m_pendingScript;
      if (CScriptManager* scripts = GetItemsHost()->GetScriptManager()) scripts->DoString(script.c_str());
      if (!self) return false;
      m_pendingScript.clear();
      m_scriptArmed = 0;
    }
    PlayAnim(next.c_str(), -1, true);
    if (!self) return false;
    // Only a step called with start set announces the new state's start.
    if (start && m_hasState && m_current->second.notifyStart && !Notify(m_current->first, true, false, false))
      return false;
  } else {
    if (end && record && record->notifyEnd && !Notify(finished, false, false, true)) return false;
    // No transition: the item is left with no state.
    m_hasState = 0;
  }
  // Arms the pending script for the next transition.
  if (!m_pendingScript.empty()) m_scriptArmed = 1;
  return true;
}

// ---- Frame stepping ----------------------------------------------------------------------------

bool CSpwItem::EndOfPart(int32_t ticTime) {
  CSpwStateRecord& r = m_current->second;
  const std::string name = m_current->first;
  // A notification may have played another state, so each path checks before touching the record.
  auto stillCurrent = [&] { return m_hasState && m_current->first == name; };
  // A tic's start or end plays the partner's states, whose sounds' stops
  // may destroy this item.
  CWatch<CItem> self(this);
  // Returns false only when the item no longer exists.
  switch (r.playPart) {
    case 3:
      if (m_hasAutomaton) return AutomatonStep(false, true, true);
      if (r.notifyEnd && !Notify(name, false, false, true)) return false;
      if (!stillCurrent()) return true;
      // Ending a tic sends the partner back to its saved state; that state's loop notification is
      // then sent.
      if (g_SpwTicManager.EndTic(this, ticTime)) {
        if (!self) return false;
        if (m_hasState && m_current->second.notifyLoop) return Notify(m_current->first, false, true, false);
      } else if (r.notifyEnd) {
        // A state that notifies its end leaves itself and lets the script choose what comes next.
        m_hasState = 0;
      } else {
        return PlayDefaultOrLeave();
      }
      return true;
    case 2:
      // An endless loop gives a tic its chance on each pass.
      if (r.loopCount == -1) {
        if (g_SpwTicManager.StartTic(this, ticTime)) {
          // The tic's action may have destroyed this item.
          if (!self) return false;
          // A tic given to a partner leaves this item looping: without going
          // back to the loop's start its frames would run on to the end of
          // the sprite and stop there for good.
          if (stillCurrent()) GoOnAfterPart(r, 2, m_hasAutomaton);
          return true;
        }
        if (r.notifyLoop && !Notify(name, false, true, false)) return false;
        if (stillCurrent()) GoOnAfterPart(r, 2, m_hasAutomaton);
        return true;
      }
      // The pass is counted before the test, so loopCount 3 plays three passes.
      ++r.loopsDone;
      if (r.loopsDone < r.loopCount) {
        GoOnAfterPart(r, 2, m_hasAutomaton);
        if (r.notifyLoop) return Notify(name, false, true, false);
      } else if (m_hasAutomaton) {
        // The loop's passes are done: the automaton chooses the next state, with the end
        // notification.
        return AutomatonStep(false, false, true);
      } else if (!GoOnAfterPart(r, 2, m_hasAutomaton)) {
        // No end part: a looping state that notifies leaves itself; otherwise the default state
        // plays.
        if (r.notifyLoop)
          m_hasState = 0;
        else
          return PlayDefaultOrLeave();
      }
      return true;
    case 1:
      // With an automaton the frames run on past the start part.
      if (m_hasAutomaton) return true;
      // The start part sends both the start and the end notification.
      if (r.notifyStart && !Notify(name, true, false, false)) return false;
      if (r.notifyEnd && !Notify(name, false, false, true)) return false;
      // Goes on to the loop part, else to the end part.
      if (!stillCurrent() || GoOnAfterPart(r, 1, m_hasAutomaton)) return true;
      if (g_SpwTicManager.EndTic(this, ticTime)) {
        if (!self) return false;
        if (m_hasState && m_current->second.notifyLoop) return Notify(m_current->first, false, true, false);
      } else if (r.notifyStart || r.notifyEnd) {
        m_hasState = 0;
      } else {
        return PlayDefaultOrLeave();
      }
      return true;
    default:
      return true;
  }
}

bool CSpwItem::StepFrames(int32_t ticTime) {
  // Example: period 66, countdown 10, elapsed 150 gives -140. The steps bring it to -74, then -8,
  // then 58, so three frames are stepped and only the last sets the tic manager's flag.
  m_countdown = m_countdown == -1 ? m_period : m_countdown - m_elapsed;
  int32_t steps = 0;
  while (m_countdown <= 0 && m_period != 0 && m_hasState && m_current->second.playPart != 0 &&
         uint32_t(m_current->second.currentFrame) < uint32_t(m_frameCount)) {
    if (++steps > kMaxStepsPerUpdate) {
      m_countdown = m_period;
      break;
    }
    m_countdown += m_period;
    g_SpwTicManager.SetLastStep(m_countdown >= 0);
    CSpwStateRecord& r = m_current->second;
    if (m_firstStep)
      m_firstStep = 0;
    else
      ++r.currentFrame;
    // PartOver is checked after every step; false from EndOfPart means the item is gone.
    if (PartOver(r, m_frameCount) && !EndOfPart(ticTime)) return false;
  }
  return true;
}

void CSpwItem::EvaluateAnchor() {
  if (!m_hasState) return;
  // The anchor follows the track at the absolute current frame and is read in root coordinates.
  CAnimationTrack::Evaluate(m_dummyTrack, float(m_current->second.currentFrame), &m_anchorFrame, 31);
  m_anchorFrame.GetPosition(m_anchorPosition, CFrame::s_pRootFrame);
}

int32_t CSpwItem::Update(int32_t ms) {
  // Held by a tic: the last update's value comes back without running.
  if (!g_SpwTicManager.CanUpdate(this)) return m_lastUpdate;
  // The time spent in CItem::Update is added to the elapsed time below.
  const int32_t startClock = Now();
  const int32_t previous = CItem::Update(ms);
  if (!m_states) return previous;
  CItemsHost* host = GetItemsHost();
  CScriptManager* scripts = host->GetScriptManager();
  // The host records hover under "SPW" plus the item name.
  const std::string key = "SPW" + m_name;
  if (!s_spritesEnabled && host->GetHoverName() == key && m_scriptHandle != -1) {
    CWatch<CItem> self(this);
    if (scripts) scripts->SpriteNotifyScript(m_scriptHandle, m_name.c_str(), false, false);
    host->SetHoverName(std::string());
    if (!self) return previous;
  }
  if (!m_hasState || m_current->second.playPart == 0) return previous;
  // Captured so its sounds can still be stopped if the steps leave the state.
  const std::shared_ptr<CSoundEntity> soundAtStart = m_current->second.soundSet;
  // The notifications of the frames stepped may destroy this item.
  if (!m_paused && !StepFrames(ms + (Now() - startClock))) return previous;
  if (m_scene && !m_paused) {
    if (m_hasState) {
      EvaluateAnchor();
      const auto& sound = m_current->second.soundSet;
      CSoundManagerEx* sounds = GetItemSceneHost()->GetDecorSoundManager(m_scene);
      // Positional sound follows the anchor, and only while the item is visible.
      if (sound && m_visible && sounds) {
        const float position[3] = {m_anchorPosition.x, m_anchorPosition.y, m_anchorPosition.z};
        sound->Update(sounds, position, uint32_t(ms + (Now() - startClock)));
      }
    } else if (!StopSoundSet(soundAtStart)) {
      return previous;
    }
    // The scene memory is refreshed after every unpaused step.
    SaveAnimState(DecorMemory());
  }
  // The mouse is handled even while paused.
  HandleMouse();
  return previous;
}

void CSpwItem::HandleMouse() {
  CItemsHost* host = GetItemsHost();
  if (!host->IsCursorShown() || !s_spritesEnabled || !m_hover) return;
  CScriptManager* scripts = host->GetScriptManager();
  const std::string key = "SPW" + m_name;
  const bool hasScript = m_scriptHandle != -1;
  int32_t mx = 0, my = 0;
  host->GetMousePosition(mx, my);
  // Off the sprite, a hover this sprite holds ends.
  if (!(HitTest(mx, my) && m_visible && m_enabled)) {
    if (host->GetHoverName() == key && hasScript) {
      if (scripts) scripts->SpriteNotifyScript(m_scriptHandle, m_name.c_str(), false, false);
      host->SetHoverName(std::string());
    }
    return;
  }
  // The first sprite under the pointer in an update claims the cursor. Cursor kinds 1, 2, 4, 8 and
  // 16 map to host cursor numbers, and any other kind sets none.
  if (!host->IsCursorClaimed()) {
    int32_t cursor = -1;
    switch (m_cursorKind) {
      case 1: cursor = 10; break;
      case 2: cursor = 11; break;
      case 4: cursor = 12; break;
      case 8: cursor = 13; break;
      case 16: cursor = 9; break;
      default: break;
    }
    if (cursor >= 0) {
      if (hasScript)
        PostNotify("SetCursor", nullptr, cursor);
      else
        host->SetCurCursor(cursor);
    }
    host->SetCursorClaimed(true);
  }
  // Only the first claimant handles the click and hover.
  if (!host->GetClaimedName().empty()) return;
  host->SetClaimedName(key);
  // The click's and the hover's scripts may end the scene and destroy this
  // sprite: it stops then.
  CWatch<CItem> self(this);
  if (host->IsLeftClick() && m_cursorKind != 0) {
    if (hasScript && scripts) scripts->SpriteNotifyScript(m_scriptHandle, m_name.c_str(), true, true);
    // Buttons are cleared so no other item sees the click.
    host->ClearButtons();
    if (!self) return;
  }
  if (!hasScript || host->GetHoverName() == key) return;
  // The previously hovered item is told it was left.
  if (!host->GetHoverName().empty()) NotifyHoverLeft(m_scriptHandle, host->GetHoverName());
  if (!self) return;
  if (scripts) scripts->SpriteNotifyScript(m_scriptHandle, m_name.c_str(), true, false);
}

void CSpwItem::SetBehaviour(int32_t behaviour) {
  m_cursorKind = behaviour;
  // A sprite of the scene that the player may now use hears the mouse.
  if (behaviour != 0 && m_scene) SetNotify(true, m_scene);
}

// ---- Screen -------------------------------------------------------------------------------------

void CSpwItem::PixelPosition(int32_t& x, int32_t& y) const {
  x = y = 0;
  if (!m_positioned) return;
  CItemsHost* host = GetItemsHost();
  // Positions are fractions of the screen. For example, m_x 0.5 on an 800-pixel width gives 400.
  x = int32_t(float(host->GetScreenWidth()) * m_x);
  y = int32_t(float(host->GetScreenHeight()) * m_y);
}

void CSpwItem::SetPosition(float x, float y) {
  CItem::SetPosition(x, y);
  // (-1, -1) marks the sprite as unpositioned, which places it at 0, 0.
  m_positioned = (x != -1.0f || y != -1.0f) ? 1 : 0;
}

bool CSpwItem::HitTest(int32_t x, int32_t y) {
  if (!m_visible || !m_enabled || !m_hasState) return false;
  const int32_t frame = m_current->second.currentFrame;
  if (m_world) {
    CCubeView* cube = CWarpItem::GetCubeView();
    if (!cube || !m_world->GetData()) return false;
    // The panorama camera picks the cube face and face point under the pointer, and the library
    // tests the frame there.
    const CCubeFacePoint p = cube->Pick(CWarpItem::GetCamera(), x, y);
    if (p.face < 0) return false;
    return Spw_Collision(m_world->GetData(), SprPoint{p.x, p.y}, frame, p.face) != 0;
  }
  if (!m_sprite) return false;
  int32_t px = 0, py = 0;
  PixelPosition(px, py);
  return m_sprite->Collision(GetItemsHost()->GetDrawSurface(), x, y, px, py, frame);
}

void CSpwItem::UpdateZones() {
  if (!m_world || !m_hasState || m_current->second.playPart == 0) return;
  // Retargeted every call, since the panorama can change with the scene.
  m_world->SetTarget(m_panorama);
  m_world->UpdateZones(m_current->second.currentFrame);
}

void CSpwItem::OnPaint() {
  if (!m_visible || !m_hasState || m_current->second.playPart == 0) return;
  CItemsHost* host = GetItemsHost();
  CItemSceneHost* scenes = GetItemSceneHost();
  const int32_t frame = m_current->second.currentFrame;
  float depth = 0.0f;
  CCamera* camera = m_scene ? scenes->GetSceneCamera(m_scene) : nullptr;
  if (camera && scenes->GetSceneType(m_scene) != 0) {
    // Only scenes of nonzero type give a depth: depthScale - depthScaleNear / z in camera space. A
    // zero z keeps 0.
    const C3DVector p = camera->m_frame.TransformFromRoot(m_anchorPosition);
    if ((p.x != 0.0f || p.y != 0.0f || p.z != 0.0f) && p.z != 0.0f)
      depth = camera->m_depthScale - camera->m_depthScaleNear / p.z;
  }
  const int32_t w = host->GetScreenWidth(), h = host->GetScreenHeight();
  // A screen-sized orthographic projection with identity view and world; PopRenderState restores
  // the previous state.
  PushRenderState(false);
  SetMatrix(kMatrixProjection, CMatrix(0.0f, 0.0f, float(w), float(h), 0.0f, 1.0f,
                                       kProjectionOrthographic | CDisplay::GetProjectionFlags()));
  SetMatrix(kMatrixView, CMatrix());
  SetMatrix(kMatrixWorld, CMatrix());
  if (m_sprite) {
    m_sprite->SetTransparency(m_transparency);
    int32_t x = 0, y = 0;
    PixelPosition(x, y);
    m_sprite->Draw(host->GetDrawSurface(), x, y, frame, 0, depth);
  } else if (m_world) {
    m_world->SetTarget(m_panorama);
    m_world->SetTransparency(m_transparency);
    m_world->SetAlpha(m_transparency255);
    m_world->Draw(host->GetDrawSurface(), frame);
  }
  PopRenderState();
  // Developers see the anchor's axes, labelled with the sprite's file.
  Halvane::CSurface* surface = host->GetDrawSurface();
  // Drawn only while the developer key "f" is held.
  if (m_scene && surface && items::DeveloperKeyDown("f")) {
    CCamera* axesCamera =
        (m_sprite && camera && scenes->GetSceneType(m_scene) != 0) ? camera : &CWarpItem::GetCamera();
    const char* label = m_sprite ? m_sprite->GetPath() : m_world->GetPath();
    surface->VirtualLock(0);
    DrawFrameAxes(*surface, *axesCamera, &m_anchorFrame, label);
    surface->VirtualUnlock();
  }
}

void CSpwItem::SetVisible(bool show) {
  m_visible = show;
  if (show) {
    m_hasState = 0;
    // Showing restores the scene's saved state, else the default one.
    if (!(m_scene && RestoreAnimState(DecorMemory()))) SelectDefaultState();
  } else if (m_scene) {
    SaveAnimState(DecorMemory());
    CWatch<CItem> self(this);
    // Hiding saves first, then pauses, which stops the state's sounds.
    PauseAnim();
    if (!self) return;
  }
  // Set again because RestoreAnimState writes m_visible from the saved entry; the caller's value
  // wins.
  m_visible = show;
}

// ---- Anchor and state memory ---------------------------------------------------------------------

bool CSpwItem::InitAnchor() {
  m_anchorFrame = CFrame();
  m_dummyTrack = CAnimationTrack();
  if (!m_scene) return true;
  const std::string base = GetSpriteBaseName();
  // For name "ab" and base "abcdWalk", the names tried are "abWalk", "ab" and "ab_".
  const std::string names[3] = {m_name + (base.size() > 4 ? base.substr(4) : std::string()), m_name,
                                m_name.substr(0, std::min<size_t>(2, m_name.size())) + "_"};
  CItemSceneHost* scenes = GetItemSceneHost();
  // A 3D scene's own database first, then the decor's frames.
  if (scenes->GetSceneType(m_scene) == 2)
    for (const std::string& name : names)
      if (scenes->FindSceneItemFrame(m_scene, name.c_str(), m_anchorFrame)) return true;
  // Without a scene the anchor stays an identity frame.
  for (const std::string& name : names)
    if (scenes->FindFrame(m_scene, name.c_str(), m_anchorFrame)) return true;
  // Last, a track of the item's own database for this decor.
  return LoadFirstDatabaseTrack(m_name + scenes->GetDecorDatabaseName(m_scene), m_dummyTrack);
}

bool CSpwItem::SetDummyFrame(const char* node) {
  if (!m_scene) return true;
  if (!node) return false;
  CItemSceneHost* scenes = GetItemSceneHost();
  if (scenes->GetSceneType(m_scene) == 2 && scenes->FindSceneItemFrame(m_scene, node, m_anchorFrame)) return true;
  return scenes->FindFrame(m_scene, node, m_anchorFrame);
}

bool CSpwItem::SetFakeFrame(int32_t depth) {
  m_anchorFrame = CFrame();
  if (m_scene)
    if (CCamera* camera = GetItemSceneHost()->GetSceneCamera(m_scene)) {
      // A point straight ahead of the camera: depth 5 lands 500 units along its z axis. Without a
      // camera the frame stays at identity.
      const C3DVector p = camera->m_frame.TransformToRoot(C3DVector(0.0f, 0.0f, float(depth) * 100.0f));
      m_anchorFrame.SetPosition(CFrame::s_pRootFrame, p);
    }
  return true;
}

void CSpwItem::ProjectToScreen(int32_t& x, int32_t& y) const {
  x = y = 0;
  if (!m_scene) return;
  CItemSceneHost* scenes = GetItemSceneHost();
  CCamera* camera = scenes->GetSceneCamera(m_scene);
  const int32_t type = scenes->GetSceneType(m_scene);
  // Only scene types 0 and 2 are projected.
  if (!camera || (type != 0 && type != 2)) return;
  C3DVector origin;
  const_cast<CFrame&>(m_anchorFrame).GetPosition(origin, CFrame::s_pRootFrame);
  const C3DVector s = camera->Project(camera->m_frame.TransformFromRoot(origin));
  CItemsHost* host = GetItemsHost();
  auto clampTo = [](float v, int32_t size) {
    // NaN and negative values give 0, and values past the edge give size - 1.
    if (!(v >= 0.0f)) return 0;
    if (v >= float(size)) return size - 1;
    return int32_t(v);
  };
  x = clampTo(s.x, host->GetScreenWidth());
  y = clampTo(s.y, host->GetScreenHeight());
}

void CSpwItem::GetStateKey(std::string& family, std::string& member) const {
  family = m_family;
  member = m_member;
}

void CSpwItem::SaveAnimState(CSpwStateMemory* memory) {
  if (!memory || !m_hasState) return;
  // Keyed by family and member, so items sharing those codes share one entry. The entry's visible
  // field is not written here.
  CSpwSavedState& entry = (*memory)[m_family + m_member];
  const CSpwStateRecord& r = m_current->second;
  int32_t first = 0, last = 0;
  PartRange(r, r.playPart, first, last);
  entry.stateName = m_current->first;
  entry.frameOffset = r.currentFrame - first;
  entry.loopsDone = r.loopsDone;
  entry.playPart = r.playPart;
  if (m_hasAutomaton) entry.automatonState = m_cursor.GetCurrentStateName();
}

bool CSpwItem::RestoreAnimState(CSpwStateMemory* memory) {
  if (!memory || !m_states) return false;
  auto saved = memory->find(m_family + m_member);
  if (saved == memory->end()) return false;
  auto it = m_states->find(saved->second.stateName);
  if (it == m_states->end()) return false;
  m_current = it;
  m_hasState = 1;
  CSpwStateRecord& r = it->second;
  r.loopsDone = saved->second.loopsDone;
  r.playPart = saved->second.playPart;
  m_visible = saved->second.visible != 0;
  int32_t first, last;
  PartRange(r, r.playPart, first, last);
  // The frame is rebuilt from the offset against the part's first frame as it stands now.
  r.currentFrame = first + saved->second.frameOffset;
  // The cursor is restored by name; an unknown name leaves it as it is.
  if (m_hasAutomaton) m_cursor.SetState(saved->second.automatonState);
  return true;
}

// ---- The scene's side ----------------------------------------------------------------------------

void CSpwItem::SaveAnimState(CDecor& decor) { SaveAnimState(&decor.GetSpwStates()); }

void CSpwItem::RestoreAnimState(CDecor& decor) { RestoreAnimState(&decor.GetSpwStates()); }

const void* CSpwItem::FindPoint(const char* name) {
  auto* entity = const_cast<CSoundEntity*>(GetStateSoundSet(name));
  // The sound parameters of a state, looked up by state name.
  return entity ? &entity->GetParams() : nullptr;
}

bool CSpwItem::GetZone(SprZone& zone) const {
  int32_t x = 0, y = 0;
  PixelPosition(x, y);
  return GetZoneAt(x, y, zone);
}

bool CSpwItem::GetZoneAt(int32_t x, int32_t y, SprZone& zone) const {
  zone = SprZone{};
  // Only a plain sprite has a screen zone; a sprite-world item returns false with an empty zone.
  if (!m_sprite) return false;
  // A sprite without a state (a script's, before it plays) shows its first frame.
  const int32_t frame = m_hasState ? m_current->second.currentFrame : 0;
  m_sprite->GetZone(GetItemsHost()->GetDrawSurface(), x, y, frame, &zone);
  return true;
}
