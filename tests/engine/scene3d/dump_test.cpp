// The text summary of a database, compared whole.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/scene3d/scene_database.h"
#include "tests/engine/scene3d/test_util.h"
#include "tools/scene3d/db_writer.h"

using namespace scene3d_test;

namespace {

// Every section starts with this separator of 80 dashes between newlines, so expected texts are
// built by joining it with each section's body.
const std::string kSeparator = "\n" + std::string(80, '-') + "\n";

// Renders the whole database through its stream operator, so each test sees exactly what any
// output stream would receive.
std::string DumpOf(const CSceneDatabase& db) {
    std::ostringstream out;
    out << db;
    return out.str();
}

// Even an empty database writes its environment header and version; the empty sections after it
// write nothing at all.
TEST(SceneDatabaseDump, EmptyDatabaseWritesOnlyTheEnvironmentHeader) {
    CSceneDatabase db;
    db.version = 12;
    EXPECT_EQ(DumpOf(db), kSeparator + "Environnement :\n\n.db version : 12\n\n");
}

TEST(SceneDatabaseDump, SampleDatabaseText) {
    CSceneDatabase db;
    // The sample is written by the tool writer and read back with Load, so this text also checks
    // what loading kept.
    std::istringstream in = AsStream(tools::WriteDbFile(tools::SampleDbContent(), 18, 18));
    db.Load(in);
    // Sections come in a fixed order; the mesh section ends with a blank line and the totals, here
    // 4+4 vertices and 2+2 faces, and children sit two spaces deeper than their parent.
    const std::string expected = kSeparator +
                                 "Environnement :\n\n"
                                 ".db version : 18\n\n"
                                 "author : tests\n"
                                 "unit : cm\n" +
                                 kSeparator +
                                 "Materials :\n\n"
                                 "Wood : wood.tga tile opacity 0.25\n" +
                                 kSeparator +
                                 "Meshes :\n\n"
                                 "Quad : 4 vertices, 2 faces\n"
                                 "Wall : 4 vertices, 2 faces\n"
                                 "\n"
                                 "8 vertices, 4 faces\n" +
                                 kSeparator +
                                 "Hierarchy :\n\n"
                                 "Root : Quad : root user \n"
                                 "  Bone :  (s)  : skeleton \n"
                                 "  Child : Wall :  \n" +
                                 kSeparator +
                                 "Animations :\n\n"
                                 "Child : 30 frames, 2 r, 3 p, 1 s, 1 m\n" +
                                 kSeparator +
                                 "Cameras :\n\n"
                                 "Cam\n" +
                                 kSeparator +
                                 "Lights :\n\n"
                                 "Sun - a : 16 32 48 255 - d : 255 255 255 128 - s : 64\n";
    EXPECT_EQ(DumpOf(db), expected);
}

// Tables are filled directly, without Load, to reach cases the sample lacks.
TEST(SceneDatabaseDump, SectionDetails) {
    CSceneDatabase db;
    db.version = 18;
    CMaterialRecord plain;
    plain.textureName = "t.tga";
    CMaterialRecord all;
    // With every bit of 0x3F set, the line lists all six flag words, and the empty texture name
    // leaves two spaces after the colon.
    all.flags = 0x3F;
    // Written with the stream's default six significant digits, giving 0.333333.
    all.transparency = 1.0f / 3.0f;
    db.materials = {{"Plain", plain}, {"All", all}};
    CMeshRecord a, b;
    a.vertexCount = 4;
    a.faceCount = 2;
    b.vertexCount = 6;
    b.faceCount = 4;
    db.meshes = {{"A", a}, {"B", b}};
    CNodeRecord root, orphan, deep;
    root.name = "R";
    orphan.name = "O";
    orphan.parentName = "Nobody";
    deep.name = "D";
    deep.parentName = "R";
    deep.flags = 3;
    db.nodes = {{"EntryR", root}, {"EntryO", orphan}, {"EntryD", deep}};
    CAnimationRecord linear;
    // The largest unsigned count comes out as -1, so the frame count is written as a signed 32-bit
    // value.
    linear.frameCount = 0xFFFFFFFFu;
    linear.linearRotationKeys.resize(1);
    linear.linearPositionKeys.resize(2);
    linear.linearScaleKeys.resize(3);
    db.animations = {{"Lin", linear}};

    const std::string text = DumpOf(db);
    EXPECT_NE(text.find("All :  tile clamp mirror opacity additive substractive 0.333333\n"), std::string::npos);
    // With no flag bits, only the texture name and the transparency follow.
    EXPECT_NE(text.find("Plain : t.tga 0\n"), std::string::npos);
    // Totals add up over meshes: 4+6 = 10 vertices and 2+4 = 6 faces.
    EXPECT_NE(text.find("A : 4 vertices, 2 faces\nB : 6 vertices, 4 faces\n\n10 vertices, 6 faces\n"),
              std::string::npos);
    // Entry names are written; children are found through the name fields;
    // a node whose parent does not exist never appears.
    EXPECT_NE(text.find("Hierarchy :\n\nEntryR :  :  \n  EntryD :  (s)  :  \n"), std::string::npos);
    // Not even the orphan's entry name is written, since a missing parent keeps its node off every
    // branch.
    EXPECT_EQ(text.find("EntryO"), std::string::npos);
    // One linear rotation, two position and three scale keys give the r, p and s counts.
    EXPECT_NE(text.find("Lin : -1 frames, 1 r, 2 p, 3 s, 0 m\n"), std::string::npos);
    // Sections whose tables are empty write no header.
    EXPECT_EQ(text.find("Cameras"), std::string::npos);
    EXPECT_EQ(text.find("Lights"), std::string::npos);
}

// x is under nothing, y is under x, and a second x is under y, so following names alone would go
// round forever.
TEST(SceneDatabaseDump, NamesThatLoopDoNotLoopTheHierarchy) {
    CSceneDatabase db;
    CNodeRecord a, b, c;
    a.name = "x";
    b.name = "y";
    b.parentName = "x";
    c.name = "x";  // a second node with the first one's name, under y
    c.parentName = "y";
    CNodeRecord unnamedRoot;  // a root with an empty name field: every root is its child
    db.nodes = {{"a", a}, {"b", b}, {"c", c}, {"e", unnamedRoot}};
    const std::string text = DumpOf(db);
    EXPECT_NE(text.find("c :  : "), std::string::npos);
    // A bound the text could only pass by walking the name loop again and again.
    EXPECT_LT(text.size(), 2000u);
}

// A long parent chain: the indent stops at 64 levels and deeper nodes carry
// their depth, so the text grows with the chain, not with its square.
TEST(SceneDatabaseDump, DeepChainsKeepTheTextSmall) {
    CSceneDatabase db;
    // Each node is the child of the one before, giving one chain 30000 deep.
    const int count = 30000;
    for (int i = 0; i < count; ++i) {
        CNodeRecord node;
        node.name = "n" + std::to_string(i);
        if (i > 0) node.parentName = "n" + std::to_string(i - 1);
        db.nodes.emplace(node.name, node);
    }
    const std::string text = DumpOf(db);
    EXPECT_LT(text.size(), size_t(count) * 200);
    // At two spaces per level, n63 at depth 63 gets 126 spaces.
    EXPECT_NE(text.find("\n" + std::string(126, ' ') + "n63 :  : "), std::string::npos);
    // Depth 64 reaches the 128-space cap, still with no depth prefix.
    EXPECT_NE(text.find("\n" + std::string(128, ' ') + "n64 :  : "), std::string::npos);
    // From depth 65 on, the indent stays at 128 spaces and the depth is written in brackets.
    EXPECT_NE(text.find("\n" + std::string(128, ' ') + "[65] n65 :  : "), std::string::npos);
    // The last node keeps the same capped indent, so no line grows much past 150 characters.
    EXPECT_NE(text.find("\n" + std::string(128, ' ') + "[29999] n29999 :  :  \n"), std::string::npos);
}

}  // namespace
