// The clip passes over one plane: the ring they leave, the vertices they append, the edge
// records they log and the order of the edge calls (outside end first).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/stages/stage_fixture.h"

GUEST_EXTERN(EngClipPolygon, 0x1CB783)
GUEST_EXTERN(EngClipPolygonRecording, 0x1CB2A0)
GUEST_EXTERN(EngClipPolygonPlain, 0x1CB54B)
GUEST_EXTERN(EngClipLine, 0x1CB7D5)

using namespace stage_test;

namespace {
// Array records: A for view vertices, B for screen vertices, C for edge records.
constexpr GuestVa kA = rec(0), kB = rec(1), kC = rec(2);
constexpr GuestVa kViews = kData, kScreens = kData + 0x1000, kEdges = kData + 0x2000;
constexpr GuestVa kRing = kData + 0x3000, kStart = kData + 0x3040, kEnd = kData + 0x3044;
constexpr GuestVa kEdge = 0x1C8F40;
constexpr uint32_t kMask = 4;
using Ring = std::vector<uint16_t>;
}  // namespace

// Sets up the vertex arrays, the edge log and a 16-entry ring of vertex indices, and replaces the
// edge routine by a fake. The fake computes no vertex, so these tests cover only the control flow
// of a pass.
class ClipPassTest : public StageTest {
protected:
    // Vertices 0..n-1, those listed in `out` beyond the plane.
    void vertices(uint32_t n, const std::vector<uint32_t>& out) {
        for (uint32_t i = 0; i < n; ++i) store8(kViews + 40 * i + 12, 0x33);  // every bit but the plane's
        for (uint32_t i : out) store8(kViews + 40 * i + 12, 0x33 | kMask);
        array(0, kViews, 40, n, 32);
        array(1, kScreens, 28, n, 32);
        array(2, kEdges, 12, 0, 32);
        // The word at 8 is the write position for the next record; a pass moves it on by 12 for
        // each record it logs.
        store32(kC + 8, kEdges);
        fill(kEdges, 12 * 8, 0xEEEEEEEE);
    }
    // The run at positions start.. of the ring; returns the pass's result.
    uint32_t polygon(GuestVa pass, const Ring& run, uint32_t start = 0, GuestVa c = kC) {
        // The ring has 16 two-byte entries and positions wrap with & 15. Start and end are passed
        // by address because the pass replaces both, which is what lets passes be chained.
        fill(kRing, 32, 0xFFFFFFFF);
        for (uint32_t k = 0; k < run.size(); ++k) store16(kRing + 2 * ((start + k) & 15), run[k]);
        store32(kStart, start);
        // The end is one past the last entry, so equal start and end mean an empty run.
        store32(kEnd, (start + static_cast<uint32_t>(run.size())) & 15);
        call_guest_v(pass, {kA, kB, c, kRing, kStart, kEnd, kMask, kEdge});
        return cpu.eax;
    }
    static Ring output() {
        Ring out;
        for (uint32_t p = load32(kStart); p != load32(kEnd); p = (p + 1) & 15) out.push_back(load16(kRing + 2 * p));
        return out;
    }
    // Reads back each 12-byte record as new, outside and inside index, followed by t as a float at
    // offset 8.
    static std::vector<std::string> records() {
        std::vector<std::string> out;
        for (uint32_t k = 0; k < load32(kC + 16); ++k) {
            const GuestVa r = kEdges + 12 * k;
            out.push_back(std::to_string(load16(r)) + " " + std::to_string(load16(r + 2)) + " " +
                          std::to_string(load16(r + 4)) + " " + std::to_string(loadf32(r + 8)));
        }
        return out;
    }

    // edge(new, outside, inside, new screen, outside screen, inside screen) as vertex indices;
    // t = 0.25, 0.5, ... by call.
    std::vector<std::string> calls;
    ScopedFake edge{kEdge, [this] {
                        std::string s;
                        // Turns addresses back into indices by dividing by the stride: kViews +
                        // 120 becomes vertex 3.
                        for (uint32_t k = 0; k < 3; ++k) s += std::to_string((stack_arg32(k) - kViews) / 40) + " ";
                        for (uint32_t k = 3; k < 6; ++k) s += std::to_string((stack_arg32(k) - kScreens) / 28) + " ";
                        calls.push_back(s);
                        // The pass takes t from the x87 stack, so the fake has to push one.
                        // Multiples of 0.25 are exact in a float and show which call a record came
                        // from.
                        fld(0.25 * static_cast<double>(calls.size()));
                        ret();
                    }};
};

// The walk begins with the edge from the last vertex to the first. It emits an edge's starting
// vertex if that is inside, and a new vertex where the edge crosses. With 0 outside, edge 2-0
// gives 2 and 3, edge 0-1 gives 4, and edge 1-2 gives 1.
TEST_F(ClipPassTest, PolygonPasses) {
    const struct {
        const char* what;
        std::vector<uint32_t> out;
        Ring ring;
        uint32_t result;
        std::vector<std::string> calls, records;
    } cases[] = {
        {"none outside: turned by one", {}, {2, 0, 1}, 3, {}, {}},
        {"all outside", {0, 1, 2}, {}, 0, {}, {}},
        {"only a outside", {0}, {2, 3, 4, 1}, 4, {"3 0 2 3 0 2 ", "4 0 1 4 0 1 "}, {"3 0 2 0.250000", "4 0 1 0.500000"}},
        {"only a inside", {1, 2}, {3, 0, 4}, 3, {"3 2 0 3 2 0 ", "4 1 0 4 1 0 "}, {"3 2 0 0.250000", "4 1 0 0.500000"}},
    };
    for (const auto& c : cases) {
        // Given a C array, the general entry and the recording pass must behave alike.
        for (GuestVa pass : {0x1CB783u, 0x1CB2A0u}) {
            SCOPED_TRACE(testing::Message() << c.what << " " << std::hex << pass);
            // Rebuilt for each pass, since the previous one raised the counts and moved the write
            // position.
            vertices(3, c.out);
            calls.clear();
            EXPECT_EQ(polygon(pass, {0, 1, 2}), c.result);
            EXPECT_EQ(output(), c.ring);
            EXPECT_EQ(load32(kStart), 3u) << "the output starts at the old end";
            EXPECT_EQ(calls, c.calls);
            EXPECT_EQ(records(), c.records);
            const uint32_t made = static_cast<uint32_t>(c.calls.size());
            // Both vertex arrays grow together, so one index serves for the view and the screen
            // vertex.
            EXPECT_EQ(load32(kA + 16), 3 + made);
            EXPECT_EQ(load32(kB + 16), 3 + made);
            EXPECT_EQ(load32(kC + 8), kEdges + 12 * made);
        }
    }
}

TEST_F(ClipPassTest, ARunThatWraps) {
    vertices(3, {0});
    // The input occupies positions 14, 15 and 0, so the old end, and with it the new start, is 1.
    // Four entries then bring the end to 5.
    EXPECT_EQ(polygon(gva::EngClipPolygon, {0, 1, 2}, 14), 4u);
    EXPECT_EQ(load32(kStart), 1u);
    EXPECT_EQ(load32(kEnd), 5u);
    EXPECT_EQ(output(), (Ring{2, 3, 4, 1}));
}

TEST_F(ClipPassTest, WithoutEdgeRecordsThePlainPassRuns) {
    vertices(3, {0});
    // A zero C selects the plain pass: the ring is the same but nothing is logged.
    EXPECT_EQ(polygon(gva::EngClipPolygon, {0, 1, 2}, 0, 0), 4u);
    EXPECT_EQ(output(), (Ring{2, 3, 4, 1}));
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(load32(kC + 16), 0u);
    EXPECT_EQ(load32(kEdges), 0xEEEEEEEEu) << "no record written";
    vertices(3, {0});
    EXPECT_EQ(polygon(gva::EngClipPolygonPlain, {0, 1, 2}), 4u) << "C is not read";
    EXPECT_EQ(load32(kC + 16), 0u);
}

// A pentagon through two planes in a row: the second pass reads the first one's output.
TEST_F(ClipPassTest, PassesChainOnTheSameRing) {
    vertices(5, {0, 1});
    EXPECT_EQ(polygon(gva::EngClipPolygon, {0, 1, 2, 3, 4}), 5u);
    EXPECT_EQ(output(), (Ring{4, 5, 6, 2, 3}));
    // The fake edge writes no clip codes, so the new vertices are marked inside by hand before the
    // second pass.
    for (uint32_t i : {5u, 6u}) store8(kViews + 40 * i + 12, 0x33);
    store8(kViews + 40 * 3 + 12, kMask);
    calls.clear();
    // Called directly, because polygon() would refill the ring. The run now starts at 5 and ends
    // at 10, and the six output entries wrap the end round to 0.
    call_guest_v(gva::EngClipPolygon, {kA, kB, kC, kRing, kStart, kEnd, kMask, kEdge});
    EXPECT_EQ(cpu.eax, 6u);
    EXPECT_EQ(output(), (Ring{7, 4, 5, 6, 2, 8}));
    EXPECT_EQ(calls, (std::vector<std::string>{"7 3 4 7 3 4 ", "8 3 2 8 3 2 "}));
}

TEST_F(ClipPassTest, LinePasses) {
    // The output puts V1's end first and V0's end second, and a new vertex takes the place of the
    // end it replaces: {1, 2} with V0 outside, {2, 0} with V1 outside.
    const struct {
        const char* what;
        std::vector<uint32_t> out;
        uint32_t result;
        Ring ring;
        std::vector<std::string> calls;
    } cases[] = {
        {"both inside: reversed", {}, 2, {1, 0}, {}},
        {"V0 outside", {0}, 2, {1, 2}, {"2 0 1 2 0 1 "}},
        {"V1 outside", {1}, 2, {2, 0}, {"2 1 0 2 1 0 "}},
        {"both outside", {0, 1}, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vertices(2, c.out);
        calls.clear();
        fill(kRing, 32, 0xFFFFFFFF);
        // The two ends sit at positions 15 and 0, so each line case also crosses the wrap.
        store16(kRing + 2 * 15, 0);
        store16(kRing, 1);
        store32(kStart, 15);
        store32(kEnd, 1);
        // A line pass takes no edge record array, so its argument list is one shorter than a
        // polygon's.
        call_guest_v(gva::EngClipLine, {kA, kB, kRing, kStart, kEnd, kMask, kEdge});
        EXPECT_EQ(cpu.eax, c.result);
        EXPECT_EQ(load32(kStart), 1u);
        EXPECT_EQ(output(), c.ring);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(load32(kA + 16), 2 + c.calls.size());
    }
}
