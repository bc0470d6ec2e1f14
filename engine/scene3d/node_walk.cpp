#include "engine/scene3d/node_walk.h"

#include <set>
#include <utility>

std::vector<CNodeVisit> WalkNodeTable(const std::map<std::string, CNodeRecord>& nodes) {
    using Entry = std::map<std::string, CNodeRecord>::const_iterator;
    // Children of each parent name, in name order.
    std::map<std::string, std::vector<Entry>> children;
    for (Entry it = nodes.begin(); it != nodes.end(); ++it) children[it->second.parentName].push_back(it);

    std::vector<CNodeVisit> out;
    out.reserve(nodes.size());
    std::set<const CNodeRecord*> seen;
    std::vector<std::pair<Entry, int>> stack;
    const auto roots = children.find(std::string());
    if (roots == children.end()) return out;
    for (auto it = roots->second.rbegin(); it != roots->second.rend(); ++it) stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        const auto [entry, depth] = stack.back();
        stack.pop_back();
        if (!seen.insert(&entry->second).second) continue;
        out.push_back(CNodeVisit{&entry->first, &entry->second, depth});
        const auto kids = children.find(entry->second.name);
        if (kids == children.end()) continue;
        for (auto it = kids->second.rbegin(); it != kids->second.rend(); ++it)
            if (seen.count(&(*it)->second) == 0) stack.emplace_back(*it, depth + 1);
    }
    return out;
}
