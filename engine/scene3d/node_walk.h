// The one walk over a node table that every list built from it follows: the
// roots (empty parent name) in name order, each followed depth first by its
// descendants, siblings in name order. A child names its parent by the
// parent's own name field. Each entry is visited at most once, so names that
// loop back on themselves cannot make the walk endless.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/scene3d/records.h"

struct CNodeVisit {
    const std::string* entryName;
    const CNodeRecord* record;
    int depth;
};

std::vector<CNodeVisit> WalkNodeTable(const std::map<std::string, CNodeRecord>& nodes);
