// The step editors: for each step kind a getter that copies its fields to the caller's
// variables and a setter that stores them and answers 1 when anything changed. Floats within
// SndFloatNear of the stored value count as unchanged and are not written; a name is always
// replaced by a fresh copy (a change when it differs without regard to case or was missing);
// the two flag bits rebuild the whole flag word. Arguments follow the step in field order, the
// flags as bit 1 then bit 0.
#include <initializer_list>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
enum class Kind : uint8_t { Float, Int, Name, Flags };
struct Field {
    Kind kind;
    uint32_t offset;
};
constexpr Field F(uint32_t o) { return {Kind::Float, o}; }
constexpr Field I(uint32_t o) { return {Kind::Int, o}; }
constexpr Field N(uint32_t o) { return {Kind::Name, o}; }
constexpr Field kFlagPair{Kind::Flags, kStepFlags};
using Fields = std::initializer_list<Field>;

const Fields kWaveFields{F(kStepDelay), N(kStepName), I(kStepStart), I(kStepCount), I(kStepRestart),
                         F(kStepLevel), F(kStepPan),  F(kStepRatio), kFlagPair};
const Fields kTargetFields{F(kStepDelay), I(kStepStart)};
const Fields kRampFields{F(kStepDelay), I(kStepStart), F(kStepDuration), F(kStepLevel),
                         F(kStepPan),   F(kStepRatio), kFlagPair};
const Fields kLabelFields{F(kStepDelay), N(kStepName)};
const Fields kLoopFields{F(kStepDelay), N(kStepName), I(kStepCount)};
const Fields kCallFields{F(kStepDelay), N(kStepName), N(kStepArg)};
const Fields kSubSoundFields{F(kStepDelay), I(kStepStart), I(kStepParam), N(kStepName)};
const Fields kDelayFields{F(kStepDelay)};
}  // namespace

namespace guest {
namespace {
// getter(step, out...): a missing name reads as the empty string.
void get_fields(Routine& rt, Fields fields, GuestVa entry) {
    frame_enter();
    const GuestVa step = arg32(0);
    unsigned a = 1;
    for (const Field& f : fields) {
        switch (f.kind) {
        case Kind::Float:
        case Kind::Int: store32(arg32(a++), load32(step + f.offset)); break;
        case Kind::Name:
            if (load32(step + f.offset) != 0)
                call_cdecl(rt, gva::CrtStrcpy, entry, {arg32(a), load32(step + f.offset)});
            else
                store8(arg32(a), 0);
            ++a;
            break;
        case Kind::Flags:
            store32(arg32(a++), (load32(step + f.offset) & 2) != 0 ? 1 : 0);
            store32(arg32(a++), (load32(step + f.offset) & 1) != 0 ? 1 : 0);
            break;
        }
    }
    frame_leave();
    ret();
}

// setter(step, value...): 1 when any stored value changed.
void set_fields(Routine& rt, Fields fields, GuestVa entry) {
    frame_enter(4);
    const GuestVa changed = cpu.ebp - 4;
    const GuestVa step = arg32(0);
    store32(changed, 0);
    unsigned a = 1;
    for (const Field& f : fields) {
        const GuestVa at = step + f.offset;
        switch (f.kind) {
        case Kind::Float:
            if (call_cdecl(rt, gva::SndFloatNear, entry, {load32(at), arg32(a)}) == 0) {
                store32(at, arg32(a));
                store32(changed, 1);
            }
            ++a;
            break;
        case Kind::Int:
            if (load32(at) != arg32(a)) {
                store32(at, arg32(a));
                store32(changed, 1);
            }
            ++a;
            break;
        case Kind::Name:
            if (load32(at) == 0 || arg32(a) == 0 || !names_equal(rt, load32(at), arg32(a), entry)) store32(changed, 1);
            free_if_set(rt, load32(at), entry);
            store32(at, call_cdecl(rt, gva::SndStrDup, entry, {arg32(a)}));
            ++a;
            break;
        case Kind::Flags: {
            const uint32_t word = (arg32(a) != 0 ? 2 : 0) | (arg32(a + 1) != 0 ? 1 : 0);
            if (load32(at) != word) store32(changed, 1);
            store32(at, word);
            a += 2;
            break;
        }
        }
    }
    answer(load32(changed));
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(SndStepGetWave, 0x020468) { guest::get_fields(*this, kWaveFields, gva::SndStepGetWave); }
GUEST_FUNCTION(SndStepSetWave, 0x020536) { guest::set_fields(*this, kWaveFields, gva::SndStepSetWave); }
GUEST_FUNCTION(SndStepGetTarget, 0x0206C6) { guest::get_fields(*this, kTargetFields, gva::SndStepGetTarget); }
GUEST_FUNCTION(SndStepSetTarget, 0x0206E0) { guest::set_fields(*this, kTargetFields, gva::SndStepSetTarget); }
GUEST_FUNCTION(SndStepGetRamp, 0x020732) { guest::get_fields(*this, kRampFields, gva::SndStepGetRamp); }
GUEST_FUNCTION(SndStepSetRamp, 0x0207A0) { guest::set_fields(*this, kRampFields, gva::SndStepSetRamp); }
GUEST_FUNCTION(SndStepGetLabel, 0x0208D0) { guest::get_fields(*this, kLabelFields, gva::SndStepGetLabel); }
GUEST_FUNCTION(SndStepSetLabel, 0x0208F2) { guest::set_fields(*this, kLabelFields, gva::SndStepSetLabel); }
GUEST_FUNCTION(SndStepGetLoop, 0x02097A) { guest::get_fields(*this, kLoopFields, gva::SndStepGetLoop); }
GUEST_FUNCTION(SndStepSetLoop, 0x0209A7) { guest::set_fields(*this, kLoopFields, gva::SndStepSetLoop); }
GUEST_FUNCTION(SndStepGetCall, 0x020A4A) { guest::get_fields(*this, kCallFields, gva::SndStepGetCall); }
GUEST_FUNCTION(SndStepSetCall, 0x020A7F) { guest::set_fields(*this, kCallFields, gva::SndStepSetCall); }
GUEST_FUNCTION(SndStepGetSubSound, 0x020B58) { guest::get_fields(*this, kSubSoundFields, gva::SndStepGetSubSound); }
GUEST_FUNCTION(SndStepSetSubSound, 0x020B90) { guest::set_fields(*this, kSubSoundFields, gva::SndStepSetSubSound); }
GUEST_FUNCTION(SndStepGetDelay, 0x020C4E) { guest::get_fields(*this, kDelayFields, gva::SndStepGetDelay); }
GUEST_FUNCTION(SndStepSetDelay, 0x020C5D) { guest::set_fields(*this, kDelayFields, gva::SndStepSetDelay); }
