// The morph module: interpolator tables of geometries (the title's recipe, links, copies, the
// stored form and its refusals) and playback on models (binding, advancing through the step
// callback, publication into the model's morph fields).
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "tests/title/engine/stream_fixture.h"

// Drives the guest morph routines through call_guest on two geometries and two models laid out in
// scratch memory, then reads the results back as raw words. A geometry's extension holds the
// interpolator count and a pointer to a table of 20-byte records. A model reaches that table
// through its geometry pointer at +24, and its own extension holds the current interpolator and
// the time. Tests usually build a table, bind or advance a model, and compare both the extension
// and the published fields from +76 to +92. Node marking is replaced by a fake that logs its
// argument, so publication can be counted without a real node.
GUEST_EXTERN(EngNodeMarkDirty, 0x1AEDED)
GUEST_EXTERN(EngMorphGeomSetInterpolatorCount, 0x1A2540)
GUEST_EXTERN(EngMorphGeomSetInterpolator, 0x1A25C6)
GUEST_EXTERN(EngMorphGeomLinkInterpolators, 0x1A264C)
GUEST_EXTERN(EngMorphGeomSetStepCallback, 0x1A268C)
GUEST_EXTERN(EngMorphGeomGetStepCallback, 0x1A26AC)
GUEST_EXTERN(EngMorphGeomGetInterpolator, 0x1A2918)
GUEST_EXTERN(EngMorphGeomExtInit, 0x1A338A)
GUEST_EXTERN(EngMorphGeomExtDestroy, 0x1A304F)
GUEST_EXTERN(EngMorphGeomExtCopy, 0x1A3092)
GUEST_EXTERN(EngMorphGeomStreamRead, 0x1A3215)
GUEST_EXTERN(EngMorphGeomStreamWrite, 0x1A310E)
GUEST_EXTERN(EngMorphGeomStreamSize, 0x1A335A)
GUEST_EXTERN(EngMorphModelSetInterpolator, 0x1A26C6)
GUEST_EXTERN(EngMorphModelGetInterpolatorIndex, 0x1A2883)
GUEST_EXTERN(EngMorphModelGetInterpolator, 0x1A294C)
GUEST_EXTERN(EngMorphModelSetTime, 0x1A299F)
GUEST_EXTERN(EngMorphModelAddTime, 0x1A2B75)
GUEST_EXTERN(EngMorphDefaultStep, 0x1A33BE)
GUEST_EXTERN(EngMorphModelExtInit, 0x1A2E6B)
GUEST_EXTERN(EngMorphModelExtCopy, 0x1A2E9F)

using namespace engine_test;
using namespace stream_test;

namespace {
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;
constexpr GuestVa kGeomExtStatic = 0x3BD770, kModelExtStatic = 0x3BD76C;
// Byte offsets of the extensions inside their objects. SetUp stores them at the two static
// addresses and the tests pass them to the extension routines, so the two uses must agree.
constexpr uint32_t kGeomExt = 32, kModelExt = 100;
constexpr GuestVa kGeom = kScratch + 0x1000, kGeom2 = kScratch + 0x1100, kModel = kScratch + 0x2000,
                  kModel2 = kScratch + 0x2200, kNode = kScratch + 0x3000;
constexpr GuestVa kOtherStep = 0x1C7500;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
float as_float(uint32_t w) { return std::bit_cast<float>(w); }
float f32(GuestVa va) { return guest_load<float>(va); }

// Host view of one 20-byte guest record. The guest keeps the link at +16 as a pointer; holding it
// as an index lets tables at different addresses compare equal.
struct Interp {
    float reserved;
    uint16_t start, end;
    float duration, inverse;
    int32_t next;  // index
    bool operator==(const Interp&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Interp& i) {
    return os << "{" << i.reserved << ", " << i.start << ", " << i.end << ", " << i.duration << ", " << i.inverse << ", "
              << i.next << "}";
}
GuestVa table(GuestVa geom) { return load32(geom + kGeomExt + 8); }
uint32_t count(GuestVa geom) { return load32(geom + kGeomExt); }
// Turns links into indices by subtracting the table's address as a signed value: with the table at
// T, a link of T + 40 becomes 2, and one before the table becomes negative. An empty table gives
// an empty vector.
std::vector<Interp> interps(GuestVa geom) {
    std::vector<Interp> out;
    const GuestVa t = table(geom);
    for (uint32_t k = 0; k < count(geom); ++k) {
        const GuestVa r = t + 20 * k;
        out.push_back({f32(r), load16(r + 4), load16(r + 6), f32(r + 8), f32(r + 12),
                       static_cast<int32_t>(load32(r + 16) - t) / 20});
    }
    return out;
}
// The duration travels as its bit pattern because the guest call takes 32-bit words.
void set_interp(GuestVa geom, uint32_t k, uint32_t start, uint32_t end, float duration) {
    EXPECT_EQ(call_guest(gva::EngMorphGeomSetInterpolator, {geom, k, start, end, bits(duration)}), geom);
}
// The title's recipe for n morph targets.
void build_table(GuestVa geom, uint32_t n, float duration = 1.0f) {
    // n targets need n - 1 interpolators, the k-th running from target k to k + 1: four targets
    // give 0-1, 1-2 and 2-3. n must be at least 1, since n - 1 is unsigned and would wrap.
    ASSERT_EQ(call_guest(gva::EngMorphGeomSetInterpolatorCount, {geom, n - 1}), geom);
    for (uint32_t k = 0; k + 1 < n; ++k) set_interp(geom, k, k, k + 1, duration);
}
// The cast turns the guest's 0xFFFFFFFF for "no interpolator" into -1.
int32_t index_of(GuestVa model) { return static_cast<int32_t>(call_guest(gva::EngMorphModelGetInterpolatorIndex, {model})); }
// The playback time in the extension, which can differ from the time published at model + 92.
float ext_time(GuestVa model) { return f32(model + kModelExt + 4); }
void add_time(GuestVa model, float dt) { EXPECT_EQ(call_guest(gva::EngMorphModelAddTime, {model, bits(dt)}), model); }
}  // namespace

class MorphTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        guest_store<float>(kOne, 1.0f);
        guest_store<float>(kZero, 0.0f);
        store32(kGeomExtStatic, kGeomExt);
        store32(kModelExtStatic, kModelExt);
        // Both geometries get a fresh extension, but both models are pointed at kGeom and share
        // kNode; a test that needs the other geometry stores it at +24 itself.
        for (GuestVa g : {kGeom, kGeom2}) call_guest(gva::EngMorphGeomExtInit, {g, kGeomExt, 12});
        for (GuestVa m : {kModel, kModel2}) {
            call_guest(gva::EngMorphModelExtInit, {m, kModelExt, 12});
            store32(m + 4, kNode);
            store32(m + 24, kGeom);
        }
    }
    // Declared before the fake that appends to it, so it is destroyed after the fake has gone.
    std::vector<GuestVa> marked;
    ScopedFake mark_{gva::EngNodeMarkDirty, [this] {
                         marked.push_back(stack_arg32(0));
                         answer_eax(stack_arg32(0));
                         ret();
                     }};
};

TEST_F(MorphTest, TheTitlesRecipeBuildsAChainThatWrapsToTheFirst) {
    build_table(kGeom, 4, 4.0f);
    // Three records of 20 bytes.
    EXPECT_EQ(allocations().back(), 60u);
    EXPECT_EQ(interps(kGeom), (std::vector<Interp>{{0, 0, 1, 4, 0.25f, 1}, {0, 1, 2, 4, 0.25f, 2}, {0, 2, 3, 4, 0.25f, 0}}));
    EXPECT_EQ(call_guest(gva::EngMorphGeomGetStepCallback, {kGeom}), gva::EngMorphDefaultStep);

    // Relinking record 2 replaces the wrap to record 0 that building the table gave it.
    EXPECT_EQ(call_guest(gva::EngMorphGeomLinkInterpolators, {kGeom, 2, 1}), kGeom);
    EXPECT_EQ(interps(kGeom)[2].next, 1);

    // A one-entry table links to itself; replacing the table frees the old one.
    const uint32_t live = live_blocks();
    build_table(kGeom, 2);
    EXPECT_EQ(live_blocks(), live);
    EXPECT_EQ(interps(kGeom), (std::vector<Interp>{{0, 0, 1, 1, 1, 0}}));

    // A count of 0 succeeds and leaves as many live blocks as a filled table did.
    EXPECT_EQ(call_guest(gva::EngMorphGeomSetInterpolatorCount, {kGeom, 0}), kGeom);
    EXPECT_EQ(count(kGeom), 0u);
    EXPECT_EQ(live_blocks(), live);

    // When the new table can't be allocated the count and pointer both end at 0, so nothing refers
    // to the table that was there before.
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngMorphGeomSetInterpolatorCount, {kGeom, 3}), 0u);
    EXPECT_EQ(count(kGeom), 0u);
    EXPECT_EQ(table(kGeom), 0u);
}

TEST_F(MorphTest, InterpolatorsAreFoundOnlyWithinTheTable) {
    build_table(kGeom, 4);
    // With three records, 3 is the first index past the end. The range must be checked before
    // scaling: 20 * 0x7FFFFFFF wraps in 32 bits to -20, the same address just before the table
    // that -1 would give.
    struct Case {
        int32_t index;
        bool found;
    } const cases[] = {{-1, false}, {0, true}, {2, true}, {3, false}, {0x7FFFFFFF, false}};
    for (const Case& c : cases) {
        const GuestVa want = c.found ? table(kGeom) + 20 * c.index : 0;
        EXPECT_EQ(call_guest(gva::EngMorphGeomGetInterpolator, {kGeom, static_cast<uint32_t>(c.index)}), want) << c.index;
        // The model has no interpolator bound here; the lookup depends on its geometry alone.
        EXPECT_EQ(call_guest(gva::EngMorphModelGetInterpolator, {kModel, static_cast<uint32_t>(c.index)}), want) << c.index;
    }
}

TEST_F(MorphTest, ACopyLinksIntoItsOwnTableAndKeepsItsStepCallback) {
    build_table(kGeom, 4, 2.0f);
    call_guest(gva::EngMorphGeomLinkInterpolators, {kGeom, 0, 2});
    // Writes the first float of record 0 directly, since the setter takes no value for it, to show
    // that the copy carries it over.
    store32(table(kGeom), bits(7.5f));
    call_guest(gva::EngMorphGeomSetStepCallback, {kGeom, kOtherStep});
    const std::vector<Interp> want = interps(kGeom);
    EXPECT_EQ(call_guest(gva::EngMorphGeomExtCopy, {kGeom2, kGeom, kGeomExt, 12}), kGeom2);
    // The source is destroyed before the comparison. A link still aimed at the source's table
    // would also turn into a wrong index, because interps measures from the copy's own table.
    call_guest(gva::EngMorphGeomExtDestroy, {kGeom, kGeomExt, 12});
    EXPECT_EQ(count(kGeom), 0u);
    EXPECT_EQ(interps(kGeom2), want);
    // The source was given kOtherStep, yet the destination still answers the default step: the
    // copy does not carry the callback across.
    EXPECT_EQ(call_guest(gva::EngMorphGeomGetStepCallback, {kGeom2}), gva::EngMorphDefaultStep);

    // An empty source leaves the destination empty; a failed allocation gives 0.
    EXPECT_EQ(call_guest(gva::EngMorphGeomExtCopy, {kGeom, kGeom, kGeomExt, 12}), kGeom);
    EXPECT_EQ(table(kGeom), 0u);
    fail_allocation(1);
    // The failure is armed before this init but has to hit the copy below, so the test also relies
    // on the init allocating nothing.
    call_guest(gva::EngMorphGeomExtInit, {kGeom, kGeomExt, 12});
    EXPECT_EQ(call_guest(gva::EngMorphGeomExtCopy, {kGeom, kGeom2, kGeomExt, 12}), 0u);
    EXPECT_EQ(count(kGeom), 0u);
}

TEST_F(MorphTest, AStoredTableReadsBackWithItsInverseDurationsRecomputed) {
    ASSERT_EQ(call_guest(gva::EngMorphGeomSetInterpolatorCount, {kGeom, 3}), kGeom);
    // A start of 0xFFFF shows the widening: it is stored as the 32-bit word 0xFFFFFFFF and read
    // back as 0xFFFF.
    set_interp(kGeom, 0, 0xFFFF, 1, 0.5f);
    set_interp(kGeom, 1, 1, 2, 2.0f);
    set_interp(kGeom, 2, 2, 0, 3.0f);
    call_guest(gva::EngMorphGeomLinkInterpolators, {kGeom, 2, 1});
    store32(table(kGeom) + 20, bits(-1.25f));
    // One count word plus three stored records of five words: 4 + 3 * 20.
    EXPECT_EQ(call_guest(gva::EngMorphGeomStreamSize, {kGeom, kGeomExt, 12}), 64u);

    const GuestVa w = open_write();
    ASSERT_EQ(call_guest(gva::EngMorphGeomStreamWrite, {w, 64, kGeom, kGeomExt, 12}), w);
    const Bytes bytes = close_written(w);
    // The stored form is the count, then per record the first float, start, end, duration and link
    // index. The inverse is left out, so the reader has to derive it from the duration.
    Bytes want = words({3});
    append(want, words({0, 0xFFFFFFFF, 1, bits(0.5f), 1}));
    append(want, words({bits(-1.25f), 1, 2, bits(2.0f), 2}));
    append(want, words({0, 2, 0, bits(3.0f), 1}));
    EXPECT_EQ(bytes, want);

    // This table has two records and the stored one three, so the read can't simply fill the
    // existing block.
    build_table(kGeom2, 3);  // replaced by the read
    const GuestVa r = open_read(bytes);
    ASSERT_EQ(call_guest(gva::EngMorphGeomStreamRead, {r, 64, kGeom2, kGeomExt, 12}), r);
    EXPECT_EQ(interps(kGeom2), (std::vector<Interp>{{0, 0xFFFF, 1, 0.5f, 2.0f, 1},
                                                    {-1.25f, 1, 2, 2.0f, 0.5f, 2},
                                                    {0, 2, 0, 3.0f, as_float(bits(1.0f / 3.0f)), 1}}));
}

// Feeds the reader damaged streams. Each must give 0, and the records taken before the bad one
// show how far it got.
TEST_F(MorphTest, TheReaderRefusesRecordsThatWouldHangOrLeaveTheTable) {
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t length;
        unsigned kept;  // interpolators read before the refusal
    };
    // One stored record from target 0 to 1. Two of them after the count make 4 + 2 * 20 = 44
    // bytes, the length most cases declare.
    const auto rec = [](float duration, uint32_t next) { return words({0, 0, 1, bits(duration), next}); };
    const auto two = [](Bytes a, Bytes b) {
        Bytes out = words({2});
        append(out, a);
        append(out, b);
        return out;
    };
    // Drops the last byte while the declared length stays 44, so the stream itself ends inside the
    // second record.
    Bytes cut = two(rec(1, 1), rec(1, 0));
    cut.pop_back();
    // 0x0CCCCCCD records of 20 bytes come to 2^32 + 4, which truncates to 4 in 32 bits and would
    // then appear to fit the length. The size check must not wrap.
    const Case cases[] = {
        {"zero duration", two(rec(1, 1), rec(0, 0)), 44, 1},
        {"negative duration", two(rec(-1, 1), rec(1, 0)), 44, 0},
        {"next past the end", two(rec(1, 2), rec(1, 0)), 44, 0},
        {"negative next", two(rec(1, 1), rec(1, 0xFFFFFFFF)), 44, 1},
        {"count beyond the length", two(rec(1, 1), rec(1, 0)), 43, 0},
        {"count beyond 32 bits", words({0x0CCCCCCD}), 44, 0},
        {"short record", cut, 44, 1},
    };
    for (const Case& c : cases) {
        // Starts from an empty geometry, so records kept from the previous case can't be counted
        // here.
        call_guest(gva::EngMorphGeomExtDestroy, {kGeom, kGeomExt, 12});
        EXPECT_EQ(call_guest(gva::EngMorphGeomStreamRead, {open_read(c.bytes), c.length, kGeom, kGeomExt, 12}), 0u) << c.what;
        unsigned read = 0;
        // Records that were read have a nonzero duration. The -1 case would count too if it had
        // been stored, so its expected 0 shows that the refused duration never reached the table.
        for (const Interp& i : interps(kGeom)) read += i.duration != 0;
        EXPECT_EQ(read, c.kept) << c.what;
        take_error();
    }
    // A count of 0 or less keeps the table.
    build_table(kGeom, 3);
    const GuestVa before = table(kGeom);
    for (uint32_t n : {0u, 0xFFFFFFFFu}) {
        const GuestVa r = open_read(words({n}));
        EXPECT_EQ(call_guest(gva::EngMorphGeomStreamRead, {r, 4, kGeom, kGeomExt, 12}), r);
        EXPECT_EQ(table(kGeom), before);
    }
}

TEST_F(MorphTest, AdvancingStopsAtTheEndAndStepsOnWithTheExcess) {
    build_table(kGeom, 4);  // three interpolators of 1.0
    EXPECT_EQ(call_guest(gva::EngMorphModelSetInterpolator, {kModel, 0}), kModel);
    add_time(kModel, 0.25f);
    // The time lands exactly on the duration of 1.0 and stays on interpolator 0; stepping needs a
    // time beyond the end.
    add_time(kModel, 0.75f);
    EXPECT_EQ(index_of(kModel), 0);
    EXPECT_EQ(ext_time(kModel), 1.0f);
    // 1.0 + 0.5 exceeds the duration by 0.5, which becomes the time on interpolator 1.
    add_time(kModel, 0.5f);
    EXPECT_EQ(index_of(kModel), 1);
    EXPECT_EQ(ext_time(kModel), 0.5f);
    // More than a whole cycle passes every interpolator and keeps the remainder.
    add_time(kModel, 3.25f);
    EXPECT_EQ(index_of(kModel), 1);
    EXPECT_EQ(ext_time(kModel), 0.75f);
    // The model's fields follow the current interpolator.
    EXPECT_EQ(load16(kModel + 80), 1);
    EXPECT_EQ(load16(kModel + 82), 2);
    EXPECT_EQ(f32(kModel + 84), 1.0f);
    EXPECT_EQ(f32(kModel + 88), 1.0f);
    EXPECT_EQ(f32(kModel + 92), 0.75f);
    // A negative step stays on the interpolator.
    add_time(kModel, -1.0f);
    // 0.75 - 1.0 is kept as -0.25, neither clamped to zero nor carried back to the previous
    // interpolator.
    EXPECT_EQ(index_of(kModel), 1);
    EXPECT_EQ(ext_time(kModel), -0.25f);
}

TEST_F(MorphTest, SelectingAnInterpolatorPublishesTimeZeroButKeepsTheExtensionsTime) {
    build_table(kGeom, 4);
    call_guest(gva::EngMorphModelSetTime, {kModel, bits(0.5f)});
    EXPECT_EQ(index_of(kModel), 0);  // bound to the first
    marked.clear();
    EXPECT_EQ(call_guest(gva::EngMorphModelSetInterpolator, {kModel, 2}), kModel);
    EXPECT_EQ(f32(kModel + 92), 0.0f);
    EXPECT_EQ(ext_time(kModel), 0.5f);
    // The five fields are start, end, duration, inverse and time.
    EXPECT_EQ(marked, std::vector<GuestVa>(5, kNode));  // once per field
    EXPECT_EQ(load32(kModel + 76) & 3, 3u);
    // The advance starts from the extension's 0.5, not from the published 0, and so publishes
    // 0.75.
    add_time(kModel, 0.25f);
    EXPECT_EQ(index_of(kModel), 2);
    EXPECT_EQ(f32(kModel + 92), 0.75f);
}

TEST_F(MorphTest, FlagBitTwoPublishesWithoutMarkingTheNode) {
    build_table(kGeom, 3);
    store32(kModel + 76, 4);
    marked.clear();
    call_guest(gva::EngMorphModelSetTime, {kModel, bits(0.5f)});
    EXPECT_TRUE(marked.empty());
    // The preset 4 survives and the two low bits are still set: 4 | 3 = 7.
    EXPECT_EQ(load32(kModel + 76), 7u);
    EXPECT_EQ(f32(kModel + 92), 0.5f);
    EXPECT_EQ(load16(kModel + 82), 1);
}

TEST_F(MorphTest, AModelWithoutGeometryRecordsTheModulesError) {
    store32(kModel + 24, 0);
    EXPECT_EQ(call_guest(gva::EngMorphModelSetTime, {kModel, bits(1.0f)}), 0u);
    EXPECT_EQ(take_error(), (EngError{0x105, 1}));
    EXPECT_EQ(call_guest(gva::EngMorphModelAddTime, {kModel, bits(1.0f)}), 0u);
    EXPECT_EQ(call_guest(gva::EngMorphModelSetInterpolator, {kModel, 0}), 0u);
    EXPECT_EQ(index_of(kModel), -1);
    EXPECT_EQ(take_error(), (EngError{0x105, 1}));
    EXPECT_TRUE(marked.empty());

    // A geometry without a table: set and advance change nothing.
    store32(kModel + 24, kGeom);
    // An empty table counts as success, unlike a missing geometry: the model is returned and the
    // time is not added.
    EXPECT_EQ(call_guest(gva::EngMorphModelAddTime, {kModel, bits(1.0f)}), kModel);
    EXPECT_EQ(ext_time(kModel), 0.0f);
    EXPECT_EQ(index_of(kModel), -1);
}

TEST_F(MorphTest, AnInterpolatorWithoutDurationEndsTheAdvance) {
    build_table(kGeom, 4);
    // The duration is zeroed after the chain is built. Advancing by 5.0 uses 1.0 on interpolator 0
    // and stops on 1 with 4.0 in hand instead of carrying it on to 2.
    set_interp(kGeom, 1, 1, 2, 0.0f);
    call_guest(gva::EngMorphModelSetInterpolator, {kModel, 0});
    add_time(kModel, 5.0f);
    EXPECT_EQ(index_of(kModel), 1);
    EXPECT_EQ(ext_time(kModel), 4.0f);
}

TEST_F(MorphTest, TheDefaultStepClampsAShortTimeToZero) {
    build_table(kGeom, 3, 2.0f);
    call_guest(gva::EngMorphModelSetInterpolator, {kModel, 0});
    // The step is called directly with a time short of the duration: 1.0 - 2.0 is clamped to 0,
    // but the model still moves on to interpolator 1.
    EXPECT_EQ(call_guest_f(gva::EngMorphDefaultStep, {kModel, bits(1.0f)}), 0.0);
    EXPECT_EQ(index_of(kModel), 1);
    // 2.5 - 2.0 leaves 0.5, and interpolator 1, the last of two, links back to 0.
    EXPECT_EQ(call_guest_f(gva::EngMorphDefaultStep, {kModel, bits(2.5f)}), 0.5);
    EXPECT_EQ(index_of(kModel), 0);
}

TEST_F(MorphTest, ACopiedModelPlaysOnFromTheSourcesPlace) {
    build_table(kGeom, 4);
    call_guest(gva::EngMorphModelSetInterpolator, {kModel, 1});
    add_time(kModel, 0.5f);
    EXPECT_EQ(call_guest(gva::EngMorphModelExtCopy, {kModel2, kModel, kModelExt, 12}), kModel2);
    EXPECT_EQ(index_of(kModel2), 1);
    EXPECT_EQ(f32(kModel2 + 92), 0.5f);
    EXPECT_EQ(load16(kModel2 + 80), 1);

    // A source bound to another geometry gives an empty extension.
    store32(kModel + 24, kGeom2);
    // Plants a nonzero time in the destination, so the 0 expected below can't be left over from
    // before.
    store32(kModel2 + kModelExt + 4, bits(3.0f));
    EXPECT_EQ(call_guest(gva::EngMorphModelExtCopy, {kModel2, kModel, kModelExt, 12}), kModel2);
    EXPECT_EQ(load32(kModel2 + kModelExt), 0u);
    EXPECT_EQ(ext_time(kModel2), 0.0f);
}

TEST_F(MorphTest, InverseDurationsAreRoundedOnceAtTheStoreUnderBothPrecisions) {
    // The x87 precision field selects 53-bit results with 0x027F and 24-bit results with 0x007F;
    // the stored inverse must be the same under both.
    for (uint16_t control : {uint16_t{0x027F}, uint16_t{0x007F}}) {
        cpu.x87_control = control;
        ASSERT_EQ(call_guest(gva::EngMorphGeomSetInterpolatorCount, {kGeom, 3}), kGeom);
        // None of these has an exactly representable inverse, so a wrong rounding could show.
        const float durations[3] = {3.0f, 0.1f, 7.77f};
        for (uint32_t k = 0; k < 3; ++k) set_interp(kGeom, k, 0, 1, durations[k]);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(interps(kGeom)[k].inverse, static_cast<float>(1.0 / durations[k])) << control << " " << k;
    }
}
