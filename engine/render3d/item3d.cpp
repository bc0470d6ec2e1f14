/*
 * Turns 3D item records into live items and drives them each frame. Loader reads a record with a
 * name, a model file, flag words and one sound entity per automaton state. Creater reuses a kept
 * item of the decor or builds a new one, then binds it to the scene's script handle, the scene's
 * fixed 3D view (its owner) and the record's sound entities. Update advances the automaton or the
 * plain animation, then follows the camera, applies gravity, updates the sound, fires trigger
 * notifications and sends PostUpdate; drawing and path movement read the same owner. Script
 * notifications can delete the item, so every step that sends one reports whether the item still
 * lives, and callers stop when it does not.
 */
#include "engine/render3d/item3d.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <new>
#include <cmath>

#include "engine/base/config.h"
#include "engine/audio/sound_entity.h"
#include "engine/base/input.h"
#include "engine/base/log.h"
#include "engine/base/watch.h"
#include "engine/files/file_manager.h"
#include "engine/items/loader.h"
#include "engine/math3d/rotation.h"
#include "engine/math3d/strutil.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/texture_stage.h"
#include "engine/render3d/debug_shapes.h"
#include "engine/render3d/fixed_view_3d_item.h"
#include "engine/world/decor.h"
#include "engine/world/scene.h"
#include "engine/script/script_manager.h"
#include "engine/world/world_host.h"

namespace {

// ChooseLights drops any light whose weight is at or below this value, so a light that is dim or
// nearly out of range never takes one of the item's light slots.
constexpr float kLightWeightFloor = 0.01f;
constexpr uint32_t kTrackFlags = 31;
constexpr uint32_t kApplyFlags = 95;
constexpr int32_t kKeyWireframe = 17;  // W
constexpr int32_t kKeyDebug = 32;      // D

// Texture-stage values of the render-state layer.
constexpr int32_t kArgCurrent = 0;
constexpr int32_t kArgTexture = 3;
constexpr int32_t kOpModulate2x = 4;
constexpr int32_t kAddressClamp = 2;
constexpr int32_t kProjectedFourCoordinates = 24;
constexpr int32_t kCoordsCameraSpacePosition = 5;
constexpr int32_t kCombineTextureTimesCurrent = 2;

// Light flag bits read by the attenuation.
constexpr uint32_t kLightPoint = 0x8;
constexpr uint32_t kLightSpot = 0x10;
constexpr uint32_t kLightConstant = 0x1000;
constexpr uint32_t kLightLinear = 0x2000;
constexpr uint32_t kLightQuadratic = 0x4000;
constexpr uint32_t kLightRanged = 0x20000000;

// The sound manager of the current scene's decor; null without one.
CSoundManagerEx* CurrentSounds() {
    CWorldHost* host = GetWorldHost();
    auto* current = host ? dynamic_cast<CScene*>(host->GetCurScene()) : nullptr;
    CDecor* decor = current ? current->GetDecor() : nullptr;
    return decor ? decor->GetSoundManager() : nullptr;
}

// The camera of the current scene; null without a host, or when the current scene is not a CScene.
CCamera* CurrentCamera() {
    CWorldHost* host = GetWorldHost();
    auto* current = host ? dynamic_cast<CScene*>(host->GetCurScene()) : nullptr;
    return current ? current->GetCamera() : nullptr;
}

CScriptManager* Scripts() {
    CWorldHost* host = GetWorldHost();
    return host ? host->GetScriptManager() : nullptr;
}

// Notifies the item's script with the function, else the global fallback,
// the texts as arguments (the item's name first). The texts are copied
// first: the item's script may delete the item, and what they were read
// from, before the fallback is called. Answers whether the item still lives.
template <size_t N>
bool NotifyItemTexts(C3DItem& item, const char* function, const char* fallback,
                     const std::array<std::string, N>& texts) {
    // The watch is tested at the end, after both calls, to report whether a script deleted the
    // item in the meantime.
    CWatch<CItem> self(&item);
    CScriptManager* scripts = Scripts();
    if (!scripts) return true;
    const int32_t handle = item.GetScriptHandle();
    // One 's' per text, so three texts give the format "sss".
    const std::string format(N, 's');
    const auto call = [&]<size_t... I>(const char* name, bool own, std::index_sequence<I...>) {
        return own ? scripts->Notify(handle, name, format.c_str(), texts[I].c_str()...)
                   : scripts->Notify(name, format.c_str(), texts[I].c_str()...);
    };
    // A handle of -1 skips the item's own call. When the own call reports the function as
    // unhandled, or is skipped, the global fallback gets the same arguments.
    const bool handled = handle != -1 && call(function, true, std::make_index_sequence<N>());
    if (!handled) call(fallback, false, std::make_index_sequence<N>());
    return self;
}

template <typename... Texts>
bool NotifyItem(C3DItem& item, const char* function, const char* fallback, const Texts&... texts) {
    // N is the number of texts given, so (name, what, state) becomes a three-element array and the
    // format "sss".
    return NotifyItemTexts(item, function, fallback, std::array<std::string, sizeof...(Texts)>{std::string(texts)...});
}

C3DVector PositionInRoot(CFrame& frame) {
    C3DVector out;
    frame.GetPosition(out, CFrame::s_pRootFrame);
    return out;
}

// A quaternion scaled to length 1. The test catches a zero length and a NaN length alike, and both
// give the default quaternion.
CQuaternion Unit(const CQuaternion& q) {
    const float length = std::sqrt(Dot(q, q));
    if (!(length > 0.0f)) return CQuaternion();
    return CQuaternion(q.x / length, q.y / length, q.z / length, q.w / length);
}

}  // namespace

// The result maps a camera-space position to projective texture coordinates for the projector's
// picture. DrawLit uses it with camera-space positions as the generated coordinates.
CMatrix ProjectorTextureMatrix(CCamera& camera, CCamera& projector) {
    // Camera space to the world, to the projector's space, through its
    // projection, then from clip space to texture space (v downwards).
    CMatrix toTexture;
    // Maps clip x from -1..1 to u in 0..1, and clip y from 1..-1 to v in 0..1. For example, clip
    // (1, 1) becomes (1, 0), the top right, and clip (-1, -1) becomes (0, 1).
    toTexture.m[0] = 0.5f;
    toTexture.m[5] = -0.5f;
    toTexture.m[12] = 0.5f;
    toTexture.m[13] = 0.5f;
    const CMatrix toWorld = FrameWorldMatrix(camera.m_frame);
    const CMatrix toProjector = FrameWorldMatrix(projector.m_frame).Invert();
    return toTexture.Multiply(projector.GetProjectionMatrix().Multiply(toProjector.Multiply(toWorld)));
}

// Case is ignored, and each word is matched as a substring anywhere in the text, so separators and
// order do not matter: "Shadow,NoGravity" gives k3DItemShadow | k3DItemNoGravity. An empty text
// becomes a word that holds none of the words below, so it gives 0.
uint32_t Parse3DItemFlags(const std::string& text) {
    std::string lower = text.empty() ? std::string("nothingspecials") : text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    struct Word {
        const char* text;
        uint32_t bit;
    };
    // "shadow" marks the items that cast shadows in their view.
    static const Word kWords[] = {{"shadow", k3DItemShadow},
                                  {"beforescene", k3DItemBeforeScene},
                                  {"nogravity", k3DItemNoGravity},
                                  {"centeroncamera", k3DItemCenterOnCamera},
                                  {"after2dsprites", k3DItemAfter2DSprites}};
    uint32_t flags = 0;
    for (const Word& word : kWords)
        if (lower.find(word.text) != std::string::npos) flags |= word.bit;
    return flags;
}

// The light's range and two attenuation fields are read as k0, k1 and k2, with a meaning that
// depends on the flags. A ranged point light is full up to k0 and fades smoothly to 0 at k1: with
// k0 = 10, k1 = 20 and d = 15, t is 0.5 and the result is 0.5. A ranged spot light falls linearly,
// so with k1 = 20 and d = 5 the result is 0.75. Any other ranged light gives 0.
float LightAttenuation(const CSceneLight& light, float d) {
    const float k0 = light.range, k1 = light.attenuation0, k2 = light.attenuation1;
    if (light.flags & kLightRanged) {
        // When k1 equals k0, every d below k1 is also at most k0 and returns 1. The division below
        // is therefore never by zero.
        if ((light.flags & kLightPoint) && d < k1) {
            if (d <= k0) return 1.0f;
            const float t = (d - k0) / (k1 - k0);
            return 1.0f - t * t * (3.0f - 2.0f * t);
        }
        if ((light.flags & kLightSpot) && d < k1) return 1.0f - d / k1;
        return 0.0f;
    }
    // k0 is always part of the sum, and the d and d² terms are added only under their flags. With
    // k0 = 1, a linear k1 = 0.1 and d = 10, the sum is 2 and the result is 0.5. A sum of 0 gives 0
    // rather than dividing.
    if (light.flags & (kLightConstant | kLightLinear | kLightQuadratic)) {
        const float sum = k0 + ((light.flags & kLightLinear) ? d * k1 : 0.0f) +
                          ((light.flags & kLightQuadratic) ? d * d * k2 : 0.0f);
        return sum != 0.0f ? 1.0f / sum : 0.0f;
    }
    return 1.0f;
}

// A light's weight is its attenuation at its root-frame distance from the point, times the mean of
// the largest and smallest diffuse channel. For example, a diffuse of (1, 0.5, 0) with an
// attenuation of 0.5 weighs 0.25. The result holds at most count lights, heaviest first. The sort
// is stable, so lights of equal weight keep their order in the input.
std::vector<CSceneLight*> ChooseLights(const std::vector<CSceneLight*>& lights, const C3DVector& point,
                                       size_t count) {
    std::vector<std::pair<float, CSceneLight*>> weighted;
    for (CSceneLight* light : lights) {
        const C3DVector d = PositionInRoot(light->frame) - point;
        const CColor& c = light->diffuse;
        const float largest = std::max({c.red, c.green, c.blue});
        const float smallest = std::min({c.red, c.green, c.blue});
        const float weight = LightAttenuation(*light, std::sqrt(LengthSquared(d))) * (largest + smallest) * 0.5f;
        if (weight > kLightWeightFloor) weighted.emplace_back(weight, light);
    }
    std::stable_sort(weighted.begin(), weighted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<CSceneLight*> out;
    for (size_t i = 0; i < weighted.size() && i < count; ++i) out.push_back(weighted[i].second);
    return out;
}

// True when the +Y axis rotated by a lies within eps of the -Z axis rotated by b.
bool AreRotationsClose(const CQuaternion& a, const CQuaternion& b, float eps) {
    const C3DVector up = RotateVector(a, C3DVector(0.0f, 1.0f, 0.0f));
    const C3DVector back = RotateVector(b, C3DVector(0.0f, 0.0f, -1.0f));
    return LengthSquared(up - back) < eps * eps;
}

// Runs on each automaton state change. It stops the sound entity of the state left, switches to
// the new state's entity, then notifies End for the old state and Start for the new one.
void C3DItemAnimationAutomataState::OnChangeState(const std::string& from, const std::string& to) {
    if (!item) return;
    if (item->soundEntities) {
        // The sounds of the state left stop, unless its entity is one-shot:
        // that one carries on into the next states.
        CSoundEntity* left = from != to ? item->FindSoundEntity(from) : nullptr;
        CWorldHost* host = GetWorldHost();
        if (left && !left->HasOneShotPeriod() && host && dynamic_cast<CScene*>(host->GetCurScene())) {
            // Each sound stopped tells the scene's script at once, which may
            // end the scene and delete the item, this state with it.
            const CWatch<CItem> lives(item);
            left->Stop(CurrentSounds());
            if (!lives) return;
        }
        // Null when the new state has no entity, which keeps Update from playing any sound.
        item->currentSoundEntity = item->FindSoundEntity(to);
        if (item->currentSoundEntity && item->currentSoundEntity->HasOneShotPeriod())
            item->currentSoundEntity->ResetTimer();
    }
    // The end's script may delete the item, and this state with it.
    const std::string next = to;
    if (!item->NotifyAnim3D("End", from)) return;
    item->NotifyAnim3D("Start", next);
}

// Links the automaton state back to this item, so that OnChangeState can reach the item's sounds
// and scripts.
C3DItem::C3DItem() : CItem(kItem3D) { automatonState.item = this; }

namespace {

// The longest text a record field may hold; a longer length is damage.
constexpr uint32_t kMaxRecordText = 1u << 16;

// Reads four bytes little-endian, so bytes 05 00 00 00 give 5. On a short read it answers false
// and leaves value unchanged.
bool ReadRecordWord(CFileManager& files, int32_t file, uint32_t& value) {
    uint8_t bytes[4] = {};
    if (files.ReadFileData(file, bytes, 4) != 4) return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// A 32-bit length and that many characters; a length below 1 is the empty
// text. False when the file ends first or the length is not believable.
bool ReadRecordText(CFileManager& files, int32_t file, std::string& text) {
    uint32_t length = 0;
    text.clear();
    if (!ReadRecordWord(files, file, length)) return false;
    // Zero, and any length with the top bit set, gives an empty text and consumes no characters.
    if (int32_t(length) < 1) return true;
    if (length > kMaxRecordText) return false;
    text.resize(length);
    return files.ReadFileData(file, text.data(), int32_t(length)) == int32_t(length);
}

}  // namespace

// The record is read as the name, the model file, the flag text and a state count, followed by
// that many pairs of a state name and a sound entity. On success the record is handed out through
// data, and Destroyer frees it.
bool C3DItem::Loader(int32_t file, void** data) {
    CWorldHost* host = GetWorldHost();
    CFileManager* files = host ? host->GetFileManager() : nullptr;
    if (!files || !data) return false;
    auto* record = new (std::nothrow) C3DItemRecord();
    if (!record) {
        LogMessage("Erreur( C3DItem \\ Loader ) : Erreur allocation stucture loader  !\n");
        return false;
    }
    uint32_t count = 0;
    bool complete = ReadRecordText(*files, file, record->name) && ReadRecordText(*files, file, record->modelFile) &&
                    ReadRecordText(*files, file, record->flagText) && ReadRecordWord(*files, file, count);
    // A count beyond what the file holds stops at the first state name that
    // cannot be read: the record is dropped with one line.
    for (uint32_t i = 0; complete && i < count; ++i) {
        std::string state;
        complete = ReadRecordText(*files, file, state);
        if (!complete) break;
        auto* entity = new CSoundEntity();
        entity->Load(file);
        // A repeated state name keeps the later entity and deletes the earlier one, so each state
        // owns exactly one entity in the map.
        auto [it, added] = record->soundEntities.emplace(state, entity);
        if (!added) {
            delete it->second;
            it->second = entity;
        }
    }
    if (!complete) {
        LogMessage("Erreur( C3DItem \\ Loader ) : Erreur lecture item %s !\n", record->name.c_str());
        // Frees the entities already stored along with the record itself.
        Destroyer(record, nullptr);
        return false;
    }
    *data = record;
    return true;
}

// A kept item of the decor with the record's name is reused with its path cleared, so a reused
// item stops any walk it began in its last scene. The owner is null when the scene's item is not a
// fixed 3D view. The item points at the record's entity map rather than holding its own, so the
// record has to stay alive as long as the item uses its sounds.
CItem* C3DItem::Creater(void* data, CScene* scene) {
    if (!data || !scene) return nullptr;
    auto* record = static_cast<C3DItemRecord*>(data);
    CDecor* decor = scene->GetDecor();
    C3DItem* item = nullptr;
    if (CItem* kept = decor ? decor->TakeKeptItem(record->name) : nullptr) {
        item = dynamic_cast<C3DItem*>(kept);
        if (item)
            item->ClearPath();
        else
            DeleteWorldItem(kept);  // not a 3D item: nothing to take over
    }
    if (!item) {
        item = new C3DItem();
        item->Create(record->name, record->modelFile);
    }
    item->SetScriptHandle(scene->GetScriptHandle());
    item->SetOwner(dynamic_cast<CFixedView3DItem*>(scene->GetSceneItem()));
    item->flags = Parse3DItemFlags(record->flagText);
    item->soundEntities = &record->soundEntities;
    item->scene = scene;
    // The entities are this record's: the state the item is in plays its own.
    item->currentSoundEntity = item->FindSoundEntity(item->GetAnimationName());
    item->CreateSounds();
    return item;
}

// The sound manager may be null here, and each entity is still created and bound with it.
void C3DItem::CreateSounds() {
    CDecor* decor = scene ? scene->GetDecor() : nullptr;
    CSoundManagerEx* sounds = decor ? decor->GetSoundManager() : nullptr;
    if (!soundEntities) return;
    for (auto& [state, entity] : *soundEntities) {
        entity->CreateSounds(sounds);
        entity->Bind();
    }
}

CSoundEntity* C3DItem::FindSoundEntity(const std::string& state) const {
    if (!soundEntities) return nullptr;
    const auto found = soundEntities->find(state);
    return found != soundEntities->end() ? found->second : nullptr;
}

void C3DItem::SetSceneItem(CItem* sceneItem) { SetOwner(dynamic_cast<CFixedView3DItem*>(sceneItem)); }

// Sounds are destroyed only when the item's scene has a decor to give the sound manager.
void C3DItem::Release() {
    CDecor* decor = scene ? scene->GetDecor() : nullptr;
    if (decor && soundEntities)
        for (auto& [state, entity] : *soundEntities) entity->DestroySounds(decor->GetSoundManager());
}

void C3DItem::Destroyer(void* data, CScene*) {
    auto* record = static_cast<C3DItemRecord*>(data);
    if (!record) return;
    for (auto& [state, entity] : record->soundEntities) delete entity;
    delete record;
}

bool C3DItem::RegisterLoader() { return CItem::AddLoader("C3DItem", &Loader, &Creater, &Destroyer, 64); }

C3DItem::~C3DItem() { C3DItem::Release(); }

// The folder of the model path feeds the loader, and only the file name is opened through it.
bool C3DItem::Create(const std::string& itemName, const std::string& modelFile) {
    CBFLoader loader(ExtractFilePath(modelFile));
    return Create(itemName, ExtractFileName(modelFile), loader);
}

// For a model named "hero.x", "hero.au2" is tried first and "hero.aut" only when that fails. The
// result reflects only the model read, so a missing automaton does not fail the creation.
bool C3DItem::Create(const std::string& itemName, const std::string& fileName, CLoader& loader) {
    // A model that cannot be read leaves the item empty: nothing to draw.
    const bool read = model.CreateOrEmpty(fileName.c_str(), &loader);
    renderModel.Build(model);
    const std::string stem = RemoveExtension(fileName);
    const bool loaded = automaton.Load((stem + ".au2").c_str(), &loader) ||
                        automaton.Load((stem + ".aut").c_str(), &loader);
    hasAutomaton = loaded ? 1 : 0;
    if (loaded) {
        automatonState.item = this;
        automatonState.Bind(&automaton, &model.modelRoot, &model.skeletonRoot);
        animating = 1;
    }
    CItem::Init(itemName.c_str(), 0.0f, 0.0f, 0.0f, 0.0f);
    return read;
}

// The frame that moves the item: the automaton's root node when there is one, otherwise the
// model's root frame.
CFrame* C3DItem::PoseFrame() {
    if (hasAutomaton && automatonState.GetRootNode()) return automatonState.GetRootNode();
    return model.GetRootFrame();
}

C3DVector C3DItem::GetPosition() { return PositionInRoot(*PoseFrame()); }

// previousPosition is recorded before the move. The automaton root is detached while it is placed
// in root coordinates, then attached again. retarget also moves positionTarget, so a pending
// interpolation aims at the new place.
void C3DItem::SetPosition(const C3DVector& position, bool retarget) {
    previousPosition = GetPosition();
    const bool detach = hasAutomaton && automatonState.GetRootNode();
    if (detach) automatonState.DetachRoot();
    PoseFrame()->SetPosition(CFrame::s_pRootFrame, position);
    if (detach) automatonState.AttachRoot();
    if (retarget) positionTarget = position;
}

// With a driven automaton, the root node's rotation relative to the driven frame is combined with
// that frame's world rotation. The conjugate of the unit rootRotation is then applied, and the
// result is normalized.
CQuaternion C3DItem::GetRotation() {
    CQuaternion out;
    if (!(hasAutomaton && automatonState.GetRootNode() && automatonState.GetDrivenFrame())) {
        model.GetRootFrame()->GetRotation(out, CFrame::s_pRootFrame);
        return out;
    }
    CFrame* scene = automatonState.GetDrivenFrame();
    CQuaternion r;
    automatonState.GetRootNode()->GetRotation(r, scene);
    const CQuaternion o = Unit(automatonState.rootRotation);
    if (!scene->m_worldValid) scene->UpdateWorld();
    return Unit(scene->m_worldRotation.Multiply(r).Multiply(o.Conjugate()));
}

// The mirror of GetRotation. The root node receives q composed with rootRotation, which is placed
// in root coordinates while the root is detached.
void C3DItem::SetRotation(const CQuaternion& q) {
    if (!(hasAutomaton && automatonState.GetRootNode() && automatonState.GetDrivenFrame())) {
        model.GetRootFrame()->SetRotation(CFrame::s_pRootFrame, q);
        return;
    }
    CFrame* scene = automatonState.GetDrivenFrame();
    if (!scene->m_worldValid) scene->UpdateWorld();
    const CQuaternion w = scene->m_worldRotation;
    const CQuaternion rotation = w.Multiply(w.Conjugate().Multiply(q).Multiply(automatonState.rootRotation));
    automatonState.DetachRoot();
    automatonState.GetRootNode()->SetRotation(CFrame::s_pRootFrame, rotation);
    automatonState.AttachRoot();
}

// The model's bounding centre is scaled, rotated and moved by the frame's world transform, and the
// radius stays unscaled. A skinned item instead applies the centre's offset from the model root to
// the first skeleton node's world position, so it needs at least one skeleton node.
void C3DItem::GetBoundingSphere(C3DVector& centre, float& radius) {
    const auto place = [this](CFrame& frame) {
        if (!frame.m_worldValid) frame.UpdateWorld();
        return RotateVector(frame.m_worldRotation, model.modelBounds.centre * frame.m_worldScale) +
               frame.m_worldPosition;
    };
    radius = model.modelBounds.radius;
    if (!IsSkinned()) {
        centre = place(*model.GetRootFrame());
        return;
    }
    CFrame& own = model.modelRoot.frame;
    const C3DVector c = place(own);
    CFrame& first = model.skeletonRoot.nodes.front()->frame;
    if (!first.m_worldValid) first.UpdateWorld();
    centre = first.m_worldPosition + (c - own.m_worldPosition);
}

// ---- Animation ----------------------------------------------------------------------------

void C3DItem::PlayAnimation(const std::string& stateName) {
    // The time restarts at 0 even without an automaton.
    animating = 1;
    animationTime = 0.0f;
    // The change's notifications may delete this item; nothing follows.
    if (hasAutomaton) automatonState.SetState(stateName);
}

void C3DItem::StopAnimation() {
    // An item that is animating and has a script gets End for its current state first. When that
    // deletes the item, nothing more is touched.
    if (animating && GetScriptHandle() != -1 && !NotifyAnim3D("End", GetAnimationName())) return;
    animating = 0;
}

// The event stays set until an automaton update succeeds, and AdvanceAutomaton clears it then.
void C3DItem::SetEvent(const std::string& name) {
    animating = 1;
    event = name;
}

void C3DItem::SetBehaviour(const std::string& name) {
    animating = 1;
    behaviour = name;
    event.clear();
}

void C3DItem::ApplyAnimation(const std::string& stateName, float time) {
    if (hasAutomaton) automatonState.ApplyAnimation(stateName, time, 1.0f, kApplyFlags);
}

std::string C3DItem::GetAnimationName() const { return hasAutomaton ? automatonState.currentStateName : std::string(); }

bool C3DItem::NotifyAnim3D(const char* what, const std::string& stateName) {
    return NotifyItem(*this, "Anim3DNotify", "DefaultAnim3DNotify", GetName(), what, stateName);
}

// Only the global UpdateAutomaton is called, with the name, the behaviour, and 1 when no path is
// left.
bool C3DItem::NotifyUpdateAutomaton() {
    CWatch<CItem> self(this);
    if (CScriptManager* scripts = Scripts())
        scripts->Notify("UpdateAutomaton", "ssi", GetName().c_str(), behaviour.c_str(), path.empty() ? 1 : 0);
    return self;
}

// The time moves by dt times the speed. A negative or NaN time jumps to the end, so a reversed
// speed starts from the last frame. Past the end, the time wraps to 0 when looping or stays at the
// end otherwise; for example, an end of 2.0, a time of 1.9 and a step of 0.2 give 2.0. End is then
// notified with an empty state name.
bool C3DItem::AdvanceAnimation(float dt, bool loop) {
    const float end = model.animationLength;
    animationTime = dt * animationSpeed + animationTime;
    if (!(animationTime >= 0.0f)) animationTime = end;
    if (animationTime > end) {
        animationTime = loop ? 0.0f : end;
        if (!NotifyAnim3D("End", std::string())) return false;
    }
    const bool skinned = IsSkinned();
    CModelTree& tree = skinned ? model.skeletonRoot : model.modelRoot;
    const std::vector<const CAnimationTrack*>& tracks = skinned ? model.boneTracks : model.nodeTracks;
    // Track i drives node i, stops at the shorter of the two lists, and skips null tracks.
    for (size_t i = 0; i < tree.nodes.size() && i < tracks.size(); ++i)
        if (tracks[i]) CAnimationTrack::Evaluate(*tracks[i], animationTime, &tree.nodes[i]->frame, kTrackFlags);
    return true;
}

// When the automaton update answers false, nothing more of the item is touched and the event stays
// set.
bool C3DItem::AdvanceAutomaton(float dt) {
    previousPosition = GetPosition();
    automatonState.SelectEvent(event);
    automatonState.time += dt * animationSpeed;
    if (!automatonState.Update(1.0f, kTrackFlags)) return false;
    event.clear();
    return true;
}

// ms is an absolute clock. The first call and any step back in time give a dt of 0, and going from
// 1000 to 1033 gives 0.033 s. The steps run in a fixed order: animation, camera follow, gravity,
// sound, triggers, then PostUpdate. An early return still answers CItem::Update's result.
int32_t C3DItem::Update(int32_t ms) {
    CCamera* camera = CurrentCamera();
    const int32_t result = CItem::Update(ms);
    if (lastUpdateTime == -1) lastUpdateTime = ms;
    const int32_t elapsed = ms - lastUpdateTime;
    const float dt = elapsed > 0 ? float(elapsed) * 0.001f : 0.0f;
    lastUpdateTime = ms;
    if (animating) {
        if (hasAutomaton) {
            if (!NotifyUpdateAutomaton() || !AdvanceAutomaton(dt)) return result;
        } else if (!AdvanceAnimation(dt, false)) {
            return result;
        }
    }
    if ((flags & k3DItemCenterOnCamera) && camera) SetPosition(PositionInRoot(camera->m_frame), false);
    if (ViewScene() && !(flags & k3DItemNoGravity)) ApplyGravity();
    if (currentSoundEntity) {
        const C3DVector p = GetPosition();
        const float at[3] = {p.x, p.y, p.z};
        currentSoundEntity->Update(CurrentSounds(), at, uint32_t(ms));
    }
    if (ViewScene() && !UpdateTriggers()) return result;
    NotifyItem(*this, "PostUpdate", "DefaultPostUpdate", GetName());
    return result;
}

// ---- Drawing -------------------------------------------------------------------------------

void C3DItem::SetOwner(CFixedView3DItem* view) { owner = view; }

// Gravity and triggers use the owner's scene database only when the owner reports the fixed-view
// kind.
CSceneDatabase* C3DItem::ViewScene() const {
    return owner && owner->GetKind() == kItemFixedView ? &owner->GetScene() : nullptr;
}

// Fog is set only when the owner's fogEnd is non-zero. All state changes happen between the push
// and the pop, so they stay within this item.
void C3DItem::OnPaint() {
    if (!m_visible) return;
    CWorldHost* host = GetWorldHost();
    auto* current = host ? dynamic_cast<CScene*>(host->GetCurScene()) : nullptr;
    CCamera* camera = current ? current->GetCamera() : nullptr;
    if (!camera) return;
    PushRenderState(false);
    if (owner && owner->fogEnd != 0.0f) {
        const CColor32 c = owner->fogColor;
        SetFog(true);
        SetFogColor(CColor(c));
        SetFogParams(2, owner->fogStart, owner->fogEnd, 0.66f);
    }
    // The view's list holds the device buffers; an item outside a view
    // makes its own for the frame.
    static const std::vector<CSceneLight*> kNoLights;
    if (owner) {
        DrawLit(owner->meshList, *camera, owner->GetLights());
    } else {
        CMeshRenderList list;
        list.CreateBuffers();
        DrawLit(list, *camera, kNoLights);
        list.ReleaseBuffers();
    }
    if (GetCoreConfig()->IsDevMode() && IsKeyDown(kKeyDebug)) DrawDebug(*camera);
    PopRenderState();
}

// When the owner has a projector camera and a readable picture, stage 1 modulates the item by that
// picture. At most the two heaviest view lights at the bounding centre light the item. They are
// cleared after drawing, so the shared list does not carry them to the next item.
void C3DItem::DrawLit(CMeshRenderList& list, CCamera& camera, const std::vector<CSceneLight*>& viewLights) {
    PushRenderState(false);
    if (owner) {
        // The view's projector lays its picture over the item: camera-space
        // positions become the projector's texture coordinates.
        CTexture* picture = owner->GetProjectorTexture();
        if (owner->projectorCamera && picture) {
            SetTextureCombine(1, kArgTexture, kOpModulate2x, kArgCurrent, kArgTexture, kOpModulate2x, kArgCurrent);
            SetMatrix(kMatrixTexture0 + 1, ProjectorTextureMatrix(camera, *owner->projectorCamera));
            SetTexture(1, picture);
            SetTextureAddress(1, kAddressClamp, kAddressClamp, kAddressClamp);
            SetTextureTransformFlags(1, kProjectedFourCoordinates);
            SetTexCoordGen(1, kCoordsCameraSpacePosition);
        }
        SetTextureCombinePreset(0, kCombineTextureTimesCurrent);
    }
    C3DVector centre;
    float radius = 0.0f;
    GetBoundingSphere(centre, radius);
    for (CSceneLight* light : ChooseLights(viewLights, centre, 2)) list.AddLight(light);
    list.SetCamera(&camera);
    DrawMeshes(list);
    list.ClearLights();
    PopRenderState();
}

// In developer mode, holding W draws in wireframe. That fill mode lives inside the caller's pushed
// state.
void C3DItem::DrawMeshes(CMeshRenderList& list) {
    if (GetCoreConfig()->IsDevMode() && IsKeyDown(kKeyWireframe)) SetFillMode(1);
    list.ClearQueue();
    if (IsSkinned())
        list.DrawSkinnedScene(renderModel.skeleton, renderModel.scene);
    else
        list.DrawScene(renderModel.scene, true);
    list.Flush();
}

// Draws a ground grid at y = 0 from -200 to 200, black every 100 and grey halfway between. It then
// draws axes and a yellow sphere at the item's root, a blue sphere at the driven frame when there
// is an automaton, and the path as red lines.
void C3DItem::DrawDebug(CCamera& camera) {
    PushRenderState(false);
    SetMatrix(kMatrixView, FrameWorldMatrix(camera.m_frame).Invert());
    SetMatrix(kMatrixProjection, camera.GetProjectionMatrix());
    SetCullMode(0);
    SetFillMode(1);
    SetColorOverride(true);
    SetMatrix(kMatrixWorld, CMatrix());
    const auto grid = [](std::initializer_list<float> at) {
        Begin(2);
        for (float h : at) {
            Vertex(h, 0.0f, -200.0f);
            Vertex(h, 0.0f, 200.0f);
            Vertex(-200.0f, 0.0f, h);
            Vertex(200.0f, 0.0f, h);
        }
        End();
    };
    SetConstantColor(CColor(0.0f, 0.0f, 0.0f, 1.0f));
    grid({-200.0f, -100.0f, 0.0f, 100.0f, 200.0f});
    SetConstantColor(CColor(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f));
    grid({-150.0f, -50.0f, 50.0f, 150.0f});
    SetBlend(true);
    SetBlendFunc(1, 0, 1);
    SetColorOverride(false);
    SetTextureCombine(0, 3, 2, 0, 3, 2, 0);
    const bool automatonRoot = hasAutomaton && automatonState.GetRootNode();
    SetMatrix(kMatrixWorld, FrameWorldMatrix(automatonRoot ? *automatonState.GetRootNode() : *model.GetRootFrame()));
    DrawDebugAxes(100.0f);
    SetColorOverride(true);
    SetConstantColor(CColor(1.0f, 1.0f, 0.0f, 1.0f));
    if (automatonRoot) {
        DrawDebugSphere(C3DVector(), 10.0f, 24);
        SetConstantColor(CColor(0.0f, 0.0f, 1.0f, 1.0f));
        if (CFrame* scene = automatonState.GetDrivenFrame()) SetMatrix(kMatrixWorld, FrameWorldMatrix(*scene));
    }
    DrawDebugSphere(C3DVector(), 10.0f, 24);
    SetMatrix(kMatrixWorld, CMatrix());
    SetColorOverride(true);
    SetConstantColor(CColor(1.0f, 0.0f, 0.0f, 1.0f));
    for (size_t i = 1; i < path.size(); ++i) DrawDebugLine(path[i - 1], path[i]);
    PopRenderState();
}

void C3DItem::ClearPath() {
    path.clear();
    positionTargetPending = 0;
    rotationTargetPending = 0;
}

// ---- Movement -------------------------------------------------------------------------------

namespace {

constexpr float kDirectionFloor = 0.00001f;
constexpr float kSteerFloor = 0.0001f;
constexpr float kReachDistance = 1.0f;
constexpr float kRotationClose = 0.001f;
// kGravityShare is the part of the gap to the ground closed at each update.
constexpr float kGravityShare = 0.1f;

C3DVector Horizontal(const C3DVector& v) { return C3DVector(v.x, 0.0f, v.z); }

CQuaternion LookAlong(const C3DVector& direction) {
    CQuaternion q;
    q.SetLookAt(direction, kItemUp);
    return q;
}

}  // namespace

// The position target becomes pending only when the path has points, and then only if the planned
// goal is far. An empty path leaves the earlier position target as it was. Any pending rotation is
// dropped.
void C3DItem::SetPath(const CGroundPath& planned) {
    path = planned.points;
    pathTargetOffGround = planned.farGoal;
    rotationTargetPending = 0;
    if (!path.empty()) {
        positionTargetPending = planned.farGoal;
        positionTarget = path.back();
    }
}

// The rotation target is always pending, while the position target is pending only when the path
// has points.
void C3DItem::SetPathAndRotation(const CGroundPath& planned, const CQuaternion& rotation) {
    path = planned.points;
    pathTargetOffGround = planned.farGoal;
    rotationTarget = rotation;
    rotationTargetPending = 1;
    if (!path.empty()) {
        positionTargetPending = 1;
        positionTarget = path.back();
    }
}

// Works on a copy of the path, stores the next point in nextPathPosition, and answers whether the
// end is reached.
uint8_t C3DItem::ComputeNextPathPosition(float distance) {
    CGroundPath walk;
    walk.points = path;
    const CGroundPath::CStep step = walk.ComputeNextPosition(GetPosition(), distance);
    nextPathPosition = step.position;
    return step.endReached;
}

// Only the horizontal part counts. A direction whose horizontal squared length is at most 1e-5,
// such as (0.001, 5, 0.002), is ignored.
void C3DItem::SetDirection(const C3DVector& direction) {
    const C3DVector w = Horizontal(direction);
    if (w.x * w.x + w.z * w.z > kDirectionFloor) SetRotation(LookAlong(w));
}

void C3DItem::SetOrientation(const CQuaternion& q) { SetDirection(RotateVector(q, kItemUp)); }

void C3DItem::SlerpDirection(const C3DVector& direction, float t) {
    const C3DVector w = Horizontal(direction);
    if (w.x * w.x + w.z * w.z > kDirectionFloor) SetRotation(QuaternionSlerp(GetRotation(), LookAlong(w), t));
}

void C3DItem::SlerpOrientation(const CQuaternion& q, float t) { SlerpDirection(RotateVector(q, kItemUp), t); }

// Turns a step t toward looking along the vector from the target to the item. Nothing happens
// within 0.01 units horizontally.
void C3DItem::SteerTowards(const C3DVector& target, float t) {
    const C3DVector p = GetPosition();
    const C3DVector d(p.x - target.x, 0.0f, p.z - target.z);
    if (d.x * d.x + d.z * d.z <= kSteerFloor) return;
    SetRotation(Unit(QuaternionSlerp(GetRotation(), LookAlong(d), t)));
}

// The signed angle between the item's rotated +Z and the horizontal vector from the target to the
// item. The sign comes from the side that vector falls on, relative to the cross of the forward
// axis with kItemUp.
float C3DItem::GetAngleTo(const C3DVector& target) {
    const C3DVector p = GetPosition();
    C3DVector d(p.x - target.x, 0.0f, p.z - target.z);
    if (d.x * d.x + d.z * d.z <= kSteerFloor) return 0.0f;
    C3DVector f = RotateVector(GetRotation(), C3DVector(0.0f, 0.0f, 1.0f));
    f = f * (1.0f / std::sqrt(LengthSquared(f)));
    d = d * (1.0f / std::sqrt(LengthSquared(d)));
    const float angle = std::acos(std::clamp(Dot(f, d), -1.0f, 1.0f));
    return Dot(Cross(f, kItemUp), d) > 0.0f ? angle : -angle;
}

// Linear blend: t = 0.25 moves a quarter of the way. positionTarget is not changed.
void C3DItem::InterpolatePosition(const C3DVector& target, float t) {
    SetPosition(target * t + GetPosition() * (1.0f - t), false);
}

// Each pending target moves one step until the position is within kReachDistance and the rotations
// are close. Only when both are done does it clear the targets, notify when a name is set, and
// answer 1. With nothing pending, it answers 1 and notifies at once.
uint8_t C3DItem::FinalizeInterpolation(float positionT, float rotationT) {
    bool positionDone = true;
    if (positionTargetPending && LengthSquared(positionTarget - GetPosition()) > kReachDistance * kReachDistance) {
        InterpolatePosition(positionTarget, positionT);
        positionDone = false;
    }
    bool rotationDone = true;
    if (rotationTargetPending && !AreRotationsClose(rotationTarget, GetRotation(), kRotationClose)) {
        SlerpOrientation(rotationTarget, rotationT);
        rotationDone = false;
    }
    if (!(positionDone && rotationDone)) return 0;
    positionTargetPending = 0;
    rotationTargetPending = 0;
    if (!interpolationNotifyName.empty())
        NotifyItem(*this, "InterpolationNotify", "DefaultInterpolationNotify", GetName(), interpolationNotifyName);
    return 1;
}

// Casts a vertical segment from half the bounding radius below the item to half above it. On a
// hit, the item moves 10% of the way to the hit height: from y = 10 with a hit at 8 it goes to
// 9.8. Ground farther than half the radius leaves it where it is.
void C3DItem::ApplyGravity() {
    CSceneDatabase* viewScene = ViewScene();
    if (!viewScene) return;
    C3DVector centre;
    float radius = 0.0f;
    GetBoundingSphere(centre, radius);
    const float h = 0.5f * radius;
    const C3DVector p = GetPosition();
    const CSegmentHit hit = viewScene->IntersectSegment(C3DVector(p.x, p.y - h, p.z), C3DVector(p.x, p.y + h, p.z), 0.0f);
    if (!hit.object) return;
    SetPosition(p * (1.0f - kGravityShare) + C3DVector(p.x, hit.point.y, p.z) * kGravityShare, false);
}

// Only nodes with a mesh and a name starting with "#Trigger" count. The item's position is taken
// into each node's local space and tested against the mesh's bounding box, and a node with zero
// scale is skipped. A trigger new this update gets Enter, one still held gets Inside, and one no
// longer held gets Leave.
bool C3DItem::UpdateTriggers() {
    const CSceneDatabase* viewScene = ViewScene();
    if (!viewScene) return true;
    const C3DVector p = GetPosition();
    std::set<std::string> current;
    for (const auto& node : viewScene->modelRoot.nodes) {
        if (!node->mesh || node->name.compare(0, 8, "#Trigger") != 0) continue;
        CFrame& frame = node->frame;
        frame.UpdateWorld();
        if (frame.m_worldScale == 0.0f) continue;
        const C3DVector local =
            RotateVectorInverse(frame.m_worldRotation, p - frame.m_worldPosition) * (1.0f / frame.m_worldScale);
        if (PointInBox(local, node->mesh->mesh.boundingBox)) current.insert(node->name);
    }
    // Each notification may delete this item: the walks are over copies and
    // stop when it went.
    const std::set<std::string> inside = triggersInside;
    for (const std::string& trigger : current)
        if (!NotifyItem(*this, "TriggerNotify", "DefaultTriggerNotify", GetName(),
                        inside.count(trigger) ? "Inside" : "Enter", trigger))
            return false;
    for (const std::string& trigger : inside)
        if (!current.count(trigger) &&
            !NotifyItem(*this, "TriggerNotify", "DefaultTriggerNotify", GetName(), "Leave", trigger))
            return false;
    // Stored only after every notification ran, so an item deleted partway returns early without
    // touching its members.
    triggersInside = std::move(current);
    return true;
}
