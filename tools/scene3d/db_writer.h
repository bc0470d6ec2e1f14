// A writer of ".db" scene database files in any file version and any record
// version, for tests and sample data: the older forms that the engine only
// reads are produced here, with their legacy lists filled with filler values
// that a reader must skip.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene3d/records.h"

namespace tools {

// What a database file holds, table by table. Entries are written in the
// order given, so a name may appear twice.
struct CDbContent {
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::pair<std::string, CMeshRecord>> meshes;
    std::vector<std::pair<std::string, CNodeRecord>> nodes;
    std::vector<std::pair<std::string, CMaterialRecord>> materials;
    std::vector<std::pair<std::string, CAnimationRecord>> animations;
    std::vector<std::pair<std::string, CCameraRecord>> cameras;
    std::vector<std::pair<std::string, CLightRecord>> lights;
    // The table of files 3 to 8: a name and a list of 32-bit values.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> legacy;
    std::vector<std::pair<std::string, CExtraParameterRecord>> extraParameters;
    std::vector<std::pair<std::string, CExtraBoxRecord>> extraBoxes;
};

class CDbFileWriter {
public:
    std::vector<uint8_t>& Bytes() { return m_bytes; }

    void U32(uint32_t v);
    void U16(uint16_t v);
    void U8(uint8_t v);
    void F32(float f);
    void Vec3(const C3DVector& v);
    void Quat(const CQuaternion& q);
    // n = length + 1, the characters and a zero byte.
    void Str(const std::string& s);
    // n as given, then the bytes as given.
    void RawStr(uint32_t n, const std::string& bytes);
    void Box(const COrientedBox& box);

    // Records in the form of a record version. A mesh older than 6 stores
    // face normals: those of its face planes.
    void Mesh(const CMeshRecord& m, uint32_t recordVersion);
    void Node(const CNodeRecord& n, uint32_t recordVersion);
    void Material(const CMaterialRecord& m, uint32_t recordVersion);
    void Animation(const CAnimationRecord& a, uint32_t recordVersion);
    void Camera(const CCameraRecord& c);
    void Light(const CLightRecord& l);
    void ExtraParameter(const CExtraParameterRecord& e, uint32_t recordVersion);
    void ExtraBox(const CExtraBoxRecord& e);

private:
    std::vector<uint8_t> m_bytes;
};

// A whole file: signature, version and the tables that the file version
// has, every versioned record in the given record version.
std::vector<uint8_t> WriteDbFile(const CDbContent& content, uint32_t fileVersion, uint32_t recordVersion,
                                 uint32_t signature = 255);

// Sample content: every kind of record, with names and values a test can
// compare field by field.
CDbContent SampleDbContent();

// A floor: a square of half size `half` in the plane y = 0 of its node, two
// faces of the one material.
CMeshRecord FlatMesh(const std::string& name, float half, const std::string& material);
// A node of the hierarchy showing a mesh (none when empty) under a parent
// (a root when empty), in its pose.
CNodeRecord NodeRecord(const std::string& name, const std::string& mesh, const std::string& parent,
                       const C3DVector& position, const CQuaternion& rotation = CQuaternion());
// A camera at a place, looking along +z, with its field of view (radians)
// and its near and far distances.
CCameraRecord CameraRecord(const std::string& name, const C3DVector& position, float fieldOfView, float nearDistance,
                           float farDistance);

}  // namespace tools
