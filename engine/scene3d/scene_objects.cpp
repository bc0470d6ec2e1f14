// The runtime objects of a database: cameras, lights, materials, meshes,
// tracks, the model and skeleton trees, the model bounds and the collision
// objects.
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "engine/base/log.h"
#include "engine/math3d/light.h"
#include "engine/scene3d/node_walk.h"
#include "engine/scene3d/scene_database.h"

namespace {

// A node counts as a skeleton node when its flags equal 1 or its user string is "skeleton"; either
// test alone is enough.
bool IsSkeletonNode(const CNodeRecord& node) { return node.flags == 1 || node.user == "skeleton"; }

// Hangs one node per accepted entry of the walk under the tree's frame, each
// under the first node already built with its parent's name.
template <typename Accept, typename Shown>
void BuildTree(const std::vector<CNodeVisit>& walk, CModelTree& tree, Accept accept, Shown shown) {
    // The map is seeded with nodes already in the tree, so a later build can attach to them.
    // Emplace keeps the first frame stored under a name, so a duplicate name never takes over the
    // children of an earlier node.
    std::map<std::string, CFrame*> firstByName;
    for (const auto& node : tree.nodes) firstByName.emplace(node->name, &node->frame);
    for (const CNodeVisit& visit : walk) {
        const CNodeRecord& r = *visit.record;
        if (!accept(r)) continue;
        const auto parent = firstByName.find(r.parentName);
        // A parent that is missing, rejected by accept, or not yet built falls back to the tree's
        // own frame, so the node still hangs somewhere.
        CFrame* parentFrame = parent != firstByName.end() ? parent->second : &tree.frame;
        auto [mesh, object] = shown(r);
        tree.nodes.push_back(
            std::make_unique<CModelNode>(mesh, object, parentFrame, r, r.rotation, r.position, r.scale, r.flags));
        // Registered after the push so that the pointer refers to the frame of the node that was
        // just built.
        firstByName.emplace(r.name, &tree.nodes.back()->frame);
    }
}

}  // namespace

// Any std::exception from Create clears the whole database and returns false, so callers never see
// partly built tables.
bool CSceneDatabase::CreateOrEmpty(const char* name, CLoader* fileLoader) {
    try {
        Create(name, fileLoader);
        return true;
    } catch (const std::exception&) {
        // The reader logged what it could not read; its tables stay empty.
        Clear();
        return false;
    }
}

void CSceneDatabase::Create(const char* name, CLoader* fileLoader) {
    // The loader must be stored before the tables are built, because texture loading below reads
    // it.
    loader = fileLoader;
    LoadFile(name, *this);

    for (const auto& [entry, record] : cameras) {
        auto camera = std::make_unique<CCamera>();
        camera->SetFromRecord(record);
        cameraList.push_back(std::move(camera));
    }
    // An index past the end of the camera list leaves no current camera rather than failing.
    currentCamera = currentCameraIndex < cameraList.size() ? cameraList[currentCameraIndex].get() : nullptr;

    for (const auto& [entry, record] : lights) {
        auto light = std::make_unique<CSceneLight>();
        BuildLightFromRecord(record, *light);
        lightList.push_back(std::move(light));
    }
    // Points at the light built last, or is null when there are no light records.
    lastLight = lightList.empty() ? nullptr : lightList.back().get();

    // Set before any texture is loaded so that every load uses the same formats.
    SetTgaTextureFormats(textureFormats);
    for (const auto& [entry, record] : materials) {
        if (record.textureName.empty()) continue;
        // Keyed by texture file name, so materials that share a file load it once; materials
        // without a texture are skipped.
        auto [it, added] = textures.try_emplace(record.textureName);
        if (added) CNamedTexture::LoadFromMaterial(record, it->second, loader);
    }

    CMaterialTextureMap textureViews;
    // The views point into the textures table, so that table must be complete before materials are
    // made.
    for (auto& [file, texture] : textures) textureViews.emplace(file, &texture);
    for (const auto& [entry, record] : materials) {
        // The first material record with a given name wins and later duplicates are ignored; the
        // same rule holds for meshes and tracks below.
        auto [it, added] = runtimeMaterials.try_emplace(record.name);
        if (added) MakeMaterial(record, textureViews, it->second);
    }

    for (const auto& [entry, record] : meshes) {
        auto [it, added] = runtimeMeshes.try_emplace(record.name);
        if (!added) continue;
        BuildCollisionMesh(record, it->second.mesh, kMeshBuildEdgePlanes | kMeshBuildDrawingData | kMeshBuildVertexMarks);
        for (const std::string& materialName : record.materialNames) {
            const auto found = runtimeMaterials.find(materialName);
            // An unknown material name still pushes a null slot, so the position of each slot
            // matches its index in record.materialNames.
            it->second.materials.push_back(found != runtimeMaterials.end() ? &found->second : nullptr);
        }
    }

    for (const auto& [entry, record] : animations) {
        auto [it, added] = tracks.try_emplace(record.name);
        if (added) CAnimationTrack::BuildFromRecord(record, it->second, false);
    }

    const auto meshNamed = [this](const CNodeRecord& r) -> std::pair<CSceneMesh*, C3DObject*> {
        const auto found = runtimeMeshes.find(r.meshName);
        return {found != runtimeMeshes.end() ? &found->second : nullptr, nullptr};
    };
    const auto trackNamed = [this](const CNodeRecord& r) -> const CAnimationTrack* {
        // A node finds its track by its own name, not by its mesh name.
        const auto found = tracks.find(r.name);
        return found != tracks.end() ? &found->second : nullptr;
    };

    if (!nodes.empty()) {
        const std::vector<CNodeVisit> walk = WalkNodeTable(nodes);
        // Nodes whose parents form a cycle, or are missing, hang nowhere.
        if (walk.size() < nodes.size())
            LogMessage("Erreur( CSceneDatabase \\ Create ) : %s : %u noeud(s) sans racine (parent absent ou cycle) !\n",
                       name, static_cast<unsigned>(nodes.size() - walk.size()));
        const auto ordinary = [](const CNodeRecord& r) { return !IsSkeletonNode(r); };
        BuildTree(walk, modelRoot, ordinary, meshNamed);
        // Same filter and same walk order as the build above, so the i-th track entry belongs to
        // the i-th node added to modelRoot.
        for (const CNodeVisit& visit : walk)
            if (ordinary(*visit.record)) nodeTracks.push_back(trackNamed(*visit.record));

        // With skin set to "1", every node, ordinary ones included, is also copied into the
        // skeleton tree.
        const bool everyNode = environment["skin"] == "1";
        const auto inSkeleton = [everyNode](const CNodeRecord& r) { return everyNode || IsSkeletonNode(r); };
        BuildTree(walk, skeletonRoot, inSkeleton, meshNamed);
        for (const CNodeVisit& visit : walk)
            if (inSkeleton(*visit.record)) boneTracks.push_back(trackNamed(*visit.record));
        // Skin binding belongs to the renderer's meshes and is done there.

        animationLength = tracks.empty() ? 0.0f : static_cast<float>(tracks.begin()->second.frameCount);
    } else {
        // Without a node table, each runtime mesh gets one node under the global root frame, with
        // identity rotation, zero position and scale 1.
        for (auto& [meshName, mesh] : runtimeMeshes) {
            CNodeRecord record;
            record.name = meshName;
            modelRoot.nodes.push_back(std::make_unique<CModelNode>(&mesh, nullptr, CFrame::s_pRootFrame, record,
                                                                   CQuaternion(), C3DVector(), 1.0f, 0));
        }
    }

    // The bounds of every shown mesh, in the space of the root frame.
    CFrame* root = GetRootFrame();
    // The root's world transform must be current before the mesh boxes are mapped into its space.
    root->UpdateWorld();
    bool any = false;
    C3DVector low, high;
    for (const auto& node : modelRoot.nodes) {
        if (node->mesh == nullptr) continue;
        const COrientedBox& box = node->mesh->mesh.boundingBox;
        CFrame& frame = node->frame;
        frame.UpdateWorld();
        const float s = frame.m_worldScale;
        // The box centre is scaled, rotated and moved into world space, then brought back into the
        // root frame's space.
        const C3DVector centre = root->TransformFromRoot(
            RotateVector(frame.m_worldRotation, box.centre * s) + frame.m_worldPosition);
        // A zero root scale would divide by zero, so a scale of 1 is used instead.
        const float inverseRootScale = root->m_worldScale != 0.0f ? 1.0f / root->m_worldScale : 1.0f;
        float reach[3] = {0, 0, 0};
        // Each half axis of the box is projected onto the root axes and the absolute parts are
        // summed, giving the half sizes of an axis-aligned box. For example, a half axis of length
        // 2 turned 45° about z adds about 1.414 to both x and y.
        for (int i = 0; i < 3; ++i) {
            const C3DVector axis = RotateVectorInverse(
                root->m_worldRotation, RotateVector(frame.m_worldRotation, box.axis[i] * (box.extent[i] * s)));
            const C3DVector local = axis * inverseRootScale;
            reach[0] += std::fabs(local.x);
            reach[1] += std::fabs(local.y);
            reach[2] += std::fabs(local.z);
        }
        const C3DVector lo(centre.x - reach[0], centre.y - reach[1], centre.z - reach[2]);
        const C3DVector hi(centre.x + reach[0], centre.y + reach[1], centre.z + reach[2]);
        // The first shown mesh sets the starting bounds, and later meshes only widen them.
        if (!any) {
            low = lo;
            high = hi;
            any = true;
        } else {
            low = C3DVector(std::min(low.x, lo.x), std::min(low.y, lo.y), std::min(low.z, lo.z));
            high = C3DVector(std::max(high.x, hi.x), std::max(high.y, hi.y), std::max(high.z, hi.z));
        }
    }
    // With no shown mesh, the bounds stay a default box.
    modelBounds = COrientedBox();
    if (any) {
        // For example, low (0,0,0) and high (4,2,6) give centre (2,1,3) and half sizes 2, 1 and 3.
        modelBounds = COrientedBox((low + high) * 0.5f, C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1),
                                   (high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f);
    }
}

void CSceneDatabase::CreateObjects(std::set<std::string> names) {
    for (const auto& [entry, record] : meshes) {
        // An empty set builds objects for every mesh.
        if (!names.empty() && names.count(record.name) == 0) continue;
        auto [it, added] = objects.try_emplace(record.name);
        if (!added) continue;
        // Unlike the runtime meshes, vertex marks are not built here.
        BuildCollisionMesh(record, it->second.mesh, kMeshBuildEdgePlanes | kMeshBuildDrawingData);
        BuildAABBTree(record, it->second.tree, 1);
    }
    // Every node is accepted, and nodes carry only a collision object with no mesh; a name with no
    // built object gets a null object.
    BuildTree(WalkNodeTable(nodes), objectRoot, [](const CNodeRecord&) { return true; },
              [this](const CNodeRecord& r) -> std::pair<CSceneMesh*, C3DObject*> {
                  const auto found = objects.find(r.meshName);
                  return {nullptr, found != objects.end() ? &found->second : nullptr};
              });
}
