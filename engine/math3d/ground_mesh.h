// Walkable ground: a triangle mesh in world space on which 3D characters find
// and follow paths. Faces are the nodes of a graph, linked when they share an
// edge; a best-first search over face centres gives the faces to cross, and a
// few relaxation passes straighten the route inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/base/vector.h"

// A route as a list of points, first point first.
class CGroundPath {
public:
    struct CStep {
        C3DVector position;
        uint8_t endReached = 0;
    };

    // The point a walker at position reaches after step more units along the
    // path, measured from the point of the path nearest to it. An empty path
    // gives (position, 1), a one-point path (that point, 0).
    CStep ComputeNextPosition(const C3DVector& position, float step) const;

    std::deque<C3DVector> points;
    // Set when the requested goal lies more than 10 units from the ground.
    uint8_t farGoal = 0;
};

class CGroundMesh {
public:
    struct CFaceRecord {
        std::vector<uint16_t> neighbours;  // in increasing order
        int32_t parent = -1;
        int32_t openStamp = 0;
        float total = 0.0f;
        float cost = 0.0f;
        float estimate = 0.0f;
    };
    struct CProjection {
        C3DVector point;
        int32_t face = -1;
    };

    // Copies the geometry and links the faces that share an edge. No faces,
    // an index count that is not a multiple of 3, an index out of range or
    // more faces than 16-bit numbers can name give false and one log line, and
    // leave the ground without faces.
    bool Build(const C3DVector* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);

    // A path from one point to another over the ground. Ends within 0.01 of
    // each other give the one-point path [from]. Otherwise both ends are
    // projected onto the ground; a goal face that cannot be reached, or a
    // ground without faces, gives an empty path (far goal set for the latter).
    CGroundPath FindPath(const C3DVector& from, const C3DVector& to);
    // The nearest point of the ground and its face; face -1 when there is none.
    CProjection ProjectPoint(const C3DVector& p) const;
    // Best-first search between two faces; true when the goal was reached,
    // with the parent links leading back to the start.
    bool SearchFaces(uint16_t start, uint16_t goal);
    C3DVector GetFaceCentre(uint16_t face) const;
    bool SharesEdge(uint16_t a, uint16_t b) const;
    bool IsNeighbour(uint16_t a, uint16_t b) const;

    uint32_t FaceCount() const { return static_cast<uint32_t>(faces.size()); }

    std::vector<C3DVector> vertices;
    std::vector<uint16_t> indices;
    std::vector<CFaceRecord> faces;
    int32_t searchStamp = 0;

private:
    const C3DVector& Corner(uint16_t face, int k) const { return vertices[indices[size_t{face} * 3 + k]]; }
};

struct CRatioPoint {
    C3DVector point;
    float ratio = 0.0f;
};
// The point of segment A-B nearest to P and its unclamped ratio along it; A
// and 0 for a segment of length 0.
CRatioPoint ClosestPointAndRatioOnSegment(const C3DVector& a, const C3DVector& b, const C3DVector& p);
// A + (B - A) s + (C - A) t.
C3DVector InterpolateTriangle(const C3DVector& a, const C3DVector& b, const C3DVector& c, float s, float t);
