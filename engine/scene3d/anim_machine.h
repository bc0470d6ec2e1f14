// The runtime of an animation description on one model: the current state
// and the time within it, the current state's tracks applied to the model's
// node frames, the move to the next state when an animation ends or an event
// breaks it, and the root node's displacement carried into the model's frame
// at every change of state, so that a character stays where its last
// animation left it.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "engine/base/frame.h"
#include "engine/base/watch.h"
#include "engine/scene3d/anim_desc.h"

struct CModelTree;

// The index that a draw r (0 to 32767) of the pseudo-random generator picks
// among n choices: the integer part of r x k x n, k the single-precision
// constant just below 1/32767, so always below n.
size_t RandomTransitionIndex(int draw, size_t n);

// One of the transitions of [first, end), drawn with the standard generator;
// end when the range is empty.
std::multimap<int, std::string>::const_iterator PickRandomTransition(
    std::multimap<int, std::string>::const_iterator first, std::multimap<int, std::string>::const_iterator end);

// The hook OnChangeState may destroy the state's owner and the state with it
// (an item whose notification ends its scene): the functions that change the
// state answer whether the state still lives, and stop when it went.
class CAnimationAutomataState : public CWatchTarget {
public:
    CAnimationAutomataState() = default;
    virtual ~CAnimationAutomataState() = default;
    CAnimationAutomataState(const CAnimationAutomataState&) = delete;
    CAnimationAutomataState& operator=(const CAnimationAutomataState&) = delete;

    // Starts the description's default state on the model and applies its
    // pose at time 0. The description and the trees must outlive the state.
    // Without a default state nothing plays; without a node in the active
    // list the root is neither rebased nor detached.
    void Bind(const CAnimationAutomata* description, CModelTree* modelRoot, CModelTree* skeletonRoot);

    // The pending event: the identifier of the name, 0 when unknown.
    void SetEvent(const std::string& eventName);
    void SelectEvent(const std::string& eventName) { SetEvent(eventName); }

    // CheckStateEnd, then ApplyState at the current time.
    bool Update(float weight, uint32_t flags);
    // Ends the state when the time has passed its length (as many times as
    // the time allows), or breaks a breakable state on a new event.
    bool CheckStateEnd(float weight);
    // Moves to the state that the pending event (else "default") leads to,
    // else starts the current state again.
    bool ChangeState();
    // Plays the named state from its start; unknown names change nothing.
    bool SetState(const std::string& stateName);
    // The current state's pose at a time: root nodes fully, other nodes
    // blended by the weight.
    void ApplyState(float at, float weight, uint32_t flags);
    // Another state's pose at a time, once, on the nodes the flags select
    // (0x08 root nodes, 0x10 other nodes).
    void ApplyAnimation(const std::string& stateName, float at, float weight, uint32_t flags);
    // Moves the driven frame by what the root node moved since Bind and puts
    // the root node back at its Bind-time offset, keeping its world pose.
    void RebaseRoot();
    // Swaps the driven frame and the root node in the hierarchy, so that
    // moving the root node carries the whole model; AttachRoot undoes it.
    void DetachRoot();
    void AttachRoot();

    // Called at every change of state, before the new state is current; the
    // names may be equal.
    virtual void OnChangeState(const std::string& oldStateName, const std::string& newStateName);

    CFrame* GetDrivenFrame() const { return drivenFrame; }
    CFrame* GetRootNode() const { return rootNode; }
    const CAnimationStateRecord* GetCurrentState() const { return currentState; }

    // Greatest number of state changes one CheckStateEnd makes: a time far
    // beyond the lengths (or lengths too small to subtract) cannot stall a
    // frame.
    static constexpr int kMaxChangesPerUpdate = 1000;

    const CAnimationStateRecord* currentState = nullptr;
    float time = 0.0f;  // frames into the current state
    CModelTree* modelRoot = nullptr;
    CModelTree* skeletonRoot = nullptr;
    const CAnimationAutomata* description = nullptr;
    int pendingEvent = 0;
    int previousEvent = 0;
    std::string currentStateName;
    CQuaternion anchorRotation;  // driven frame relative to the root node at Bind
    C3DVector anchorPosition;
    CQuaternion rootRotation;  // root node relative to the driven frame at Bind
    C3DVector rootPosition;

private:
    CModelTree* ActiveTree() const;
    const CTrackBindingList* ActiveTracks(const std::string& stateName) const;
    bool IsRootNode(const CFrame& frame) const;
    // The target of one of the transitions of the event, when it names a
    // state.
    const CAnimationStateRecord* FollowTransition(int event, std::string& targetName) const;

    CFrame* drivenFrame = nullptr;
    CFrame* rootNode = nullptr;
    CFrame* savedParent = nullptr;
    bool detached = false;
};
