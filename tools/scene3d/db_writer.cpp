/*
 * Serialises scene records into the byte layout of a ".db" file. CDbFileWriter appends
 * little-endian primitives to one growing byte vector, and the record methods build on those
 * primitives. WriteDbFile frames the records into named tables after a signature and a file
 * version. Each versioned record starts with its own version word, and that version decides which
 * blocks follow and which filler lists are inserted for old forms. Nothing is buffered or
 * reordered, so the call order is exactly the byte order a reader must follow. The rest builds
 * sample content and small records for tests.
 */
#include "tools/scene3d/db_writer.h"

#include <bit>

namespace tools {

// Least significant byte first, whatever the host order: 0x12345678 becomes 78 56 34 12.
void CDbFileWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Also little-endian: 0x0102 becomes 02 01.
void CDbFileWriter::U16(uint16_t v) {
    m_bytes.push_back(static_cast<uint8_t>(v));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
}
void CDbFileWriter::U8(uint8_t v) { m_bytes.push_back(v); }
// The float's bit pattern goes out unchanged as a 32-bit word, so 1.0f is written as 00 00 80 3F.
void CDbFileWriter::F32(float f) { U32(std::bit_cast<uint32_t>(f)); }
void CDbFileWriter::Vec3(const C3DVector& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
}
void CDbFileWriter::Quat(const CQuaternion& q) {
    F32(q.x);
    F32(q.y);
    F32(q.z);
    F32(q.w);
}
// The count includes the terminator. "Wood" is written as 5, then W o o d and a zero byte, nine
// bytes in all. An empty string is the count 1 and a single zero byte.
void CDbFileWriter::Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size() + 1));
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    m_bytes.push_back(0);
}
// Unlike Str, no terminator is added and n is written as given, so the count need not match the
// bytes that follow.
void CDbFileWriter::RawStr(uint32_t n, const std::string& bytes) {
    U32(n);
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}
// Centre first, then each axis directly followed by its extent, not all axes then all extents: 15
// floats, 60 bytes.
void CDbFileWriter::Box(const COrientedBox& box) {
    Vec3(box.centre);
    for (int i = 0; i < 3; ++i) {
        Vec3(box.axis[i]);
        F32(box.extent[i]);
    }
}

namespace {

// Every list is a 32-bit element count followed by the elements, each written by one. An empty
// vector is just the count 0.
template <typename T, typename F>
void List(CDbFileWriter& w, const std::vector<T>& v, F one) {
    w.U32(static_cast<uint32_t>(v.size()));
    for (const T& e : v) one(e);
}

void Strings(CDbFileWriter& w, const std::vector<std::string>& v) {
    List(w, v, [&w](const std::string& s) { w.Str(s); });
}
void Shorts(CDbFileWriter& w, const std::vector<uint16_t>& v) {
    List(w, v, [&w](uint16_t x) { w.U16(x); });
}
void Words(CDbFileWriter& w, const std::vector<uint32_t>& v) {
    List(w, v, [&w](uint32_t x) { w.U32(x); });
}
void ByteList(CDbFileWriter& w, const std::vector<uint8_t>& v) {
    List(w, v, [&w](uint8_t x) { w.U8(x); });
}
void Vectors(CDbFileWriter& w, const std::vector<C3DVector>& v) {
    List(w, v, [&w](const C3DVector& x) { w.Vec3(x); });
}
void Pairs(CDbFileWriter& w, const std::vector<CTexCoord>& v) {
    List(w, v, [&w](const CTexCoord& t) {
        w.F32(t.u);
        w.F32(t.v);
    });
}
void Planes(CDbFileWriter& w, const std::vector<CPlane>& v) {
    List(w, v, [&w](const CPlane& p) {
        w.Vec3(p.normal);
        w.F32(p.distance);
    });
}
// Exactly the five values with no count, unlike the lists above.
void Params(CDbFileWriter& w, const float (&p)[5]) {
    for (float f : p) w.F32(f);
}

}  // namespace

// The version word leads, and a version of 0 ends the record there. Later blocks are gated by
// version in a fixed order. Versions below 8 and 6 also get filler lists at set places: a
// version-5 record carries {7, 9, 11} after the vertex words, the face normals, the vector (-1,
// -2, -3), the words 0xDEADBEEF and 3, and the shorts 1 and 2.
void CDbFileWriter::Mesh(const CMeshRecord& m, uint32_t R) {
    U32(R);
    if (R < 1) return;
    Str(m.name);
    Str(m.secondName);
    Box(m.bounds);
    U32(m.vertexCount);
    U32(m.faceCount);
    U32(m.cornerCount);
    Strings(*this, m.materialNames);
    Vectors(*this, m.vertices);
    Words(*this, m.vertexWords);
    if (R < 8) Shorts(*this, {7, 9, 11});  // legacy, dropped by readers
    ByteList(*this, m.faceMaterials);
    // Old records store one normal per face, taken here from the normal of each face plane. From
    // version 6 on, the whole planes are written further down instead.
    if (R < 6) {
        std::vector<C3DVector> normals;
        for (const CPlane& p : m.facePlanes) normals.push_back(p.normal);
        Vectors(*this, normals);
    }
    // Signed integers go out as their two's-complement bits, so -1 becomes FF FF FF FF.
    List(*this, m.recordIntegers, [this](int32_t x) { U32(static_cast<uint32_t>(x)); });
    Shorts(*this, m.indices);
    Words(*this, m.cornerColours);
    Vectors(*this, m.cornerNormals);
    Pairs(*this, m.cornerTexCoords);
    Pairs(*this, m.secondTexCoords);
    Pairs(*this, m.thirdTexCoords);
    Words(*this, m.extraWords);
    if (R < 6) Vectors(*this, {C3DVector(-1, -2, -3)});
    // The block from version 4 on. Its fillers appear only in versions 4 and 5 (the two words) and
    // in 5 alone (the two shorts).
    if (R >= 4) {
        Shorts(*this, m.extraShorts);
        Shorts(*this, m.groupFaceCounts);
        if (R < 6) Words(*this, {0xDEADBEEF, 3});
        Strings(*this, m.rigidBoneNames);
        ByteList(*this, m.vertexBones);
        Shorts(*this, m.cornerRenderVertices);
        Shorts(*this, m.groupRenderVertexCounts);
        Shorts(*this, m.renderVertexPositions);
        Shorts(*this, m.renderVertexNormals);
        Vectors(*this, m.normals);
        if (R == 5) Shorts(*this, {1, 2});
    }
    if (R >= 6) {
        Planes(*this, m.facePlanes);
        Planes(*this, m.edgePlanes);
    }
    if (R >= 12) {
        Strings(*this, m.weightedBoneNames);
        // Each entry writes all its bone indices and then all its weights, with no count per
        // entry.
        List(*this, m.vertexWeights, [this](const CVertexWeights& x) {
            for (int32_t b : x.bone) U32(static_cast<uint32_t>(b));
            for (float f : x.weight) F32(f);
        });
    }
    // All matrix elements, in array order, with no count.
    if (R >= 17)
        for (float f : m.bindMatrix.m) F32(f);
    if (R >= 18) {
        U32(m.batchVertexFormat);
        U32(m.batchTextureWord);
        // Three nesting levels: a list of groups, each a list of parts, each part with raw vertex
        // records, index groups and bone names.
        List(*this, m.batches, [this](const std::vector<CMeshSubBatch>& group) {
            List(*this, group, [this](const CMeshSubBatch& part) {
                List(*this, part.vertices,
                     [this](const CRawVertexRecord& v) { m_bytes.insert(m_bytes.end(), v.begin(), v.end()); });
                List(*this, part.indexGroups, [this](const CMeshIndexGroup& g) {
                    U32(static_cast<uint32_t>(g.material));
                    Shorts(*this, g.indices);
                });
                Strings(*this, part.boneNames);
            });
        });
    }
}

// The version word, then the base fields for any version from 1, the flags from 7, the words from
// 9 and the three lists from 10, each block after the previous one. Version 0 writes the word
// alone.
void CDbFileWriter::Node(const CNodeRecord& n, uint32_t R) {
    U32(R);
    if (R >= 1) {
        Str(n.name);
        Str(n.user);
        Str(n.meshName);
        Str(n.parentName);
        Quat(n.rotation);
        Vec3(n.position);
        F32(n.scale);
    }
    if (R >= 7) U32(n.flags);
    if (R >= 9) Words(*this, n.words);
    if (R >= 10) {
        // Each pair is eight raw bytes with no count of its own.
        List(*this, n.pairs, [this](const std::array<uint8_t, 8>& p) { m_bytes.insert(m_bytes.end(), p.begin(), p.end()); });
        Strings(*this, n.names);
        Shorts(*this, n.shorts);
    }
}

// From version 1 the names and colours are written, with otherNames one after another and no count
// in front. From version 4 one more float closes the record.
void CDbFileWriter::Material(const CMaterialRecord& m, uint32_t R) {
    U32(R);
    if (R >= 1) {
        Str(m.name);
        Str(m.secondName);
        Str(m.textureName);
        for (const std::string& s : m.otherNames) Str(s);
        U32(m.ambient);
        U32(m.diffuse);
        U32(m.emissive);
        U32(m.specular);
        F32(m.power);
        F32(m.transparency);
        U32(m.flags);
    }
    if (R >= 4) F32(m.lastFloat);
}

// As with Mesh, version 0 writes only the word. Below version 9 every spline key carries a filler
// copy right after its value: (9, 9, 9, 9) for rotations and (9, 9, 9) for scales and positions.
// An old key is therefore 16 or 12 bytes longer.
void CDbFileWriter::Animation(const CAnimationRecord& a, uint32_t R) {
    U32(R);
    if (R < 1) return;
    const bool duplicate = R < 9;
    Str(a.name);
    Str(a.secondName);
    U32(a.frameCount);
    List(*this, a.splineRotationKeys, [&](const CSplineRotationKey& k) {
        U32(k.frame);
        Quat(k.value);
        if (duplicate) Quat(CQuaternion(9, 9, 9, 9));
        Quat(k.tangentIn);
        Quat(k.tangentOut);
        U32(k.word);
        Params(*this, k.params);
    });
    List(*this, a.splineScaleKeys, [&](const CSplineScaleKey& k) {
        U32(k.frame);
        Vec3(k.value);
        if (duplicate) Vec3(C3DVector(9, 9, 9));
        Params(*this, k.params);
    });
    List(*this, a.splinePositionKeys, [&](const CSplinePositionKey& k) {
        U32(k.frame);
        Vec3(k.value);
        if (duplicate) Vec3(C3DVector(9, 9, 9));
        Vec3(k.tangentIn);
        Vec3(k.tangentOut);
        Params(*this, k.params);
    });
    // Morph keys have no filler: target name, frame, a counted list of positions and the five
    // parameters.
    List(*this, a.morphKeys, [&](const CMorphKey& k) {
        Str(k.target);
        U32(k.frame);
        Vectors(*this, k.positions);
        Params(*this, k.params);
    });
    // Events come from version 4. From version 11 the linear keys follow: rotations first, then
    // scales and positions, which share one writer.
    if (R >= 4) {
        List(*this, a.events, [&](const CAnimationEvent& e) {
            U32(e.frame);
            Str(e.name);
        });
    }
    if (R >= 11) {
        List(*this, a.linearRotationKeys, [&](const CLinearRotationKey& k) {
            U32(k.frame);
            Quat(k.value);
        });
        const auto vectorKey = [&](const CLinearVectorKey& k) {
            U32(k.frame);
            Vec3(k.value);
        };
        List(*this, a.linearScaleKeys, vectorKey);
        List(*this, a.linearPositionKeys, vectorKey);
    }
}

// Cameras and lights have no version word, so their layout is the same in every record version.
void CDbFileWriter::Camera(const CCameraRecord& c) {
    Str(c.name);
    Str(c.secondName);
    Quat(c.rotation);
    Vec3(c.position);
    F32(c.fieldOfView);
    F32(c.nearDistance);
    F32(c.farDistance);
    U32(c.value);
}

void CDbFileWriter::Light(const CLightRecord& l) {
    Str(l.name);
    Str(l.secondName);
    Quat(l.rotation);
    Vec3(l.position);
    U32(l.ambient);
    U32(l.diffuse);
    U32(l.specular);
    F32(l.range);
    F32(l.attenuation0);
    F32(l.attenuation1);
    F32(l.coneAngle);
    F32(l.intensity);
    U32(l.flags);
}

// The version word comes first even though no branch tests for version 1. Names go out one by one
// with no count, and the closing float is written only from version 15.
void CDbFileWriter::ExtraParameter(const CExtraParameterRecord& e, uint32_t R) {
    U32(R);
    for (const std::string& s : e.names) Str(s);
    U32(e.firstWord);
    for (float f : e.floats) F32(f);
    U32(e.secondWord);
    if (R >= 15) F32(e.lastFloat);
}

// No version word. The names again go out without a count, followed by the 60-byte box.
void CDbFileWriter::ExtraBox(const CExtraBoxRecord& e) {
    U32(e.word);
    for (const std::string& s : e.names) Str(s);
    Box(e.box);
}

// Signature and file version come first, and a file version of 0 yields those eight bytes alone.
// Each table is a count, then for each entry its name followed by the record. Table key and record
// name are written separately and may differ.
std::vector<uint8_t> WriteDbFile(const CDbContent& c, uint32_t V, uint32_t R, uint32_t signature) {
    CDbFileWriter w;
    w.U32(signature);
    w.U32(V);
    const auto table = [&w](const auto& entries, auto one) {
        w.U32(static_cast<uint32_t>(entries.size()));
        for (const auto& [name, record] : entries) {
            w.Str(name);
            one(record);
        }
    };
    // Table order is fixed by the file version: the five base tables from 1, cameras and lights
    // from 2, the legacy table only in 3 to 8, extra parameters from 12 and extra boxes from 14.
    if (V >= 1) {
        table(c.environment, [&](const std::string& value) { w.Str(value); });
        table(c.meshes, [&](const CMeshRecord& m) { w.Mesh(m, R); });
        table(c.nodes, [&](const CNodeRecord& n) { w.Node(n, R); });
        table(c.materials, [&](const CMaterialRecord& m) { w.Material(m, R); });
        table(c.animations, [&](const CAnimationRecord& a) { w.Animation(a, R); });
    }
    if (V >= 2) {
        table(c.cameras, [&](const CCameraRecord& r) { w.Camera(r); });
        table(c.lights, [&](const CLightRecord& r) { w.Light(r); });
    }
    if (V > 2 && V < 9) table(c.legacy, [&](const std::vector<uint32_t>& v) { Words(w, v); });
    if (V > 11) table(c.extraParameters, [&](const CExtraParameterRecord& e) { w.ExtraParameter(e, R); });
    if (V > 13) table(c.extraBoxes, [&](const CExtraBoxRecord& e) { w.ExtraBox(e); });
    // Moves the buffer out of the local writer, which is discarded on return.
    return std::move(w.Bytes());
}

namespace {

// The box of a square from (0, 0) to (scale, scale) in z = 0. Scale 2 gives centre (1, 1, 0) and
// extents 1, 1 and 0.01 along the unit axes.
COrientedBox UnitBox(float scale) {
    COrientedBox b(C3DVector(0.5f * scale, 0.5f * scale, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0),
                   C3DVector(0, 0, 1), 0.5f * scale, 0.5f * scale, 0.01f);
    return b;
}

// A unit quad of two faces in the plane z = 0, facing +z, with every list
// of the newest form filled.
CMeshRecord QuadMesh(const std::string& name, float scale) {
    CMeshRecord m;
    m.name = name;
    m.secondName = name + "-2";
    m.bounds = UnitBox(scale);
    m.vertexCount = 4;
    m.faceCount = 2;
    m.cornerCount = 6;
    m.materialNames = {"Wood"};
    m.vertices = {C3DVector(0, 0, 0), C3DVector(scale, 0, 0), C3DVector(0, scale, 0), C3DVector(scale, scale, 0)};
    m.vertexWords = {11, 12};
    m.faceMaterials = {0, 0};
    m.recordIntegers = {-1, 5};
    // Two triangles over the four corners, (0,0)-(s,0)-(0,s) and (0,s)-(s,0)-(s,s). Their six
    // corners match cornerCount and the six-entry per-corner lists below.
    m.indices = {0, 1, 2, 2, 1, 3};
    m.cornerColours = {0x00FF0000u, 0xFF00FF00u, 0, 0, 0, 0x12345678u};
    m.cornerNormals.assign(6, C3DVector(0, 0, 1));
    m.cornerTexCoords = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
    m.secondTexCoords = {{0.5f, 0.25f}};
    m.thirdTexCoords = {{0.75f, 0.125f}};
    m.extraWords = {0xABCDEF01u};
    m.extraShorts = {3, 4};
    m.groupFaceCounts = {2};
    m.rigidBoneNames = {"Bone"};
    m.vertexBones = {0, 0, 0, 0};
    m.cornerRenderVertices = {0, 1, 2, 2, 1, 3};
    m.groupRenderVertexCounts = {4};
    m.renderVertexPositions = {0, 1, 2, 3};
    m.renderVertexNormals = {0, 0, 0, 0};
    m.normals = {C3DVector(0, 0, 1)};
    m.facePlanes = {CPlane{C3DVector(0, 0, 1), 0}, CPlane{C3DVector(0, 0, 1), 0}};
    m.edgePlanes.assign(6, CPlane{C3DVector(0, 1, 0), 0.5f});
    m.weightedBoneNames = {};
    m.vertexWeights.assign(4, CVertexWeights{{0, -1, -1, -1}, {1, 0, 0, 0}});
    // Ones where i % 5 == 0, at 0, 5, 10 and 15, form the diagonal; element 12 is then set to 2.5.
    for (int i = 0; i < 16; ++i) m.bindMatrix.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    m.bindMatrix.m[12] = 2.5f;
    m.batchVertexFormat = 0x152;
    m.batchTextureWord = 7;
    CMeshSubBatch part;
    CRawVertexRecord raw{};
    // Each byte holds its own index, so a shifted or reordered copy does not compare equal.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i);
    part.vertices = {raw};
    part.indexGroups = {CMeshIndexGroup{1, {0, 1, 2}}};
    part.boneNames = {"Bone"};
    m.batches = {{part}};
    return m;
}

}  // namespace

// Names tie records together. Both meshes use material Wood, and Child and Bone hang under Root.
// The animation shares Child's name, the morph targets Quad, and Bone matches the meshes' bone
// names.
CDbContent SampleDbContent() {
    CDbContent c;
    c.environment = {{"author", "tests"}, {"unit", "cm"}};
    c.meshes = {{"Quad", QuadMesh("Quad", 1.0f)}, {"Wall", QuadMesh("Wall", 2.0f)}};

    CNodeRecord root;
    root.name = "Root";
    root.meshName = "Quad";
    root.user = "root user";
    root.position = C3DVector(1, 2, 3);
    root.words = {1, 2};
    root.pairs = {{1, 2, 3, 4, 5, 6, 7, 8}};
    root.names = {"n1"};
    root.shorts = {9};
    CNodeRecord child;
    child.name = "Child";
    child.parentName = "Root";
    child.meshName = "Wall";
    child.rotation = CQuaternion(0, 0, 0.70710677f, 0.70710677f);
    child.scale = 2.0f;
    CNodeRecord bone;
    bone.name = "Bone";
    bone.parentName = "Root";
    bone.user = "skeleton";
    bone.flags = 1;
    c.nodes = {{"Root", root}, {"Child", child}, {"Bone", bone}};

    CMaterialRecord wood;
    wood.name = "Wood";
    wood.secondName = "wood-2";
    wood.textureName = "wood.tga";
    // The empty name is written as the count 1 and a lone zero byte.
    wood.otherNames = {"a", "b", "", "d"};
    wood.diffuse = 0xFF804020u;
    wood.ambient = 0x80102030u;
    wood.emissive = 0x01020304u;
    wood.specular = 0xFFFFFFFFu;
    wood.power = 12.5f;
    wood.transparency = 0.25f;
    wood.flags = kMaterialTile | kMaterialOpacity;
    wood.lastFloat = 0.5f;
    c.materials = {{"Wood", wood}};

    CAnimationRecord walk;
    walk.name = "Child";
    walk.secondName = "walk";
    walk.frameCount = 30;
    CSplineRotationKey r0, r1;
    r0.frame = 0;
    r1.frame = 30;
    r1.value = CQuaternion(0, 0.70710677f, 0, 0.70710677f);
    r0.word = 3;
    r0.params[0] = 0.5f;
    walk.splineRotationKeys = {r0, r1};
    CSplineScaleKey s0;
    s0.frame = 0;
    s0.value = C3DVector(2, 2, 2);
    walk.splineScaleKeys = {s0};
    CSplinePositionKey p0, p1, p2;
    p0.frame = 0;
    p1.frame = 10;
    p1.value = C3DVector(10, 0, 0);
    p2.frame = 30;
    p2.value = C3DVector(10, 20, 0);
    walk.splinePositionKeys = {p0, p1, p2};
    CMorphKey morph;
    morph.target = "Quad";
    morph.frame = 5;
    morph.positions = {C3DVector(1, 1, 1)};
    walk.morphKeys = {morph};
    walk.events = {{15, "step"}};
    walk.linearRotationKeys = {{0, CQuaternion()}};
    walk.linearScaleKeys = {{0, C3DVector(1, 1, 1)}};
    walk.linearPositionKeys = {{0, C3DVector(4, 5, 6)}};
    c.animations = {{"Child", walk}};

    CCameraRecord cam;
    cam.name = "Cam";
    cam.secondName = "cam-2";
    cam.position = C3DVector(0, 0, -10);
    cam.fieldOfView = 1.2f;
    cam.nearDistance = 2.0f;
    cam.farDistance = 5000.0f;
    cam.value = 7;
    c.cameras = {{"Cam", cam}};

    CLightRecord sun;
    sun.name = "Sun";
    sun.ambient = 0xFF102030u;
    sun.diffuse = 0x80FFFFFFu;
    sun.specular = 0x11111111u;
    sun.range = 100.0f;
    sun.attenuation0 = 1.0f;
    sun.attenuation1 = -1.0f;
    sun.coneAngle = 0.5f;
    sun.intensity = 0.75f;
    sun.flags = 3;
    c.lights = {{"Sun", sun}};

    // Written only for file versions 3 to 8.
    c.legacy = {{"old", {1, 2, 3}}};

    CExtraParameterRecord extra;
    extra.names = {"x", "y", "z"};
    extra.firstWord = 4;
    // Only the fourth float is set; the others keep the values a new record starts with.
    extra.floats[3] = 3.5f;
    extra.secondWord = 8;
    extra.lastFloat = 0.125f;
    c.extraParameters = {{"Extra", extra}};

    CExtraBoxRecord box;
    box.word = 6;
    box.names = {"b1", "b2", "b3", "b4"};
    box.box = UnitBox(3.0f);
    c.extraBoxes = {{"EBox", box}};
    return c;
}


// Corners at (±half, 0, ±half), split along the diagonal from vertex 0 to vertex 2. Half 2 gives
// corners at ±2 and a box with extents 2, 1 and 2, since its y extent is fixed at 1. Lists not set
// here keep the values a new CMeshRecord has.
CMeshRecord FlatMesh(const std::string& name, float half, const std::string& material) {
    CMeshRecord m;
    m.name = name;
    m.vertices = {C3DVector(-half, 0, -half), C3DVector(half, 0, -half), C3DVector(half, 0, half),
                  C3DVector(-half, 0, half)};
    m.vertexCount = 4;
    m.faceCount = 2;
    m.cornerCount = 6;
    m.indices = {0, 1, 2, 0, 2, 3};
    m.materialNames = {material};
    m.groupFaceCounts = {2};
    m.faceMaterials = {0, 0};
    m.bounds = COrientedBox(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), half, 1, half);
    return m;
}

// Fields other than these five, such as scale, user and flags, keep the values a new record starts
// with.
CNodeRecord NodeRecord(const std::string& name, const std::string& mesh, const std::string& parent,
                       const C3DVector& position, const CQuaternion& rotation) {
    CNodeRecord n;
    n.name = name;
    n.meshName = mesh;
    n.parentName = parent;
    n.position = position;
    n.rotation = rotation;
    return n;
}

// Rotation and the remaining fields keep the values a new record starts with.
CCameraRecord CameraRecord(const std::string& name, const C3DVector& position, float fieldOfView, float nearDistance,
                           float farDistance) {
    CCameraRecord c;
    c.name = name;
    c.position = position;
    c.fieldOfView = fieldOfView;
    c.nearDistance = nearDistance;
    c.farDistance = farDistance;
    return c;
}

}  // namespace tools
