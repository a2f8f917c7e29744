/*
 * Checks how the group module builds, refreshes, searches and frees its table of render modes. The
 * guest routines run for real, while the pipeline, node and shader calls beneath them are replaced
 * by fakes that log their order and can be told to fail. Opening the module fills the table and a
 * set of index words; the look-ups turn a kind or variant into an entry address through those
 * words, and the binders store that address in a model. Pipelines and table entries outlive the
 * last close, so a later open only refreshes them.
 */
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/engine/group/group_fixture.h"

using namespace engine_test;
using namespace group_test;
using namespace eng_group;

GUEST_EXTERN(EngPipelineCreate, 0x1B6839)
GUEST_EXTERN(EngPipelineDestroy, 0x1B68AC)
GUEST_EXTERN(EngPipelineLock, 0x1B853C)
GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)
GUEST_EXTERN(EngPipelineFindNode, 0x1B87B6)
GUEST_EXTERN(GfxCreateVertexShader, 0x1EA940)

namespace {
using Events = std::vector<std::string>;

// The name word is stored at the definition's address. The find fake then checks that the name
// passed to it is the one read from there.
constexpr GuestVa kDefinition = 0x333B28, kNodeName = 0x4E4F4445;
constexpr GuestVa kWorldPart = 0x1200;  // the world library's part offset in these tests
// The world pipeline word is reached through a part offset, which SetUp stores, while the
// rendering pipeline word has a fixed address.
constexpr GuestVa kWorldPipelineWord = kGlobals + kWorldPart + 0x40, kRenderingPipelineWord = 0x3BCA34;
constexpr GuestVa kPipelines = 0x00500000;

// An entry is three words: the pipeline at +0, the begin callback at +4 and the end callback at
// +8. Entry 3 therefore starts 36 bytes into the table.
GuestVa entry(uint32_t i) { return kRenderModes + 12 * i; }

// Pipelines from a pool (pipeline p's node at p + 0x100), each pipeline step answering as set in
// `fail`, node words recorded per node.
class RenderModesTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        store32(0x3F3038, kWorldPart);
        // Two recognisable values that no pool pipeline can have, so a borrowed pipeline is easy
        // to tell from a built one.
        store32(kWorldPipelineWord, 0xAAAA);
        store32(kRenderingPipelineWord, 0xBBBB);
        store32(kDefinition, kNodeName);
        on(gva::EngPipelineCreate, [this] {
            events().push_back("create");
            // A failed create does not advance the counter, so pool numbers count only the
            // pipelines really handed out.
            answer(fail == "create" ? 0 : kPipelines + 0x1000 * created++);
        });
        step(gva::EngPipelineLock, "lock");
        step(gva::EngPipelineUnlock, "unlock");
        on(gva::EngPipelineInsertNodes, [this] {
            // The return address is at esp, so the first argument is at esp + 4 and the three
            // checked here are the second to the fourth.
            EXPECT_EQ(load32(cpu.esp + 8), 0u);
            EXPECT_EQ(load32(cpu.esp + 12), kDefinition);
            EXPECT_EQ(load32(cpu.esp + 16), 0u);
            events().push_back("insert");
            answer(fail == "insert" ? 0 : load32(cpu.esp + 4));
        });
        on(gva::EngPipelineFindNode, [this] {
            EXPECT_EQ(load32(cpu.esp + 8), kNodeName);
            events().push_back("find");
            // The node address is derived from the pipeline passed in, which ties the words
            // recorded later to the pipeline they belong to.
            answer(fail == "find" ? 0 : load32(cpu.esp + 4) + 0x100);
        });
        fake_logged(gva::EngPipelineDestroy, "destroy", 1, 1);
        on(gva::EngGetRenderNodeDefinition, [] { answer(kDefinition); });
        const GuestVa setters[4] = {gva::EngRenderNodeSetWord0, gva::EngRenderNodeSetWord1, gva::EngRenderNodeSetWord2,
                                    gva::EngRenderNodeSetWord3};
        for (unsigned w = 0; w < 4; ++w)
            on(setters[w], [this, w] {
                // Only words that are really set get a key, so a word set to 0 can be told from
                // one never touched.
                words[load32(cpu.esp + 4)][w] = load32(cpu.esp + 8);
                answer(load32(cpu.esp + 8));
            });
        on(gva::GfxCreateVertexShader, [] {
            events().push_back("shader");
            answer_eax(0);
            // This routine removes its own four arguments from the stack, 16 bytes. Any other
            // count would leave the caller's stack pointer wrong.
            ret(16);
        });
        fake_logged(gva::EngGroupCloseShaders, "release", 0);
    }
    void step(GuestVa va, const std::string& name) {
        // The name is captured by value because the fake runs long after step has returned.
        on(va, [this, name] {
            events().push_back(name);
            answer(fail == name ? 0 : load32(cpu.esp + 4));
        });
    }
    uint32_t open() { return call_guest(gva::EngGroupModuleOpen, {kGlobals, kModulePartOffset, kPartSize}); }
    uint32_t close() { return call_guest(gva::EngGroupModuleClose, {kGlobals, kModulePartOffset, kPartSize}); }
    static GuestVa pipeline(uint32_t i) { return kPipelines + 0x1000 * i; }

    // Name of the one pipeline step that answers 0.
    std::string fail;
    uint32_t created = 0;
    std::map<GuestVa, std::map<unsigned, uint32_t>> words;  // node -> callback word -> value
};

TEST_F(RenderModesTest, FirstOpenMakesSixModes) {
    ASSERT_EQ(open(), kGlobals);
    // The indices follow the order in which the modes are added, and the look-ups depend on these
    // words rather than on fixed positions.
    for (auto [va, index] : {std::pair{kLitModeIndex, 0u}, {kWorldModeIndex, 1u}, {kNodeShadowModeIndex, 2u},
                             {kLitShadowModeIndex, 3u}, {kShadowOnlyModeIndex, 4u}, {kKind1ModeIndex, 5u}})
        EXPECT_EQ(load32(va), index) << std::hex << va;
    struct Mode {
        GuestVa pipeline, begin, end;
    };
    // Modes 1 and 5 borrow pipelines that exist already and have no callbacks. Pool numbers skip
    // them, which is why entry 2 holds pipeline 1 and entry 4 holds pipeline 3.
    const Mode modes[6] = {
        {pipeline(0), gva::EngGroupLitModeBegin, gva::EngGroupLitModeEnd},
        {0xAAAA, 0, 0},
        {pipeline(1), gva::EngGroupNodeShadowModeBegin, gva::EngGroupNodeShadowModeEnd},
        {pipeline(2), gva::EngGroupLitShadowModeBegin, gva::EngGroupLitShadowModeEnd},
        {pipeline(3), gva::EngGroupShadowModeBegin, gva::EngGroupShadowModeEnd},
        {0xBBBB, 0, 0},
    };
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(load32(entry(i)), modes[i].pipeline) << i;
        EXPECT_EQ(load32(entry(i) + 4), modes[i].begin) << i;
        EXPECT_EQ(load32(entry(i) + 8), modes[i].end) << i;
    }
    for (uint32_t i = 6; i < 10; ++i) EXPECT_EQ(load32(entry(i)), 0u) << i;
    EXPECT_EQ(load32(kLitPipeline), pipeline(0));
    EXPECT_EQ(load32(kNodeShadowPipeline), pipeline(1));
    EXPECT_EQ(load32(kLitShadowPipeline), pipeline(2));
    EXPECT_EQ(load32(kShadowOnlyPipeline), pipeline(3));

    // Each built pipeline holds one standard node with the group's callback words; word 1 is 0.
    using Words = std::map<unsigned, uint32_t>;
    const uint32_t instance = gva::EngGroupInstanceSkinned, light = gva::EngGroupLightGather;
    EXPECT_EQ(words[pipeline(0) + 0x100], (Words{{0, instance}, {1, 0}, {2, light}, {3, gva::EngGroupRenderLit}}));
    // The node-shadow node gets no instance or light callback: words 0 and 2 are absent, not 0.
    EXPECT_EQ(words[pipeline(1) + 0x100], (Words{{1, 0}, {3, gva::EngGroupRenderNodeShadow}}));
    EXPECT_EQ(words[pipeline(2) + 0x100], (Words{{0, instance}, {1, 0}, {2, light}, {3, gva::EngGroupRenderLitShadow}}));
    EXPECT_EQ(words[pipeline(3) + 0x100], (Words{{0, instance}, {1, 0}, {2, light}, {3, gva::EngGroupRenderShadow}}));
    // The four shaders are made straight after the lit pipeline and before the other three. The
    // two borrowed modes log nothing.
    EXPECT_EQ(events(), (Events{"create", "lock", "insert", "unlock", "find", "shader", "shader", "shader", "shader",
                                "create", "lock", "insert", "unlock", "find", "create", "lock", "insert", "unlock",
                                "find", "create", "lock", "insert", "unlock", "find"}));
}

TEST_F(RenderModesTest, LaterFirstOpenOnlyRefreshes) {
    // Opens are counted: after two of them, the shaders are released by the close that balances
    // the first.
    open();
    open();
    close();
    close();
    EXPECT_EQ(events().back(), "release()");
    store32(kWorldPipelineWord, 0xCCCC);
    store32(kRenderingPipelineWord, 0xDDDD);
    events().clear();
    open();
    // The built pipelines are still in place, so only the shaders are made again.
    EXPECT_EQ(events(), (Events{"shader", "shader", "shader", "shader"}));
    EXPECT_EQ(load32(entry(1)), 0xCCCCu);
    EXPECT_EQ(load32(entry(5)), 0xDDDDu);
    EXPECT_EQ(load32(entry(0)), pipeline(0));
    // The borrowed modes are updated in their old entries. Adding them afresh would have filled
    // entries 6 and 7.
    for (uint32_t i = 6; i < 10; ++i) EXPECT_EQ(load32(entry(i)), 0u) << i;
    EXPECT_EQ(load32(kKind1ModeIndex), 5u);
}

TEST_F(RenderModesTest, AFailedPipelineAddsNoMode) {
    for (const char* step : {"create", "lock", "insert", "unlock", "find"}) {
        SCOPED_TRACE(step);
        test_guest_clear(0x3B99D8, 0x60);
        // 0x78 bytes is the whole table, ten entries of 12, so each step starts from an empty one.
        test_guest_clear(kRenderModes, 0x78);
        words.clear();
        events().clear();
        fail = step;
        // Setup answers 1 even when the pipeline could not be made, so the caller learns of the
        // failure only from the index word and the look-up.
        EXPECT_EQ(call_guest(gva::EngGroupSetupLitMode, {}), 1u);
        EXPECT_EQ(load32(kLitPipeline), 0u);
        EXPECT_EQ(load32(kLitModeIndex), kNoSet);
        EXPECT_EQ(load32(entry(0)), 0u);
        EXPECT_TRUE(words.empty());
        // After a failed create there is nothing to destroy. A failure at a later step has to give
        // back the pipeline already made.
        const bool destroyed = std::string(step) != "create";
        EXPECT_EQ(!events().empty() && events().back().rfind("destroy", 0) == 0, destroyed);
        // An index that was never set has to give 0, not an address worked out from it.
        EXPECT_EQ(call_guest(gva::EngGroupGetLitRenderMode, {}), 0u);
        // The next mode takes entry 0 alone.
        EXPECT_EQ(call_guest(gva::EngGroupSetupWorldMode, {}), 1u);
        EXPECT_EQ(load32(kWorldModeIndex), 0u);
    }
    // No world pipeline: no world mode either.
    test_guest_clear(kRenderModes, 0x78);
    store32(kWorldPipelineWord, 0);
    call_guest(gva::EngGroupSetupWorldMode, {});
    EXPECT_EQ(load32(kWorldModeIndex), kNoSet);
    EXPECT_EQ(call_guest(gva::EngGroupGetWorldRenderMode, {}), 0u);
}

TEST_F(RenderModesTest, TheTableHoldsTenModes) {
    EXPECT_EQ(call_guest(gva::EngGroupAddRenderMode, {0, 0x11, 0x12}), 0u);
    EXPECT_EQ(call_guest(gva::EngGroupAddRenderMode, {0x100, 0x11, 0x12}), 0u) << "an entry with pipeline 0 stays free";
    // A pipeline word of 0 is what marks an entry as free, so entry 0 was given out twice above
    // and the next adds take 1 to 9.
    for (uint32_t i = 1; i < 10; ++i) EXPECT_EQ(call_guest(gva::EngGroupAddRenderMode, {0x100 + i, 0, 0}), i);
    EXPECT_EQ(call_guest(gva::EngGroupAddRenderMode, {0x200, 0x21, 0x22}), kNoSet);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(load32(entry(i)), 0x100 + i);
    // The refused add carried 0x21 as its begin callback, and the last entry must not have
    // received it.
    EXPECT_EQ(load32(entry(9) + 4), 0u);
    EXPECT_EQ(load32(entry(10)), 0u) << "nothing written past the table";

    // Removal goes by index, destroys the pipeline and frees the entry. The other entries stay
    // where they are, so indices held elsewhere remain valid.
    EXPECT_EQ(call_guest(gva::EngGroupRemoveRenderMode, {3}), entry(3));
    EXPECT_EQ(events(), Events{"destroy(103)"});
    EXPECT_EQ(load32(entry(3)), 0u);
    // The next add takes the lowest free entry, here the gap at 3.
    EXPECT_EQ(call_guest(gva::EngGroupAddRenderMode, {0x300, 0, 0}), 3u);
}

TEST_F(RenderModesTest, LookUpsAndBinders) {
    open();
    struct Case {
        GuestVa routine;
        std::vector<uint32_t> args;
        GuestVa result;
    };
    // Kinds 1 and 2 have a mode of their own. The variant look-up gives kind 2 entry 3 or 4 by its
    // second argument and kind 1 entry 2 for variant 0. The other pairs listed give 0.
    const Case cases[] = {
        {gva::EngGroupGetKindRenderMode, {1}, entry(5)},
        {gva::EngGroupGetKindRenderMode, {2}, entry(0)},
        {gva::EngGroupGetKindRenderMode, {3}, 0},
        {gva::EngGroupGetKindRenderMode, {0}, 0},
        {gva::EngGroupGetVariantRenderMode, {2, 1}, entry(3)},
        {gva::EngGroupGetVariantRenderMode, {2, 0}, entry(4)},
        {gva::EngGroupGetVariantRenderMode, {1, 0}, entry(2)},
        {gva::EngGroupGetVariantRenderMode, {1, 1}, 0},
        {gva::EngGroupGetVariantRenderMode, {3, 0}, 0},
        {gva::EngGroupGetLitRenderMode, {}, entry(0)},
        {gva::EngGroupGetWorldRenderMode, {}, entry(1)},
    };
    for (const Case& c : cases) {
        // The arguments are passed as a braced list, whose length is fixed in the source, so each
        // argument count needs its own call.
        const uint32_t result = c.args.size() == 0   ? call_guest(c.routine, {})
                                : c.args.size() == 1 ? call_guest(c.routine, {c.args[0]})
                                                     : call_guest(c.routine, {c.args[0], c.args[1]});
        EXPECT_EQ(result, c.result) << std::hex << c.routine << " " << c.args[0];
    }
    const GuestVa model = kScratch + 0x500;
    struct Bind {
        GuestVa routine;
        uint32_t kind;
        GuestVa mode;
    };
    const Bind binds[] = {
        {gva::EngGroupModelSetLitMode, 0, entry(0)},  {gva::EngGroupModelSetWorldMode, 0, entry(1)},
        {gva::EngGroupModelSetKindMode, 1, entry(5)}, {gva::EngGroupModelSetKindMode, 2, entry(0)},
        {gva::EngGroupModelSetKindMode, 3, 0},        {gva::EngGroupModelSetKindMode, 0, 0},
    };
    for (const Bind& b : binds) {
        // A marker that is neither an entry nor 0, so binding no mode can be told from leaving the
        // word alone.
        store32(model + kModelMode, 0xBAD);
        EXPECT_EQ(call_guest(b.routine, {model, b.kind}), model);
        EXPECT_EQ(load32(model + kModelMode), b.mode) << std::hex << b.routine << " " << b.kind;
    }
}

}  // namespace
