/*
 * Runs the mesh builders from triangle list to finished header and checks that the strips they
 * produce draw the input again. The strip entries are driven through one table, so the same checks
 * cover the variants that keep the winding and those that do not. Results are judged by decoding
 * the strips back into triangles, grouped by material, rather than by fixed index lists, except
 * for a few small meshes. Allocation counts before and after a build show that only the header
 * stays behind, whether the build succeeds or an allocation is made to fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "tests/title/engine/mesh_fixture.h"
#include "title/engine/world/strip_names.h"

using namespace eng_mesh;
using mesh_test::Mesh;
using mesh_test::Tri;

namespace {
// A triangle in a form that ignores either where it starts (winding kept) or its order.
Tri rotated_to_min(Tri t) {
    while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
    return t;
}
Tri sorted(Tri t) {
    std::sort(t.begin(), t.end());
    return t;
}
bool degenerate(const Tri& t) { return t[0] == t[1] || t[1] == t[2] || t[0] == t[2]; }

// The triangles a strip draws: every odd one reversed, those with a repeated index dropped.
std::vector<Tri> decode(const std::vector<uint16_t>& s) {
    // For 3, 2, 1, 0 this gives (3,2,1) and, reversed at the odd position, (1,2,0). These are
    // (2,1,3) and (0,1,2) with their original winding. Writing the bound as i + 2 keeps a strip
    // shorter than three indices from wrapping the unsigned size.
    std::vector<Tri> out;
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        const Tri t = i % 2 == 0 ? Tri{s[i], s[i + 1], s[i + 2]} : Tri{s[i + 1], s[i], s[i + 2]};
        if (!degenerate(t)) out.push_back(t);
    }
    return out;
}

struct Entry {
    const char* name;
    GuestVa va;
    // True if the entry must keep each triangle's facing; the random test compares windings only
    // for these.
    bool winding;
};
const Entry kStripEntries[] = {
    {"strips", gva::EngMeshBuildStrips, true},
    {"strips, any winding", gva::EngMeshBuildStripsAnyWinding, false},
    {"rotated strips", gva::EngMeshBuildStripsRotated, true},
    {"rotated strips, any winding", gva::EngMeshBuildStripsRotatedAnyWinding, false},
    {"trial strips", gva::EngMeshBuildTrialStrips, true},
    {"trial strips, any winding", gva::EngMeshBuildTrialStripsAnyWinding, false},
};
}  // namespace

using StripBuilderTest = MeshTest;

TEST_F(StripBuilderTest, SmallMeshesGiveTheStripsOfTheirExamples) {
    struct Case {
        const char* what;
        GuestVa builder;
        std::vector<Tri> tris;
        std::vector<uint16_t> strip;
    };
    // Where strips are isolated, the seams of a winding-keeping builder put each strip at an even
    // position: in the three-triangle case they start at positions 0, 6 and 12. The any-winding
    // builder saves one index at its seam.
    const Case cases[] = {
        {"one triangle, A", gva::EngMeshBuildStrips, {{0, 1, 2}}, {0, 1, 2}},
        {"one triangle, trials", gva::EngMeshBuildTrialStrips, {{0, 1, 2}}, {0, 1, 2}},
        {"a shared side, A", gva::EngMeshBuildStrips, {{0, 1, 2}, {2, 1, 3}}, {3, 2, 1, 0}},
        {"a shared side, rotations tie", gva::EngMeshBuildStripsRotated, {{0, 1, 2}, {2, 1, 3}}, {3, 2, 1, 0}},
        {"a shared side, trials", gva::EngMeshBuildTrialStrips, {{0, 1, 2}, {2, 1, 3}}, {3, 2, 1, 0}},
        {"isolated, trials", gva::EngMeshBuildTrialStrips, {{0, 1, 2}, {3, 4, 5}}, {0, 1, 2, 2, 3, 3, 3, 4, 5}},
        {"isolated, trials, any winding", gva::EngMeshBuildTrialStripsAnyWinding, {{0, 1, 2}, {3, 4, 5}},
         {0, 1, 2, 2, 3, 3, 4, 5}},
        {"isolated, A", gva::EngMeshBuildStrips, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}},
         {0, 1, 2, 2, 3, 3, 3, 4, 5, 5, 6, 6, 6, 7, 8}},
    };
    const GuestVa m = material(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GuestVa h = build_with(c.builder, c.tris, {m});
        ASSERT_NE(h, 0u);
        EXPECT_EQ(load32(h + kHeadFlags), kFlagsStrip);
        EXPECT_EQ(load32(h + kHeadTotal), c.strip.size());
        EXPECT_EQ(meshes(h), (std::vector<Mesh>{{m, c.strip}}));
        // The header is one block of 16 bytes, 12 for the single mesh and 2 for each index, so a
        // four-index strip takes 36.
        EXPECT_EQ(allocations().back(), 16 + 12 + 2 * c.strip.size());  // the header, last
        EXPECT_EQ(load32(part() + kPartStripNodes), 0u);
        done(h);
    }
}

TEST_F(StripBuilderTest, OneMeshPerMaterialInMaterialOrder) {
    const GuestVa opaque = material(1), translucent = material(2, 254);
    for (const Entry& e : kStripEntries) {
        SCOPED_TRACE(e.name);
        // The materials are given in a different order from the expected one, so the result cannot
        // simply follow the input.
        const GuestVa h = build_with(e.va, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}, {translucent, 0, opaque});
        ASSERT_NE(h, 0u);
        EXPECT_EQ(meshes(h), (std::vector<Mesh>{{0, {3, 4, 5}}, {opaque, {6, 7, 8}}, {translucent, {0, 1, 2}}}));
        done(h);
    }
}

TEST_F(StripBuilderTest, StripBuildsTakeConsecutiveSerialsAndThePerTriangleBuilderNone) {
    // Starting at the largest 16-bit value also tests the wrap: the first build takes 0xFFFF, the
    // second takes 0, and the counter stands at 1 afterwards.
    store16(part() + kPartSerial, 0xFFFF);
    const GuestVa a = build_with(gva::EngMeshBuildStrips, {{0, 1, 2}}, {0});
    const GuestVa b = build_with(gva::EngMeshBuildTrialStrips, {{0, 1, 2}}, {0});
    EXPECT_EQ(load16(a + kHeadSerial), 0xFFFF);
    EXPECT_EQ(load16(b + kHeadSerial), 0);
    const GuestVa m = material(1), translucent = material(2, 0);
    const GuestVa per = build_with(gva::EngMeshBuildPerTriangle, {{0, 1, 2}, {2, 1, 3}, {5, 5, 6}}, {translucent, 0, m});
    EXPECT_EQ(load16(per + kHeadSerial), 0);
    EXPECT_EQ(load16(part() + kPartSerial), 1);
    EXPECT_EQ(load32(per + kHeadFlags), kFlagsStrip);
    EXPECT_EQ(load32(per + kHeadTotal), 9u);
    // This builder makes a single allocation: 16 bytes plus 18 for each triangle, which is 12 for
    // its mesh and 6 for three indices, 70 in total.
    EXPECT_EQ(allocations(), std::vector<uint32_t>{16 + 18 * 3});
    // Meshes stay in input order, without sorting by material, and the triangle with a repeated
    // corner is kept.
    EXPECT_EQ(meshes(per), (std::vector<Mesh>{{translucent, {0, 1, 2}}, {0, {2, 1, 3}}, {m, {5, 5, 6}}}));
    for (GuestVa h : {a, b, per}) done(h);
    // A list the 16-bit mesh count cannot hold gives 0 before any allocation.
    const GuestVa big = engine_test::kScratch + 0xB400;
    // 0x10000 is one more than 16 bits can hold. Cut to 16 bits it would read as 0, so it has to
    // be refused before the size is worked out.
    store32(big + kListCount, 0x10000);
    allocations().clear();
    EXPECT_EQ(call_guest(gva::EngMeshBuildPerTriangle, {big, 0}), 0u);
    EXPECT_TRUE(allocations().empty());
}

// Random meshes over a few vertices (duplicates and degenerate triangles included) under every
// strip entry: decoding each mesh gives exactly the input's non-degenerate triangles of its
// material; on a consistently oriented mesh the entries that keep the winding keep each
// triangle's facing. Every build leaves only its header allocated and the node freelist gone.
TEST_F(StripBuilderTest, DecodedStripsGiveBackTheInputTriangles) {
    std::mt19937 rng(12345);
    const GuestVa mats[3] = {0, material(1), material(2, 128)};
    for (int round = 0; round < 24; ++round) {
        // Odd rounds use the oriented grid and even rounds use arbitrary triangles, twelve of
        // each.
        const bool oriented = round % 2 == 1;
        std::vector<Tri> tris;
        std::vector<GuestVa> of;
        if (oriented) {
            // A 4 x 4 vertex grid, each cell two counter-clockwise triangles; a random subset.
            for (uint16_t y = 0; y < 3; ++y)
                for (uint16_t x = 0; x < 3; ++x) {
                    const uint16_t v = static_cast<uint16_t>(4 * y + x);
                    // In the cell at vertex 0 the triangles are (0,1,5) and (0,5,4). They walk the
                    // diagonal 5-0 in opposite directions, so they can share it. Each triangle is
                    // left out one time in four, which makes holes and separate pieces.
                    if (rng() % 4) tris.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 5)});
                    if (rng() % 4) tris.push_back({v, static_cast<uint16_t>(v + 5), static_cast<uint16_t>(v + 4)});
                }
        } else {
            const int n = 1 + static_cast<int>(rng() % 30);
            for (int i = 0; i < n; ++i)
                tris.push_back({static_cast<uint16_t>(rng() % 6), static_cast<uint16_t>(rng() % 6),
                                static_cast<uint16_t>(rng() % 6)});
        }
        // The random subset of the grid can come out empty, and the test needs at least one
        // triangle to get a header.
        if (tris.empty()) tris.push_back({0, 1, 2});
        for (size_t i = 0; i < tris.size(); ++i) of.push_back(mats[rng() % 3]);
        std::map<GuestVa, std::vector<Tri>> want_set, want_wound;
        for (size_t i = 0; i < tris.size(); ++i) {
            // Triangles with a repeated corner draw nothing and decode() drops them, so they are
            // not expected back.
            if (degenerate(tris[i])) continue;
            want_set[of[i]].push_back(sorted(tris[i]));
            want_wound[of[i]].push_back(rotated_to_min(tris[i]));
        }
        for (const Entry& e : kStripEntries) {
            SCOPED_TRACE(::testing::Message() << e.name << ", round " << round);
            const GuestVa list = call_guest(gva::EngMeshBuildListCreate, {0});
            for (size_t i = 0; i < tris.size(); ++i)
                call_guest(gva::EngMeshBuildListAddTriangle, {list, of[i], tris[i][0], tris[i][1], tris[i][2]});
            // Counted after the list is built, so the one extra block after the call is the
            // header.
            const uint32_t blocks = live_blocks();
            const GuestVa h = call_guest(e.va, {list, 0});
            ASSERT_NE(h, 0u);
            EXPECT_EQ(live_blocks(), blocks + 1);
            EXPECT_EQ(load32(part() + kPartStripNodes), 0u);
            std::map<GuestVa, std::vector<Tri>> got_set, got_wound;
            for (const Mesh& m : meshes(h)) {
                got_set[m.material];  // every mesh's material has an entry, empty or not
                for (const Tri& t : decode(m.indices)) {
                    got_set[m.material].push_back(sorted(t));
                    got_wound[m.material].push_back(rotated_to_min(t));
                }
            }
            for (auto& [m, v] : got_set) std::sort(v.begin(), v.end());
            for (auto& [m, v] : got_wound) std::sort(v.begin(), v.end());
            auto want = want_set;
            for (auto& [m, v] : want) std::sort(v.begin(), v.end());
            for (auto& [m, v] : got_set)
                if (v.empty()) want[m];
            EXPECT_EQ(got_set, want);
            // On unoriented meshes neighbours may disagree about facing, so there only the vertex
            // sets are compared.
            if (oriented && e.winding) {
                auto wound = want_wound;
                for (auto& [m, v] : wound) std::sort(v.begin(), v.end());
                for (auto& [m, v] : got_wound) EXPECT_EQ(v, wound[m]);
            }
            done(h);
            call_guest(gva::EngMeshBuildListDestroy, {list});
        }
    }
}

TEST_F(StripBuilderTest, AFailedAllocationReleasesEverythingAndGivesZero) {
    const GuestVa a = material(1), b = material(2);
    const std::vector<Tri> tris{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}, {6, 7, 8}, {0, 1, 9}, {9, 1, 10}};
    for (const Entry& e : kStripEntries) {
        SCOPED_TRACE(e.name);
        const GuestVa list = build_list(tris, {a, b, a});
        unsigned failures = 0;
        // Makes the first allocation fail, then the second, and so on, until the build needs fewer
        // than nth and succeeds. The same list serves all attempts, so a failed build must leave
        // it usable.
        for (unsigned nth = 1;; ++nth) {
            const uint32_t blocks = live_blocks();
            fail_allocation(nth);
            const GuestVa h = call_guest(e.va, {list, 0});
            // Switches the failure off again, since on the last attempt it was not used up and
            // could hit a later allocation.
            fail_allocation(0);
            EXPECT_EQ(load32(part() + kPartStripNodes), 0u) << nth;
            if (h != 0) {
                EXPECT_EQ(live_blocks(), blocks + 1);
                done(h);
                break;
            }
            ++failures;
            EXPECT_EQ(live_blocks(), blocks) << nth;
            // Ends the loop if the build keeps failing whatever nth is.
            ASSERT_LT(nth, 200u);
        }
        // Guards against a loop that passes without testing much: more than ten different
        // allocations must have failed before the build went through.
        EXPECT_GT(failures, 10u);
        call_guest(gva::EngMeshBuildListDestroy, {list});
    }
}
