/*
 * Prepares a scene database for drawing. Build first uploads each texture that has a picture but
 * no device texture, keeps the uploaded surfaces in m_textures and points the database at them. It
 * then binds the skeleton into each distinct mesh that names bones. Last, it fills the scene and
 * skeleton node lists, converting each scene mesh only once through MakeRenderMesh into m_meshes.
 * The destructor clears only the device-texture pointers that Build set, and leaves textures the
 * database already had as they were.
 */
#include "engine/render3d/render_model.h"

#include <set>

#include "engine/render/convert.h"
#include "engine/render/d3d_textures.h"

namespace {

constexpr int32_t kTriangleList = 5;
constexpr uint32_t kDeviceTexture = 0x11;

// Only meshes that name bones take part in the skin binding.
bool NamesBones(const CCollisionMesh& mesh) {
    if (!mesh.rigidBoneNames.empty() || !mesh.weightedBoneNames.empty()) return true;
    for (const auto& batch : mesh.batches)
        for (const CMeshDrawSubBatch& sub : batch)
            if (!sub.boneNames.empty()) return true;
    return false;
}

}  // namespace

std::unique_ptr<Halvane::CDirectDrawSurface> UploadTexture(CMemorySurface& picture) {
    auto texture = std::make_unique<Halvane::CDirectDrawSurface>();
    // The device surface takes the picture's size and format. Both surfaces are locked for the
    // conversion and unlocked as the locks go out of scope at return.
    texture->Create(picture.width, picture.height, picture.format, kDeviceTexture);
    Halvane::CSurfaceLock to(*texture, Halvane::CSurface::kLockWrite);
    Halvane::CSurfaceLock from(picture, Halvane::CSurface::kLockRead);
    ConvertSurface(*texture, picture);
    return texture;
}

CRenderMesh MakeRenderMesh(const CCollisionMesh& mesh, const std::vector<C3DMaterial*>& materials) {
    CRenderMesh out;
    out.bounds = mesh.boundingBox;
    out.flags = mesh.stateFlags;
    // The render mesh holds the collision mesh's device buffers without owning them, so they must
    // stay alive while the render mesh is drawn.
    out.staticVertexBuffer = mesh.vertexBuffer.Get();
    out.positions.assign(mesh.vertices.begin(), mesh.vertices.end());
    out.cornerPositions.assign(mesh.indices.begin(), mesh.indices.end());
    out.cornerTexCoords.assign(mesh.cornerTexCoords.begin(), mesh.cornerTexCoords.end());
    out.cornerNormals = mesh.cornerNormals;
    out.vertexBones.assign(mesh.vertexBones.begin(), mesh.vertexBones.end());
    out.boneOffsets = mesh.boneMatrices;
    // The slot count is the larger of the two lists, and missing entries take default values.
    // Example: 3 face groups and 2 batch lists give 3 slots, the last with no batches. A slot past
    // the end of the materials list gets a null material.
    const size_t slots = std::max<size_t>(mesh.groupFaceCounts.size(), mesh.batches.size());
    for (size_t s = 0; s < slots; ++s) {
        CRenderSlot slot;
        slot.faceCount = s < mesh.groupFaceCounts.size() ? mesh.groupFaceCounts[s] : 0;
        slot.material = s < materials.size() ? materials[s] : nullptr;
        slot.indexBuffer = s < mesh.indexBuffers.size() ? mesh.indexBuffers[s].Get() : nullptr;
        if (s < mesh.batches.size()) {
            for (const CMeshDrawSubBatch& sub : mesh.batches[s]) {
                CRenderBatch batch;
                batch.vertexBuffer = sub.vertexBuffer.Get();
                for (const CMeshDrawIndexGroup& group : sub.indexGroups)
                    batch.primitives.emplace_back(kTriangleList, group.indexBuffer.Get());
                // A single weight of 1 makes boneWeights non-empty, which is how CRenderBatch
                // marks a skinned batch.
                if (!sub.boneNames.empty()) batch.boneWeights.assign(1, 1.0f);
                for (int32_t node : sub.boneNodes) batch.boneIndices.push_back(static_cast<uint32_t>(node));
                batch.boneOffsets = sub.boneMatrices;
                slot.batches.push_back(std::move(batch));
            }
        }
        out.slots.push_back(std::move(slot));
    }
    return out;
}

CRenderModel::~CRenderModel() {
    if (!m_database) return;
    // Only textures uploaded here are detached from the database. The uploaded surfaces themselves
    // are released with m_textures.
    for (auto& [name, texture] : m_database->textures)
        if (m_textures.count(name)) texture.deviceTexture = nullptr;
}

void CRenderModel::Build(CSceneDatabase& database) {
    m_database = &database;
    for (auto& [name, texture] : database.textures) {
        // Textures without a picture, or that already have a device texture, are left alone, so
        // the destructor clears only pointers this method set.
        if (!texture.surface || texture.deviceTexture) continue;
        auto& uploaded = m_textures[name];
        uploaded = UploadTexture(*texture.surface);
        texture.deviceTexture = uploaded->GetTexture();
    }

    CModelSkeleton bones(database.skeletonRoot);
    // Several nodes may share one scene mesh, and the set ensures each is bound only once.
    std::set<CSceneMesh*> bound;
    for (const auto& node : database.modelRoot.nodes)
        if (node->mesh && NamesBones(node->mesh->mesh) && bound.insert(node->mesh).second)
            node->mesh->mesh.BindSkeleton(bones);

    const auto addNodes = [this](CModelTree& tree, CRenderScene& into) {
        for (const auto& node : tree.nodes) {
            CRenderMesh* mesh = nullptr;
            if (node->mesh) {
                // Each scene mesh is converted once, so nodes that share a mesh also share its
                // render mesh pointer.
                auto [it, added] = m_meshes.try_emplace(node->mesh);
                if (added) it->second = MakeRenderMesh(node->mesh->mesh, node->mesh->materials);
                mesh = &it->second;
            }
            // A node without a mesh still gets an entry, with a null mesh, so the list keeps the
            // tree's node order.
            into.nodes.push_back(CRenderNode{&node->frame, node->name, mesh});
        }
    };
    addNodes(database.modelRoot, scene);
    // The skeleton nodes go through the same conversion into their own list.
    addNodes(database.skeletonRoot, skeleton);
}
