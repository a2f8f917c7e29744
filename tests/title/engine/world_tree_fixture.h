#pragma once
// Fixture of the world, sector-tree and placement tests: the world fixture with the world,
// sector and placement modules open as well, over registries of the base record sizes, and
// fakes for their neighbours:
// - the default pipelines (open answers `pipelines_ok`; both log "pipelines open" / "close");
// - the mesh-building routines: a build list is a scratch record logging its triangles
//   (`triangles`); the build answers EngMeshHeaderEmpty for an empty list, a fresh fake header
//   otherwise, and 0 while `fail_build` is set; the strip flag of every build goes to
//   `strip_flags`, every destroyed header to `destroyed_headers`, every destroyed list to
//   `destroyed_lists`;
// - the memory table's free, which logs every block freed in `freed`;
// - EngModelGetWorldBoundingSphere (the sphere at model +44), EngNodeGetWorldMatrix (the node
//   itself is its matrix), EngResCacheFree (logs the entry).
// Trees are built from memory-table blocks (`leaf`, `split`) so that their release can be
// counted; models and lights are records in scratch memory with their placement extension at
// kModelExt / kLightExt.
#include <cstdint>
#include <list>
#include <vector>

#include "tests/title/engine/world_fixture.h"
#include "title/engine/world/world_tree_names.h"

namespace world_tree_test {
inline constexpr uint32_t kWorldPart = 0x1320, kPlacePart = 0x1330;
inline constexpr int32_t kWorldBase = 124, kSectorBase = 148;
inline constexpr uint32_t kModelExt = 120, kModelSize = 128, kLightExt = 64, kLightSize = 72;
inline constexpr GuestVa kObjects = engine_test::kScratch + 0x10000;  // models and lights, 256 bytes apart
inline constexpr GuestVa kFakeHeaders = 0x00A00000;
struct Triangle {
    GuestVa list, material;
    uint32_t a, b, c;
    bool operator==(const Triangle&) const = default;
};
}  // namespace world_tree_test

class WorldTreeTest : public WorldTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the world and sector registries, then lets the test register its extensions.
    void register_extensions() final;
    virtual void register_tree_extensions() {}

    // Memory-table blocks.
    static GuestVa alloc(uint32_t bytes);
    // A separately allocated sector (cleared, empty lists) and a split node.
    static GuestVa leaf();
    static GuestVa split(uint32_t axis, float below_limit, float above_limit, GuestVa below, GuestVa above);
    // A world record over the tree (memory-table block of the registry size, listed with it).
    static GuestVa world(GuestVa root, uint32_t flags = 0);
    static void set_box(GuestVa box, const float max[3], const float min[3]);

    // Model n (0..63) with sphere (x, y, z, r) and flags, constructed by the placement module and
    // put in the world; light n likewise at (x, y, z) of radius r, of the given type.
    GuestVa model(unsigned n, float x, float y, float z, float r, uint8_t flags = 0, GuestVa in_world = 0);
    GuestVa light(unsigned n, float x, float y, float z, float r, uint8_t type = 0x80, GuestVa in_world = 0);
    // The sectors an object's list names, from the head; the objects a sector's list names.
    static std::vector<GuestVa> sectors_of(GuestVa head);
    static std::vector<GuestVa> objects_in(GuestVa head);
    static uint32_t sync(GuestVa object) { return call_guest(load32(object + eng_world::kObjSync), {object}); }

    bool pipelines_ok = true;
    bool fail_build = false;
    uint32_t saved_sync_answer = 1;  // what the objects' own sync callbacks answer
    std::vector<world_tree_test::Triangle> triangles;
    std::vector<uint32_t> strip_flags;
    std::vector<GuestVa> destroyed_headers, destroyed_lists, freed, cache_freed;
    std::vector<std::string> log;

private:
    std::list<ScopedFake> fakes_;
    GuestVa next_header_ = world_tree_test::kFakeHeaders;
    unsigned next_list_ = 0;
};
