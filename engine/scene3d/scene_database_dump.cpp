/*
 * Writes a readable report of the record tables, one titled section per table, each opened by a
 * line of 80 dashes. The environment section, with the database version, is always written; each
 * other section appears only when its table is non-empty. Entries come in map order, by name,
 * except the hierarchy, which follows WalkNodeTable.
 */
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "engine/scene3d/node_walk.h"
#include "engine/scene3d/scene_database.h"

namespace {

// The hierarchy's indent stops growing at this depth.
constexpr int kMaxIndentLevels = 64;

void Separator(std::ostream& out) { out << '\n' << std::string(80, '-') << '\n'; }

// A colour word as its red, green, blue and alpha bytes.
void Colour(std::ostream& out, uint32_t word) {
    // Bits 16 to 23 come first, then 8 to 15, 0 to 7 and last 24 to 31, so 0x80FF4020 prints "255
    // 64 32 128".
    out << static_cast<int32_t>((word >> 16) & 0xFF) << ' ' << static_cast<int32_t>((word >> 8) & 0xFF) << ' '
        << static_cast<int32_t>(word & 0xFF) << ' ' << static_cast<int32_t>((word >> 24) & 0xFF);
}

}  // namespace

std::ostream& CSceneDatabase::Dump(std::ostream& out, const CSceneDatabase& db) {
    Separator(out);
    out << "Environnement :\n\n";
    out << ".db version : " << db.version << std::endl << std::endl;
    for (const auto& [name, value] : db.environment) out << name << " : " << value << std::endl;

    if (!db.materials.empty()) {
        Separator(out);
        out << "Materials :\n\n";
        static const struct {
            uint32_t bit;
            const char* word;
        } kWords[] = {{kMaterialTile, "tile "},       {kMaterialClamp, "clamp "},       {kMaterialMirror, "mirror "},
                      {kMaterialOpacity, "opacity "}, {kMaterialAdditive, "additive "}, {kMaterialSubstractive, "substractive "}};
        for (const auto& [name, m] : db.materials) {
            out << name << " : " << m.textureName << " ";
            // A material can print several flag words, in the table's order, between its texture
            // name and its transparency.
            for (const auto& w : kWords)
                if ((m.flags & w.bit) != 0) out << w.word;
            out << m.transparency << std::endl;
        }
    }

    if (!db.meshes.empty()) {
        Separator(out);
        out << "Meshes :\n\n";
        // Totals are summed in 32 bits and printed as signed numbers.
        uint32_t vertices = 0, faces = 0;
        for (const auto& [name, m] : db.meshes) {
            out << name << " : " << m.vertexCount << " vertices, " << m.faceCount << " faces" << std::endl;
            vertices += m.vertexCount;
            faces += m.faceCount;
        }
        out << std::endl;
        out << static_cast<int32_t>(vertices) << " vertices, " << static_cast<int32_t>(faces) << " faces" << std::endl;
    }

    if (!db.nodes.empty()) {
        Separator(out);
        out << "Hierarchy :\n\n";
        for (const CNodeVisit& visit : WalkNodeTable(db.nodes)) {
            // Two blanks per level up to a cap, so that a long parent chain
            // cannot make the text grow with the square of its length;
            // deeper nodes write their depth after the capped indent.
            out << std::string(2 * size_t(std::min(visit.depth, kMaxIndentLevels)), ' ');
            // Example: a node at depth 70 gets 128 blanks and then "[70] ".
            if (visit.depth > kMaxIndentLevels) out << '[' << visit.depth << "] ";
            out << *visit.entryName << " : " << visit.record->meshName;
            if ((visit.record->flags & 0x01) != 0) out << " (s) ";
            out << " : " << visit.record->user << " " << std::endl;
        }
    }

    if (!db.animations.empty()) {
        Separator(out);
        out << "Animations :\n\n";
        for (const auto& [name, a] : db.animations) {
            // A record with any spline key is counted from its spline lists, else from its linear
            // lists, the same test Prepare uses before converting.
            const bool spline =
                !a.splineRotationKeys.empty() || !a.splinePositionKeys.empty() || !a.splineScaleKeys.empty();
            const size_t r = spline ? a.splineRotationKeys.size() : a.linearRotationKeys.size();
            const size_t p = spline ? a.splinePositionKeys.size() : a.linearPositionKeys.size();
            const size_t s = spline ? a.splineScaleKeys.size() : a.linearScaleKeys.size();
            out << name << " : " << static_cast<int32_t>(a.frameCount) << " frames, " << r << " r, " << p << " p, "
                << s << " s, " << a.morphKeys.size() << " m" << std::endl;
        }
    }

    if (!db.cameras.empty()) {
        Separator(out);
        out << "Cameras :\n\n";
        for (const auto& [name, c] : db.cameras) out << name << std::endl;
    }

    if (!db.lights.empty()) {
        Separator(out);
        out << "Lights :\n\n";
        for (const auto& [name, l] : db.lights) {
            out << name << " - a : ";
            Colour(out, l.ambient);
            out << " - d : ";
            Colour(out, l.diffuse);
            out << " - s : " << 64 << std::endl;
        }
    }
    return out;
}
