/*
 * Keeps a tree of frames, each with a local rotation, position and uniform scale relative to its
 * parent. The tree is linked through parent, first-child and sibling pointers under one shared
 * root, which is counted by AcquireRootFrame and ReleaseRootFrame. The world pose is cached:
 * setters invalidate a frame's subtree, and getters rebuild it up the parent chain through
 * EnsureWorld. Every getter and setter takes a reference frame (parent, self, root or any other
 * frame) and converts through root coordinates. The root must be acquired before frames are built,
 * or they stay without a parent.
 */
#include "engine/base/frame.h"

CFrame* CFrame::s_pRootFrame = nullptr;

namespace {

// Number of outstanding root acquisitions: the root is created at the first and deleted at the
// last.
int g_rootFrameCount = 0;

// A scale obtained by a multiplication is never allowed to collapse to zero.
inline float Guard(float scale) { return scale == 0.0f ? 1.0f : scale; }

// A point given in frame f, in root coordinates. f's world pose must be current.
inline C3DVector ToRoot(const CFrame& f, const C3DVector& p) {
    // Scale first, then rotate, then offset. With scale 2, no rotation and world position (1,0,0),
    // the point (1,1,0) maps to (3,2,0).
    return f.m_worldPosition + RotateVector(f.m_worldRotation, p * f.m_worldScale);
}

// A point given in root coordinates, expressed in frame f (world pose current).
inline C3DVector FromRoot(const CFrame& f, const C3DVector& p) {
    // This reverses ToRoot: (3,2,0) in the same frame gives ((3,2,0) - (1,0,0)) / 2 = (1,1,0).
    return RotateVectorInverse(f.m_worldRotation, p - f.m_worldPosition) * (1.0f / f.m_worldScale);
}

}  // namespace

void CFrame::AcquireRootFrame() {
    // The post-increment makes only the first acquisition create the root.
    if (g_rootFrameCount++ == 0) s_pRootFrame = new CFrame(RootTag{});
}

void CFrame::ReleaseRootFrame() {
    // Releases beyond the acquisitions are ignored, so the count never goes negative.
    if (g_rootFrameCount <= 0) return;
    if (--g_rootFrameCount == 0) {
        delete s_pRootFrame;
        s_pRootFrame = nullptr;
    }
}

// The root has no parent, and its world pose counts as current from the start.
CFrame::CFrame(RootTag) : m_worldValid(true) {}

// Without an acquired root the frame stays unlinked, with a null parent.
CFrame::CFrame() { LinkToParent(s_pRootFrame); }

CFrame::CFrame(CFrame* parent, const C3DVector& position, const CQuaternion& rotation, const float& scale)
    : m_rotation(rotation), m_position(position), m_scale(scale) {
    LinkToParent(parent != nullptr ? parent : s_pRootFrame);
}

// A copy joins the source's parent as a new sibling with the same local pose; the source's
// children are not copied.
CFrame::CFrame(const CFrame& source) { Copy(source); }

CFrame& CFrame::operator=(const CFrame& source) { return Copy(source); }

CFrame::~CFrame() {
    // Before unlinking, the children move to this frame's parent and keep their world pose. The
    // root and unlinked frames skip this.
    if (IsRoot() || m_parent == nullptr) return;
    ReparentChildren(m_parent);
    UnlinkFromParent();
}

void CFrame::Invalidate() {
    // The early return relies on every descendant of an invalid frame already being invalid.
    if (!m_worldValid) return;
    if (m_firstChild != nullptr) InvalidateList(m_firstChild);
    m_worldValid = false;
}

void CFrame::InvalidateList(CFrame* first) {
    for (CFrame* f = first; f != nullptr; f = f->m_nextSibling) {
        if (!f->m_worldValid) continue;  // its subtree is already invalid
        if (f->m_firstChild != nullptr) InvalidateList(f->m_firstChild);
        f->m_worldValid = false;
    }
}

void CFrame::LinkToParent(CFrame* parent) {
    m_parent = parent;
    if (parent == nullptr) return;
    m_prevSibling = nullptr;
    // A new child is put at the head of the list, so children run newest first.
    m_nextSibling = parent->m_firstChild;
    if (m_nextSibling != nullptr) m_nextSibling->m_prevSibling = this;
    parent->m_firstChild = this;
}

void CFrame::UnlinkFromParent() {
    if (m_parent != nullptr) {
        if (m_parent->m_firstChild == this) m_parent->m_firstChild = m_nextSibling;
        if (m_prevSibling != nullptr) m_prevSibling->m_nextSibling = m_nextSibling;
        if (m_nextSibling != nullptr) m_nextSibling->m_prevSibling = m_prevSibling;
    }
    m_prevSibling = nullptr;
    m_nextSibling = nullptr;
}

CFrame& CFrame::Copy(const CFrame& source) {
    if (IsRoot() || &source == this) return *this;
    // A copy of the root becomes a direct child of the root with an identity-like pose: zero
    // position, unit scale and a default rotation.
    if (&source == s_pRootFrame) {
        UnlinkFromParent();
        LinkToParent(s_pRootFrame);
        m_rotation = CQuaternion();
        m_position = C3DVector();
        m_scale = 1.0f;
    } else {
        // A source with no parent places the copy under the root.
        CFrame* parent = source.m_parent != nullptr ? source.m_parent : s_pRootFrame;
        // Copying the pose of one of our own descendants would hang this frame
        // below itself; keep the current parent then.
        if (parent == this || IsInSubtree(parent, false)) parent = m_parent;
        UnlinkFromParent();
        LinkToParent(parent != nullptr ? parent : s_pRootFrame);
        m_rotation = source.m_rotation;
        m_position = source.m_position;
        m_scale = source.m_scale;
    }
    // Invalidation after relinking makes the next query rebuild the world pose under the new
    // parent.
    Invalidate();
    return *this;
}

void CFrame::UpdateWorld() {
    if (m_worldValid) return;
    CFrame* parent = m_parent;
    // The local pose of a child of the root, or of an unlinked frame, is used directly as its
    // world pose.
    if (parent == nullptr || parent == s_pRootFrame) {
        m_worldRotation = m_rotation;
        m_worldPosition = m_position;
        m_worldScale = m_scale;
    } else {
        // The parent's world pose is rebuilt first, recursively up the chain, before it is
        // composed with the local pose.
        parent->EnsureWorld();
        m_worldRotation = parent->m_worldRotation.Multiply(m_rotation);
        m_worldPosition = ToRoot(*parent, m_position);
        m_worldScale = Guard(parent->m_worldScale * m_scale);
    }
    m_worldValid = true;
}

C3DVector CFrame::TransformToRoot(const C3DVector& p) {
    EnsureWorld();
    return ToRoot(*this, p);
}

C3DVector CFrame::TransformFromRoot(const C3DVector& p) {
    EnsureWorld();
    return FromRoot(*this, p);
}

void CFrame::SetPosition(CFrame* ref, const C3DVector& position) {
    if (IsRoot()) return;
    CFrame* parent = m_parent;
    if (ref == parent) {
        m_position = position;
    } else if (ref == s_pRootFrame) {
        parent->EnsureWorld();
        m_position = FromRoot(*parent, position);
    } else {
        ref->EnsureWorld();
        const C3DVector world = ToRoot(*ref, position);
        parent->EnsureWorld();
        m_position = FromRoot(*parent, world);
    }
    Invalidate();
}

C3DVector& CFrame::GetPosition(C3DVector& out, CFrame* ref) {
    // The root's own queries start from its local pose, which is also its world pose.
    if (IsRoot()) {
        if (ref == s_pRootFrame) {
            out = m_position;
        } else {
            ref->EnsureWorld();
            out = FromRoot(*ref, m_position);
        }
        return out;
    }
    CFrame* parent = m_parent;
    if (ref == this) {
        out = C3DVector(0.0f, 0.0f, 0.0f);
    } else if (ref == parent) {
        out = m_position;
    } else if (ref == s_pRootFrame) {
        EnsureWorld();
        out = m_worldPosition;
    } else {
        parent->EnsureWorld();
        const C3DVector world = ToRoot(*parent, m_position);
        ref->EnsureWorld();
        out = FromRoot(*ref, world);
    }
    return out;
}

void CFrame::Translate(CFrame* ref, const C3DVector& offset) {
    if (IsRoot()) return;
    CFrame* parent = m_parent;
    if (ref == parent) {
        m_position = m_position + offset;
    } else if (ref == this) {
        // The offset is taken in the frame's own axes and scale.
        EnsureWorld();
        // Subtracting the mapped origin removes the translation, leaving the offset in the frame's
        // axes and scale. With scale 2 and no rotation, (1,0,0) becomes (2,0,0), which is then
        // applied as a root translation.
        const C3DVector delta = ToRoot(*this, offset) - ToRoot(*this, C3DVector(0.0f, 0.0f, 0.0f));
        Translate(s_pRootFrame, delta);
    } else {
        // For any other reference the position in that frame is shifted by the offset, then mapped
        // through root space into the parent.
        C3DVector current;
        GetPosition(current, ref);
        ref->EnsureWorld();
        const C3DVector world = ToRoot(*ref, current + offset);
        parent->EnsureWorld();
        m_position = FromRoot(*parent, world);
    }
    Invalidate();
}

void CFrame::SetRotation(CFrame* ref, const CQuaternion& rotation) {
    if (IsRoot()) return;
    CFrame* parent = m_parent;
    if (ref == parent) {
        m_rotation = rotation;
    } else if (ref == s_pRootFrame) {
        parent->EnsureWorld();
        // The given root rotation is expressed relative to the parent's world rotation.
        m_rotation = parent->m_worldRotation.MultiplyConjugate(rotation);
    } else {
        ref->EnsureWorld();
        const CQuaternion world = ref->m_worldRotation.Multiply(rotation);
        parent->EnsureWorld();
        m_rotation = parent->m_worldRotation.MultiplyConjugate(world);
    }
    Invalidate();
}

CQuaternion& CFrame::GetRotation(CQuaternion& out, CFrame* ref) {
    if (IsRoot()) {
        if (ref == s_pRootFrame) {
            out = m_rotation;
        } else {
            ref->EnsureWorld();
            out = ref->m_worldRotation.MultiplyConjugate(m_rotation);
        }
        return out;
    }
    CFrame* parent = m_parent;
    if (ref == this) {
        out = CQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    } else if (ref == parent) {
        out = m_rotation;
    } else if (ref == s_pRootFrame) {
        EnsureWorld();
        out = m_worldRotation;
    } else {
        parent->EnsureWorld();
        const CQuaternion world = parent->m_worldRotation.Multiply(m_rotation);
        ref->EnsureWorld();
        out = ref->m_worldRotation.MultiplyConjugate(world);
    }
    return out;
}

void CFrame::Rotate(CFrame* ref, const CQuaternion& rotation) {
    if (IsRoot()) return;
    CFrame* parent = m_parent;
    if (ref == parent) {
        // Against the parent the turn is applied before the local rotation; against the frame
        // itself it is applied after.
        m_rotation = rotation.Multiply(m_rotation);
    } else if (ref == this) {
        m_rotation = m_rotation.Multiply(rotation);
    } else {
        parent->EnsureWorld();
        const CQuaternion world = parent->m_worldRotation.Multiply(m_rotation);
        ref->EnsureWorld();
        const CQuaternion& r = ref->m_worldRotation;
        // The world rotation is expressed in the reference frame, turned there, carried back to
        // world and finally made relative to the parent.
        const CQuaternion turned = r.Multiply(rotation.Multiply(r.MultiplyConjugate(world)));
        m_rotation = parent->m_worldRotation.MultiplyConjugate(turned);
    }
    Invalidate();
}

void CFrame::SetScale(CFrame* ref, float scale) {
    if (IsRoot()) return;
    CFrame* parent = m_parent;
    if (ref == parent) {
        m_scale = scale;
    } else if (ref == s_pRootFrame) {
        parent->EnsureWorld();
        // A scale given in root terms is divided by the parent's world scale: a parent at 2 and a
        // wanted 6 give a local 3.
        m_scale = Guard((1.0f / parent->m_worldScale) * scale);
    } else {
        ref->EnsureWorld();
        const float world = Guard(ref->m_worldScale * scale);
        parent->EnsureWorld();
        m_scale = Guard((1.0f / parent->m_worldScale) * world);
    }
    Invalidate();
}

float& CFrame::GetScale(float& out, CFrame* ref) {
    if (IsRoot()) {
        if (ref == s_pRootFrame) {
            out = m_scale;
        } else {
            ref->EnsureWorld();
            // The root's scale relative to another frame divides by that frame's world scale, with
            // a zero result replaced by 1.
            out = Guard(m_scale * (1.0f / ref->m_worldScale));
        }
        return out;
    }
    CFrame* parent = m_parent;
    if (ref == this) {
        out = 1.0f;
    } else if (ref == parent) {
        out = m_scale;
    } else if (ref == s_pRootFrame) {
        EnsureWorld();
        out = m_worldScale;
    } else {
        parent->EnsureWorld();
        const float world = Guard(parent->m_worldScale * m_scale);
        ref->EnsureWorld();
        out = Guard(world * (1.0f / ref->m_worldScale));
    }
    return out;
}

void CFrame::Scale(CFrame* ref, float factor) {
    if (IsRoot()) return;
    CFrame* parent = m_parent;
    if (ref == parent) {
        m_scale = Guard(m_scale * factor);
    } else if (ref == this) {
        // A uniform scale about the frame's own origin scales it by the factor
        // as seen from every frame, itself included.
        m_scale = Guard(m_scale * factor);
    } else {
        parent->EnsureWorld();
        ref->EnsureWorld();
        float world = Guard(parent->m_worldScale * m_scale);
        // With a parent world scale of 2, a local scale of 3, a reference at 4 and a factor of 2:
        // world 6, relative 1.5 then 3, world 12, local 6.
        float relative = Guard(world * (1.0f / ref->m_worldScale));
        relative = Guard(relative * factor);
        world = Guard(relative * ref->m_worldScale);
        m_scale = Guard(world * (1.0f / parent->m_worldScale));
    }
    Invalidate();
}

void CFrame::KeepWorldPoseUnder(CFrame* newParent) {
    CFrame* parent = m_parent;
    if (parent == nullptr || newParent == nullptr) return;
    parent->EnsureWorld();
    newParent->EnsureWorld();
    // With an old parent world scale of 2 and a local 3 (world 6), a new parent at 3 gives a local
    // 2. Position and rotation are re-expressed the same way.
    m_scale = Guard(Guard(parent->m_worldScale * m_scale) * (1.0f / newParent->m_worldScale));
    m_position = FromRoot(*newParent, ToRoot(*parent, m_position));
    m_rotation = newParent->m_worldRotation.MultiplyConjugate(parent->m_worldRotation.Multiply(m_rotation));
}

void CFrame::SetParent(CFrame* parent, bool keepWorldPose) {
    // The root, a null parent, the frame itself and its current parent are refused.
    if (IsRoot() || parent == nullptr || parent == this || parent == m_parent) return;
    // A descendant as the new parent would close a loop in the tree, so it is refused too.
    if (IsInSubtree(parent, false)) return;
    // The pose is converted while the old parent is still linked and its world pose is still
    // reachable.
    if (keepWorldPose) KeepWorldPoseUnder(parent);
    UnlinkFromParent();
    LinkToParent(parent);
    Invalidate();
}

void CFrame::ReparentChildren(CFrame* newParent) {
    CFrame* child = m_firstChild;
    while (child != nullptr) {
        // The next sibling is saved first, because SetParent relinks the child at the head of
        // another list.
        CFrame* next = child->m_nextSibling;
        child->SetParent(newParent, true);
        child = next;
    }
}

void CFrame::DetachToRoot(bool keepWorldPose) {
    // The children move to the old parent with their world pose kept, then this frame moves under
    // the root. Children of the root and unlinked frames are left as they are.
    if (IsRoot() || m_parent == s_pRootFrame || m_parent == nullptr) return;
    ReparentChildren(m_parent);
    SetParent(s_pRootFrame, keepWorldPose);
}

bool CFrame::IsInSubtree(const CFrame* frame, bool includeFollowing) const {
    if (frame == nullptr) return false;
    // With includeFollowing, the later siblings and their subtrees are searched as well. The frame
    // itself never counts as in its own subtree.
    if (includeFollowing) {
        for (const CFrame* s = m_nextSibling; s != nullptr; s = s->m_nextSibling) {
            if (s == frame || s->IsInSubtree(frame, false)) return true;
        }
    }
    for (const CFrame* c = m_firstChild; c != nullptr; c = c->m_nextSibling) {
        if (c == frame || c->IsInSubtree(frame, false)) return true;
    }
    return false;
}
