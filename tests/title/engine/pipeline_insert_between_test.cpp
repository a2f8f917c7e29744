/*
 * Checks how a node is inserted into a pipeline that is already built. The setup builds s, a, b in
 * a chain with arrays declared along it. One test then inserts a node on the link from a to b, one
 * passes arguments that must be refused, and one inserts a node that makes the rebuild fail.
 * Results are read straight from the pipeline, entry and definition words.
 */
#include <set>
#include <string>
#include <vector>

#include "tests/title/engine/pipeline_build_fixture.h"

using namespace engine_test;
using namespace pipeline_build_test;
using pipeline_test::kPart;

GUEST_EXTERN(EngPipelineInsertBetween, 0x1B9037)

namespace {
using Strings = std::vector<std::string>;
using Ints = std::vector<int32_t>;

class PipelineInsertBetweenTest : public PipelineBuildTest {
protected:
    void SetUp() override {
        PipelineBuildTest::SetUp();
        store32(kPart + 0x3C, 16);  // room for the array tables
        // s creates array 5, a creates 6, b requires both; every exit passes them on.
        s_ = logged_def("s", 1, {5});
        a_ = logged_def("a", 1, {5, 6});
        b_ = logged_def("b", 0, {5, 6});
        // Word 1 of a 12-byte declaration marks the array as created there: declaration 0 of s is
        // array 5, declaration 1 of a (12 bytes on) is array 6.
        store32(load32(s_ + 36) + 4, 1);
        store32(load32(a_ + 36) + 12 + 4, 1);
        store32(load32(b_ + 40) + 0, 1);
        store32(load32(b_ + 40) + 4, 1);
        p_ = current = locked({s_, a_, b_}, {{1}, {2}, {}});
        ASSERT_EQ(call_guest(gva::EngPipelineUnlock, {p_}), p_);
        // Building may log calls, so the log is emptied to let a test see only what its own
        // insertion adds.
        log.clear();
    }
    GuestVa s_ = 0, a_ = 0, b_ = 0, p_ = 0;
};

TEST_F(PipelineInsertBetweenTest, TheNewNodeTakesTheLinkAndDeclaresTheArraysOnIt) {
    const GuestVa d = logged_def("new", 1, {7});
    ASSERT_EQ(call_guest(gva::EngPipelineInsertBetween, {p_, node(p_, 1), node(p_, 2), d}), p_);
    EXPECT_EQ(load32(p_ + 0), 0u);
    EXPECT_EQ(order(p_), (Strings{"s", "a", "new", "b"}));
    EXPECT_EQ(outputs(p_, 1), (Ints{2}));
    EXPECT_EQ(outputs(p_, 2), (Ints{3}));
    const GuestVa copy = load32(node(p_, 2));
    EXPECT_NE(copy, d) << "an extended copy of the definition";
    ASSERT_EQ(load32(copy + 32), 3u);
    std::vector<uint32_t> ids, marks;
    for (uint32_t i = 0; i < 3; ++i) {
        ids.push_back(load32(load32(copy + 36) + 12 * i));
        marks.push_back(load32(load32(copy + 40) + 4 * i));
    }
    EXPECT_EQ(ids[0], 7u);
    EXPECT_EQ(std::set<uint32_t>(ids.begin() + 1, ids.end()), (std::set<uint32_t>{5, 6})) << "in a's record order";
    // The node's own array 7 keeps mark 0, while the two arrays taken over from the link get mark
    // 2.
    EXPECT_EQ(marks, (std::vector<uint32_t>{0, 2, 2}));
    // The use is counted on the copy held by the entry, and the definition passed in stays at 0.
    EXPECT_EQ(load32(copy + 60), 1u);
    EXPECT_EQ(load32(d + 60), 0u);
    EXPECT_EQ(take_error(), kNoError);
}

TEST_F(PipelineInsertBetweenTest, RefusalsLeaveThePipelineBuilt) {
    const GuestVa d = logged_def("new", 1);
    // Snapshot of the whole work buffer, address at p + 32 and byte size at p + 36, so a refusal
    // that changes a single word shows up.
    const std::vector<uint32_t> words_before = [&] {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < load32(p_ + 36); i += 4) v.push_back(load32(load32(p_ + 32) + i));
        return v;
    }();
    struct Case {
        const char* what;
        GuestVa a, b, d;
    } cases[] = {
        {"b not linked from s", node(p_, 0), node(p_, 2), d},
        {"no node", 0, 0, d},
        {"no definition", node(p_, 0), node(p_, 1), 0},
        {"a not a node", node(p_, 0) + 4, node(p_, 1), d},
        {"without a, b must be the first node", 0, node(p_, 1), d},
        {"without b, a must have no outputs", node(p_, 0), 0, d},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call_guest(gva::EngPipelineInsertBetween, {p_, c.a, c.b, c.d}), 0u) << c.what;
        EXPECT_EQ(load32(p_ + 0), 0u) << c.what;
    }
    for (uint32_t i = 0; i < words_before.size(); ++i) ASSERT_EQ(load32(load32(p_ + 32) + 4 * i), words_before[i]);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(take_error(), kNoError);
}

TEST_F(PipelineInsertBetweenTest, AFailedRebuildDestroysThePipeline) {
    const uint32_t blocks = live_blocks();
    // The sink has no outputs, so it takes a's link but cannot pass it on to b.
    EXPECT_EQ(call_guest(gva::EngPipelineInsertBetween, {p_, node(p_, 1), node(p_, 2), logged_def("sink", 0)}), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 34})) << "b lost its only link";
    EXPECT_EQ(live_blocks(), blocks - 1) << "the work buffer, the id list and the definition copy are gone";
    EXPECT_EQ(load32(p_ + 8), 0u);
    EXPECT_EQ(load32(s_ + 60), 0u);
    EXPECT_EQ(load32(b_ + 60), 0u);
}

}  // namespace
