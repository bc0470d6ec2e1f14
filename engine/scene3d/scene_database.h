// The in-memory form of one ".db" scene database: the tables of named
// records read from the file, and the runtime objects built from them
// (cameras, lights, materials, meshes, tracks, the model and skeleton node
// trees and the collision objects).
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/base/frame.h"
#include "engine/math3d/aabb_tree.h"
#include "engine/math3d/box.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/collision_mesh.h"
#include "engine/render/color.h"
#include "engine/scene3d/animation_track.h"
#include "engine/scene3d/loader.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/records.h"
#include "engine/scene3d/texture.h"

// The newest file and record version: what Save writes, the last one Read takes.
inline constexpr uint32_t kSceneDatabaseVersion = 18;
// The signature word written at the head of every file; readers skip it.
inline constexpr uint32_t kSceneDatabaseSignature = 255;
// The message of the error that an unreadable file raises.
inline constexpr const char* kInvalidDatabaseMessage = "Load, invalid .db file";

// Option of Prepare: spline keys become linear keys.
inline constexpr uint32_t kPrepareLinearKeys = 0x01;

// A mesh as the renderer draws it: the collision mesh with its drawing data
// and the runtime material of each of the record's material names.
struct CSceneMesh {
    CCollisionMesh mesh;
    std::vector<C3DMaterial*> materials;  // null where a name is unknown
};

// A collision object: the mesh's faces and the box tree over them.
struct C3DObject {
    CCollisionMesh mesh;
    CAABBTree tree;
};

// One node of the model, skeleton or object-instance tree.
class CModelNode {
public:
    // The frame is linked under parent with the given local pose.
    CModelNode(CSceneMesh* mesh, C3DObject* object, CFrame* parent, const CNodeRecord& record,
               const CQuaternion& rotation, const C3DVector& position, float scale, uint32_t flags);
    CModelNode(const CModelNode&) = delete;
    CModelNode& operator=(const CModelNode&) = delete;

    CFrame frame;
    std::string name;
    uint32_t reserved = 0;
    uint32_t flags = 0;
    CSceneMesh* mesh = nullptr;    // model and skeleton nodes
    C3DObject* object = nullptr;   // object instances
};

// A frame with the nodes hung under it, in build order: a node's parent
// always comes before it.
struct CModelTree {
    CModelTree() = default;
    CModelTree(const CModelTree&) = delete;
    CModelTree& operator=(const CModelTree&) = delete;
    // Children go first, so that no frame has children left to hand over
    // when it is destroyed.
    ~CModelTree() {
        while (!nodes.empty()) nodes.pop_back();
    }

    CFrame frame;
    std::vector<std::unique_ptr<CModelNode>> nodes;
};

// The nearest hit of a segment against the collision objects.
struct CSegmentHit {
    C3DVector point;
    CFrame* frame = nullptr;
    C3DObject* object = nullptr;
};

class CSceneDatabase {
public:
    CSceneDatabase() = default;
    CSceneDatabase(const CSceneDatabase&) = delete;
    CSceneDatabase& operator=(const CSceneDatabase&) = delete;

    // Reads one file into the tables, adding to what they hold. A file that
    // cannot be read (a version above 18, short or damaged data) raises
    // Halvane::CException with kInvalidDatabaseMessage after one log line,
    // and leaves the tables as they were.
    static void Read(std::istream& in, CSceneDatabase& database);
    // Clear, then Read.
    void Load(std::istream& in);
    // Clear the target, then load it from the named file when the name holds
    // ".db" or ".DB": through the loader when there is one, else from disk.
    void LoadFile(const char* name, CSceneDatabase& target);
    // Writes the tables as a version-18 file.
    void Save(std::ostream& out) const;
    // Empties the environment, mesh, node, material, animation, camera and
    // light tables; the extra tables and the runtime part stay.
    void Clear();
    // Brings every record to the compact version-18 form.
    void Prepare(uint32_t options);
    // A readable summary of the tables.
    static std::ostream& Dump(std::ostream& out, const CSceneDatabase& database);

    // Loads the file and builds the runtime objects. A file that cannot be
    // read raises the reader's error (after its log line).
    void Create(const char* name, CLoader* loader);
    // The same for owners that go on without the file: false, and the
    // tables left empty, when it cannot be read.
    bool CreateOrEmpty(const char* name, CLoader* loader);
    // Builds the collision objects of the named meshes (every mesh when the
    // set is empty) and an instance per node.
    void CreateObjects(std::set<std::string> names);

    CFrame* GetRootFrame();
    CFrame* FindFrame(const char* name);
    CSegmentHit IntersectSegment(const C3DVector& start, const C3DVector& end, float margin);

    uint32_t version = 0;
    std::map<std::string, std::string> environment;
    std::map<std::string, CMeshRecord> meshes;
    std::map<std::string, CNodeRecord> nodes;
    std::map<std::string, CMaterialRecord> materials;
    std::map<std::string, CAnimationRecord> animations;
    std::map<std::string, CCameraRecord> cameras;
    std::map<std::string, CLightRecord> lights;
    std::map<std::string, CExtraParameterRecord> extraParameters;
    std::map<std::string, CExtraBoxRecord> extraBoxes;

    std::vector<std::unique_ptr<CCamera>> cameraList;
    CCamera* currentCamera = nullptr;
    uint32_t currentCameraIndex = 0;
    std::vector<std::unique_ptr<CSceneLight>> lightList;
    CSceneLight* lastLight = nullptr;
    std::map<std::string, CNamedTexture> textures;
    std::map<std::string, C3DMaterial> runtimeMaterials;
    std::map<std::string, CSceneMesh> runtimeMeshes;
    std::map<std::string, CAnimationTrack> tracks;
    CModelTree modelRoot;
    std::vector<const CAnimationTrack*> nodeTracks;
    CModelTree skeletonRoot;
    std::vector<const CAnimationTrack*> boneTracks;
    float animationLength = 0.0f;
    std::map<std::string, C3DObject> objects;
    CModelTree objectRoot;
    CLoader* loader = nullptr;
    COrientedBox modelBounds;
    // The formats textures are made in; set by the owner before Create.
    CTextureFormats textureFormats;
};

inline std::ostream& operator<<(std::ostream& out, const CSceneDatabase& database) {
    return CSceneDatabase::Dump(out, database);
}
