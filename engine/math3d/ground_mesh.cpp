#include "engine/math3d/ground_mesh.h"

#include <algorithm>

#include "engine/base/log.h"
#include "engine/math3d/closest.h"
#include "engine/math3d/query_types.h"

namespace {

constexpr float kThird = 0.33333334f;
constexpr int kRelaxPasses = 32;
constexpr float kFarGoalDistance = 10.0f;
constexpr float kSamePointDistanceSq = 0.0001f;
constexpr uint32_t kMaxGroundFaces = 65536;

bool IsSingleVertex(const uint16_t* corners) { return corners[0] == corners[1] && corners[1] == corners[2]; }

bool HasCorner(const uint16_t* corners, uint16_t v) { return corners[0] == v || corners[1] == v || corners[2] == v; }

// Faces a and b are linked when an edge of each joins the same two vertex
// numbers, or when one face is a single vertex that the other uses. Positions
// are never compared, so faces meeting through duplicated vertices stay apart.
bool Linked(const uint16_t* a, const uint16_t* b) {
    for (int i = 0; i < 3; ++i) {
        const uint16_t a0 = a[i];
        const uint16_t a1 = a[(i + 1) % 3];
        for (int j = 0; j < 3; ++j) {
            const uint16_t b0 = b[j];
            const uint16_t b1 = b[(j + 1) % 3];
            if ((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0)) return true;
        }
    }
    if (IsSingleVertex(a) && HasCorner(b, a[0])) return true;
    if (IsSingleVertex(b) && HasCorner(a, b[0])) return true;
    return false;
}

}  // namespace

bool CGroundMesh::Build(const C3DVector* vertexData, uint32_t vertexCount, const uint16_t* indexData,
                        uint32_t indexCount) {
    vertices.clear();
    indices.clear();
    faces.clear();
    const char* fault = nullptr;
    if (indexCount == 0) fault = "aucune face";
    else if (indexCount % 3 != 0) fault = "nombre d'index non multiple de 3";
    else if (indexCount / 3 > kMaxGroundFaces) fault = "trop de faces";
    else if ((vertexCount != 0 && vertexData == nullptr) || (indexCount != 0 && indexData == nullptr))
        fault = "donnees absentes";
    else {
        for (uint32_t c = 0; c < indexCount; ++c) {
            if (indexData[c] >= vertexCount) {
                fault = "index de sommet hors limites";
                break;
            }
        }
    }
    if (fault != nullptr) {
        LogMessage("Erreur( CGroundMesh \\ Build ) : sol invalide, %s !", fault);
        return false;
    }
    vertices.assign(vertexData, vertexData + vertexCount);
    indices.assign(indexData, indexData + indexCount);
    faces.resize(indexCount / 3);

    // Every linked pair shares a vertex number, so only the faces around each
    // vertex are compared. Each list comes out in increasing face order, the
    // order in which a test of all pairs (i, j >= i) would have appended them.
    std::vector<std::vector<uint16_t>> facesOfVertex(vertexCount);
    for (uint32_t f = 0; f < faces.size(); ++f) {
        const uint16_t* corners = &indices[size_t{f} * 3];
        for (int k = 0; k < 3; ++k) {
            auto& list = facesOfVertex[corners[k]];
            if (list.empty() || list.back() != f) list.push_back(static_cast<uint16_t>(f));
        }
    }
    for (uint32_t f = 0; f < faces.size(); ++f) {
        const uint16_t* corners = &indices[size_t{f} * 3];
        std::vector<uint16_t>& out = faces[f].neighbours;
        for (int k = 0; k < 3; ++k) {
            for (uint16_t other : facesOfVertex[corners[k]]) {
                if (other != f && Linked(corners, &indices[size_t{other} * 3])) out.push_back(other);
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return true;
}

bool CGroundMesh::IsNeighbour(uint16_t a, uint16_t b) const {
    if (a >= faces.size()) return false;
    const auto& list = faces[a].neighbours;
    return std::find(list.begin(), list.end(), b) != list.end();
}

bool CGroundMesh::SharesEdge(uint16_t a, uint16_t b) const {
    if (a == b || a >= faces.size() || b >= faces.size() || IsNeighbour(a, b)) return false;
    return Linked(&indices[size_t{a} * 3], &indices[size_t{b} * 3]);
}

C3DVector CGroundMesh::GetFaceCentre(uint16_t face) const {
    if (face >= faces.size()) return C3DVector();
    return (Corner(face, 0) + Corner(face, 1) + Corner(face, 2)) * kThird;
}

CGroundMesh::CProjection CGroundMesh::ProjectPoint(const C3DVector& p) const {
    CProjection best;
    float bestDistance = kFloatMax;
    for (uint32_t f = 0; f < faces.size(); ++f) {
        const uint16_t face = static_cast<uint16_t>(f);
        const uint16_t* corners = &indices[size_t{f} * 3];
        C3DVector candidate;
        float distance;
        if (IsSingleVertex(corners)) {
            candidate = vertices[corners[0]];
            distance = LengthSquared(candidate - p);
        } else {
            const CTriangleParam triangle(Corner(face, 0), Corner(face, 1) - Corner(face, 0),
                                          Corner(face, 2) - Corner(face, 0));
            float s = 0.0f;
            float t = 0.0f;
            distance = PointTriangleDistanceSq(p, triangle, s, t);
            candidate = triangle.origin + triangle.edge0 * s + triangle.edge1 * t;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best.point = candidate;
            best.face = static_cast<int32_t>(f);
        }
    }
    return best;
}

bool CGroundMesh::SearchFaces(uint16_t start, uint16_t goal) {
    if (start >= faces.size() || goal >= faces.size()) return false;
    faces[start].parent = -1;
    if (start == goal) return true;
    const C3DVector goalCentre = GetFaceCentre(goal);
    CFaceRecord& first = faces[start];
    first.openStamp = searchStamp;
    first.cost = 0.0f;
    first.estimate = LengthSquared(goalCentre - GetFaceCentre(start));
    first.total = first.cost + first.estimate;
    std::vector<uint16_t> open{start};
    while (!open.empty()) {
        // The earliest of equal totals wins. Totals that are not below the
        // largest float (infinite or not a number, from extreme coordinates)
        // never compare smaller; the front face is then taken so that the
        // list still drains.
        size_t chosen = 0;
        float smallest = kFloatMax;
        for (size_t i = 0; i < open.size(); ++i) {
            if (faces[open[i]].total < smallest) {
                smallest = faces[open[i]].total;
                chosen = i;
            }
        }
        const uint16_t current = open[chosen];
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(chosen));
        if (current == goal) return true;
        const C3DVector centre = GetFaceCentre(current);
        const float currentCost = faces[current].cost;
        for (uint16_t n : faces[current].neighbours) {
            CFaceRecord& record = faces[n];
            const C3DVector neighbourCentre = GetFaceCentre(n);
            const float cost = LengthSquared(neighbourCentre - centre) + currentCost;
            const float estimate = LengthSquared(goalCentre - neighbourCentre);
            const bool fresh = record.openStamp != searchStamp;
            if (fresh || record.total > cost + estimate) {
                record.cost = cost;
                record.estimate = estimate;
                record.total = cost + estimate;
                record.parent = current;
                if (fresh) {
                    open.push_back(n);
                    record.openStamp = searchStamp;
                }
            }
        }
    }
    return false;
}

CGroundPath CGroundMesh::FindPath(const C3DVector& from, const C3DVector& to) {
    CGroundPath path;
    if (LengthSquared(to - from) <= kSamePointDistanceSq) {
        path.points.push_back(from);
        return path;
    }
    // Without ground there is nowhere to walk: the goal counts as far away.
    if (faces.empty()) {
        path.farGoal = 1;
        return path;
    }
    const CProjection start = ProjectPoint(from);
    const CProjection goal = ProjectPoint(to);
    searchStamp = static_cast<int32_t>(static_cast<uint32_t>(searchStamp) + 1u);
    path.farGoal = (goal.face < 0 || Length(goal.point - to) > kFarGoalDistance) ? 1 : 0;
    if (start.face < 0 || goal.face < 0) return path;
    if (!SearchFaces(static_cast<uint16_t>(start.face), static_cast<uint16_t>(goal.face))) return path;

    std::deque<C3DVector> points{goal.point};
    std::deque<int32_t> pointFaces{goal.face};
    size_t steps = 0;
    for (int32_t h = faces[goal.face].parent; h != -1; h = faces[h].parent) {
        // Parent links form a tree; the bound only guards against a corrupted one.
        if (++steps > faces.size()) return CGroundPath{{}, path.farGoal};
        if (faces[h].parent != -1) {
            points.push_front(GetFaceCentre(static_cast<uint16_t>(h)));
            pointFaces.push_front(h);
        }
    }
    points.push_front(start.point);
    pointFaces.push_front(start.face);

    const size_t n = points.size();
    for (int pass = 0; pass < kRelaxPasses; ++pass) {
        for (size_t k = 1; k + 1 < n; ++k) {
            const uint16_t face = static_cast<uint16_t>(pointFaces[k]);
            const C3DVector& t0 = Corner(face, 0);
            const C3DVector& t1 = Corner(face, 1);
            const C3DVector& t2 = Corner(face, 2);
            const C3DVector m = (points[k - 1] + points[k] + points[k + 1]) * kThird;
            const CBarycentric first = ComputeBarycentric(m, t0, t1, t2);
            const C3DVector q = InterpolateTriangle(t0, t1, t2, Clamp(first.u, 0.0f, 1.0f), Clamp(first.v, 0.0f, 1.0f));
            // Seen again from corner 1, to bring back a point left beyond edge 1-2.
            const CBarycentric second = ComputeBarycentric(q, t1, t0, t2);
            points[k] = InterpolateTriangle(t1, t0, t2, Clamp(second.u, 0.0f, 1.0f), Clamp(second.v, 0.0f, 1.0f));
        }
    }
    path.points = std::move(points);
    return path;
}

CGroundPath::CStep CGroundPath::ComputeNextPosition(const C3DVector& position, float step) const {
    const size_t n = points.size();
    if (n == 0) return CStep{position, 1};
    if (n == 1) return CStep{points[0], 0};
    size_t best = 0;
    CRatioPoint nearest = ClosestPointAndRatioOnSegment(points[0], points[1], position);
    float bestDistance = LengthSquared(nearest.point - position);
    for (size_t j = 1; j + 1 < n; ++j) {
        const CRatioPoint candidate = ClosestPointAndRatioOnSegment(points[j], points[j + 1], position);
        const float distance = LengthSquared(candidate.point - position);
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = j;
            nearest = candidate;
        }
    }
    size_t i = best;
    const float ratio = Clamp(nearest.ratio, 0.0f, 1.0f);
    float remaining = ratio * Length(points[i + 1] - points[i]) + step;
    for (float length = Length(points[i + 1] - points[i]); remaining > length;
         length = Length(points[i + 1] - points[i])) {
        remaining -= length;
        ++i;
        if (i == n - 1) return CStep{points[n - 1], 1};
    }
    return CStep{points[i] + (points[i + 1] - points[i]).GetNormalized() * remaining, 0};
}

CRatioPoint ClosestPointAndRatioOnSegment(const C3DVector& a, const C3DVector& b, const C3DVector& p) {
    const C3DVector ab = b - a;
    const float length = Length(ab);
    if (length == 0.0f) return CRatioPoint{a, 0.0f};
    const C3DVector u(ab.x / length, ab.y / length, ab.z / length);
    const float h = Dot(p - a, u);
    return CRatioPoint{a + u * Clamp(h, 0.0f, length), h / length};
}

C3DVector InterpolateTriangle(const C3DVector& a, const C3DVector& b, const C3DVector& c, float s, float t) {
    return a + (b - a) * s + (c - a) * t;
}
