#pragma once

#include "engine/base/quaternion.h"
#include "engine/base/vector.h"

// A node of the one transform hierarchy. The pose is kept relative to the
// parent (rotation, position, uniform scale); the pose relative to the root
// (the world pose) is cached and recomputed on demand.
//
// Every get and set takes a reference frame (never null): pass the parent,
// CFrame::s_pRootFrame for world coordinates, the frame itself, or any other
// frame of the hierarchy.
//
// Code that needs a world pose calls UpdateWorld() when m_worldValid is false
// and then reads m_worldRotation, m_worldPosition and m_worldScale directly.
class CFrame {
public:
    // Identity pose, linked as the first child of the root frame.
    CFrame();
    // The given local pose, linked as the first child of parent (the root
    // frame when parent is null).
    CFrame(CFrame* parent, const C3DVector& position, const CQuaternion& rotation, const float& scale);
    CFrame(const CFrame& source);
    CFrame& operator=(const CFrame& source);
    // Hands the children to the parent (each keeps its world pose) and unlinks.
    ~CFrame();

    // Reference-counted creation of the root frame; see CFrameInitializer.
    static void AcquireRootFrame();
    static void ReleaseRootFrame();
    static CFrame* s_pRootFrame;

    CFrame& Copy(const CFrame& source);

    void SetPosition(CFrame* ref, const C3DVector& position);
    C3DVector& GetPosition(C3DVector& out, CFrame* ref);
    void Translate(CFrame* ref, const C3DVector& offset);

    void SetRotation(CFrame* ref, const CQuaternion& rotation);
    CQuaternion& GetRotation(CQuaternion& out, CFrame* ref);
    void Rotate(CFrame* ref, const CQuaternion& rotation);

    void SetScale(CFrame* ref, float scale);
    float& GetScale(float& out, CFrame* ref);
    void Scale(CFrame* ref, float factor);

    // Moves this frame under parent. A null parent, the current parent, the
    // frame itself or a frame of its own subtree (which would close a cycle)
    // leave it where it is.
    void SetParent(CFrame* parent, bool keepWorldPose);
    // Rewrites the local pose so that the world pose stays put under newParent.
    // Neither relinks nor invalidates.
    void KeepWorldPoseUnder(CFrame* newParent);
    void ReparentChildren(CFrame* newParent);
    void DetachToRoot(bool keepWorldPose);
    // True when frame is a descendant of this one; with includeFollowing also
    // when it is a following sibling of this one or a descendant of one.
    bool IsInSubtree(const CFrame* frame, bool includeFollowing) const;

    void UpdateWorld();
    // A point given in this frame, in root coordinates, and back; the world
    // pose is refreshed first when stale.
    C3DVector TransformToRoot(const C3DVector& p);
    C3DVector TransformFromRoot(const C3DVector& p);
    static void InvalidateList(CFrame* first);

    CFrame* GetParent() const { return m_parent; }
    CFrame* GetFirstChild() const { return m_firstChild; }
    CFrame* GetNextSibling() const { return m_nextSibling; }
    CFrame* GetPreviousSibling() const { return m_prevSibling; }

    // Local pose, relative to the parent. Whoever writes these directly must
    // invalidate the children (InvalidateList) and clear m_worldValid.
    CQuaternion m_rotation;
    C3DVector m_position;
    float m_scale = 1.0f;

    // World pose cache, valid while m_worldValid is true.
    CQuaternion m_worldRotation;
    C3DVector m_worldPosition;
    float m_worldScale = 1.0f;

private:
    struct RootTag {};
    explicit CFrame(RootTag);

    void LinkToParent(CFrame* parent);
    void UnlinkFromParent();
    void Invalidate();
    void EnsureWorld() {
        if (!m_worldValid) UpdateWorld();
    }
    bool IsRoot() const { return this == s_pRootFrame; }

    CFrame* m_parent = nullptr;

public:
    bool m_worldValid = false;

private:
    CFrame* m_prevSibling = nullptr;
    CFrame* m_nextSibling = nullptr;
    CFrame* m_firstChild = nullptr;
};

// Every translation unit that includes this header holds one of these, so the
// root frame exists before any static object of a module that uses frames is
// built and lives until the last such module is torn down.
class CFrameInitializer {
public:
    CFrameInitializer() { CFrame::AcquireRootFrame(); }
    ~CFrameInitializer() { CFrame::ReleaseRootFrame(); }
    CFrameInitializer(const CFrameInitializer&) = delete;
    CFrameInitializer& operator=(const CFrameInitializer&) = delete;
};

static CFrameInitializer s_frameInitializer;
