/*
 * Runs the strip mesh builder on triangle lists laid out in guest memory and checks the header
 * block it returns. The fixture swaps the header allocator and the serial counter for fakes, so a
 * test sees the size asked for and the serials handed out. Each build writes the list, calls the
 * builder through guest code, and gets back an address that read() unpacks while checking the
 * block's layout. The later tests decode the strips back into triangles and compare them, material
 * by material, with the input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>

#include "host/core/translated.h"
#include "tests/support/guest_window.h"
#include "tests/title/engine/engine_fixture.h"
#include "tests/title/meshbuilder/strip_fixture.h"
#include "title/engine/world/mesh_header_names.h"

GUEST_EXTERN(StripMeshBuilder, 0x162AC0)

namespace {

// The regions must not overlap. 65536 triangles of 12 bytes take 0xC0000 bytes, while 65536
// materials of 16 bytes take exactly 0x100000 and end where kTextures begins.
constexpr GuestVa kList = 0x00400000;
constexpr GuestVa kTriangles = 0x00500000;   // up to 65536 triangles
constexpr GuestVa kMaterials = 0x00600000;   // 16 bytes each
constexpr GuestVa kTextures = 0x00700000;
constexpr GuestVa kSurfaces = 0x00710000;

using Triangle = std::array<uint16_t, 3>;

struct Mesh {
    uint32_t material;
    std::vector<uint16_t> indices;
};

// Host copy of a header block. In guest memory the fixed part is 16 bytes: kind at 0, a 16-bit
// mesh count at 4, the serial at 6, the index total at 8 and a zero word at 12. One 12-byte entry
// per mesh follows (index address, index count, material), then the indices.
struct Header {
    uint32_t kind;
    uint16_t serial;
    uint32_t total;
    std::vector<Mesh> meshes;
};

class StripMeshBuilderTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        test_guest_clear(kTriangles, 0x100000);
        test_guest_clear(kMaterials, 0x100000);
        // The 0x20000 bytes cover the surfaces too, which start 0x10000 after the textures.
        test_guest_clear(kTextures, 0x20000);
        header_sizes_.clear();
        // Two below the 16-bit wrap, so three builds in one test cross it.
        serial_ = 0xFFFE;
        alloc_ = std::make_unique<ScopedFake>(gva::EngMeshHeaderAlloc, [] {
            // The size is noted before the allocation is tried, so a failed header request is
            // recorded as well.
            header_sizes_.push_back(stack_arg32(0));
            // Through the engine's memory table, as the engine does.
            push32(stack_arg32(0));
            call_indirect(load32(engine_test::kGlobals + 0x130), gva::EngMeshHeaderAlloc);
            // Drops the size pushed for the inner call, so the stack is level again before ret.
            pop_args(4);
            ret();
        });
        serials_ = std::make_unique<ScopedFake>(gva::EngMeshHeaderNextSerial, [] {
            answer_eax(serial_++);
            ret();
        });
    }
    void TearDown() override {
        // The fakes go before the base fixture is torn down, in the reverse of the order they were
        // installed.
        serials_.reset();
        alloc_.reset();
        EngineTest::TearDown();
    }

    // An opaque material with the given texture (0 for none) and word 8.
    static GuestVa material(uint32_t i, GuestVa texture = 0, uint32_t word8 = 0, uint8_t alpha = 255) {
        const GuestVa m = kMaterials + 16 * i;
        store32(m + 0, texture);
        store8(m + 7, alpha);
        store32(m + 8, word8);
        return m;
    }
    static GuestVa texture(uint32_t i, uint8_t format) {
        // A texture's first word points to its surface, and the format byte sits at offset 35 of
        // that surface, so both records are needed to give a material a format.
        const GuestVa t = kTextures + 16 * i, s = kSurfaces + 64 * i;
        store32(t, s);
        store8(s + 35, format);
        return t;
    }

    // Writes the list and runs the builder through the table as the engine calls it.
    static uint32_t build(const std::vector<Triangle>& tris, const std::vector<GuestVa>& materials,
                          uint32_t data = 0) {
        // The triangle count goes into both of the first two words of the list; the third is the
        // address of the triangles.
        store32(kList + 0, uint32_t(tris.size()));
        store32(kList + 4, uint32_t(tris.size()));
        store32(kList + 8, kTriangles);
        for (size_t i = 0; i < tris.size(); ++i) {
            const GuestVa t = kTriangles + 12 * uint32_t(i);
            for (int c = 0; c < 3; ++c) store16(t + 2 * c, tris[i][c]);
            // Fills the two bytes between the corners and the material word with a pattern that a
            // test can look for after the build.
            store16(t + 6, 0xCDCD);
            store32(t + 8, materials[i]);
        }
        return call_guest(gva::StripMeshBuilder, {kList, data});
    }

    // Call this straight after the build that made h: the size check at the end uses the newest
    // entry of header_sizes_, and so needs at least one.
    static Header read(GuestVa h) {
        Header out{load32(h), load16(h + 6), load32(h + 8), {}};
        const uint16_t count = load16(h + 4);
        EXPECT_EQ(load32(h + 12), 0u);
        // Where the next mesh's indices must start. With two meshes of three indices the entries
        // lie at 16 and 28, the indices at 40 and 46, and the block ends at 52.
        GuestVa next = h + 16 + 12 * count;
        uint32_t total = 0;
        for (uint32_t m = 0; m < count; ++m) {
            const GuestVa e = h + 16 + 12 * m;
            EXPECT_EQ(load32(e), next) << "meshes follow each other";
            Mesh mesh{load32(e + 8), {}};
            for (uint32_t i = 0; i < load32(e + 4); ++i) mesh.indices.push_back(load16(load32(e) + 2 * i));
            next += 2 * load32(e + 4);
            total += load32(e + 4);
            out.meshes.push_back(mesh);
        }
        EXPECT_EQ(total, out.total);
        EXPECT_EQ(header_sizes_.back(), next - h) << "nothing follows the indices";
        return out;
    }

    static inline std::vector<uint32_t> header_sizes_;
    static inline uint32_t serial_;
    std::unique_ptr<ScopedFake> alloc_, serials_;
};

TEST_F(StripMeshBuilderTest, OneTriangleIsOneStripMesh) {
    const GuestVa h = build({{7, 3, 9}}, {0});
    ASSERT_NE(h, 0u);
    const Header header = read(h);
    EXPECT_EQ(header.kind, 1u);
    ASSERT_EQ(header.meshes.size(), 1u);
    EXPECT_EQ(header.meshes[0].material, 0u);
    EXPECT_EQ(header.meshes[0].indices, (std::vector<uint16_t>{7, 3, 9}));
    // Fixed part, one mesh entry and three 16-bit indices: 34 bytes.
    EXPECT_EQ(header_sizes_, std::vector<uint32_t>{16 + 12 + 6});
    EXPECT_EQ(live_blocks(), 1u) << "only the header is left";
    EXPECT_EQ(load16(kTriangles + 6), 0xCDCD) << "the list is not changed";
}

TEST_F(StripMeshBuilderTest, OneMeshPerMaterialInMaterialOrder) {
    const GuestVa texA = texture(0, 0x02), texB = texture(1, 0x13);  // B's format has alpha
    // The material's number sets its address, so opaqueHigh lies below opaqueLow. Word 8 has to be
    // compared before the address for opaqueLow to come first.
    const GuestVa opaqueHigh = material(1, texA, 5), opaqueLow = material(2, texA, 4);
    // An alpha of 254, one below full, is enough to make a material without a texture translucent.
    const GuestVa translucentTex = material(3, texB), translucentAlpha = material(4, 0, 0, 254);
    const GuestVa sameA = material(6, texA, 4), sameB = material(5, texA, 4);  // differ by address only
    const std::vector<GuestVa> mats{translucentTex, opaqueHigh, sameA, 0, translucentAlpha, opaqueLow, sameB, 0};
    std::vector<Triangle> tris;
    // No two triangles share a corner, so the two without a material cannot form one strip through
    // a common edge.
    for (uint16_t i = 0; i < mats.size(); ++i) tris.push_back({uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)});
    const GuestVa h = build(tris, mats);
    ASSERT_NE(h, 0u);
    const Header header = read(h);
    // No material first; opaque by (surface, word 8, texture, address); translucent last, the
    // one without texture (surface 0) before the one with.
    const std::vector<GuestVa> expected{0, opaqueLow, sameB, sameA, opaqueHigh, translucentAlpha, translucentTex};
    std::vector<GuestVa> got;
    for (const Mesh& m : header.meshes) got.push_back(m.material);
    EXPECT_EQ(got, expected);
    // The triangles themselves need six of the nine indices; the other three bridge the gap
    // between them.
    EXPECT_EQ(header.meshes[0].indices.size(), 9u) << "two separate triangles, joined";
}

TEST_F(StripMeshBuilderTest, MaterialOrderComparesAsAStrictOrder) {
    const GuestVa texA = texture(0, 0x05);  // low bits 5: alpha format
    const GuestVa translucent = material(1, texA), opaque = material(2), opaque2 = material(3);
    // The comparison gets the addresses of two triangle records. Only their material words are
    // filled in, at offset 8 of each 12-byte record; the corners stay zero.
    store32(kTriangles + 8, translucent);
    store32(kTriangles + 20, opaque);
    store32(kTriangles + 32, opaque2);
    store32(kTriangles + 44, opaque);
    EXPECT_GT(eng_mesh::material_order(kTriangles, kTriangles + 12), 0);
    EXPECT_LT(eng_mesh::material_order(kTriangles + 12, kTriangles), 0);
    EXPECT_LT(eng_mesh::material_order(kTriangles + 12, kTriangles + 24), 0) << "by address";
    // Two different records with the same material compare equal, so the triangle's own address
    // plays no part.
    EXPECT_EQ(eng_mesh::material_order(kTriangles + 12, kTriangles + 36), 0);
}

TEST_F(StripMeshBuilderTest, DataWordAsksForLists) {
    const GuestVa h = build({{0, 1, 2}, {2, 1, 3}}, {0, 0}, 1);
    ASSERT_NE(h, 0u);
    const Header header = read(h);
    EXPECT_EQ(header.kind, 0u);
    ASSERT_EQ(header.meshes.size(), 1u);
    // Two triangles of three indices each. As a strip, the pair would need only four, since they
    // share the edge 1-2.
    EXPECT_EQ(header.meshes[0].indices.size(), 6u);
}

TEST_F(StripMeshBuilderTest, SerialsComeFromTheEnginesCounter) {
    EXPECT_EQ(read(build({{0, 1, 2}}, {0})).serial, 0xFFFE);
    EXPECT_EQ(read(build({{0, 1, 2}}, {0})).serial, 0xFFFF);
    // The fake counter has reached 0x10000 here, and the header's 16-bit field keeps only the low
    // half.
    EXPECT_EQ(read(build({{0, 1, 2}}, {0})).serial, 0x0000);
}

TEST_F(StripMeshBuilderTest, EveryFailedAllocationGivesZeroAndFreesEverything) {
    // Allocations in order: order array, corner buffer, material runs, header.
    for (unsigned nth = 1; nth <= 4; ++nth) {
        // Emptied on each round so that the log's length equals the number of the request that
        // failed.
        allocations().clear();
        fail_allocation(nth);
        EXPECT_EQ(build({{0, 1, 2}, {2, 1, 3}}, {0, material(1)}), 0u) << nth;
        EXPECT_EQ(allocations().size(), nth) << "nothing is asked after the failure";
        EXPECT_EQ(live_blocks(), 0u) << nth;
    }
    // Requests are numbered from one, so zero makes none of them fail.
    fail_allocation(0);
    allocations().clear();
    const uint32_t serial = serial_;
    const GuestVa h = build({{0, 1, 2}, {2, 1, 3}}, {0, material(1)});
    ASSERT_NE(h, 0u);
    // For two triangles with two materials: 4 bytes per triangle for the order, six 16-bit
    // corners, 12 bytes per material run, and a header of 16 fixed bytes, two entries and six
    // indices.
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{8, 12, 24, 16 + 24 + 12}));
    EXPECT_EQ(serial_, serial + 1) << "failed builds take no serial";
}

TEST_F(StripMeshBuilderTest, MoreMaterialsThanTheHeaderCountsGiveZero) {
    // One more than a 16-bit mesh count can hold: 65536 would be stored as 0. The builder has to
    // give up before it asks for the header, which the empty header_sizes_ shows.
    std::vector<Triangle> tris(65536, Triangle{0, 1, 2});
    std::vector<GuestVa> mats(65536);
    for (uint32_t i = 0; i < 65536; ++i) mats[i] = kMaterials + 16 * i;  // all alpha 0
    EXPECT_EQ(build(tris, mats), 0u);
    EXPECT_EQ(live_blocks(), 0u);
    EXPECT_TRUE(header_sizes_.empty());
}

// Triangles of a strip, odd ones reversed, those with a repeated index dropped.
std::vector<Triangle> DecodeStrip(const std::vector<uint16_t>& s) {
    std::vector<Triangle> out;
    // Adding to t rather than subtracting from the size keeps strips of fewer than three indices
    // from wrapping round. The strip 0 1 2 3 gives (0,1,2) and then, reversed, (2,1,3).
    for (size_t t = 0; t + 2 < s.size(); ++t) {
        Triangle tri = t % 2 ? Triangle{s[t + 1], s[t], s[t + 2]} : Triangle{s[t], s[t + 1], s[t + 2]};
        if (tri[0] != tri[1] && tri[0] != tri[2] && tri[1] != tri[2]) out.push_back(tri);
    }
    return out;
}

// Same triangle up to rotation (winding kept), or as a set of vertices.
Triangle Canonical(Triangle t, bool keepWinding) {
    // Sorting makes (2,1,3) and (1,2,3) equal. With winding kept, the smallest corner is rotated
    // to the front instead, so (2,1,3) becomes (1,3,2) and still differs from (1,2,3).
    if (!keepWinding) {
        std::sort(t.begin(), t.end());
        return t;
    }
    while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
    return t;
}

void ExpectMeshesHoldTheirTriangles(const Header& header, const std::vector<Triangle>& tris,
                                    const std::vector<GuestVa>& mats, bool keepWinding,
                                    const std::string& what) {
    std::map<GuestVa, std::vector<Triangle>> expected;
    for (size_t i = 0; i < tris.size(); ++i) {
        const Triangle& t = tris[i];
        // Triangles with a repeated corner are not expected back. A material that has no others
        // gets no entry here, and so must get no mesh.
        if (t[0] == t[1] || t[0] == t[2] || t[1] == t[2]) continue;
        auto& list = expected[mats[i]];
        // Only the same corners in the same order count as a duplicate; (1,2,0) beside (0,1,2) is
        // expected as a second triangle.
        if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
    }
    ASSERT_EQ(header.meshes.size(), expected.size()) << what;
    for (const Mesh& m : header.meshes) {
        std::vector<Triangle> want, got;
        // A material missing from the map yields an empty list here, so a mesh with an unexpected
        // material fails the comparison below.
        for (const Triangle& t : expected[m.material]) want.push_back(Canonical(t, keepWinding));
        for (const Triangle& t : DecodeStrip(m.indices)) got.push_back(Canonical(t, keepWinding));
        // The builder may emit triangles in any order, so both sides are sorted first.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << what << ", material " << m.material;
    }
}

TEST_F(StripMeshBuilderTest, EveryMeshDecodesToItsMaterialsTriangles) {
    // A fixed seed keeps the choice of materials the same on every run.
    std::mt19937 rng(5);
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const std::vector<uint16_t> soup = meshbuilder::test::RandomSoup(seed, 20 + 9 * int(seed), 6 + int(seed));
        std::vector<Triangle> tris;
        std::vector<GuestVa> mats;
        for (size_t i = 0; i < soup.size(); i += 3) {
            tris.push_back({soup[i], soup[i + 1], soup[i + 2]});
            // About a third of the triangles have no material; the rest are spread over three.
            mats.push_back(std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? 0 : material(rng() % 3));
        }
        const GuestVa h = build(tris, mats);
        ASSERT_NE(h, 0u);
        ExpectMeshesHoldTheirTriangles(read(h), tris, mats, false, "soup " + std::to_string(seed));
    }
    for (const auto& [w, hgt] : {std::pair{1, 1}, {4, 3}, {9, 9}, {25, 6}}) {
        const std::vector<uint16_t> grid = meshbuilder::test::GridIndices(w, hgt);
        std::vector<Triangle> tris;
        std::vector<GuestVa> mats;
        for (size_t i = 0; i < grid.size(); i += 3) {
            tris.push_back({grid[i], grid[i + 1], grid[i + 2]});
            // Triangles 0 to 6 get material 0, 7 to 13 material 1, 14 to 20 material 2, and 21
            // starts again at 0, so on the larger grids one mesh collects several patches.
            mats.push_back(material(uint32_t(i / 3 / 7 % 3)));  // patches of seven triangles
        }
        const GuestVa h = build(tris, mats);
        ASSERT_NE(h, 0u);
        ExpectMeshesHoldTheirTriangles(read(h), tris, mats, true,
                                       "grid " + std::to_string(w) + "x" + std::to_string(hgt));
    }
}

}  // namespace
