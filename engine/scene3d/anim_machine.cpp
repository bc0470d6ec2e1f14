/*
 * Plays an animation description on a model: Bind attaches a description and a model or skeleton
 * tree and poses the default state, Update moves through state ends and poses the nodes, and
 * SetEvent and SetState steer the next state. The skeleton is used when it has nodes, else the
 * model, and the track list is chosen the same way so both line up by index. Every change of state
 * calls OnChangeState and returns false when that call destroyed the object. RebaseRoot,
 * DetachRoot and AttachRoot move the driven frame and the first node relative to each other while
 * keeping their bound offsets.
 */
#include "engine/scene3d/anim_machine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/scene3d/scene_database.h"
#include "platform/win32/win32.h"

namespace {

using CTransitionIterator = std::multimap<int, std::string>::const_iterator;

// Brings a frame's local rotation back to unit length in place and marks the
// cached world poses of the frame and its subtree out of date.
void NormaliseInPlace(CFrame* frame) {
    CQuaternion& q = frame->m_rotation;
    const float length = std::sqrt(Dot(q, q));
    if (length > 0.0f && std::isfinite(length)) {
        q.x /= length;
        q.y /= length;
        q.z /= length;
        q.w /= length;
    }
    // The children's cached poses depend on this rotation, so they are invalidated with it.
    CFrame::InvalidateList(frame->GetFirstChild());
    frame->m_worldValid = false;
}

}  // namespace

// Example: with n 3 a draw of 16384 gives a product near 1.5 and index 1; a negative draw gives 0
// and a product reaching n is held at n-1.
size_t RandomTransitionIndex(int draw, size_t n) {
    if (n == 0) return 0;
    const float k = 3.0518509e-05f;
    const double product = static_cast<double>(draw) * static_cast<double>(k) * static_cast<double>(n);
    size_t index = product > 0.0 ? static_cast<size_t>(product) : 0;
    return index < n ? index : n - 1;
}

CTransitionIterator PickRandomTransition(CTransitionIterator first, CTransitionIterator end) {
    const size_t n = static_cast<size_t>(std::distance(first, end));
    if (n == 0) return end;
    return std::next(first, static_cast<std::ptrdiff_t>(RandomTransitionIndex(win32::rand(), n)));
}

// Does nothing here; the callers check after it that the object still exists.
void CAnimationAutomataState::OnChangeState(const std::string&, const std::string&) {}

CModelTree* CAnimationAutomataState::ActiveTree() const {
    // A skeleton without nodes counts as absent, so the model is used instead.
    if (skeletonRoot != nullptr && !skeletonRoot->nodes.empty()) return skeletonRoot;
    return modelRoot;
}

const CTrackBindingList* CAnimationAutomataState::ActiveTracks(const std::string& stateName) const {
    if (description == nullptr) return nullptr;
    // Must choose as ActiveTree does, since list entry i is applied to node i of that tree.
    const bool bones = skeletonRoot != nullptr && !skeletonRoot->nodes.empty();
    const auto& lists = bones ? description->boneTracks : description->nodeTracks;
    const auto found = lists.find(stateName);
    return found != lists.end() ? &found->second : nullptr;
}

bool CAnimationAutomataState::IsRootNode(const CFrame& frame) const {
    const CModelTree* tree = ActiveTree();
    return tree != nullptr && frame.GetParent() == &tree->frame;
}

void CAnimationAutomataState::Bind(const CAnimationAutomata* automata, CModelTree* model, CModelTree* skeleton) {
    description = automata;
    modelRoot = model;
    skeletonRoot = skeleton;
    currentState = automata != nullptr ? automata->defaultState : nullptr;
    currentStateName = automata != nullptr ? automata->defaultStateName : std::string();
    time = 0.0f;
    pendingEvent = 0;
    previousEvent = 0;
    detached = false;
    savedParent = nullptr;

    CModelTree* tree = ActiveTree();
    drivenFrame = tree != nullptr ? &tree->frame : nullptr;
    rootNode = tree != nullptr && !tree->nodes.empty() ? &tree->nodes.front()->frame : nullptr;
    if (drivenFrame != nullptr && rootNode != nullptr) {
        // The two frames' offsets from each other at bind time are kept so RebaseRoot can restore
        // them.
        drivenFrame->GetRotation(anchorRotation, rootNode);
        drivenFrame->GetPosition(anchorPosition, rootNode);
        rootNode->GetRotation(rootRotation, drivenFrame);
        rootNode->GetPosition(rootPosition, drivenFrame);
    }
    // The default state's pose at time 0. No time has passed and no event is
    // pending, so no state ends here: the item's change of state, which may
    // run its scripts, is never told while the item is being made.
    ApplyState(time, 1.0f, 31);
}

void CAnimationAutomataState::SetEvent(const std::string& eventName) {
    pendingEvent = description != nullptr ? description->FindEvent(eventName) : 0;
}

bool CAnimationAutomataState::Update(float weight, uint32_t flags) {
    // False means the object was destroyed in a change of state, so no member is touched after it.
    if (!CheckStateEnd(weight)) return false;
    ApplyState(time, weight, flags);
    return true;
}

bool CAnimationAutomataState::CheckStateEnd(float weight) {
    if (currentState == nullptr) return true;
    // A time that is not a number or is infinite would never settle.
    if (!std::isfinite(time)) time = 0.0f;
    float length = static_cast<float>(currentState->length);
    if (time < length) {
        // Before the end only a break state can be cut short, and only by an event that differs
        // from the one seen last update, so an event held over updates breaks once.
        if ((currentState->flags & kAnimStateBreak) != 0 && pendingEvent != 0 && pendingEvent != previousEvent) {
            ApplyState(time, weight, 31);
            time = 0.0f;
            if (!ChangeState()) return false;
        }
        previousEvent = pendingEvent;
        return true;
    }
    // A time exactly equal to the length stays in the state. Example: length 10 and time 25 poses
    // frame 10, carries 15 into the next state and, if that one is 10 long too, goes on with 5 in
    // the one after.
    for (int changes = 0; time > length; ++changes) {
        if (changes == kMaxChangesPerUpdate) {
            time = length;  // the rest of the time is dropped
            break;
        }
        // The finished state is posed at its last frame before the switch.
        ApplyState(length, weight, 31);
        if (length <= 0.0f) {
            // An empty state hands over at once, without carrying time, so
            // that a chain of them moves one state per update.
            time = 0.0f;
            return ChangeState();
        }
        const float left = time - length;
        // Example: time 1e9 and length 1 give left equal to time in float, so time becomes 1 and
        // the loop can end.
        time = left < time ? left : length;  // too small a length to subtract ends here
        if (!ChangeState()) return false;
        length = static_cast<float>(currentState->length);
    }
    return true;
}

const CAnimationStateRecord* CAnimationAutomataState::FollowTransition(int event, std::string& targetName) const {
    // Needs currentState and description, which ChangeState checks before calling.
    const auto [first, end] = currentState->transitions.equal_range(event);
    if (first == end) return nullptr;
    // A single match is taken without a draw; the name is returned even when no state has it.
    const CTransitionIterator chosen = std::next(first) == end ? first : PickRandomTransition(first, end);
    targetName = chosen->second;
    return description->FindState(targetName);
}

bool CAnimationAutomataState::ChangeState() {
    if (currentState == nullptr || description == nullptr) return true;
    std::string nextName;
    const CAnimationStateRecord* next = FollowTransition(pendingEvent, nextName);
    // Without a transition for the pending event the default ones are tried and the events
    // cleared; with neither, the state restarts itself, still through OnChangeState.
    if (next == nullptr) {
        next = FollowTransition(0, nextName);
        pendingEvent = 0;
        previousEvent = 0;
    }
    if (next == nullptr) {
        next = currentState;
        nextName = currentStateName;
    }
    CWatch<CAnimationAutomataState> self(this);
    OnChangeState(currentStateName, nextName);
    if (!self) return false;
    currentState = next;
    currentStateName = nextName;
    // Here the root is rebased after the switch; SetState rebases before its callback.
    RebaseRoot();
    return true;
}

bool CAnimationAutomataState::SetState(const std::string& stateName) {
    if (description == nullptr) return true;
    const CAnimationStateRecord* found = description->FindState(stateName);
    if (found == nullptr) return true;
    RebaseRoot();
    CWatch<CAnimationAutomataState> self(this);
    // Copied before the callback so what is stored does not depend on the argument once
    // OnChangeState has run.
    const std::string name = stateName;
    OnChangeState(currentStateName, name);
    if (!self) return false;
    currentState = found;
    currentStateName = name;
    pendingEvent = 0;
    previousEvent = 0;
    time = 0.0f;
    return true;
}

void CAnimationAutomataState::ApplyState(float at, float weight, uint32_t flags) {
    if (currentState == nullptr) return;
    CModelTree* tree = ActiveTree();
    const CTrackBindingList* tracks = ActiveTracks(currentStateName);
    if (tree == nullptr || tracks == nullptr) return;
    const size_t count = std::min(tracks->size(), tree->nodes.size());

    // Root nodes are posed in full whatever the weight, with the other-node bit cleared and 0x0F
    // added, and all before any other node.
    const uint32_t rootFlags = (flags & ~uint32_t{kTrackOtherNodes}) | 0x0Fu;
    for (size_t i = 0; i < count; ++i) {
        const CAnimationTrack* track = (*tracks)[i];
        CFrame& frame = tree->nodes[i]->frame;
        if (track != nullptr && IsRootNode(frame)) CAnimationTrack::Evaluate(*track, at, &frame, rootFlags);
    }
    // Other nodes drop the root bit, add 0x17, and blend whenever weight is not exactly 1.
    const uint32_t otherFlags = (flags & ~uint32_t{kTrackRootNodes}) | 0x17u;
    for (size_t i = 0; i < count; ++i) {
        const CAnimationTrack* track = (*tracks)[i];
        CFrame& frame = tree->nodes[i]->frame;
        if (track == nullptr || IsRootNode(frame)) continue;
        if (weight == 1.0f)
            CAnimationTrack::Evaluate(*track, at, &frame, otherFlags);
        else
            CAnimationTrack::Blend(*track, at, weight, &frame, otherFlags);
    }
}

// Needs no current state, keeps the caller's flags, lets them choose root nodes, other nodes or
// both, and blends root nodes too.
void CAnimationAutomataState::ApplyAnimation(const std::string& stateName, float at, float weight, uint32_t flags) {
    CModelTree* tree = ActiveTree();
    const CTrackBindingList* tracks = ActiveTracks(stateName);
    if (tree == nullptr || tracks == nullptr) return;
    const size_t count = std::min(tracks->size(), tree->nodes.size());
    for (size_t i = 0; i < count; ++i) {
        const CAnimationTrack* track = (*tracks)[i];
        if (track == nullptr) continue;
        CFrame& frame = tree->nodes[i]->frame;
        const uint32_t wanted = IsRootNode(frame) ? kTrackRootNodes : kTrackOtherNodes;
        if ((flags & wanted) == 0) continue;
        if (weight == 1.0f)
            CAnimationTrack::Evaluate(*track, at, &frame, flags);
        else
            CAnimationTrack::Blend(*track, at, weight, &frame, flags);
    }
}

void CAnimationAutomataState::RebaseRoot() {
    // Skipped while detached, when the root node is the driven frame's parent.
    if (drivenFrame == nullptr || rootNode == nullptr || detached) return;
    CFrame* world = CFrame::s_pRootFrame;
    drivenFrame->SetPosition(rootNode, anchorPosition);
    CQuaternion rootInWorld;
    // Read before the driven frame turns, since turning it would turn its child too; put back
    // afterwards.
    rootNode->GetRotation(rootInWorld, world);
    drivenFrame->SetRotation(rootNode, anchorRotation);
    if (CFrame* parent = drivenFrame->GetParent(); parent != nullptr) {
        CQuaternion local = drivenFrame->m_rotation;
        const float length = std::sqrt(Dot(local, local));
        if (length > 0.0f && std::isfinite(length)) {
            local.x /= length;
            local.y /= length;
            local.z /= length;
            local.w /= length;
        }
        drivenFrame->SetRotation(parent, local);
    }
    rootNode->SetRotation(world, rootInWorld);
    // The driven frame has now taken up the root's movement and the root returns to its bound
    // offset under it.
    rootNode->SetPosition(drivenFrame, rootPosition);
    NormaliseInPlace(drivenFrame);
    NormaliseInPlace(rootNode);
}

void CAnimationAutomataState::DetachRoot() {
    if (drivenFrame == nullptr || rootNode == nullptr || detached) return;
    // The root leaves the driven frame before the driven frame becomes its child; the other order
    // would make each the other's parent.
    rootNode->SetParent(CFrame::s_pRootFrame, true);
    savedParent = drivenFrame->GetParent();
    drivenFrame->SetParent(rootNode, true);
    NormaliseInPlace(drivenFrame);
    NormaliseInPlace(rootNode);
    detached = true;
}

void CAnimationAutomataState::AttachRoot() {
    if (!detached) return;
    detached = false;
    // The reverse of DetachRoot's order, for the same reason.
    if (savedParent != nullptr) drivenFrame->SetParent(savedParent, true);
    rootNode->SetParent(drivenFrame, true);
    NormaliseInPlace(drivenFrame);
    NormaliseInPlace(rootNode);
}
