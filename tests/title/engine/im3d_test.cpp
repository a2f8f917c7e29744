// Engine objects on nodes and the immediate 3D batch.
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/guest_call.h"
#include "tests/support/guest_window.h"
#include "tests/title/engine/engine_fixture.h"

// Checks how engine objects are linked to nodes and how the immediate 3D batch is opened, rendered
// and closed. The fixture lays out the module's part of the engine globals, fills the jump tables
// that select a case by primitive type, and fakes the pipeline executor, the arena and the node's
// dirty marking as recorders. A batch is opened by the transform call, used by the render calls,
// which refuse to work without one, and wiped by the end call. Tests compare return values, the
// error record, the batch's words in guest memory and the recorded runs.
GUEST_EXTERN(EngObjectSetNode, 0x1B0BD0)
GUEST_EXTERN(EngObjectUnlinkFromNode, 0x1B0C6A)
GUEST_EXTERN(EngIm3DTransform, 0x1B0CB0)
GUEST_EXTERN(EngIm3DEnd, 0x1B0D74)
GUEST_EXTERN(EngIm3DRenderIndexedPrimitive, 0x1B0DB8)
GUEST_EXTERN(EngIm3DRenderPrimitive, 0x1B0F53)
GUEST_EXTERN(EngIm3DRenderTriangle, 0x1B10CD)
GUEST_EXTERN(EngIm3DRenderLine, 0x1B11F0)
GUEST_EXTERN(EngIm3DGetPrimitivePipeline, 0x1B1315)
GUEST_EXTERN(EngIm3DSetTransformPipeline, 0x1B13EE)
GUEST_EXTERN(EngIm3DSetPrimitivePipeline, 0x1B1453)
GUEST_EXTERN(EngIm3DGetDefaultPrimitivePipeline, 0x1B17AA)
GUEST_EXTERN(EngIm3DGetBatchRecord, 0x1B1857)

using namespace engine_test;

namespace {
// Where the test places the module's part within the globals. SetUp stores the same offset at
// 0x3F3040 for the guest code to find, so the two must agree.
constexpr uint32_t kPartOffset = 0x300;
constexpr GuestVa kPart = kGlobals + kPartOffset, kBatch = kPart + 0x54;
constexpr GuestVa kArena = 0x00500000, kList = 0x00510000, kVertices = 0x00520000;
constexpr GuestVa kNodeA = kScratch + 0x1000, kNodeB = kScratch + 0x1200, kObject = kScratch + 0x1400;

// The title's jump tables, with primitive types assigned to slots in an order of the test's.
// Type t selects the case at position kOrder[t - 1].
constexpr uint32_t kOrder[] = {3, 1, 0, 2, 4, 5};  // type 3 -> triangle list, type 1 -> line list
// Entry t serves type t + 1 and receives cases[kOrder[t]]: entry 0 gets the case at position 3,
// entry 2 the one at position 0. The five-case tables use only the first five orders, which are
// all below 5.
void table(GuestVa at, std::vector<GuestVa> cases) {
    for (uint32_t t = 0; t < cases.size(); ++t) store32(at + 4 * t, cases[kOrder[t]]);
}
// Slot offsets by type under that order.
uint32_t slot_of(uint32_t type) { return 0x20 + 4 * kOrder[type - 1]; }

// One recorded pipeline execution. For a run on the batch record itself, type and count stay 0 and
// the indices stay empty.
struct PipelineRun {
    GuestVa pipeline, record;
    uint32_t flags, type, count;
    std::vector<uint16_t> indices;
};

class Im3DTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        store32(0x3F3040, kPartOffset);
        test_guest_clear(kPart, 144);
        table(0x1B0F3F, {0x1B0E33, 0x1B0E60, 0x1B0E73, 0x1B0E86, 0x1B0EB4});
        table(0x1B10B9, {0x1B0FDD, 0x1B0FF1, 0x1B1005, 0x1B1019, 0x1B102D});
        table(0x1B13D6, {0x1B1341, 0x1B1351, 0x1B1362, 0x1B1373, 0x1B1383, 0x1B1394});
        table(0x1B176A, {0x1B1486, 0x1B149C, 0x1B14B3, 0x1B14CA, 0x1B14E0, 0x1B14F7});
        table(0x1B1782, {0x1B1560, 0x1B15B1, 0x1B1600, 0x1B1650, 0x1B16A1, 0x1B16ED});
        // Slot i holds 0xC0 + i, so the pipeline value in a recorded run tells which slot was
        // chosen.
        for (uint32_t i = 0; i < 6; ++i) store32(kPart + 0x20 + 4 * i, 0xC0 + i);  // current slots
        store32(kPart + 0x1C, 0x7F);
        for (GuestVa node : {kNodeA, kNodeB}) {
            // An empty list is circular: both links of the head at node + 144 point back to the
            // head.
            store32(node + 144, node + 144);
            store32(node + 148, node + 144);
        }
    }
    static std::vector<GuestVa> list_of(GuestVa node) {
        std::vector<GuestVa> v;
        // The cap of 8 ends the walk if a wrong link keeps it from coming back to the head.
        for (GuestVa l = load32(node + 144); l != node + 144 && v.size() < 8; l = load32(l)) v.push_back(l);
        return v;
    }
    static void open_batch(uint16_t count = 9) {
        ASSERT_EQ(call_guest(gva::EngIm3DTransform, {kVertices, count, 0, 0}), kVertices);
    }

    std::vector<PipelineRun> runs;
    // What the faked executor returns; 0 makes the run fail.
    uint32_t run_result = 1;
    std::vector<std::string> arena;
    std::vector<GuestVa> dirty;
    ScopedFake execute_{0x1B6749, [this] {
                            const GuestVa record = stack_arg32(1);
                            PipelineRun r{stack_arg32(0), record, stack_arg32(2), 0, 0, {}};
                            // The transform call passes the batch record itself, the render calls
                            // a record with the type at +36, the index list address at +40 and the
                            // count at +44. A null list means a render without indices.
                            if (record != kBatch) {
                                r.type = load32(record + 36);
                                r.count = load32(record + 44);
                                // The indices are copied during the run, because single triangles
                                // and lines give their list back to the arena afterwards.
                                for (uint32_t i = 0; load32(record + 40) != 0 && i < r.count; ++i)
                                    r.indices.push_back(load16(load32(record + 40) + 2 * i));
                            }
                            runs.push_back(r);
                            answer_eax(run_result);
                            ret();
                        }};
    ScopedFake get_arena_{0x1B6102, [] {
                              answer_eax(kArena);
                              ret();
                          }};
    ScopedFake alloc_{0x1C588A, [this] {
                          EXPECT_EQ(stack_arg32(0), kArena);
                          arena.push_back("alloc " + std::to_string(stack_arg32(1)));
                          answer_eax(kList);
                          ret();
                      }};
    ScopedFake free_{0x1C5540, [this] {
                         // Logs "free 1" only when the pointer handed back is the one the faked
                         // allocation gave out.
                         arena.push_back("free " + std::to_string(stack_arg32(1) == kList));
                         ret();
                     }};
    ScopedFake mark_dirty_{0x1AEDED, [this] {
                               dirty.push_back(stack_arg32(0));
                               answer_eax(stack_arg32(0));
                               ret();
                           }};
};

// The object is linked through its words at +8 and keeps its node at +4. Setting a new node has to
// unlink it from the old list first, or both lists would share the same link words. Each
// attachment marks the new node dirty.
TEST_F(Im3DTest, AnObjectMovesFromNodeToNode) {
    EXPECT_EQ(call_guest(gva::EngObjectSetNode, {kObject, kNodeA}), kNodeA);
    EXPECT_EQ(list_of(kNodeA), (std::vector<GuestVa>{kObject + 8}));
    EXPECT_EQ(call_guest(gva::EngObjectSetNode, {kObject, kNodeB}), kNodeB);
    EXPECT_TRUE(list_of(kNodeA).empty());
    EXPECT_EQ(load32(kNodeA + 148), kNodeA + 144) << "the list closed behind it";
    EXPECT_EQ(list_of(kNodeB), (std::vector<GuestVa>{kObject + 8}));
    EXPECT_EQ(load32(kObject + 4), kNodeB);
    EXPECT_EQ(dirty, (std::vector<GuestVa>{kNodeA, kNodeB}));

    const GuestVa other = kObject + 0x40;
    call_guest(gva::EngObjectSetNode, {other, kNodeB});
    EXPECT_EQ(list_of(kNodeB), (std::vector<GuestVa>{other + 8, kObject + 8})) << "the newest first";
    EXPECT_EQ(call_guest(gva::EngObjectSetNode, {other, 0}), 0u);
    EXPECT_EQ(dirty.size(), 3u) << "detaching marks nothing";
    EXPECT_EQ(list_of(kNodeB), (std::vector<GuestVa>{kObject + 8}));
    // Unlinking takes the object off the list but, unlike setting node 0, is expected to leave the
    // node word alone.
    call_guest_v(gva::EngObjectUnlinkFromNode, {kObject});
    EXPECT_TRUE(list_of(kNodeB).empty());
    EXPECT_EQ(load32(kObject + 4), kNodeB) << "the node word stays for destruction";
}

TEST_F(Im3DTest, TransformOpensTheBatch) {
    EXPECT_EQ(call_guest(gva::EngIm3DGetBatchRecord, {}), kBatch);
    // The word at +4 holds the vertex address and is nonzero while a batch is open. It starts at 0
    // so that the loop can show that a refused count opens nothing.
    store32(kBatch + 4, 0);
    // 0x10000 would keep a count of 0 in the batch's 16 bits: refused like anything larger.
    for (uint32_t count : {0x10001u, 0x10000u}) {
        EXPECT_EQ(call_guest(gva::EngIm3DTransform, {kVertices, count, 0, 0}), 0u);
        EXPECT_EQ(take_error(), (EngError{1, 50}));
        EXPECT_EQ(load32(kBatch + 4), 0u);
    }
    EXPECT_TRUE(runs.empty());
    // A marker right behind the 16-bit count: if the transform stored the count 0xFFFF as 32 bits,
    // 0xABCD would be overwritten.
    store32(kBatch + 2, 0xABCD);
    EXPECT_EQ(call_guest(gva::EngIm3DTransform, {kVertices, 0xFFFF, 0x55, 0x101}), kVertices);
    EXPECT_EQ(load16(kBatch + 0), 0xFFFFu);
    EXPECT_EQ(load16(kBatch + 2), 0xABCDu);
    EXPECT_EQ(load32(kBatch + 8), 36u);
    // The flags passed in are 0x101, and the record must hold 0x101 | 0x18 = 0x119.
    EXPECT_EQ(load32(kBatch + 12), 0x119u);
    EXPECT_EQ(load32(kBatch + 16), 0x55u);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].pipeline, 0x7Fu);
    EXPECT_EQ(runs[0].record, kBatch);
    EXPECT_EQ(runs[0].flags, 1u);
    // With the executor failing, the call returns 0, yet the vertex address is already stored, so
    // the batch still has to be ended.
    run_result = 0;
    EXPECT_EQ(call_guest(gva::EngIm3DTransform, {kVertices, 3, 0, 0}), 0u);
    EXPECT_EQ(load32(kBatch + 4), kVertices) << "open even so";
}

TEST_F(Im3DTest, EndClosesTheBatchAndRendersNeedOne) {
    EXPECT_EQ(call_guest(gva::EngIm3DEnd, {}), 0u);
    open_batch();
    // Dirties a word far into the record, so the check that all 60 bytes are zero also covers a
    // field the transform may not have set.
    store32(kBatch + 44, 0x99);
    EXPECT_EQ(call_guest(gva::EngIm3DEnd, {}), 1u);
    for (uint32_t i = 0; i < 60; i += 4) EXPECT_EQ(load32(kBatch + i), 0u);
    runs.clear();
    struct Case {
        GuestVa routine;
        std::vector<uint32_t> args;
    } cases[] = {{gva::EngIm3DRenderPrimitive, {3}},
                 {gva::EngIm3DRenderIndexedPrimitive, {3, kList, 3}},
                 {gva::EngIm3DRenderTriangle, {0, 1, 2}},
                 {gva::EngIm3DRenderLine, {0, 1}}};
    // With no batch open, each render must return 0 and report the error before it runs a pipeline
    // or takes arena memory.
    for (const Case& c : cases) {
        uint32_t eax = 0;
        // The argument counts differ between the cases, so the call goes through the form that
        // takes an array and a length.
        guest_call_n(c.routine, c.args.data(), static_cast<uint32_t>(c.args.size()), 0, &eax);
        EXPECT_EQ(eax, 0u);
        EXPECT_EQ(take_error(), (EngError{1, 35}));
    }
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(arena.empty());
}

TEST_F(Im3DTest, RendersThroughTheSlotOfTheType) {
    open_batch(9);
    runs.clear();
    // Indexed: whole triangles and whole lines only.
    EXPECT_EQ(call_guest(gva::EngIm3DRenderIndexedPrimitive, {3, kList, 7}), 1u);
    // An odd index is dropped for lines: 5 becomes 4, as 7 became 6 for triangles. Type 4 in the
    // next call keeps all 5.
    EXPECT_EQ(call_guest(gva::EngIm3DRenderIndexedPrimitive, {1, kList, 5}), 1u);
    EXPECT_EQ(call_guest(gva::EngIm3DRenderIndexedPrimitive, {4, kList, 5}), 1u);
    EXPECT_EQ(call_guest(gva::EngIm3DRenderPrimitive, {5}), 1u);
    ASSERT_EQ(runs.size(), 4u);
    // Type 3 has order 0 and so uses slot 0xC0; type 1 has order 3 and uses 0xC3.
    EXPECT_EQ(runs[0].pipeline, 0xC0u);
    EXPECT_EQ(runs[0].count, 6u);
    EXPECT_EQ(runs[1].pipeline, 0xC3u);
    EXPECT_EQ(runs[1].count, 4u);
    EXPECT_EQ(runs[2].pipeline, 0xC0u + kOrder[3]);
    EXPECT_EQ(runs[2].count, 5u);
    EXPECT_EQ(runs[3].pipeline, 0xC0u + kOrder[4]);
    EXPECT_EQ(runs[3].count, 9u) << "the batch's vertices";
    // A render's record starts 12 bytes into the batch, so its count at +44 is the batch's word at
    // +56.
    EXPECT_EQ(runs[3].record, kBatch + 12);
    EXPECT_EQ(runs[3].flags, 0u);

    // The render accepts types 1 to 5. Type 6 is refused here even though the part has a sixth
    // slot.
    for (uint32_t type : {0u, 6u}) {
        EXPECT_EQ(call_guest(gva::EngIm3DRenderPrimitive, {type}), 0u);
        EXPECT_EQ(take_error(), (EngError{1, 37}));
    }
    store32(kPart + slot_of(2), 0);
    EXPECT_EQ(call_guest(gva::EngIm3DRenderPrimitive, {2}), 0u) << "no pipeline in the slot";
    run_result = 0;
    EXPECT_EQ(call_guest(gva::EngIm3DRenderPrimitive, {3}), 0u);
    // Four runs from above plus the failing one of type 3. The refused types and the empty slot
    // never reached the executor.
    EXPECT_EQ(runs.size(), 5u);
}

TEST_F(Im3DTest, SingleTrianglesAndLinesBorrowTheirIndexListFromTheArena) {
    open_batch();
    runs.clear();
    // Indices are stored as 16 bits, so 0x10005 must arrive as 5.
    EXPECT_EQ(call_guest(gva::EngIm3DRenderTriangle, {0x10005, 6, 7}), 1u);
    EXPECT_EQ(call_guest(gva::EngIm3DRenderLine, {8, 9}), 1u);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].pipeline, 0xC0u);
    EXPECT_EQ(runs[0].type, 3u);
    EXPECT_EQ(runs[0].indices, (std::vector<uint16_t>{5, 6, 7}));
    EXPECT_EQ(runs[1].pipeline, 0xC3u);
    EXPECT_EQ(runs[1].type, 1u);
    EXPECT_EQ(runs[1].indices, (std::vector<uint16_t>{8, 9}));
    // Three 2-byte indices take 6 bytes and two take 4. Each list is freed before the next is
    // allocated.
    EXPECT_EQ(arena, (std::vector<std::string>{"alloc 6", "free 1", "alloc 4", "free 1"}));
}

TEST_F(Im3DTest, SlotsFallBackToTheDriverThenTheDefault) {
    // Type 4 has order 2, so its slot is 0x20 + 8 = 0x28 and n = 8. The same n indexes the driver
    // words from +0x3C and the default words from +0x04.
    const uint32_t slot = slot_of(4), n = slot - 0x20;
    EXPECT_EQ(call_guest(gva::EngIm3DGetPrimitivePipeline, {4}), 0xC0u + n / 4);
    EXPECT_EQ(call_guest(gva::EngIm3DSetPrimitivePipeline, {0x1234, 4}), 0x1234u);
    EXPECT_EQ(load32(kPart + slot), 0x1234u);
    store32(kPart + 0x3C + n, 0xD1);
    store32(kPart + 0x04 + n, 0xDE);
    // Setting 0 asks for the fallback: the driver word 0xD1 wins while it is nonzero, and once it
    // is cleared the default 0xDE is taken.
    EXPECT_EQ(call_guest(gva::EngIm3DSetPrimitivePipeline, {0, 4}), 0xD1u);
    store32(kPart + 0x3C + n, 0);
    EXPECT_EQ(call_guest(gva::EngIm3DSetPrimitivePipeline, {0, 4}), 0xDEu);
    EXPECT_EQ(call_guest(gva::EngIm3DGetPrimitivePipeline, {4}), 0xDEu);
    EXPECT_EQ(call_guest(gva::EngIm3DSetPrimitivePipeline, {0x1234, 7}), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 37}));

    // The transform pipeline falls back the same way, with its default at +0x00 and its driver
    // word at +0x38. The driver word is still 0 at the first call, so 0xA0 comes back, then 0xA1
    // once it is set.
    store32(kPart + 0x00, 0xA0);
    EXPECT_EQ(call_guest(gva::EngIm3DSetTransformPipeline, {0}), 0xA0u);
    store32(kPart + 0x38, 0xA1);
    EXPECT_EQ(call_guest(gva::EngIm3DSetTransformPipeline, {0}), 0xA1u);
    EXPECT_EQ(call_guest(gva::EngIm3DSetTransformPipeline, {0xA2}), 0xA2u);

    // The default words get 0xE0 to 0xE4 from +0x04 on, so the word at +0x08 holds 0xE1, the value
    // expected for type 1.
    for (uint32_t i = 0; i < 5; ++i) store32(kPart + 0x04 + 4 * i, 0xE0 + i);
    store32(0x1B1843, 0x1B17EA);  // n = 1 takes the third case: default word +0x08
    EXPECT_EQ(call_guest(gva::EngIm3DGetDefaultPrimitivePipeline, {1}), 0xE1u);
    EXPECT_EQ(call_guest(gva::EngIm3DGetDefaultPrimitivePipeline, {6}), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 37}));
}

}  // namespace
