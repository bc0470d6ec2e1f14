/*
 * Loads scene databases into shared caches and draws instanced scenes through a hardware or a
 * software render context. C3DScene::Build reads a database through the manager's host loader and
 * fills the manager's texture, material, render-mesh and collision-mesh maps. Each of those maps
 * only gains names that are not already in it. Build then hangs two node trees over those cached
 * objects, so nodes hold pointers into the maps. A frame runs BeginFrame, then scene draws into
 * CurrentContext, then EndFrame; in software mode the screen, backdrop and depth locks taken in
 * BeginFrame are released in EndFrame.
 */
#include "engine/render3d/scene_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/base/clock.h"
#include "engine/base/log.h"
#include "engine/math3d/light.h"
#include "engine/render/blit.h"
#include "engine/render/convert.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/display.h"
#include "engine/render/draw.h"
#include "engine/render/tga.h"
#include "engine/scene3d/node_walk.h"
#include "engine/video/convert.h"

namespace {

constexpr uint32_t kContextPositions = 2048;
constexpr uint32_t kContextFaces = 2048;
constexpr uint32_t kContextLights = 16;
constexpr size_t kDrawListRoom = 2048;
constexpr uint32_t kCopyPerDraw = 0x1000000;
constexpr uint32_t kRenderMeshOptions = kMeshBuildDrawingData;
constexpr uint32_t kCollisionMeshOptions = kMeshBuildEdgePlanes | kMeshBuildDrawingData;
constexpr uint32_t kTreeLeafFaces = 1;
constexpr uint32_t kLockReadWrite = Halvane::CSurface::kLockRead | Halvane::CSurface::kLockWrite;

// Lock and unlock by the engine's convention: the state bits, then the
// surface's own lock.
void LockSurface(Halvane::CSurface& surface, uint32_t bits) {
    // The state bits are set before VirtualLock so the lock sees which access is wanted.
    surface.flags |= bits;
    surface.VirtualLock(0);
}

void UnlockSurface(Halvane::CSurface& surface) {
    // Clears every state bit outside kKeepMask, including the lock bits set by LockSurface.
    surface.flags &= Halvane::CSurface::kKeepMask;
    surface.VirtualUnlock();
}

CTexture* DeviceTexture(Halvane::CDirectDrawSurface& surface) { return surface.GetTexture(); }

// Counts the bits of the green mask; the frame code takes 5 or 6 as a 16-bit screen and 8 as a
// 32-bit one.
uint32_t GreenBits(const Halvane::CSurface& surface) { return CountMaskBits(surface.format.GetMask(1)); }

}  // namespace

namespace {

// Hands a stream back to the manager's files when it goes out of scope.
struct CStreamCloser {
    C3DSceneManager* manager;
    std::istream* stream;
    // Runs on normal return and when the database or TGA reader throws, so the loader always gets
    // its stream back.
    ~CStreamCloser() { manager->CloseStream(stream); }
};

}  // namespace

// ---- Render contexts ------------------------------------------------------------------

CRenderContext::CRenderContext() : CSceneRenderer(kContextPositions, kContextFaces, kContextLights) {
    // Reserving the room up front means a frame with at most 2048 entries never reallocates these
    // vectors.
    entries.reserve(kDrawListRoom);
    drawList.reserve(kDrawListRoom);
    sortIndex.reserve(kDrawListRoom);
}

void CRenderContext::Clear() {
    entries.clear();
    drawList.clear();
    // materialCopies holds the per-draw material copies that FillMaterials hands out, so Clear
    // must not run before the frame's draws are done with them; sortIndex is rebuilt by Flush
    // instead.
    materialCopies.clear();
}

void CRenderContext::Flush() {
    if (drawList.empty()) return;
    const double start = GetClockTime();
    sortIndex.clear();
    for (DrawEntry& entry : drawList) sortIndex.push_back(&entry);
    // stable_sort keeps draw-list order among entries whose keys are equal.
    std::stable_sort(sortIndex.begin(), sortIndex.end(),
                     [](const DrawEntry* a, const DrawEntry* b) { return a->key < b->key; });
    for (const DrawEntry* entry : sortIndex) {
        // Only the state of the last entry in sorted order remains in lastState.
        lastState[0] = entry->state[0];
        lastState[1] = entry->state[1];
    }
    drawSeconds += GetClockTime() - start;
}

// ---- Nodes ---------------------------------------------------------------------------------

C3DSceneNode::C3DSceneNode(CFrame* parent, const CNodeRecord& record, const CQuaternion& rotation, void* shown)
    : frame(parent, record.position, rotation, record.scale), name(record.name), value(record.flags),
      object(shown) {}

namespace {

// Both trees of a scene come from the same hierarchy by the same rules; only
// the map their objects are taken from differs.
template <typename Map>
void InstanceNodes(const CSceneDatabase& tables, C3DNodeTree& tree, Map& objects) {
    // Keeps the first frame registered under each name (try_emplace), so a parent name shared by
    // several nodes resolves to the earliest one.
    std::map<std::string, CFrame*> firstNamed;
    for (const CNodeVisit& visit : WalkNodeTable(tables.nodes)) {
        const CNodeRecord& record = *visit.record;
        // An empty parent name, or one no earlier node has, hangs the node under the root.
        CFrame* parent = &tree.root;
        if (!record.parentName.empty()) {
            const auto found = firstNamed.find(record.parentName);
            if (found != firstNamed.end()) parent = found->second;
        }
        CMatrix3x3 matrix;
        matrix.SetQuaternion(record.rotation);
        CQuaternion rotation;
        rotation.SetMatrix(matrix);
        const auto object = objects.find(record.meshName);
        // The object pointer aims into the manager's map, whose nodes do not move. std::list also
        // keeps the frame address stored next stable as more nodes are added.
        tree.nodes.emplace_back(parent, record, rotation, object != objects.end() ? &object->second : nullptr);
        firstNamed.try_emplace(record.name, &tree.nodes.back().frame);
    }
}

}  // namespace

// ---- Scenes ---------------------------------------------------------------------------------

C3DScene::C3DScene(std::string fileName, C3DSceneManager* manager) : owner(manager), name(std::move(fileName)) {}

bool C3DScene::Build() {
    CSceneDatabase tables;
    std::istream* stream = owner->Open(name);
    if (!stream) return false;
    // Declared before Load, so the stream is closed even if Load throws.
    const CStreamCloser closer{owner, stream};
    tables.Load(*stream);

    for (const auto& [key, record] : tables.materials) {
        if (record.textureName.empty()) continue;
        // A texture name already cached by an earlier scene is neither reloaded nor replaced.
        auto [it, added] = owner->textures.try_emplace(record.textureName);
        if (!added) continue;
        it->second = std::make_unique<CTextureEntry>();
        it->second->name = record.textureName;
        owner->LoadSceneTexture(record.textureName, it->second->surface);
        it->second->deviceTexture = DeviceTexture(it->second->surface);
    }
    CMaterialTextureMap textureViews;
    // The view covers every cached texture, not just this file's, so materials can name textures
    // loaded by other scenes.
    for (auto& [key, entry] : owner->textures) textureViews.emplace(key, entry.get());
    for (const auto& [key, record] : tables.materials) {
        auto [it, added] = owner->materials.try_emplace(record.name);
        // A material name already known keeps its first definition.
        if (added) MakeMaterial(record, textureViews, it->second);
    }
    for (const auto& [key, record] : tables.meshes) {
        auto [it, added] = owner->meshes.try_emplace(record.name);
        if (!added) continue;
        BuildCollisionMesh(record, it->second.object, kRenderMeshOptions);
        for (const std::string& material : record.materialNames) {
            const auto found = owner->materials.find(material);
            // One slot per material name in database order; an unknown name leaves a null slot,
            // which FillMaterials passes through.
            it->second.materials.push_back(found != owner->materials.end() ? &found->second : nullptr);
        }
    }
    // Meshes and collision meshes are built before InstanceNodes, which looks nodes' mesh names up
    // in those maps.
    BuildCollisionMeshes(tables);
    InstanceNodes(tables, visual, owner->meshes);
    InstanceNodes(tables, collision, owner->collisionMeshes);
    BuildCameras(tables);
    BuildLights(tables);
    return true;
}

void C3DScene::BuildCollisionMeshes(const CSceneDatabase& tables) {
    for (const auto& [key, record] : tables.meshes) {
        auto [it, added] = owner->collisionMeshes.try_emplace(record.name);
        if (!added) continue;
        LogMessage("Building collision mesh: %s\n", record.name.c_str());
        BuildCollisionMesh(record, it->second.object, kCollisionMeshOptions);
        it->second.tree = std::make_unique<CAABBTree>();
        BuildAABBTree(record, *it->second.tree, kTreeLeafFaces);
    }
}

void C3DScene::BuildCameras(const CSceneDatabase& tables) {
    const int32_t width = owner->ScreenWidth(), height = owner->ScreenHeight();
    CCamera working;
    // For example, a 640 x 480 screen gives a center of (320, 240) and a viewport of 0..639 by
    // 0..479.
    working.SetCenter(float(width) * 0.5f, float(height) * 0.5f);
    working.SetViewport(0, 0, width - 1, height - 1);
    working.SetFieldOfView(3.14159265358979f * 0.42222222f, width, height, width, height);
    working.SetNear(5.0f);
    working.SetFar(50000.0f);
    working.m_name = "Default";
    // The default camera always comes first, so cameras.front() is valid even with no camera
    // records.
    cameras.push_back(working);
    for (const auto& [key, record] : tables.cameras) {
        // Each record is applied to the same working camera, and a copy of the result is stored.
        working.SetFromRecord(record);
        cameras.push_back(working);
    }
    camera = cameras.front();
}

void C3DScene::BuildLights(const CSceneDatabase& tables) {
    CSceneLight working;
    working.name = "Omni";
    working.flags = 16;
    working.ambient = CColor(CColor32(100, 100, 100, 255));
    working.diffuse = CColor(1.0f, 1.0f, 1.0f, 1.0f);
    working.specular = CColor(CColor32(0x00FFFFFFu));
    working.range = 1.0f;
    working.attenuation0 = 0.0f;
    working.attenuation1 = 1e-6f;
    working.coneAngle = 1.0f;
    working.coneCosine = std::cos(1.0f);
    working.falloff = 4.0f;
    // Each record is applied to one working light that starts from these values; a copy is pushed
    // per record, so a database without lights leaves the list empty.
    for (const auto& [key, record] : tables.lights) {
        BuildLightFromRecord(record, working);
        lights.push_back(working);
    }
}

void C3DScene::AddLights() {
    CRenderContext& context = owner->CurrentContext();
    // Pointers into the lights vector; they stay valid only while the vector is not resized.
    for (CSceneLight& light : lights) context.AddLight(&light);
}

void C3DScene::DrawAll(uint32_t value) {
    // Dummies are passed too; DrawObject returns at once for them.
    for (C3DSceneNode& node : visual.nodes) DrawObject(node, value);
}

void C3DScene::DrawMatchingObjects(uint32_t value) {
    // Draws, for each collision node that has a mesh, the first visual mesh node whose node name
    // equals that collision mesh's object name.
    for (C3DSceneNode& node : collision.nodes)
        if (node.object) DrawObjectByName(static_cast<C3DCollisionMesh*>(node.object)->object.name, value);
}

void C3DScene::DrawObjectByName(const std::string& meshName, uint32_t value) {
    if (C3DSceneNode* node = FindMeshObject(meshName)) DrawObject(*node, value);
}

C3DSceneNode* C3DScene::FindMeshObject(const std::string& nodeName) {
    for (C3DSceneNode& node : visual.nodes)
        if (node.object && node.name == nodeName) return &node;
    return nullptr;
}

C3DSceneNode* C3DScene::FindDummy(const std::string& nodeName) {
    for (C3DSceneNode& node : visual.nodes)
        if (!node.object && node.name == nodeName) return &node;
    return nullptr;
}

void C3DScene::FillMaterials(CRenderContext& context, const C3DMesh& mesh) {
    const size_t slots = mesh.object.groupCount;
    // The list is rebuilt for each object, with one entry per face group plus a trailing null.
    context.materials.clear();
    const auto put = [&context](C3DMaterial* material) {
        if (material && (material->flags & kCopyPerDraw)) {
            // std::list keeps the address of each copy stable as more copies are added during the
            // frame.
            context.materialCopies.push_back(*material);
            material = &context.materialCopies.back();
        }
        context.materials.push_back(material);
    };
    if (C3DMaterial* shared = context.overrideMaterial) {
        if (shared->flags & kCopyPerDraw) {
            context.materialCopies.push_back(*shared);
            shared = &context.materialCopies.back();
        }
        // An override material fills every slot; when flagged for per-draw copying, all slots
        // share one copy.
        context.materials.insert(context.materials.end(), slots, shared);
    } else if (context.slotOverrides) {
        for (size_t i = 0; i < slots; ++i) put(context.slotOverrides[i]);
    } else {
        // Slots past the mesh's material list get null. For example, groupCount 3 with two
        // materials gives [m0, m1, null] and then the terminating null.
        for (size_t i = 0; i < slots; ++i) put(i < mesh.materials.size() ? mesh.materials[i] : nullptr);
    }
    context.materials.push_back(nullptr);
}

void C3DScene::DrawObject(C3DSceneNode& node, uint32_t value) {
    if (!node.object) return;
    CRenderContext& context = owner->CurrentContext();
    C3DMesh& mesh = *static_cast<C3DMesh*>(node.object);
    const CCollisionMesh& object = mesh.object;
    // currentValue is reset before and after the walk, so nothing carries over from the previous
    // object.
    context.currentValue = 0;

    uint32_t key = kPassTransform | kPassClassifyBox | kPassLight;
    if (value != 0) key |= kPassDeforming;
    if (object.stateFlags & kObjectTwoFrames) key |= kPassTwoFrames | kPassDeforming;
    // Bits 1 and 2 of the camera flags land in key bits 9 and 10 (6 << 8 = 0x600).
    key |= (uint32_t(camera.m_flags) & 6u) << 8;
    // With no lights in the context, both lighting passes are dropped before Prepare sees the key.
    if (context.lights.empty()) key &= ~(kPassLight | kPassSpecularLight);

    context.Prepare(camera, node.frame, object, key);
    // Materials and texture coordinates are only produced when Prepare leaves the object not fully
    // clipped.
    if (!(context.allClip & kCodeClipMask)) {
        FillMaterials(context, mesh);
        key |= context.GenerateTexCoords(camera, node.frame, object, key);
    }
    if (!(context.allClip & kCodeClipMask)) {
        if (object.stateFlags & kObjectLit) {
            if (context.colourMode != kModeOff) {
                key |= context.UseColours();
                context.currentDiffuse = context.diffuseColours.data();
            }
            if (key & kPassLight) {
                const double start = GetClockTime();
                context.PrepareLights(camera, node.frame, object, key);
                if (key & kPassSpecularLight) {
                    context.currentSpecular = context.SpecularVertices(camera, node.frame, object, key);
                    key |= kPassSpecular;
                }
                context.currentDiffuse = context.LightVertices(camera, node.frame, object, key);
                key |= kPassDiffuse;
                context.lightingSeconds += GetClockTime() - start;
            } else if (context.currentDiffuse) {
                key |= kPassDiffuse;
            } else if (key & kPassKeepColours) {
                context.currentDiffuse = context.diffuseColours.data();
                key |= kPassDiffuse;
            }
            if (context.specularMode != kModeOff) key |= context.FogVertices(object);
        }
        const double start = GetClockTime();
        Walk(context, object, key);
        context.drawSeconds += GetClockTime() - start;
        context.currentValue = 0;
    }
    // The overrides are cleared after every object, drawn or clipped, so each one applies to a
    // single DrawObject call.
    context.EndObject();
    context.overrideMaterial = nullptr;
    context.slotOverrides = nullptr;
    context.faceFlags = nullptr;
    context.perDraw = nullptr;
}

void C3DScene::Walk(CRenderContext& context, const CCollisionMesh& object, uint32_t key) {
    // Which streams the variant steps through.
    const uint32_t variant = key & 0x60EFF;
    bool lit = false, stage0 = false, stage1 = false;
    // The 0x60000 bits are dropped for the case choice but still decide lit. For example, a
    // variant of 0x20001 gives case 1 with lit and stage0 true, and a plain 1 gives stage0 only.
    switch (variant & ~uint32_t(0x60000)) {
        case 0: lit = variant != 0; break;
        case 1: lit = variant != 1; stage0 = true; break;
        case 3: lit = variant != 3; stage0 = stage1 = true; break;
        default: break;
    }
    context.faceCodeCursor = context.currentFaceCodes;
    context.positionCursor = object.indices.empty() ? nullptr : &object.indices[0];
    context.litVertexCursor = object.cornerRenderVertices.empty() ? nullptr : &object.cornerRenderVertices[0];
    context.coordCursor[0] = context.stageResult[0];
    context.coordCursor[1] = context.stageResult[1];
    context.faceFlagCursor = context.faceFlags;
    // Never walks past either the group count or the per-group face counts.
    const size_t slots = std::min<size_t>(object.groupCount, object.groupFaceCounts.size());
    for (size_t s = 0; s < slots; ++s) {
        const uint32_t faces = object.groupFaceCounts[s];
        if (context.faceFlags) {
            // With face flags present, empty groups are skipped, and drawnSlots counts only groups
            // that have faces.
            if (faces == 0) continue;
            ++context.drawnSlots;
            context.faceFlagCursor += faces;
        }
        context.faceCodeCursor += faces;
        // Three corner indices per face; for example, a group of 10 faces moves the position
        // cursor by 30.
        context.positionCursor += size_t(faces) * 3;
        if (lit) context.litVertexCursor += size_t(faces) * 3;
        if (stage0) context.coordCursor[0] += size_t(faces) * 3;
        if (stage1) context.coordCursor[1] += size_t(faces) * 3;
    }
}

// ---- The manager --------------------------------------------------------------------------

C3DSceneManager::C3DSceneManager(const C3DSceneHost& owner) : host(owner) {}

C3DSceneManager::~C3DSceneManager() {
    // The scene map owns its scenes through raw pointers, so each one is deleted here.
    for (auto& [key, scene] : scenes) delete scene;
    scenes.clear();
    backdrop.Free();
    depthSurface.Free();
}

int32_t C3DSceneManager::ScreenWidth() const {
    // The configured resolution takes precedence over the screen surface; with neither present the
    // size is 0.
    if (host.screenWidth) return *host.screenWidth;
    return host.screen ? host.screen->width : 0;
}

int32_t C3DSceneManager::ScreenHeight() const {
    if (host.screenHeight) return *host.screenHeight;
    return host.screen ? host.screen->height : 0;
}

void C3DSceneManager::CreateBackdrop() {
    // The screen surface's size; a core that renders in software has no
    // screen surface made, and its configured resolution stands for it.
    const bool sized = host.screen && host.screen->width > 0 && host.screen->height > 0;
    const int32_t width = sized ? host.screen->width : ScreenWidth();
    const int32_t height = sized ? host.screen->height : ScreenHeight();
    // A 16-bit backdrop whose pitch equals its width, which the frame copies in BeginFrame and
    // EndFrame rely on.
    backdrop.Create(width, height, CPixelFormat(CPixelFormat::R5G6B5), width, 1);
}

void C3DSceneManager::CreateRenderSurfaces() {
    CreateBackdrop();
    // The depth surface always matches the backdrop's size.
    depthSurface.Create(backdrop.width, backdrop.height, CPixelFormat(CPixelFormat::Unknown), backdrop.width, 1);
}

std::istream* C3DSceneManager::Open(const std::string& fileName) {
    return host.files ? host.files->Open(fileName.c_str(), kLoaderOpenMode) : nullptr;
}

void C3DSceneManager::CloseStream(std::istream* stream) {
    if (host.files && stream) host.files->Close(stream);
}

bool C3DSceneManager::LoadDatabase(const std::string& fileName, CSceneDatabase& tables) {
    // For example, "town" is tried first as "db\town.db" and then as "town".
    std::istream* stream = Open("db\\" + fileName + ".db");
    if (!stream) stream = Open(fileName);
    if (!stream) return false;
    const CStreamCloser closer{this, stream};
    tables.Load(*stream);
    return true;
}

void C3DSceneManager::SetGamma(float factor) { CDisplay::SetGamma(factor); }

void C3DSceneManager::ReleaseTextures() {
    for (auto& [key, entry] : textures) {
        entry->surface.ReleaseDeviceObjects();
        // Entries stay in the map, so materials pointing at them remain valid. Only the device
        // objects go, and RestoreTextures reloads each by its stored name.
        entry->deviceTexture = nullptr;
    }
    backdrop.Free();
}

void C3DSceneManager::RestoreTextures() {
    for (auto& [key, entry] : textures) {
        LoadSceneTexture(entry->name, entry->surface);
        entry->deviceTexture = DeviceTexture(entry->surface);
    }
    // The backdrop is recreated at the current screen or configured size, which may differ from
    // the old one.
    CreateBackdrop();
}

void C3DSceneManager::LoadSceneTexture(const std::string& textureName, Halvane::CDirectDrawSurface& surface) {
    const bool hardware = IsHardware();
    if (!textureName.empty()) {
        if (std::istream* stream = Open("tga\\" + textureName)) {
            const CStreamCloser closer{this, stream};
            surface.ReleaseDeviceObjects();
            TgaHeader header{};
            const CPixelFormat source = ReadTgaHeader(*stream, header) ? TgaSourceFormat(header) : CPixelFormat();
            // A header the surface table cannot describe, or a size the TGA
            // reader refuses, falls back to the checkerboard like a missing file.
            if (source.GetId() != CPixelFormat::Unknown && header.width > 0 && header.height > 0 &&
                !header.IsColorMapped()) {
                CPixelFormat format;
                uint32_t flags;
                if (hardware) {
                    // In hardware mode, a source with more than one alpha-mask bit gets A8R8G8B8.
                    // Any other source takes the screen's format, or X8R8G8B8 when there is no
                    // screen.
                    format = CountMaskBits(source.GetMask(3)) > 1
                                 ? CPixelFormat(CPixelFormat::A8R8G8B8)
                                 : (host.screen ? host.screen->format : CPixelFormat(CPixelFormat::X8R8G8B8));
                    flags = 0x11;
                } else {
                    format = CPixelFormat(CPixelFormat::R5G6B5);
                    flags = Halvane::CDirectDrawSurface::kCreateSystemMemory;
                }
                surface.Create(header.width, header.height, format, flags);
                // Pixels are first read in the file's own format into a memory surface, then
                // converted into the target surface's format.
                CMemorySurface stored(header.width, header.height, source, header.width, 1);
                LockSurface(stored, kLockReadWrite);
                LockSurface(surface, Halvane::CSurface::kLockWrite);
                const bool read = ReadTgaPixels(*stream, header, stored);
                if (read) ConvertSurface(surface, stored);
                UnlockSurface(surface);
                UnlockSurface(stored);
                if (read) return;
                // A failed pixel read drops the half-made surface and falls through to the
                // checkerboard.
                surface.ReleaseDeviceObjects();
            }
        }
    }
    const CPixelFormat fallback =
        host.textureFormat ? *host.textureFormat : CPixelFormat(CPixelFormat::A8R8G8B8);
    // The fallback uses the host's texture format when one is given, whatever the hardware
    // setting.
    surface.Create(32, 32, fallback, 0x11);
    LockSurface(surface, Halvane::CSurface::kLockWrite);
    DrawCheckerboard(surface, 2);
    UnlockSurface(surface);
}

C3DScene* C3DSceneManager::CreateScene(const std::string& key, const std::string& fileName) {
    auto scene = std::make_unique<C3DScene>(fileName, this);
    // A failed Build, or an exception from it, destroys the new scene through the unique_ptr.
    if (!scene->Build()) return nullptr;
    auto [it, added] = scenes.try_emplace(key, scene.get());
    // The key is already taken: the held scene is returned and the new one is destroyed when the
    // unique_ptr goes out of scope.
    if (!added) return it->second;
    return scene.release();
}

C3DScene* C3DSceneManager::FindScene(const std::string& key) {
    const auto found = scenes.find(key);
    return found != scenes.end() ? found->second : nullptr;
}

bool C3DSceneManager::RemoveScene(const std::string& key) { return scenes.erase(key) != 0; }

std::map<std::string, C3DMaterial>::iterator C3DSceneManager::FindMaterial(const std::string& materialName) {
    // A linear search by the material's own name field, not by the map key.
    for (auto it = materials.begin(); it != materials.end(); ++it)
        if (it->second.name == materialName) return it;
    return materials.end();
}

Halvane::CSurface* C3DSceneManager::GetDepthSurface() {
    // In hardware mode this is the host's depth-stencil pointer, which may be null.
    if (IsHardware()) return host.depthStencil;
    return &depthSurface;
}

void C3DSceneManager::BeginFrame() {
    if (IsHardware()) {
        hardware.Clear();
        return;
    }
    FillSurface(depthSurface, 0u);
    // The screen is copied into the backdrop only when their sizes match; otherwise nothing is
    // locked here.
    if (host.screen && host.screen->width == backdrop.width && host.screen->height == backdrop.height) {
        Halvane::CDirectDrawSurface& screen = *host.screen;
        LockSurface(screen, kLockReadWrite);
        LockSurface(backdrop, kLockReadWrite);
        LockSurface(depthSurface, Halvane::CSurface::kLockWrite);
        const uint32_t green = GreenBits(screen);
        if (screen.data && backdrop.data) {
            // On a 16-bit screen, rows are copied as they are. On a 32-bit one,
            // ConvertRgb32ToRgb16Dither fills the 16-bit backdrop with dithering.
            if (green == 5 || green == 6)
                CopyRows64(screen.data, backdrop.data, backdrop.width, backdrop.height, backdrop.width);
            else if (green == 8)
                ConvertRgb32ToRgb16Dither(screen.data, backdrop.data, backdrop.width, backdrop.height, backdrop.width);
        }
    }
    software.Clear();
}

void C3DSceneManager::EndFrame() {
    if (IsHardware()) {
        hardware.Flush();
        return;
    }
    software.Flush();
    // Only a locked screen is copied back and unlocked, which releases the three locks taken in
    // BeginFrame.
    if (host.screen && host.screen->IsLocked()) {
        Halvane::CDirectDrawSurface& screen = *host.screen;
        const uint32_t green = GreenBits(screen);
        if (screen.data && backdrop.data) {
            // The reverse of BeginFrame, written with the screen's own pitch: a raw row copy for
            // 16-bit screens, and 565-to-32-bit expansion for 32-bit ones.
            if (green == 5 || green == 6)
                CopyRows64(backdrop.data, screen.data, screen.width, screen.height, screen.pitch);
            else if (green == 8)
                ConvertRgb565ToRgb32(backdrop.data, screen.data, screen.width, screen.height, screen.pitch);
        }
        UnlockSurface(screen);
        UnlockSurface(backdrop);
        UnlockSurface(depthSurface);
    }
}
