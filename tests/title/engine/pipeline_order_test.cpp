/*
 * Checks the sort that puts the nodes of a locked pipeline into running order, beginning with the
 * start node. Each table row is laid out, sorted, and compared by result, error, node order,
 * renumbered links and start index. A separate test reads the counters the sort leaves in the work
 * records.
 */
#include <string>
#include <vector>

#include "tests/title/engine/pipeline_build_fixture.h"

using namespace engine_test;
using namespace pipeline_build_test;

GUEST_EXTERN(EngPipelineSortNodes, 0x1B7FED)

namespace {
using Strings = std::vector<std::string>;
using Links = std::vector<std::vector<int32_t>>;

// Links are node indices, so when nodes move the expected links change too. In the first row s is
// stored at 2 and links to 0, and after sorting it is at 0 and links to 1.
struct OrderCase {
    const char* what;
    Strings names;  // node i made from a definition named names[i], with as many outputs as links[i]
    Links links;
    uint32_t start;
    uint32_t error;  // 0: sorted
    Strings order;   // the names afterwards
    Links after;     // the links afterwards
};

const OrderCase kCases[] = {
    {"chain stored as a, b, start", {"a", "b", "s"}, {{1}, {}, {0}}, 2, 0, {"s", "a", "b"}, {{1}, {2}, {}}},
    {"diamond", {"s", "a", "b", "c"}, {{1, 2}, {3}, {3}, {}}, 0, 0, {"s", "a", "b", "c"}, {{1, 2}, {3}, {3}, {}}},
    {"diamond stored backwards",
     {"c", "b", "a", "s"},
     {{}, {0}, {0}, {2, 1}},
     3,
     0,
     {"s", "a", "b", "c"},
     {{1, 2}, {3}, {3}, {}}},
    // The target is placed only when its second link is followed, after b.
    {"double link", {"s", "t", "b"}, {{1, 2, 1}, {}, {1}}, 0, 0, {"s", "b", "t"}, {{2, 1, 2}, {2}, {}}},
    {"one node without outputs", {"s"}, {{}}, 0, 0, {"s"}, {{}}},
    // x and y link each other and nothing reachable links to them: s and a are placed, then 28.
    {"cycle out of reach", {"x", "s", "y", "a"}, {{2}, {3}, {0}, {}}, 1, 28, {"s", "a", "y", "x"}, {{1}, {}, {3}, {2}}},
    {"unlinked node", {"s", "a", "b"}, {{1}, {}, {}}, 0, 34, {"s", "a", "b"}, {{1}, {}, {}}},
    {"start linked back", {"a", "s"}, {{1}, {0}}, 1, 36, {"a", "s"}, {{1}, {0}}},
};

class PipelineOrderTest : public PipelineBuildTest {};

TEST_F(PipelineOrderTest, Cases) {
    for (const OrderCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<GuestVa> defs;
        for (size_t i = 0; i < c.names.size(); ++i)
            defs.push_back(logged_def(c.names[i], static_cast<uint32_t>(c.links[i].size())));
        const GuestVa p = locked(defs, c.links, c.start);
        const uint32_t result = call_guest(gva::EngPipelineSortNodes, {p});
        EXPECT_EQ(result, c.error == 0 ? p : 0u);
        EXPECT_EQ(take_error(), (c.error == 0 ? kNoError : EngError{1, c.error}));
        EXPECT_EQ(order(p), c.order);
        Links after;
        for (uint32_t i = 0; i < c.names.size(); ++i) after.push_back(outputs(p, i));
        EXPECT_EQ(after, c.after);
        // Errors 34 and 36 are found before any node moves, so the start index stays. With error
        // 28 the start node has already been moved, so the index goes from 1 to 0 despite the
        // failure.
        EXPECT_EQ(load32(p + 40), c.error == 34 || c.error == 36 ? c.start : 0u) << "moved only when placed";
        // Even after an error each entry must match the locked layout.
        for (uint32_t i = 0; i < c.names.size(); ++i) EXPECT_TRUE(in_locked_layout(p, i)) << i;
    }
}

TEST_F(PipelineOrderTest, TriplesCountLinksAndVisits) {
    const GuestVa p = locked({logged_def("s", 3), logged_def("t", 0)}, {{1, 1, -1}, {}});
    ASSERT_EQ(call_guest(gva::EngPipelineSortNodes, {p}), p);
    const GuestVa t = load32(node(p, 1) + 28);
    // Word 0 counts links to the node and word 4 the links followed during the sort. The two links
    // from s give 2 in both, and the empty third output adds nothing.
    EXPECT_EQ(load32(t + 0), 2u);
    EXPECT_EQ(load32(t + 4), 2u);
}

}  // namespace
