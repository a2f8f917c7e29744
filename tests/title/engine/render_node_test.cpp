/*
 * Drives the render node's execute routine on hand-built models and geometry, with the node's four
 * callbacks and its neighbours replaced by fakes that log their names and keep their arguments. A
 * draw finds or builds an instanced set, updates it when needed, then runs lighting, sets the
 * world transform and draws. The tests vary the geometry, the mesh header's serial and the
 * callback words, and check which of those steps ran and who holds the set. Tests that expect this
 * log must call fake_all first; the callback addresses that SetUp stores have no bodies until
 * then.
 */
#include <cstring>

#include "tests/title/engine/instanced_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/rescache/res_arena.h"

using namespace inst_test;
using namespace eng_inst;

namespace {
constexpr GuestVa kNode = kScratch, kCallbacks = kScratch + 0x40, kData = kScratch + 0x80;
constexpr GuestVa kHeader = kScratch + 0x100, kGeometry = kScratch + 0x400, kModelA = kScratch + 0x600,
                  kModelB = kScratch + 0x700, kMatrix = kScratch + 0x800;
constexpr GuestVa kFill = 0x1C7100, kUpdate = 0x1C7200, kLighting = 0x1C7300, kDraw = 0x1C7400;

class RenderNodeTest : public InstancedTest {
protected:
    void SetUp() override {
        InstancedTest::SetUp();
        store32(kNode + kNodeCallbacks, kCallbacks);
        store32(kCallbacks + kCbFill, kFill);
        store32(kCallbacks + kCbUpdate, kUpdate);
        store32(kCallbacks + kCbLighting, kLighting);
        store32(kCallbacks + kCbDraw, kDraw);
        // One mesh of three indices, which with the three vertices below is enough to count as
        // something to draw.
        write_header(kHeader, {{0, 1, 2}});
        geometry(1, 3, 0x30);
        for (GuestVa m : {kModelA, kModelB}) {
            test_guest_clear(m, 0x80);
            store32(m + kModelNode, 0x5150);
            store32(m + kModelGeometry, kGeometry);
        }
        // Element i holds i + 1, so a misplaced element shows up in the transform test by its
        // value.
        for (uint32_t i = 0; i < 16; ++i) storef32(kMatrix + 4 * i, 1.0f + i);
        store32(kMatrix + 12, 0x20001);  // flags word in the fourth column
    }
    // Clears the record before filling it, so a test can call this again to change the geometry
    // without fields left from the previous one.
    static void geometry(uint32_t targets, int32_t vertices, uint32_t flags) {
        test_guest_clear(kGeometry, 0x80);
        store32(kGeometry + kGeoFormat, flags);
        store32(kGeometry + kGeoVertices, static_cast<uint32_t>(vertices));
        store32(kGeometry + kGeoMorphTargets, targets);
        store32(kGeometry + kGeoMeshHeader, kHeader);
    }
    uint32_t execute(GuestVa model) {
        store32(kData, model);
        // The second argument is the address of a word that holds the model, not the model itself.
        return call_guest(gva::EngRenderNodeExecute, {kNode, kData});
    }
    // Fakes of the callbacks and the neighbours that log into `log`.
    void fake_all() {
        auto add = [this](GuestVa va, std::string name, std::function<void()> body) {
            // Name and body are captured by value because the fakes run long after this helper's
            // parameters are gone.
            fakes.push_back(std::make_unique<ScopedFake>(va, [this, name, body] {
                log.push_back(name);
                body();
            }));
        };
        add(kFill, "fill", [this] {
            fill_args.push_back(stack_arg32(0));
            // Read when the callback runs, so a test can change fill_answer between two draws.
            answer_eax(fill_answer);
            ret();
        });
        add(kUpdate, "update", [this] {
            update_args.push_back({stack_arg32(0), stack_arg32(1)});
            answer_eax(1);
            ret();
        });
        add(kLighting, "lighting", [] { ret(); });
        add(kDraw, "draw", [this] {
            draw_args = {stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3)};
            ret();
        });
        add(gva::EngResCacheTouch, "touch", [] {
            answer_eax(stack_arg32(0));
            ret();
        });
        add(gva::EngNodeGetWorldMatrix, "matrix", [] {
            answer_eax(kMatrix);
            ret();
        });
        add(gva::GfxSetTransform, "transform", [this] {
            transform_number = stack_arg32(0);
            for (uint32_t i = 0; i < 16; ++i) transform[i] = loadf32(stack_arg32(1) + 4 * i);
            // This routine removes its own two arguments, 8 bytes, from the stack; the other fakes
            // leave that to the caller.
            ret(8);
        });
    }

    std::vector<std::unique_ptr<ScopedFake>> fakes;
    std::vector<uint32_t> fill_args;
    std::vector<std::pair<uint32_t, uint32_t>> update_args;
    std::vector<uint32_t> draw_args;
    uint32_t fill_answer = 1, transform_number = 0;
    float transform[16] = {};
};

TEST_F(RenderNodeTest, InitStoresTheDefaultsAndAccessorsReachTheRecord) {
    EXPECT_EQ(call_guest(gva::EngRenderNodeInit, {kNode}), 1u);
    // Init has to replace the fake addresses that SetUp stored, so these values cannot be left
    // over from before.
    EXPECT_EQ(load32(kCallbacks + kCbFill), 0x18DC1Eu);
    EXPECT_EQ(load32(kCallbacks + kCbUpdate), 0x18DCF7u);
    EXPECT_EQ(load32(kCallbacks + kCbLighting), 0x18D6A0u);
    EXPECT_EQ(load32(kCallbacks + kCbDraw), 0x18D535u);
    const GuestVa setters[] = {gva::EngRenderNodeSetWord0, gva::EngRenderNodeSetWord1, gva::EngRenderNodeSetWord2,
                               gva::EngRenderNodeSetWord3};
    const GuestVa getters[] = {gva::EngRenderNodeGetWord0, gva::EngRenderNodeGetWord1, gva::EngRenderNodeGetWord2,
                               gva::EngRenderNodeGetWord3};
    // The accessors cover the first four words of the callback record in order, and a setter
    // returns the value it stored.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(call_guest(setters[i], {kNode, 0xAB00 + i}), 0xAB00 + i);
        EXPECT_EQ(load32(kCallbacks + 4 * i), 0xAB00 + i);
        EXPECT_EQ(call_guest(getters[i], {kNode}), 0xAB00 + i);
    }
    EXPECT_EQ(call_guest(gva::EngGetRenderNodeDefinition, {}), 0x333B28u);
}

TEST_F(RenderNodeTest, NothingToDrawReturnsOneWithoutACall) {
    fake_all();
    // Three ways to have nothing to draw, each answered with 1: no vertices, a header without
    // meshes, and no header.
    geometry(1, 0, 0);
    EXPECT_EQ(execute(kModelA), 1u);
    write_header(kHeader, {});
    geometry(1, 3, 0);
    EXPECT_EQ(execute(kModelA), 1u);
    store32(kGeometry + kGeoMeshHeader, 0);  // no mesh header at all, whatever lies at address 4
    // Reading a mesh count through the null header would find 2 here and go on to draw, so the
    // test fails if the null check is missing.
    store16(4, 2);
    EXPECT_EQ(execute(kModelA), 1u);
    store16(4, 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(RenderNodeTest, ModelsOfAOneTargetGeometryShareOneSet) {
    fake_all();
    EXPECT_EQ(execute(kModelA), 1u);
    const GuestVa entry = load32(kGeometry + kGeoSet);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(load32(entry + 12), kGeometry);  // the geometry owns it
    EXPECT_EQ(fill_args, std::vector<uint32_t>{kModelA});
    // The geometry has one morph target and no pending lock, so the new set is filled but not
    // updated.
    EXPECT_EQ(log, (std::vector<std::string>{"alloc", "fill", "lighting", "matrix", "transform", "draw"}));
    EXPECT_EQ(draw_args, (std::vector<uint32_t>{entry + kEntryData, kModelA, 1, 0x30}));
    log.clear();
    EXPECT_EQ(execute(kModelB), 1u);
    // The second model finds the set through the geometry: it is touched in the cache instead of
    // being allocated and filled again.
    EXPECT_EQ(log, (std::vector<std::string>{"touch", "lighting", "matrix", "transform", "draw"}));
    EXPECT_EQ(load32(kModelB + kModelSet), 0u);
    EXPECT_EQ(draw_args[0], entry + kEntryData);
}

TEST_F(RenderNodeTest, TransformIsTheWorldMatrixWithAPlainFourthColumn) {
    fake_all();
    execute(kModelA);
    EXPECT_EQ(transform_number, 6u);
    // Elements 3, 7 and 11 become 0 and element 15 becomes 1, so neither the flags word 0x20001
    // nor the stored 16 gets through.
    const float want[16] = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 13, 14, 15, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(transform[i], want[i]) << i;
}

TEST_F(RenderNodeTest, ANewSerialFreesAndRebuilds) {
    fake_all();
    execute(kModelA);
    const GuestVa first = load32(kGeometry + kGeoSet);
    // Changing the serial in the mesh header makes the existing set stale; the rebuilt set has to
    // record the new value 8.
    store16(kHeader + 6, 8);
    log.clear();
    execute(kModelA);
    // The old set is freed before the new one is allocated, so the two are never held together.
    EXPECT_EQ(log.front(), "free");
    EXPECT_EQ(log[1], "alloc");
    EXPECT_NE(load32(kGeometry + kGeoSet), first);
    EXPECT_EQ(load16(load32(kGeometry + kGeoSet) + kEntryData + kSetSerial), 8u);
}

TEST_F(RenderNodeTest, MorphingGeometryGivesEachModelASetUpdatedOnEveryDraw) {
    fake_all();
    // With two targets the blended vertices depend on the model, so the set hangs on the model and
    // the geometry's own set word stays 0.
    geometry(2, 3, 0);
    store32(kModelA + kModelMorphFlags, 3);
    execute(kModelA);
    execute(kModelB);
    execute(kModelA);
    const GuestVa a = load32(kModelA + kModelSet), b = load32(kModelB + kModelSet);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(load32(kGeometry + kGeoSet), 0u);
    // Three draws give three updates, the first draw of each model included, and the third goes
    // back to model A's existing set.
    EXPECT_EQ(update_args, (std::vector<std::pair<uint32_t, uint32_t>>{
                               {kModelA, a + kEntryData}, {kModelB, b + kEntryData}, {kModelA, a + kEntryData}}));
    // Bit 0 of the flags is cleared by the draw and bit 1 is kept: 3 becomes 2.
    EXPECT_EQ(load32(kModelA + kModelMorphFlags), 2u);  // the pending blend is done
}

TEST_F(RenderNodeTest, ALockedSharedSetIsUpdatedOnceAndTheLockCleared) {
    fake_all();
    execute(kModelA);
    // Set after the first draw, so the set already exists and the lock has to cause an update
    // rather than a build.
    store16(kGeometry + kGeoLock, 0x0101);
    execute(kModelA);
    execute(kModelB);
    // Of the three draws just the second updates: the first ran before the lock was set and the
    // third after it was cleared.
    EXPECT_EQ(update_args.size(), 1u);
    EXPECT_EQ(load16(kGeometry + kGeoLock), 0u);
}

TEST_F(RenderNodeTest, ZeroCallbackWordsAreSkipped) {
    fake_all();
    store32(kCallbacks + kCbLighting, 0);
    store32(kCallbacks + kCbDraw, 0);
    store32(kCallbacks + kCbUpdate, 0);
    // Two targets make an update due, so its absence from the log comes from the zero word and not
    // from the geometry.
    geometry(2, 3, 0);
    EXPECT_EQ(execute(kModelA), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"alloc", "fill", "matrix", "transform"}));
}

TEST_F(RenderNodeTest, AFailedBuildDrawsNothingAndTriesAgain) {
    fake_all();
    fill_answer = 0;
    EXPECT_EQ(execute(kModelA), 0u);
    // A set whose fill answered 0 must not stay on the geometry, or the next draw would take it as
    // ready and never fill it.
    EXPECT_EQ(load32(kGeometry + kGeoSet), 0u);
    fill_answer = 1;
    EXPECT_EQ(execute(kModelA), 1u);
    EXPECT_NE(load32(kGeometry + kGeoSet), 0u);
}

TEST_F(RenderNodeTest, NativeGeometryDrawsItsStoredSetAndSkipsWithoutOne) {
    fake_all();
    // Native geometry is not held to the vertex count: with 0 vertices it still draws once a set
    // is stored.
    geometry(1, 0, kGeoNative | 0x20);
    EXPECT_EQ(execute(kModelA), 1u);
    EXPECT_TRUE(log.empty());
    store32(kGeometry + kGeoSet, kEntries);
    EXPECT_EQ(execute(kModelA), 1u);
    // The stored set is used as it is, with no allocation, cache touch, fill or update.
    EXPECT_EQ(log, (std::vector<std::string>{"lighting", "matrix", "transform", "draw"}));
    EXPECT_EQ(draw_args, (std::vector<uint32_t>{kEntries + kEntryData, kModelA, 1, kGeoNative | 0x20}));
}
}  // namespace
