#pragma once
// Fixture of the mesh header tests: the world fixture with the mesh header module open on a
// part of its own, helpers that fill build lists and read headers back, and plain material
// records (optionally textured over a surface of a given format) in scratch memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/engine/world_fixture.h"
#include "title/engine/world/mesh_header_names.h"

namespace mesh_test {
inline constexpr uint32_t kMeshPart = 0x1320;
inline constexpr GuestVa kMaterials = engine_test::kScratch + 0x9000;  // 0x40 bytes apart
inline constexpr GuestVa kSurfaces = engine_test::kScratch + 0xA000;   // texture at +0, surface at +0x40
using Tri = std::array<uint16_t, 3>;

// One mesh of a header as read back: its material and indices.
struct Mesh {
    GuestVa material;
    std::vector<uint16_t> indices;
    bool operator==(const Mesh&) const = default;
};
}  // namespace mesh_test

class MeshTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        test_guest_clear(engine_test::kGlobals + mesh_test::kMeshPart, eng_mesh::kPartSize);
        store32(eng_mesh::kOpenCount, 0);
        store32(eng_mesh::kListPool, 0);
        test_guest_clear(eng_mesh::kHeaderEmpty, 16);
        ASSERT_EQ(call_guest(gva::EngMeshHeaderModuleOpen, {engine_test::kGlobals, mesh_test::kMeshPart, 48}),
                  engine_test::kGlobals);
    }
    void TearDown() override {
        while (load32(eng_mesh::kOpenCount) != 0)
            call_guest(gva::EngMeshHeaderModuleClose, {engine_test::kGlobals, mesh_test::kMeshPart, 48});
        WorldTest::TearDown();
    }

    static GuestVa part() { return engine_test::kGlobals + mesh_test::kMeshPart; }

    // Material n: colour alpha `alpha`, reserved word, and a texture whose surface has the
    // format word `format` when `format` is not 0.
    static GuestVa material(unsigned n, uint8_t alpha = 255, uint16_t format = 0, uint32_t reserved = 0) {
        const GuestVa m = mesh_test::kMaterials + 0x40 * n;
        test_guest_clear(m, 0x40);
        store8(m + 7, alpha);
        store32(m + 8, reserved);
        if (format != 0) {
            const GuestVa t = mesh_test::kSurfaces + 0x80 * n;
            store32(t, t + 0x40);
            store16(t + 0x40 + 0x22, format);
            store32(m, t);
        }
        return m;
    }

    // A build list of the triangles, all of material `m`, or of the materials given per triangle.
    static GuestVa build_list(const std::vector<mesh_test::Tri>& tris, const std::vector<GuestVa>& materials) {
        const GuestVa list = call_guest(gva::EngMeshBuildListCreate, {static_cast<uint32_t>(tris.size())});
        EXPECT_NE(list, 0u);
        for (size_t i = 0; i < tris.size(); ++i)
            EXPECT_EQ(call_guest(gva::EngMeshBuildListAddTriangle,
                                 {list, materials[i % materials.size()], tris[i][0], tris[i][1], tris[i][2]}),
                      list);
        return list;
    }

    // builder(list, 0) over the triangles and materials, the allocation log cleared first; the
    // list is destroyed again, the header is the caller's (release it with `done`).
    static GuestVa build_with(GuestVa builder, const std::vector<mesh_test::Tri>& tris,
                              const std::vector<GuestVa>& materials) {
        const GuestVa list = build_list(tris, materials);
        allocations().clear();
        const GuestVa h = call_guest(builder, {list, 0});
        call_guest(gva::EngMeshBuildListDestroy, {list});
        return h;
    }
    static void done(GuestVa h) { call_guest(gva::EngMeshHeaderDestroy, {h}); }

    static std::vector<mesh_test::Mesh> meshes(GuestVa h) {
        std::vector<mesh_test::Mesh> out;
        for (uint32_t i = 0; i < load16(h + eng_mesh::kHeadMeshCount); ++i) {
            const GuestVa rec = h + eng_mesh::kHeadSize + eng_mesh::kRecSize * i;
            mesh_test::Mesh m{load32(rec + eng_mesh::kRecMaterial), {}};
            for (uint32_t k = 0; k < load32(rec + eng_mesh::kRecCount); ++k)
                m.indices.push_back(load16(load32(rec + eng_mesh::kRecIndices) + 2 * k));
            out.push_back(m);
        }
        return out;
    }
};
