#pragma once

#include <cstdint>

// What a mesh keeps for each vertex or corner beside its position; the scene
// records store the same data.

struct CMeshTexCoord {
    float u = 0.0f;
    float v = 0.0f;
};

// Up to four bones per vertex; a bone of -1 ends the list.
struct CMeshVertexWeights {
    int32_t bone[4] = {-1, -1, -1, -1};
    float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
