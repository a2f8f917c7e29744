// The default-pipelines module and the driver's direct pipelines, built through the real
// pipeline routines from node definitions of the test.
#include <list>
#include <map>
#include <string>
#include <vector>

#include "tests/title/engine/pipeline_build_fixture.h"

using namespace engine_test;

GUEST_EXTERN(EngDefaultPipelinesOpen, 0x1B19E7)
GUEST_EXTERN(EngDefaultPipelinesClose, 0x1B186F)
GUEST_EXTERN(EngIm3DSetTransformPipeline, 0x1B13EE)
GUEST_EXTERN(EngIm3DCreateDirectPrimitivePipeline, 0x1C6381)
GUEST_EXTERN(EngIm3DDestroyDirectPrimitivePipeline, 0x1C62F9)

// The module's own routines: the engine fixture keeps this module faked around its open and
// close, so the tests put them back.
namespace guest {
void EngDefaultPipelinesOpen();
void EngDefaultPipelinesClose();
}  // namespace guest

namespace {
constexpr uint32_t kOffset = 0x400;
constexpr GuestVa kPart = kGlobals + kOffset, kOpenCount = 0x3F3044;

// The getters of the node definitions, by address.
constexpr GuestVa kTransformInput = 0x1C6843, kTransformOutput = 0x1C6B19, kPrimInput = 0x1C6F0F,
                  kTriIndex = 0x1C75FF, kLineIndex = 0x1C7AA4, kLineTransform = 0x1C8EFF, kLineDraw = 0x1C92CD,
                  kViewA = 0x1BC42C, kViewB = 0x1BD12E, kViewC = 0x1BEE55, kViewD = 0x1BF1C0, kDrawNode = 0x1CD95A;

// Primitive type t selects slot kOrder[t - 1] in the title's jump tables (placed by the test).
constexpr uint32_t kOrder[] = {3, 1, 0, 2, 4, 5};

class DefaultPipelinesTest : public PipelineBuildTest {
protected:
    void SetUp() override {
        PipelineBuildTest::SetUp();
        getters_.emplace_back(gva::EngDefaultPipelinesOpen, [] { pass_on(guest::EngDefaultPipelinesOpen); });
        getters_.emplace_back(gva::EngDefaultPipelinesClose, [] { pass_on(guest::EngDefaultPipelinesClose); });
        store32(pipeline_test::kPart + 0x3C, 16);
        const std::pair<GuestVa, std::vector<GuestVa>> tables[] = {
            {0x1B176A, {0x1B1486, 0x1B149C, 0x1B14B3, 0x1B14CA, 0x1B14E0, 0x1B14F7}},
            {0x1B1782, {0x1B1560, 0x1B15B1, 0x1B1600, 0x1B1650, 0x1B16A1, 0x1B16ED}}};
        for (const auto& [at, cases] : tables)
            for (uint32_t t = 0; t < 6; ++t) store32(at + 4 * t, cases[kOrder[t]]);
        // Names of the title's data that wire the primitive pipelines.
        put_string(0x3348E0, "prim input");
        put_string(0x3348F4, "view d");
        put_string(0x334914, "direct");
        put_string(0x334930, "prim input");
        put_string(0x334944, "line draw");
        put_string(0x334960, "direct");
        put_string(0x3350C4, "prim input");
        put_string(0x3350D8, "draw");
        put_string(0x3350F0, "direct");
        defs_[kPrimInput] = def({"prim input", {}, {"next", "direct"}});
        defs_[kTransformOutput] = def({"transform output", {}, {}});
        for (auto [getter, name] : {std::pair{kTransformInput, "transform input"}, {kTriIndex, "tri index"},
                                    {kLineIndex, "line index"}, {kLineTransform, "line transform"},
                                    {kViewA, "view a"}, {kViewB, "view b"}, {kViewC, "view c"}})
            defs_[getter] = def({name, {}, {"next"}});
        defs_[kViewD] = def({"view d", {}, {}});
        defs_[kLineDraw] = def({"line draw", {}, {}});
        defs_[kDrawNode] = def({"draw", {}, {}});
        for (const auto& entry : defs_) {
            const GuestVa getter = entry.first;
            getters_.emplace_back(getter, [this, getter] {
                answer_eax(defs_[getter]);
                ret();
            });
        }
    }
    // The pipeline records' free list takes its first block with the first pipeline: take it
    // before counting blocks.
    static void warm_record_pool() { call_guest(gva::EngPipelineDestroy, {call_guest(gva::EngPipelineCreate, {})}); }
    static uint32_t open_module() { return call_guest(gva::EngDefaultPipelinesOpen, {kGlobals, kOffset, 144}); }
    static std::vector<GuestVa> words(uint32_t offset, uint32_t n) {
        std::vector<GuestVa> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(load32(kPart + offset + 4 * i));
        return v;
    }
    static GuestVa slot_of_type(uint32_t type) { return load32(kPart + 0x20 + 4 * kOrder[type - 1]); }

    std::map<GuestVa, GuestVa> defs_;
    std::list<ScopedFake> getters_;  // and the module's own open and close
    std::vector<GuestVa> destroyed;
    ScopedFake destroy_{0x1B68AC, [this] {
                            destroyed.push_back(stack_arg32(0));
                            destroy_.previous()();
                        }};
};

TEST_F(DefaultPipelinesTest, OpenBuildsTheDefaultsAndMakesTheDirectPipelinesCurrent) {
    store32(kOpenCount, 0);
    ASSERT_EQ(open_module(), kGlobals);
    EXPECT_EQ(load32(0x3BD878), kPart);
    EXPECT_EQ(load32(kOpenCount), 1u);
    const GuestVa t = load32(kPart + 0x00), a = load32(kPart + 0x04), b = load32(kPart + 0x10);
    ASSERT_NE(t, 0u);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(words(0x04, 6), (std::vector<GuestVa>{a, a, a, b, b, 0}));
    EXPECT_EQ(load32(t + 4), 3u);
    EXPECT_EQ(load32(a + 4), 5u);
    EXPECT_EQ(load32(b + 4), 4u);
    EXPECT_EQ(load32(a + 44), 1u);
    // The triangle pipeline's extra link: input's "direct" output to the fifth node.
    EXPECT_EQ(load32(load32(load32(a + 8) + 8) + 4), 4u);

    const GuestVa direct_t = load32(kPart + 0x38), direct_p = load32(kPart + 0x3C);
    ASSERT_NE(direct_t, 0u);
    ASSERT_NE(direct_p, 0u);
    EXPECT_EQ(load32(kPart + 0x1C), direct_t) << "the direct transform pipeline is current";
    EXPECT_EQ(words(0x3C, 5), (std::vector<GuestVa>(5, direct_p)));
    for (uint32_t type = 1; type <= 5; ++type) EXPECT_EQ(slot_of_type(type), direct_p) << type;
    EXPECT_EQ(load32(kPart + 0x34), 0u) << "slot 6 has no pipeline";
    // The direct transform output declares four arrays of its own.
    const GuestVa output_def = load32(load32(direct_t + 8) + 40);
    EXPECT_EQ(load32(output_def + 32), 4u);
    EXPECT_EQ(load32(load32(output_def + 36) + 36), 0x334E5Cu);
    EXPECT_EQ(load32(direct_p + 4), 2u);
}

TEST_F(DefaultPipelinesTest, CloseDestroysItsOwnPipelinesOnly) {
    store32(kOpenCount, 0);
    ASSERT_EQ(open_module(), kGlobals);
    const GuestVa mine = call_guest(gva::EngPipelineCreate, {});
    call_guest(gva::EngIm3DSetTransformPipeline, {mine});
    store32(kPart + 0x20 + 4 * 5, mine);
    const std::vector<GuestVa> own{load32(kPart + 0x3C), load32(kPart + 0x38), load32(kPart + 0x04), load32(kPart + 0x10),
                                   load32(kPart + 0x00)};
    EXPECT_EQ(call_guest(gva::EngDefaultPipelinesClose, {kGlobals, kOffset, 144}), kGlobals);
    EXPECT_EQ(destroyed, own) << "direct primitive once, direct transform, triangles, lines, transform";
    EXPECT_EQ(load32(kOpenCount), 0u);
    for (uint32_t w = 0; w < 0x54; w += 4) {
        if (w != 0x34) {
            EXPECT_EQ(load32(kPart + w), 0u) << w;
        }
    }
    EXPECT_EQ(load32(kPart + 0x34), mine) << "slot 6 is not the module's";
}

TEST_F(DefaultPipelinesTest, AFailingPrimitivePipelineUndoesTheOpen) {
    store32(kOpenCount, 5);
    put_string(0x334960, "none");  // the line pipeline finds no such output
    warm_record_pool();
    destroyed.clear();
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(open_module(), 0u);
    EXPECT_EQ(load32(kOpenCount), 5u);
    for (uint32_t w = 0; w < 0x54; w += 4) EXPECT_EQ(load32(kPart + w), 0u) << w;
    EXPECT_EQ(destroyed.size(), 3u) << "the line pipeline, the triangle pipeline, the transform pipeline";
    EXPECT_EQ(live_blocks(), blocks);
}

// A direct build that fails after its lock gives the locked pipeline back.
TEST_F(DefaultPipelinesTest, AFailedDirectBuildDestroysItsPipeline) {
    defs_[kDrawNode] = def({"draw", {}, std::vector<std::string>(40, "o")});  // refused by the insertion
    const GuestVa words_at = kPart + 0x3C;
    warm_record_pool();
    destroyed.clear();
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(call_guest(gva::EngIm3DCreateDirectPrimitivePipeline, {words_at}), 0u);
    EXPECT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(load32(words_at), 0u);
    take_error();

    call_guest_v(gva::EngIm3DDestroyDirectPrimitivePipeline, {words_at});
    EXPECT_EQ(destroyed.size(), 1u) << "empty words destroy nothing";
}

}  // namespace
