// The array build of a pipeline: demands and supplies, array instances and their records,
// the run tables and the requirement table.
#include <algorithm>
#include <random>
#include <vector>

#include "tests/title/engine/pipeline_build_tables_fixture.h"

using namespace engine_test;
using namespace build_tables_test;

namespace {
constexpr uint32_t kRequired = 1, kOptional = 2, kPass = 0, kSupply = 1, kStop = 2;

TEST_F(PipelineBuildTablesTest, ASingleStageRequirement) {
    const GuestVa x = array_def(0x77);
    lay_out({{{{x, kRequired}}, {}}});
    ASSERT_EQ(build(), 0u);
    EXPECT_EQ(load32(link(0, x) + 8), 0u) << "reference count: no predecessor";
    EXPECT_EQ(requirements(), (std::vector<Requirement>{{x, kRequired, 0}}));
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(slot_record(0, 0), 0);
    const GuestVa set = load32(kPipe + 20);
    EXPECT_EQ(load16(set + 2), 1u);
    EXPECT_EQ(load32(set + 4), kPipe);
    const GuestVa binding = load32(load32(stage(0) + 12));
    EXPECT_EQ(load32(binding), x);
    EXPECT_EQ(load32(binding + 4), 0x77u) << "the array definition's attributes";
}

TEST_F(PipelineBuildTablesTest, ASupplierFeedsARequirement) {
    const GuestVa x = array_def();
    // A supplies X through exit 0 (X is not one of A's slots: the exit's default action).
    lay_out({{{}, {{1, kSupply}}}, {{{x, kRequired}}, {}}});
    ASSERT_EQ(build(), 0u);
    const GuestVa a = link(0, x);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(load32(a + 4), 0u) << "supplied at A";
    EXPECT_EQ(load32(a + 24), 1u) << "leaves through exit 0";
    EXPECT_TRUE(requirements().empty());
    EXPECT_EQ(slot_record(1, 0), 0);
    EXPECT_EQ(load32(load32(stage(0) + 16) + 4), 1u) << "record 0 continues through exit 0";
}

TEST_F(PipelineBuildTablesTest, AStopOnADemand) {
    const GuestVa x = array_def();
    lay_out({{{}, {{1, kStop}}}, {{{x, kRequired}}, {}}});
    EXPECT_EQ(build(), 29u);
    EXPECT_EQ(take_error(), (EngError{1, 29}));

    lay_out({{{}, {{1, kStop}}}, {{{x, kOptional}}, {}}});
    ASSERT_EQ(build(), 0u);
    EXPECT_EQ(link(1, x), 0u) << "the optional demand is withdrawn";
    EXPECT_TRUE(requirements().empty());
    EXPECT_EQ(slot_record(1, 0), -1);
    EXPECT_EQ(records(), 0u);
}

TEST_F(PipelineBuildTablesTest, OneOfTwoPredecessorsStopsAnOptionalArray) {
    const GuestVa x = array_def();
    // S feeds A and B; A stops X, B passes it; C takes X when it comes.
    lay_out({{{}, {{1, kPass}, {2, kPass}}}, {{}, {{3, kStop}}}, {{}, {{3, kPass}}}, {{{x, kOptional}}, {}}});
    ASSERT_EQ(build(), 0u);
    EXPECT_EQ(load32(link(3, x) + 8), 1u) << "two predecessors, one left";
    EXPECT_EQ(requirements(), (std::vector<Requirement>{{x, kOptional, 0}}));
    EXPECT_EQ(slot_record(3, 0), 0);
}

// A stop that withdraws the link being looked at moves the last link into its place; that link
// is looked at too, so a required array behind it is still reported.
TEST_F(PipelineBuildTablesTest, AWithdrawnLinkDoesNotHideTheNextOne) {
    const GuestVa a = array_def(), b = array_def();
    lay_out({{{}, {{1, kStop}}}, {{{a, kOptional}, {b, kRequired}}, {}}});
    EXPECT_EQ(build(), 29u);
    EXPECT_EQ(take_error(), (EngError{1, 29}));
}

TEST_F(PipelineBuildTablesTest, BadSlotsAndNoRoom) {
    const GuestVa x = array_def(), y = array_def();
    lay_out({{{}, {{1, kPass}}}, {{{x}, {y}, {array_def()}, {x}}, {}}});
    EXPECT_EQ(build(), 30u);
    EXPECT_EQ(take_error(), (EngError{1, 30}));
    EXPECT_EQ(list(1), 0u) << "no list for that stage";

    lay_out({{{{x}, {0}}, {}}});
    EXPECT_EQ(build(), 31u);
    EXPECT_EQ(take_error(), (EngError{1, 31}));

    // The links of two stages do not fit: the scratch area's own error stays.
    lay_out({{{{x, kRequired}}, {{1, kPass}}}, {{{x, kRequired}}, {}}}, kFloor + 20 + 36 + 20);
    EXPECT_EQ(build(), 32u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    // Groups take their room from the top too.
    lay_out({{{{x, kRequired}, {y, kRequired}}, {}}}, kFloor + 20 + 72 + 16);
    EXPECT_EQ(build(), 32u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
}

TEST_F(PipelineBuildTablesTest, OneInstanceAlongAChainSharesARecord) {
    const GuestVa x = array_def();
    // A creates X and hands it out; B passes it on; C requires it.
    lay_out({{{{x, 0, 1}}, {{1, kStop, {kSupply}}}}, {{}, {{2, kPass}}}, {{{x, kRequired}}, {}}});
    ASSERT_EQ(build(), 0u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load32(link(i, x) + 28), 0u) << i;
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(slot_record(2, 0), 0);
    EXPECT_TRUE(requirements().empty());
}

TEST_F(PipelineBuildTablesTest, InstancesNeverAliveTogetherShareARecord) {
    const GuestVa x = array_def(), y = array_def();
    // A's X ends at B, which creates Y for C: at B both are alive.
    lay_out({{{{x, 0, 1}}, {{1, kStop, {kSupply}}}},
             {{{y, 0, 1}, {x, kRequired}}, {{2, kStop, {kSupply, kStop}}}},
             {{{y, kRequired}}, {}}});
    ASSERT_EQ(build(), 0u);
    EXPECT_NE(load32(link(1, x) + 28), load32(link(1, y) + 28));
    EXPECT_EQ(load32(link(0, x) + 28), load32(link(1, x) + 28));
    EXPECT_EQ(load32(link(2, y) + 28), load32(link(1, y) + 28));
    EXPECT_EQ(records(), 2u);

    // X ends at B, Y starts at C: one record serves both.
    lay_out({{{{x, 0, 1}}, {{1, kStop, {kSupply}}}}, {{{x, kRequired}}, {{2, kStop, {kStop}}}}, {{{y, 0, 1}}, {}}});
    ASSERT_EQ(build(), 0u);
    EXPECT_EQ(load32(link(2, y) + 28), 0u);
    EXPECT_EQ(load32(link(1, x) + 28), 0u);
    EXPECT_EQ(records(), 1u);
}

TEST_F(PipelineBuildTablesTest, TablesOfAStageWithoutLinksOrPrivateData) {
    const GuestVa x = array_def();
    lay_out({{{{x, 0, 1}}, {{1, kStop, {kSupply}}, {2, kStop, {kStop}}}, 6}, {{{x, kRequired}}, {}}, {{}, {}}});
    ASSERT_EQ(build(), 0u);
    const GuestVa masks = load32(stage(2) + 16);
    EXPECT_EQ(load32(masks), 0xFFFFFFFFu);
    EXPECT_EQ(load32(masks + 4), 0u);
    EXPECT_EQ(load32(load32(stage(2) + 12)), 0u) << "no record alive";
    EXPECT_EQ(load32(stage(2) + 20), 0xDEAD0000u) << "no private block";
    const GuestVa priv = load32(stage(0) + 20);
    EXPECT_NE(priv, 0xDEAD0000u);
    EXPECT_EQ(load32(stage(1) + 12) - priv, 8u) << "6 bytes raised to 8, zeroed";
    EXPECT_EQ(load32(priv) | load32(priv + 4), 0u);
    EXPECT_EQ(load32(load32(stage(0) + 16)), 1u) << "A's only link leaves through exit 0 only";
}

TEST_F(PipelineBuildTablesTest, RequirementsAreSortedByArrayDefinition) {
    const GuestVa a = array_def(), b = array_def(), c = array_def();
    lay_out({{{{c, kOptional}, {a, kRequired}, {b, kRequired}}, {}}});
    ASSERT_EQ(build(), 0u);
    const auto req = requirements();
    ASSERT_EQ(req.size(), 3u);
    EXPECT_EQ(req[0].def, a);
    EXPECT_EQ(req[1].def, b);
    EXPECT_EQ(req[2], (Requirement{c, kOptional, static_cast<uint32_t>(slot_record(0, 0))}));
}

// Records are bits of 32-bit masks: a 33rd array alive at one stage fails the build.
TEST_F(PipelineBuildTablesTest, ThirtyThreeInstancesAtOneStageFail) {
    std::vector<Slot> slots;
    for (uint32_t i = 0; i < 33; ++i) slots.push_back({array_def(), 0, 1});
    lay_out({{std::vector<Slot>(slots.begin(), slots.begin() + 32), {}}});
    ASSERT_EQ(build(), 0u);
    EXPECT_EQ(records(), 32u);
    lay_out({{slots, {}}});
    EXPECT_EQ(build(), 32u);
    EXPECT_EQ(take_error(), (EngError{1, 32}));
}

// The tables come from the room below the top; a table that does not fit fails the build
// instead of being written through a failed allocation.
TEST_F(PipelineBuildTablesTest, ATableThatDoesNotFitFailsTheBuild) {
    lay_out({{{{array_def(), kRequired}}, {}, 0x10000}});
    EXPECT_EQ(build(), 32u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
}

// Random pipelines in execution order: the build fails with one of its codes, or every stage's
// live arrays hold distinct records, every slot names the record bound to its definition, the
// continue masks are the links' exit masks, an array leaves only through exits that carry it
// (supplied arrays through every one that does), and the
// requirements are the entry stage's demands in address order.
TEST_F(PipelineBuildTablesTest, RandomPipelinesKeepTheirInvariants) {
    std::mt19937 rng(59);
    auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
    std::vector<GuestVa> pool;
    for (uint32_t i = 0; i < 5; ++i) pool.push_back(array_def(0x100 + i));
    unsigned built = 0;
    for (int iteration = 0; iteration < 300; ++iteration) {
        const uint32_t n = 1 + below(6);
        std::vector<Stage> stages(n);
        for (uint32_t i = 0; i < n; ++i) {
            std::vector<GuestVa> defs = pool;
            std::shuffle(defs.begin(), defs.end(), rng);
            for (uint32_t s = 0, count = below(4); s < count; ++s)
                stages[i].slots.push_back({defs[s], below(3), below(4) == 0 ? 1u : 0u});
            for (uint32_t e = 0, count = below(4); e < count; ++e) {
                const int32_t target = i + 1 < n && below(5) != 0 ? static_cast<int32_t>(i + 1 + below(n - i - 1)) : -1;
                Exit exit{target, below(3), {}};
                for (size_t s = 0; s < stages[i].slots.size(); ++s) exit.actions.push_back(below(3));
                stages[i].exits.push_back(exit);
            }
            stages[i].private_size = below(3) * 6;
        }
        lay_out(stages);
        const uint32_t result = build();
        if (result != 0) {
            EXPECT_TRUE(result == 29 || result == 32) << result;
            take_error();
            continue;
        }
        ++built;
        const uint32_t r_count = records();
        auto action = [&](uint32_t i, uint32_t e, GuestVa d) {
            for (size_t s = 0; s < stages[i].slots.size(); ++s)
                if (stages[i].slots[s].array_def == d) return stages[i].exits[e].actions[s];
            return stages[i].exits[e].fallback;
        };
        for (uint32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "iteration " << iteration << " stage " << i);
            const GuestVa l = list(i), masks = load32(stage(i) + 16);
            uint32_t used = 0, all = 0xFFFFFFFF;
            for (uint32_t k = 0; k < load32(l); ++k) {
                const GuestVa lk = load32(l + 12) + 36 * k;
                const uint32_t r = load32(lk + 28), exit_mask = load32(lk + 24);
                ASSERT_LT(r, r_count);
                EXPECT_EQ(used >> r & 1, 0u) << "record " << r << " taken twice";
                used |= 1u << r;
                EXPECT_EQ(load32(load32(load32(stage(i) + 12) + 4 * r)), load32(lk)) << "bound to its definition";
                EXPECT_EQ(load32(masks + 4 * (r + 1)), exit_mask);
                all &= exit_mask;
                for (uint32_t e = 0; e < 32; ++e) {
                    const int32_t t = e < stages[i].exits.size() ? stages[i].exits[e].target : -1;
                    const GuestVa there = t >= 0 ? link(static_cast<uint32_t>(t), load32(lk)) : 0;
                    const bool carried = there != 0 && load32(there + 4) != 0 && action(i, e, load32(lk)) != kStop;
                    // A passed array is marked when the stage still had it at that exit.
                    const bool marked = (exit_mask >> e & 1) != 0;
                    EXPECT_TRUE(!marked || carried) << "exit " << e;
                    EXPECT_TRUE(marked || !carried || action(i, e, load32(lk)) != kSupply) << "exit " << e;
                }
            }
            EXPECT_EQ(load32(masks), all);
            for (uint32_t s = 0; s < stages[i].slots.size(); ++s) {
                const GuestVa own = link(i, stages[i].slots[s].array_def);
                EXPECT_EQ(slot_record(i, s), own != 0 ? static_cast<int32_t>(load32(own + 28)) : -1);
            }
        }
        std::vector<Requirement> want;
        for (uint32_t k = 0; k < load32(list(0)); ++k) {
            const GuestVa lk = load32(list(0) + 12) + 36 * k;
            if (load32(lk + 4) != 0) want.push_back({load32(lk), load32(lk + 4), load32(lk + 28)});
        }
        std::sort(want.begin(), want.end(), [](const Requirement& a, const Requirement& b) { return a.def < b.def; });
        EXPECT_EQ(requirements(), want);
    }
    EXPECT_GT(built, 100u);
}

}  // namespace
