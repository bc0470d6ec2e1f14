/*
 * Loads, tidies and queries a scene database. LoadFile and Load empty the tables and pass the
 * stream to Read. Prepare rewrites every mesh and animation record into the current compact form.
 * For meshes, it splits render vertices out of per-corner normals and materials and drops unused
 * vertices. For animations, it computes spline tangents and, on request, turns spline keys into
 * linear keys. GetRootFrame, FindFrame and IntersectSegment work on the runtime node trees, not on
 * the record tables, so they only find something once those trees hold nodes.
 */
#include "engine/scene3d/scene_database.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <map>

#include "engine/math3d/intersect.h"
#include "engine/math3d/light.h"
#include "engine/math3d/rotation.h"
#include "engine/scene3d/node_walk.h"
#include "platform/win32/path.h"

// The frame is built under parent from the given pose. Only the record's name is kept, and
// reserved stays 0.
CModelNode::CModelNode(CSceneMesh* shownMesh, C3DObject* shownObject, CFrame* parent, const CNodeRecord& record,
                       const CQuaternion& rotation, const C3DVector& position, float scale, uint32_t nodeFlags)
    : frame(parent, position, rotation, scale), name(record.name), flags(nodeFlags), mesh(shownMesh),
      object(shownObject) {}

void CSceneDatabase::Load(std::istream& in) {
    // Read adds to the tables, so Clear is what makes Load replace them. If Read throws, the
    // tables stay as Clear left them, and Clear keeps the extra tables.
    Clear();
    Read(in, *this);
}

void CSceneDatabase::LoadFile(const char* name, CSceneDatabase& target) {
    // The target is emptied before any check, so a null name, or a name without ".db" or ".DB",
    // leaves it empty. The loader used is this object's, even when target is another database.
    target.Clear();
    if (name == nullptr) return;
    const std::string text(name);
    // The extension test is a substring search, so "a.dbx" and "x.db.bak" both pass.
    if (text.find(".db") == std::string::npos && text.find(".DB") == std::string::npos) return;
    if (loader != nullptr) {
        std::istream* stream = loader->Open(name, kLoaderOpenMode);
        // The stream is handed back to the loader on both paths, including when Load throws, and
        // the error is then rethrown. A null stream is still passed to Close.
        try {
            if (stream != nullptr) target.Load(*stream);
        } catch (...) {
            loader->Close(stream);
            throw;
        }
        loader->Close(stream);
        return;
    }
    // Without a loader, the name goes through the platform path resolution. A file that does not
    // open leaves the target empty and raises no error.
    std::ifstream file(win32::ResolvePath(name), std::ios::in | std::ios::binary);
    if (file.is_open()) target.Load(file);
}

void CSceneDatabase::Clear() {
    environment.clear();
    meshes.clear();
    nodes.clear();
    materials.clear();
    animations.clear();
    cameras.clear();
    lights.clear();
}

namespace {

// Corners whose normals lie this close (squared distance) share a render normal.
constexpr float kNormalMergeDistanceSq = 0.001f;

// The material of each face: the stored list, else the faces-per-material
// counts. Empty when neither covers every face.
std::vector<uint32_t> FaceMaterials(const CMeshRecord& m, size_t faceCount) {
    std::vector<uint32_t> out;
    // A stored list at least faceCount long wins and is cut to faceCount.
    if (m.faceMaterials.size() >= faceCount) {
        out.assign(m.faceMaterials.begin(), m.faceMaterials.begin() + static_cast<std::ptrdiff_t>(faceCount));
        return out;
    }
    // Otherwise group g supplies groupFaceCounts[g] faces of material g, in order. Counts {2, 1}
    // give {0, 0, 1}, and counts that stop short of faceCount give an empty list.
    for (size_t g = 0; g < m.groupFaceCounts.size() && out.size() < faceCount; ++g)
        for (uint32_t k = 0; k < m.groupFaceCounts[g] && out.size() < faceCount; ++k)
            out.push_back(static_cast<uint32_t>(g));
    if (out.size() < faceCount) out.clear();
    return out;
}

// Splits the vertices wherever their corners differ in normal or material
// and numbers the resulting render vertices material by material. Left
// undone when the mesh's own tables do not hold together.
void BuildRenderVertices(CMeshRecord& m) {
    const size_t corners = m.indices.size();
    const size_t faces = corners / 3;
    // Needs a normal for every corner and every index inside the vertex table; otherwise the
    // record gets no render tables. Corners past the last whole face would keep render vertex 0.
    if (corners == 0 || m.cornerNormals.size() < corners) return;
    for (uint16_t v : m.indices)
        if (v >= m.vertices.size()) return;
    const std::vector<uint32_t> faceMaterial = FaceMaterials(m, faces);
    if (faceMaterial.size() < faces) return;

    struct Group {
        C3DVector normal;
        int32_t normalIndex = -1;
        std::vector<uint32_t> corners;
    };
    // Each vertex's corners are sorted into normal groups. A corner joins the first group whose
    // first normal lies within the merge distance, else it opens a new group. Example: normals
    // (0,0,1), (0,0,1.01) and (1,0,0) at one vertex form two groups, since 0.0001 <= 0.001 but 2 >
    // 0.001.
    std::vector<std::vector<Group>> groups(m.vertices.size());
    for (uint32_t c = 0; c < faces * 3; ++c) {
        const C3DVector& n = m.cornerNormals[c];
        std::vector<Group>& list = groups[m.indices[c]];
        Group* target = nullptr;
        for (Group& g : list) {
            if (LengthSquared(n - g.normal) <= kNormalMergeDistanceSq) {
                target = &g;
                break;
            }
        }
        if (target == nullptr) {
            list.push_back(Group{n, -1, {}});
            target = &list.back();
        }
        target->corners.push_back(c);
    }

    // Render vertices are the distinct (material, vertex, normal group)
    // triples, numbered in that order; materials past the list get none.
    struct Key {
        uint32_t material, vertex, group;
        bool operator<(const Key& o) const {
            if (material != o.material) return material < o.material;
            if (vertex != o.vertex) return vertex < o.vertex;
            return group < o.group;
        }
    };
    // The map orders keys by material, then vertex, then group, so walking it numbers render
    // vertices material by material, which is what groupRenderVertexCounts counts.
    std::map<Key, std::vector<uint32_t>> cornersOf;
    for (uint32_t v = 0; v < groups.size(); ++v)
        for (uint32_t g = 0; g < groups[v].size(); ++g)
            for (uint32_t c : groups[v][g].corners)
                if (faceMaterial[c / 3] < m.materialNames.size()) cornersOf[Key{faceMaterial[c / 3], v, g}].push_back(c);
    if (cornersOf.size() > 0xFFFF) return;  // render vertices and their counts are 16-bit numbers

    std::vector<uint16_t> cornerRender(corners, 0);
    std::vector<uint16_t> perMaterial(m.materialNames.size(), 0);
    std::vector<uint16_t> positions, normalIndices;
    std::vector<C3DVector> normals;
    uint32_t running = 0;
    // A group's normal is stored once, when its first key is met. Example: a vertex 3 with one
    // normal group used by faces of materials 0 and 1 gives render vertices k and k+1, both at
    // position 3 and sharing one normal index.
    for (const auto& [key, list] : cornersOf) {
        Group& g = groups[key.vertex][key.group];
        if (g.normalIndex < 0) {
            g.normalIndex = static_cast<int32_t>(normals.size());
            normals.push_back(g.normal);
        }
        positions.push_back(static_cast<uint16_t>(key.vertex));
        normalIndices.push_back(static_cast<uint16_t>(g.normalIndex));
        for (uint32_t c : list) cornerRender[c] = static_cast<uint16_t>(running);
        ++perMaterial[key.material];
        ++running;
    }
    // The record's tables are replaced only here, after every check has passed, so any early
    // return leaves the record untouched.
    m.cornerRenderVertices = std::move(cornerRender);
    m.groupRenderVertexCounts = std::move(perMaterial);
    m.renderVertexPositions = std::move(positions);
    m.renderVertexNormals = std::move(normalIndices);
    m.normals = std::move(normals);
}

// Drops the vertices that no corner uses and renumbers the rest in order.
void DropUnusedVertices(CMeshRecord& m) {
    // Used vertices are first marked 0, then numbered in their old order. Example: 4 vertices with
    // indices using 0, 2 and 3 give renumber {0, -1, 1, 2}, so index 3 becomes 2 and vertexCount
    // becomes 3. An index outside the table stops the function before anything is changed.
    const size_t count = m.vertices.size();
    std::vector<int32_t> renumber(count, -1);
    for (uint16_t v : m.indices) {
        if (v >= count) return;
        renumber[v] = 0;
    }
    int32_t next = 0;
    for (int32_t& n : renumber)
        if (n == 0) n = next++;
    for (uint16_t& v : m.indices) v = static_cast<uint16_t>(renumber[v]);
    // A render position that points at a dropped or out-of-range vertex is left as it was.
    for (uint16_t& p : m.renderVertexPositions)
        if (p < count && renumber[p] >= 0) p = static_cast<uint16_t>(renumber[p]);
    // Only lists exactly one entry per vertex long are compacted; an empty list, or one of another
    // length, is kept as is.
    const auto compact = [&](auto& list) {
        if (list.size() != count) return;
        size_t out = 0;
        for (size_t v = 0; v < count; ++v)
            if (renumber[v] >= 0) list[out++] = list[v];
        list.resize(out);
    };
    compact(m.vertices);
    compact(m.vertexBones);
    compact(m.vertexWeights);  // kept in step with the vertices they weigh
    m.vertexCount = static_cast<uint32_t>(next);
}

void PrepareMesh(CMeshRecord& m) {
    // The per-material face counts are rebuilt from the per-face materials only when missing, and
    // this happens before BuildRenderVertices, whose FaceMaterials fallback reads them.
    if (m.groupFaceCounts.empty()) {
        for (size_t material = 0; material < m.materialNames.size(); ++material) {
            uint32_t count = 0;
            for (uint8_t faceMaterial : m.faceMaterials)
                if (faceMaterial == material) ++count;
            m.groupFaceCounts.push_back(static_cast<uint16_t>(count));
        }
    }
    // Render vertices are built only when no render table exists yet and corner normals are
    // present; records that already carry them are kept.
    if (m.cornerRenderVertices.empty() && m.renderVertexPositions.empty() && m.renderVertexNormals.empty() &&
        m.groupRenderVertexCounts.empty() && !m.cornerNormals.empty())
        BuildRenderVertices(m);
    DropUnusedVertices(m);
    // The per-face and per-corner inputs are dropped only after BuildRenderVertices has used them;
    // running these steps first would leave it nothing to work from.
    m.facePlanes.clear();
    m.edgePlanes.clear();
    m.faceMaterials.clear();
    m.cornerNormals.clear();
    m.version = kSceneDatabaseVersion;
}

// Kochanek-Bartels weights: tension, continuity and bias are the first three
// spline parameters; the time factors adjust for uneven key spacing and are
// eased towards 1 by the tension's magnitude.
struct CTangentWeights {
    float in1, in2, out1, out2;  // tangent = w1 * incoming chord + w2 * outgoing chord
};

template <typename Key>
CTangentWeights Weights(const std::vector<Key>& keys, size_t i) {
    // Example: keys at frames 0, 10 and 40 give span 40, fIn 0.5 and fOut 1.5 for the middle key,
    // and tension 0.5 eases these to 0.75 and 1.25. With t, c and b all 0 and even spacing, every
    // weight is 1/2, so a tangent is the mean of the two chords. End keys keep both factors at 1.
    const float t = keys[i].params[0], c = keys[i].params[1], b = keys[i].params[2];
    float fIn = 1.0f, fOut = 1.0f;
    if (i > 0 && i + 1 < keys.size()) {
        const float t0 = static_cast<float>(keys[i - 1].frame), t1 = static_cast<float>(keys[i].frame),
                    t2 = static_cast<float>(keys[i + 1].frame);
        const float span = t2 - t0;
        if (span != 0.0f) {
            fIn = 2.0f * (t1 - t0) / span;
            fOut = 2.0f * (t2 - t1) / span;
        }
    }
    const float ease = std::fabs(t);
    fIn += ease * (1.0f - fIn);
    fOut += ease * (1.0f - fOut);
    return CTangentWeights{fIn * (1 - t) * (1 - c) * (1 + b) / 2, fIn * (1 - t) * (1 + c) * (1 - b) / 2,
                           fOut * (1 - t) * (1 + c) * (1 + b) / 2, fOut * (1 - t) * (1 - c) * (1 - b) / 2};
}

CQuaternion ScaleQ(const CQuaternion& q, float s) { return CQuaternion(q.x * s, q.y * s, q.z * s, q.w * s); }
CQuaternion AddQ(const CQuaternion& a, const CQuaternion& b) {
    return CQuaternion(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

void PrepareAnimation(CAnimationRecord& a, uint32_t options) {
    const size_t np = a.splinePositionKeys.size();
    if (np >= 2) {
        std::vector<CSplinePositionKey>& k = a.splinePositionKeys;
        for (size_t i = 0; i < np; ++i) {
            // The first key borrows its outgoing chord as its incoming one and the last key does
            // the reverse, so an end key's tangent follows its single neighbouring chord.
            const C3DVector before = i > 0 ? k[i].value - k[i - 1].value : k[1].value - k[0].value;
            const C3DVector after = i + 1 < np ? k[i + 1].value - k[i].value : k[i].value - k[i - 1].value;
            const CTangentWeights w = Weights(k, i);
            k[i].tangentIn = before * w.in1 + after * w.in2;
            k[i].tangentOut = before * w.out1 + after * w.out2;
        }
    }
    const size_t nr = a.splineRotationKeys.size();
    if (nr >= 2) {
        std::vector<CSplineRotationKey>& k = a.splineRotationKeys;
        // Chords as logarithms of the rotations relative to the key.
        std::vector<CQuaternion> tangentIn(nr), tangentOut(nr);
        for (size_t i = 0; i < nr; ++i) {
            const CQuaternion& q = k[i].value;
            CQuaternion before, after;
            // Chords are taken relative to the key: after is log(q* · next) and before is minus
            // log(q* · previous). End keys copy the one chord they have, as positions do.
            if (i > 0) before = ScaleQ(QuaternionLog(q.Conjugate().Multiply(k[i - 1].value)), -1.0f);
            if (i + 1 < nr) after = QuaternionLog(q.Conjugate().Multiply(k[i + 1].value));
            if (i == 0) before = after;
            if (i + 1 == nr) after = before;
            const CTangentWeights w = Weights(k, i);
            const CQuaternion in = AddQ(ScaleQ(before, w.in1), ScaleQ(after, w.in2));
            const CQuaternion out = AddQ(ScaleQ(before, w.out1), ScaleQ(after, w.out2));
            // The tangents are kept as control rotations: the key moved back by half the incoming
            // tangent and forward by half the outgoing one.
            tangentIn[i] = q.Multiply(QuaternionExp(ScaleQ(in, -0.5f)));
            tangentOut[i] = q.Multiply(QuaternionExp(ScaleQ(out, 0.5f)));
        }
        for (size_t i = 0; i < nr; ++i) {
            k[i].tangentIn = tangentIn[i];
            k[i].tangentOut = tangentOut[i];
        }
    }
    // Only records that have spline keys are converted: the keys of a record
    // that plays from its linear lists already are kept.
    if ((options & kPrepareLinearKeys) != 0 &&
        (!a.splineRotationKeys.empty() || !a.splinePositionKeys.empty() || !a.splineScaleKeys.empty())) {
        // Linear keys take only frame and value, so tangents and spline parameters are lost. The
        // spline lists are emptied afterwards, so a second Prepare finds nothing to convert.
        a.linearRotationKeys.clear();
        for (const CSplineRotationKey& s : a.splineRotationKeys) a.linearRotationKeys.push_back({s.frame, s.value});
        a.linearPositionKeys.clear();
        for (const CSplinePositionKey& s : a.splinePositionKeys) a.linearPositionKeys.push_back({s.frame, s.value});
        a.linearScaleKeys.clear();
        for (const CSplineScaleKey& s : a.splineScaleKeys) a.linearScaleKeys.push_back({s.frame, s.value});
        a.splineRotationKeys.clear();
        a.splinePositionKeys.clear();
        a.splineScaleKeys.clear();
    }
    a.version = kSceneDatabaseVersion;
}

}  // namespace

// Meshes and animations are rewritten, while nodes, materials and extra parameters only get the
// current version number. Cameras, lights and extra boxes are not touched.
void CSceneDatabase::Prepare(uint32_t options) {
    for (auto& [name, mesh] : meshes) PrepareMesh(mesh);
    for (auto& [name, animation] : animations) PrepareAnimation(animation, options);
    for (auto& [name, node] : nodes) node.version = kSceneDatabaseVersion;
    for (auto& [name, material] : materials) material.version = kSceneDatabaseVersion;
    for (auto& [name, extra] : extraParameters) extra.version = kSceneDatabaseVersion;
    version = kSceneDatabaseVersion;
}

CFrame* CSceneDatabase::GetRootFrame() {
    // The skeleton tree takes precedence as soon as it holds any node.
    return skeletonRoot.nodes.empty() ? &modelRoot.frame : &skeletonRoot.frame;
}

CFrame* CSceneDatabase::FindFrame(const char* name) {
    if (name == nullptr) return nullptr;
    const CModelTree& tree = skeletonRoot.nodes.empty() ? modelRoot : skeletonRoot;
    // A linear search in the tree GetRootFrame would pick, where the first node with the name
    // wins.
    for (const auto& node : tree.nodes)
        if (node->name == name) return &node->frame;
    return nullptr;
}

CSegmentHit CSceneDatabase::IntersectSegment(const C3DVector& start, const C3DVector& end, float margin) {
    // Only object-instance nodes that have an object and a non-zero world scale are tested. The
    // segment is taken into each node's local space, by inverse rotation and then division by the
    // scale, so the object's box tree and faces are used unchanged.
    CSegmentHit best;
    float bestDistance = kFloatMax;
    C3DVector bestLocal;
    CAABBTreeQuery query;
    for (const auto& node : objectRoot.nodes) {
        C3DObject* object = node->object;
        if (object == nullptr) continue;
        CFrame& frame = node->frame;
        frame.UpdateWorld();
        const float scale = frame.m_worldScale;
        if (scale == 0.0f) continue;
        const C3DVector s = RotateVectorInverse(frame.m_worldRotation, start - frame.m_worldPosition) * (1.0f / scale);
        const C3DVector e = RotateVectorInverse(frame.m_worldRotation, end - frame.m_worldPosition) * (1.0f / scale);
        // The query is reused, and Result holds the faces of the latest query only.
        query.QuerySegment(&object->tree, s, e, margin);
        const CCollisionMesh& mesh = object->mesh;
        for (uint16_t face : query.Result()) {
            if (face >= mesh.faceCount) continue;
            const size_t at = size_t{face} * 3;
            const CFlagHit hit = IntersectRayTriangle(s, e, mesh.vertices[mesh.indices[at]],
                                                      mesh.vertices[mesh.indices[at + 1]],
                                                      mesh.vertices[mesh.indices[at + 2]], kHitFront);
            if (hit.flags == 0) continue;
            // The winner is chosen by squared distance from the local start point.
            const float distance = LengthSquared(hit.point - s);
            if (distance < bestDistance) {
                bestDistance = distance;
                bestLocal = hit.point;
                best.frame = &frame;
                best.object = object;
            }
        }
    }
    // The local hit goes back to world space in reverse order. Example: with scale 2, position
    // (10,0,0) and no rotation, start (14,0,0) becomes local (2,0,0), and a local hit at (1,0,0)
    // comes back as (12,0,0). With no hit, the point keeps its default value and frame and object
    // stay null.
    if (best.frame != nullptr) {
        best.frame->UpdateWorld();
        best.point = RotateVector(best.frame->m_worldRotation, bestLocal * best.frame->m_worldScale) +
                     best.frame->m_worldPosition;
    }
    return best;
}
