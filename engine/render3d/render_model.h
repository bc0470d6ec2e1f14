// The drawable form of a scene database's model for the mesh render list:
// one render mesh per runtime mesh, the model and skeleton node lists, the
// skinned meshes bound to the skeleton and the database's textures uploaded
// to the device.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/render/dd_surface.h"
#include "engine/render/mesh_buffers.h"
#include "engine/render3d/mesh_render_list.h"
#include "engine/scene3d/scene_database.h"

// The skeleton list of a database as the skin binding reads it.
class CModelSkeleton final : public CMeshSkeleton {
public:
    explicit CModelSkeleton(CModelTree& tree) : m_tree(tree) {}
    uint32_t GetNodeCount() const override { return static_cast<uint32_t>(m_tree.nodes.size()); }
    const std::string& GetNodeName(uint32_t node) const override { return m_tree.nodes[node]->name; }
    CFrame& GetNodeFrame(uint32_t node) override { return m_tree.nodes[node]->frame; }

private:
    CModelTree& m_tree;
};

// A memory picture uploaded into a new device texture of its own format.
std::unique_ptr<Halvane::CDirectDrawSurface> UploadTexture(CMemorySurface& picture);

// What the render list reads of a built mesh and its materials.
CRenderMesh MakeRenderMesh(const CCollisionMesh& mesh, const std::vector<C3DMaterial*>& materials);

class CRenderModel {
public:
    CRenderModel() = default;
    CRenderModel(const CRenderModel&) = delete;
    CRenderModel& operator=(const CRenderModel&) = delete;
    // Materials keep pointing at the textures: the device textures go first.
    ~CRenderModel();

    // Binds the skinned meshes to the skeleton (every mesh once), uploads the
    // textures and builds the render meshes and both node lists. The
    // database must outlive the model.
    void Build(CSceneDatabase& database);

    CRenderScene scene;     // the model nodes
    CRenderScene skeleton;  // the skeleton nodes

private:
    CSceneDatabase* m_database = nullptr;
    std::map<const CSceneMesh*, CRenderMesh> m_meshes;
    std::map<std::string, std::unique_ptr<Halvane::CDirectDrawSurface>> m_textures;
};
