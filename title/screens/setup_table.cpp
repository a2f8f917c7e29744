// The set-up table: the twelve accessors over the 44 SetupEntry records of the title image.
// Each but IsValidSetupId asks it first; an invalid id gives 0 (a word or an address), 690 (a
// text id) or the scale of 0.0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/scene_names.h"
#include "title/screens/scene_records.h"

using namespace scene;

namespace guest {
namespace {
// IsValidSetupId(id) for the accessor at `self`.
bool valid(Routine& rt, GuestVa self) { return call_cdecl(rt, gva::IsValidSetupId, self, {arg32(0)}) != 0; }

// (id): the word at A(id) + offset, or 0.
void word_at(Routine& rt, GuestVa self, uint32_t offset) {
    frame_enter();
    cpu.eax = valid(rt, self) ? load32(setup_anchor(arg32(0)) + offset) : 0;
    frame_leave();
    ret();
}
// (id): the address A(id) + offset, or 0.
void address_of(Routine& rt, GuestVa self, uint32_t offset) {
    frame_enter();
    cpu.eax = valid(rt, self) ? setup_anchor(arg32(0)) + offset : 0;
    frame_leave();
    ret();
}
// (id): the u16 at A(id) + offset zero-extended, or 690.
void half_at(Routine& rt, GuestVa self, uint32_t offset) {
    frame_enter();
    cpu.eax = valid(rt, self) ? load16(setup_anchor(arg32(0)) + offset) : kNoSetupText;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (id): 1 for 1 <= id <= 44 (signed), else 0.
GUEST_FUNCTION(IsValidSetupId, 0x14FA03) {
    frame_enter();
    const int32_t id = static_cast<int32_t>(arg32(0));
    cpu.eax = id >= static_cast<int32_t>(kSetupFirstId) && id <= static_cast<int32_t>(kSetupLastId) ? 1 : 0;
    frame_leave();
    ret();
}
GUEST_FUNCTION(SetupGetWord3C, 0x14FA2A) { word_at(*this, gva::SetupGetWord3C, kSetupWord3C); }
GUEST_FUNCTION(SetupGetWord50, 0x14FA5B) { word_at(*this, gva::SetupGetWord50, kSetupWord50); }
GUEST_FUNCTION(SetupGetWord40, 0x14FA8C) { word_at(*this, gva::SetupGetWord40, kSetupWord40); }

// (id): (one - f) x the title's factor in st(0), f the float at A(id) + 0x44 kept in a local
// that stays 0.0 for an invalid id.
GUEST_FUNCTION(SetupGetScaled44, 0x14FABD) {
    frame_enter(4);
    const GuestVa f = cpu.ebp - 4;
    store32(f, 0);
    if (guest::valid(*this, gva::SetupGetScaled44)) store32(f, load32(setup_anchor(arg32(0)) + kSetupScaled44));
    fld(K(kScaleOne));
    fsub(loadf32(f));
    fmul(K(kScaleFactor));
    frame_leave();
    ret();
}

GUEST_FUNCTION(SetupGetWord54, 0x14FAFA) { word_at(*this, gva::SetupGetWord54, kSetupWord54); }
GUEST_FUNCTION(SetupGetEntry, 0x14FB1F) { address_of(*this, gva::SetupGetEntry, 0); }
GUEST_FUNCTION(SetupGetColour0C, 0x14FB50) { address_of(*this, gva::SetupGetColour0C, kSetupColour0); }
GUEST_FUNCTION(SetupGetColour1C, 0x14FB81) { address_of(*this, gva::SetupGetColour1C, kSetupColour1); }
GUEST_FUNCTION(SetupGetColour2C, 0x14FBB2) { address_of(*this, gva::SetupGetColour2C, kSetupColour2); }
GUEST_FUNCTION(SetupGetHalf58, 0x154D56) { half_at(*this, gva::SetupGetHalf58, kSetupHalf58); }
GUEST_FUNCTION(SetupGetHalf5A, 0x154D7E) { half_at(*this, gva::SetupGetHalf5A, kSetupHalf5A); }
