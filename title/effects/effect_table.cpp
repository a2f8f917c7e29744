// The title's effects by id: the table that names each effect's file or descriptor and keeps the
// group made for it, the start-up that builds every effect once (the effects' texture dictionary
// current meanwhile), the lookup by id, the step of all effects once a frame, and the halt and the
// stop of all of them. Effects are never destroyed: from start-up on they are only started,
// halted, stopped and placed.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/texture/texture_names.h"

// Routines of families above this one.
GUEST_EXTERN(SlotObjectLoad, 0x15B629)  // (slot, mode, name) -> the slot's object, or 0
GUEST_EXTERN(GetTitleWorld, 0x1629B0)   // () -> the title's engine world, 0 before it exists

using namespace effects;

namespace guest {
namespace {
GuestVa entry_of(uint32_t id) { return kEffectTable + kEffectEntryBytes * id; }

// 1 <= id <= 121 as signed comparisons: negative ids and entry 0 answer nothing.
bool valid_id(uint32_t id) {
    const int32_t n = static_cast<int32_t>(id);
    return n >= kFirstEffectId && n <= kLastEffectId;
}

// The group of every entry 0..121 that has one, in id order.
template <class Act>
void each_effect(Act&& act) {
    for (uint32_t id = 0; id < kEffectEntries; ++id) {
        const GuestVa effect = load32(entry_of(id) + kEntryGroup);
        if (effect != 0) act(effect);
    }
}
}  // namespace
}  // namespace guest

// LoadEffectTable() -> 1 in al when every entry that names a file or a descriptor got its group
// (also when there is no world yet and nothing is done), else 0; the callers read only al. The
// file wins over the descriptor; an entry naming neither keeps its group word. A creator's 0 (the
// group pool spent, an unreadable file) is recorded and the next id goes on.
GUEST_FUNCTION(LoadEffectTable, 0x128E22) {
    constexpr GuestVa self = gva::LoadEffectTable;
    frame_enter(12);
    const GuestVa failed = cpu.ebp - 4, world = cpu.ebp - 8, saved = cpu.ebp - 12;
    store32(failed, 0);
    store32(world, call_cdecl(*this, gva::GetTitleWorld, self));
    if (load32(world) == 0) {
        cpu.eax = 1;
        frame_leave();
        ret();
        return;
    }
    call_cdecl(*this, gva::InitEffectSystem, self, {load32(world)});
    store32(saved, call_cdecl(*this, gva::EngTexDictGetCurrent, self));
    const GuestVa dictionary =
        call_cdecl(*this, gva::SlotObjectLoad, self, {kEffectDictSlot, kEffectDictMode, load32(kEffectDictName)});
    if (dictionary != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {dictionary});
    for (uint32_t id = 0; id < kEffectEntries; ++id) {
        const GuestVa entry = guest::entry_of(id);
        GuestVa effect = 0;
        if (load32(entry + kEntryFile) != 0)
            effect = call_cdecl(*this, gva::LoadEffectGroup, self, {load32(entry + kEntryFile)});
        else if (load32(entry + kEntryDesc) != 0)
            effect = call_cdecl(*this, gva::CreateEffectGroup, self, {load32(entry + kEntryDesc)});
        else
            continue;
        store32(entry + kEntryGroup, effect);
        if (load32(entry + kEntryGroup) == 0) store32(failed, 1);
    }
    call_cdecl(*this, gva::EngTexDictSetCurrent, self, {load32(saved)});
    cpu.eax = load32(failed) == 0 ? 1 : 0;
    frame_leave();
    ret();
}

// IsValidEffectId(id) -> the group of a valid id (0 when its entry has none), 0 for any other id.
GUEST_FUNCTION(IsValidEffectId, 0x128F45) {
    frame_enter();
    cpu.eax = guest::valid_id(arg32(0)) ? load32(guest::entry_of(arg32(0)) + kEntryGroup) : 0;
    frame_leave();
    ret();
}

// EffectIdInRange(id) -> 1 for a valid id, else 0: the test IsValidEffectId makes in place.
GUEST_FUNCTION(EffectIdInRange, 0xFE146000) {
    frame_enter();
    cpu.eax = guest::valid_id(arg32(0)) ? 1 : 0;
    frame_leave();
    ret();
}

// EffectObjectsStep(steps): every group of effect list 0, then of list 1, that many steps.
GUEST_FUNCTION(EffectObjectsStep, 0x128F9D) {
    frame_enter();
    call_cdecl(*this, gva::UpdateEffectLists, gva::EffectObjectsStep, {arg32(0)});
    frame_leave();
    ret();
}

// HaltAllEffects(): no effect's group routine runs any more; the children live out their routines.
GUEST_FUNCTION(HaltAllEffects, 0xFE146004) {
    frame_enter();
    guest::each_effect([this](GuestVa effect) {
        call_cdecl(*this, gva::SetEffectActive, gva::HaltAllEffects, {effect, 0});
    });
    frame_leave();
    ret();
}

// StopAllEffects(): every effect stopped; its children go at its next step (or its next start).
GUEST_FUNCTION(StopAllEffects, 0x128FF6) {
    frame_enter();
    guest::each_effect([this](GuestVa effect) { call_cdecl(*this, gva::StopEffect, gva::StopAllEffects, {effect}); });
    frame_leave();
    ret();
}
