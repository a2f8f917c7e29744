#pragma once
// Fixture of the geometry tests: the world fixture (materials open, streams, registry stream
// fakes, counted memory) with the geometry registry placed (base record plus one logged
// extension of 4 bytes, so H = 112), the sphere constants, and fakes for what the geometry code
// reaches elsewhere:
// - the mesh header module: build lists kept on the host (their triangles and materials), a
//   build that fails while `fail_build` is set, gives the shared empty header for an empty list
//   and otherwise a header address of its own, logged in `built`; header destruction logged;
// - the resource cache's EngResCacheFree (logged);
// - the vector module's point and vector transforms (rows times the matrix, plus its position
//   row for points) and EngVec3NormalizeFast (exact; zero stays zero);
// - nodes: EngNodeGetWorldMatrix answers node + 80 and counts its calls (the test's nodes are
//   their own roots, queued dirty or not).
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "tests/title/engine/world_fixture.h"
#include "title/engine/world/geometry_names.h"

namespace geometry_test {
inline constexpr int32_t kBase = 108;
inline constexpr uint32_t kH = 112;
inline constexpr float kCentreFactor = 0.5f, kThreshold = 0.0f, kRadiusFactor = 1.5f;
inline constexpr GuestVa kNodes = engine_test::kScratch + 0x4000;  // node n at kNodes + 0x100 n
inline constexpr GuestVa kMatrix = engine_test::kScratch + 0x3800;

struct BuiltTriangle {
    uint32_t material, a, b, c;
    bool operator==(const BuiltTriangle&) const = default;
};
struct Build {
    std::vector<BuiltTriangle> triangles;
    uint32_t strips;
    GuestVa header;
};
}  // namespace geometry_test

class GeometryTest : public WorldTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void register_extensions() override;

    static GuestVa create(int32_t v, int32_t t, uint32_t flags) {
        return call_guest(gva::EngGeometryCreate, {static_cast<uint32_t>(v), static_cast<uint32_t>(t), flags});
    }
    static GuestVa morph(GuestVa g, uint32_t i) { return load32(g + eng_world::kGeoMorphBlock) + 28 * i; }
    static GuestVa positions(GuestVa g, uint32_t i) { return load32(morph(g, i) + eng_world::kMtPositions); }
    static GuestVa triangle(GuestVa g, uint32_t i) { return load32(g + eng_world::kGeoTriangles) + 8 * i; }
    static int16_t geo_refs(GuestVa g) { return load_s16(g + eng_world::kGeoRefs); }
    static void put_floats(GuestVa va, std::initializer_list<float> f);
    static std::vector<float> floats(GuestVa va, uint32_t n);
    // A node with a world matrix of the given axis rows and position, dirty or not.
    static GuestVa node(unsigned n, const float rows[12], bool dirty, uint32_t matrix_flags);
    // A material with the given colour, its reference held by the test.
    static GuestVa material(uint32_t colour);

    // Off in fixtures that need the fake slots: the transforms, the normalisation and the
    // resource cache are then not faked.
    bool geometry_edit_fakes = true;
    // Off where nothing asks for a node's world matrix (frees a slot for the test's own fakes).
    bool world_matrix_fake = true;

    std::vector<geometry_test::Build> built;
    std::vector<GuestVa> destroyed_headers, freed_entries;
    bool fail_build = false;
    unsigned world_matrix_calls = 0;
    int constructed = 0, destructed = 0;

private:
    std::list<ScopedFake> geo_fakes_;
    std::map<GuestVa, std::vector<geometry_test::BuiltTriangle>> lists_;
    unsigned next_list_ = 0;
};
