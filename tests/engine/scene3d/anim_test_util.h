// Helpers of the animation description and state machine tests: a loader
// over named in-memory files that counts its open streams, and builders of
// the node and animation records of small ".db" files.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene3d/loader.h"
#include "engine/scene3d/records.h"
#include "tools/scene3d/db_writer.h"

namespace anim_test {

// Serves files from memory instead of disk. Every call to Open is logged in opened, and each
// stream it hands out stays owned here until Close, so OpenCount shows how many streams were
// opened and not yet closed.
class CMemoryLoader : public CLoader {
public:
    // A second Add under the same name replaces the earlier bytes.
    void Add(const std::string& name, const std::string& bytes) { m_files[name] = bytes; }
    // The byte vector is copied into a string so that both overloads store files the same way.
    void Add(const std::string& name, const std::vector<uint8_t>& bytes) {
        m_files[name] = std::string(bytes.begin(), bytes.end());
    }
    std::istream* Open(const char* name, std::ios::openmode mode) override {
        // Logged before the lookup, so names that are not found also appear in opened.
        opened.push_back(name);
        const auto found = m_files.find(name);
        // An unknown name gives nullptr, and nothing is added to the open list.
        if (found == m_files.end()) return nullptr;
        // Each call makes a fresh stream over a copy of the bytes, so opening one name twice gives
        // two streams that read independently.
        m_open.push_back(std::make_unique<std::istringstream>(found->second, mode));
        return m_open.back().get();
    }
    // Erasing the entry destroys the stream it owns. A pointer this loader did not hand out, or
    // one already closed, leaves the list unchanged.
    void Close(std::istream* stream) override {
        for (auto it = m_open.begin(); it != m_open.end(); ++it)
            if (it->get() == stream) {
                m_open.erase(it);
                return;
            }
    }
    size_t OpenCount() const { return m_open.size(); }

    // Kept in call order, with duplicates.
    std::vector<std::string> opened;

private:
    std::map<std::string, std::string> m_files;
    std::vector<std::unique_ptr<std::istringstream>> m_open;
};

inline CNodeRecord Node(const std::string& name, const std::string& parent, const C3DVector& position = C3DVector(),
                        bool skeleton = false) {
    CNodeRecord n;
    n.name = name;
    n.parentName = parent;
    n.position = position;
    // The user field is set only when skeleton is true and otherwise keeps its default.
    if (skeleton) n.user = "skeleton";
    return n;
}

// Linear position keys (frame, value) and, when given, rotation keys.
inline CAnimationRecord Track(const std::string& node, uint32_t frameCount,
                              const std::vector<CLinearVectorKey>& positions,
                              const std::vector<CLinearRotationKey>& rotations = {}) {
    CAnimationRecord a;
    a.name = node;
    a.frameCount = frameCount;
    a.linearPositionKeys = positions;
    a.linearRotationKeys = rotations;
    return a;
}

inline std::vector<uint8_t> DbFile(const std::vector<CNodeRecord>& nodes,
                                   const std::vector<CAnimationRecord>& animations, bool skin = false) {
    tools::CDbContent c;
    // Adds one environment entry that marks the file as skinned.
    if (skin) c.environment.emplace_back("skin", "1");
    for (const CNodeRecord& n : nodes) c.nodes.emplace_back(n.name, n);
    for (const CAnimationRecord& a : animations) c.animations.emplace_back(a.name, a);
    // Writes file version 18 with record version 18, the newest form that the format tests read
    // back.
    return tools::WriteDbFile(c, 18, 18);
}

}  // namespace anim_test
