// The ".db" byte layout: every field little-endian with an explicit width,
// read and written one by one. Older file and record versions are brought to
// the current form while reading.
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/base/log.h"
#include "engine/scene3d/scene_database.h"

namespace {

// Raised inside the reader; Read turns it into the public error.
struct CReadFailure {
    // The text put into the log line; always a string literal, so nothing owns it.
    const char* reason;
};

// Elements are read in blocks of at most this many bytes, so that a count
// that the stream cannot back costs no more than one block of memory.
constexpr size_t kBlockBytes = 1 << 16;

// Reads fixed-width little-endian values and counted lists. It tracks how many bytes are left, so
// that impossible lengths fail with CReadFailure before memory is allocated for them.
class CDbReader {
public:
    // Example: a 100-byte stream opened at offset 20 gets m_remaining 80. The failbit is cleared
    // after the end seek so the stream can return to where it was. When the size cannot be learnt,
    // m_remaining stays -1, and only the byte counts the stream really delivers guard the reads.
    explicit CDbReader(std::istream& in) : m_in(in) {
        // The bytes left, when the stream can tell; impossible counts are
        // then refused before anything is allocated.
        const std::istream::pos_type here = in.tellg();
        if (here == std::istream::pos_type(-1)) return;
        if (in.seekg(0, std::ios::end)) {
            const std::istream::pos_type end = in.tellg();
            if (end != std::istream::pos_type(-1) && end >= here) m_remaining = static_cast<int64_t>(end - here);
        }
        in.clear(in.rdstate() & ~std::ios::failbit);
        in.seekg(here);
        if (in.fail()) m_remaining = -1;
    }

    void Bytes(void* out, size_t n) {
        if (n == 0) return;
        // A read longer than the known rest fails before touching the stream. Without a known
        // size, the short gcount catches the same case.
        if (m_remaining >= 0 && static_cast<uint64_t>(m_remaining) < n) throw CReadFailure{"donnees tronquees"};
        m_in.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
        if (static_cast<size_t>(m_in.gcount()) != n) throw CReadFailure{"donnees tronquees"};
        if (m_remaining >= 0) m_remaining -= static_cast<int64_t>(n);
    }

    uint32_t U32() {
        uint8_t b[4];
        Bytes(b, 4);
        return LoadLe32(b);
    }
    uint16_t U16() {
        uint8_t b[2];
        Bytes(b, 2);
        return LoadLe16(b);
    }
    uint8_t U8() {
        uint8_t b;
        Bytes(&b, 1);
        return b;
    }
    float F32() { return std::bit_cast<float>(U32()); }
    C3DVector Vec3() {
        C3DVector v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    CQuaternion Quat() {
        CQuaternion q;
        q.x = F32();
        q.y = F32();
        q.z = F32();
        q.w = F32();
        return q;
    }
    std::string Str() {
        // The length word counts the zero the writer appends, so "abc" is stored as 4 followed by
        // a, b, c, 0. Bytes arrive in 64 KiB steps, so a huge length on a stream of unknown size
        // only grows the string as far as data really exists. Everything from the first zero on is
        // dropped.
        const uint32_t n = Count(1);
        std::string s;
        uint32_t done = 0;
        while (done < n) {
            const size_t part = std::min<size_t>(n - done, kBlockBytes);
            const size_t at = s.size();
            s.resize(at + part);
            Bytes(s.data() + at, part);
            done += static_cast<uint32_t>(part);
        }
        const size_t zero = s.find('\0');
        if (zero != std::string::npos) s.resize(zero);
        return s;
    }
    COrientedBox Box() {
        COrientedBox box;
        box.centre = Vec3();
        for (int i = 0; i < 3; ++i) {
            box.axis[i] = Vec3();
            box.extent[i] = F32();
        }
        // The radius is not in the file; it is derived from the axes and extents just read.
        box.UpdateRadius();
        return box;
    }
    // A count of elements at least minSize bytes long each.
    uint32_t Count(size_t minSize) {
        const uint32_t n = U32();
        // The product is taken in 64 bits, so a count near 2^32 cannot wrap. Example: with 10
        // bytes left, a count of 3 four-byte elements needs 12 and is refused.
        if (m_remaining >= 0 && static_cast<uint64_t>(n) * minSize > static_cast<uint64_t>(m_remaining))
            throw CReadFailure{"nombre d'elements impossible"};
        return n;
    }

    // A list of fixed-size elements decoded from their bytes.
    template <typename T, typename Decode>
    void FixedList(std::vector<T>& out, size_t size, Decode decode) {
        const uint32_t n = Count(size);
        out.clear();
        // Example: 12-byte vectors come 5461 per block (65536 / 12). Elements larger than a block
        // still come one at a time.
        const size_t perBlock = std::max<size_t>(1, kBlockBytes / size);
        std::vector<uint8_t> block;
        uint32_t done = 0;
        while (done < n) {
            const size_t count = std::min<size_t>(n - done, perBlock);
            block.resize(count * size);
            Bytes(block.data(), block.size());
            out.reserve(out.size() + count);
            for (size_t i = 0; i < count; ++i) out.push_back(decode(block.data() + i * size));
            done += static_cast<uint32_t>(count);
        }
    }
    // A list of elements of varying size, each read by the function.
    template <typename T, typename ReadOne>
    void VarList(std::vector<T>& out, size_t minSize, ReadOne readOne) {
        const uint32_t n = Count(minSize);
        out.clear();
        // The reservation is capped at one block's worth, so a count the stream cannot back
        // allocates nothing up front; the list grows only as elements are really read.
        out.reserve(std::min<size_t>(n, kBlockBytes / std::max<size_t>(minSize, sizeof(T))));
        for (uint32_t i = 0; i < n; ++i) {
            out.emplace_back();
            readOne(out.back());
        }
    }
    void StringList(std::vector<std::string>& out) {
        // 4 is the smallest string, its length word alone.
        VarList(out, 4, [this](std::string& s) { s = Str(); });
    }
    void U32List(std::vector<uint32_t>& out) { FixedList(out, 4, [](const uint8_t* p) { return LoadLe32(p); }); }
    void U16List(std::vector<uint16_t>& out) { FixedList(out, 2, [](const uint8_t* p) { return LoadLe16(p); }); }
    void ByteList(std::vector<uint8_t>& out) { FixedList(out, 1, [](const uint8_t* p) { return *p; }); }
    void Vec3List(std::vector<C3DVector>& out) { FixedList(out, 12, DecodeVec3); }
    void PairList(std::vector<CTexCoord>& out) {
        FixedList(out, 8, [](const uint8_t* p) { return CTexCoord{DecodeFloat(p), DecodeFloat(p + 4)}; });
    }
    void PlaneList(std::vector<CPlane>& out) {
        FixedList(out, 16, [](const uint8_t* p) { return CPlane{DecodeVec3(p), DecodeFloat(p + 12)}; });
    }
    template <size_t N>
    void RawList(std::vector<std::array<uint8_t, N>>& out) {
        FixedList(out, N, [](const uint8_t* p) {
            std::array<uint8_t, N> a;
            std::memcpy(a.data(), p, N);
            return a;
        });
    }
    // A list skipped: read and dropped.
    void SkipList(size_t size) {
        // Skipped bytes go through a 4 KiB buffer and still count against the known rest.
        const uint32_t n = Count(size);
        uint8_t block[4096];
        uint64_t left = static_cast<uint64_t>(n) * size;
        while (left > 0) {
            const size_t part = static_cast<size_t>(std::min<uint64_t>(left, sizeof block));
            Bytes(block, part);
            left -= part;
        }
    }

    static float DecodeFloat(const uint8_t* p) { return std::bit_cast<float>(LoadLe32(p)); }
    static C3DVector DecodeVec3(const uint8_t* p) {
        return C3DVector(DecodeFloat(p), DecodeFloat(p + 4), DecodeFloat(p + 8));
    }

private:
    std::istream& m_in;
    int64_t m_remaining = -1;
};

void ReadMesh(CDbReader& r, CMeshRecord& m) {
    const uint32_t R = r.U32();
    m.version = R;
    // A record version below 1 carries only its version word, and the record keeps everything else
    // it held.
    if (R < 1) return;
    m.name = r.Str();
    m.secondName = r.Str();
    m.bounds = r.Box();
    m.vertexCount = r.U32();
    m.faceCount = r.U32();
    m.cornerCount = r.U32();
    r.StringList(m.materialNames);
    r.Vec3List(m.vertices);
    r.U32List(m.vertexWords);
    // Lists that only older versions hold are read and dropped at their place in the stream, so
    // the fields after them line up. These are 16-bit words before version 8, 12-byte and 4-byte
    // lists before version 6, and a 16-bit list in version 5 only.
    if (R < 8) r.SkipList(2);
    r.ByteList(m.faceMaterials);
    std::vector<C3DVector> faceNormals;
    // Versions before 6 store face normals here instead of planes; they are turned into planes
    // further down.
    if (R < 6) r.Vec3List(faceNormals);
    r.FixedList(m.recordIntegers, 4, [](const uint8_t* p) { return static_cast<int32_t>(LoadLe32(p)); });
    r.U16List(m.indices);
    r.U32List(m.cornerColours);
    r.Vec3List(m.cornerNormals);
    r.PairList(m.cornerTexCoords);
    r.PairList(m.secondTexCoords);
    r.PairList(m.thirdTexCoords);
    r.U32List(m.extraWords);
    if (R < 6) r.SkipList(12);
    // Versions before 4 have none of the bone and render-vertex tables.
    if (R >= 4) {
        r.U16List(m.extraShorts);
        r.U16List(m.groupFaceCounts);
        if (R < 6) r.SkipList(4);
        r.StringList(m.rigidBoneNames);
        r.ByteList(m.vertexBones);
        r.U16List(m.cornerRenderVertices);
        r.U16List(m.groupRenderVertexCounts);
        r.U16List(m.renderVertexPositions);
        r.U16List(m.renderVertexNormals);
        r.Vec3List(m.normals);
        if (R == 5) r.SkipList(2);
    }
    if (R >= 6) {
        r.PlaneList(m.facePlanes);
        r.PlaneList(m.edgePlanes);
    } else {
        // Older records store face normals only: each plane passes through
        // the face's first corner.
        m.facePlanes.clear();
        // Each face needs a normal and three indices, and its first index must name a vertex; edge
        // planes stay empty. Example: normal (0,0,1) and a first corner at (3,4,5) give plane
        // distance 5.
        m.edgePlanes.clear();
        if (m.faceCount > faceNormals.size() || m.faceCount > m.indices.size() / 3)
            throw CReadFailure{"normales de faces incompletes"};
        m.facePlanes.reserve(m.faceCount);
        for (uint32_t f = 0; f < m.faceCount; ++f) {
            const uint16_t corner = m.indices[size_t{f} * 3];
            if (corner >= m.vertices.size()) throw CReadFailure{"index de sommet hors limites"};
            const C3DVector& n = faceNormals[f];
            m.facePlanes.push_back(CPlane{n, Dot(n, m.vertices[corner])});
        }
    }
    if (R >= 12) {
        r.StringList(m.weightedBoneNames);
        // A non-empty weighted bone list replaces the rigid one, so both name the same bones
        // afterwards.
        if (!m.weightedBoneNames.empty()) m.rigidBoneNames = m.weightedBoneNames;
        // Each 32-byte entry is four 32-bit bone numbers followed by four floats.
        r.FixedList(m.vertexWeights, 32, [](const uint8_t* p) {
            CVertexWeights w;
            for (int i = 0; i < 4; ++i) w.bone[i] = static_cast<int32_t>(LoadLe32(p + 4 * i));
            for (int i = 0; i < 4; ++i) w.weight[i] = CDbReader::DecodeFloat(p + 16 + 4 * i);
            return w;
        });
    }
    if (R >= 17) {
        // The matrix's floats are read in member order, and records from version 17 on are also
        // flagged as having one.
        for (float& f : m.bindMatrix.m) f = r.F32();
        m.flags |= CMeshRecord::kMeshHasBindMatrix;
    }
    if (R >= 18) {
        m.batchVertexFormat = r.U32();
        m.batchTextureWord = r.U32();
        // Each minimum size counts only the length and leading words an element starts with: a
        // group has one list, a sub-batch three lists, and an index group a material word and one
        // list.
        r.VarList(m.batches, 4, [&r](std::vector<CMeshSubBatch>& group) {
            r.VarList(group, 12, [&r](CMeshSubBatch& part) {
                r.RawList(part.vertices);
                r.VarList(part.indexGroups, 8, [&r](CMeshIndexGroup& g) {
                    g.material = static_cast<int32_t>(r.U32());
                    r.U16List(g.indices);
                });
                r.StringList(part.boneNames);
            });
        });
    }
}

void ReadNode(CDbReader& r, CNodeRecord& n) {
    const uint32_t R = r.U32();
    n.version = R;
    if (R >= 1) {
        n.name = r.Str();
        n.user = r.Str();
        n.meshName = r.Str();
        n.parentName = r.Str();
        n.rotation = r.Quat();
        n.position = r.Vec3();
        n.scale = r.F32();
    }
    // Nodes before version 7 get flags 0. Words, pairs, names and shorts are read only from
    // versions 9 and 10 on; otherwise they are left untouched.
    n.flags = R >= 7 ? r.U32() : 0;
    if (R >= 9) r.U32List(n.words);
    if (R >= 10) {
        r.RawList(n.pairs);
        r.StringList(n.names);
        r.U16List(n.shorts);
    }
}

void ReadMaterial(CDbReader& r, CMaterialRecord& m) {
    const uint32_t R = r.U32();
    m.version = R;
    if (R >= 1) {
        m.name = r.Str();
        m.secondName = r.Str();
        m.textureName = r.Str();
        for (std::string& s : m.otherNames) s = r.Str();
        m.ambient = r.U32();
        m.diffuse = r.U32();
        m.emissive = r.U32();
        m.specular = r.U32();
        m.power = r.F32();
        m.transparency = r.F32();
        m.flags = r.U32();
    }
    // Before version 4, the last float defaults to 1.
    m.lastFloat = R >= 4 ? r.F32() : 1.0f;
}

void ReadParams(CDbReader& r, float (&params)[5]) {
    for (float& p : params) p = r.F32();
}

void ReadAnimation(CDbReader& r, CAnimationRecord& a) {
    const uint32_t R = r.U32();
    a.version = R;
    if (R < 1) return;
    const bool duplicate = R < 9;  // older keys store their value twice
    a.name = r.Str();
    a.secondName = r.Str();
    a.frameCount = r.U32();
    // Minimum sizes are each key's fixed part. A rotation key is frame 4 + value 16 + two tangents
    // 32 + word 4 + five parameters 20 = 76, plus 16 for the repeated value. Scale keys are 36
    // (+12) and position keys 60 (+12).
    r.VarList(a.splineRotationKeys, duplicate ? 92 : 76, [&](CSplineRotationKey& k) {
        k.frame = r.U32();
        k.value = r.Quat();
        // The repeated value is read and dropped.
        if (duplicate) r.Quat();
        k.tangentIn = r.Quat();
        k.tangentOut = r.Quat();
        k.word = r.U32();
        ReadParams(r, k.params);
    });
    r.VarList(a.splineScaleKeys, duplicate ? 48 : 36, [&](CSplineScaleKey& k) {
        k.frame = r.U32();
        k.value = r.Vec3();
        if (duplicate) r.Vec3();
        ReadParams(r, k.params);
    });
    r.VarList(a.splinePositionKeys, duplicate ? 72 : 60, [&](CSplinePositionKey& k) {
        k.frame = r.U32();
        k.value = r.Vec3();
        if (duplicate) r.Vec3();
        k.tangentIn = r.Vec3();
        k.tangentOut = r.Vec3();
        ReadParams(r, k.params);
    });
    // 32 bytes = the target's length word, the frame, the position count and five parameters.
    r.VarList(a.morphKeys, 32, [&](CMorphKey& k) {
        k.target = r.Str();
        k.frame = r.U32();
        r.Vec3List(k.positions);
        ReadParams(r, k.params);
    });
    if (R >= 4) {
        r.VarList(a.events, 8, [&](CAnimationEvent& e) {
            e.frame = r.U32();
            e.name = r.Str();
        });
    }
    if (R >= 11) {
        // Linear keys exist from version 11 on: 20 bytes are frame plus quaternion, and 16 are
        // frame plus vector.
        r.FixedList(a.linearRotationKeys, 20, [](const uint8_t* p) {
            CLinearRotationKey k;
            k.frame = LoadLe32(p);
            k.value = CQuaternion(CDbReader::DecodeFloat(p + 4), CDbReader::DecodeFloat(p + 8),
                                  CDbReader::DecodeFloat(p + 12), CDbReader::DecodeFloat(p + 16));
            return k;
        });
        const auto vectorKey = [](const uint8_t* p) { return CLinearVectorKey{LoadLe32(p), CDbReader::DecodeVec3(p + 4)}; };
        r.FixedList(a.linearScaleKeys, 16, vectorKey);
        r.FixedList(a.linearPositionKeys, 16, vectorKey);
    }
}

void ReadCamera(CDbReader& r, CCameraRecord& c) {
    // Cameras and lights carry no version word and are read the same way in every file version
    // that has them.
    c.name = r.Str();
    c.secondName = r.Str();
    c.rotation = r.Quat();
    c.position = r.Vec3();
    c.fieldOfView = r.F32();
    c.nearDistance = r.F32();
    c.farDistance = r.F32();
    c.value = r.U32();
}

void ReadLight(CDbReader& r, CLightRecord& l) {
    l.name = r.Str();
    l.secondName = r.Str();
    l.rotation = r.Quat();
    l.position = r.Vec3();
    l.ambient = r.U32();
    l.diffuse = r.U32();
    l.specular = r.U32();
    l.range = r.F32();
    l.attenuation0 = r.F32();
    l.attenuation1 = r.F32();
    l.coneAngle = r.F32();
    l.intensity = r.F32();
    l.flags = r.U32();
}

void ReadExtraParameter(CDbReader& r, CExtraParameterRecord& e) {
    const uint32_t R = r.U32();
    e.version = R;
    for (std::string& s : e.names) s = r.Str();
    e.firstWord = r.U32();
    for (float& f : e.floats) f = r.F32();
    e.secondWord = r.U32();
    // Before version 15, the last float is left as the record held it.
    if (R >= 15) e.lastFloat = r.F32();
}

void ReadExtraBox(CDbReader& r, CExtraBoxRecord& e) {
    e.word = r.U32();
    for (std::string& s : e.names) s = r.Str();
    e.box = r.Box();
}

// A table: entries of a name and a record read over the entry of that name.
template <typename Record, typename ReadRecord>
void ReadTable(CDbReader& r, std::map<std::string, Record>& table, ReadRecord readRecord) {
    // 8 bytes = the name's length word plus at least four bytes of record. A name already in the
    // table is read over that record, so a later duplicate overwrites the fields its version
    // holds.
    const uint32_t n = r.Count(8);
    for (uint32_t i = 0; i < n; ++i) {
        std::string name = r.Str();
        readRecord(r, table[std::move(name)]);
    }
}

// The tables that Read fills, copied so that a failed read changes nothing.
struct CTables {
    std::map<std::string, std::string> environment;
    std::map<std::string, CMeshRecord> meshes;
    std::map<std::string, CNodeRecord> nodes;
    std::map<std::string, CMaterialRecord> materials;
    std::map<std::string, CAnimationRecord> animations;
    std::map<std::string, CCameraRecord> cameras;
    std::map<std::string, CLightRecord> lights;
    std::map<std::string, CExtraParameterRecord> extraParameters;
    std::map<std::string, CExtraBoxRecord> extraBoxes;
};

// Mirror of CDbReader: each value goes out little-endian at its fixed width, and the stream's
// state is left for the caller to check.
class CDbWriter {
public:
    explicit CDbWriter(std::ostream& out) : m_out(out) {}

    void U32(uint32_t v) {
        uint8_t b[4];
        StoreLe32(b, v);
        m_out.write(reinterpret_cast<const char*>(b), 4);
    }
    void U16(uint16_t v) {
        uint8_t b[2];
        StoreLe16(b, v);
        m_out.write(reinterpret_cast<const char*>(b), 2);
    }
    void U8(uint8_t v) { m_out.put(static_cast<char>(v)); }
    void F32(float f) { U32(std::bit_cast<uint32_t>(f)); }
    void Vec3(const C3DVector& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Quat(const CQuaternion& q) {
        F32(q.x);
        F32(q.y);
        F32(q.z);
        F32(q.w);
    }
    void Str(const std::string& s) {
        // The length includes the appended zero, the form the reader's Str expects.
        U32(static_cast<uint32_t>(s.size() + 1));
        m_out.write(s.data(), static_cast<std::streamsize>(s.size()));
        m_out.put('\0');
    }
    void Box(const COrientedBox& b) {
        // The radius is left out; the reader rebuilds it.
        Vec3(b.centre);
        for (int i = 0; i < 3; ++i) {
            Vec3(b.axis[i]);
            F32(b.extent[i]);
        }
    }
    void Raw(const uint8_t* p, size_t n) { m_out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n)); }
    template <typename T, typename WriteOne>
    void List(const std::vector<T>& v, WriteOne writeOne) {
        // Every list is its 32-bit count followed by its elements, the form Count and the list
        // readers expect.
        U32(static_cast<uint32_t>(v.size()));
        for (const T& e : v) writeOne(e);
    }
    void Strings(const std::vector<std::string>& v) {
        List(v, [this](const std::string& s) { Str(s); });
    }
    void U32s(const std::vector<uint32_t>& v) {
        List(v, [this](uint32_t x) { U32(x); });
    }
    void U16s(const std::vector<uint16_t>& v) {
        List(v, [this](uint16_t x) { U16(x); });
    }
    void Bytes(const std::vector<uint8_t>& v) {
        List(v, [this](uint8_t x) { U8(x); });
    }
    void Vec3s(const std::vector<C3DVector>& v) {
        List(v, [this](const C3DVector& x) { Vec3(x); });
    }
    void Pairs(const std::vector<CTexCoord>& v) {
        List(v, [this](const CTexCoord& t) {
            F32(t.u);
            F32(t.v);
        });
    }
    void Planes(const std::vector<CPlane>& v) {
        List(v, [this](const CPlane& p) {
            Vec3(p.normal);
            F32(p.distance);
        });
    }
    void Params(const float (&params)[5]) {
        for (float p : params) F32(p);
    }

private:
    std::ostream& m_out;
};

void WriteMesh(CDbWriter& w, const CMeshRecord& m) {
    // Every record is written in full at the current version, without the lists only older
    // versions hold, and in the order ReadMesh reads a version-18 record. Changing the order on
    // one side breaks the other.
    w.U32(kSceneDatabaseVersion);
    w.Str(m.name);
    w.Str(m.secondName);
    w.Box(m.bounds);
    w.U32(m.vertexCount);
    w.U32(m.faceCount);
    w.U32(m.cornerCount);
    w.Strings(m.materialNames);
    w.Vec3s(m.vertices);
    w.U32s(m.vertexWords);
    w.Bytes(m.faceMaterials);
    w.List(m.recordIntegers, [&w](int32_t x) { w.U32(static_cast<uint32_t>(x)); });
    w.U16s(m.indices);
    w.U32s(m.cornerColours);
    w.Vec3s(m.cornerNormals);
    w.Pairs(m.cornerTexCoords);
    w.Pairs(m.secondTexCoords);
    w.Pairs(m.thirdTexCoords);
    w.U32s(m.extraWords);
    w.U16s(m.extraShorts);
    w.U16s(m.groupFaceCounts);
    w.Strings(m.rigidBoneNames);
    w.Bytes(m.vertexBones);
    w.U16s(m.cornerRenderVertices);
    w.U16s(m.groupRenderVertexCounts);
    w.U16s(m.renderVertexPositions);
    w.U16s(m.renderVertexNormals);
    w.Vec3s(m.normals);
    w.Planes(m.facePlanes);
    w.Planes(m.edgePlanes);
    w.Strings(m.weightedBoneNames);
    w.List(m.vertexWeights, [&w](const CVertexWeights& x) {
        for (int32_t b : x.bone) w.U32(static_cast<uint32_t>(b));
        for (float f : x.weight) w.F32(f);
    });
    for (float f : m.bindMatrix.m) w.F32(f);
    w.U32(m.batchVertexFormat);
    w.U32(m.batchTextureWord);
    w.List(m.batches, [&w](const std::vector<CMeshSubBatch>& group) {
        w.List(group, [&w](const CMeshSubBatch& part) {
            w.List(part.vertices, [&w](const CRawVertexRecord& v) { w.Raw(v.data(), v.size()); });
            w.List(part.indexGroups, [&w](const CMeshIndexGroup& g) {
                w.U32(static_cast<uint32_t>(g.material));
                w.U16s(g.indices);
            });
            w.Strings(part.boneNames);
        });
    });
}

void WriteNode(CDbWriter& w, const CNodeRecord& n) {
    w.U32(kSceneDatabaseVersion);
    w.Str(n.name);
    w.Str(n.user);
    w.Str(n.meshName);
    w.Str(n.parentName);
    w.Quat(n.rotation);
    w.Vec3(n.position);
    w.F32(n.scale);
    w.U32(n.flags);
    w.U32s(n.words);
    w.List(n.pairs, [&w](const std::array<uint8_t, 8>& p) { w.Raw(p.data(), p.size()); });
    w.Strings(n.names);
    w.U16s(n.shorts);
}

void WriteMaterial(CDbWriter& w, const CMaterialRecord& m) {
    w.U32(kSceneDatabaseVersion);
    w.Str(m.name);
    w.Str(m.secondName);
    w.Str(m.textureName);
    for (const std::string& s : m.otherNames) w.Str(s);
    w.U32(m.ambient);
    w.U32(m.diffuse);
    w.U32(m.emissive);
    w.U32(m.specular);
    w.F32(m.power);
    w.F32(m.transparency);
    w.U32(m.flags);
    w.F32(m.lastFloat);
}

void WriteAnimation(CDbWriter& w, const CAnimationRecord& a) {
    w.U32(kSceneDatabaseVersion);
    w.Str(a.name);
    w.Str(a.secondName);
    w.U32(a.frameCount);
    // Values are written once, the form readers expect from version 9 on.
    w.List(a.splineRotationKeys, [&w](const CSplineRotationKey& k) {
        w.U32(k.frame);
        w.Quat(k.value);
        w.Quat(k.tangentIn);
        w.Quat(k.tangentOut);
        w.U32(k.word);
        w.Params(k.params);
    });
    w.List(a.splineScaleKeys, [&w](const CSplineScaleKey& k) {
        w.U32(k.frame);
        w.Vec3(k.value);
        w.Params(k.params);
    });
    w.List(a.splinePositionKeys, [&w](const CSplinePositionKey& k) {
        w.U32(k.frame);
        w.Vec3(k.value);
        w.Vec3(k.tangentIn);
        w.Vec3(k.tangentOut);
        w.Params(k.params);
    });
    w.List(a.morphKeys, [&w](const CMorphKey& k) {
        w.Str(k.target);
        w.U32(k.frame);
        w.Vec3s(k.positions);
        w.Params(k.params);
    });
    w.List(a.events, [&w](const CAnimationEvent& e) {
        w.U32(e.frame);
        w.Str(e.name);
    });
    w.List(a.linearRotationKeys, [&w](const CLinearRotationKey& k) {
        w.U32(k.frame);
        w.Quat(k.value);
    });
    const auto vectorKey = [&w](const CLinearVectorKey& k) {
        w.U32(k.frame);
        w.Vec3(k.value);
    };
    w.List(a.linearScaleKeys, vectorKey);
    w.List(a.linearPositionKeys, vectorKey);
}

void WriteCamera(CDbWriter& w, const CCameraRecord& c) {
    w.Str(c.name);
    w.Str(c.secondName);
    w.Quat(c.rotation);
    w.Vec3(c.position);
    w.F32(c.fieldOfView);
    w.F32(c.nearDistance);
    w.F32(c.farDistance);
    w.U32(c.value);
}

void WriteLight(CDbWriter& w, const CLightRecord& l) {
    w.Str(l.name);
    w.Str(l.secondName);
    w.Quat(l.rotation);
    w.Vec3(l.position);
    w.U32(l.ambient);
    w.U32(l.diffuse);
    w.U32(l.specular);
    w.F32(l.range);
    w.F32(l.attenuation0);
    w.F32(l.attenuation1);
    w.F32(l.coneAngle);
    w.F32(l.intensity);
    w.U32(l.flags);
}

void WriteExtraParameter(CDbWriter& w, const CExtraParameterRecord& e) {
    w.U32(kSceneDatabaseVersion);
    for (const std::string& s : e.names) w.Str(s);
    w.U32(e.firstWord);
    for (float f : e.floats) w.F32(f);
    w.U32(e.secondWord);
    w.F32(e.lastFloat);
}

void WriteExtraBox(CDbWriter& w, const CExtraBoxRecord& e) {
    w.U32(e.word);
    for (const std::string& s : e.names) w.Str(s);
    w.Box(e.box);
}

template <typename Record, typename WriteRecord>
void WriteTable(CDbWriter& w, const std::map<std::string, Record>& table, WriteRecord writeRecord) {
    w.U32(static_cast<uint32_t>(table.size()));
    for (const auto& [name, record] : table) {
        w.Str(name);
        writeRecord(w, record);
    }
}

}  // namespace

void CSceneDatabase::Read(std::istream& in, CSceneDatabase& database) {
    try {
        CDbReader r(in);
        // Any first word is accepted.
        r.U32();  // signature, not checked
        const uint32_t v = r.U32();
        // Versions up to the current one are accepted, including 0, which has no tables.
        if (v > kSceneDatabaseVersion) throw CReadFailure{"version inconnue"};

        // The reads fill copies of the database's tables. They are moved back only after the whole
        // file has been read, so a failure part way leaves the database unchanged.
        CTables t{database.environment, database.meshes,    database.nodes,
                  database.materials,   database.animations, database.cameras,
                  database.lights,      database.extraParameters, database.extraBoxes};
        // Tables appear in a fixed order, each from the file version that introduced it.
        if (v >= 1) {
            ReadTable(r, t.environment, [](CDbReader& rr, std::string& value) { value = rr.Str(); });
            ReadTable(r, t.meshes, ReadMesh);
            ReadTable(r, t.nodes, ReadNode);
            ReadTable(r, t.materials, ReadMaterial);
            ReadTable(r, t.animations, ReadAnimation);
        }
        if (v >= 2) {
            ReadTable(r, t.cameras, ReadCamera);
            ReadTable(r, t.lights, ReadLight);
        }
        if (v > 2 && v < 9) {
            // Versions 3 to 8 hold one more table, of names with 4-byte lists, which is read and
            // discarded.
            const uint32_t n = r.Count(8);
            for (uint32_t i = 0; i < n; ++i) {
                r.Str();
                r.SkipList(4);
            }
        }
        if (v > 11) ReadTable(r, t.extraParameters, ReadExtraParameter);
        if (v > 13) ReadTable(r, t.extraBoxes, ReadExtraBox);

        database.version = v;
        database.environment = std::move(t.environment);
        database.meshes = std::move(t.meshes);
        database.nodes = std::move(t.nodes);
        database.materials = std::move(t.materials);
        database.animations = std::move(t.animations);
        database.cameras = std::move(t.cameras);
        database.lights = std::move(t.lights);
        database.extraParameters = std::move(t.extraParameters);
        database.extraBoxes = std::move(t.extraBoxes);
    } catch (const CReadFailure& failure) {
        // Only CReadFailure is turned into the logged public error; any other exception passes
        // through without the log line.
        LogMessage("Erreur( CSceneDatabase \\ Read ) : fichier .db invalide, %s !", failure.reason);
        throw Halvane::CException(kInvalidDatabaseMessage);
    }
}

void CSceneDatabase::Save(std::ostream& out) const {
    CDbWriter w(out);
    w.U32(kSceneDatabaseSignature);
    w.U32(kSceneDatabaseVersion);
    // The table order matches what Read takes for the current version. The discarded table is
    // absent, since it exists only before version 9.
    WriteTable(w, environment, [](CDbWriter& ww, const std::string& value) { ww.Str(value); });
    WriteTable(w, meshes, WriteMesh);
    WriteTable(w, nodes, WriteNode);
    WriteTable(w, materials, WriteMaterial);
    WriteTable(w, animations, WriteAnimation);
    WriteTable(w, cameras, WriteCamera);
    WriteTable(w, lights, WriteLight);
    WriteTable(w, extraParameters, WriteExtraParameter);
    WriteTable(w, extraBoxes, WriteExtraBox);
}
