/*
 * Replaces the routines around the guest geometry code with host fakes, so that geometry calls can
 * run and be watched. SetUp installs the fakes in geo_fakes_; while a test runs, they keep open
 * build lists in lists_ and move a list's triangles to built when a build succeeds. TearDown
 * expects no open list and as many destructor as constructor calls, so a test must destroy its
 * geometries itself.
 */
#include "tests/title/engine/geometry_fixture.h"
#include "title/engine/core/vector/eng_float.h"

#include <cmath>

using namespace geometry_test;
using namespace eng_world;

namespace {
constexpr GuestVa kCtor = stream_test::kTestRoutines + 0x500, kDtor = kCtor + 0x10;
constexpr GuestVa kLists = engine_test::kScratch + 0x5000, kHeaders = engine_test::kScratch + 0x5800;

// rows (right, up, at, position) times the point; the position row only for points.
void transform(bool points) {
    // The arguments are out, in, count and matrix. A triple is loaded whole before its result is
    // stored, so out may equal in. With unit axis rows and position (10, 0, 0), the point (1, 2,
    // 3) becomes (11, 2, 3), while as a vector it stays (1, 2, 3).
    const GuestVa out = stack_arg32(0), in = stack_arg32(1), m = stack_arg32(3);
    const uint32_t n = stack_arg32(2);
    for (uint32_t i = 0; i < n; ++i) {
        const float x = loadf32(in + 12 * i), y = loadf32(in + 12 * i + 4), z = loadf32(in + 12 * i + 8);
        for (uint32_t c = 0; c < 3; ++c) {
            float r = x * loadf32(m + 4 * c) + y * loadf32(m + 16 + 4 * c) + z * loadf32(m + 32 + 4 * c);
            if (points) r += loadf32(m + 48 + 4 * c);
            storef32(out + 12 * i + 4 * c, r);
        }
    }
    cpu.eax = out;
    ret();
}
}  // namespace

void GeometryTest::register_extensions() {
    make_registry(kGeometryRegistry, kBase);
    // The answer is the old record size, 108, which is where the extension's 4 bytes begin; the
    // registry then holds 112.
    ASSERT_EQ(call_guest(gva::EngGeometryRegisterExtension, {4, 0x99, kCtor, kDtor, 0}), uint32_t(kBase));
    ASSERT_EQ(load32(kGeometryRegistry), kH);
}

void GeometryTest::SetUp() {
    geo_fakes_.emplace_back(kCtor, [this] { ++constructed, answer_eax(stack_arg32(0)), ret(); });
    geo_fakes_.emplace_back(kDtor, [this] { ++destructed, answer_eax(stack_arg32(0)), ret(); });
    WorldTest::SetUp();
    // Both opened namespaces have a kCentreFactor and a kRadiusFactor, so the qualifiers are
    // needed: eng_world's is the guest address, geometry_test's the value stored there.
    storef32(eng_world::kCentreFactor, geometry_test::kCentreFactor);
    storef32(kSqrtThreshold, kThreshold);
    storef32(eng_world::kRadiusFactor, geometry_test::kRadiusFactor);
    test_guest_clear(kMeshHeaderEmpty, 16);

    geo_fakes_.emplace_back(gva::EngMeshBuildListCreate, [this] {
        // List addresses are not reused within a test; 128 of them fit before kHeaders (0x800 /
        // 16).
        const GuestVa list = kLists + 16 * next_list_++;
        lists_[list];
        answer_eax(list);
        ret();
    });
    geo_fakes_.emplace_back(gva::EngMeshBuildListAddTriangle, [this] {
        lists_.at(stack_arg32(0)).push_back({stack_arg32(1), stack_arg32(2), stack_arg32(3), stack_arg32(4)});
        answer_eax(stack_arg32(0));
        ret();
    });
    geo_fakes_.emplace_back(gva::EngMeshBuildListDestroy, [this] {
        lists_.erase(stack_arg32(0));
        answer_eax(1);
        ret();
    });
    geo_fakes_.emplace_back(gva::EngGeometryBuildMeshes, [this] {
        const GuestVa list = stack_arg32(0);
        answer_eax(0);
        // A failed build answers 0 and leaves the list open, so the calling code still has to
        // destroy it; a successful build consumes it.
        if (!fail_build) {
            const auto tris = lists_.at(list);
            lists_.erase(list);
            answer_eax(tris.empty() ? kMeshHeaderEmpty : kHeaders + 16 * static_cast<uint32_t>(built.size()));
            built.push_back({tris, stack_arg32(1), cpu.eax});
        }
        ret();
    });
    geo_fakes_.emplace_back(gva::EngMeshHeaderDestroy, [this] {
        destroyed_headers.push_back(stack_arg32(0));
        answer_eax(1);
        ret();
    });
    // This switch and world_matrix_fake are read here, so a derived fixture must set them before
    // this SetUp runs.
    if (geometry_edit_fakes) {
        geo_fakes_.emplace_back(gva::EngResCacheFree, [this] {
            freed_entries.push_back(stack_arg32(0));
            answer_eax(1);
            ret();
        });
        geo_fakes_.emplace_back(gva::EngTransformPoints, [] { transform(true); });
        geo_fakes_.emplace_back(gva::EngTransformVectors, [] { transform(false); });
        geo_fakes_.emplace_back(gva::EngVec3NormalizeFast, [] {
            const GuestVa out = stack_arg32(0), in = stack_arg32(1);
            const float x = loadf32(in), y = loadf32(in + 4), z = loadf32(in + 8);
            const float len = std::sqrt(x * x + y * y + z * z);
            // For (3, 0, 4) the length is 5 and s is 0.2; the factor s, not the length, is what
            // fld returns.
            const float s = len > 0 ? 1.0f / len : 0.0f;
            storef32(out, x * s), storef32(out + 4, y * s), storef32(out + 8, z * s);
            fld(s);
            ret();
        });
    }
    if (world_matrix_fake)
        geo_fakes_.emplace_back(gva::EngNodeGetWorldMatrix, [this] {
            ++world_matrix_calls;
            answer_eax(stack_arg32(0) + 80);
            ret();
        });
}

void GeometryTest::TearDown() {
    EXPECT_TRUE(lists_.empty()) << "build lists left";
    EXPECT_EQ(constructed, destructed) << "geometries left";
    geo_fakes_.clear();
    WorldTest::TearDown();
}

void GeometryTest::put_floats(GuestVa va, std::initializer_list<float> f) {
    for (float x : f) storef32(va, x), va += 4;
}
std::vector<float> GeometryTest::floats(GuestVa va, uint32_t n) {
    std::vector<float> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(loadf32(va + 4 * i));
    return out;
}

GuestVa GeometryTest::node(unsigned n, const float rows[12], bool dirty, uint32_t matrix_flags) {
    // Nodes are fixed slots, cleared on each call; n below 16 keeps them under kLists.
    const GuestVa nd = kNodes + 0x100 * n;
    test_guest_clear(nd, 0x100);
    store8(nd + 3, dirty ? 1 : 0);
    store32(nd + 160, nd);
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 3; ++c) storef32(nd + 80 + 16 * r + 4 * c, rows[3 * r + c]);
    store32(nd + 80 + kMatrixFlags, matrix_flags);
    return nd;
}

GuestVa GeometryTest::material(uint32_t colour) {
    const GuestVa m = call_guest(gva::EngMaterialCreate, {});
    store32(m + kMatColour, colour);
    return m;
}
