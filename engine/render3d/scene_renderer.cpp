/*
 * Runs one mesh object through a software vertex pipeline. Vertices are moved into camera space
 * and given clip codes, faces are culled, used vertices are projected, faces can be tested against
 * an occlusion buffer, texture coordinates are built for two stages, and per-vertex diffuse,
 * specular and fog colours are computed. All stages share work arrays indexed by position, face,
 * corner or lit vertex, plus the allClip/anyClip summary of the last transform. The call order
 * matters: Prepare or PrepareNodeRuns first, then the optional stages, with PrepareLights before
 * LightVertices and SpecularVertices, and EndObject to reset the per-object inputs.
 */
#include "engine/render3d/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/math3d/relative.h"
#include "engine/math3d/sqrt_tables.h"
#include "engine/render3d/occlusion_pyramid.h"
#include "engine/scene3d/scene_database.h"

namespace {

// Work arrays grow in whole steps of this size. For example, 5000 needed positions with 4096
// stored gives (5000/2048+1)*2048 = 6144.
constexpr uint32_t kGrowStep = 2048;
// AddLight raises the light record count by this many once the light list reaches it.
constexpr uint32_t kLightGrowStep = 8;

// Light kind bits.
constexpr uint32_t kLightAmbient = 0x1;
constexpr uint32_t kLightDirectional = 0x2;
constexpr uint32_t kLightTowardsCentre = 0x4;
constexpr uint32_t kLightPoint = 0x8;
constexpr uint32_t kLightSpot = 0x10;
constexpr uint32_t kLightCastsSpecular = 0x100;
// A three-bit attenuation field. ShadeLight treats 0x5000 as the polynomial without its linear
// term and the other listed values as the full polynomial. For static objects, PrepareLights folds
// a field equal to kLightConstantOnly into the colour.
constexpr uint32_t kLightAttenuation = 0x7000;
constexpr uint32_t kLightConstantOnly = 0x1000;
// PrepareLights skips lights with this bit for objects that are not deforming.
constexpr uint32_t kLightStaticExcluded = 0x10000000;
// Switches point and spot lights to the range-based falloff, whose reciprocals PrepareLights
// precomputes.
constexpr uint32_t kLightRanged = 0x20000000;
// Keeps the kind, attenuation and range bits that select a ShadeLight case. It drops the specular
// and static-exclusion bits so that they do not change the case.
constexpr uint32_t kLightKindMask = 0x2000707F;

template <typename T>
void Refill(CAlignedArray<T>& array, size_t count, const T& value) {
    array.clear();
    array.reserve(count);
    for (size_t i = 0; i < count; ++i) array.push_back(value);
}

// Only ever grows. When needed fits, stored is returned unchanged; otherwise the result is at
// least one step above needed, e.g. needed 4096 with stored 2048 gives 6144.
uint32_t GrownCount(uint32_t needed, uint32_t stored) {
    return needed > stored ? (needed / kGrowStep + 1) * kGrowStep : stored;
}

C3DVector ToVector(const CFloat4& v) { return C3DVector(v.x, v.y, v.z); }

// The shared work array of camera-space lit-vertex normals (sphere mapping of
// static objects).
std::vector<C3DVector>& SphereNormals() {
    // A single function-local static that every renderer shares. It is only ever enlarged, so it
    // can be longer than the current object's normal count.
    static std::vector<C3DVector> normals;
    return normals;
}

// Caps the face count by the whole triangles the index list holds, so face loops never read past
// indices. For example, faceCount 10 with 28 indices gives 9.
uint32_t FaceTotal(const CCollisionMesh& object) {
    return std::min<uint32_t>(object.faceCount, uint32_t(object.indices.size() / 3));
}

// Scales alpha as well, whereas AddTo leaves the alpha of the sum untouched.
CColor Scaled(const CColor& c, float s) { return CColor(c.red * s, c.green * s, c.blue * s, c.alpha * s); }
CColor Times(const CColor& a, const CColor& b) {
    return CColor(a.red * b.red, a.green * b.green, a.blue * b.blue, a.alpha * b.alpha);
}
void AddTo(CColor& sum, const CColor& c, float f) {
    sum.red += c.red * f;
    sum.green += c.green * f;
    sum.blue += c.blue * f;
}

// The inverse of PackColour255: an ARGB word becomes floats in 0..255, with alpha taken from the
// top byte.
CColor Unpack(uint32_t c) {
    return CColor(float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF), float(c >> 24));
}

// NaN and negative values give 0 because of the negated test. Values are clamped at 255 and
// otherwise truncated, so 254.9 gives 254.
uint32_t PackByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint32_t(v);
}

// The contribution of one light to a lit vertex, as a factor of litDiffuse.
float ShadeLight(const CLightWork& r, const C3DVector& position, const C3DVector& normal) {
    // Returns a factor of litDiffuse. For unranged lights, p0 + p1*L + p2*L² is the attenuation
    // polynomial in the distance L. For ranged lights, p0..p4 hold the limits and reciprocals that
    // PrepareLights stored.
    const uint32_t kind = r.flags & kLightKindMask;
    // d points from the vertex to the light, so nd/length is the cosine between the normal and the
    // light direction.
    const C3DVector d = r.position - position;
    const float length = std::sqrt(LengthSquared(d));
    const float nd = Dot(normal, d);
    const float c = length > 0.0f ? Dot(r.direction, d) / length : 0.0f;
    // Outside the cone the result is zero; inside, the factor is weighted by c raised to the power
    // p3.
    const auto spot = [&](float f) { return c > r.cosCone ? std::pow(c, r.p3) * f : 0.0f; };
    const float full = r.p0 + r.p1 * length + r.p2 * length * length;
    const float noLinear = r.p0 + r.p2 * length * length;
    switch (kind) {
        case kLightDirectional:
        // Only the light direction is used, so the vertex position has no effect.
        case kLightTowardsCentre: return std::max(0.0f, Dot(normal, r.direction));
        // No attenuation applies. For example, normal (0,0,1) with the light 2 units straight
        // above gives nd 2 and length 2, so the factor is 1.
        case kLightPoint: return nd > 0.0f ? nd / length : 0.0f;
        case kLightSpot: return nd > 0.0f ? spot(nd / length) : 0.0f;
        case 0x1008:
        case 0x3008:
        // Divides by length to normalise nd and by the polynomial. For example, p0 1, p1 0, p2
        // 0.25 and length 2 give full 2, and nd 2 gives 2/(2*2) = 0.5.
        case 0x7008: return nd > 0.0f && full != 0.0f ? nd / (length * full) : 0.0f;
        case 0x5008: return nd > 0.0f && noLinear != 0.0f ? nd / (length * noLinear) : 0.0f;
        case 0x1010:
        case 0x3010:
        case 0x7010: return nd > 0.0f && full != 0.0f ? spot(nd / (length * full)) : 0.0f;
        case 0x5010: return nd > 0.0f && noLinear != 0.0f ? spot(nd / (length * noLinear)) : 0.0f;
        // The fixed light direction sets the angle, while the distance to the light still feeds
        // the polynomial.
        case 0x3004:
        case 0x5004:
        case 0x7004: {
            const float nl = Dot(normal, r.direction);
            return nl > 0.0f && full != 0.0f ? nl / full : 0.0f;
        }
        case kLightRanged | kLightPoint: {
            // Full strength within p0, nothing at p1 or beyond, and a smoothstep in between using
            // p2 = 1/(p1-p0). For example, p0 2, p1 6 and length 4 give t 0.5, so a is halved.
            if (length >= r.p1 || length <= 0.0f) return 0.0f;
            const float a = nd / length;
            if (a <= 0.0f) return 0.0f;
            if (length <= r.p0) return a;
            const float t = (length - r.p0) * r.p2;
            return a * (1.0f - t * t * (3.0f - 2.0f * t));
        }
        case kLightRanged | kLightSpot: {
            // cosCone is the outer cone, p2 the inner cosine, p3 = 1/(p2-cosCone) and p4 = 1/p1,
            // which fades the light linearly to zero at range p1. For example, cosCone 0.8, p2 0.9
            // and cu 0.85 give a ramp of 0.05*10 = 0.5.
            if (length >= r.p1 || length <= 0.0f) return 0.0f;
            const C3DVector u = d * (1.0f / length);
            const float a = Dot(normal, u);
            const float cu = Dot(r.direction, u);
            if (a <= 0.0f || cu <= r.cosCone) return 0.0f;
            const float fade = 1.0f - length * r.p4;
            return cu > r.p2 ? a * cu * fade : a * cu * (cu - r.cosCone) * r.p3 * fade;
        }
        default: return 0.0f;
    }
}

// A half-vector highlight. p4 carries the material power set by SpecularVertices, and the output
// alpha stays 0 because AddTo ignores alpha.
CColor ShadeSpecular(const CLightWork& r, const C3DVector& eye, const C3DVector& position, const C3DVector& n) {
    const C3DVector d = r.position - position;
    const C3DVector l = FastNormalize(d);
    const C3DVector h = FastNormalize(FastNormalize(eye - position) + l);
    const float s = Dot(n, h);
    CColor out(0.0f, 0.0f, 0.0f, 0.0f);
    if (!(Dot(n, l) > 0.0f && s > 0.0f)) return out;
    float factor = std::pow(s, r.p4);
    // Only a light whose 0x7100 bits are exactly the specular bit escapes distance attenuation. A
    // zero polynomial leaves the factor unscaled instead of dividing by zero.
    if ((r.flags & 0x7100) != kLightCastsSpecular) {
        const float length = std::sqrt(LengthSquared(d));
        const float sum = r.p0 + r.p1 * length + r.p2 * length * length;
        factor *= sum != 0.0f ? 1.0f / sum : 1.0f;
    }
    AddTo(out, r.litSpecular, factor);
    return out;
}

}  // namespace

// Zero returns at once without a table lookup. InvSqrt of zero therefore gives 0 rather than an
// infinity.
float FastSqrt(float x) { return x == 0.0f ? 0.0f : GetSqrtTables().Sqrt(x); }
float FastInvSqrt(float x) { return x == 0.0f ? 0.0f : GetSqrtTables().InvSqrt(x); }

C3DVector FastNormalize(const C3DVector& v) {
    const float squared = LengthSquared(v);
    if (squared == 0.0f) return C3DVector(0.0f, 0.0f, 0.0f);
    return v * FastInvSqrt(squared);
}

// Expects channels on the 0..255 scale. For example, red 255, green 128, blue 0 and alpha 255 pack
// to 0xFFFF8000.
uint32_t PackColour255(const CColor& c) {
    return (PackByte(c.alpha) << 24) | (PackByte(c.red) << 16) | (PackByte(c.green) << 8) | PackByte(c.blue);
}

// Lit-vertex arrays start at the same size as the position arrays. The face-code pointer must be
// valid before the first Prepare.
CSceneRenderer::CSceneRenderer(uint32_t positions, uint32_t faces, uint32_t records) {
    Resize(positions, faces, positions, records);
    currentFaceCodes = faceCodes.data();
}

// Each group of arrays is refilled only when its count changes or it is still empty, which forces
// the first fill. Refilling discards earlier codes, normals and colours.
void CSceneRenderer::Resize(uint32_t positions, uint32_t faces, uint32_t litVertices, uint32_t records) {
    if (positions != positionCount || viewPositions.empty()) {
        Refill(viewPositions, positions, CFloat4{});
        Refill(screenVertices, positions, CFloat4{});
        Refill(positionCodes, positions, uint8_t(0));
    }
    if (faces != faceCount || faceCodes.empty()) {
        Refill(faceCodes, faces, uint8_t(0));
        Refill(maskedFaceCodes, faces, uint8_t(0));
        // Until CullFaces computes real normals, faces default to +z.
        Refill(faceNormals, faces, CFloat4{0.0f, 0.0f, 1.0f, 0.0f});
        // Texture coordinates are stored per corner, three per face.
        Refill(stageCoords[0], size_t(faces) * 3, CUV{});
        Refill(stageCoords[1], size_t(faces) * 3, CUV{});
        // Refilling can reallocate, so the pointer into faceCodes must be taken again.
        currentFaceCodes = faceCodes.data();
    }
    if (litVertices != litVertexCount || vertexNormals.empty()) {
        Refill(vertexNormals, litVertices, CFloat4{});
        Refill(diffuseColours, litVertices, 0u);
        Refill(specularColours, litVertices, 0u);
        // These may point into the arrays just refilled, so they are cleared rather than left
        // stale.
        currentDiffuse = nullptr;
        currentSpecular = nullptr;
    }
    // lightRecordCount is the size AddLight checks. PrepareLights rebuilds the records themselves
    // for each object.
    if (records != lightRecordCount) lightRecords.assign(records, CLightWork{});
    positionCount = positions;
    faceCount = faces;
    litVertexCount = litVertices;
    lightRecordCount = records;
}

// Grows positions to vertexCount, faces to faceCount, and lit vertices to the larger of
// renderVertexCount and normalCount. It never shrinks.
void CSceneRenderer::Reserve(const CCollisionMesh& object) {
    const uint32_t positions = GrownCount(object.vertexCount, positionCount);
    const uint32_t faces = GrownCount(object.faceCount, faceCount);
    const uint32_t lit = GrownCount(std::max(object.renderVertexCount, object.normalCount), litVertexCount);
    if (positions != positionCount || faces != faceCount || lit != litVertexCount)
        Resize(positions, faces, lit, lightRecordCount);
}

// Stores the pointer as given, without checking for duplicates. Adding a light twice keeps two
// entries, and RemoveLight removes only the first.
void CSceneRenderer::AddLight(CSceneLight* light) {
    if (lights.size() >= lightRecordCount)
        Resize(positionCount, faceCount, litVertexCount, lightRecordCount + kLightGrowStep);
    lights.push_back(light);
}

void CSceneRenderer::RemoveLight(CSceneLight* light) {
    const auto found = std::find(lights.begin(), lights.end(), light);
    if (found != lights.end()) lights.erase(found);
}

// Must follow each object so that its colour results, stage sources and modes do not leak into the
// next object.
void CSceneRenderer::EndObject() {
    currentDiffuse = nullptr;
    currentSpecular = nullptr;
    stageMode[0] = stageMode[1] = 0;
    stageSource[0] = stageSource[1] = nullptr;
    colourMode = kModeOff;
    specularMode = kModeOff;
}

// ---- Transform, cull, project ---------------------------------------------------------

void CSceneRenderer::Prepare(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t& flags) {
    // Arrays must fit the object before any stage indexes them by vertex or face.
    Reserve(object);
    if (flags & kPassTransform) {
        // Picks the projection-mode bits plus the two-frame bit. Only the six combinations below
        // trigger a transform.
        const uint32_t mode = flags & 0x80E00;
        if (mode == 0 || mode == kPassOrthographic || mode == kPassProjector)
            Transform(camera, frame, object, flags);
        else if (mode == kPassTwoFrames || mode == (kPassTwoFrames | kPassOrthographic) ||
                 mode == (kPassTwoFrames | kPassProjector))
            TransformTwoFrames(camera, frame, object);
        // A clip bit shared by every vertex means the whole object lies outside one plane, so
        // culling and projection are skipped. anyClip of zero means every vertex is inside, and
        // kPassInside then lets CullFaces skip the clip tests.
        if ((allClip & kCodeClipMask) == 0) {
            if (anyClip == 0) flags |= kPassInside;
            if (!(flags & kPassNoCulling)) CullFaces(camera, frame, object, flags);
            if (!(flags & kPassNoProjection)) Project(camera, object, flags);
        }
    }
    // Runs in every case, so a pending faceMask is always consumed.
    SelectFaceCodes(object);
}

uint8_t CSceneRenderer::Classify(CCamera& camera, const C3DVector& v) const {
    // The near and far tests are exclusive. Perspective cameras compare x and y with z times the
    // side slopes; for example, slopeLeft -1 and v (-3,0,2) give -3 < -2, which is left.
    uint8_t code = v.z < camera.m_near ? uint8_t(kClipNear) : v.z > camera.m_far ? uint8_t(kClipFar) : uint8_t(0);
    if (camera.GetMode() == kCameraPerspective) {
        if (v.x < v.z * camera.m_slopeLeft)
            code |= kClipLeft;
        else if (v.x > v.z * camera.m_slopeRight)
            code |= kClipRight;
        if (v.y < v.z * camera.m_slopeTop)
            code |= kClipTop;
        else if (v.y > v.z * camera.m_slopeBottom)
            code |= kClipBottom;
    } else {
        // Other camera modes project the point and compare it with the viewport in screen units.
        const C3DVector s = camera.Project(v);
        const CRectangle& port = camera.m_viewport;
        if (s.x < float(port.left))
            code |= kClipLeft;
        else if (s.x > float(port.right))
            code |= kClipRight;
        if (s.y < float(port.top))
            code |= kClipTop;
        else if (s.y > float(port.bottom))
            code |= kClipBottom;
    }
    return code;
}

// Transforms vertices from to to-1, storing and classifying each one. allClip is ANDed and anyClip
// ORed, so the caller must first set them to all ones and zero.
void CSceneRenderer::ApplyClip(CCamera& camera, const CRelativeTransform& t, const CCollisionMesh& object,
                               uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
        const C3DVector v = t.rotation.TransformVector(object.vertices[i]) + t.translation;
        viewPositions[i] = CFloat4{v.x, v.y, v.z, 0.0f};
        const uint8_t code = Classify(camera, v);
        positionCodes[i] = code;
        allClip &= code;
        anyClip |= code;
    }
}

void CSceneRenderer::Transform(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t flags) {
    const CRelativeTransform t = ComputeRelativeTransform(&camera.m_frame, &frame, kRelativeFull);
    const uint32_t count = std::min<uint32_t>(object.vertexCount, uint32_t(object.vertices.size()));
    // Deforming objects skip the box test, so the full mask here forces per-vertex classification
    // below.
    anyClip = kCodeClipMask;
    if (!(flags & kPassDeforming)) {
        // The bounding box gives a cheap whole-object answer. kClipOutside rejects the object by
        // setting allClip.
        anyClip = camera.ClassifyBox(t, object.boundingBox);
        if (anyClip & kClipOutside) {
            allClip = kCodeClipMask;
            return;
        }
        // A box hidden by the occlusion buffer is rejected the same way. This only applies when a
        // buffer is set and the pass asks for it.
        if (occlusionBuffer && (flags & kPassOcclusion) && OcclusionTest(camera, t, object.boundingBox)) {
            allClip = kCodeClipMask;
            return;
        }
    }
    const int mode = camera.GetMode();
    // Unknown camera modes mark every vertex as clipped, so nothing further is drawn.
    if (mode != kCameraPerspective && mode != kCameraOrthographic && mode != kCameraProjector) {
        allClip = 0xFFFFFFFFu;
        return;
    }
    // A box that is wholly inside makes per-vertex classification unneeded, so every code is zero.
    if (anyClip == 0) {
        allClip = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const C3DVector v = t.rotation.TransformVector(object.vertices[i]) + t.translation;
            viewPositions[i] = CFloat4{v.x, v.y, v.z, 0.0f};
            positionCodes[i] = 0;
        }
        return;
    }
    allClip = 0xFFFFFFFFu;
    anyClip = 0;
    ApplyClip(camera, t, object, 0, count);
}

// Bit 0 of a vertex's mark selects the transform of the parent frame, or of the root frame when
// there is no parent. Unmarked vertices, and vertices beyond the marks, use the object's own
// frame.
void CSceneRenderer::TransformTwoFrames(CCamera& camera, CFrame& frame, const CCollisionMesh& object) {
    const CRelativeTransform own = ComputeRelativeTransform(&camera.m_frame, &frame, kRelativeFull);
    CFrame* parent = frame.GetParent() ? frame.GetParent() : CFrame::s_pRootFrame;
    const CRelativeTransform outer = ComputeRelativeTransform(&camera.m_frame, parent, kRelativeFull);
    const uint32_t count = std::min<uint32_t>(object.vertexCount, uint32_t(object.vertices.size()));
    allClip = 0xFFFFFFFFu;
    anyClip = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const bool second = i < object.vertexMarks.size() && (object.vertexMarks[i] & 1);
        ApplyClip(camera, second ? outer : own, object, i, i + 1);
    }
}

// Like Prepare, but vertices follow model nodes. Culling runs only for deforming objects in
// perspective or orthographic mode, using face normals computed in camera space. Projection does
// not check kPassNoProjection.
void CSceneRenderer::PrepareNodeRuns(CCamera& camera, CModelTree& model, const CCollisionMesh& object,
                                     uint32_t& flags) {
    Reserve(object);
    if (flags & kPassTransform) {
        const uint32_t mode = flags & 0x80E00;
        if (mode == 0 || mode == kPassOrthographic || mode == kPassProjector) TransformNodeRuns(camera, model, object);
        if ((allClip & kCodeClipMask) == 0) {
            if (anyClip == 0) flags |= kPassInside;
            // The positions move with their nodes: only the culling by
            // normals computed in camera space applies.
            const uint32_t variant = flags & 0x1004E00;
            if (variant == kPassDeforming || variant == (kPassDeforming | kPassInside) ||
                variant == (kPassDeforming | kPassOrthographic) ||
                variant == (kPassDeforming | kPassInside | kPassOrthographic))
                CullFaces(camera, *CFrame::s_pRootFrame, object, flags);
            Project(camera, object, flags);
        }
    }
    SelectFaceCodes(object);
}

// nodeRunLengths splits the vertices into consecutive runs, and run n uses node n's frame. For
// example, runs {3,5} put vertices 0..2 on node 0 and 3..7 on node 1.
void CSceneRenderer::TransformNodeRuns(CCamera& camera, CModelTree& model, const CCollisionMesh& object) {
    const uint32_t count = std::min<uint32_t>(object.vertexCount, uint32_t(object.vertices.size()));
    allClip = 0xFFFFFFFFu;
    anyClip = 0;
    uint32_t from = 0;
    const size_t runs = std::min(model.nodes.size(), object.nodeRunLengths.size());
    for (size_t n = 0; n < runs && from < count; ++n) {
        const uint32_t to = std::min<uint32_t>(count, from + object.nodeRunLengths[n]);
        if (to > from) {
            const CRelativeTransform t = ComputeRelativeTransform(&camera.m_frame, &model.nodes[n]->frame, kRelativeFull);
            ApplyClip(camera, t, object, from, to);
        }
        from = to;
    }
}

// Deforming objects get face normals from camera-space positions, stored for ComputeVertexNormals.
// Other objects test their stored face planes against the eye in object space.
void CSceneRenderer::CullFaces(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t flags) {
    const uint32_t variant = flags & 0x1004E00;
    const bool computed = variant & kPassDeforming;
    const bool clipping = !(variant & kPassInside);
    const uint32_t mode = variant & 0xE00;
    // Deforming projector passes have no back-face test, so face codes keep their previous values.
    if (computed && mode == kPassProjector) return;  // no test: the codes stay as they were

    if (!computed) {
        // World transforms are refreshed lazily before the eye is brought into object space.
        if (!camera.m_frame.m_worldValid) camera.m_frame.UpdateWorld();
        if (!frame.m_worldValid) frame.UpdateWorld();
        // A zero world scale is treated as 1 to avoid dividing by zero.
        const float scale = frame.m_worldScale != 0.0f ? frame.m_worldScale : 1.0f;
        C3DVector eyeWorld = camera.m_frame.m_worldPosition;
        // For projector passes the eye is the projector point, taken from camera space to world
        // space.
        if (mode == kPassProjector)
            eyeWorld = RotateVector(camera.m_frame.m_worldRotation,
                                    camera.m_projectorPoint * camera.m_frame.m_worldScale) +
                       camera.m_frame.m_worldPosition;
        // Also read by SpecularVertices as the eye for static objects, so this path must run
        // before it.
        eyePosition = RotateVectorInverse(frame.m_worldRotation, eyeWorld - frame.m_worldPosition) * (1.0f / scale);
        // Orthographic culling uses the camera's +z axis in object space instead of an eye point.
        if (mode == kPassOrthographic)
            viewDirection = RotateVectorInverse(frame.m_worldRotation,
                                                RotateVector(camera.m_frame.m_worldRotation, C3DVector(0, 0, 1)));
    }
    const uint32_t faces = FaceTotal(object);
    for (uint32_t f = 0; f < faces; ++f) {
        const uint16_t* corner = &object.indices[size_t(f) * 3];
        bool back;
        if (computed) {
            const C3DVector q0 = ToVector(viewPositions[corner[0]]);
            const C3DVector n = Cross(ToVector(viewPositions[corner[1]]) - q0, ToVector(viewPositions[corner[2]]) - q0);
            faceNormals[f] = CFloat4{n.x, n.y, n.z, 0.0f};
            // With the eye at the camera origin, a face whose normal points along q0 faces away.
            // Edge-on faces count as back faces.
            back = mode == kPassOrthographic ? n.z >= 0.0f : Dot(n, q0) >= 0.0f;
        } else {
            const CPlane plane = f < object.facePlanes.size() ? object.facePlanes[f] : CPlane{};
            // Uses the same plane sign convention as stage mode 8, normal·x minus distance. A
            // non-positive value for the eye means it is behind the face.
            back = mode == kPassOrthographic ? Dot(plane.normal, viewDirection) >= 0.0f
                                             : plane.distance - Dot(plane.normal, eyePosition) >= 0.0f;
        }
        if (back) {
            faceCodes[f] = kCodeHidden;
            continue;
        }
        // In an inside pass the clip tests are skipped and corner codes are overwritten with just
        // the used bit.
        if (!clipping) {
            faceCodes[f] = 0;
            for (int k = 0; k < 3; ++k) positionCodes[corner[k]] = kCodeUsed;
            continue;
        }
        const uint8_t c0 = positionCodes[corner[0]], c1 = positionCodes[corner[1]], c2 = positionCodes[corner[2]];
        // A clip bit shared by all three corners puts the whole face outside one plane.
        if (c0 & c1 & c2 & kCodeClipMask) {
            faceCodes[f] = kCodeHidden;
            continue;
        }
        // The face keeps the union of its corners' clip bits, so later stages know it still needs
        // clipping.
        faceCodes[f] = uint8_t((c0 | c1 | c2) & kCodeClipMask);
        for (int k = 0; k < 3; ++k) positionCodes[corner[k]] |= kCodeUsed;
    }
}

// Projects only vertices that are marked used and are not near-clipped. Each output holds screen
// x, y, depth and w = 1/z.
void CSceneRenderer::Project(CCamera& camera, const CCollisionMesh& object, uint32_t flags) {
    const uint32_t mode = flags & 0xE00;
    const uint32_t count = std::min<uint32_t>(object.vertexCount, uint32_t(object.vertices.size()));
    const float fx = camera.m_focalX, fy = camera.m_focalY, cx = camera.m_centerX, cy = camera.m_centerY;
    const C3DVector p = camera.m_projectorPoint;
    for (uint32_t i = 0; i < count; ++i) {
        if ((positionCodes[i] & (uint32_t(kCodeUsed) | kClipNear)) != kCodeUsed) continue;
        const CFloat4& v = viewPositions[i];
        const float rhw = 1.0f / v.z;
        const float sz = camera.m_depthScale - camera.m_depthScaleNear * rhw;
        float sx, sy;
        if (mode == kPassOrthographic) {
            sx = cx + fx * v.x;
            sy = cy + fy * v.y;
        } else if (mode == kPassProjector) {
            const float h = v.z / (v.z - p.z);
            sx = cx + fx * (h * p.x + (1.0f - h) * v.x);
            sy = cy + fy * (h * p.y + (1.0f - h) * v.y);
        } else {
            // For example, fx 100, cx 320 and v (1,0,2) give rhw 0.5 and sx = 320 + 0.5*100*1 =
            // 370.
            sx = cx + rhw * fx * v.x;
            sy = cy + rhw * fy * v.y;
        }
        screenVertices[i] = CFloat4{sx, sy, sz, rhw};
    }
}

// A nonzero faceMask entry keeps the face's code; a zero entry hides the face. Results go to a
// copy so faceCodes stay intact, and the mask is cleared so that it applies to one object only.
uint8_t* CSceneRenderer::SelectFaceCodes(const CCollisionMesh& object) {
    if (faceMask) {
        const uint32_t faces = std::min<uint32_t>(object.faceCount, faceCount);
        for (uint32_t f = 0; f < faces; ++f) maskedFaceCodes[f] = faceMask[f] ? faceCodes[f] : uint8_t(kCodeHidden);
        currentFaceCodes = maskedFaceCodes.data();
    } else {
        currentFaceCodes = faceCodes.data();
    }
    faceMask = nullptr;
    return currentFaceCodes;
}

// Returns true when the box is hidden. Bit a of the corner number picks the + or - extent along
// axis a, giving all eight corners.
bool CSceneRenderer::OcclusionTest(CCamera& camera, const CRelativeTransform& t, const COrientedBox& b) const {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f, nearest = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        C3DVector p = b.centre;
        for (int a = 0; a < 3; ++a) p = p + b.axis[a] * ((corner >> a & 1) ? b.extent[a] : -b.extent[a]);
        const C3DVector v = t.rotation.TransformVector(p) + t.translation;
        // A corner at or behind the near plane cannot be projected, so the box is treated as
        // visible.
        if (v.z <= camera.m_near) return false;
        const float w = 1.0f / v.z;
        const float x = camera.m_centerX + camera.m_focalX * v.x * w;
        const float y = camera.m_centerY + camera.m_focalY * v.y * w;
        if (corner == 0) {
            left = right = x;
            top = bottom = y;
            // w = 1/z, so the largest w belongs to the nearest corner.
            nearest = w;
        } else {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            nearest = std::max(nearest, w);
        }
    }
    const CRectangle& port = camera.m_viewport;
    if (right < float(port.left) || left > float(port.right) || bottom < float(port.top) || top > float(port.bottom))
        return true;
    return !occlusionBuffer->Query(left, top, right, bottom, nearest);
}

// Faces with any of the 0x70 bits set are left as they are. Others are hidden if their screen
// rectangle is off the viewport or fails the buffer query.
void CSceneRenderer::OccludeFaces(CCamera& camera, const CCollisionMesh& object) {
    if (!occlusionBuffer || !currentFaceCodes) return;
    const uint32_t faces = std::min(FaceTotal(object), faceCount);
    const CRectangle& port = camera.m_viewport;
    for (uint32_t f = 0; f < faces; ++f) {
        uint8_t& code = currentFaceCodes[f];
        if (code & 0x70) continue;
        const uint16_t* corner = &object.indices[size_t(f) * 3];
        const CFloat4& a = screenVertices[corner[0]];
        const CFloat4& b = screenVertices[corner[1]];
        const CFloat4& c = screenVertices[corner[2]];
        const float left = std::min({a.x, b.x, c.x}), right = std::max({a.x, b.x, c.x});
        const float top = std::min({a.y, b.y, c.y}), bottom = std::max({a.y, b.y, c.y});
        const float nearest = std::max({a.w, b.w, c.w});
        // The viewport test is needed only when some vertex was outside the frustum.
        if (anyClip != 0 && (right < float(port.left) || left > float(port.right) || bottom < float(port.top) ||
                             top > float(port.bottom))) {
            code = kCodeHidden;
            continue;
        }
        if (!occlusionBuffer->Query(left, top, right, bottom, nearest)) code = kCodeHidden;
    }
}

// ---- Texture coordinates ------------------------------------------------------------------

uint32_t CSceneRenderer::GenerateTexCoords(CCamera& camera, CFrame& frame, const CCollisionMesh& object,
                                           uint32_t flags) {
    // Each of the two stages turns its mode into per-corner coordinates. stageResult records what
    // each stage produced, and the returned flags name the stages that produced something. Hidden
    // faces are skipped, leaving their entries unchanged.
    const uint32_t faces = std::min<uint32_t>(FaceTotal(object), faceCount);
    const bool ownCoords = (object.stateFlags & kObjectSecondCoords) &&
                           object.cornerTexCoords.size() >= size_t(faces) * 3;
    // The reinterpret cast below depends on these two types having the same size.
    static_assert(sizeof(CUV) == sizeof(CMeshTexCoord));
    const CUV* objectCoords =
        ownCoords ? reinterpret_cast<const CUV*>(&object.cornerTexCoords[0]) : nullptr;
    uint32_t result = 0;
    for (int stage = 0; stage < 2; ++stage) {
        const CUV* source = stageSource[stage] ? stageSource[stage] : objectCoords;
        CUV* out = stageCoords[stage].data();
        const CUV* produced = nullptr;
        switch (stageMode[stage]) {
            // Passes the source through. A null source makes the stage produce nothing.
            case 0: produced = source; break;
            // Sphere mapping moves camera-space normals from -1..1 to 0..1; for example, n.x 0.5
            // gives u 0.75. Deforming objects use the computed normals, and other objects rotate
            // their stored normals.
            case 1: {
                const bool deforming = flags & kPassDeforming;
                std::vector<C3DVector>& work = SphereNormals();
                if (deforming) {
                    ComputeVertexNormals(object);
                } else {
                    const CRelativeTransform r = ComputeRelativeTransform(&camera.m_frame, &frame, kRelativeRotation);
                    // Built meshes keep one normal per lit vertex.
                    const size_t lit = object.normals.size();
                    if (work.size() < lit) work.resize(lit);
                    for (size_t u = 0; u < lit; ++u) work[u] = r.rotation.TransformVector(object.normals[u]);
                }
                for (uint32_t f = 0; f < faces; ++f) {
                    if (currentFaceCodes[f] & kCodeHidden) continue;
                    for (int k = 0; k < 3; ++k) {
                        const size_t corner = size_t(f) * 3 + k;
                        C3DVector n;
                        if (deforming) {
                            const uint16_t i = corner < object.cornerNormalNumbers.size() ? object.cornerNormalNumbers[corner] : 0;
                            if (i < vertexNormals.size()) n = ToVector(vertexNormals[i]);
                        } else {
                            const uint16_t i = corner < object.cornerRenderVertices.size() ? object.cornerRenderVertices[corner] : 0;
                            if (i < work.size()) n = work[i];
                        }
                        out[corner] = CUV{(n.x + 1.0f) * 0.5f, (n.y + 1.0f) * 0.5f};
                    }
                }
                produced = out;
                break;
            }
            // Scales and offsets the source coordinates, and needs a source.
            case 2:
                if (!source) break;
                for (uint32_t f = 0; f < faces; ++f) {
                    if (currentFaceCodes[f] & kCodeHidden) continue;
                    for (int k = 0; k < 3; ++k) {
                        const size_t corner = size_t(f) * 3 + k;
                        out[corner] = CUV{source[corner].u * stageScale[stage].u + stageOffset[stage].u,
                                          source[corner].v * stageScale[stage].v + stageOffset[stage].v};
                    }
                }
                produced = out;
                break;
            // Projects a circle of radius stageScale.u around the first light. If that sphere
            // misses the object's bounds, allClip rejects the object.
            case 8: {
                const float r = stageScale[stage].u;
                bool overlap = false;
                C3DVector centre;
                if (!lights.empty()) {
                    CFrame& light = lights[0]->frame;
                    const CRelativeTransform toObject = ComputeRelativeTransform(&frame, &light, kRelativeFull);
                    centre = toObject.translation;
                    const float reach = 2.0f * r + object.boundingBox.radius;
                    overlap = reach * reach > LengthSquared(centre - object.boundingBox.centre);
                }
                if (!overlap) {
                    allClip = kCodeClipMask;
                    break;
                }
                for (uint32_t f = 0; f < faces && f < object.facePlanes.size(); ++f) {
                    if (currentFaceCodes[f] & kCodeHidden) continue;
                    const CPlane& plane = object.facePlanes[f];
                    const float s = Dot(plane.normal, centre) - plane.distance;
                    // Faces at least r from the light centre are hidden in currentFaceCodes.
                    if (std::fabs(s) >= r) {
                        currentFaceCodes[f] = kCodeHidden;
                        continue;
                    }
                    const C3DVector m = centre - plane.normal * s;
                    // The sphere cuts the face plane in a circle of this radius. For example, r 2
                    // and s 0 give radius 2 and inverse 0.25, so a corner 2 units along e maps to
                    // 0.5 plus the offset.
                    const float radius = FastSqrt(r * r - s * s);
                    const float inverse = radius > 0.0f ? 0.5f / radius : 0.0f;
                    const uint16_t* corner = &object.indices[size_t(f) * 3];
                    const C3DVector e = FastNormalize(object.vertices[corner[1]] - object.vertices[corner[0]]);
                    const C3DVector b = Cross(e, plane.normal);
                    for (int k = 0; k < 3; ++k) {
                        const C3DVector q = object.vertices[corner[k]] - m;
                        out[size_t(f) * 3 + k] = CUV{Dot(q, e) * inverse + stageOffset[stage].u,
                                                     Dot(q, b) * inverse + stageOffset[stage].v};
                    }
                }
                produced = out;
                break;
            }
            // Planar mapping uses a tangent a perpendicular to the face normal, with fallbacks
            // when a nearly vanishes. For example, n (0,0,1) gives a (-1,0,0). a is not
            // normalised, so the 0.004 scale depends on its length.
            case 16:
                for (uint32_t f = 0; f < faces && f < object.facePlanes.size(); ++f) {
                    if (currentFaceCodes[f] & kCodeHidden) continue;
                    const C3DVector n = object.facePlanes[f].normal;
                    C3DVector a(n.y, -n.x, 0.0f);
                    if (LengthSquared(a) < 0.001f) a = C3DVector(-n.z, 0.0f, n.x);
                    if (LengthSquared(a) < 0.001f) a = C3DVector(0.0f, n.z, -n.y);
                    const C3DVector b = Cross(n, a);
                    const uint16_t* corner = &object.indices[size_t(f) * 3];
                    for (int k = 0; k < 3; ++k) {
                        const C3DVector& q = object.vertices[corner[k]];
                        out[size_t(f) * 3 + k] = CUV{Dot(a, q) * 0.004f, Dot(b, q) * 0.004f};
                    }
                }
                produced = out;
                break;
            default: break;
        }
        // Stages that produce nothing leave a null result pointer.
        stageResult[stage] = produced;
        if (produced) result |= stage == 0 ? kPassStage0Coords : kPassStage1Coords;
    }
    return result;
}

// ---- Lighting -------------------------------------------------------------------------------

void CSceneRenderer::ComputeVertexNormals(const CCollisionMesh& object) {
    const size_t normals = std::min<size_t>(object.normalCount, vertexNormals.size());
    for (size_t i = 0; i < normals; ++i) vertexNormals[i] = CFloat4{};
    const uint32_t faces = std::min<uint32_t>(FaceTotal(object), faceCount);
    for (uint32_t f = 0; f < faces; ++f) {
        const C3DVector n = FastNormalize(ToVector(faceNormals[f]));
        const bool hidden = currentFaceCodes[f] & kCodeHidden;
        for (int k = 0; k < 3; ++k) {
            const size_t corner = size_t(f) * 3 + k;
            if (corner >= object.cornerNormalNumbers.size()) continue;
            // A hidden face still contributes when its vertex is used by a visible face, which
            // keeps shared normals smooth.
            if (hidden && !(positionCodes[object.indices[corner]] & kCodeUsed)) continue;
            const uint16_t i = object.cornerNormalNumbers[corner];
            if (i >= normals) continue;
            CFloat4& sum = vertexNormals[i];
            sum = CFloat4{sum.x + n.x, sum.y + n.y, sum.z + n.z, 1.0f};
        }
    }
    for (size_t i = 0; i < normals; ++i) {
        if (vertexNormals[i].w == 0.0f) continue;
        const C3DVector n = FastNormalize(ToVector(vertexNormals[i]));
        vertexNormals[i] = CFloat4{n.x, n.y, n.z, 1.0f};
    }
}

// Rebuilds the records for one object. Colours are scaled to 0..255, and positions and directions
// are put in camera space for deforming objects or in object space otherwise, matching the space
// of the vertices they will light.
void CSceneRenderer::PrepareLights(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t flags) {
    lightRecords.clear();
    const bool deforming = flags & kPassDeforming;
    for (CSceneLight* light : lights) {
        if (!deforming && (light->flags & kLightStaticExcluded)) continue;
        CLightWork r;
        r.flags = light->flags;
        r.ambient = Scaled(light->ambient, 255.0f);
        r.diffuse = Scaled(light->diffuse, 255.0f);
        r.specular = Scaled(light->specular, 255.0f);
        r.cosCone = light->coneCosine;
        r.p3 = light->falloff;
        r.p0 = light->range;
        r.p1 = light->attenuation0;
        r.p2 = light->attenuation1;
        if (light->flags & kLightRanged) {
            // Reciprocals are precomputed here so ShadeLight multiplies instead of dividing; each
            // one becomes 0 when its divisor would be zero.
            if (light->flags & kLightPoint) r.p2 = r.p1 != r.p0 ? 1.0f / (r.p1 - r.p0) : 0.0f;
            if (light->flags & kLightSpot) {
                r.p3 = r.p2 != r.cosCone ? 1.0f / (r.p2 - r.cosCone) : 0.0f;
                r.p4 = r.p1 != 0.0f ? 1.0f / r.p1 : 0.0f;
            }
        }
        CFrame* space = deforming ? &camera.m_frame : &frame;
        const CRelativeTransform t = ComputeRelativeTransform(space, &light->frame, kRelativeFull);
        const CRelativeTransform turn = ComputeRelativeTransform(space, &light->frame, kRelativeRotation);
        if (light->flags & (kLightAttenuation | kLightPoint | kLightSpot)) r.position = t.translation;
        if (light->flags & (kLightDirectional | kLightSpot))
            r.direction = turn.rotation.TransformVector(C3DVector(0.0f, 0.0f, -1.0f));
        // The direction runs from the object's centre, or its camera-space origin when deforming,
        // toward the light.
        if (light->flags & kLightTowardsCentre) {
            const C3DVector origin = deforming ? ComputeRelativeTransform(&camera.m_frame, &frame, kRelativeFull).translation
                                               : object.boundingBox.centre;
            r.position = t.translation;
            r.direction = FastNormalize(r.position - origin);
        }
        // For static objects, constant attenuation is folded into the colour and its bits are
        // cleared, so ShadeLight picks the plain case. For example, p0 2 halves the diffuse
        // colour.
        if (!deforming && (r.flags & kLightAttenuation) == kLightConstantOnly) {
            r.flags &= ~kLightAttenuation;
            if (r.p0 != 0.0f) r.diffuse = Scaled(r.diffuse, 1.0f / r.p0);
        }
        lightRecords.push_back(r);
    }
}

// u must be within renderVertexPositions. Indices outside the other lists leave a zero position or
// normal.
void CSceneRenderer::LitVertex(const CCollisionMesh& object, size_t u, bool deforming, C3DVector& position,
                               C3DVector& normal) const {
    const uint16_t p = object.renderVertexPositions[u];
    const uint16_t n = u < object.renderVertexNormals.size() ? object.renderVertexNormals[u] : 0;
    position = C3DVector();
    normal = C3DVector();
    if (deforming) {
        // Camera space: the transformed position and the computed normal.
        position = ToVector(viewPositions[p]);
        if (n < vertexNormals.size()) normal = ToVector(vertexNormals[n]);
    } else {
        // Object space: built meshes keep one normal per lit vertex.
        if (p < object.vertices.size()) position = object.vertices[p];
        if (u < object.normals.size()) normal = object.normals[u];
    }
}

// Each material slot covers the consecutive lit vertices that groupRenderVertexCounts gives.
// Without lights, earlier colours are returned unchanged; otherwise vertices get the emissive
// colour, or opaque black with no material.
uint32_t* CSceneRenderer::LightVertices(CCamera&, CFrame&, const CCollisionMesh& object, uint32_t flags) {
    const bool deforming = flags & kPassDeforming;
    const size_t lit = std::min<size_t>(object.renderVertexPositions.size(), diffuseColours.size());
    const size_t slots = std::min<size_t>(object.groupRenderVertexCounts.size(), materials.size());
    if (lightRecords.empty()) {
        if (currentDiffuse) return currentDiffuse;
        size_t u = 0;
        for (size_t s = 0; s < slots; ++s) {
            const uint32_t colour =
                materials[s] ? PackColour255(Scaled(materials[s]->emissive, 255.0f)) : 0xFF000000u;
            for (uint16_t k = 0; k < object.groupRenderVertexCounts[s] && u < lit; ++k) diffuseColours[u++] = colour;
        }
        return diffuseColours.data();
    }
    if (deforming) ComputeVertexNormals(object);
    // All ambient lights are summed once per object and then scaled by each material's ambient
    // colour.
    CColor ambientSum(0.0f, 0.0f, 0.0f, 1.0f);
    for (const CLightWork& r : lightRecords)
        if (r.flags & kLightAmbient) AddTo(ambientSum, r.ambient, 1.0f);
    ForEachLitSlot(object, lit, [&](const C3DMaterial* m, size_t u, size_t end) {
        // When earlier diffuse colours exist, they are added in place of emissive.
        CColor base = currentDiffuse ? CColor(0.0f, 0.0f, 0.0f, 1.0f) : Scaled(m->emissive, 255.0f);
        base.alpha = currentDiffuse ? 1.0f : base.alpha;
        base.red += m->ambient.red * ambientSum.red;
        base.green += m->ambient.green * ambientSum.green;
        base.blue += m->ambient.blue * ambientSum.blue;
        for (CLightWork& r : lightRecords) r.litDiffuse = Times(m->diffuse, r.diffuse);
        for (; u < end; ++u) {
            const uint16_t position = object.renderVertexPositions[u];
            // Vertices whose position code has none of the 0xB0 bits keep their previous colour.
            if (position >= positionCount || !(positionCodes[position] & 0xB0)) continue;
            CColor colour = base;
            if (currentDiffuse) {
                const CColor earlier = Unpack(currentDiffuse[u]);
                AddTo(colour, earlier, 1.0f);
            }
            C3DVector p, n;
            LitVertex(object, u, deforming, p, n);
            for (const CLightWork& r : lightRecords) AddTo(colour, r.litDiffuse, ShadeLight(r, p, n));
            diffuseColours[u] = PackColour255(colour);
        }
    });
    return diffuseColours.data();
}

// Each specular light gets the material's colour and power per slot. Only used vertices are lit.
uint32_t* CSceneRenderer::SpecularVertices(CCamera&, CFrame&, const CCollisionMesh& object, uint32_t flags) {
    const bool deforming = flags & kPassDeforming;
    if (deforming) ComputeVertexNormals(object);
    const size_t lit = std::min<size_t>(object.renderVertexPositions.size(), specularColours.size());
    ForEachLitSlot(object, lit, [&](const C3DMaterial* m, size_t u, size_t end) {
        for (CLightWork& r : lightRecords) {
            if (!(r.flags & kLightCastsSpecular)) continue;
            r.litSpecular = Times(m->specular, r.specular);
            r.p4 = m->power;
        }
        for (; u < end; ++u) {
            const uint16_t position = object.renderVertexPositions[u];
            if (position >= positionCount || !(positionCodes[position] & kCodeUsed)) continue;
            C3DVector p, n;
            LitVertex(object, u, deforming, p, n);
            // In camera space the eye is the origin.
            const C3DVector eye = deforming ? C3DVector(0.0f, 0.0f, 0.0f) : eyePosition;
            CColor colour(0.0f, 0.0f, 0.0f, 1.0f);
            for (const CLightWork& r : lightRecords)
                if (r.flags & kLightCastsSpecular) {
                    const CColor add = ShadeSpecular(r, eye, p, n);
                    AddTo(colour, add, 1.0f);
                }
            specularColours[u] = PackColour255(colour);
        }
    });
    return specularColours.data();
}

// Mode 2 fills white and mode 1 puts a fog factor in the alpha byte; other modes leave the
// colours. w is 1/z, so fogStart is nearer than fogEnd. For example, fogStart 0.5, fogScale 510
// and w 0.3 give 255 - 102 = 153.
uint32_t CSceneRenderer::FogVertices(const CCollisionMesh& object) {
    const size_t lit = std::min<size_t>(object.renderVertexPositions.size(), specularColours.size());
    for (size_t u = 0; u < lit; ++u) {
        if (specularMode == 2) {
            specularColours[u] = 0xFFFFFFFFu;
            continue;
        }
        if (specularMode != 1) continue;
        const uint16_t position = object.renderVertexPositions[u];
        if (position >= positionCount) continue;
        const uint8_t code = positionCodes[position];
        uint32_t fog;
        // Near-clipped vertices get full alpha and far-clipped vertices get zero, since neither
        // has a projected w.
        if (code & kClipNear) {
            fog = 0xFF000000u;
        } else if (code & kClipFar) {
            fog = 0;
        } else {
            const float w = screenVertices[position].w;
            if (w < fogEnd)
                fog = 0;
            else if (w < fogStart)
                fog = uint32_t(255 - int32_t((fogStart - w) * fogScale)) << 24;
            else
                fog = 0xFF000000u;
        }
        specularColours[u] = fog;
    }
    currentSpecular = specularColours.data();
    return kPassSpecular;
}
