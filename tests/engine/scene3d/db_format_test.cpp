// The ".db" byte layout: every record kind in every form the reader takes,
// the writer's newest form, and files that are short or damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <streambuf>

#include "engine/base/exception.h"
#include "engine/scene3d/scene_database.h"
#include "tests/engine/scene3d/test_util.h"
#include "tools/scene3d/db_writer.h"

using namespace scene3d_test;

// These compare exactly. The stored values must come back bit for bit, so no tolerance is used.
// The vector checks with EXPECT_EQ below rely on these operators.
bool operator==(const CTexCoord& a, const CTexCoord& b) { return a.u == b.u && a.v == b.v; }
bool operator==(const CPlane& a, const CPlane& b) { return a.normal == b.normal && a.distance == b.distance; }
// Compares the bone and weight arrays byte by byte. A weight of -0 therefore differs from 0, and a
// NaN matches the same NaN.
bool operator==(const CVertexWeights& a, const CVertexWeights& b) {
    return std::memcmp(a.bone, b.bone, sizeof a.bone) == 0 && std::memcmp(a.weight, b.weight, sizeof a.weight) == 0;
}
bool operator==(const CMeshIndexGroup& a, const CMeshIndexGroup& b) {
    return a.material == b.material && a.indices == b.indices;
}
bool operator==(const CMeshSubBatch& a, const CMeshSubBatch& b) {
    return a.vertices == b.vertices && a.indexGroups == b.indexGroups && a.boneNames == b.boneNames;
}

namespace {

// Centre, axes and extents are compared exactly. The radius is checked against the length of the
// expected extents, so extents (3, 4, 0) need a radius of 5. FLOAT_EQ is used there because the
// square root can round.
void ExpectBox(const COrientedBox& a, const COrientedBox& e) {
    EXPECT_EQ(a.centre, e.centre);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.axis[i], e.axis[i]);
        EXPECT_EQ(a.extent[i], e.extent[i]);
    }
    EXPECT_FLOAT_EQ(a.radius, std::sqrt(e.extent[0] * e.extent[0] + e.extent[1] * e.extent[1] + e.extent[2] * e.extent[2]));
}

// Compares every field except version and flags. Callers check those two on their own, because
// they depend on the record version that was read.
void ExpectMesh(const CMeshRecord& a, const CMeshRecord& e) {
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.secondName, e.secondName);
    ExpectBox(a.bounds, e.bounds);
    EXPECT_EQ(a.vertexCount, e.vertexCount);
    EXPECT_EQ(a.faceCount, e.faceCount);
    EXPECT_EQ(a.cornerCount, e.cornerCount);
    EXPECT_EQ(a.materialNames, e.materialNames);
    EXPECT_EQ(a.vertices, e.vertices);
    EXPECT_EQ(a.vertexWords, e.vertexWords);
    EXPECT_EQ(a.faceMaterials, e.faceMaterials);
    EXPECT_EQ(a.recordIntegers, e.recordIntegers);
    EXPECT_EQ(a.indices, e.indices);
    EXPECT_EQ(a.cornerColours, e.cornerColours);
    EXPECT_EQ(a.cornerNormals, e.cornerNormals);
    EXPECT_EQ(a.cornerTexCoords, e.cornerTexCoords);
    EXPECT_EQ(a.secondTexCoords, e.secondTexCoords);
    EXPECT_EQ(a.thirdTexCoords, e.thirdTexCoords);
    EXPECT_EQ(a.extraWords, e.extraWords);
    EXPECT_EQ(a.extraShorts, e.extraShorts);
    EXPECT_EQ(a.groupFaceCounts, e.groupFaceCounts);
    EXPECT_EQ(a.rigidBoneNames, e.rigidBoneNames);
    EXPECT_EQ(a.vertexBones, e.vertexBones);
    EXPECT_EQ(a.cornerRenderVertices, e.cornerRenderVertices);
    EXPECT_EQ(a.groupRenderVertexCounts, e.groupRenderVertexCounts);
    EXPECT_EQ(a.renderVertexPositions, e.renderVertexPositions);
    EXPECT_EQ(a.renderVertexNormals, e.renderVertexNormals);
    EXPECT_EQ(a.normals, e.normals);
    EXPECT_EQ(a.facePlanes, e.facePlanes);
    EXPECT_EQ(a.edgePlanes, e.edgePlanes);
    EXPECT_EQ(a.weightedBoneNames, e.weightedBoneNames);
    EXPECT_EQ(a.vertexWeights, e.vertexWeights);
    // Compared byte by byte, which covers all sixteen floats in one check.
    EXPECT_EQ(0, std::memcmp(a.bindMatrix.m, e.bindMatrix.m, sizeof a.bindMatrix.m));
    EXPECT_EQ(a.batchVertexFormat, e.batchVertexFormat);
    EXPECT_EQ(a.batchTextureWord, e.batchTextureWord);
    EXPECT_EQ(a.batches, e.batches);
}

void ExpectNode(const CNodeRecord& a, const CNodeRecord& e) {
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.user, e.user);
    EXPECT_EQ(a.meshName, e.meshName);
    EXPECT_EQ(a.parentName, e.parentName);
    EXPECT_EQ(a.rotation, e.rotation);
    EXPECT_EQ(a.position, e.position);
    EXPECT_EQ(a.scale, e.scale);
    EXPECT_EQ(a.flags, e.flags);
    EXPECT_EQ(a.words, e.words);
    EXPECT_EQ(a.pairs, e.pairs);
    EXPECT_EQ(a.names, e.names);
    EXPECT_EQ(a.shorts, e.shorts);
}

void ExpectMaterial(const CMaterialRecord& a, const CMaterialRecord& e) {
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.secondName, e.secondName);
    EXPECT_EQ(a.textureName, e.textureName);
    EXPECT_EQ(a.otherNames, e.otherNames);
    EXPECT_EQ(a.diffuse, e.diffuse);
    EXPECT_EQ(a.ambient, e.ambient);
    EXPECT_EQ(a.emissive, e.emissive);
    EXPECT_EQ(a.specular, e.specular);
    EXPECT_EQ(a.power, e.power);
    EXPECT_EQ(a.transparency, e.transparency);
    EXPECT_EQ(a.flags, e.flags);
    EXPECT_EQ(a.lastFloat, e.lastFloat);
}

// Checks all five parameters exactly.
void ExpectParams(const float (&a)[5], const float (&e)[5]) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], e[i]);
}

// Spline keys compare whole; the linear lists and events only when the
// record version has them.
void ExpectAnimation(const CAnimationRecord& a, const CAnimationRecord& e, uint32_t R) {
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.secondName, e.secondName);
    EXPECT_EQ(a.frameCount, e.frameCount);
    // ASSERT stops the helper before the loop can index past the shorter list. The ASSERT leaves
    // only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_EQ(a.splineRotationKeys.size(), e.splineRotationKeys.size());
    for (size_t i = 0; i < a.splineRotationKeys.size(); ++i) {
        const auto& x = a.splineRotationKeys[i];
        const auto& y = e.splineRotationKeys[i];
        EXPECT_EQ(x.frame, y.frame);
        EXPECT_EQ(x.value, y.value);
        EXPECT_EQ(x.tangentIn, y.tangentIn);
        EXPECT_EQ(x.tangentOut, y.tangentOut);
        EXPECT_EQ(x.word, y.word);
        ExpectParams(x.params, y.params);
    }
    ASSERT_EQ(a.splineScaleKeys.size(), e.splineScaleKeys.size());
    for (size_t i = 0; i < a.splineScaleKeys.size(); ++i) {
        EXPECT_EQ(a.splineScaleKeys[i].frame, e.splineScaleKeys[i].frame);
        EXPECT_EQ(a.splineScaleKeys[i].value, e.splineScaleKeys[i].value);
        ExpectParams(a.splineScaleKeys[i].params, e.splineScaleKeys[i].params);
    }
    ASSERT_EQ(a.splinePositionKeys.size(), e.splinePositionKeys.size());
    for (size_t i = 0; i < a.splinePositionKeys.size(); ++i) {
        const auto& x = a.splinePositionKeys[i];
        const auto& y = e.splinePositionKeys[i];
        EXPECT_EQ(x.frame, y.frame);
        EXPECT_EQ(x.value, y.value);
        EXPECT_EQ(x.tangentIn, y.tangentIn);
        EXPECT_EQ(x.tangentOut, y.tangentOut);
        ExpectParams(x.params, y.params);
    }
    ASSERT_EQ(a.morphKeys.size(), e.morphKeys.size());
    for (size_t i = 0; i < a.morphKeys.size(); ++i) {
        EXPECT_EQ(a.morphKeys[i].target, e.morphKeys[i].target);
        EXPECT_EQ(a.morphKeys[i].frame, e.morphKeys[i].frame);
        EXPECT_EQ(a.morphKeys[i].positions, e.morphKeys[i].positions);
    }
    // Events are read only from record version 4 on. Older forms must come back with none,
    // whatever the source held.
    EXPECT_EQ(a.events.size(), R >= 4 ? e.events.size() : 0u);
    // Compares each event only when the counts agree, since a count mismatch was already reported
    // on the line above.
    if (R >= 4 && a.events.size() == e.events.size())
        for (size_t i = 0; i < a.events.size(); ++i) {
            EXPECT_EQ(a.events[i].frame, e.events[i].frame);
            EXPECT_EQ(a.events[i].name, e.events[i].name);
        }
    // Linear keys exist from record version 11. For position keys both frame and value are
    // checked. For rotation and scale keys only the values are checked.
    if (R >= 11) {
        ASSERT_EQ(a.linearRotationKeys.size(), e.linearRotationKeys.size());
        ASSERT_EQ(a.linearScaleKeys.size(), e.linearScaleKeys.size());
        ASSERT_EQ(a.linearPositionKeys.size(), e.linearPositionKeys.size());
        for (size_t i = 0; i < a.linearPositionKeys.size(); ++i) {
            EXPECT_EQ(a.linearPositionKeys[i].frame, e.linearPositionKeys[i].frame);
            EXPECT_EQ(a.linearPositionKeys[i].value, e.linearPositionKeys[i].value);
        }
        for (size_t i = 0; i < a.linearRotationKeys.size(); ++i)
            EXPECT_EQ(a.linearRotationKeys[i].value, e.linearRotationKeys[i].value);
        for (size_t i = 0; i < a.linearScaleKeys.size(); ++i)
            EXPECT_EQ(a.linearScaleKeys[i].value, e.linearScaleKeys[i].value);
    } else {
        // Below version 11 all three linear lists must be empty.
        EXPECT_TRUE(a.linearRotationKeys.empty() && a.linearScaleKeys.empty() && a.linearPositionKeys.empty());
    }
}

void ExpectCamera(const CCameraRecord& a, const CCameraRecord& e) {
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.secondName, e.secondName);
    EXPECT_EQ(a.rotation, e.rotation);
    EXPECT_EQ(a.position, e.position);
    EXPECT_EQ(a.fieldOfView, e.fieldOfView);
    EXPECT_EQ(a.nearDistance, e.nearDistance);
    EXPECT_EQ(a.farDistance, e.farDistance);
    EXPECT_EQ(a.value, e.value);
}

void ExpectLight(const CLightRecord& a, const CLightRecord& e) {
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.rotation, e.rotation);
    EXPECT_EQ(a.position, e.position);
    EXPECT_EQ(a.ambient, e.ambient);
    EXPECT_EQ(a.diffuse, e.diffuse);
    EXPECT_EQ(a.specular, e.specular);
    EXPECT_EQ(a.range, e.range);
    EXPECT_EQ(a.attenuation0, e.attenuation0);
    EXPECT_EQ(a.attenuation1, e.attenuation1);
    EXPECT_EQ(a.coneAngle, e.coneAngle);
    EXPECT_EQ(a.intensity, e.intensity);
    EXPECT_EQ(a.flags, e.flags);
}

// std::map iterates in key order, so the names come out sorted. That lets tests compare table
// contents against a fixed list.
template <typename Record>
std::vector<std::string> Names(const std::map<std::string, Record>& table) {
    std::vector<std::string> out;
    for (const auto& entry : table) out.push_back(entry.first);
    return out;
}

// Reads through the public Load, not the static Read that the damage tests call.
void LoadBytes(CSceneDatabase& db, const std::vector<uint8_t>& bytes) {
    std::istringstream in = AsStream(bytes);
    db.Load(in);
}

TEST(SceneDatabaseFormat, NewestFormRoundTripsEveryRecordKind) {
    tools::CDbContent content = tools::SampleDbContent();
    // The sample holds Root, Child, Bone. Swapping the first and third gives Bone, Child, Root.
    // That matches the order Save writes, which the byte comparison at the end needs.
    std::swap(content.nodes[0], content.nodes[2]);  // in name order, as saving writes them
    const std::vector<uint8_t> file = tools::WriteDbFile(content, 18, 18);
    CSceneDatabase db;
    LoadBytes(db, file);

    EXPECT_EQ(db.version, 18u);
    EXPECT_EQ(db.environment, (std::map<std::string, std::string>{{"author", "tests"}, {"unit", "cm"}}));
    // Both meshes came back, listed in key order.
    ASSERT_EQ(Names(db.meshes), (std::vector<std::string>{"Quad", "Wall"}));
    for (const auto& [name, record] : content.meshes) {
        const CMeshRecord& m = db.meshes.at(name);
        ExpectMesh(m, record);
        EXPECT_EQ(m.version, 18u);
        // A mesh read at record version 18 carries the bind matrix flag.
        EXPECT_EQ(m.flags, CMeshRecord::kMeshHasBindMatrix);
    }
    ASSERT_EQ(Names(db.nodes), (std::vector<std::string>{"Bone", "Child", "Root"}));
    for (const auto& [name, record] : content.nodes) ExpectNode(db.nodes.at(name), record);
    ExpectMaterial(db.materials.at("Wood"), content.materials[0].second);
    ASSERT_NO_FATAL_FAILURE(ExpectAnimation(db.animations.at("Child"), content.animations[0].second, 18));
    ExpectCamera(db.cameras.at("Cam"), content.cameras[0].second);
    ExpectLight(db.lights.at("Sun"), content.lights[0].second);
    // These fields are checked one by one against fixed numbers rather than against the sample.
    const CExtraParameterRecord& extra = db.extraParameters.at("Extra");
    EXPECT_EQ(extra.names, content.extraParameters[0].second.names);
    EXPECT_EQ(extra.firstWord, 4u);
    EXPECT_EQ(extra.floats[3], 3.5f);
    EXPECT_EQ(extra.secondWord, 8u);
    EXPECT_EQ(extra.lastFloat, 0.125f);
    const CExtraBoxRecord& box = db.extraBoxes.at("EBox");
    EXPECT_EQ(box.word, 6u);
    EXPECT_EQ(box.names, content.extraBoxes[0].second.names);
    ExpectBox(box.box, content.extraBoxes[0].second.box);

    // Saving gives back the very bytes of the newest form.
    std::ostringstream out(std::ios::out | std::ios::binary);
    db.Save(out);
    // Any difference in bytes fails, including record order and the written version numbers.
    EXPECT_TRUE(out.str() == AsString(file));
}

// Older file and record versions: the same content read from each form.
struct VersionCase {
    // File version, which decides which tables the file contains.
    uint32_t file;
    // Record version, which decides the layout of each record inside it.
    uint32_t record;
};

class SceneDatabaseVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SceneDatabaseVersions, OlderFormsReadIntoTheCurrentOne) {
    // V is the file version and R is the record version.
    const auto [V, R] = GetParam();
    const tools::CDbContent content = tools::SampleDbContent();
    CSceneDatabase db;
    LoadBytes(db, tools::WriteDbFile(content, V, R));
    EXPECT_EQ(db.version, V);
    ASSERT_EQ(db.meshes.size(), 2u);
    ASSERT_EQ(db.nodes.size(), 3u);

    const CMeshRecord& quad = db.meshes.at("Quad");
    const CMeshRecord& expected = content.meshes[0].second;
    // Each mesh remembers the record version it was read from.
    EXPECT_EQ(quad.version, R);
    EXPECT_EQ(quad.vertices, expected.vertices);
    EXPECT_EQ(quad.indices, expected.indices);
    EXPECT_EQ(quad.cornerTexCoords, expected.cornerTexCoords);
    EXPECT_EQ(quad.extraWords, expected.extraWords);
    // Face planes are stored from 6 on and computed from face normals before.
    EXPECT_EQ(quad.facePlanes, expected.facePlanes);
    // Each count shows the record version from which the part is stored. For example, R = 12 gives
    // four vertex weights and R = 11 gives none.
    EXPECT_EQ(quad.edgePlanes.size(), R >= 6 ? 6u : 0u);
    EXPECT_EQ(quad.groupFaceCounts.size(), R >= 4 ? 1u : 0u);
    EXPECT_EQ(quad.normals.size(), R >= 4 ? 1u : 0u);
    EXPECT_EQ(quad.vertexWeights.size(), R >= 12 ? 4u : 0u);
    // The bind matrix flag is set only from record version 17 on.
    EXPECT_EQ(quad.flags, R >= 17 ? CMeshRecord::kMeshHasBindMatrix : 0);
    EXPECT_EQ(quad.batches.size(), R >= 18 ? 1u : 0u);

    const CNodeRecord& bone = db.nodes.at("Bone");
    EXPECT_EQ(bone.user, "skeleton");
    // Node flags exist from record version 7, node words from 9 and node names from 10. Earlier
    // forms read as 0 or empty.
    EXPECT_EQ(bone.flags, R >= 7 ? 1u : 0u);
    EXPECT_EQ(db.nodes.at("Root").words.size(), R >= 9 ? 2u : 0u);
    EXPECT_EQ(db.nodes.at("Root").names.size(), R >= 10 ? 1u : 0u);
    EXPECT_EQ(db.nodes.at("Child").scale, 2.0f);

    // Before record version 4 the material's last float is absent and reads as 1.0 instead of the
    // stored 0.5.
    EXPECT_EQ(db.materials.at("Wood").lastFloat, R >= 4 ? 0.5f : 1.0f);
    EXPECT_EQ(db.materials.at("Wood").transparency, 0.25f);
    ASSERT_NO_FATAL_FAILURE(ExpectAnimation(db.animations.at("Child"), content.animations[0].second, R));

    // Cameras and lights appear from file version 2, extra parameters from 12 and extra boxes from
    // 14.
    EXPECT_EQ(db.cameras.size(), V >= 2 ? 1u : 0u);
    EXPECT_EQ(db.lights.size(), V >= 2 ? 1u : 0u);
    EXPECT_EQ(db.extraParameters.size(), V >= 12 ? 1u : 0u);
    EXPECT_EQ(db.extraBoxes.size(), V >= 14 ? 1u : 0u);
    if (V >= 12) {
        // The extra parameter's last float is stored from record version 15. Before that it reads
        // as 0.
        EXPECT_EQ(db.extraParameters.at("Extra").lastFloat, R >= 15 ? 0.125f : 0.0f);
    }

    // Saved and read back: the newest form throughout.
    std::ostringstream out(std::ios::out | std::ios::binary);
    // Save always writes file and record version 18, so even a version 1 source comes back in the
    // newest form.
    db.Save(out);
    CSceneDatabase again;
    std::istringstream in(out.str());
    again.Load(in);
    EXPECT_EQ(again.version, 18u);
    for (const auto& [name, mesh] : again.meshes) {
        EXPECT_EQ(mesh.version, 18u);
        EXPECT_EQ(mesh.flags, CMeshRecord::kMeshHasBindMatrix);
        // Compared against the first load, not the sample, so every value upgraded on reading must
        // survive the save.
        ExpectMesh(mesh, db.meshes.at(name));
    }
    for (const auto& [name, node] : again.nodes) ExpectNode(node, db.nodes.at(name));
    ASSERT_NO_FATAL_FAILURE(ExpectAnimation(again.animations.at("Child"), db.animations.at("Child"), 18));
}

// Most cases pair equal versions. Some pair a record version below the file version, and {9, 10}
// has the record version above it.
INSTANTIATE_TEST_SUITE_P(Forms, SceneDatabaseVersions,
                         ::testing::Values(VersionCase{18, 18}, VersionCase{18, 17}, VersionCase{15, 15},
                                           VersionCase{14, 12}, VersionCase{12, 11}, VersionCase{9, 10},
                                           VersionCase{8, 9}, VersionCase{8, 8}, VersionCase{7, 7},
                                           VersionCase{6, 6}, VersionCase{5, 5}, VersionCase{4, 4},
                                           VersionCase{3, 3}, VersionCase{2, 2}, VersionCase{1, 1}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                             // Builds a test name from both versions, for example "V14R12".
                             return "V" + std::to_string(info.param.file) + "R" + std::to_string(info.param.record);
                         });

// The same animation is written at record versions 8 and 9, so only the spline key layout differs
// between the two outputs.
TEST(SceneDatabaseFormat, SplineKeysShrinkFromRecordVersionNineWithTheSameKeys) {
    tools::CDbFileWriter w8, w9;
    const CAnimationRecord animation = tools::SampleDbContent().animations[0].second;
    w8.Animation(animation, 8);
    w9.Animation(animation, 9);
    // Two rotation keys (16 bytes each), one scale key (12) and three position keys (12 each).
    const size_t perKeySaving = 2 * 16 + 1 * 12 + 3 * 12;
    // Six keys in all: 2 × 16 + 12 + 3 × 12 = 80 bytes fewer at version 9.
    EXPECT_EQ(w8.Bytes().size() - w9.Bytes().size(), perKeySaving);
}

// A hand-made file at file version 1 whose environment holds three pairs, each testing how a
// string ends.
TEST(SceneDatabaseFormat, StringsEndAtTheirFirstZeroAndTheirCountedBytes) {
    tools::CDbFileWriter w;
    w.U32(255);
    w.U32(1);
    w.U32(3);  // environment entries
    // Count 1 whose only byte is zero, so the name reads as "".
    w.RawStr(1, std::string(1, '\0'));
    w.Str("empty-value-follows");
    w.Str("early");
    // Six counted bytes. Reading stops at the first zero, which gives "ab".
    w.RawStr(6, std::string("ab\0cd\0", 6));
    w.Str("no-zero");
    // Three bytes with no zero, so all three are kept: "xyz".
    w.RawStr(3, "xyz");
    // A version 1 file has only these four tables. Cameras and lights begin at file version 2.
    for (int i = 0; i < 4; ++i) w.U32(0);  // meshes, nodes, materials, animations
    CSceneDatabase db;
    LoadBytes(db, w.Bytes());
    EXPECT_EQ(db.environment, (std::map<std::string, std::string>{
                                  {"", "empty-value-follows"}, {"early", "ab"}, {"no-zero", "xyz"}}));
}

// A file version of 0 loads as empty. Bytes after a complete file are ignored.
TEST(SceneDatabaseFormat, VersionZeroIsEmptyAndTrailingBytesAreIgnored) {
    CSceneDatabase db;
    // Only the leading word and a version of 0, with no tables after them.
    LoadBytes(db, {0xFF, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(db.version, 0u);
    EXPECT_TRUE(db.meshes.empty() && db.environment.empty() && db.cameras.empty());

    std::vector<uint8_t> file = tools::WriteDbFile(tools::SampleDbContent(), 18, 18, 0x12345678);
    // Five extra bytes after a complete file. Loading must still succeed.
    file.insert(file.end(), {1, 2, 3, 4, 5});
    LoadBytes(db, file);
    EXPECT_EQ(db.meshes.size(), 2u);
    EXPECT_EQ(db.extraBoxes.size(), 1u);
}

// When a name appears twice in a table, the second record replaces the first one whole. The table
// keeps a single entry.
TEST(SceneDatabaseFormat, LaterEntryOfTheSameNameReadsOverTheFirst) {
    tools::CDbContent content = tools::SampleDbContent();
    CMaterialRecord second = content.materials[0].second;
    second.textureName = "stone.tga";
    // Every other name is replaced, which shows the record is not merged with the first one.
    second.otherNames = {"only", "", "", ""};
    content.materials.push_back({"Wood", second});
    CNodeRecord root2 = content.nodes[0].second;
    root2.words = {42};
    content.nodes.push_back({"Root", root2});
    CSceneDatabase db;
    LoadBytes(db, tools::WriteDbFile(content, 18, 18));
    ASSERT_EQ(db.materials.size(), 1u);
    EXPECT_EQ(db.materials.at("Wood").textureName, "stone.tga");
    EXPECT_EQ(db.materials.at("Wood").otherNames[0], "only");
    EXPECT_EQ(db.nodes.at("Root").words, std::vector<uint32_t>{42});
}

// Written at record version 12 with weighted bone names. On reading, those names also replace the
// rigid ones. Wall has no weighted names, so it keeps its rigid "Bone".
TEST(SceneDatabaseFormat, NewerBoneNamesReplaceTheOlderOnes) {
    tools::CDbContent content = tools::SampleDbContent();
    content.meshes[0].second.weightedBoneNames = {"Hip", "Knee"};
    CSceneDatabase db;
    LoadBytes(db, tools::WriteDbFile(content, 18, 12));
    EXPECT_EQ(db.meshes.at("Quad").rigidBoneNames, (std::vector<std::string>{"Hip", "Knee"}));
    EXPECT_EQ(db.meshes.at("Quad").weightedBoneNames, (std::vector<std::string>{"Hip", "Knee"}));
    EXPECT_EQ(db.meshes.at("Wall").rigidBoneNames, std::vector<std::string>{"Bone"});
}

// Record version 5 stores no face planes. The reader rebuilds them from the face normals, with the
// distance taken through the first corner.
TEST(SceneDatabaseFormat, OldMeshPlanesPassThroughTheFirstCorner) {
    tools::CDbContent content;
    CMeshRecord m = tools::SampleDbContent().meshes[0].second;
    // All corners lie at z = 2. A normal of (0, 0, 1) therefore gives a distance of 2, and (0, 0,
    // -1) gives -2. The stored 99 is not part of this form.
    for (C3DVector& v : m.vertices) v.z = 2.0f;
    m.facePlanes = {CPlane{C3DVector(0, 0, 1), 99}, CPlane{C3DVector(0, 0, -1), 99}};
    content.meshes = {{"M", m}};
    CSceneDatabase db;
    LoadBytes(db, tools::WriteDbFile(content, 5, 5));
    const CMeshRecord& read = db.meshes.at("M");
    ASSERT_EQ(read.facePlanes.size(), 2u);
    EXPECT_EQ(read.facePlanes[0].distance, 2.0f);
    EXPECT_EQ(read.facePlanes[1].normal, C3DVector(0, 0, -1));
    EXPECT_EQ(read.facePlanes[1].distance, -2.0f);
    EXPECT_TRUE(read.edgePlanes.empty());
}

// A stream that cannot seek, so the reader cannot know how much is left.
class CForwardOnlyBuf : public std::streambuf {
public:
    // Only the get area is set. The seek functions keep the std::streambuf defaults, which report
    // failure, so the reader cannot find the stream's length.
    explicit CForwardOnlyBuf(std::string data) : m_data(std::move(data)) {
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

private:
    std::string m_data;
};

// Each damaged input must raise one exception and log exactly one line. It must also leave the
// database as it was, apart from any tables the failed read emptied.
TEST(SceneDatabaseFormat, DamagedFilesRaiseTheErrorWithOneLogLineAndChangeNothing) {
    const std::vector<uint8_t> good = tools::WriteDbFile(tools::SampleDbContent(), 18, 18);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool forwardOnly;
    };
    std::vector<Case> cases;
    // File version 19 is one above the newest form, 18, and is rejected even though bytes follow
    // it.
    cases.push_back({"version 19", {0xFF, 0, 0, 0, 19, 0, 0, 0, 1, 2, 3, 4}, false});
    cases.push_back({"version only", {0xFF, 0, 0}, false});
    // Bytes 8 to 11 hold the environment count, directly after the two leading words. Setting all
    // four to 0xFF asks for 4294967295 entries.
    std::vector<uint8_t> hugeCount = tools::WriteDbFile(tools::CDbContent(), 18, 18);
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = 0xFF;  // environment entries
    cases.push_back({"huge table count", hugeCount, false});
    cases.push_back({"huge table count, forward only", hugeCount, true});
    // A string length past the end, seekable and not.
    std::vector<uint8_t> longString = tools::WriteDbFile(tools::SampleDbContent(), 18, 18);
    // Bytes 12 to 15 hold the first environment name's length. Written little-endian, as the
    // version is in the case above, they give 0x7FFFFFF0, about 2.1 billion bytes.
    longString[12] = 0xF0;  // the first environment name's length
    longString[13] = 0xFF;
    longString[14] = 0xFF;
    longString[15] = 0x7F;
    cases.push_back({"long string", longString, false});
    cases.push_back({"long string, forward only", longString, true});
    tools::CDbContent oldMesh;
    CMeshRecord few = tools::SampleDbContent().meshes[0].second;
    // Written at record version 5, where planes are built from normals. The file then holds one
    // face more than it has normals for.
    few.faceCount = 3;  // one more than the stored normals
    oldMesh.meshes = {{"M", few}};
    cases.push_back({"old mesh short of normals", tools::WriteDbFile(oldMesh, 5, 5), false});
    // Drops the last byte, half the file, everything after byte 9, and everything after byte 20.
    for (size_t cut : {good.size() - 1, good.size() / 2, size_t{9}, size_t{20}})
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut), false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSceneDatabase db;
        // Marks the database so the test can see what a failed read keeps: the version and this
        // box entry.
        db.extraBoxes["kept"] = CExtraBoxRecord();
        db.version = 7;
        // Collects every line logged during the read, so the test can count them.
        LogCapture log;
        try {
            if (c.forwardOnly) {
                CForwardOnlyBuf buf(AsString(c.bytes));
                std::istream in(&buf);
                CSceneDatabase::Read(in, db);
            } else {
                std::istringstream in = AsStream(c.bytes);
                CSceneDatabase::Read(in, db);
            }
            // Reached only when Read returned without throwing.
            ADD_FAILURE() << "no error raised";
        } catch (const Halvane::CException& e) {
            EXPECT_STREQ(e.what(), "Load, invalid .db file");
        }
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 matches only at the start, so this checks that the line begins
        // with the reader's error text.
        EXPECT_EQ(lines[0].rfind("Erreur( CSceneDatabase \\ Read ) : fichier .db invalide", 0), 0u) << lines[0];
        EXPECT_EQ(db.version, 7u);
        EXPECT_TRUE(db.environment.empty() && db.meshes.empty() && db.nodes.empty());
        EXPECT_EQ(db.extraBoxes.size(), 1u);
    }
}

// Cuts the file at every seventh length, starting at 0 (an empty stream). Each cut must throw the
// engine's exception rather than crash or return.
TEST(SceneDatabaseFormat, EveryTruncationOfAValidFileFailsCleanly) {
    const std::vector<uint8_t> good = tools::WriteDbFile(tools::SampleDbContent(), 18, 18);
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        CSceneDatabase db;
        std::istringstream in(std::string(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_THROW(db.Load(in), Halvane::CException) << cut;
    }
}

}  // namespace
