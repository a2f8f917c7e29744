/*
 * Runs guest routines for option screens on tables built in guest memory, then reads back the flag
 * words, positions and effect calls they leave. A test writes items with their key table, and
 * layout rows where needed, then sets option values and the cursor row before it calls the routine
 * by address. Results are looked up through the same key table, so checks name keys and not item
 * positions. The cursor effect tests also swap the effect routines for recording fakes, and the
 * last test does the same for the camera view reads.
 */
#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/screens/option_layouts.h"
#include "title/screens/screens_d_names.h"

GUEST_EXTERN(GetCameraViewCount, 0x0981E2)
GUEST_EXTERN(GetCameraViewWord, 0x098203)

namespace {
using namespace screens;
using namespace screens::options;

// A flag word no routine writes: an item still holding it was not touched.
constexpr uint32_t kUntouched = 0x55;
// The items start above the scratch base because write_keyed_items also stores a word one item
// size below them.
constexpr GuestVa kItems = kScreenScratch + 0x100, kKeys = kScreenScratch + 0x2000, kLayout = kScreenScratch + 0x3000;

// Items 0.. of the keys in order, every flag word kUntouched, each at x = 1000 + index; the key
// table maps each key to its item.
void write_keyed_items(GuestVa items, GuestVa keys, std::initializer_list<uint16_t> key_list) {
    std::vector<ItemRec> recs;
    GuestVa pair = keys;
    uint16_t index = 0;
    for (const uint16_t key : key_list) {
        ItemRec item;
        item.flags = kUntouched;
        item.x = 1000.0f + index;
        recs.push_back(item);
        // Each pair is the item index, then the key: keys {7, 8} give the words 0, 7, 1, 8 and
        // then the end mark.
        store16(pair, index++);
        store16(pair + 2, key);
        pair += 4;
    }
    // Only the index half of the end pair is written, and the readers below stop on it. Pairs left
    // from an earlier, longer table stay behind it, out of reach.
    store16(pair, 0xFFFF);
    // An index of -1 would address this word, so a flag write for a key that was not found shows
    // up here.
    store32(items - kItemBytes, kUntouched);  // the word before the array
    GuestVa va = items;
    for (const ItemRec& r : recs) {
        write_item(va, r);
        va += kItemBytes;
    }
}
// Layout rows {key A, key B, kind}, ended by a row whose key A is -1.
void write_layout_rows(GuestVa layout, std::initializer_list<std::array<int16_t, 3>> rows) {
    // A key of -1 is stored as 0xFFFF. With an empty list the end row is the first row, so the
    // layout has no rows at all.
    for (const auto& r : rows) {
        store16(layout + kRowKeyA, static_cast<uint16_t>(r[0]));
        store16(layout + kRowKeyB, static_cast<uint16_t>(r[1]));
        store16(layout + kRowKind, static_cast<uint16_t>(r[2]));
        layout += kLayoutRowBytes;
    }
    store16(layout + kRowKeyA, 0xFFFF);
}
// The flag word of the item of `key` in the table.
uint32_t flags_of(GuestVa items, GuestVa keys, uint16_t key) {
    for (GuestVa p = keys; load16(p) != 0xFFFF; p += 4)
        if (load16(p + 2) == key) return load32(items + kItemBytes * load16(p));
    // The failure is not fatal: the test goes on with 0, which could equal an expected hidden
    // flag, but it is still reported as failed.
    ADD_FAILURE() << "no key " << key;
    return 0;
}
float x_of(GuestVa items, GuestVa keys, uint16_t key) {
    for (GuestVa p = keys; load16(p) != 0xFFFF; p += 4)
        if (load16(p + 2) == key) return guest_load<float>(items + kItemBytes * load16(p) + kItemX);
    // Unlike flags_of, a missing key reports nothing here. The -1 differs from the x values the
    // tests expect, so the comparison fails instead.
    return -1;
}
// Negative values keep their bit pattern: -1 is stored as 0xFFFFFFFF.
void set_value(uint32_t row, int32_t v) { store32(option_value(row), static_cast<uint32_t>(v)); }

class OptionRowsTest : public ScreenTest {
protected:
    // Its running call count lets a test tell how many lookups one routine call made.
    FindScreenItemFake find;
};

TEST_F(OptionRowsTest, ToggleShowsItemAWhileTheValueIsAboveZero) {
    write_keyed_items(kItems, kKeys, {7, 8});
    const struct {
        int32_t value;
        uint32_t a, b;
    } cases[] = {{1, 1, 0}, {5, 1, 0}, {0, 0, 1}, {-1, 0, 1}};
    // The items are not rewritten between cases, so the third case must turn the flags 1, 0 left
    // by the second into 0, 1. That shows both items are written, the hidden one too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        set_value(2, c.value);
        call_guest_v(gva::ShowOptionToggle, {7, 8, 2, kItems, kKeys});
        EXPECT_EQ(flags_of(kItems, kKeys, 7), c.a);
        EXPECT_EQ(flags_of(kItems, kKeys, 8), c.b);
    }
    // A key the table lacks is skipped: nothing is written before the array.
    set_value(2, 0);
    call_guest_v(gva::ShowOptionToggle, {7, 99, 2, kItems, kKeys});
    EXPECT_EQ(flags_of(kItems, kKeys, 7), 0u);
    EXPECT_EQ(load32(kItems - kItemBytes), kUntouched);
}

TEST_F(OptionRowsTest, SliderKnobsTakeTheTruncatedXAndKnobAHidesUnderTheCursor) {
    // The vibration layout: toggles (80, 81) on row 3 and (70, 71) on row 4, the slider's knobs
    // 1601 and 1600 on row 5 with factor 170; no layout rows of its own here.
    write_layout_rows(kVibrationLayout, {});
    write_keyed_items(kVibrationItems, kVibrationKeys, {80, 81, 70, 71, 1601, 1600});
    // The slider offset is value * factor / this number: 1 * 170 / 100 = 1.7 in the first case.
    guest_store<float>(0x23122C, 100.0f);
    const struct {
        int32_t value;
        float origin;
        uint32_t cursor;
        float x;
        // Expected flag of knob 1601: 0 only in the case whose cursor is on row 5, the slider's
        // own row.
        uint32_t knob_a;
    } cases[] = {
        {1, 11.2f, 0, 12.0f, 1},   // 1.7 + 11.2 = 12.9
        {0, -0.5f, 5, 0.0f, 0},    // truncated toward zero
        {-2, 0.0f, 4, -3.0f, 1},   // -3.4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        guest_store<float>(0x232350, c.origin);
        store32(kCursorIndex, c.cursor);
        set_value(3, 1);
        set_value(4, 0);
        set_value(5, c.value);
        call_guest_v(gva::ShowOptionValues, {kVibrationLayout, kVibrationItems, kVibrationKeys});
        EXPECT_EQ(x_of(kVibrationItems, kVibrationKeys, 1601), c.x);
        EXPECT_EQ(x_of(kVibrationItems, kVibrationKeys, 1600), c.x);
        EXPECT_EQ(flags_of(kVibrationItems, kVibrationKeys, 1601), c.knob_a);
        // Knob 1600 is moved along with 1601, but its flag word is left alone wherever the cursor
        // is.
        EXPECT_EQ(flags_of(kVibrationItems, kVibrationKeys, 1600), kUntouched);
        EXPECT_EQ(std::vector<uint32_t>({flags_of(kVibrationItems, kVibrationKeys, 80),
                                         flags_of(kVibrationItems, kVibrationKeys, 81),
                                         flags_of(kVibrationItems, kVibrationKeys, 70),
                                         flags_of(kVibrationItems, kVibrationKeys, 71)}),
                  (std::vector<uint32_t>{1, 0, 0, 1}));
    }
}

TEST_F(OptionRowsTest, SoundLayoutWithTheCursorOnRowTwo) {
    // Row 1 has no second item, hence the -1 and no key 201 in the item table.
    write_layout_rows(kSoundLayout, {{100, 200, 0}, {101, -1, 0}, {102, 202, 0}, {103, 203, 0}});
    write_keyed_items(kSoundItems, kSoundKeys, {11, 5, 12, 8, 16, 13, 100, 101, 102, 103, 200, 202, 203});
    guest_store<float>(0x23122C, 10.0f);
    // With both origins at zero, a knob's x is the scaled value alone: 1 * 170 / 10 = 17 for key
    // 13 below.
    for (GuestVa origin : {0x23234Cu, 0x232348u}) guest_store<float>(origin, 0.0f);
    for (uint32_t r = 0; r < 4; ++r) set_value(r, 1);
    store32(kCursorIndex, 2);
    call_guest_v(gva::ShowOptionValues, {kSoundLayout, kSoundItems, kSoundKeys});
    const auto f = [](uint16_t key) { return flags_of(kSoundItems, kSoundKeys, key); };
    // Key 12 is the knob hidden by the cursor on row 2; 11 and 16 stay shown. Their partners 5, 8
    // and 13 keep their flag words.
    EXPECT_EQ(std::vector<uint32_t>({f(11), f(12), f(16)}), (std::vector<uint32_t>{1, 0, 1}));
    EXPECT_EQ(std::vector<uint32_t>({f(5), f(8), f(13)}), (std::vector<uint32_t>(3, kUntouched)));
    // The cursor row hides both its items, 102 here and 202 below, while the items of the other
    // rows are shown.
    EXPECT_EQ(std::vector<uint32_t>({f(100), f(101), f(102), f(103)}), (std::vector<uint32_t>{1, 1, 0, 1}));
    EXPECT_EQ(std::vector<uint32_t>({f(200), f(202), f(203)}), (std::vector<uint32_t>{1, 0, 1}));
    EXPECT_EQ(x_of(kSoundItems, kSoundKeys, 13), 17.0f);
}

TEST_F(OptionRowsTest, OtherLayoutsOnlyShowTheirRows) {
    // The match-options screen's layout and a layout the routine does not know: the rows' items
    // alone are looked up, none of another layout's toggles or knobs.
    for (const GuestVa layout : {kMatchScreenLayout, kLayout}) {
        SCOPED_TRACE(layout);
        write_layout_rows(layout, {{40, 41, 0}, {42, -1, 0}});
        // The extra keys are really in the table, so a stray lookup would succeed and change a
        // flag. Writing the table again on each pass also resets the flags.
        write_keyed_items(kItems, kKeys, {40, 41, 42, 904, 905, 902, 903, 11, 25, 26});
        store32(kCursorIndex, 1);
        for (uint32_t r = 0; r < 6; ++r) set_value(r, 1);
        // The count carries over from the first pass, so only the difference belongs to this call.
        // Three lookups are keys 40, 41 and 42; the -1 costs none.
        const unsigned before = find.calls();
        call_guest_v(gva::ShowOptionValues, {layout, kItems, kKeys});
        EXPECT_EQ(find.calls() - before, 3u);
        EXPECT_EQ(std::vector<uint32_t>({flags_of(kItems, kKeys, 40), flags_of(kItems, kKeys, 41),
                                         flags_of(kItems, kKeys, 42)}),
                  (std::vector<uint32_t>{1, 1, 0}));
        for (uint16_t key : {904, 905, 902, 903, 11, 25, 26}) EXPECT_EQ(flags_of(kItems, kKeys, key), kUntouched);
    }
}

// The cursor effects: entries 16..19 carry effect ids 116..119, running as objects 0x5000 + id
// unless `stopped`.
class CursorEffectsTest : public OptionRowsTest {
protected:
    CallTrace trace;
    // The fake reads this at each call, so a test can change it between two guest calls.
    bool stopped = false;
    // Also clears the trace, so the stops and placements read afterwards belong to the next call
    // alone.
    void reset_entries() {
        trace.clear();
        for (uint32_t e = 16; e < 20; ++e) {
            store32(effect_slot(e) + kSlotTime, 0);
            store32(effect_slot(e) + kSlotPeriod, 0);
            store16(effect_slot(e) + kSlotState, 0);
            store16(effect_slot(e) + kSlotEffect, static_cast<uint16_t>(100 + e));
        }
    }
    void SetUp() override {
        OptionRowsTest::SetUp();
        reset_entries();
        // The object goes back in eax, with 0 for an effect that is not running: id 118 gives
        // 0x5000 + 118.
        trace.fake(gva::IsValidEffectId, 0, [this] { cpu.eax = stopped ? 0 : 0x5000 + stack_arg32(0); });
        trace.fake(gva::StopEffect);
        trace.fake(gva::SetEffectPos);
        // Item x 30, y 300 at x origin 10 and divisor 2; y origins 100 (kind 1) and 200 (kinds
        // 0 and 2), divisor 4; the kind-2 marker's shift 0.5.
        guest_store<float>(0x232360, 10.0f);
        guest_store<float>(kEffectDivisorX, 2.0f);
        guest_store<float>(0x232354, 100.0f);
        guest_store<float>(0x23235C, 200.0f);
        guest_store<float>(kEffectDivisorY, 4.0f);
        guest_store<float>(0x232358, 0.5f);
        // The last row's key 63 is left out of the items below, which gives the tests a cursor row
        // with nothing to place on.
        write_layout_rows(kLayout, {{60, -1, 1}, {61, -1, 0}, {62, -1, 2}, {63, -1, 7}});
        write_keyed_items(kItems, kKeys, {60, 61, 62});
        for (uint32_t i = 0; i < 3; ++i) {
            guest_store<float>(kItems + kItemBytes * i + kItemX, 30.0f);
            guest_store<float>(kItems + kItemBytes * i + kItemY, 300.0f);
        }
        // PlaceCursorEffects is passed only a layout; the items and keys reach it through these
        // two words.
        store32(kCurrentItems, kItems);
        store32(kCurrentKeyPairs, kKeys);
    }
    using Placed = PlacedEffect;
    std::vector<Placed> placed() const { return placed_effects(trace); }
    static float period(uint32_t e) { return guest_load<float>(effect_slot(e) + kSlotPeriod); }
    static float clock(uint32_t e) { return guest_load<float>(effect_slot(e) + kSlotTime); }
    static uint16_t mode(uint32_t e) { return load16(effect_slot(e) + kSlotState); }
};

TEST_F(CursorEffectsTest, EachRowKindPlacesItsEntries) {
    // Expected x is (30 - 10) / 2 = 10. Expected y is (300 - 100) / 4 = 50 for kind 1 and (300 -
    // 200) / 4 = 25 for kinds 0 and 2. With value 3 the shift is added once, after the division:
    // 10 + 0.5 = 10.5, not 3 * 0.5 more.
    const struct {
        const char* name;
        uint32_t row;
        int32_t value;
        std::vector<Placed> placed;
        uint16_t mode16, mode17;
        uint32_t armed;  // the entry given period and clock 2.1
    } cases[] = {
        {"kind 1", 0, 0, {{0x5000 + 119, 10, 50, 0}}, 0, 0, 19},
        {"kind 0", 1, 0, {{0x5000 + 116, 10, 25, 0}, {0x5000 + 118, 10, 25, 0}}, 2, 0, 18},
        {"kind 2, value 0", 2, 0, {{0x5000 + 117, 10, 25, 0}, {0x5000 + 118, 10, 25, 0}}, 0, 2, 18},
        {"kind 2, value 3", 2, 3, {{0x5000 + 117, 10.5f, 25, 0}, {0x5000 + 118, 10, 25, 0}}, 0, 2, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, modes and periods from the case before would remain and could hide a write
        // that did not happen.
        reset_entries();
        store32(kCursorIndex, c.row);
        set_value(c.row, c.value);
        call_guest_v(gva::PlaceCursorEffects, {kLayout});
        std::vector<uint32_t> stops;
        for (const GuestCall& s : trace.of(gva::StopEffect)) stops.push_back(s.arg[0]);
        // Both effects are stopped in every case, 118 first, including the one that is also
        // placed.
        EXPECT_EQ(stops, (std::vector<uint32_t>{0x5000 + 118, 0x5000 + 119}));
        EXPECT_EQ(placed(), c.placed);
        EXPECT_EQ(mode(16), c.mode16);
        EXPECT_EQ(mode(17), c.mode17);
        // Of entries 18 and 19, the one not armed gets a very long period and a zero clock.
        const uint32_t other = c.armed == 18 ? 19 : 18;
        EXPECT_FLOAT_EQ(period(c.armed), 2.1f);
        EXPECT_FLOAT_EQ(clock(c.armed), 2.1f);
        EXPECT_EQ(period(other), 99999.0f);
        EXPECT_EQ(clock(other), 0.0f);
    }
}

TEST_F(CursorEffectsTest, EffectsNotRunningAreNeitherStoppedNorPlacedButTheEntriesAreArmed) {
    stopped = true;
    store32(kCursorIndex, 1);
    call_guest_v(gva::PlaceCursorEffects, {kLayout});
    EXPECT_TRUE(trace.of(gva::StopEffect).empty());
    EXPECT_TRUE(placed().empty());
    EXPECT_EQ(mode(16), 2u);
    EXPECT_FLOAT_EQ(period(18), 2.1f);
    EXPECT_FLOAT_EQ(clock(18), 2.1f);
    EXPECT_EQ(period(19), 99999.0f);

    // A cursor row whose key the current screen lacks arms the entries and places nothing.
    stopped = false;
    store32(kCursorIndex, 3);
    call_guest_v(gva::PlaceCursorEffects, {kLayout});
    EXPECT_TRUE(placed().empty());
    // The first call left 99999 in entry 19, so 2.1 can only come from this second call.
    EXPECT_FLOAT_EQ(period(19), 2.1f);
}

TEST_F(OptionRowsTest, ItemOffsetInEffectSpace) {
    guest_store<float>(kEffectDivisorX, 4.0f);
    guest_store<float>(kEffectDivisorY, 8.0f);
    ItemRec a, b;
    a.x = 10, a.y = 20, b.x = 30, b.y = 4;
    write_item(kItems, a);
    write_item(kItems + kItemBytes, b);
    // The first two arguments are where the results go. The offset is second item minus first,
    // each axis over its divisor: (30 - 10) / 4 = 5 and (4 - 20) / 8 = -2.
    call_guest_v(gva::ItemOffsetToEffectSpace, {kScreenScratch, kScreenScratch + 4, kItems, kItems + kItemBytes});
    EXPECT_EQ(guest_load<float>(kScreenScratch), 5.0f);
    EXPECT_EQ(guest_load<float>(kScreenScratch + 4), -2.0f);
}

TEST_F(OptionRowsTest, FirstActiveCameraViewEndsAfterTheViewsThereAre) {
    // Declared before the trace because the fakes capture it by reference; each case replaces its
    // contents.
    std::vector<uint32_t> words;
    CallTrace trace;
    trace.fake(gva::GetCameraViewCount, 0, [&] { cpu.eax = static_cast<uint32_t>(words.size()); });
    trace.fake(gva::GetCameraViewWord, 0, [&] {
        const uint32_t i = stack_arg32(0);
        // A read past the end answers 1, which counts as active. For {0, 0, 0} a scan that ran on
        // would return 3 instead of the expected 0.
        cpu.eax = i < words.size() ? words[i] : 1;
    });
    const struct {
        std::vector<uint32_t> words;
        uint32_t view;
    } cases[] = {{{1, 1}, 0}, {{0, 2, 1, 1}, 2}, {{0, 0, 0}, 0}};
    for (const auto& c : cases) {
        words = c.words;
        trace.clear();
        EXPECT_EQ(call_guest(gva::FindFirstActiveCameraView, {}), c.view);
        // Bounds the reads to one per view, so a search that overruns fails even when its result
        // is right.
        EXPECT_LE(trace.of(gva::GetCameraViewWord).size(), c.words.size());
    }
}
}  // namespace
