/*
 * Builds worlds, sectors, models and lights directly in guest memory for tree tests and replaces
 * the guest routines around them with recording fakes. SetUp installs the fakes first and then
 * opens the world, sector and placement modules, so those opens already run against the fakes;
 * TearDown closes the modules in reverse order. The builders write records field by field with
 * self-linked list heads, and the two list readers at the end walk such lists from either side.
 * Several fakes depend on the layout the builders write, so the two must change together.
 */
#include "tests/title/engine/world_tree_fixture.h"

#include "title/console/crt/crt_names.h"

using namespace eng_world;
using namespace world_tree_test;

namespace {
constexpr GuestVa kLoggedFree = stream_test::kTestRoutines + 0x500;
constexpr GuestVa kOwnSync = stream_test::kTestRoutines + 0x510;
constexpr GuestVa kLists = engine_test::kScratch + 0xC000;  // fake build lists, 16 bytes apart
}  // namespace

void WorldTreeTest::SetUp() {
    WorldTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the setup would carry on after it.
    if (HasFatalFailure()) return;
    // Room for 64 object slots of 256 bytes, which model() and light() share.
    test_guest_clear(kObjects, 0x4000);
    test_guest_clear(kMeshHeaderEmpty, 16);
    store32(kModelPlaceOffset, kModelExt);
    store32(kLightPlaceOffset, kLightExt);

    // Logs the pointer, then jumps rather than calls, so CrtFree sees the original arguments and
    // returns to the original caller.
    fakes_.emplace_back(kLoggedFree, [this] {
        freed.push_back(stack_arg32(0));
        jump(gva::CrtFree);
    });
    store32(engine_test::kGlobals + 0x134, kLoggedFree);
    // Answers the object it was given on success and 0 on failure, as saved_sync_answer selects.
    fakes_.emplace_back(kOwnSync, [this] {
        answer_eax(saved_sync_answer ? stack_arg32(0) : 0);
        ret();
    });
    fakes_.emplace_back(gva::EngWorldModulePipelinesCreate, [this] {
        log.push_back("pipelines open");
        answer_eax(pipelines_ok ? 1 : 0);
        ret();
    });
    fakes_.emplace_back(gva::EngWorldModulePipelinesDestroy, [this] {
        log.push_back("pipelines close");
        ret();
    });
    // Handles cycle through 256 slots, so the 257th list reuses the first one's address. The first
    // word counts triangles and must restart at 0, because the mesh build fake reads it to spot an
    // empty list.
    fakes_.emplace_back(gva::EngMeshBuildListCreate, [this] {
        const GuestVa list = kLists + 16 * (next_list_++ % 256);
        store32(list, 0);  // triangles added
        answer_eax(list);
        ret();
    });
    fakes_.emplace_back(gva::EngMeshBuildListAddTriangle, [this] {
        const GuestVa list = stack_arg32(0);
        triangles.push_back({list, stack_arg32(1), stack_arg32(2), stack_arg32(3), stack_arg32(4)});
        store32(list, load32(list) + 1);
        answer_eax(list);
        ret();
    });
    // A forced failure answers 0 and an empty list gets the one shared empty header. Any other
    // list gets a new address 16 bytes past the last, so tests can tell the headers apart.
    fakes_.emplace_back(gva::EngGeometryBuildMeshes, [this] {
        strip_flags.push_back(stack_arg32(1));
        if (fail_build) {
            answer_eax(0);
        } else if (load32(stack_arg32(0)) == 0) {
            answer_eax(kMeshHeaderEmpty);
        } else {
            answer_eax(next_header_);
            next_header_ += 16;
        }
        ret();
    });
    fakes_.emplace_back(gva::EngMeshBuildListDestroy, [this] {
        destroyed_lists.push_back(stack_arg32(0));
        answer_eax(1);
        ret();
    });
    fakes_.emplace_back(gva::EngMeshHeaderDestroy, [this] {
        destroyed_headers.push_back(stack_arg32(0));
        answer_eax(1);
        ret();
    });
    // Points at the x, y, z and radius that model() stores from offset 44.
    fakes_.emplace_back(gva::EngModelGetWorldBoundingSphere, [] {
        answer_eax(stack_arg32(0) + 44);
        ret();
    });
    // The node doubles as its own matrix, which is why light() writes the position into the node
    // itself.
    fakes_.emplace_back(gva::EngNodeGetWorldMatrix, [] {
        answer_eax(stack_arg32(0));
        ret();
    });
    fakes_.emplace_back(gva::EngResCacheFree, [this] {
        cache_freed.push_back(stack_arg32(0));
        answer_eax(1);
        ret();
    });

    ASSERT_EQ(call_guest(gva::EngWorldModuleOpen, {engine_test::kGlobals, kWorldPart, 12}), engine_test::kGlobals);
    ASSERT_EQ(call_guest(gva::EngSectorModuleOpen, {engine_test::kGlobals, 0, 0}), engine_test::kGlobals);
    ASSERT_EQ(call_guest(gva::EngPlacementOpen, {engine_test::kGlobals, kPlacePart, 8}), engine_test::kGlobals);
    // Drops whatever the opens logged, so a test sees just its own entries.
    log.clear();
}

void WorldTreeTest::register_extensions() {
    make_registry(kWorldRegistry, kWorldBase);
    make_registry(kSectorRegistry, kSectorBase);
    register_tree_extensions();
}

void WorldTreeTest::TearDown() {
    // The part is zero when the module is not open, for instance after a SetUp that stopped early.
    if (load32(engine_test::kGlobals + kPlacePart) != 0)
        call_guest(gva::EngPlacementClose, {engine_test::kGlobals, kPlacePart, 8});
    call_guest(gva::EngSectorModuleClose, {engine_test::kGlobals, 0, 0});
    if (load32(engine_test::kGlobals + kWorldPart) != 0)
        call_guest(gva::EngWorldModuleClose, {engine_test::kGlobals, kWorldPart, 12});
    WorldTest::TearDown();
    // Cleared last, so guest code run by the closes and the base TearDown still reaches the fakes.
    fakes_.clear();
}

// Zero-filled, so builders store just the fields that differ from 0. The block comes from the
// guest heap, so guest code can release it with CrtFree.
GuestVa WorldTreeTest::alloc(uint32_t bytes) {
    const GuestVa block = call_guest(gva::CrtMalloc, {bytes});
    test_guest_clear(block, bytes);
    return block;
}

GuestVa WorldTreeTest::leaf() {
    const GuestVa s = alloc(kSectorBase);
    store32(s + kSecType, 0xFFFFFFFFu);
    // An empty list is a head whose two links point at itself; a walk stops on returning to the
    // head.
    for (uint32_t head : {kSecModelsFlagged, kSecModels, kSecLights}) store32(s + head, s + head), store32(s + head + 4, s + head);
    return s;
}

// The split value is always below_limit: limits 5 and 3 store value 5, below limit 5 and above
// limit 3.
GuestVa WorldTreeTest::split(uint32_t axis, float below_limit, float above_limit, GuestVa below, GuestVa above) {
    const GuestVa n = alloc(24);
    store32(n + kSplitAxis, axis);
    storef32(n + kSplitValue, below_limit);
    store32(n + kSplitBelow, below);
    store32(n + kSplitAbove, above);
    storef32(n + kSplitBelowLimit, below_limit);
    storef32(n + kSplitAboveLimit, above_limit);
    return n;
}

GuestVa WorldTreeTest::world(GuestVa root, uint32_t flags) {
    const GuestVa w = alloc(kWorldBase);
    store8(w + kWorldType, kObjectTypeWorld);
    store32(w + kWorldFlags, flags);
    store32(w + kWorldRoot, root);
    for (uint32_t head : {kWorldGroups, kWorldLocalLights, kWorldGlobalLights}) store32(w + head, w + head), store32(w + head + 4, w + head);
    store32(w + kWorldGroupCursor, w + kWorldGroups);
    store32(w + kWorldSectorRender, gva::EngWorldDefaultSectorRender);
    // Added last, once the root, lists and render callback are in place.
    call_guest_v(gva::EngWorldListAdd, {w, kWorldBase});
    return w;
}

// Takes max before min and does not check their order.
void WorldTreeTest::set_box(GuestVa box, const float max[3], const float min[3]) {
    for (unsigned i = 0; i < 3; ++i) storef32(box + kBoxMax + 4 * i, max[i]), storef32(box + kBoxMin + 4 * i, min[i]);
}

// Slot n starts at kObjects + 256 * n, so n must stay below 64 and differ from that of any light
// in the same test. Reusing a slot overwrites the earlier object.
GuestVa WorldTreeTest::model(unsigned n, float x, float y, float z, float r, uint8_t flags, GuestVa in_world) {
    const GuestVa m = kObjects + 256 * n;
    test_guest_clear(m, kModelSize);
    store8(m, 1);
    store8(m + kObjFlags, flags);
    store32(m + kObjSync, kOwnSync);
    storef32(m + 44, x), storef32(m + 48, y), storef32(m + 52, z), storef32(m + 56, r);
    store32(m + kModelLinks, m + kModelLinks), store32(m + kModelLinks + 4, m + kModelLinks);
    call_guest(gva::EngModelPlacementConstruct, {m, kModelExt, 8});
    // A plain store after the constructor: it names the world but links the model into no sector.
    store32(m + kModelExt + kPlaceWorld, in_world);
    return m;
}

GuestVa WorldTreeTest::light(unsigned n, float x, float y, float z, float r, uint8_t type, GuestVa in_world) {
    // The node sits in the upper half of the light's own 256-byte slot, so clearing the slot
    // resets both.
    const GuestVa l = kObjects + 256 * n, node = l + 128;  // the node's matrix: position at +48
    test_guest_clear(l, 256);
    store8(l, kObjectTypeLight);
    store8(l + kLightType, type);
    store32(l + kLightNode, node);
    store32(l + kObjSync, kOwnSync);
    storef32(l + kLightRadius, r);
    storef32(node + 48, x), storef32(node + 52, y), storef32(node + 56, z);
    store32(l + kLightSectorLinks, l + kLightSectorLinks), store32(l + kLightSectorLinks + 4, l + kLightSectorLinks);
    call_guest(gva::EngLightPlacementConstruct, {l, kLightExt, 8});
    store32(l + kLightExt + kPlaceWorld, in_world);
    return l;
}

// Here a link points at the kLinkObjNext field inside its record, so that offset is subtracted
// before the sector is read. An empty list gives an empty vector.
std::vector<GuestVa> WorldTreeTest::sectors_of(GuestVa head) {
    std::vector<GuestVa> out;
    for (GuestVa link = load32(head); link != head; link = load32(link)) out.push_back(load32(link - kLinkObjNext + kLinkSector));
    return out;
}

// On the sector side the link is the start of the record, so the object is read without an
// adjustment. Results keep list order.
std::vector<GuestVa> WorldTreeTest::objects_in(GuestVa head) {
    std::vector<GuestVa> out;
    for (GuestVa link = load32(head); link != head; link = load32(link)) out.push_back(load32(link + kLinkObject));
    return out;
}
