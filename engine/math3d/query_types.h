#pragma once

#include <cstdint>

#include "engine/base/vector.h"

// Result records of the geometric queries. Every query fills every field; a
// miss is an ordinary result with a fallback point and a zero flag.

struct CHit {
    C3DVector point;
    uint8_t hit = 0;
};

// Flags: the facing bit (1 front, 2 back) with the contact kind (4 edge,
// 8 face interior); 0 on a miss.
struct CFlagHit {
    C3DVector point;
    uint32_t flags = 0;
};

struct CHitPair {
    C3DVector first;
    C3DVector second;
    uint32_t flags = 0;
};

struct CHitValue {
    float value = 0.0f;
    uint8_t hit = 0;
};

enum : uint32_t {
    kHitFront = 1,
    kHitBack = 2,
    kHitEdge = 4,
    kHitFace = 8,
    kHitVertex = 16,
    kHitInside = 32,
    kHitOverlap = 128,
};

// A line, ray or segment: O + u D (u in [0, 1] for a segment, u >= 0 for a
// ray, any u for a line). The function called decides the kind.
struct CSegmentParam {
    C3DVector origin;
    C3DVector direction;
};

// A triangle V0 + s E0 + t E1 with s, t >= 0 and s + t <= 1.
struct CTriangleParam {
    C3DVector origin;
    C3DVector edge0;
    C3DVector edge1;

    CTriangleParam() = default;
    CTriangleParam(const C3DVector& o, const C3DVector& e0, const C3DVector& e1) : origin(o), edge0(e0), edge1(e1) {}
    static CTriangleParam FromVertices(const C3DVector& v0, const C3DVector& v1, const C3DVector& v2) {
        return CTriangleParam(v0, v1 - v0, v2 - v0);
    }
    C3DVector PointAt(float s, float t) const { return origin + edge0 * s + edge1 * t; }
};

// A plane n . p = d. In plane lists the normal points into the region.
struct CPlane {
    C3DVector normal;
    float distance = 0.0f;
};

// The geometry of one collision-mesh face that the face queries read: the
// face plane, the three edge planes (normals pointing into the face) and the
// three corner positions. Edge i runs from vertex i to vertex (i + 1) mod 3.
struct CMeshFace {
    CPlane plane;
    CPlane edges[3];
    C3DVector vertices[3];
};

// 2^-23, the tolerance of the degenerate cases.
inline constexpr float kGeometryEpsilon = 1.1920929e-7f;
inline constexpr float kFloatMax = 3.4028235e38f;
