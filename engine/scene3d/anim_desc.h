// The animation description of a 3D model: a small text file listing the
// states of the model's animation state machine. Each state names a ".db"
// file holding its keyframes, a few options and its transitions, each taken
// on a named event. CAnimationAutomata holds what such a file describes; the
// runtime that plays it on a model is CAnimationAutomataState.
//
// File form (tokens separated by blanks, tabs, line ends or commas; ";"
// starts a comment where a token could start; double quotes group):
//   <state> <file.db> [relative] [norot] [break] { <event> <target> ... }
//   ... end
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "engine/scene3d/animation_track.h"
#include "engine/scene3d/loader.h"
#include "engine/scene3d/records.h"

class CSceneDatabase;

// Flags of a state.
enum : int {
    kAnimStateBreak = 0x01,       // a new event interrupts the state at once
    kAnimStateNoRotation = 0x02,  // recorded, not consulted
};

struct CAnimationStateRecord {
    int length = 0;  // frames: the frame count of the state's first track by name
    int flags = 0;
    // Event identifier -> target state name, in file order among equal keys.
    std::multimap<int, std::string> transitions;
};

using CTrackMap = std::map<std::string, CAnimationTrack>;
// Tracks in the order of a model's node list; null where a node has none.
using CTrackBindingList = std::vector<const CAnimationTrack*>;
using CNodeTest = std::function<bool(const CNodeRecord&)>;

class CAnimationAutomata {
public:
    CAnimationAutomata() = default;
    // The lists point into the track maps: not copyable.
    CAnimationAutomata(const CAnimationAutomata&) = delete;
    CAnimationAutomata& operator=(const CAnimationAutomata&) = delete;

    // Reads a description through the loader and adds what it describes.
    // False, with only the event "default" added, when the file does not
    // open; true otherwise. A state whose ".db" file does not open or does
    // not read is left out (one log line) and its block skipped.
    bool Load(const char* fileName, CLoader* loader);

    // The state of that name, or null.
    const CAnimationStateRecord* FindState(const std::string& name) const;
    // The identifier of an event, 0 when unknown.
    int FindEvent(const std::string& name) const;

    std::map<std::string, CTrackMap> stateTracks;
    std::map<std::string, CTrackBindingList> nodeTracks;  // ordinary nodes
    std::map<std::string, CTrackBindingList> boneTracks;  // skeleton nodes, or every node of a skin
    std::map<std::string, CAnimationStateRecord> states;
    std::map<std::string, int> events;
    const CAnimationStateRecord* defaultState = nullptr;  // an entry of states
    std::string defaultStateName;

private:
    // Reads one state block whose name and file name were just read.
    // False when the input ended inside the block.
    bool ReadState(std::istream& in, const std::string& stateName, const std::string& dbName, CLoader* loader,
                   const char* fileName);
    int EventIdentifier(const std::string& name);
};

// The next token of a description, cleared first; empty at the end of input.
void ReadDescriptionToken(std::istream& in, std::string& token);

// Appends to list, depth first with siblings in name order, one entry for
// every descendant of parent that passes the test: the track stored under
// the node's name, or null. A node that fails still has its descendants
// visited. Follows the same walk as the node lists of a model.
void AppendNodeBindings(const CSceneDatabase& database, const CNodeRecord& parent, const CTrackMap& tracks,
                        CTrackBindingList& list, const CNodeTest& test);

// A node of a skeleton: flags word 1 or user string "skeleton".
bool IsSkeletonNodeRecord(const CNodeRecord& node);
