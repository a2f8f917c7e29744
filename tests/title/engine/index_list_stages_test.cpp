// The index-list stages of the primitive pipelines: strips, fans and polylines turned into
// lists, with and without indices.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "tests/title/engine/stage_run_words.h"

GUEST_EXTERN(EngTriIndexNodeBody, 0x1C6F30)
GUEST_EXTERN(EngLineIndexNodeBody, 0x1C7620)

using namespace engine_test;

namespace {
using stage_run::kRunWords;
constexpr GuestVa kArena = 0x00500000, kBlocks = 0x00510000;
constexpr GuestVa kPipe = kScratch, kSet = kScratch + 0x100, kStages = kScratch + 0x300, kTables = kScratch + 0x400;
constexpr GuestVa kInfo = kScratch + 0x800, kCallerIndices = kScratch + 0xA00;
// Stands in for the body of stage 1. The next_ fake sits at this address, so control lands there
// when stage 0 passes the set on.
constexpr GuestVa kNextBody = 0x1C7270, kNextDef = kScratch + 0x600;

// A 20-byte head precedes the records, which are 28 bytes apart: record 1 starts at kSet + 48.
GuestVa record(uint32_t i) { return kSet + 20 + 28 * i; }

// Copied while the next stage runs, because the set is already released when the body under test
// returns.
struct Seen {
    uint32_t type, used;
    std::vector<uint16_t> list;
};

class IndexListStageTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        reset();
    }
    // Rewrites the two-stage graph and the record words before a case. It leaves seen, allocations
    // and arena_empty alone, so a test that loops over cases has to clear seen itself.
    static void reset() {
        stage_run::bind(kPipe, kStages, kSet, 2, 3, 0, kArena);
        store32(kSet + 8, kTables);       // slot 0 -> record 0, slot 1 -> record 1
        store32(kSet + 12, kTables + 8);  // every record continues through exit 0
        store32(kTables + 0, 0);
        store32(kTables + 4, 1);
        store32(kTables + 8, 1);
        store32(kStages + 8, kTables + 32);  // exit 0 -> stage 1
        store32(kTables + 32, 1);
        // Stages are 40 bytes apart. Stage 1 points at kNextDef, whose second word is the body
        // address, so following exit 0 ends in the next_ fake.
        store32(kStages + 40, kNextDef);
        store32(kNextDef + 4, kNextBody);
        store32(kStages + 40 + 24, kTables);
        store32(kStages + 40 + 16, kTables + 8);
        store16(record(0), 1);
        store32(record(0) + 4, kInfo);
        store32(record(0) + 20, 0xB0);
        store32(record(1) + 20, 0xB1);
    }
    // The primitive: type and count in the info, indices (none when empty) in caller memory.
    static void primitive(uint32_t type, int32_t count, const std::vector<uint16_t>& indices) {
        store32(kInfo + 168, type);
        store32(kInfo + 172, static_cast<uint32_t>(count));
        for (uint32_t i = 0; i < indices.size(); ++i) store16(kCallerIndices + 2 * i, indices[i]);
        // Without indices the record's flags, address and count all become zero, so halfwords left
        // in caller memory by an earlier case are not reachable through it.
        store16(record(1), indices.empty() ? 0 : 3);
        store32(record(1) + 4, indices.empty() ? 0 : kCallerIndices);
        store32(record(1) + 16, static_cast<uint32_t>(indices.size()));
    }

    std::vector<Seen> seen;  // what the next stage found, once per run of it
    std::vector<uint32_t> allocations;
    bool arena_empty = false;
    // The vectors above are declared before the fakes, so they still exist when the lambdas that
    // write to them are destroyed.
    ScopedFake next_{kNextBody, [this] {
                         Seen s{load32(kInfo + 168), load32(record(1) + 16), {}};
                         for (uint32_t i = 0; i < s.used; ++i) s.list.push_back(load16(load32(record(1) + 4) + 2 * i));
                         seen.push_back(s);
                         answer_eax(1);
                         ret();
                     }};
    ScopedFake alloc_{0x1C588A, [this] {
                          allocations.push_back(stack_arg32(1));
                          // The size is recorded first, so block n is kBlocks + 0x100 * n,
                          // starting at 0x00510100. Cases in one test get separate blocks, and the
                          // longest list here takes only 18 bytes.
                          answer_eax(arena_empty ? 0 : kBlocks + 0x100 * static_cast<uint32_t>(allocations.size()));
                          ret();
                      }};
    ScopedFake free_{0x1C5540, [] { ret(); }};
};

// Odd strip triangles swap their first two vertices to keep the winding: triangle 1 is 2, 1, 3
// instead of 1, 2, 3. A fan repeats its first vertex and a polyline its inner ones. Caller indices
// are picked by the same positions, so the strip 10, 11, 12, 13 ends in 12, 11, 13.
TEST_F(IndexListStageTest, ListsFromStripsFansAndPolylines) {
    using List = std::vector<uint16_t>;
    struct Case {
        const char* what;
        GuestVa body;
        uint32_t type;
        int32_t count;
        List indices;
        uint32_t type_after;
        List list;
    } cases[] = {
        {"strip", gva::EngTriIndexNodeBody, 4, 3, {}, 3, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {"fan", gva::EngTriIndexNodeBody, 5, 3, {}, 3, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"triangle list", gva::EngTriIndexNodeBody, 3, 2, {}, 3, {0, 1, 2, 3, 4, 5}},
        {"indexed strip", gva::EngTriIndexNodeBody, 4, 2, {10, 11, 12, 13}, 3, {10, 11, 12, 12, 11, 13}},
        {"indexed fan", gva::EngTriIndexNodeBody, 5, 2, {5, 6, 7, 8}, 3, {5, 6, 7, 5, 7, 8}},
        {"indexed triangle list", gva::EngTriIndexNodeBody, 3, 1, {7, 8, 9}, 3, {7, 8, 9}},
        {"polyline", gva::EngLineIndexNodeBody, 2, 3, {}, 1, {0, 1, 1, 2, 2, 3}},
        {"indexed polyline", gva::EngLineIndexNodeBody, 2, 2, {4, 9, 2}, 1, {4, 9, 9, 2}},
        {"line list", gva::EngLineIndexNodeBody, 1, 2, {}, 1, {0, 1, 2, 3}},
        {"indexed line list", gva::EngLineIndexNodeBody, 1, 1, {6, 3}, 1, {6, 3}},
    };
    for (const Case& c : cases) {
        reset();
        primitive(c.type, c.count, c.indices);
        EXPECT_EQ(call_guest(c.body, {kStages, kRunWords}), 1u) << c.what;
        // An ASSERT, because seen[0] below would be out of bounds if the next stage had not run.
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].type, c.type_after) << c.what;
        EXPECT_EQ(seen[0].list, c.list) << c.what;
        EXPECT_EQ(load32(kPipe + 16), 1u) << c.what << ": the set released";
        seen.clear();
    }
}

// A type the body does not convert still reaches the next stage, with its number unchanged; only
// the answer 0 tells the caller.
TEST_F(IndexListStageTest, ATypeOfTheOtherPipelineRunsTheRestOnceAndFails) {
    for (auto [body, type] : {std::pair{gva::EngTriIndexNodeBody, 1u}, {gva::EngLineIndexNodeBody, 4u},
                              {gva::EngTriIndexNodeBody, 6u}}) {
        reset();
        primitive(type, 3, {});
        EXPECT_EQ(call_guest(body, {kStages, kRunWords}), 0u);
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].type, type);
        EXPECT_TRUE(allocations.empty());
        seen.clear();
    }
}

// Too short for one primitive, or a count that wrapped: an empty list and no allocation.
TEST_F(IndexListStageTest, TooShortPrimitivesGetAnEmptyList) {
    // The indices present limit the list as well as the count: a strip with count 5 but two
    // indices holds no triangle, and a polyline with one index no segment. A count of -1 must not
    // become a huge size.
    struct Case {
        GuestVa body;
        uint32_t type;
        int32_t count;
        std::vector<uint16_t> indices;
    } cases[] = {{gva::EngTriIndexNodeBody, 4, 5, {1, 2}},
                 {gva::EngTriIndexNodeBody, 5, -1, {}},
                 {gva::EngLineIndexNodeBody, 2, 0, {}},
                 {gva::EngLineIndexNodeBody, 2, 5, {7}}};
    for (const Case& c : cases) {
        reset();
        primitive(c.type, c.count, c.indices);
        // An empty list is no failure: the answer is 1 and the next stage runs.
        EXPECT_EQ(call_guest(c.body, {kStages, kRunWords}), 1u);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].used, 0u);
        EXPECT_TRUE(allocations.empty());
        seen.clear();
    }
}

// Without arena storage for the list the run stops there: nothing written, nothing after it.
TEST_F(IndexListStageTest, NoStorageStopsTheRun) {
    arena_empty = true;
    // Both vertex sources need a block: numbers generated by the stage and indices taken from the
    // caller.
    for (const std::vector<uint16_t>& indices : {std::vector<uint16_t>{}, {1, 2, 3, 4}}) {
        reset();
        primitive(4, 3, indices);
        EXPECT_EQ(call_guest(gva::EngTriIndexNodeBody, {kStages, kRunWords}), 0u);
        EXPECT_TRUE(seen.empty());
        // Type 4 is still there, so the info must not be retyped before the list has its storage.
        EXPECT_EQ(load32(kInfo + 168), 4u);
        EXPECT_EQ(load32(kPipe + 16), 1u) << "the set released";
    }
    take_error();
}

}  // namespace
