// A real-time 3D character or object of a fixed view: a model read from a
// ".db" scene database, optionally driven by an animation automaton, posed
// by its root frame, lit by the strongest lights around it and drawn through
// the mesh render list. Its notifications go to the script of the scene that
// created it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/quaternion.h"
#include "engine/base/watch.h"
#include "engine/base/vector.h"
#include "engine/math3d/ground_mesh.h"
#include "engine/render3d/render_model.h"
#include "engine/scene3d/anim_desc.h"
#include "engine/scene3d/anim_machine.h"
#include "engine/scene3d/scene_database.h"
#include "engine/world/item.h"
#include "engine/world/scene_items.h"

class C3DItem;
class CFixedView3DItem;
class CScene;
class CSoundEntity;

// The up direction of the 3D items: negative y.
inline const C3DVector kItemUp(0.0f, -1.0f, 0.0f);

// Item flags, from the words of the record's flag text.
enum : uint32_t {
    k3DItemShadow = 0x1,
    k3DItemBeforeScene = 0x2,
    k3DItemNoGravity = 0x4,
    k3DItemCenterOnCamera = 0x8,
    k3DItemAfter2DSprites = 0x10,
};

// The flags that a record's flag text sets (its words, in any case, found
// anywhere in it).
uint32_t Parse3DItemFlags(const std::string& text);

// The texture matrix that takes the camera's camera-space positions to the
// texture coordinates of a picture cast by the projector camera (projective:
// four coordinates, divided by the last).
CMatrix ProjectorTextureMatrix(CCamera& camera, CCamera& projector);

// How much of a light reaches a point at a distance, by the light's
// attenuation flags and terms.
float LightAttenuation(const CSceneLight& light, float distance);

// The lights that light an item at a point: those whose weight (attenuation
// times the mean of the largest and smallest diffuse component) exceeds
// 0.01, strongest first (equal weights in arrival order), at most count.
std::vector<CSceneLight*> ChooseLights(const std::vector<CSceneLight*>& lights, const C3DVector& point,
                                       size_t count);

// True when the rotation a carries (0, 1, 0) within eps of where the
// rotation b carries (0, 0, -1).
bool AreRotationsClose(const CQuaternion& a, const CQuaternion& b, float eps);

class C3DItemAnimationAutomataState final : public CAnimationAutomataState {
public:
    void OnChangeState(const std::string& from, const std::string& to) override;
    C3DItem* item = nullptr;  // the item this state is a member of
};

// What a scene file holds of a 3D item: its name, its model file, its flag
// text and a sound entity per automaton state (owned by the record).
struct C3DItemRecord {
    std::string name;
    std::string modelFile;
    std::string flagText;
    std::map<std::string, CSoundEntity*> soundEntities;
};

class C3DItem : public CItem, public I3DSceneItem {
public:
    // The item type's scene-file callbacks, registered under "C3DItem".
    static bool Loader(int32_t file, void** data);
    // The item of a record in a scene: the one the decor kept from the
    // previous scene under the record's name (with its model, pose and
    // animation; its path and pending interpolations dropped), else a new
    // one. Its notifications go to the scene's script; the sounds of the
    // record's entities are created in the decor's sound manager.
    static CItem* Creater(void* data, CScene* scene);
    static void Destroyer(void* data, CScene* scene);
    static bool RegisterLoader();

    C3DItem();
    ~C3DItem() override;

    // Reads the model (and its ".au2" or ".aut" automaton, when there is
    // one) from the model file's folder through the game files. A model
    // that cannot be read leaves the item empty (nothing drawn) and answers
    // false.
    bool Create(const std::string& name, const std::string& modelFile);
    // The same through the given loader, which serves names within the
    // model's folder.
    bool Create(const std::string& name, const std::string& fileName, CLoader& loader);

    // Destroys the sounds of its entities in the decor of its scene.
    void Release() override;
    int32_t Update(int32_t ms) override;
    // Draws the item with the current scene's camera, lit by the lights of
    // its view and in its fog; nothing while hidden or without a camera.
    void OnPaint() override;
    bool IsInside(float, float) override { return false; }
    // The fixed view the item stands in: its ground, triggers, lights, fog.
    void SetOwner(CFixedView3DItem* view);
    CFixedView3DItem* GetOwner() const { return owner; }
    // What the scene reads: the drawing-order bits of the flags, and the
    // scene item (a fixed view becomes the owner).
    uint8_t GetDrawFlags() const override { return uint8_t(flags); }
    // The sounds of its record's entities, created in the decor's sound
    // manager (their names enter the current scene's).
    void CreateSounds() override;
    void SetSceneItem(CItem* sceneItem) override;
    bool HasSceneItem() const override { return owner; }

    // Pose, in the root frame.
    C3DVector GetPosition();
    void SetPosition(const C3DVector& position, bool retarget);
    CQuaternion GetRotation();
    void SetRotation(const CQuaternion& rotation);
    void GetBoundingSphere(C3DVector& centre, float& radius);
    CFrame* FindFrame(const char* frameName) { return model.FindFrame(frameName); }

    // Animation.
    void PlayAnimation(const std::string& stateName);
    void StopAnimation();
    void SetAnimating(bool flag) { animating = flag ? 1 : 0; }
    void SetEvent(const std::string& name);
    void SetBehaviour(const std::string& name);
    void ApplyAnimation(const std::string& stateName, float time);
    std::string GetAnimationName() const;
    // These call the scripts, which may end the scene and delete the item:
    // each answers whether the item still lives, and a caller that gets
    // false reads nothing more of it.
    bool AdvanceAnimation(float dt, bool loop);
    bool AdvanceAutomaton(float dt);
    bool NotifyAnim3D(const char* event, const std::string& stateName);
    bool NotifyUpdateAutomaton();
    // The end time of the model's own keyframes.
    float GetAnimationEnd() const { return model.animationLength; }

    // Drawing: the lights chosen around the item, the camera, the meshes.
    void DrawLit(CMeshRenderList& list, CCamera& camera, const std::vector<CSceneLight*>& viewLights);
    void DrawMeshes(CMeshRenderList& list);
    // The developer overlay: a ground grid, the item's axes and sphere, its
    // path.
    void DrawDebug(CCamera& camera);

    // Movement on the view's ground (paths planned by the view).
    void ClearPath();
    void SetPath(const CGroundPath& planned);
    void SetPathAndRotation(const CGroundPath& planned, const CQuaternion& rotation);
    uint8_t ComputeNextPathPosition(float distance);
    C3DVector GetNextPathPosition() const { return nextPathPosition; }
    C3DVector GetPathEndPosition() const { return path.empty() ? C3DVector() : path.back(); }
    void SetDirection(const C3DVector& direction);
    void SetOrientation(const CQuaternion& q);
    void SlerpDirection(const C3DVector& direction, float t);
    void SlerpOrientation(const CQuaternion& q, float t);
    void SteerTowards(const C3DVector& target, float t);
    float GetAngleTo(const C3DVector& target);
    void InterpolatePosition(const C3DVector& target, float t);
    // One step of the final interpolation to the path's goal; true, with the
    // script told, once position and rotation are both there.
    uint8_t FinalizeInterpolation(float positionT, float rotationT);
    // Pulls the item a tenth of the way to the ground below it.
    void ApplyGravity();
    // Reports the trigger volumes entered, stayed in and left.
    bool UpdateTriggers();

    // The fixed view the item stands in; null in a scene without one, and
    // once that view is deleted (the item may be cached, kept by the decor
    // or held elsewhere).
    CWatch<CFixedView3DItem> owner;

    CSceneDatabase model;
    CRenderModel renderModel;
    std::deque<C3DVector> path;
    uint8_t pathTargetOffGround = 0;
    std::set<std::string> triggersInside;
    uint8_t animating = 0;
    int32_t lastUpdateTime = -1;
    float animationSpeed = 30.0f;
    float animationTime = 0.0f;
    uint8_t hasAutomaton = 0;
    CAnimationAutomata automaton;
    C3DItemAnimationAutomataState automatonState;
    C3DVector previousPosition;
    C3DVector nextPathPosition;
    std::string event;
    std::string behaviour;
    uint8_t positionTargetPending = 0;
    C3DVector positionTarget;
    uint8_t rotationTargetPending = 0;
    CQuaternion rotationTarget;
    uint32_t flags = k3DItemShadow;
    std::string interpolationNotifyName;
    // In the record of the scene that built the item or last took it over,
    // which outlives it: a scene deletes its items (its records' and its
    // cache's) before its records, a decor its kept items before its scenes.
    CSoundEntity* currentSoundEntity = nullptr;
    std::map<std::string, CSoundEntity*>* soundEntities = nullptr;
    // The scene that created the item (or took it over from the decor).
    CWatch<CScene> scene;

    // The entity of the state in the item's table; null when it has none.
    CSoundEntity* FindSoundEntity(const std::string& state) const;

private:
    // The scene database of the fixed view that owns the item (its grounds
    // and trigger nodes); null without such an owner.
    CSceneDatabase* ViewScene() const;
    bool IsSkinned() const { return !model.skeletonRoot.nodes.empty(); }
    // The frame that places the item: the automaton's root node, else the
    // model's root frame.
    CFrame* PoseFrame();
};
