/*
 * Checks how models and lights are linked to the leaf sectors they reach, and how the module
 * behind this registers, opens, hooks objects and forwards stream calls. A test typically builds a
 * tree of splits and leaves, makes a world of it and calls sync on an object; the links are then
 * read from both ends, the object's sectors and the sector's objects. Both lists are newest first,
 * so expected orders are the reverse of the link order. Links come from free lists called through
 * two words of the engine globals, which tests that redirect them must restore.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/title/engine/world_tree_fixture.h"
#include "title/engine/view/eng_view.h"

GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)

namespace guest {
void EngFreeListAlloc();
void EngFreeListFree();
void EngSectorLinkReleaseModel();
}  // namespace guest

using namespace eng_world;
using namespace world_tree_test;

namespace {
// An address among the test routines where a fake can stand in for a free list hook. One test
// points the hook that returns links at it, another the hook that takes them.
constexpr GuestVa kLoggedReturn = stream_test::kTestRoutines + 0x700;
constexpr GuestVa kViews = engine_test::kScratch + 0x3000;
constexpr uint32_t kViewExt = 32;

struct Call {
    std::string name;
    std::vector<uint32_t> args;
    // Lets whole call logs be compared with one EXPECT_EQ, so order, names and arguments are
    // checked together.
    bool operator==(const Call&) const = default;
};
// gtest uses this to print both logs when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    os << c.name << "(";
    for (uint32_t a : c.args) os << std::hex << "0x" << a << " ";
    return os << ")";
}
}  // namespace

class PlacementTest : public WorldTreeTest {
protected:
    // A recording fake at `va` that logs its first `n` arguments and answers `answer`.
    void record(GuestVa va, const char* name, unsigned n, uint32_t answer) {
        fakes.emplace_back(va, [this, name, n, answer] {
            std::vector<uint32_t> args;
            for (unsigned i = 0; i < n; ++i) args.push_back(stack_arg32(i));
            calls.push_back({name, args});
            answer_eax(answer);
            ret();
        });
    }
    // A tree of two leaves split on x at 0 (limits lo and hi), in a world.
    GuestVa two_leaves(float lo = 0, float hi = 0) {
        // The leaves and the world are kept in members: the tests look up the lists in below and
        // above, and TearDown destroys the world through w.
        below = leaf(), above = leaf();
        return w = world(split(0, lo, hi, below, above));
    }
    void TearDown() override {
        // The world goes before the base class takes the engine down. Fakes made by record() are
        // still active here, since they live as long as the fixture object.
        if (w != 0) call_guest(gva::EngWorldDestroy, {w});
        WorldTreeTest::TearDown();
    }

    // A list never moves its elements, so a fake stays at the address it was constructed at while
    // record() adds more.
    std::list<ScopedFake> fakes;
    std::vector<Call> calls;
    GuestVa w = 0, below = 0, above = 0;
};

TEST_F(PlacementTest, RegistrationRunsEveryStep) {
    const struct {
        GuestVa va;
        const char* name;
        unsigned args;
    } steps[] = {
        {gva::EngRegisterModule, "module", 4},
        {gva::EngViewRegisterExtension, "view", 5},
        {gva::EngModelRegisterExtension, "model", 5},
        {gva::EngModelGroupRegisterExtension, "group", 5},
        {gva::EngLightRegisterExtension, "light", 5},
        {gva::EngGeometryRegisterExtension, "geometry", 5},
        {gva::EngWorldSectorRegisterExtension, "sector", 5},
        {gva::EngGeometryRegisterExtStream, "geometry stream", 4},
        {gva::EngWorldSectorRegisterExtStream, "sector stream", 4},
        {gva::EngModelRegisterExtStream, "model stream", 4},
        {gva::EngWorldRegisterExtension, "world", 5},
        {gva::EngWorldRegisterExtStream, "world stream", 4},
    };
    // Twelve fakes see nineteen calls, because some routines are called for several plugin ids;
    // the sector extension, for one, is registered with 0x50E, 0x510 and 0x1F. The answer 40 plays
    // the extension offset that the module has to store in its four offset words.
    for (const auto& s : steps) record(s.va, s.name, s.args, 40);
    EXPECT_EQ(call_guest(gva::EngRegisterPlacementModule, {}), 1u);
    const std::vector<Call> want = {
        {"module", {8, 0x509, gva::EngPlacementOpen, gva::EngPlacementClose}},
        {"view", {28, 0x509, gva::EngViewPlacementConstruct, gva::EngViewPlacementDestruct, gva::EngViewPlacementCopy}},
        {"model", {8, 0x509, gva::EngModelPlacementConstruct, gva::EngModelPlacementDestruct, 0x183CD8}},
        {"group", {4, 0x509, gva::EngModelGroupPlacementConstruct, 0x183D68, gva::EngModelGroupPlacementCopy}},
        {"light", {8, 0x509, gva::EngLightPlacementConstruct, gva::EngLightPlacementDestruct, gva::EngLightPlacementCopy}},
        {"geometry", {0, 0x50E, 0, 0, 0}},
        {"sector", {0, 0x50E, 0, 0, 0}},
        {"geometry stream", {0x50E, 0x184528, 0x1844FC, 0x184563}},
        {"sector stream", {0x50E, 0x184686, 0x184646, 0x1846D8}},
        {"geometry", {0, 0x510, 0, 0, 0}},
        {"sector", {0, 0x510, 0, 0, 0}},
        {"geometry stream", {0x510, 0x1845A2, 0x184584, 0x1845CB}},
        {"sector stream", {0x510, 0x184603, 0x1845E5, 0x18462C}},
        {"model", {0, 0x1F, 0, 0, 0}},
        {"model stream", {0x1F, 0x1803F0, 0x180434, 0x180485}},
        {"world", {0, 0x1F, 0, 0, 0}},
        {"world stream", {0x1F, 0x18F800, 0x18F844, 0x18F895}},
        {"sector", {0, 0x1F, 0, 0, 0}},
        {"sector stream", {0x1F, 0x18F8C1, 0x18F905, 0x18F95C}},
    };
    EXPECT_EQ(calls, want);
    for (GuestVa offset : {kViewPlaceOffset, kModelPlaceOffset, kGroupPlaceOffset, kLightPlaceOffset})
        EXPECT_EQ(load32(offset), 40u);

    // One refusal fails the registration; every step still runs.
    fakes.clear(), calls.clear();
    // The refused model stream step is the fifteenth of the nineteen calls. An equal call count
    // therefore shows that the four after it were still made, while the result drops to 0.
    for (const auto& s : steps) record(s.va, s.name, s.args, s.va == gva::EngModelRegisterExtStream ? 0xFFFFFFFF : 40);
    EXPECT_EQ(call_guest(gva::EngRegisterPlacementModule, {}), 0u);
    EXPECT_EQ(calls.size(), want.size());
}

TEST_F(PlacementTest, OpenAndCloseMakeFreshFreelists) {
    // Closing first brings both free list words and the open count to 0, so the failing and the
    // succeeding open below start from a known state.
    call_guest(gva::EngPlacementClose, {engine_test::kGlobals, kPlacePart, 8});
    EXPECT_EQ(load32(engine_test::kGlobals + kPlacePart), 0u);
    EXPECT_EQ(load32(engine_test::kGlobals + kPlacePart + 4), 0u);
    EXPECT_EQ(load32(kPlaceOpenCount), 0u);

    fail_allocation(3);  // the light-link freelist's header
    EXPECT_EQ(call_guest(gva::EngPlacementOpen, {engine_test::kGlobals, kPlacePart, 8}), 0u);
    EXPECT_EQ(load32(engine_test::kGlobals + kPlacePart), 0u) << "the model-link freelist is destroyed again";
    EXPECT_EQ(load32(kPlaceOpenCount), 0u);

    // 77 is a marker: the open has to set the stamp to 1 whatever was there before.
    store16(kWorldVisitStamp, 77);
    EXPECT_EQ(call_guest(gva::EngPlacementOpen, {engine_test::kGlobals, kPlacePart, 8}), engine_test::kGlobals);
    EXPECT_EQ(load16(kWorldVisitStamp), 1u);
    EXPECT_EQ(load32(kPlaceOpenCount), 1u);
    EXPECT_NE(load32(engine_test::kGlobals + kPlacePart), 0u);
    EXPECT_NE(load32(engine_test::kGlobals + kPlacePart + 4), 0u);
}

TEST_F(PlacementTest, ConstructedObjectsAreHookedAndOneVisitBehind) {
    // Stamp 5 gives the model 4, and stamp 0 covers the wraparound: 0 - 1 in 16 bits is 0xFFFF.
    // Either way the new object's stamp differs from the current one.
    for (uint16_t stamp : {5, 0}) {
        store16(kWorldVisitStamp, stamp);
        const GuestVa m = model(0, 0, 0, 0, 1);
        EXPECT_EQ(load16(m + kModelStamp), static_cast<uint16_t>(stamp - 1));
        EXPECT_EQ(load32(m + kObjSync), gva::EngModelPlacementSync);
        // The hook keeps the sync routine it replaced in the model's extension. Here that is the
        // fixture's routine at +0x510, which the destruct test expects back.
        EXPECT_EQ(load32(m + kModelExt + kPlaceSavedSync), stream_test::kTestRoutines + 0x510);
    }
    const GuestVa l = light(1, 0, 0, 0, 1);
    EXPECT_EQ(load32(l + kObjSync), gva::EngLightPlacementSync);

    const GuestVa v = kViews;
    store32(kViewPlaceOffset, kViewExt);
    // Three different markers, so that a destruct which puts a saved routine into the wrong word
    // would show.
    store32(v + kObjSync, 0x100), store32(v + kViewBeginUpdate, 0x200), store32(v + kViewEndUpdate, 0x300);
    call_guest(gva::EngViewPlacementConstruct, {v, kViewExt, 28});
    EXPECT_EQ(load32(v + kObjSync), gva::EngViewPlacementSync);
    EXPECT_EQ(load32(v + kViewBeginUpdate), gva::EngViewPlacementBeginUpdate);
    EXPECT_EQ(load32(v + kViewEndUpdate), gva::EngViewPlacementEndUpdate);
    // The sector list is a block from alloc, not a marker, as the destruct is expected to drop it
    // and clear its word. The world word keeps its marker 0x4444, so the destruct must leave that
    // one alone.
    store32(v + kViewExt + kViewSectors, alloc(40));
    store32(v + kViewExt + kViewWorld, 0x4444);
    call_guest(gva::EngViewPlacementDestruct, {v, kViewExt, 28});
    EXPECT_EQ(load32(v + kObjSync), 0x100u);
    EXPECT_EQ(load32(v + kViewBeginUpdate), 0x200u);
    EXPECT_EQ(load32(v + kViewEndUpdate), 0x300u);
    EXPECT_EQ(load32(v + kViewExt + kViewSectors), 0u);
    EXPECT_EQ(load32(v + kViewExt + kViewWorld), 0x4444u);
}

// Copies: a view keeps its source's world and starts with an empty list, groups and lights are
// added to the source's world, models start in none.
TEST_F(PlacementTest, CopiesJoinTheSourcesWorld) {
    // The three routines that would join a world are fakes, so no world has to exist and 0x7000
    // can serve as its address.
    record(gva::EngObjectSetExtWord, "view", 2, 0);
    record(gva::EngWorldAddModelGroup, "group", 2, 0);
    record(gva::EngWorldAddLight, "light", 2, 0);
    store32(kViewPlaceOffset, kViewExt);
    // One block of guest memory plays a view, a group, a light and a model in turn; what changes
    // is the extension offset passed to the copy routine.
    store32(kGroupPlaceOffset, 8);
    const GuestVa src = kViews, dst = kViews + 0x100;
    // Filling the destination with 0xEE proves that the zeros checked below were written by the
    // copy and were not there already.
    for (uint32_t i = 0; i < 16; ++i) store32(dst + kViewExt + 4 * i, 0xEE);
    store32(src + kViewExt + kViewWorld, 0x7000);
    store32(src + 8 + kPlaceWorld, 0x7000);  // as a group
    store32(src + kLightExt + kPlaceWorld, 0x7000);
    EXPECT_EQ(call_guest(gva::EngViewPlacementCopy, {dst, src, kViewExt, 28}), dst);
    for (uint32_t field : {kViewSectors, kViewCapacity, kViewCount}) EXPECT_EQ(load32(dst + kViewExt + field), 0u);
    EXPECT_EQ(call_guest(gva::EngModelGroupPlacementCopy, {dst, src, 8, 4}), dst);
    EXPECT_EQ(call_guest(gva::EngLightPlacementCopy, {dst, src, kLightExt, 8}), dst);
    EXPECT_EQ(call_guest(gva::EngModelPlacementCopy, {dst, src, kModelExt, 8}), dst);
    EXPECT_EQ(calls, (std::vector<Call>{{"view", {0x7000, dst}}, {"group", {0x7000, dst}}, {"light", {0x7000, dst}}}));

    calls.clear();
    store32(src + kViewExt + kViewWorld, 0), store32(src + 8, 0), store32(src + kLightExt, 0);
    call_guest(gva::EngViewPlacementCopy, {dst, src, kViewExt, 28});
    call_guest(gva::EngModelGroupPlacementCopy, {dst, src, 8, 4});
    call_guest(gva::EngLightPlacementCopy, {dst, src, kLightExt, 8});
    EXPECT_TRUE(calls.empty());
}

// Each stream handler forwards its arguments as its row says, and answers as the row says.
TEST_F(PlacementTest, StreamHandlersForward) {
    const GuestVa g = engine_test::kScratch + 0x3800, s = engine_test::kScratch + 0x3900, world_va = 0x6000;
    store32(g + kGeometryMeshHeader, 0x1111);
    store32(s + kSecMeshHeader, 0x2222);
    record(gva::EngWorldSectorGetWorld, "world of", 1, world_va);
    // answer is what the faked target gives back, result what the handler has to make of it. Read
    // handlers turn a nonzero answer into the stream, as 0x3333 becomes 0x50, and keep 0 as
    // failure; size handlers pass the number on. The order of the rows matters, because the mesh
    // header words in g and s carry over from one row to the next.
    const struct {
        GuestVa handler, target;
        std::vector<uint32_t> args, forwarded;
        uint32_t answer, result;
    } rows[] = {
        {gva::EngGeometryMeshHeaderStreamWrite, gva::EngMeshHeaderStreamWrite, {0x50, 9, g, 0, 0}, {0x1111, g, 0x50, g + 32}, 0x50, 0x50},
        {gva::EngGeometryMeshHeaderStreamRead, gva::EngMeshHeaderStreamRead, {0x50, 9, g, 0, 0}, {0x50, g, g + 32}, 0x3333, 0x50},
        {gva::EngGeometryMeshHeaderStreamRead, gva::EngMeshHeaderStreamRead, {0x50, 9, g, 0, 0}, {0x50, g, g + 32}, 0, 0},
        {gva::EngGeometryMeshHeaderStreamSize, gva::EngMeshHeaderStreamGetSize, {g, 0, 0}, {0, g}, 77, 77},
        {gva::EngGeometryNativeStreamWriteHandler, gva::EngGeometryPrebuiltStreamWrite, {0x50, 9, g, 0, 0}, {0x50, g}, 0, 0},
        {gva::EngGeometryNativeStreamReadHandler, gva::EngGeometryPrebuiltStreamRead, {0x50, 9, g, 0, 0}, {0x50, g}, g, 0x50},
        {gva::EngGeometryNativeStreamSizeHandler, gva::EngGeometryPrebuiltStreamGetSize, {g, 0, 0}, {g}, 12, 12},
        {gva::EngSectorNativeStreamWriteHandler, gva::EngWorldSectorPrebuiltStreamWrite, {0x50, 9, s, 0, 0}, {0x50, s}, 0x50, 0x50},
        {gva::EngSectorNativeStreamReadHandler, gva::EngWorldSectorPrebuiltStreamRead, {0x50, 9, s, 0, 0}, {0x50, s}, 0, 0},
        {gva::EngSectorNativeStreamSizeHandler, gva::EngWorldSectorPrebuiltStreamGetSize, {s, 0, 0}, {s}, 8, 8},
        {gva::EngSectorMeshHeaderStreamWrite, gva::EngMeshHeaderStreamWrite, {0x50, 9, s, 0, 0}, {0x2222, world_va, 0x50, world_va + 16}, 0x50, 0x50},
        {gva::EngSectorMeshHeaderStreamRead, gva::EngMeshHeaderStreamRead, {0x50, 9, s, 0, 0}, {0x50, world_va, world_va + 16}, 0x4444, 0x50},
        {gva::EngSectorMeshHeaderStreamSize, gva::EngMeshHeaderStreamGetSize, {s, 0, 0}, {0x4444, world_va}, 33, 33},
    };
    for (const auto& row : rows) {
        std::vector<uint32_t> seen;
        // The fake reads as many stack words as the row lists, so forwarding is checked for those
        // and nothing is said about words beyond them.
        ScopedFake target(row.target, [&] {
            for (unsigned i = 0; i < row.forwarded.size(); ++i) seen.push_back(stack_arg32(i));
            answer_eax(row.answer);
            ret();
        });
        uint32_t result = 0;
        // call_guest gets its arguments as a braced list, so their number has to be spelled out
        // here: three for the size handlers, five for the read and write handlers. A row with
        // another count needs a case of its own.
        switch (row.args.size()) {
        case 3: result = call_guest(row.handler, {row.args[0], row.args[1], row.args[2]}); break;
        default: result = call_guest(row.handler, {row.args[0], row.args[1], row.args[2], row.args[3], row.args[4]});
        }
        EXPECT_EQ(seen, row.forwarded) << std::hex << row.handler;
        EXPECT_EQ(result, row.result) << std::hex << row.handler;
        // The geometry size row expects 0 as its first forwarded word and depends on this reset.
        // The sector's word is not reset, so the sector size row forwards the 0x4444 stored by the
        // read row before it.
        store32(g + kGeometryMeshHeader, 0);  // the read handlers store what they read
    }
    EXPECT_EQ(load32(s + kSecMeshHeader), 0x4444u);
}

TEST_F(PlacementTest, BoxWalkLinksTheLeavesTheBoxReaches) {
    two_leaves(10, 12);
    // The rows follow two strict comparisons: the lower leaf is linked when x - r < 10, the upper
    // one when x + r > 12. For {15, 5} the first gives 10 < 10, which fails, and the second 20 >
    // 12; for {11, 0.5} the box spans 10.5 to 11.5 and both fail.
    const struct {
        float x, r;
        std::vector<GuestVa> sectors;  // the model's list, newest first
    } cases[] = {
        {0, 20, {above, below}},  // crosses the split: lower leaf linked first
        {0, 9, {below}},
        {20, 5, {above}},
        {11, 0.5f, {}},   // inside the gap between the limits
        {15, 5, {above}},  // touches the lower child's limit: not linked there
        {7, 5, {below}},   // touches the upper child's limit
    };
    for (const auto& c : cases) {
        const GuestVa m = model(0, c.x, 0, 0, c.r, 0, w);
        ASSERT_EQ(sync(m), m);
        EXPECT_EQ(sectors_of(m + kModelLinks), c.sectors) << c.x << " " << c.r;
        // Each row builds its model in the same place, index 0, so the links have to be out of
        // both leaves before the next row starts.
        call_guest(gva::EngModelPlacementDestruct, {m, kModelExt, 8});
        EXPECT_TRUE(objects_in(below + kSecModels).empty() && objects_in(above + kSecModels).empty());
    }
}

TEST_F(PlacementTest, ModelsGoToTheListOfTheirFlagAndNewestFirst) {
    two_leaves();
    // All three have the same position and radius, so only the flag, the sixth argument, can send
    // the second one to the other list.
    const GuestVa plain = model(0, -5, 0, 0, 1, 0, w), flagged = model(1, -5, 0, 0, 1, 1, w), second = model(2, -5, 0, 0, 1, 0, w);
    sync(plain), sync(flagged), sync(second);
    EXPECT_EQ(objects_in(below + kSecModels), (std::vector<GuestVa>{second, plain}));
    EXPECT_EQ(objects_in(below + kSecModelsFlagged), std::vector<GuestVa>{flagged});

    // Moved and synced again: exactly the new leaves.
    storef32(plain + 44, 5);
    // With radius 1 around x = 5 the model spans 4 to 6 and reaches only the upper leaf. The old
    // link to the lower leaf has to go, and second has to stay in that leaf's list.
    sync(plain);
    EXPECT_EQ(sectors_of(plain + kModelLinks), std::vector<GuestVa>{above});
    EXPECT_EQ(objects_in(below + kSecModels), std::vector<GuestVa>{second});

    // A failing own sync: 0, links kept.
    saved_sync_answer = 0;
    // Back at x = -5 the model would belong to the lower leaf. As its own sync answers 0, the
    // placement is left as it was and the list still names the upper one.
    storef32(plain + 44, -5);
    EXPECT_EQ(sync(plain), 0u);
    EXPECT_EQ(sectors_of(plain + kModelLinks), std::vector<GuestVa>{above});
}

TEST_F(PlacementTest, DestroyingAModelReturnsEveryLink) {
    const GuestVa a = leaf(), b = leaf(), c = leaf();
    // Two nested splits with three leaves. The radius of 100 crosses both, and the walk links a, b
    // and c in that order, which the model's list shows reversed.
    w = world(split(0, 0, 0, a, split(4, 0, 0, b, c)));
    const GuestVa m = model(0, 1, 0, 0, 100, 0, w);
    sync(m);
    EXPECT_EQ(sectors_of(m + kModelLinks), (std::vector<GuestVa>{c, b, a}));
    std::vector<GuestVa> returned;
    // Logs the link, the second stack argument, and then jumps to the real routine, so the links
    // really go back to the free list while they are counted.
    ScopedFake logged(kLoggedReturn, [&returned] {
        returned.push_back(stack_arg32(1));
        jump(gva::EngFreeListFree);
    });
    store32(engine_test::kGlobals + 0x144, kLoggedReturn);
    call_guest(gva::EngModelPlacementDestruct, {m, kModelExt, 8});
    // The hook is restored before the fake goes out of scope; a later release through it would
    // otherwise reach an address with no fake behind it.
    store32(engine_test::kGlobals + 0x144, gva::EngFreeListFree);
    EXPECT_EQ(returned.size(), 3u);
    for (GuestVa s : {a, b, c}) EXPECT_TRUE(objects_in(s + kSecModels).empty());
    EXPECT_EQ(load32(m + kObjSync), stream_test::kTestRoutines + 0x510) << "own sync restored";
}

TEST_F(PlacementTest, LightsArePlacedOnlyWhenLocalAndInAWorld) {
    two_leaves();
    // At radius 0 the strict comparisons decide: 0 < 0 and 0 > 0 both fail for the light on the
    // split, while -1 < 0 links the other one to the lower leaf.
    const GuestVa at_split = light(0, 0, 0, 0, 0, 0x80, w), inside = light(1, -1, 0, 0, 0, 0x81, w);
    // Radius 50 would reach both leaves, so the empty lists of these two come from the missing
    // 0x80 bit and the missing world, not from their position.
    const GuestVa global = light(2, 0, 0, 0, 50, 0x01, w), homeless = light(3, 0, 0, 0, 50, 0x80, 0);
    for (GuestVa l : {at_split, inside, global, homeless}) EXPECT_EQ(sync(l), l);
    EXPECT_TRUE(sectors_of(at_split + kLightSectorLinks).empty()) << "radius 0 on the limit reaches neither side";
    EXPECT_EQ(sectors_of(inside + kLightSectorLinks), std::vector<GuestVa>{below});
    EXPECT_TRUE(sectors_of(global + kLightSectorLinks).empty());
    EXPECT_TRUE(sectors_of(homeless + kLightSectorLinks).empty());
    EXPECT_EQ(objects_in(below + kSecLights), std::vector<GuestVa>{inside});

    saved_sync_answer = 0;
    storef32(inside + 128 + 48, 5);
    // A light takes a failing own sync differently from a model: the answer is still the light and
    // an error report is left, but the links stay as they were in both cases.
    EXPECT_EQ(sync(inside), inside);
    EXPECT_EQ(reports, (std::vector<world_test::Report>{{2, 0x80000016, 0}}));
    EXPECT_EQ(sectors_of(inside + kLightSectorLinks), std::vector<GuestVa>{below}) << "links kept";
    call_guest(gva::EngLightPlacementDestruct, {inside, kLightExt, 8});
    EXPECT_TRUE(objects_in(below + kSecLights).empty());
}

// The links' releases and the free lists' routines run in place of their calls while the table
// holds them; fakes at their addresses are called as before, also while the hooks name them.
TEST_F(PlacementTest, FakesAtTheLinkRoutinesAreCalledWhileTheHooksNameThem) {
    const GuestVa a = leaf(), b = leaf(), c = leaf();
    w = world(split(0, 0, 0, a, split(4, 0, 0, b, c)));
    const GuestVa m = model(0, 1, 0, 0, 100, 0, w);
    // Declared outside the block because the last check reads taken after the fakes are gone.
    std::vector<GuestVa> taken, returned, released;
    {
        // Each fake logs its argument and passes on to the host routine by name, so links are
        // really taken and returned and the second sync has something to release.
        ScopedFake take(gva::EngFreeListAlloc, [&taken] {
            taken.push_back(stack_arg32(0));
            pass_on(guest::EngFreeListAlloc);
        });
        ScopedFake give_back(gva::EngFreeListFree, [&returned] {
            returned.push_back(stack_arg32(1));
            pass_on(guest::EngFreeListFree);
        });
        ScopedFake release(gva::EngSectorLinkReleaseModel, [&released] {
            released.push_back(stack_arg32(0));
            pass_on(guest::EngSectorLinkReleaseModel);
        });
        sync(m);
        EXPECT_EQ(taken.size(), 3u);
        EXPECT_TRUE(returned.empty());
        // The first sync took one link for each of the three leaves. This one releases those three
        // and takes three again, which makes 6 taken in total and 3 released.
        sync(m);
        EXPECT_EQ(taken.size(), 6u);
        EXPECT_EQ(released.size(), 3u);
        EXPECT_EQ(returned, released) << "each released link went back through the hook";
    }
    // The fakes have ended with the block, so this sync must give the same links while the count
    // of taken links stays at 6.
    sync(m);  // in place again: the same links
    EXPECT_EQ(sectors_of(m + kModelLinks), (std::vector<GuestVa>{c, b, a}));
    EXPECT_EQ(taken.size(), 6u);
}

// Without a link to take the walk stops: the links made so far stay, nothing is written.
TEST_F(PlacementTest, AnEmptyFreelistStopsThePlacement) {
    const GuestVa a = leaf(), b = leaf(), c = leaf();
    w = world(split(0, 0, 0, a, split(4, 0, 0, b, c)));
    const GuestVa m = model(0, 1, 0, 0, 100, 0, w);
    unsigned left = 2;
    // Grants two links and then answers 0 without touching the free list. The walk goes a, b, c,
    // so the third leaf is the one left out.
    ScopedFake take(kLoggedReturn, [&left] {
        if (left == 0) return cpu.eax = 0, ret();
        --left;
        jump(gva::EngFreeListAlloc);
    });
    store32(engine_test::kGlobals + 0x140, kLoggedReturn);
    sync(m);
    // Restored while the fake still exists, so that nothing after this body takes a link through
    // the test address.
    store32(engine_test::kGlobals + 0x140, gva::EngFreeListAlloc);
    EXPECT_EQ(sectors_of(m + kModelLinks), (std::vector<GuestVa>{b, a}));
    EXPECT_TRUE(objects_in(c + kSecModels).empty());
}

// A tree deeper than the walk's stack: the subtrees that do not fit are skipped, nothing is
// written past the stack.
TEST_F(PlacementTest, ADeepTreeNeverOverrunsTheWalkStack) {
    // Each round makes the tree so far the lower child and adds a fresh leaf as the upper one. The
    // model spans -1 to 1 and crosses all 70 splits, so it reaches 71 leaves, with one upper leaf
    // left waiting at each split on the way down. Of those 70, 63 fit on the stack and 7 are
    // skipped; with the deepest leaf that makes 64.
    constexpr unsigned kDepth = 70;
    GuestVa node = leaf();
    for (unsigned i = 0; i < kDepth; ++i) node = split(0, 0, 0, node, leaf());
    w = world(node);
    const GuestVa m = model(0, 0, 0, 0, 1, 0, w);
    sync(m);
    EXPECT_EQ(sectors_of(m + kModelLinks).size(), 64u);  // the deepest leaf and 63 pending ones
    // The walk over the world's sectors runs on the same deep tree. Its answer is not checked; it
    // has to come back.
    call_guest(gva::EngWorldForAllSectors, {w, gva::EngWorldSectorMatchCallback, engine_test::kScratch + 0x3F00});
}
