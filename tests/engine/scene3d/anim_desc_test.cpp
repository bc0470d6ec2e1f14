// Animation description files: tokens, state blocks with their options and
// transitions, event identifiers, the tracks and binding lists of each
// state, and damaged files (one log line, no crash, no stream left open).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/scene3d/anim_desc.h"
#include "engine/scene3d/node_walk.h"
#include "engine/scene3d/scene_database.h"
#include "tests/engine/scene3d/anim_test_util.h"
#include "tests/engine/scene3d/test_util.h"

using namespace anim_test;

namespace {

// Splits text by calling ReadDescriptionToken on one stream until it leaves an empty token. That
// empty token is taken as the end of input, so the returned list never holds an empty string.
std::vector<std::string> Tokens(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string token;;) {
        ReadDescriptionToken(in, token);
        if (token.empty()) return out;
        out.push_back(token);
    }
}

TEST(AnimDescTokens, SeparatorsQuotesAndComments) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // Spaces, tabs, CR/LF and commas all separate tokens, and a run of commas gives no empty
    // tokens. A leading quote groups text up to the closing quote, the line end or the input end.
    // A quote inside a word is kept as is. A semicolon starts a comment only at the start of a
    // token, and the comment runs to the line end. Braces joined to a word stay part of it.
    const Case cases[] = {
        {"", {}},
        {"a b\tc\r\nd,e,,f", {"a", "b", "c", "d", "e", "f"}},
        {"\"two words, one;token\" x", {"two words, one;token", "x"}},
        {"\"open to the line\nnext", {"open to the line", "next"}},
        {"\"open to the end", {"open to the end"}},
        {"word;still ; comment here\nafter", {"word;still", "after"}},
        {"; whole line\r\n;another\nlast", {"last"}},
        {"ab\"cd\" e", {"ab\"cd\"", "e"}},
        {"x ; comment without line end", {"x"}},
        {"{walk}", {"{walk}"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// A hierarchy of four ordinary nodes and a skeleton branch:
//   Hips -> (Leg, Arm -> Hand), Spine (skeleton) -> Neck
std::vector<CNodeRecord> Hierarchy() {
    CNodeRecord spine = Node("Spine", "", C3DVector(), true);
    CNodeRecord neck = Node("Neck", "Spine");
    neck.flags = 1;
    return {Node("Hips", ""), Node("Leg", "Hips"), Node("Arm", "Hips"), Node("Hand", "Arm"), spine, neck};
}

// idle.db holds tracks of lengths 12, 40 and 7, so a state's length shows which track it takes.
// The trailing true on skin.db makes every node bind as a bone, as the binding test expects.
CMemoryLoader SampleLoader() {
    CMemoryLoader loader;
    loader.Add("idle.db", DbFile(Hierarchy(), {Track("Leg", 12, {{0, C3DVector(1, 0, 0)}}),
                                               Track("Hips", 40, {{0, C3DVector()}, {40, C3DVector(0, 0, 4)}}),
                                               Track("Neck", 7, {{0, C3DVector()}})}));
    loader.Add("walk.db", DbFile(Hierarchy(), {Track("Arm", 20, {{0, C3DVector()}, {20, C3DVector(2, 0, 0)}})}));
    loader.Add("skin.db", DbFile(Hierarchy(), {Track("Hand", 5, {{0, C3DVector()}})}, true));
    loader.Add("empty.db", DbFile(Hierarchy(), {}));
    return loader;
}

TEST(AnimDescLoad, EveryKeywordAndTransition) {
    CMemoryLoader loader = SampleLoader();
    // Each block is a state name, a file, optional words, then event/target pairs in braces. The
    // word unknown is accepted and has no effect, and end stops the reading, so the last line is
    // never parsed.
    loader.Add("hero.au2",
               "; the hero\n"
               "idle idle.db { jump walk, default idle default walk }\n"
               "walk \"walk.db\" relative norot break unknown {\n"
               "  jump idle ; a comment\n"
               "  run nowhere\n"
               "  jump walk\n"
               "}\n"
               "end\n"
               "ignored after end.db { }\n");
    CAnimationAutomata a;
    ASSERT_TRUE(a.Load("hero.au2", &loader));
    // Load must close every stream it opened, including the .db files of each state.
    EXPECT_EQ(loader.OpenCount(), 0u);

    ASSERT_EQ(a.states.size(), 2u);
    EXPECT_EQ(a.defaultStateName, "idle");
    EXPECT_EQ(a.defaultState, &a.states.at("idle"));
    // Event ids go in first-seen order, and default is fixed at 0. jump first appears in idle and
    // gets 1, run first appears in walk and gets 2, and default keeps 0 although idle names it.
    EXPECT_EQ(a.events, (std::map<std::string, int>{{"default", 0}, {"jump", 1}, {"run", 2}}));

    const CAnimationStateRecord& idle = a.states.at("idle");
    EXPECT_EQ(idle.flags, 0);
    EXPECT_EQ(idle.length, 40);  // the first track by name is Hips
    // Transitions are ordered by event id, and equal ids keep their text order. The source order
    // is jump walk, default idle, default walk, so it reads back as {0 idle}, {0 walk}, {1 walk}.
    const std::vector<std::pair<const int, std::string>> idleTransitions = {{0, "idle"}, {0, "walk"}, {1, "walk"}};
    EXPECT_EQ((std::vector<std::pair<const int, std::string>>(idle.transitions.begin(), idle.transitions.end())),
              idleTransitions);

    const CAnimationStateRecord& walk = a.states.at("walk");
    // relative is absent from the state flags. It shows on the state's tracks instead, as checked
    // below.
    EXPECT_EQ(walk.flags, kAnimStateBreak | kAnimStateNoRotation);
    EXPECT_EQ(walk.length, 20);
    // A target that names no state, such as nowhere, is still stored.
    const std::vector<std::pair<const int, std::string>> walkTransitions = {{1, "idle"}, {1, "walk"}, {2, "nowhere"}};
    EXPECT_EQ((std::vector<std::pair<const int, std::string>>(walk.transitions.begin(), walk.transitions.end())),
              walkTransitions);

    EXPECT_FALSE(a.stateTracks.at("idle").at("Hips").relative);
    EXPECT_TRUE(a.stateTracks.at("walk").at("Arm").relative);
    EXPECT_EQ(a.FindEvent("run"), 2);
    // An unknown event name gives 0, the same id as default.
    EXPECT_EQ(a.FindEvent("fly"), 0);
    EXPECT_EQ(a.FindState("ignored"), nullptr);
}

TEST(AnimDescLoad, BindingListsFollowTheNodeWalk) {
    CMemoryLoader loader = SampleLoader();
    loader.Add("m.au2", "idle idle.db { } skin skin.db { } empty empty.db { }");
    CAnimationAutomata a;
    ASSERT_TRUE(a.Load("m.au2", &loader));

    // Walk: Hips, Arm, Hand, Leg, Spine, Neck. Ordinary: Hips Arm Hand Leg.
    const CTrackMap& idle = a.stateTracks.at("idle");
    // Each ordinary node gets one entry in walk order, holding its track or nullptr. idle has
    // Hips, Leg and Neck, so the list is Hips, none for Arm, none for Hand, then Leg. The
    // skeleton's Spine and Neck go to boneTracks.
    EXPECT_EQ(a.nodeTracks.at("idle"),
              (CTrackBindingList{&idle.at("Hips"), nullptr, nullptr, &idle.at("Leg")}));
    EXPECT_EQ(a.boneTracks.at("idle"), (CTrackBindingList{nullptr, &idle.at("Neck")}));

    // A skin binds every node as a bone.
    const CTrackMap& skin = a.stateTracks.at("skin");
    // With the skin flag all six walked nodes get a bone entry, and Hand sits at index 2. The node
    // list keeps its four entries.
    EXPECT_EQ(a.boneTracks.at("skin"),
              (CTrackBindingList{nullptr, nullptr, &skin.at("Hand"), nullptr, nullptr, nullptr}));
    EXPECT_EQ(a.nodeTracks.at("skin").size(), 4u);

    // A file without animations still gives a state, of length 0, with empty bindings.
    EXPECT_EQ(a.states.at("empty").length, 0);
    // The lists are sized by node counts even when no track exists.
    EXPECT_EQ(a.nodeTracks.at("empty"), CTrackBindingList(4, nullptr));
    EXPECT_EQ(a.boneTracks.at("empty"), CTrackBindingList(2, nullptr));
}

TEST(AnimDescLoad, AppendNodeBindingsMatchesTheWalkAndSurvivesLoops) {
    CSceneDatabase db;
    for (const CNodeRecord& n : Hierarchy()) db.nodes[n.name] = n;
    CTrackMap tracks;
    tracks["Hand"].name = "Hand";
    CTrackBindingList list;
    // Only the descendants of the starting node are appended, not the node itself. So starting
    // from Hips gives three entries: Arm, Hand, Leg.
    AppendNodeBindings(db, db.nodes.at("Hips"), tracks, list, [](const CNodeRecord&) { return true; });
    EXPECT_EQ(list, (CTrackBindingList{nullptr, &tracks.at("Hand"), nullptr}));  // Arm, Hand, Leg

    // A failing node contributes nothing but its children still do.
    list.clear();
    // Rejecting Arm drops only its own entry. Hand is still visited below it, giving Hand, then
    // Leg.
    AppendNodeBindings(db, db.nodes.at("Hips"), tracks, list, [](const CNodeRecord& n) { return n.name != "Arm"; });
    EXPECT_EQ(list, (CTrackBindingList{&tracks.at("Hand"), nullptr}));

    // Names that loop back on themselves end.
    db.nodes["A"] = Node("A", "B");
    db.nodes["B"] = Node("B", "A");
    db.nodes["Self"] = Node("Self", "Self");
    list.clear();
    AppendNodeBindings(db, db.nodes.at("A"), tracks, list, [](const CNodeRecord&) { return true; });
    EXPECT_EQ(list.size(), 1u);
    list.clear();
    AppendNodeBindings(db, db.nodes.at("Self"), tracks, list, [](const CNodeRecord&) { return true; });
    EXPECT_TRUE(list.empty());
}

TEST(AnimDescLoad, OnlyEndAndMissingDescription) {
    CMemoryLoader loader;
    // A file holding only end or only a comment still loads, with no states and no default state.
    loader.Add("end.au2", "  end  ");
    loader.Add("blank.au2", "; nothing but a comment");
    for (const char* name : {"end.au2", "blank.au2"}) {
        CAnimationAutomata a;
        EXPECT_TRUE(a.Load(name, &loader));
        EXPECT_TRUE(a.states.empty());
        EXPECT_EQ(a.defaultState, nullptr);
        EXPECT_EQ(a.events, (std::map<std::string, int>{{"default", 0}}));
    }
    CAnimationAutomata a;
    // A missing file and a null loader both make Load fail, and the events keep just default.
    EXPECT_FALSE(a.Load("missing.au2", &loader));
    EXPECT_FALSE(a.Load("missing.au2", nullptr));
    EXPECT_EQ(a.events, (std::map<std::string, int>{{"default", 0}}));
    EXPECT_EQ(loader.OpenCount(), 0u);
}

TEST(AnimDescLoad, MissingOrDamagedDbSkipsOnlyItsBlock) {
    scene3d_test::LogCapture log;
    CMemoryLoader loader = SampleLoader();
    std::vector<uint8_t> future = DbFile(Hierarchy(), {});
    // Changing this byte makes CSceneDatabase refuse the file, so only the bad block is dropped.
    future[4] = 19;  // a file version the reader does not take
    loader.Add("future.db", future);
    // A missing or refused .db skips its whole block: options, transitions and events. Reading
    // resumes at the next state, so the default becomes idle, the first state that loaded.
    loader.Add("a.au2",
               "gone gone.db relative break { jump idle }\n"
               "idle idle.db { hop walk }\n"
               "bad future.db { leap idle }\n"
               "walk walk.db { }\n"
               "end");
    CAnimationAutomata a;
    ASSERT_TRUE(a.Load("a.au2", &loader));
    EXPECT_EQ(loader.OpenCount(), 0u);
    EXPECT_EQ(a.states.size(), 2u);
    EXPECT_EQ(a.FindState("gone"), nullptr);
    EXPECT_EQ(a.FindState("bad"), nullptr);
    EXPECT_EQ(a.defaultStateName, "idle");
    EXPECT_NE(a.FindState("walk"), nullptr);
    // Events of the left-out blocks are not registered.
    EXPECT_EQ(a.events, (std::map<std::string, int>{{"default", 0}, {"hop", 1}}));

    const std::vector<std::string> lines = log.Lines();
    // One line comes from Load for the missing file. The other comes from the scene database for
    // the refused one.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Erreur( CAnimationAutomata \\ Load ) : fichier gone.db introuvable, etat gone ignore !");
    EXPECT_NE(lines[1].find("Erreur( CSceneDatabase"), std::string::npos) << lines[1];
}

TEST(AnimDescLoad, TruncatedFilesEndTheReading) {
    struct Case {
        const char* text;
        size_t states;
        size_t transitions;  // of idle
    };
    // Each text stops mid-block. A state exists once its file is named, even without braces. A
    // pair already complete is kept, so in jump walk run only jump walk survives. A semicolon
    // hides the closing brace. In every case Load returns true and logs one line.
    const Case cases[] = {
        {"idle", 0, 0},
        {"idle idle.db relative", 1, 0},
        {"idle idle.db { jump", 1, 0},
        {"idle idle.db { jump walk run", 1, 1},
        {"idle idle.db { jump walk ; }", 1, 1},
    };
    for (const Case& c : cases) {
        scene3d_test::LogCapture log;
        CMemoryLoader loader = SampleLoader();
        loader.Add("t.au2", c.text);
        CAnimationAutomata a;
        EXPECT_TRUE(a.Load("t.au2", &loader)) << c.text;
        EXPECT_EQ(a.states.size(), c.states) << c.text;
        if (c.states != 0) {
            EXPECT_EQ(a.states.at("idle").transitions.size(), c.transitions) << c.text;
        }
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0], "Erreur( CAnimationAutomata \\ Load ) : fin de fichier inattendue dans t.au2 !");
        EXPECT_EQ(loader.OpenCount(), 0u);
    }
}

TEST(AnimDescLoad, RepeatedStateMergesAndSecondLoadExtends) {
    CMemoryLoader loader = SampleLoader();
    // Both blocks name idle. Length and flags come from the first block, so break is lost, while
    // the transitions add up to two.
    loader.Add("first.au2",
               "idle idle.db { jump walk }\n"
               "idle walk.db break { jump idle }\n");
    loader.Add("second.aut", "walk walk.db { run idle jump idle }");
    CAnimationAutomata a;
    ASSERT_TRUE(a.Load("first.au2", &loader));
    const CAnimationStateRecord& idle = a.states.at("idle");
    EXPECT_EQ(idle.length, 40);
    EXPECT_EQ(idle.flags, 0);
    EXPECT_EQ(idle.transitions.size(), 2u);
    // The second block's tracks and binding entries are added to idle's: 3 + 1 tracks and 4 + 4
    // entries.
    EXPECT_EQ(a.stateTracks.at("idle").size(), 4u);  // Hips, Leg, Neck, then Arm of the second block
    EXPECT_EQ(a.nodeTracks.at("idle").size(), 8u);    // both blocks' entries

    // A second Load extends the same automata. The default stays idle, jump keeps 1, and the new
    // run takes 2.
    ASSERT_TRUE(a.Load("second.aut", &loader));
    EXPECT_EQ(a.defaultStateName, "idle");
    EXPECT_EQ(a.events, (std::map<std::string, int>{{"default", 0}, {"jump", 1}, {"run", 2}}));
}

}  // namespace
