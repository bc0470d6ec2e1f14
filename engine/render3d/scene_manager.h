// The core's 3D world object: it loads ".db" scene databases, sets the gamma
// ramp, keeps the textures, materials, render meshes and collision meshes
// that every instanced scene shares (keyed by name, never evicted), and
// draws instanced scenes through one of two render contexts, the hardware
// one or the software one, chosen by the core's rendering setting.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/frame.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/collision_mesh.h"
#include "engine/render/dd_surface.h"
#include "engine/render/surface.h"
#include "engine/render3d/scene_renderer.h"
#include "engine/scene3d/loader.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/scene_database.h"

class C3DSceneManager;

// What the manager needs of the core that owns it. Every pointer stays the
// owner's; the screen surfaces and the flag are read at each use.
struct C3DSceneHost {
    CLoader* files = nullptr;                          // game files, by name
    const uint8_t* useHardware = nullptr;              // null reads as software
    Halvane::CDirectDrawSurface* screen = nullptr;     // the frame's screen surface
    Halvane::CDirectDrawSurface* depthStencil = nullptr;
    const uint16_t* screenWidth = nullptr;             // the configured resolution
    const uint16_t* screenHeight = nullptr;
    const CPixelFormat* textureFormat = nullptr;       // fallback texture format
};

// One cached texture: its file name and the device surface holding it.
// Materials point at it through its name and the surface's device texture.
struct CTextureEntry : CMaterialTexture {
    Halvane::CDirectDrawSurface surface;
    CMemorySurface memory;
    uint32_t counter = 0;
};

// A render mesh: the geometry and the material of each face group, in the
// order of the database mesh's material names (null for an unknown name).
struct C3DMesh {
    CCollisionMesh object;
    std::vector<C3DMaterial*> materials;
};

// A collision mesh of a scene: the geometry built with the collision options
// and the box tree over its faces.
struct C3DCollisionMesh {
    CCollisionMesh object;
    std::unique_ptr<CAABBTree> tree;
};

// One node of either tree of a scene.
struct C3DSceneNode {
    CFrame frame;
    std::string name;
    uint32_t reserved = 0;
    uint32_t value = 0;
    void* object = nullptr;  // a C3DMesh or a C3DCollisionMesh; null for a dummy

    C3DSceneNode(CFrame* parent, const CNodeRecord& record, const CQuaternion& rotation, void* object);
};

// A tree of nodes hung under a root frame, in insertion order: a node's
// parent always comes before it.
struct C3DNodeTree {
    C3DNodeTree() = default;
    C3DNodeTree(const C3DNodeTree&) = delete;
    C3DNodeTree& operator=(const C3DNodeTree&) = delete;
    // Children first, so that no frame has children to hand over.
    ~C3DNodeTree() {
        while (!nodes.empty()) nodes.pop_back();
    }
    CFrame root;
    std::list<C3DSceneNode> nodes;
    uint32_t reserved = 0;
};

// The draw state that a render context adds to its renderer.
struct CRenderContext : CSceneRenderer {
    CRenderContext();

    struct Entry {
        uint32_t words[10] = {};
    };
    struct DrawEntry {
        uint32_t words[3] = {};
        float key = 0.0f;
        uint32_t state[2] = {};
        uint32_t more[2] = {};
    };
    std::vector<Entry> entries;
    std::vector<DrawEntry> drawList;
    std::vector<DrawEntry*> sortIndex;
    C3DMaterial* overrideMaterial = nullptr;
    C3DMaterial** slotOverrides = nullptr;
    const uint32_t* faceFlags = nullptr;
    void* perDraw = nullptr;
    std::list<C3DMaterial> materialCopies;
    // Cursors of the draw walk.
    const uint8_t* faceCodeCursor = nullptr;
    const uint16_t* positionCursor = nullptr;
    const uint16_t* litVertexCursor = nullptr;
    const CUV* coordCursor[2] = {nullptr, nullptr};
    const uint32_t* faceFlagCursor = nullptr;
    uint32_t drawnSlots = 0;
    uint32_t currentValue = 0;
    uint32_t lastState[2] = {};
    // Seconds spent lighting objects and walking them.
    double lightingSeconds = 0.0;
    double drawSeconds = 0.0;

    // Empties the lists and the per-frame material copies.
    void Clear();
    // Sorts the draw list by ascending key (stable) and walks it.
    void Flush();
};

class C3DScene {
public:
    C3DScene(std::string fileName, C3DSceneManager* owner);
    C3DScene(const C3DScene&) = delete;
    C3DScene& operator=(const C3DScene&) = delete;

    // Reads the file and instances it; false only when it does not open. A
    // file the database reader rejects raises the reader's exception.
    bool Build();

    void AddLights();
    void DrawAll(uint32_t value);
    void DrawMatchingObjects(uint32_t value);
    void DrawObjectByName(const std::string& name, uint32_t value);
    void DrawObject(C3DSceneNode& node, uint32_t value);
    // The first visual node with a mesh (FindMeshObject) or without one
    // (FindDummy) of exactly that name; null when there is none.
    C3DSceneNode* FindMeshObject(const std::string& name);
    C3DSceneNode* FindDummy(const std::string& name);

    C3DSceneManager* owner;
    C3DNodeTree visual;
    C3DNodeTree collision;
    CCamera camera;
    std::string name;
    std::vector<CCamera> cameras;
    std::vector<CSceneLight> lights;

private:
    void BuildCollisionMeshes(const CSceneDatabase& tables);
    void BuildCameras(const CSceneDatabase& tables);
    void BuildLights(const CSceneDatabase& tables);
    // Material list of one object, then the walk over its face streams.
    void FillMaterials(CRenderContext& context, const C3DMesh& mesh);
    void Walk(CRenderContext& context, const CCollisionMesh& object, uint32_t key);
};

class C3DSceneManager {
public:
    explicit C3DSceneManager(const C3DSceneHost& host);
    ~C3DSceneManager();
    C3DSceneManager(const C3DSceneManager&) = delete;
    C3DSceneManager& operator=(const C3DSceneManager&) = delete;

    // The software depth surface and the 16-bit backdrop at the screen's size.
    void CreateRenderSurfaces();
    // Reads db\<name>.db, else the name as given, into the tables; false when
    // neither opens. A rejected file raises the reader's exception.
    bool LoadDatabase(const std::string& name, CSceneDatabase& tables);
    void SetGamma(float factor);
    void ReleaseTextures();
    void RestoreTextures();

    // Instances the named file and keeps it under the key; null when the file
    // does not open. A key already in use keeps its scene and gets no other:
    // the new one is destroyed and the held one returned.
    C3DScene* CreateScene(const std::string& key, const std::string& fileName);
    C3DScene* FindScene(const std::string& key);
    // Takes the scene out of the map; the caller owns it afterwards.
    bool RemoveScene(const std::string& key);
    std::map<std::string, C3DMaterial>::iterator FindMaterial(const std::string& name);

    void BeginFrame();
    void EndFrame();
    void ClearLights() { CurrentContext().ClearLights(); }
    Halvane::CSurface* GetDepthSurface();

    // Loads a TGA into the surface, or a 32 x 32 checkerboard when the name is
    // empty or the file does not open or cannot be read.
    void LoadSceneTexture(const std::string& name, Halvane::CDirectDrawSurface& surface);

    // Opens a file through the host's loader; null when it does not open.
    std::istream* Open(const std::string& name);
    void CloseStream(std::istream* stream);

    bool IsHardware() const { return host.useHardware && *host.useHardware; }
    CRenderContext& CurrentContext() { return IsHardware() ? hardware : software; }
    int32_t ScreenWidth() const;
    int32_t ScreenHeight() const;

    C3DSceneHost host;
    CRenderContext hardware;
    CRenderContext software;
    std::map<std::string, C3DMesh> meshes;
    std::map<std::string, C3DCollisionMesh> collisionMeshes;
    std::map<std::string, std::unique_ptr<CTextureEntry>> textures;
    std::map<std::string, C3DMaterial> materials;
    std::map<std::string, C3DScene*> scenes;
    CMemorySurface depthSurface;
    CMemorySurface backdrop;

private:
    void CreateBackdrop();
    friend class C3DScene;
};
