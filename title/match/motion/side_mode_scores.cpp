// Two terms of a marking option's weight chosen by the option's kind and the side mode of the
// marker's side through the title's switch tables: a ramp of one input (a clipped line for the
// cover and the first moves onto the opponent, a plain line for kind 28, a constant for kind 29),
// and a small signed value read from three flag bits of the marked opponent's player. Each call
// inside a routine pushes the routine's own entry as its return address.
#include <cstddef>
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/match/motion/motion_steps.h"

using namespace motion_fields;

namespace guest {
namespace {
// A side mode above 3 takes mode 3's case (the guest returns a slot it never wrote).
using motion::side_mode_case;

// The case of a switch whose block the table entry names (its `at`), null for an entry that is
// none of them.
template <class Case, size_t N>
const Case* find_case(const Case (&cases)[N], GuestVa entry) {
    for (const Case& c : cases)
        if (c.at == entry) return &c;
    return nullptr;
}

// SideModeRamp's switches: the kind table (kinds 24..29), each kind block with its mode table and
// its four bodies in code order.
constexpr GuestVa kRampKinds = 0x0BA8A1;
constexpr uint32_t kFirstRampKind = 24, kRampKindCount = 6;
// The ramp's range: x strictly above the zero constant and strictly below kRampEnd.
constexpr GuestVa kRampEnd = 0x23122C;
// A ramp body: slope K times x, then the offset B added or subtracted.
struct RampBody {
    GuestVa at;
    GuestVa slope;
    GuestVa offset;
    bool subtract;
};
struct RampBlock {
    GuestVa at;
    GuestVa modes;
    RampBody bodies[4];
};
constexpr RampBlock kRampBlocks[4] = {
    {0x0BA340, 0x0BA8B9,
     {{0x0BA35A, 0x2322D0, 0x231210, false}, {0x0BA3A0, 0x2322CC, 0x231AD0, false},
      {0x0BA3E6, 0x2320E4, 0x231F74, false}, {0x0BA429, 0x2320E4, 0x2311DC, false}}},
    {0x0BA46F, 0x0BA8C9,
     {{0x0BA489, 0x2322D0, 0x23128C, false}, {0x0BA4CF, 0x2322CC, 0x231AD0, false},
      {0x0BA515, 0x2320E4, 0x231F74, false}, {0x0BA558, 0x2320E4, 0x2311DC, false}}},
    {0x0BA59E, 0x0BA8D9,
     {{0x0BA5B8, 0x2322D0, 0x2311DC, false}, {0x0BA5FE, 0x2322CC, 0x2311DC, true},
      {0x0BA644, 0x2320E4, 0x231280, true}, {0x0BA687, 0x2320E4, 0x231F74, true}}},
    {0x0BA6CD, 0x0BA8E9,
     {{0x0BA6E7, 0x2322D0, 0x231FEC, false}, {0x0BA72D, 0x2322CC, 0x2322C8, false},
      {0x0BA773, 0x2320E4, 0x231F74, false}, {0x0BA7B6, 0x2320E4, 0x2311DC, false}}},
};
// Kind 28: x times kLineSlope less the body's constant, no range.
constexpr GuestVa kLineSlope = 0x232070;
struct LineBody {
    GuestVa at;
    GuestVa offset;
};
constexpr GuestVa kLineBlock = 0x0BA7FC, kLineModes = 0x0BA8F9;
constexpr LineBody kLineBodies[4] = {
    {0x0BA812, 0x232290}, {0x0BA826, 0x2322C4}, {0x0BA83A, 0x2322C0}, {0x0BA84E, 0x2313C0}};
// Kind 29: a constant whatever x.
struct ConstantBody {
    GuestVa at;
    float value;
};
constexpr GuestVa kConstantBlock = 0x0BA862, kConstantModes = 0x0BA909;
constexpr ConstantBody kConstantBodies[4] = {
    {0x0BA878, -2.0f}, {0x0BA881, -3.5f}, {0x0BA88A, -4.5f}, {0x0BA893, -5.5f}};

// SideModeFlagScore's switches: the kind table (kinds 25..29) onto three blocks, each with its mode
// table and four bodies in code order. A body's values for the opponent's flag bits 0x80,
// 0x200000, 0x40000000 and none, tested in that order.
constexpr GuestVa kFlagKinds = 0x0BAFFE;
constexpr uint32_t kFirstFlagKind = 25, kFlagKindCount = 5;
constexpr uint32_t kFlagMasks[3] = {0x80, 0x200000, 0x40000000};
struct FlagBody {
    GuestVa at;
    float values[4];
};
struct FlagBlock {
    GuestVa at;
    GuestVa modes;
    FlagBody bodies[4];
};
constexpr FlagBlock kFlagBlocks[3] = {
    {0x0BA951, 0x0BB012,
     {{0x0BA96B, {0, 0, 0, 0}}, {0x0BA9F2, {-3, 3, 1, 0}}, {0x0BAA79, {0, 4, 2, -2}}, {0x0BAB00, {-2, 8, 4, -4}}}},
    {0x0BAB87, 0x0BB022,
     {{0x0BABA1, {0, 0, 0, 0}}, {0x0BAC28, {3, -3, -1, 0}}, {0x0BACAF, {4, 0, 0, 0}}, {0x0BAD36, {8, -2, -2, 0}}}},
    {0x0BADBD, 0x0BB032,
     {{0x0BADD7, {0, -4, 0, 0}}, {0x0BAE5E, {0, -2, 0, 0}}, {0x0BAEE5, {0, 4, 0, -1}}, {0x0BAF6C, {-2, 8, -2, -2}}}},
};

// One ramp body: value = K x +- B for x strictly inside the range, else -1000.0 (a NaN x is
// outside).
void ramp_body(Routine& rt, const RampBody& b, GuestVa value) {
    rt.fld_f32(arg_addr(2));
    if (rt.fcomp(K(kZero)) & kAbove) {
        rt.fld_f32(arg_addr(2));
        if (rt.fcomp(K(kRampEnd)) & kBelow) {
            rt.fld(K(b.slope));
            rt.fmul(loadf32(arg_addr(2)));
            if (b.subtract)
                rt.fsub(K(b.offset));
            else
                rt.fadd(K(b.offset));
            rt.fstp_f32(value);
            return;
        }
    }
    store32(value, kRuledOutBits);
}

// eax != 0 when the opponent's player carries the flag bit (its index re-read for each test).
bool opponent_flag(Routine& rt, uint32_t mask, GuestVa self) {
    const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {load32(arg32(2) + kEntryPlayer)});
    return call_cdecl(rt, gva::ObjTestFlags, self, {player, mask}) != 0;
}

// One flag body: the value of the first bit set of 0x80 and 0x200000, else the third test's value
// (the test runs even where both of its values are equal).
float flag_body(Routine& rt, const FlagBody& b, GuestVa self) {
    if (opponent_flag(rt, kFlagMasks[0], self)) return b.values[0];
    if (opponent_flag(rt, kFlagMasks[1], self)) return b.values[1];
    return opponent_flag(rt, kFlagMasks[2], self) ? b.values[2] : b.values[3];
}
}  // namespace
}  // namespace guest

// (entry, kind, x): the ramp term of option kind 24..29 by the side mode of the entry's side, on
// the x87 stack. Kinds 24..27 answer K x +- B for x strictly between the zero constant and the
// ramp end, else -1000.0; kind 28 x K28 - C whatever x; kind 29 a constant. The title's tables
// decide which block and body run. A kind outside 24..29 answers -1000.0 (the guest returns a slot
// it never wrote).
GUEST_FUNCTION(SideModeRamp, 0x0BA308) {
    frame_enter(16);
    const GuestVa result = cpu.ebp - 4, mode = cpu.ebp - 8, block_mode = cpu.ebp - 12, value = cpu.ebp - 16;
    store32(mode, load32(load32(arg32(0) + kEntrySide) + kSideMode));
    const uint32_t kind = arg32(1) - kFirstRampKind;
    if (kind >= kRampKindCount) {
        store32(result, kRuledOutBits);
    } else {
        const GuestVa block = jump_table_entry(kRampKinds, kind);
        store32(block_mode, load32(mode));
        if (const RampBlock* ramp = find_case(kRampBlocks, block)) {
            const GuestVa entry = jump_table_entry(ramp->modes, side_mode_case(load32(block_mode)));
            const RampBody* body = find_case(ramp->bodies, entry);
            if (body == nullptr) return frame_leave(), jump_indirect(entry);
            ramp_body(*this, *body, value);
            store32(result, load32(value));
        } else if (block == kLineBlock) {
            const GuestVa entry = jump_table_entry(kLineModes, side_mode_case(load32(block_mode)));
            const LineBody* body = find_case(kLineBodies, entry);
            if (body == nullptr) return frame_leave(), jump_indirect(entry);
            fld_f32(arg_addr(2));
            fmul(K(kLineSlope));
            fsub(K(body->offset));
            fstp_f32(value);
            store32(result, load32(value));
        } else if (block == kConstantBlock) {
            const GuestVa entry = jump_table_entry(kConstantModes, side_mode_case(load32(block_mode)));
            const ConstantBody* body = find_case(kConstantBodies, entry);
            if (body == nullptr) return frame_leave(), jump_indirect(entry);
            store32(result, float_arg(body->value));
        } else {
            return frame_leave(), jump_indirect(block);
        }
    }
    fld_f32(result);
    frame_leave();
    ret();
}

// (entry, kind, opponent): the flag term of option kind 25..29 by the side mode of the entry's
// side, on the x87 stack: the value of the body the title's tables choose for the first of the
// opponent player's flag bits 0x80, 0x200000 and 0x40000000 that is set, or for none. Another
// kind answers 0.0 with no call.
GUEST_FUNCTION(SideModeFlagScore, 0x0BA919) {
    constexpr GuestVa self = gva::SideModeFlagScore;
    frame_enter(12);
    const GuestVa result = cpu.ebp - 4, mode = cpu.ebp - 8, block_mode = cpu.ebp - 12;
    store32(mode, load32(load32(arg32(0) + kEntrySide) + kSideMode));
    const uint32_t kind = arg32(1) - kFirstFlagKind;
    if (kind >= kFlagKindCount) {
        store32(result, 0);
    } else {
        const GuestVa block = jump_table_entry(kFlagKinds, kind);
        const FlagBlock* flags = find_case(kFlagBlocks, block);
        if (flags == nullptr) return frame_leave(), jump_indirect(block);
        store32(block_mode, load32(mode));
        const GuestVa entry = jump_table_entry(flags->modes, side_mode_case(load32(block_mode)));
        const FlagBody* body = find_case(flags->bodies, entry);
        if (body == nullptr) return frame_leave(), jump_indirect(entry);
        store32(result, float_arg(flag_body(*this, *body, self)));
    }
    fld_f32(result);
    frame_leave();
    ret();
}
