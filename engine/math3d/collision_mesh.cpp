#include "engine/math3d/collision_mesh.h"

#include <map>
#include <utility>

#include "engine/base/log.h"
#include "engine/math3d/intersect.h"
#include "engine/math3d/sphere.h"
#include "engine/math3d/trace.h"
#include "engine/scene3d/records.h"

namespace {
CMeshBufferBuilder g_bufferBuilder = nullptr;

// Corners whose normals lie this close (squared distance) share a normal.
constexpr float kNormalMergeDistanceSq = 0.001f;

CPlane ComputeFacePlane(const C3DVector& v0, const C3DVector& v1, const C3DVector& v2) {
    C3DVector n = Cross(v1 - v0, v2 - v0);
    if (LengthSquared(n) <= kGeometryEpsilon) n = C3DVector(0, 0, 1);
    n = n.GetNormalized();
    return CPlane{n, Dot(n, v0)};
}

// Inward planes of the edges 0->1, 1->2 and 2->0: a point of the face's plane
// is inside the triangle when it is on the positive side of all three.
void ComputeEdgePlanes(const C3DVector& n, const C3DVector v[3], CPlane out[3]) {
    for (int k = 0; k < 3; ++k) {
        const C3DVector& a = v[k];
        const C3DVector& b = v[(k + 1) % 3];
        const C3DVector m = Cross(n, b - a).GetNormalized();
        out[k] = CPlane{m, Dot(m, k < 2 ? a : v[0])};
    }
}

bool Fail(const CMeshRecord& record, const char* reason) {
    LogMessage("Erreur( CCollisionMesh \\ Build ) : maillage %s invalide, %s !", record.name.c_str(), reason);
    return false;
}

template <typename Vector>
bool SizeIsNoneOr(const Vector& v, size_t expected) {
    return v.empty() || v.size() == expected;
}

// Checks everything the build indexes with, so that the build itself never
// reads out of range.
bool ValidateRecord(const CMeshRecord& r, uint32_t options) {
    if (r.vertexCount > kMaxMeshElements || r.faceCount > kMaxMeshElements)
        return Fail(r, "trop de sommets ou de faces");
    if (r.vertices.size() != r.vertexCount) return Fail(r, "nombre de sommets incoherent");
    if (r.cornerCount != r.faceCount * 3 || r.indices.size() != r.cornerCount)
        return Fail(r, "nombre d'index incoherent");
    for (uint16_t index : r.indices)
        if (index >= r.vertexCount) return Fail(r, "index de sommet hors limites");
    if (!SizeIsNoneOr(r.facePlanes, r.faceCount)) return Fail(r, "plans de faces incomplets");
    if (!SizeIsNoneOr(r.edgePlanes, size_t{r.faceCount} * 3)) return Fail(r, "plans d'aretes incomplets");
    if (!SizeIsNoneOr(r.faceMaterials, r.faceCount)) return Fail(r, "materiaux de faces incomplets");
    if (r.faceMaterials.empty()) {
        uint64_t total = 0;
        for (uint16_t count : r.groupFaceCounts) total += count;
        if (total != r.faceCount) return Fail(r, "materiaux de faces incomplets");
    }
    if (!SizeIsNoneOr(r.cornerColours, r.cornerCount) || !SizeIsNoneOr(r.cornerNormals, r.cornerCount) ||
        !SizeIsNoneOr(r.cornerTexCoords, r.cornerCount))
        return Fail(r, "donnees de coins incompletes");
    if (!SizeIsNoneOr(r.vertexBones, r.vertexCount) || !SizeIsNoneOr(r.vertexWeights, r.vertexCount))
        return Fail(r, "donnees de sommets incompletes");
    if ((options & kMeshBuildDrawingData) != 0 && r.batches.empty() && !r.cornerRenderVertices.empty()) {
        const size_t renderCount = r.renderVertexPositions.size();
        if (r.cornerRenderVertices.size() != r.cornerCount || r.renderVertexNormals.size() != renderCount ||
            renderCount > kMaxMeshElements)
            return Fail(r, "tables de sommets de rendu incompletes");
        for (uint16_t rv : r.cornerRenderVertices)
            if (rv >= renderCount) return Fail(r, "sommet de rendu hors limites");
        for (uint16_t position : r.renderVertexPositions)
            if (position >= r.vertexCount) return Fail(r, "sommet de rendu hors limites");
        bool normalsOk = true;
        for (uint16_t normal : r.renderVertexNormals) {
            if (normal >= r.normals.size()) {
                TraceStream << "Error" << '\n';
                normalsOk = false;
            }
        }
        if (!normalsOk) return Fail(r, "normale de sommet de rendu hors limites");
    }
    return true;
}

struct CNormalGroup {
    C3DVector normal;
    int32_t normalNumber = -1;
    std::map<uint16_t, std::vector<uint32_t>> cornersByMaterial;
};

// Splits position vertices wherever their corners disagree in normal or
// material. Render vertices come ordered by material group, position vertex
// and normal group. False when they would not fit 16-bit numbers.
bool ComputeRenderVertexTables(const CMeshRecord& r, CCollisionMesh& m) {
    std::vector<std::vector<uint32_t>> cornersOfVertex(m.vertexCount);
    for (uint32_t c = 0; c < m.cornerCount; ++c) cornersOfVertex[m.indices[c]].push_back(c);

    std::vector<std::vector<CNormalGroup>> groups(m.vertexCount);
    for (uint32_t v = 0; v < m.vertexCount; ++v) {
        for (uint32_t c : cornersOfVertex[v]) {
            const C3DVector& n = r.cornerNormals[c];
            CNormalGroup* target = nullptr;
            for (CNormalGroup& g : groups[v]) {
                if (LengthSquared(n - g.normal) <= kNormalMergeDistanceSq) {
                    target = &g;
                    break;
                }
            }
            if (target == nullptr) {
                groups[v].push_back(CNormalGroup{n, -1, {}});
                target = &groups[v].back();
            }
            target->cornersByMaterial[m.faceMaterials[c / 3]].push_back(c);
        }
    }

    m.cornerRenderVertices.resize(m.cornerCount, 0);
    uint32_t running = 0;
    for (size_t i = 0; i < m.groupFaceCounts.size(); ++i) {
        uint32_t inGroup = 0;
        for (uint32_t v = 0; v < m.vertexCount; ++v) {
            for (CNormalGroup& g : groups[v]) {
                const auto entry = g.cornersByMaterial.find(static_cast<uint16_t>(i));
                if (entry == g.cornersByMaterial.end()) continue;
                if (running >= kMaxMeshElements) return false;
                ++inGroup;
                if (g.normalNumber < 0) {
                    g.normalNumber = static_cast<int32_t>(m.normals.size());
                    m.normals.push_back(g.normal);
                }
                m.renderVertexPositions.push_back(static_cast<uint16_t>(v));
                m.renderVertexNormals.push_back(static_cast<uint16_t>(g.normalNumber));
                for (uint32_t c : entry->second) m.cornerRenderVertices[c] = static_cast<uint16_t>(running);
                ++running;
            }
        }
        m.groupRenderVertexCounts.push_back(static_cast<uint16_t>(inGroup));
    }
    return true;
}

}  // namespace

void SetMeshBufferBuilder(CMeshBufferBuilder builder) { g_bufferBuilder = builder; }

CMeshFace CCollisionMesh::GetFace(uint16_t face) const {
    CMeshFace out;
    for (int k = 0; k < 3; ++k) out.vertices[k] = vertices[indices[size_t{face} * 3 + k]];
    out.plane = facePlanes[face];
    if ((stateFlags & kMeshEdgePlanes) != 0) {
        for (int k = 0; k < 3; ++k) out.edges[k] = edgePlanes[size_t{face} * 3 + k];
    } else {
        ComputeEdgePlanes(out.plane.normal, out.vertices, out.edges);
    }
    return out;
}

bool BuildCollisionMesh(const CMeshRecord& r, CCollisionMesh& mesh, uint32_t options) {
    mesh.name = r.name;
    mesh.boundingBox = r.bounds;
    if (!ValidateRecord(r, options)) return false;

    CCollisionMesh m;
    m.name = r.name;
    m.boundingBox = r.bounds;
    m.vertexCount = r.vertexCount;
    m.faceCount = r.faceCount;
    m.cornerCount = r.cornerCount;

    if ((r.flags & CMeshRecord::kMeshHasBindMatrix) != 0) {
        m.bindMatrix = r.bindMatrix;
        m.stateFlags |= kMeshBindMatrixFromRecord;
    }
    m.weightedBoneNames = r.weightedBoneNames;
    m.vertexWeights = r.vertexWeights;

    m.vertices.assign(r.vertices.begin(), r.vertices.end());
    m.indices.assign(r.indices.begin(), r.indices.end());
    m.recordIntegers = r.recordIntegers;

    if (!r.facePlanes.empty()) {
        m.facePlanes.assign(r.facePlanes.begin(), r.facePlanes.end());
    } else {
        m.facePlanes.reserve(m.faceCount);
        for (uint32_t f = 0; f < m.faceCount; ++f)
            m.facePlanes.push_back(ComputeFacePlane(m.vertices[m.indices[3 * f]], m.vertices[m.indices[3 * f + 1]],
                                                    m.vertices[m.indices[3 * f + 2]]));
    }

    if ((options & kMeshBuildVertexMarks) != 0 && !r.cornerColours.empty()) {
        m.vertexMarks.resize(m.vertexCount, 0);
        for (uint32_t c = 0; c < m.cornerCount; ++c)
            if (r.cornerColours[c] == 0x00FF0000u) m.vertexMarks[m.indices[c]] = 1;
    }

    if (!r.faceMaterials.empty()) {
        m.faceMaterials.assign(r.faceMaterials.begin(), r.faceMaterials.end());
    } else {
        m.faceMaterials.reserve(m.faceCount);
        for (size_t g = 0; g < r.groupFaceCounts.size(); ++g)
            for (uint16_t k = 0; k < r.groupFaceCounts[g]; ++k) m.faceMaterials.push_back(static_cast<uint16_t>(g));
    }

    if ((options & kMeshBuildEdgePlanes) != 0) {
        m.stateFlags |= kMeshEdgePlanes;
        if (!r.edgePlanes.empty()) {
            m.edgePlanes.assign(r.edgePlanes.begin(), r.edgePlanes.end());
        } else {
            m.edgePlanes.resize(size_t{m.faceCount} * 3);
            for (uint32_t f = 0; f < m.faceCount; ++f) {
                const C3DVector v[3] = {m.vertices[m.indices[3 * f]], m.vertices[m.indices[3 * f + 1]],
                                        m.vertices[m.indices[3 * f + 2]]};
                ComputeEdgePlanes(m.facePlanes[f].normal, v, &m.edgePlanes[size_t{f} * 3]);
            }
        }
    }

    if ((options & kMeshBuildDrawingData) != 0) {
        if (!r.batches.empty()) {
            // Prebuilt batches replace the mesh's own drawing tables.
            if (g_bufferBuilder) g_bufferBuilder(m, &r);
            m.groupCount = static_cast<uint32_t>(m.batches.size());
        } else {
            m.stateFlags |= kMeshDrawingData;
            m.cornerTexCoords.reserve(r.cornerTexCoords.size());
            for (const CMeshTexCoord& t : r.cornerTexCoords) m.cornerTexCoords.push_back(t);
            if (!m.cornerTexCoords.empty()) m.stateFlags |= kMeshTexCoords;
            m.rigidBoneNames = r.rigidBoneNames;
            m.vertexBones.assign(r.vertexBones.begin(), r.vertexBones.end());
            if (!r.groupFaceCounts.empty()) {
                m.groupFaceCounts.assign(r.groupFaceCounts.begin(), r.groupFaceCounts.end());
            } else {
                for (size_t material = 0; material < r.materialNames.size(); ++material) {
                    uint16_t count = 0;
                    for (uint16_t faceMaterial : m.faceMaterials)
                        if (faceMaterial == material) ++count;
                    m.groupFaceCounts.push_back(count);
                }
            }

            if (!r.cornerRenderVertices.empty()) {
                m.cornerRenderVertices.assign(r.cornerRenderVertices.begin(), r.cornerRenderVertices.end());
                m.groupRenderVertexCounts.assign(r.groupRenderVertexCounts.begin(), r.groupRenderVertexCounts.end());
                m.renderVertexPositions.assign(r.renderVertexPositions.begin(), r.renderVertexPositions.end());
                m.renderVertexNormals.assign(r.renderVertexNormals.begin(), r.renderVertexNormals.end());
                m.normals.assign(r.normals.begin(), r.normals.end());
            } else if (!r.cornerNormals.empty()) {
                if (!ComputeRenderVertexTables(r, m)) {
                    mesh = CCollisionMesh();
                    mesh.name = r.name;
                    mesh.boundingBox = r.bounds;
                    return Fail(r, "trop de sommets de rendu");
                }
            }
            m.renderVertexCount = static_cast<uint32_t>(m.renderVertexPositions.size());

            if (m.renderVertexCount != 0) {
                m.stateFlags |= kMeshRenderVertices;
                m.cornerNormalNumbers.resize(m.cornerCount);
                for (uint32_t c = 0; c < m.cornerCount; ++c)
                    m.cornerNormalNumbers[c] = m.renderVertexNormals[m.cornerRenderVertices[c]];
                CAlignedArray<C3DVector> perRenderVertex;
                perRenderVertex.reserve(m.renderVertexCount);
                for (uint32_t rv = 0; rv < m.renderVertexCount; ++rv)
                    perRenderVertex.push_back(m.normals[m.renderVertexNormals[rv]]);
                m.normals = std::move(perRenderVertex);
                m.normalCount = m.renderVertexCount;
                m.cornerNormals.resize(m.cornerCount);
                for (uint32_t c = 0; c < m.cornerCount; ++c) m.cornerNormals[c] = m.normals[m.cornerRenderVertices[c]];
            }
            m.groupCount = static_cast<uint32_t>(m.groupFaceCounts.size());
            // A skinned mesh gets its buffers when it is bound: building them
            // now would consume the skin inputs before the bone remap exists.
            if (m.rigidBoneNames.empty() && m.weightedBoneNames.empty() && g_bufferBuilder) g_bufferBuilder(m, nullptr);
        }
    }

    mesh = std::move(m);
    return true;
}

CFlagHit IntersectSegmentFace(const C3DVector& s, const C3DVector& e, const CCollisionMesh& mesh, uint16_t face,
                              uint32_t flags) {
    if (face >= mesh.faceCount) return CFlagHit{s, 0};
    return IntersectSegmentFace(s, e, mesh.GetFace(face), flags);
}

CHitPair SweepSphereFace(const C3DVector& p0, const C3DVector& p1, float r, const CCollisionMesh& mesh,
                         uint16_t face) {
    if (face >= mesh.faceCount) return CHitPair{p0, p0, 0};
    return SweepSphereFace(p0, p1, r, mesh.GetFace(face));
}

CFlagHit SphereFaceContact(const C3DVector& centre, float r, const CCollisionMesh& mesh, uint16_t face,
                           uint32_t flags, float edgeTolerance) {
    if (face >= mesh.faceCount) return CFlagHit{centre, 0};
    return SphereFaceContact(centre, r, mesh.GetFace(face), flags, edgeTolerance);
}
