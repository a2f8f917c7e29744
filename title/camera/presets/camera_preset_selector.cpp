// The set-up camera's preset selector and variant chooser: each set-up id gives one of twenty
// rules, which maps the variant to a fixed path (or to nothing), and one of twenty variant
// counts, from which the next variant is drawn. And the two camera handlers reached through the
// title's table of them: the still corner shot whatever the kind, and the ten-point move from the
// centre spot for the kinds that fill, a printed line for the others.
#include <cstdint>
#include <cstring>

#include "host/core/translated.h"
#include "title/camera/presets/presets_names.h"
#include "title/camera/records/records_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)

namespace guest::presets {
namespace {
constexpr uint32_t kLastSetupOffset = 43, kRules = 20;
constexpr int32_t kNothing = -1;

// How a rule reads the variant: 0, 1, 2, then the last column; 0, 1, then the third preset;
// 0, 1, 2 only; or 0 to 3 (unsigned) through its four-entry table, then the last column.
enum class Test { kThree, kTwo, kThreeOnly, kFour };
struct Rule {
    Test test;
    int32_t shot[4];  // the variants' presets; for kFour the four-entry table
    int32_t other;    // every variant not listed
};
// Rule 17 names the four handlers CameraPresetHandlerX16, 2B, 2D and 2C, each of which forwards
// its record to the preset of its name.
constexpr Rule kRuleTable[kRules] = {
    {Test::kThree, {kX2, k1B, k1C}, k1D},
    {Test::kThree, {kX16, k2A, k2D}, k2C},
    {Test::kTwo, {kX11, k3B, k3A}, k3A},
    {Test::kThree, {k1A, k1A, k1A}, k1A},
    {Test::kThree, {kX6, k4A, k4B}, k4C},
    {Test::kThree, {kX10, k5A, k5D}, k5C},
    {Test::kThree, {k8B, k8A, k8C}, k8D},
    {Test::kFour, {kX3, k7B, k7C, k7D}, kX4},
    {Test::kThree, {kX5, k9B, k9C}, k9D},
    {Test::kTwo, {kX15, k10B, k10A}, k10A},
    {Test::kThree, {kX1, k11A, k11B}, k11C},
    {Test::kThree, {kX13, k12A, k12B}, k12C},
    {Test::kTwo, {kX14, k13A, k13B}, k13B},
    {Test::kThree, {kX7, k14B, k14A}, k14C},
    {Test::kFour, {kX8, k15C, k15B, k15A}, kX9},
    {Test::kThree, {kX12, k6A, k6B}, k6C},
    {Test::kFour, {kX16, kX17, k2B, k2D}, k2C},
    {Test::kThreeOnly, {k17C, k17A, k17B}, kNothing},
    {Test::kThreeOnly, {k16A, k16B, k16C}, kNothing},
    {Test::kThree, {k6A, k6A, k6A}, k6A},
};
constexpr uint32_t kVariantCounts[kRules] = {4, 4, 3, 1, 4, 4, 3, 4, 5, 4, 3, 4, 4, 3, 4, 4, 5, 5, 3, 3};

// The title's two tables of set-up ids 1 to 44: the selector's rule and the chooser's count,
// each rule and each count given to at least one set-up (ids 1 to 20 take them in order, the
// others go round again).
constexpr uint32_t rule_of(uint32_t setup) { return (setup - 1) % kRules; }
constexpr uint32_t count_of(uint32_t setup) { return kVariantCounts[(setup - 1) % kRules]; }

int32_t preset_for(const Rule& r, int32_t variant) {
    switch (r.test) {
        case Test::kThree:
            return variant == 0 ? r.shot[0] : variant == 1 ? r.shot[1] : variant == 2 ? r.shot[2] : r.other;
        case Test::kTwo:
            return variant == 0 ? r.shot[0] : variant == 1 ? r.shot[1] : r.shot[2];
        case Test::kThreeOnly:
            return variant == 0 ? r.shot[0] : variant == 1 ? r.shot[1] : variant == 2 ? r.shot[2] : kNothing;
        case Test::kFour:
            return static_cast<uint32_t>(variant) <= 3 ? r.shot[variant] : r.other;
    }
    return kNothing;
}

// The ten-point move of CameraPresetByKind, and which of kinds 1 to 33 fill (the others print).
constexpr PresetPoint kByKindEye[10] = {{50, 10, 50}, {50, 20, 50}, {50, 40, 50}, {50, 50, 50}, {50, 60, 50},
                                        {50, 60, 50}, {50, 60, 50}, {50, 60, 50}, {50, 60, 50}, {50, 60, 50}};
constexpr PresetPoint kByKindLook[10] = {{1800, 10, 972}, {1620, 10, 864}, {1440, 10, 756}, {1260, 10, 648},
                                         {1080, 10, 540}, {900, 10, 540},  {900, 10, 540},  {900, 10, 540},
                                         {900, 10, 540},  {900, 10, 540}};
constexpr uint32_t kLastKindOffset = 32;
constexpr bool kKindFills[33] = {true,  false, true,  false, false, false, false, false, false, false, false,
                                 false, false, false, false, false, false, false, false, false, false, false,
                                 false, false, false, false, false, false, false, false, false, false, true};
constexpr char kNoPathText[] = "camera preset: no path for this kind\n";
constexpr uint32_t kTextBytes = (sizeof(kNoPathText) + 3) & ~3u;
}  // namespace
}  // namespace guest::presets

// (setup id, record, variant): the preset of the set-up's rule for the variant; a set-up outside
// 1 to 44 plays the centre-line shot, a rule naming nothing leaves the record as it was.
GUEST_FUNCTION(SetUpSetupEndShot, 0x14CF5C) {  // SelectSetupCameraPreset
    using namespace guest::presets;
    frame_enter();
    if (arg32(0) - 1 > kLastSetupOffset) {
        apply_preset(*this, k6A, arg32(1), gva::SetUpSetupEndShot);
    } else {
        const int32_t p = preset_for(kRuleTable[rule_of(arg32(0))], static_cast<int32_t>(arg32(2)));
        if (p != kNothing) apply_preset(*this, static_cast<Preset>(p), arg32(1), gva::SetUpSetupEndShot);
    }
    frame_leave();
    ret();
}

// (setup id) -> the next variant, drawn below the set-up's count (0 outside 1 to 44, no draw).
GUEST_FUNCTION(PickSetupShotVariant, 0x14576F) {  // ChooseSetupCameraVariant
    using namespace guest::presets;
    frame_enter();
    if (arg32(0) - 1 > kLastSetupOffset)
        cpu.eax = 0;
    else
        call_cdecl(*this, gva::RandomBelow, gva::PickSetupShotVariant, {count_of(arg32(0))});
    frame_leave();
    ret();
}

// (kind, record): the still corner shot; the kind is not read.
GUEST_FUNCTION(CameraPresetHandler1A, 0xFE130004) {
    frame_enter();
    guest::presets::apply_preset(*this, guest::presets::k1A, arg32(1), gva::CameraPresetHandler1A);
    frame_leave();
    ret();
}

// (kind, record): the ten-point move from the centre spot for a kind that fills; for any other
// kind one line printed and the record left alone.
GUEST_FUNCTION(CameraPresetByKind, 0xFE130008) {
    using namespace guest::presets;
    constexpr GuestVa self = gva::CameraPresetByKind;
    frame_enter(kTextBytes);
    const uint32_t k = arg32(0) - 1;
    if (k > kLastKindOffset || !kKindFills[k]) {
        const GuestVa text = cpu.ebp - kTextBytes;
        for (uint32_t n = 0; n < sizeof(kNoPathText); ++n) store8(text + n, static_cast<uint8_t>(kNoPathText[n]));
        call_cdecl(*this, gva::CrtPrintf, self, {text});
        frame_leave();
        return ret();
    }
    const uint32_t record = arg32(1);
    call_cdecl(*this, gva::SetCameraRecordPointCount, self, {record, 10});
    call_cdecl(*this, gva::SetCameraRecordStepFrames, self, {record, 60});
    call_cdecl(*this, gva::SetCameraRecordKind, self, {record, 1});
    for (uint32_t list = 1; list <= 2; ++list) {
        const PresetPoint* points = list == 1 ? kByKindEye : kByKindLook;
        for (uint32_t j = 0; j < 10; ++j)
            call_cdecl(*this, gva::SetCameraRecordPoint, self,
                       {record, list, j, float_arg(points[j].x), float_arg(points[j].y), float_arg(points[j].z)});
    }
    frame_leave();
    ret();
}
