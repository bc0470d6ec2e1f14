#include "engine/render3d/scene_material.h"

#include <cmath>

void MakeMaterial(const CMaterialRecord& record, const CMaterialTextureMap& textures, C3DMaterial& out) {
    // The record type names its colour words after an older layout; what
    // counts is their order in the file: ambient, diffuse, emissive, specular.
    const uint32_t word0 = record.diffuse;
    const uint32_t word1 = record.ambient;
    const uint32_t word2 = record.emissive;
    const uint32_t word3 = record.specular;

    out.name = record.name;
    out.ambient = CColor(CColor32(word0));
    const float opacity = 1.0f - record.transparency;
    out.diffuse = CColor(CColor32(word1));
    out.diffuse.alpha = opacity;
    out.emissive = CColor(CColor32(word2));
    out.specular = CColor(CColor32(word3));
    out.power = record.power;
    // A transparency outside 0..1 (or not a number) must still give a level
    // in 0..127 rather than an out-of-range conversion.
    const float scaled = opacity * 127.5f;
    if (!(scaled > 0.0f))
        out.opacityLevel = 0;
    else if (scaled >= 127.0f)
        out.opacityLevel = 127;
    else
        out.opacityLevel = static_cast<int32_t>(scaled);
    out.extraFactor = record.lastFloat;
    const uint32_t special = record.flags & 0x70000000u;
    out.flags = (record.flags & 0x8FFFFFFFu) | (special != 0 ? kMaterialTwoSided : 0u);
    out.texture = nullptr;
    if (!record.textureName.empty()) {
        const auto found = textures.find(record.textureName);
        if (found != textures.end()) out.texture = found->second;
    }
}
