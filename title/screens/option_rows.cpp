// The option rows of the options screens: each row's value shown from the working values (a
// two-state row as one of a pair of items, a level row as a slider whose knobs move along x),
// every row's own items shown except under the cursor, and the animated cursor effects moved to
// the selected row; with two helpers the title's data reaches through function pointers. Each
// call pushes the calling routine's own entry as its return address.
#include <cstdint>
#include <span>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/screens/option_layouts.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_d_names.h"

namespace guest {
namespace {
using namespace screens;
using namespace screens::options;

constexpr GuestVa kSliderDivisor = 0x23122C;
constexpr GuestVa kEffectOriginX = 0x232360, kOriginYOther = 0x232354, kOriginYKind02 = 0x23235C,
                  kMarkerShift = 0x232358;

struct Toggle {
    uint32_t key_a, key_b, row;
};
struct Slider {
    uint32_t knob_a, knob_b, row;
    int32_t factor;
    GuestVa origin;
};
struct RowValues {
    GuestVa layout;
    std::span<const Toggle> toggles;
    std::span<const Slider> sliders;
};
constexpr Toggle kViewToggles[] = {{25, 26, 1}, {27, 28, 2}, {29, 30, 3}, {31, 32, 4}, {33, 34, 5}};
constexpr Toggle kVibrationToggles[] = {{80, 81, 3}, {70, 71, 4}};
constexpr Slider kVibrationSliders[] = {{1601, 1600, 5, 170, 0x232350}};
constexpr Toggle kMatchToggles[] = {{904, 905, 2}};
constexpr Slider kMatchSliders[] = {{902, 903, 3, 175, 0x232350}};
constexpr Slider kSoundSliders[] = {
    {11, 5, 1, 170, 0x23234C}, {12, 8, 2, 170, 0x232348}, {16, 13, 3, 170, 0x232348}};
constexpr RowValues kRowValues[] = {
    {kViewLayout, kViewToggles, {}},
    {kVibrationLayout, kVibrationToggles, kVibrationSliders},
    {kMatchLayout, kMatchToggles, kMatchSliders},
    {kSoundLayout, {}, kSoundSliders},
};

// Items are found with find_item: a key the table lacks is skipped, where the title would write
// the word before the array.
void show(GuestVa item, bool on) {
    if (item != 0) store32(item, on ? 1 : 0);
}
uint32_t layout_key(GuestVa row, uint32_t field) { return static_cast<uint32_t>(int32_t{load_s16(row + field)}); }

// A slider's knobs moved to the truncated x of the row's value; knob A hidden under the cursor.
void place_slider(Routine& rt, const Slider& s, GuestVa items, GuestVa keys, GuestVa local, GuestVa self) {
    store32(local, static_cast<uint32_t>(load_s32(option_value(s.row)) * s.factor));
    rt.fild32(local);
    rt.fdiv(K(kSliderDivisor));
    rt.fadd(K(s.origin));
    rt.call(gva::CrtFloatToInt, self);
    store32(local, cpu.eax);
    const GuestVa a = find_item(rt, items, s.knob_a, keys, self);
    if (a != 0) {
        rt.fild32(local);
        rt.fstp_f32(a + kItemX);
    }
    const GuestVa b = find_item(rt, items, s.knob_b, keys, self);
    if (b != 0) {
        rt.fild32(local);
        rt.fstp_f32(b + kItemX);
    }
    show(a, load32(kCursorIndex) != s.row);
}

// (x - origin) / divisor of an item's field, stored as a float at out.
void to_effect_space(Routine& rt, GuestVa field, GuestVa origin, GuestVa divisor, GuestVa out) {
    rt.fld_f32(field);
    rt.fsub(K(origin));
    rt.fdiv(K(divisor));
    rt.fstp_f32(out);
}

uint32_t effect_of(Routine& rt, uint32_t entry, GuestVa self) {
    const uint32_t id = static_cast<uint32_t>(int32_t{load_s16(effect_slot(entry) + kSlotEffect)});
    return call_cdecl(rt, gva::IsValidEffectId, self, {id});
}
}  // namespace
}  // namespace guest

// (key A, key B, row, items, keys): item A shown and B hidden while the row's value is above 0,
// else the other way round (whole flag words).
GUEST_FUNCTION(ShowOptionToggle, 0x0C7F8A) {
    constexpr GuestVa self = gva::ShowOptionToggle;
    frame_enter();
    const GuestVa a = find_item(*this, arg32(3), arg32(0), arg32(4), self);
    const GuestVa b = find_item(*this, arg32(3), arg32(1), arg32(4), self);
    const bool on = load_s32(option_value(arg32(2))) > 0;
    show(a, on);
    show(b, !on);
    frame_leave();
    ret();
}

// (layout, items, keys): the toggles and sliders of the known layouts brought up to date, then
// every row's items A and B shown except the cursor row's.
GUEST_FUNCTION(ShowOptionValues, 0x0C7AE2) {
    constexpr GuestVa self = gva::ShowOptionValues;
    frame_enter(4);
    const GuestVa local = cpu.ebp - 4;
    for (const RowValues& v : kRowValues) {
        if (v.layout != arg32(0)) continue;
        for (const Toggle& t : v.toggles)
            call_cdecl(*this, gva::ShowOptionToggle, self, {t.key_a, t.key_b, t.row, arg32(1), arg32(2)});
        for (const Slider& s : v.sliders) place_slider(*this, s, arg32(1), arg32(2), local, self);
    }
    for (uint32_t r = 0; load_s16(layout_row(arg32(0), r) + kRowKeyA) != kEndOfLayout; ++r) {
        const GuestVa row = layout_row(arg32(0), r);
        const bool on = load32(kCursorIndex) != r;
        show(find_item(*this, arg32(1), layout_key(row, kRowKeyA), arg32(2), self), on);
        if (load_s16(row + kRowKeyB) != kEndOfLayout)
            show(find_item(*this, arg32(1), layout_key(row, kRowKeyB), arg32(2), self), on);
    }
    frame_leave();
    ret();
}

// (layout): the cursor effects stopped, then restarted on the cursor row's item of the current
// screen: entry 19 for rows of kinds other than 0 and 2, entry 18 for those with the marker of
// entry 16 (kind 0) or 17 (kind 2, shifted right while the row's value is not 0).
GUEST_FUNCTION(PlaceCursorEffects, 0x0C833A) {
    constexpr GuestVa self = gva::PlaceCursorEffects;
    frame_enter(12);
    const GuestVa x = cpu.ebp - 4, y = cpu.ebp - 8, marker_x = cpu.ebp - 12;
    for (const uint32_t entry : {kCursorEntry, kOtherCursorEntry}) {
        if (const uint32_t effect = effect_of(*this, entry, self)) call_cdecl(*this, gva::StopEffect, self, {effect});
    }
    store32(effect_slot(kOtherCursorEntry) + kSlotPeriod, kSlotNever);
    store32(effect_slot(kCursorEntry) + kSlotPeriod, kSlotNever);
    const GuestVa row = layout_row(arg32(0), load32(kCursorIndex));
    const uint32_t index = call_cdecl(*this, gva::FindScreenItem, self, {layout_key(row, kRowKeyA), 0});
    // A key the current screen lacks leaves nothing to place the effects on: the entries are
    // armed all the same.
    const GuestVa item = index == kNoItem ? 0 : load32(kCurrentItems) + kItemBytes * index;
    if (item != 0) to_effect_space(*this, item + kItemX, kEffectOriginX, kEffectDivisorX, x);
    const int32_t kind = load_s16(row + kRowKind);
    const bool kind02 = kind == 0 || kind == 2;
    const uint32_t entry = kind02 ? kCursorEntry : kOtherCursorEntry;
    if (item != 0) to_effect_space(*this, item + kItemY, kind02 ? kOriginYKind02 : kOriginYOther, kEffectDivisorY, y);
    const uint32_t effect = effect_of(*this, entry, self);
    store32(effect_slot(entry) + kSlotPeriod, kSlotTimed);
    store32(effect_slot(entry) + kSlotTime, kSlotTimed);
    if (kind02) {
        const uint32_t marker_entry = kind == 2 ? kKind2Marker : kKind0Marker;
        const uint32_t marker = effect_of(*this, marker_entry, self);
        store16(effect_slot(marker_entry) + kSlotState, kSlotStartOnce);
        if (marker != 0 && item != 0) {
            if (kind == 2 && load32(option_value(load32(kCursorIndex))) != 0) {
                fld_f32(x);
                fadd(K(kMarkerShift));
                fstp_f32(marker_x);
            } else {
                store32(marker_x, load32(x));
            }
            call_cdecl(*this, gva::SetEffectPos, self, {marker, load32(marker_x), load32(y), 0});
        }
    }
    if (effect != 0 && item != 0) call_cdecl(*this, gva::SetEffectPos, self, {effect, load32(x), load32(y), 0});
    frame_leave();
    ret();
}

// (out x, out y, item A, item B): B's offset from A in effect space. Reached through the title's
// data.
GUEST_FUNCTION(ItemOffsetToEffectSpace, 0x0C8D6A) {
    frame_enter();
    fld_f32(arg32(3) + kItemX);
    fsub(loadf32(arg32(2) + kItemX));
    fdiv(K(kEffectDivisorX));
    fstp_f32(arg32(0));
    fld_f32(arg32(3) + kItemY);
    fsub(loadf32(arg32(2) + kItemY));
    fdiv(K(kEffectDivisorY));
    fstp_f32(arg32(1));
    frame_leave();
    ret();
}

// () -> the lowest camera view whose word is 1. The search ends after the views there are: with
// none selectable the answer is 0. Reached through the title's data.
GUEST_FUNCTION(FindFirstActiveCameraView, 0x0C7FFD) {
    constexpr GuestVa self = gva::FindFirstActiveCameraView;
    const int32_t count = static_cast<int32_t>(call_cdecl(*this, gva::GetCameraViewCount, self));
    uint32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (call_cdecl(*this, gva::GetCameraViewWord, self, {static_cast<uint32_t>(i)}) == 1) {
            found = static_cast<uint32_t>(i);
            break;
        }
    }
    cpu.eax = found;
    ret();
}
