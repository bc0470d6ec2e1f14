/*
 * Parses an animation description and fills CAnimationAutomata with its states, events, keyframe
 * tracks and per-node track lists. Load reads pairs of state name and .db file name, and ReadState
 * opens the .db file, reads the block after the pair through ReadStateBlock, reads the database
 * and builds the tracks, node and bone lists and state record. ReadDescriptionToken is the one
 * tokenizer under all of it, and an empty token means the input ended. CStreamGuard closes each
 * loader stream however a function leaves.
 */
#include "engine/scene3d/anim_desc.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "engine/base/log.h"
#include "engine/scene3d/node_walk.h"
#include "engine/scene3d/scene_database.h"

namespace {

// A comma counts as a blank, so "a,b" and "a b" give the same two tokens.
bool IsSeparator(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; }

// What a state block holds after its file name.
struct CStateBlock {
    bool relative = false;
    int flags = 0;
    std::vector<std::pair<std::string, std::string>> transitions;  // event, target
    bool complete = false;  // its closing brace was read
};

// Reads the options up to "{" and the transitions up to "}". A "}" read
// where a target is expected is a target, as the format has it.
CStateBlock ReadStateBlock(std::istream& in) {
    CStateBlock block;
    std::string token;
    for (ReadDescriptionToken(in, token); token != "{"; ReadDescriptionToken(in, token)) {
        if (token.empty()) return block;  // the input ended before the braces
        if (token == "relative")
            block.relative = true;
        else if (token == "norot")
            block.flags |= kAnimStateNoRotation;
        else if (token == "break")
            block.flags |= kAnimStateBreak;
    }
    // Tokens are taken in pairs, event then target; an event with nothing after it leaves the
    // block incomplete and is dropped.
    for (ReadDescriptionToken(in, token); token != "}"; ReadDescriptionToken(in, token)) {
        if (token.empty()) return block;
        std::string target;
        ReadDescriptionToken(in, target);
        if (target.empty()) return block;
        block.transitions.emplace_back(token, target);
    }
    block.complete = true;
    return block;
}

const CAnimationTrack* TrackNamed(const CTrackMap& tracks, const std::string& name) {
    const auto found = tracks.find(name);
    return found != tracks.end() ? &found->second : nullptr;
}

// Hands a loader's stream back however the block is left.
class CStreamGuard {
public:
    // A null stream is accepted so the guard can be built before the open is checked; nothing is
    // closed then.
    CStreamGuard(CLoader* loader, std::istream* stream) : m_loader(loader), m_stream(stream) {}
    ~CStreamGuard() {
        if (m_stream != nullptr) m_loader->Close(m_stream);
    }
    CStreamGuard(const CStreamGuard&) = delete;
    CStreamGuard& operator=(const CStreamGuard&) = delete;

private:
    CLoader* m_loader;
    std::istream* m_stream;
};

}  // namespace

bool IsSkeletonNodeRecord(const CNodeRecord& node) { return node.flags == 1 || node.user == "skeleton"; }

// Blanks and commas before a token are skipped, and a ";" there skips to the line end, so "; note"
// then "walk" gives walk. A quoted token runs to the next quote, line end or end of input, and its
// closing quote is consumed. Inside an unquoted token ";" and quotes are kept, so walk;x is one
// token, and the separator that ends it is consumed. A quoted "" also gives an empty token.
void ReadDescriptionToken(std::istream& in, std::string& token) {
    token.clear();
    int c = in.get();
    for (;;) {
        if (c == std::char_traits<char>::eof()) return;
        if (IsSeparator(c)) {
            c = in.get();
            continue;
        }
        if (c == ';') {
            do c = in.get();
            while (c != std::char_traits<char>::eof() && c != '\n' && c != '\r');
            continue;
        }
        break;
    }
    if (c == '"') {
        for (c = in.get(); c != std::char_traits<char>::eof() && c != '"' && c != '\n' && c != '\r'; c = in.get())
            token.push_back(static_cast<char>(c));
        return;
    }
    do {
        token.push_back(static_cast<char>(c));
        c = in.get();
    } while (c != std::char_traits<char>::eof() && !IsSeparator(c));
}

void AppendNodeBindings(const CSceneDatabase& database, const CNodeRecord& parent, const CTrackMap& tracks,
                        CTrackBindingList& list, const CNodeTest& test) {
    using Entry = std::map<std::string, CNodeRecord>::const_iterator;
    // Children are grouped under their parent's name in the database's name order, which is what
    // sorts the siblings.
    std::map<std::string, std::vector<Entry>> children;
    for (Entry it = database.nodes.begin(); it != database.nodes.end(); ++it)
        children[it->second.parentName].push_back(it);

    // Each record is visited once, so names that loop back cannot recurse
    // without end.
    std::set<const CNodeRecord*> seen{&parent};
    std::vector<Entry> stack;
    const auto push = [&](const std::string& name) {
        const auto kids = children.find(name);
        if (kids == children.end()) return;
        // Pushed in reverse so the first child by name is popped, and so visited, first.
        for (auto it = kids->second.rbegin(); it != kids->second.rend(); ++it)
            if (seen.count(&(*it)->second) == 0) stack.push_back(*it);
    };
    push(parent.name);
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        // push only filters records seen when it runs, so a record pushed twice is caught here on
        // its second pop.
        if (!seen.insert(&entry->second).second) continue;
        if (test(entry->second)) list.push_back(TrackNamed(tracks, entry->second.name));
        push(entry->second.name);
    }
}

const CAnimationStateRecord* CAnimationAutomata::FindState(const std::string& name) const {
    const auto found = states.find(name);
    return found != states.end() ? &found->second : nullptr;
}

int CAnimationAutomata::FindEvent(const std::string& name) const {
    const auto found = events.find(name);
    // An unknown name gives 0, the same identifier as "default", which Load always registers.
    return found != events.end() ? found->second : 0;
}

int CAnimationAutomata::EventIdentifier(const std::string& name) {
    const auto found = events.find(name);
    if (found != events.end()) return found->second;
    // The next identifier after every one in use, so that a second file read
    // into the same object cannot reuse an identifier of the first.
    int next = 0;
    // Example: with default 0 and jump 3 a new event gets 4; gaps are never filled.
    for (const auto& [eventName, id] : events) next = std::max(next, id);
    ++next;
    events.emplace(name, next);
    return next;
}

bool CAnimationAutomata::Load(const char* fileName, CLoader* loader) {
    // Added before any check, so "default" maps to 0 even when the file fails to open.
    events.emplace("default", 0);
    if (loader == nullptr || fileName == nullptr) return false;
    std::istream* in = loader->Open(fileName, kLoaderOpenMode);
    if (in == nullptr) return false;
    CStreamGuard guard(loader, in);

    std::string stateName;
    std::string dbName;
    for (;;) {
        ReadDescriptionToken(*in, stateName);
        // A state named end, or the end of input, closes the list; nothing after end is read.
        if (stateName.empty() || stateName == "end") break;
        ReadDescriptionToken(*in, dbName);
        if (dbName.empty()) {
            LogMessage("Erreur( CAnimationAutomata \\ Load ) : fin de fichier inattendue dans %s !", fileName);
            break;
        }
        // False means the input ended inside a block, so no further state can follow.
        if (!ReadState(*in, stateName, dbName, loader, fileName)) break;
    }
    return true;
}

bool CAnimationAutomata::ReadState(std::istream& in, const std::string& stateName, const std::string& dbName,
                                   CLoader* loader, const char* fileName) {
    // The block is read whether or not this stream opened, keeping the description stream in step
    // with the states.
    std::istream* dbStream = loader->Open(dbName.c_str(), kLoaderOpenMode);
    CStreamGuard guard(loader, dbStream);
    const CStateBlock block = ReadStateBlock(in);

    if (dbStream == nullptr) {
        // The block is skipped whole, so that the states after it read as written.
        LogMessage("Erreur( CAnimationAutomata \\ Load ) : fichier %s introuvable, etat %s ignore !", dbName.c_str(),
                   stateName.c_str());
        return block.complete;
    }
    CSceneDatabase database;
    try {
        CSceneDatabase::Read(*dbStream, database);
    } catch (const std::exception&) {
        return block.complete;  // the reader has logged why; the state is left out
    }
    // An unterminated block still gives a state from what was read; Load stops after it.
    if (!block.complete)
        LogMessage("Erreur( CAnimationAutomata \\ Load ) : fin de fichier inattendue dans %s !", fileName);

    // A state name seen again reuses its track map, and try_emplace keeps the first track of each
    // name.
    CTrackMap& tracks = stateTracks[stateName];
    for (const auto& [entry, record] : database.animations) {
        auto [it, added] = tracks.try_emplace(record.name);
        if (added) CAnimationTrack::BuildFromRecord(record, it->second, block.relative);
    }

    const auto found = database.environment.find("skin");
    const bool skin = found != database.environment.end() && found->second == "1";
    // Both lists come from one walk of the node table and keep walk order; with skin set every
    // node goes to the bone list.
    const std::vector<CNodeVisit> walk = WalkNodeTable(database.nodes);
    CTrackBindingList& nodeList = nodeTracks[stateName];
    CTrackBindingList& boneList = boneTracks[stateName];
    for (const CNodeVisit& visit : walk)
        if (!IsSkeletonNodeRecord(*visit.record)) nodeList.push_back(TrackNamed(tracks, visit.record->name));
    for (const CNodeVisit& visit : walk)
        if (skin || IsSkeletonNodeRecord(*visit.record)) boneList.push_back(TrackNamed(tracks, visit.record->name));

    CAnimationStateRecord record;
    // The length is the frame count of the track first by name, limited to the int range.
    record.length = tracks.empty() ? 0 : static_cast<int>(std::min<uint32_t>(tracks.begin()->second.frameCount, 0x7FFFFFFF));
    record.flags = block.flags;
    // A repeated state keeps its first record but gains this block's transitions. The first state
    // added becomes the default; the pointer stays valid as std::map entries do not move on
    // insert.
    auto [state, added] = states.try_emplace(stateName, std::move(record));
    if (added && defaultState == nullptr) {
        defaultState = &state->second;
        defaultStateName = stateName;
    }
    for (const auto& [event, target] : block.transitions)
        state->second.transitions.emplace(EventIdentifier(event), target);
    return block.complete;
}
