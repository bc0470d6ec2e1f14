// What scenes ask of the items they hold beyond CItem. The item kinds that
// scene files name (panoramas, fixed views, animated sprites, zones, views,
// 3D characters) implement the matching interface beside CItem; the scene
// reaches them with dynamic_cast and treats an item without it as a plain
// item, so scene code stays generic over CItem.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/quaternion.h"
#include "engine/base/vector.h"

class CCamera;
class CDecor;
class CFrame;
class CItem;

// The pose a view turns the panorama camera to: rotation and position in the
// root frame, field of view in radians.
struct CViewRecord {
  CQuaternion rotation;
  C3DVector position;
  float fieldOfView = 0.0f;
};

// A panorama (kind 17).
class IPanoramaSceneItem {
 public:
  virtual ~IPanoramaSceneItem() = default;
  // Turns the panorama camera to the view, at once or smoothly.
  virtual bool CenterCameraOn(const CViewRecord& view, bool smooth) = 0;
  virtual bool IsSmoothViewRunning() const = 0;
  virtual void ClearSmoothView() = 0;
  // Stores which part of the face the panorama camera sees; the cube camera
  // is turned to the face.
  virtual void StoreFaceRecord(int32_t face, CCamera& cubeCamera, CCamera& panoramaCamera) = 0;
  // After a hardware draw.
  virtual void ClearDrawState() {}
  // Software drawing: the face pixels under the sprites' dirty regions are
  // saved before the sprites paint onto the faces and put back afterwards.
  virtual void SaveFacePixels() {}
  virtual void RestoreFacePixels() {}
};

// A fixed view (kind 19) with its cameras by name.
class IFixedViewSceneItem {
 public:
  virtual ~IFixedViewSceneItem() = default;
  virtual CCamera* FindCamera(const std::string& name) = 0;
  // A node of the view's 3D database; null when it has none of that name.
  virtual CFrame* FindDatabaseFrame(const std::string& /*name*/) { return nullptr; }
};

// A view (kind 16); null when the item has no view record.
class IViewSceneItem {
 public:
  virtual ~IViewSceneItem() = default;
  virtual const CViewRecord* GetViewRecord() const = 0;
};

// Zones (kind 18), sprites and 3D items take the scene item built before
// them. They keep it as a watch: items that outlive their scene's panorama
// or fixed view (cached items, items held elsewhere, run-time sprites, 3D
// items kept for the next scene) find it null once it is deleted, whichever
// path deleted it.
class ISceneItemUser {
 public:
  virtual ~ISceneItemUser() = default;
  // Null is handed over when the scene has no scene item (yet).
  virtual void SetSceneItem(CItem* sceneItem) = 0;
  // Whether it stands in a scene item that still lives.
  virtual bool HasSceneItem() const = 0;
};

// An animated sprite (kind 11).
class ISpriteSceneItem : public virtual ISceneItemUser {
 public:
  // Sprite-world items paint onto the panorama faces; flat ones on the screen.
  virtual bool IsFlat() const = 0;
  // The frame whose origin places the sprite; null when it has none.
  virtual CFrame* GetSpriteFrame() = 0;
  // The key of its saved animation state in the decor: the two texts joined.
  virtual std::string GetStateKey() const = 0;
  virtual void SaveAnimState(CDecor& decor) = 0;
  virtual void RestoreAnimState(CDecor& decor) = 0;
  // The state from the frame (-1: its first), its loops counted again or
  // not; the second form keeps the time left of the current frame.
  virtual bool PlayAnim(const char* animation, int32_t frame, bool resetLoops) = 0;
  virtual bool PlayAnimNoTimeReset(const char* animation, int32_t frame, bool resetLoops) = 0;
  virtual int32_t StopAnim() = 0;
  virtual void SetPaused(bool paused) = 0;
  // A point of the sprite by name; null when it has none.
  virtual const void* FindPoint(const char* name) = 0;
  // A sprite that is none of the scene's records (a script's copy) outlives
  // the scene's items: the scene lets it go when it drops them.
  virtual void LeaveScene() {}
};

// A 3D character (kind 20).
class I3DSceneItem : public virtual ISceneItemUser {
 public:
  static constexpr uint8_t kDrawBeforePanorama = 0x02;
  static constexpr uint8_t kDrawAfterSprites = 0x10;
  virtual uint8_t GetDrawFlags() const = 0;
  // Creates the sounds of its sound entities in the sound manager of the
  // current scene again. A cached item was built at an earlier activation:
  // the scenes shown since may have destroyed its sounds in the decor's
  // manager, and the scene that takes it back from the cache must keep them.
  virtual void CreateSounds() {}
};
