// Random pipelines edited, built with the real array build and run: node bodies create their
// arrays in the arena and forward the set through random exits; every run gives the arena back
// every block it took.
#include <random>
#include <vector>

#include "tests/title/engine/pipeline_build_fixture.h"
#include "tests/title/engine/pipeline_stage_defs.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"

using namespace engine_test;

GUEST_EXTERN(EngPipelineExecSetFromNode, 0x1B610C)
GUEST_EXTERN(EngArenaAlloc, 0x1C588A)
GUEST_EXTERN(EngArenaFree, 0x1C5540)

namespace {
using stage_defs::Exit;
using stage_defs::Slot;
using stage_defs::Stage;
constexpr GuestVa kBody = 0x1C7260;
// The first is the address each body receives as its second argument. The second reads 1 after a
// successful run and 0 after a failed one.
constexpr GuestVa kRunData = 0x3F3030, kRunning = 0x3F3028;
constexpr uint32_t kLimit = 32;

// Fixture whose node body runs as host code and whose arena calls are counted. The fakes are
// members, so they cover building, running and destroying alike.
class PipelineBuildRunTest : public PipelineBuildTest {
protected:
    void SetUp() override {
        PipelineBuildTest::SetUp();
        store32(pipeline_test::kPart + 0x3C, kLimit);
    }

    // Gives 0 to n - 1. n must not be 0, because n - 1 would wrap and allow the full 32-bit range.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }

    // A node body: the entry stage takes the set, every stage opens its created arrays and
    // gives them storage, then forwards through a random exit.
    void body() {
        const GuestVa stage = stack_arg32(0), pipeline = load32(eng::pipe::kCurrent);
        EXPECT_EQ(stack_arg32(1), kRunData);
        GuestVa set = guest::pipeline_steps::take_array_set();
        // Only the first entry may start a set of its own. Another stage that was handed none
        // skips the slots but still counts and forwards.
        if (set == 0 && stage == load32(pipeline + 8))
            set = pipeline_test::nested_call(gva::EngPipelineExecSetFromNode, {stage});
        const GuestVa def = load32(stage);
        for (uint32_t s = 0; set != 0 && s < load32(def + 32); ++s) {
            if (load32(load32(def + 36) + 12 * s + 4) == 0) continue;
            const GuestVa array = pipeline_test::nested_call(gva::EngPipelineArrayOpenForWrite, {set, s, stage});
            if (array != 0) pipeline_test::nested_call(gva::EngPipelineArrayAllocate, {array, 1 + below(8), 16});
        }
        ++bodies;
        guest::HostRoutine rt;
        // A stage without outputs ends the path, and below() could not take a count of 0.
        if (load32(stage + 4) != 0)
            guest::pipeline_steps::forward_to_output(rt, stage, below(load32(stage + 4)), kBody);
        // bodies is at least 1 here, so failing_body = 0 means that no body fails.
        answer_eax(bodies == failing_body ? 0 : 1);
        ret();
    }

    // The fixed seed repeats the same sequence on every run. Building and bodies draw from the
    // same generator, so an extra draw anywhere changes all later cases.
    std::mt19937 rng{63};
    unsigned bodies = 0, failing_body = 0;
    int blocks = 0;  // arena blocks taken and not given back
    unsigned taken = 0;
    ScopedFake body_{kBody, [this] { body(); }};
    ScopedFake alloc_{gva::EngArenaAlloc, [this] {
                          // Runs the real allocator first, then counts only calls that returned a
                          // block.
                          alloc_.previous()();
                          if (cpu.eax != 0) ++blocks, ++taken;
                      }};
    ScopedFake free_{gva::EngArenaFree, [this] {
                         free_.previous()();
                         --blocks;
                     }};
};

TEST_F(PipelineBuildRunTest, RunsGiveTheArenaBackWhatTheyTook) {
    std::vector<GuestVa> pool;
    GuestVa cursor = kScratch + 0x20000;
    auto next = [&](uint32_t bytes) {
        const GuestVa at = cursor;
        cursor += (bytes + 15) & ~15u;
        return at;
    };
    // The addresses of these four cells serve as array identifiers, so different stages can
    // declare the same array.
    for (uint32_t i = 0; i < 4; ++i) pool.push_back(next(16));
    unsigned runs = 0;
    for (int iteration = 0; iteration < 60; ++iteration) {
        // Stages in order, each fed by some earlier one, with random slots and exit actions.
        const uint32_t n = 1 + below(6);
        std::vector<Stage> stages(n);
        // Every stage after the first gets a link from an earlier one, so all are reachable and
        // there are no cycles. The second loop adds forward links only: with n = 4 and i = 1 the
        // target is 2 or 3.
        for (uint32_t i = 1; i < n; ++i) stages[below(i)].exits.push_back({static_cast<int32_t>(i)});
        for (uint32_t i = 0; i + 1 < n; ++i)
            if (below(2) != 0) stages[i].exits.push_back({static_cast<int32_t>(i + 1 + below(n - i - 1))});
        std::vector<GuestVa> defs;
        for (Stage& st : stages) {
            std::vector<GuestVa> arrays = pool;
            std::shuffle(arrays.begin(), arrays.end(), rng);
            // Taking the front of a shuffled copy keeps the arrays within one stage distinct.
            for (uint32_t s = 0, count = below(3); s < count; ++s) st.slots.push_back({arrays[s], below(3), below(2)});
            for (Exit& e : st.exits) {
                e.fallback = below(3);
                for (size_t s = 0; s < st.slots.size(); ++s) e.actions.push_back(below(3));
            }
            defs.push_back(stage_defs::write(st, next, kBody));
        }
        const GuestVa p = current = call_guest(gva::EngPipelineCreate, {});
        ASSERT_EQ(call_guest(gva::EngPipelineLock, {p}), p);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(call_guest(gva::EngPipelineAppendNode, {p, node(p, i), defs[i]}), 1u);
            for (uint32_t k = 0; k < stages[i].exits.size(); ++k)
                store32(load32(node(p, i) + 8) + 4 * k, static_cast<uint32_t>(stages[i].exits[k].target));
        }
        if (call_guest(gva::EngPipelineUnlock, {p}) == 0) {
            const EngError e = take_error();
            // The links are well formed by construction, so only these two errors are accepted.
            // Such a pipeline is destroyed and not run.
            EXPECT_TRUE(e == (EngError{1, 29}) || e == (EngError{1, 32})) << e;
            call_guest(gva::EngPipelineDestroy, {p});
            continue;
        }
        for (int run = 0; run < 4; ++run, ++runs) {
            bodies = 0;
            failing_body = run == 3 ? n : 0;
            const uint32_t result = call_guest(gva::EngPipelineExecute, {p, 0x1234, 0});
            // The fourth run fails in its n-th body. A random path may skip stages and end before
            // that, and then the run still succeeds.
            EXPECT_EQ(result, run == 3 && bodies == n ? 0u : p);
            EXPECT_EQ(blocks, 0) << "iteration " << iteration << " run " << run;
            EXPECT_EQ(load32(kRunning), result != 0 ? 1u : 0u);
        }
        call_guest(gva::EngPipelineDestroy, {p});
    }
    // Guards against a test that passes because nearly every pipeline was rejected: at four runs
    // each, more than 100 runs need at least 26 built pipelines.
    EXPECT_GT(runs, 100u);
    EXPECT_GT(taken, 100u);
}

}  // namespace
