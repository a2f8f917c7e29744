// Building a set-up's scene (parts A, B, C announced by game flags, failed parts torn down as
// the title's per-id tables choose), its light, its backdrop, and tearing the parts down again.
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/title/screens/scene_fixture.h"
#include "title/camera/camera_names.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"
#include "title/files/loader_names.h"
#include "title/screens/scene_names.h"
#include "title/setup/setup_names.h"

// Drives the guest code that builds a set-up's scene, places its light and backdrop, and releases
// it, with the engine calls replaced by fakes that log order and arguments to a trace. SceneSetup
// fills a record, the per-id tables and the world, and its fields let a test make one step fail.
// The build announces its parts through the game flags 0x40, 0x80 and 0x100, and the same bits
// tell the release what to undo. SceneTearDown puts a finished scene into the guest globals that
// both directions share and checks the release order.
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(Vec3AngleYZ, 0x06E96C)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(GetDirectionalLight, 0x0F169A)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(ClearGameFlags, 0x0E9F98)
GUEST_EXTERN(ClearGroundArea, 0x0F1681)
GUEST_EXTERN(PointFieldBuild, 0x06F9D0)
GUEST_EXTERN(PointFieldRelease, 0x06FC63)
GUEST_EXTERN(ClearOverlaySurface, 0x071F9E)
GUEST_EXTERN(TitleFree, 0x073E11)

using namespace scene;

namespace {
constexpr uint32_t kId = 5;
// The addresses are 0x1000 apart, so each object reads as a different number in the trace.
constexpr GuestVa kWorld = 0x450000, kDict = 0x451000, kPrevDict = 0x452000, kGroup = 0x453000,
                  kBackdrop = 0x454000, kRoot = 0x455000, kNode = 0x456000, kTexA = 0x457000, kTexB = 0x458000,
                  kOldRead = 0x459000, kLight = 0x45A000, kCamera = 0x45B000;
// These addresses are written into the record and have fakes attached, so the title's calls
// through the record show in the trace.
constexpr GuestVa kFirstCallback = 0xFE1E0000, kSecondCallback = 0xFE1E0004;
// A byte table is indexed by id - 1 and selects one of the two words in the jump table before it.
// The 44 bytes from kSwitchBBytes reach exactly to kSwitchCJumps, one for each id from 1 to 44.
constexpr GuestVa kSwitchBBytes = 0x150F1C, kSwitchBJumps = 0x150F14, kSwitchCBytes = 0x150F50,
                  kSwitchCJumps = 0x150F48;
// The trace prints arguments in decimal, so expected addresses are turned into text the same way.
std::string n(uint32_t v) { return std::to_string(v); }

class SceneSetup : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // A pointer word that holds the address of the case-insensitive compare, which lets a name
        // such as SKY_A match sky_a.
        store32(0x3F3238, gva::CrtStricmp);
        // skyA and skyB are texture names, sky_a and sky_b model names. The FindTexture fake tells
        // the two textures apart by the address of the first name.
        for (const auto& [va, s] : {std::pair{0x2BC73Cu, "skyA"}, std::pair{0x2BC744u, "skyB"},
                                    std::pair{0x2BC72Cu, "sky_a"}, std::pair{0x2BC734u, "sky_b"}})
            put_text(va, s);
        // The per-id tables: byte 0 keeps a failed part, byte 1 tears it down.
        test_guest_clear(0x150F14, 0x150F80 - 0x150F14);
        store32(kSwitchBJumps, 0x150E42);
        store32(kSwitchBJumps + 4, 0x150E4B);
        store32(kSwitchCJumps, 0x150EA7);
        store32(kSwitchCJumps + 4, 0x150EB0);
        // For this id a failed part B is torn down and a failed part C is kept, so one run shows
        // both outcomes.
        store8(kSwitchBBytes + kId - 1, 1);
        store8(kSwitchCBytes + kId - 1, 0);

        // Three different words, so that a swapped component shows in the copy at kSceneOffset.
        store32(kWorld + 68, 0x11), store32(kWorld + 72, 0x22), store32(kWorld + 76, 0x33);
        // The word at +4 of a group is the node that the build hangs under a newly created one and
        // that the release takes out again.
        store32(kGroup + 4, kGroup + 0x100);
        store32(kBackdrop + 4, kBackdrop + 0x100);
        // The names at -0x18 and -0x10 are the ones by which the LoadStreamObject fake chooses its
        // answer. The word at -0x0C starts the flag walk over the group's models when it is 2, but
        // not when it is 1.
        SetupRecord r;
        r.words = {{-0x18, text("stadium")}, {-0x14, text("stadium_tx")}, {-0x10, text("sky")}, {-0x0C, 2},
                   {-0x08, kFirstCallback}, {-0x04, kSecondCallback}};
        put_setup(kId, r);

        traced(gva::GetTitleWorld, "GetTitleWorld", [this](const CallLog::Call&) { return world; });
        // True only when all the bits asked for are set. The flag fakes share one word, so a flag
        // set through one is seen by the others.
        traced(gva::TestGameFlags, "TestGameFlags", [this](const CallLog::Call& c) { return (flags & c.arg[0]) == c.arg[0]; }, 1);
        traced(gva::SetGameFlags, "SetGameFlags", [this](const CallLog::Call& c) { return flags |= c.arg[0]; }, 1);
        traced(gva::ClearGameFlags, "ClearGameFlags", [this](const CallLog::Call& c) { return flags &= ~c.arg[0]; }, 1);
        traced(gva::GetGameFlags, "GetGameFlags", [this](const CallLog::Call&) { return flags; });
        traced(gva::EngTexDictGetCurrent, "DictGetCurrent", kPrevDict);
        traced(gva::SlotObjectLoad, "SlotObjectLoad", kDict, 2);
        traced(gva::SlotObjectGet, "SlotObjectGet", kDict, 1);
        traced(gva::EngTexDictSetCurrent, "DictSetCurrent", 0, 1);
        traced(gva::EngTexDictForAllTextures, "ForAllTextures", 0, 3);
        traced(kFirstCallback, "FirstCallback", 0x1234);
        traced(kSecondCallback, "SecondCallback", 0, 2);
        traced(gva::GetDirectionalLight, "GetDirectionalLight");
        // A test fails either load by zeroing the matching field; a name other than these two
        // loads nothing.
        traced(gva::LoadStreamObject, "LoadStreamObject", [this](const CallLog::Call& c) {
            return c.arg[1] == setup_word(-0x18) ? group : c.arg[1] == setup_word(-0x10) ? backdrop : 0u;
        }, 1);
        // The first node created is the scene root and later ones are the backdrop's. A test that
        // loads only the backdrop starts the count at 1 to skip the root.
        traced(gva::EngNodeCreate, "NodeCreate", [this](const CallLog::Call&) { return nodes_made++ == 0 ? kRoot : kNode; });
        traced(gva::EngNodeAddChild, "AddChild", 0, 2);
        traced(gva::EngModelGroupForAllModels, "ForAllModels", [this](const CallLog::Call& c) {
            // The callback itself is not run. The fake leaves what it would have left: the two
            // models in their globals and the number of models in the counter passed as the third
            // argument.
            if (c.arg[1] == gva::FindBackdropModelsCallback) {
                store32(kSingleModelA, backdrop_models[0]);
                store32(kSingleModelB, backdrop_models[1]);
                store32(c.arg[2], backdrop_count);
            }
            if (c.arg[1] == gva::ScanModelForJumbo) {
                // By the time of this scan the build must have cleared all 48 bytes of entries,
                // which SetUp fills with 0x77.
                for (GuestVa va = kJumboEntries; va < kJumboEntries + 48; va += 4) EXPECT_EQ(load32(va), 0u);
            }
            return c.arg[0];
        }, 3);
        traced(gva::BuildRenderLists, "BuildRenderLists", [this](const CallLog::Call&) { return lists_ok; }, 1);
        traced(gva::BuildPanelBatch, "BuildPanelBatch", 1, 2);
        traced(gva::FindEffectTextures, "FindEffectTextures");
        traced(gva::EngNodeRotate, "Rotate", 0, 1);
        traced(gva::EngNodeTranslate, "Translate", 0, 3);
        traced(gva::EngNodeMarkDirty, "MarkDirty", 0, 1);
        traced(gva::PointFieldBuild, "PointFieldBuild");
        traced(gva::EngTexDictFindTexture, "FindTexture", [this](const CallLog::Call& c) {
            return c.arg[1] == 0x2BC73C ? tex_a : tex_b;
        }, 1);
        traced(gva::EngTextureGetReadCallback, "GetReadCallback", kOldRead);
        traced(gva::EngTextureSetReadCallback, "SetReadCallback", 0, 1);
        traced(gva::EngGeometryForAllMaterials, "ForAllMaterials", 0, 3);
        traced(gva::GetCurrentCamera, "GetCurrentCamera", [this](const CallLog::Call&) { return camera; });
        traced(gva::ClearOverlaySurface, "ClearOverlaySurface");
        // A first set of jumbo entries, cleared by the build.
        for (GuestVa va = kJumboCount; va < kJumboEntries + 48; va += 4) store32(va, 0x77);
    }
    uint32_t setup_word(int32_t off) const { return load32(setup_anchor(kId) + static_cast<uint32_t>(off)); }
    // The backdrop's two models, each with geometry.
    void backdrop_pair() {
        backdrop_models[0] = model();
        backdrop_models[1] = model();
        // These geometry addresses appear in the expected trace as 4587520 and 4591616.
        store32(backdrop_models[0] + kModelGeometry, 0x460000);
        store32(backdrop_models[1] + kModelGeometry, 0x461000);
    }
    // The answers the fakes give. The defaults describe a build in which each step works, except
    // that the two backdrop models have to be made by backdrop_pair first.
    uint32_t world = kWorld, flags = 0, lists_ok = 1, nodes_made = 0, backdrop_count = 2;
    GuestVa group = kGroup, backdrop = kBackdrop, tex_a = kTexA, tex_b = kTexB, camera = 0;
    GuestVa backdrop_models[2] = {0, 0};
};

TEST_F(SceneSetup, BuildsAllThreePartsInOrder) {
    backdrop_pair();
    // Traced so that an unexpected tear-down would add a line to the trace.
    traced(gva::ReleaseSetupRenderModels, "Release", 0, 1);
    EXPECT_EQ(call_guest(gva::LoadSetupRenderModels, {kId}), 1u);
    const GuestVa a = setup_anchor(kId);
    // The dictionary is made current before the group loads, and the previous one is put back
    // after the last part. In the same way the texture read callback is replaced only around the
    // backdrop. The three flags are set at the very end, so a part does not count as built while
    // the build is still running.
    const std::vector<std::string> expected = {
        "call GetTitleWorld",
        "call TestGameFlags 64",
        "call DictGetCurrent",
        "call SlotObjectLoad 17 2",
        "call DictSetCurrent " + n(kDict),
        "call ForAllTextures " + n(kDict) + " " + n(gva::MarkNamedTextureSurface) + " 0",
        "call FirstCallback",
        "call GetDirectionalLight",
        "call LoadStreamObject 2",
        "call NodeCreate",
        "call AddChild " + n(kRoot) + " " + n(kGroup + 0x100),
        "call ForAllModels " + n(kGroup) + " " + n(gva::ClearModelGeometryFlag20) + " 0",
        "call BuildRenderLists " + n(kGroup),
        // The backdrop.
        "call SlotObjectGet 17",
        "call FindTexture " + n(kDict),
        "call FindTexture " + n(kDict),
        "call GetReadCallback",
        "call SetReadCallback " + n(0x152232),
        "call LoadStreamObject 2",
        "call ForAllModels " + n(kBackdrop) + " " + n(gva::FindBackdropModelsCallback),
        "call NodeCreate",
        "call AddChild " + n(kNode) + " " + n(kBackdrop + 0x100),
        "call ForAllMaterials 4587520 " + n(gva::SetMaterialTextureCallback) + " " + n(kTexA),
        "call ForAllMaterials 4591616 " + n(gva::SetMaterialTextureCallback) + " " + n(kTexB),
        "call Rotate " + n(kNode),
        "call GetCurrentCamera",
        "call SetReadCallback " + n(kOldRead),
        // The panels, the second callback, the effect textures, the big screens.
        "call BuildPanelBatch " + n(kId) + " " + n(a - 0x18),
        "call SecondCallback " + n(kId) + " " + n(0x1234),
        "call FindEffectTextures",
        "call ForAllModels " + n(kGroup) + " " + n(gva::ScanModelForJumbo) + " 0",
        // The root placed, the bounds (no bounds model: nothing), the point field.
        "call Rotate " + n(kRoot),
        "call Translate " + n(kRoot) + " " + n(kSceneOffset) + " 2",
        "call MarkDirty " + n(kRoot),
        "call PointFieldBuild",
        "call DictSetCurrent " + n(kPrevDict),
        "call SetGameFlags 64",
        "call SetGameFlags 128",
        "call SetGameFlags 256",
    };
    // The trace's argument columns are cut to what each fake was asked to log.
    std::vector<std::string> got = trace;
    // The last argument of the backdrop's walk is the address of a counter that the title chooses,
    // so it is cut off before comparing.
    for (auto& line : got)
        if (line.rfind("call ForAllModels " + n(kBackdrop), 0) == 0) line.resize(line.rfind(' '));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(flags, 0x1C0u);
    EXPECT_EQ(load32(kSceneGroup), kGroup);
    EXPECT_EQ(load32(kSceneRoot), kRoot);
    EXPECT_EQ(load32(kSceneOffset), 0x11u);
    EXPECT_EQ(load32(kSceneOffset + 4), 0x22u);
    EXPECT_EQ(load32(kSceneOffset + 8), 0x33u);
    EXPECT_EQ(load32(kBackdropNode), kNode);
    EXPECT_EQ(load32(kJumboCount), 0x77u);  // the count word is not the build's to clear
}

TEST_F(SceneSetup, ARecordWithoutCallbacksOrFlagWalkCallsNeither) {
    backdrop_pair();
    // A zero callback word is skipped, not called. Lowering the word at -0x0C to 1 leaves out the
    // walk with ClearModelGeometryFlag20 as well.
    store32(setup_anchor(kId) - 8, 0);
    store32(setup_anchor(kId) - 4, 0);
    store32(setup_anchor(kId) - 0x0C, 1);
    EXPECT_EQ(call_guest(gva::LoadSetupRenderModels, {kId}), 1u);
    EXPECT_EQ(log.count(kFirstCallback), 0u);
    EXPECT_EQ(log.count(kSecondCallback), 0u);
    for (const auto& c : log.calls_of(gva::EngModelGroupForAllModels)) EXPECT_NE(c.arg[1], gva::ClearModelGeometryFlag20);
}

// Part A is released in each of these cases. For B and C the byte of the id decides. An id outside
// 1 to 44 has no byte and all three parts are released; -1 is a huge number when read as unsigned
// and is treated the same way.
TEST_F(SceneSetup, FailedPartsAreTornDownAsTheTablesChoose) {
    struct Case {
        const char* what;
        uint32_t id;
        std::vector<uint32_t> torn_down;
        bool backdrop_tried;
    };
    const Case cases[] = {
        {"no world", kId, {0x40, 0x80}, false},
        {"id 0", 0, {0x40, 0x80, 0x100}, false},
        {"id 45", 45, {0x40, 0x80, 0x100}, false},
        {"id -1", 0xFFFFFFFF, {0x40, 0x80, 0x100}, false},
        {"part A already built", kId, {0x40, 0x80}, false},
        {"the group does not load", kId, {0x40, 0x80}, false},
        {"a bad kind in the lists", kId, {0x40, 0x80}, false},
        {"the other id's tables", 6, {0x40, 0x100}, false},
    };
    // Id 6 gets the opposite choice from id 5: a failed B is kept and a failed C torn down.
    store8(kSwitchBBytes + 6 - 1, 0);
    store8(kSwitchCBytes + 6 - 1, 1);
    put_setup(6, SetupRecord{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        world = what == "no world" || what == "the other id's tables" ? 0 : kWorld;
        // A flag of part A that is already set makes the build fail. The release is only recorded
        // here and clears nothing, so the flag is still set at the end.
        flags = what == "part A already built" ? 0x40 : 0;
        group = what == "the group does not load" ? 0 : kGroup;
        lists_ok = what == "a bad kind in the lists" ? 0 : 1;
        log.clear();
        std::vector<uint32_t> torn;
        log.fake(gva::ReleaseSetupRenderModels, [&](const CallLog::Call& call) {
            torn.push_back(call.arg[0]);
            return 0u;
        });
        EXPECT_EQ(call_guest(gva::LoadSetupRenderModels, {c.id}), 0u);
        EXPECT_EQ(torn, c.torn_down);
        // Parts B and C depend on part A: once it has failed, no panels are built either.
        EXPECT_EQ(log.count(gva::BuildPanelBatch), 0u);
        EXPECT_EQ(log.count(gva::SlotObjectGet), 0u);  // the backdrop not attempted
        EXPECT_EQ(flags & 0x1C0, what == "part A already built" ? 0x40u : 0u);
    }
}

TEST_F(SceneSetup, SetupSceneLightTurnsTheLightToTheSetupsDirection) {
    // With a scale of 2 and an offset of 10 in these words, the faked angles give 0.25 * 2 = 0.5
    // for the turn about x and 0.5 * 2 + 10 = 11 for the one about y.
    store32(0x231F90, f32_bits(2.0f));
    store32(0x232268, f32_bits(10.0f));
    // Both functions return their result on the x87 stack, so the fakes push a value and return by
    // hand.
    ScopedFake yz(gva::Vec3AngleYZ, [] { fld(0.25); ret(); });
    ScopedFake xz(gva::Vec3AngleXZ, [] { fld(0.5); ret(); });
    store32(kLight + 4, kNode);
    struct Case {
        const char* what;
        GuestVa light, node;
        uint32_t colour_ok;
        bool turned;
    };
    // The turn needs a light, a node in that light and an accepted colour. With one of them
    // missing, no rotation is made at all.
    for (const Case& c : {Case{"coloured", kLight, kNode, 1, true}, Case{"colour refused", kLight, kNode, 0, false},
                          Case{"no light", 0, kNode, 1, false}, Case{"no node", kLight, 0, 1, false}}) {
        SCOPED_TRACE(c.what);
        store32(kLight + 4, c.node);
        log.clear();
        traced(gva::GetDirectionalLight, "GetDirectionalLight", c.light);
        traced(gva::EngLightSetColor, "SetColor", c.colour_ok, 2);
        std::vector<std::vector<float>> axes;
        log.fake(gva::EngNodeRotate, [&](const CallLog::Call& r) {
            axes.push_back({guest_load<float>(r.arg[1]), guest_load<float>(r.arg[1] + 4), guest_load<float>(r.arg[1] + 8)});
            return r.arg[0];
        });
        call_guest_v(gva::SetupSceneLight, {setup_anchor(kId) - 0x18});
        const auto rotations = log.calls_of(gva::EngNodeRotate);
        if (!c.turned) {
            EXPECT_TRUE(rotations.empty());
            continue;
        }
        // The colour is passed as a pointer into the record, 0x0C above its anchor.
        ASSERT_EQ(log.calls_of(gva::EngLightSetColor).at(0).arg[1], setup_anchor(kId) + 0x0C);
        ASSERT_EQ(rotations.size(), 2u);
        EXPECT_EQ(rotations[0].arg[0], kNode);
        EXPECT_EQ(rotations[0].arg[2], f32_bits(0.5f));
        EXPECT_EQ(rotations[0].arg[3], 0u);
        EXPECT_EQ(rotations[1].arg[2], f32_bits(11.0f));
        EXPECT_EQ(rotations[1].arg[3], 2u);
        EXPECT_EQ(axes, (std::vector<std::vector<float>>{{1, 0, 0}, {0, 1, 0}}));
    }
}

// One texture found is enough to load the backdrop, but attaching it takes a count of exactly two
// models and both of them named. A missing texture A empties kSingleModelA, yet the result is
// still 1.
TEST_F(SceneSetup, BackdropLoadsOnlyWithATextureAndAttachesOnlyAPair) {
    struct Case {
        const char* what;
        GuestVa tex_a, tex_b;
        uint32_t count;
        bool second_model, loaded;
        uint32_t result;
    };
    const Case cases[] = {
        {"both textures missing", 0, 0, 2, true, false, 0},
        {"the pair", kTexA, kTexB, 2, true, true, 1},
        {"three models", kTexA, kTexB, 3, true, true, 0},
        {"one name only", kTexA, kTexB, 2, false, true, 0},
        {"texture A missing", 0, kTexB, 2, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the scene's words so that nothing found in one case carries over to the next.
        test_guest_clear(0x3B69B0, 0x20);
        nodes_made = 1;
        tex_a = c.tex_a, tex_b = c.tex_b, backdrop_count = c.count;
        backdrop_pair();
        if (!c.second_model) backdrop_models[1] = 0;
        log.clear();
        EXPECT_EQ(call_guest(gva::LoadSceneBackdrop, {setup_anchor(kId) - 0x18}), c.result);
        EXPECT_EQ(log.count(gva::LoadStreamObject), c.loaded ? 1u : 0u);
        const auto reads = log.calls_of(gva::EngTextureSetReadCallback);
        if (!c.loaded) {
            EXPECT_TRUE(reads.empty());
            continue;
        }
        // The old read callback is put back in each case that loads, also when the attaching
        // fails.
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_EQ(reads[0].arg[0], 0x152232u);
        EXPECT_EQ(reads[1].arg[0], kOldRead);
        EXPECT_EQ(load32(kBackdropNode), c.result ? kNode : 0u);
        // A model that was found stays in its word even when the backdrop is not attached and its
        // node word is 0.
        EXPECT_EQ(load32(kSingleModelA), c.tex_a ? backdrop_models[0] : 0u);
    }
}

TEST_F(SceneSetup, FindBackdropModelsCallbackTakesTheFirstOfEachName) {
    // A name counts wherever it stands in a model's list: b matches by its second name, and a
    // matches in spite of the capitals.
    const GuestVa a = model({"SKY_A"}), b = model({"", "sky_b"}), a2 = model({"sky_a"}), other = model({"seat"}),
                  bare = model({}, false);
    const GuestVa counter = 0x470000;
    store32(counter, 0);
    for (const GuestVa m : {a, b, a2, other, bare}) EXPECT_EQ(call_guest(gva::FindBackdropModelsCallback, {m, counter}), m);
    // The counter includes models that match neither name, which is how the loader can tell a
    // backdrop of three models from a pair.
    EXPECT_EQ(load32(counter), 5u);
    // a2 has the same name as a but comes later, so it does not replace it.
    EXPECT_EQ(load32(kSingleModelA), a);
    EXPECT_EQ(load32(kSingleModelB), b);
}

TEST_F(SceneSetup, PlaceBackdropNodeUprightAtTheCamera) {
    store32(kBackdropNode, kNode);
    camera = kCamera;
    store32(kCamera + 4, 0x480000);
    call_guest_v(gva::PlaceBackdropNode, {});
    const auto rotate = log.calls_of(gva::EngNodeRotate).at(0);
    EXPECT_EQ(rotate.arg[0], kNode);
    EXPECT_EQ(rotate.arg[2], 0xC2B40000u);
    EXPECT_EQ(rotate.arg[3], 0u);
    EXPECT_EQ(guest_load<float>(rotate.arg[1]), 1.0f);
    const auto translate = log.calls_of(gva::EngNodeTranslate).at(0);
    EXPECT_EQ(translate.arg[1], 0x480000u + 64);
    EXPECT_EQ(translate.arg[2], 2u);
    // Without a camera there is no position to take, so the number of translations stays at the
    // one from the first call.
    camera = 0;
    call_guest_v(gva::PlaceBackdropNode, {});
    EXPECT_EQ(log.count(gva::EngNodeTranslate), 1u);
}

// Puts the scene into the globals directly, without running the build, so that the release is
// tested by itself.
class SceneTearDown : public SceneSetup {
protected:
    void SetUp() override {
        SceneSetup::SetUp();
        traced(gva::TitleFree, "Free", [](const CallLog::Call& c) {
            // The word at +116 is a panel quad's next link, so a release that read the link after
            // freeing the quad would follow 0xDEADBEEF. It has to fetch the link first.
            store32(c.arg[0] + 116, 0xDEADBEEF);  // a freed block is poisoned
            return 0u;
        }, 1);
        traced(gva::EngNodeRemoveChild, "RemoveChild", 0, 1);
        traced(gva::EngModelGroupDestroy, "GroupDestroy", 0, 1);
        traced(gva::EngNodeDestroy, "NodeDestroy", 0, 1);
        traced(gva::ReleaseUvScrolls, "ReleaseUvScrolls");
        traced(gva::ClearGroundArea, "ClearGroundArea");
        traced(gva::PointFieldRelease, "PointFieldRelease");
        traced(gva::SlotObjectRelease, "SlotObjectRelease", 0, 1);
        traced(gva::EngTextureSetSurface, "SetSurface", 1, 2);
        store32(kSceneGroup, kGroup);
        store32(kSceneRoot, kRoot);
        store32(kBackdropGroup, kBackdrop);
        store32(kBackdropNode, kNode);
        store32(kSingleModelA, 0x111), store32(kSingleModelB, 0x222);
        // Ten lists, each a pointer and a count of 3. The address contains the index, so a line in
        // the trace identifies its list.
        for (uint32_t i = 0; i < 10; ++i) store32(list_at(i), 0x500000 + 0x1000 * i), store32(list_at(i) + 4, 3);
        // Three panel quads linked at +116.
        store32(kPanelQuads, 0x520000);
        store32(0x520000 + 116, 0x521000);
        store32(0x521000 + 116, 0x522000);
        store32(0x522000 + 116, 0);
        store32(kPanelVertices, 0x530000), store32(kPanelVertexCount, 8), store32(kPanelTexture, 0x540000);
        test_guest_clear(kJumboCount, 4 + 48);
        // An entry has 12 bytes, with a texture at +4 and its kept surface at +8. The first entry
        // has a surface to put back. The second has 0 there, so no SetSurface call is expected for
        // it.
        store32(kJumboCount, 2);
        store32(kJumboEntries + 4, 0x550000), store32(kJumboEntries + 8, 0x551000);
        store32(kJumboEntries + 16, 0x560000), store32(kJumboEntries + 20, 0);
        flags = 0x1C0;
        trace.clear();
    }
    static std::string list(uint32_t i) { return "call Free " + n(0x500000 + 0x1000 * i); }
};

// The group's node is detached before the group is destroyed, and the created root goes after
// that. The dictionary is released only when no part's flag remains: after 0x40 and 0x80 the bit
// 0x100 is still set, so SlotObjectRelease appears in the last of the three traces alone, whereas
// ClearOverlaySurface appears in each.
TEST_F(SceneTearDown, EachPartInItsOrderAndTheSharedPartsLast) {
    call_guest_v(gva::ReleaseSetupRenderModels, {0x40});
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "call ClearGameFlags 64", "call SetSurface 5570560 5574656", "call RemoveChild " + n(kGroup + 0x100),
                         "call GroupDestroy " + n(kGroup), "call NodeDestroy " + n(kRoot), list(1), list(2), list(3),
                         list(4), list(5), list(9), list(7), "call ReleaseUvScrolls", list(6), "call ClearGroundArea",
                         list(8), "call PointFieldRelease", "call GetGameFlags", "call ClearOverlaySurface"}));
    // Pointer and count are or-ed together, so the check holds only if the release zeroed both
    // words.
    for (const uint32_t i : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) EXPECT_EQ(load32(list_at(i)) | load32(list_at(i) + 4), 0u) << i;
    EXPECT_EQ(load32(list_at(0)), 0x500000u);  // the panels' list is part C's
    EXPECT_EQ(load32(kSceneGroup) | load32(kSceneRoot) | load32(kJumboCount), 0u);

    trace.clear();
    call_guest_v(gva::ReleaseSetupRenderModels, {0x80});
    EXPECT_EQ(trace, (std::vector<std::string>{"call ClearGameFlags 128", "call RemoveChild " + n(kBackdrop + 0x100),
                                               "call GroupDestroy " + n(kBackdrop), "call NodeDestroy " + n(kNode),
                                               "call GetGameFlags", "call ClearOverlaySurface"}));
    EXPECT_EQ(load32(kSingleModelA) | load32(kSingleModelB), 0u);

    trace.clear();
    call_guest_v(gva::ReleaseSetupRenderModels, {0x100});
    // 5373952, 5378048 and 5382144 are the quads 0x520000, 0x521000 and 0x522000, freed along
    // their links, and 5439488 is the vertex buffer 0x530000. No call is made for the texture,
    // whose word is simply zeroed.
    EXPECT_EQ(trace, (std::vector<std::string>{"call ClearGameFlags 256", list(0), "call Free 5373952", "call Free 5378048",
                                               "call Free 5382144", "call Free 5439488", "call GetGameFlags",
                                               "call SlotObjectRelease 17", "call ClearOverlaySurface"}));
    EXPECT_EQ(load32(kPanelQuads) | load32(kPanelVertices) | load32(kPanelVertexCount) | load32(kPanelTexture), 0u);
}

TEST_F(SceneTearDown, TheWholeSceneReleasesTheDictionaryAndScreensOnce) {
    // With all three bits in one call, the remaining flags are looked at after the last part, so
    // the dictionary goes once and not once for each part.
    call_guest_v(gva::ReleaseSetupRenderModels, {0x1C0});
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(log.count(gva::SlotObjectRelease), 1u);
    EXPECT_EQ(log.count(gva::EngTextureSetSurface), 1u);  // the second restore finds nothing kept
    // Ten lists, three quads and one vertex buffer.
    EXPECT_EQ(log.count(gva::TitleFree), 10u + 3u + 1u);
    // Nothing built: only the flags, the shared parts and the bounds.
    test_guest_clear(0x3B6980, 0x3B6AA0 - 0x3B6980);
    log.clear();
    trace.clear();
    // Zero pointers are skipped, so no block is freed and no node or group destroyed. The
    // dictionary's slot is released again, because that step depends on the flags, which are all
    // clear, and not on whether a scene was there.
    call_guest_v(gva::ReleaseSetupRenderModels, {0x1C0});
    EXPECT_EQ(trace, (std::vector<std::string>{"call ClearGameFlags 64", "call PointFieldRelease", "call ClearGameFlags 128",
                                               "call ClearGameFlags 256", "call GetGameFlags", "call SlotObjectRelease 17",
                                               "call ClearOverlaySurface"}));
}
}  // namespace
