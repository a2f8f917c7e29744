// The entry points through which the title plays its sounds: by id or by name, a set's sound is
// started in a channel slot, prepared as a stopped clone, started at a given step or queued on
// a reserved slot. An on-demand sound's template is built at its first play; each clone holds a
// use of it, and a template built for a play that made no clone goes again at once.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace {
constexpr GuestVa kMsgPlayByNameNoSet = 0x243CD0, kMsgPrepareByNameNoSet = 0x243CF8,
                  kMsgPrepareOnDemandFailed = 0x243D24, kMsgPrepareResidentFailed = 0x243D3C,
                  kMsgPlayFromStepNoSet = 0x243D54, kMsgPlayNoSet = 0x243D80, kMsgPlayBuildFailed = 0x243DA8,
                  kMsgPlayNoTemplate = 0x243DF4, kMsgPrepareNoSet = 0x243E08, kMsgPrepareFailed = 0x243E30,
                  kMsgQueueByNameNoSet = 0x243E48, kMsgQueueByNameSlot = 0x243E70, kMsgQueueNoSet = 0x243E9C,
                  kMsgQueueSlot = 0x243EC0;
constexpr GuestVa kFixedFloat = 0x23122C;
constexpr uint32_t kEntryOnDemand = 0x2;
enum class Consider { kPlayable, kTemplated };
}  // namespace

namespace guest {
namespace {
GuestVa sound_entry(GuestVa set, uint32_t i) { return load32(set + kSetSounds) + i * kEntryBytes; }
bool on_demand(GuestVa set, uint32_t i) { return (load32(sound_entry(set, i) + kEntryFlags) & kEntryOnDemand) != 0; }

// The index of the sound that id maps to, or kNoIndex. The map's words come from the file: the
// guest's decrement wraps (0x80000000 gives 0x7FFFFFFF, past every count).
uint32_t sound_by_id(GuestVa set, uint32_t id) {
    if (id >= load32(set + kSetIdCount)) return kNoIndex;
    const int32_t index = static_cast<int32_t>(load32(load32(set + kSetIds) + id * 4) - 1);
    return index >= 0 && index < load_s32(set + kSetSoundCount) ? static_cast<uint32_t>(index) : kNoIndex;
}

// The index of the first sound of that name among those considered, or kNoIndex.
uint32_t sound_by_name(Routine& rt, GuestVa set, GuestVa name, Consider consider, GuestVa entry) {
    for (uint32_t i = 0; i < load32(set + kSetSoundCount); ++i) {
        const GuestVa e = sound_entry(set, i), def = load32(e + kEntryDef);
        const bool considered = load32(e + kEntryTemplate) != 0 || (consider == Consider::kPlayable && on_demand(set, i));
        if (considered && def != 0 && names_equal(rt, load32(def + kDefName), name, entry)) return i;
    }
    return kNoIndex;
}

// The template sound i plays from; an on-demand sound without one gets it built (*built). 0
// when there is none.
GuestVa play_template(Routine& rt, GuestVa set, uint32_t i, bool* built, GuestVa entry) {
    const GuestVa e = sound_entry(set, i);
    *built = false;
    if (!on_demand(set, i) || load32(e + kEntryTemplate) != 0) return load32(e + kEntryTemplate);
    store32(e + kEntryTemplate, call_cdecl(rt, gva::SndTemplateCreate, entry,
                                          {load32(set + kSetBank), set, load32(e + kEntryDef), load32(e + kEntryFlags)}));
    const GuestVa tmpl = load32(e + kEntryTemplate);
    if (tmpl != 0) {
        store32(tmpl + kInstIndex, i);
        store32(tmpl + kInstUses, 0);  // each clone takes its own use
        store32(tmpl + kInstSet, set);
        *built = true;
    }
    return tmpl;
}

// After a play that made no clone: a template built for it that no clone uses goes again.
void drop_unused(Routine& rt, GuestVa set, uint32_t i, GuestVa tmpl, bool built, GuestVa entry) {
    if (!built || load_s32(tmpl + kInstUses) > 0) return;
    call_cdecl(rt, gva::SndTemplateDestroy, entry, {tmpl});
    store32(sound_entry(set, i) + kEntryTemplate, 0);
}

GuestVa play(Routine& rt, GuestVa set, uint32_t i, GuestVa tmpl, bool built, uint32_t slot, uint32_t priority, uint32_t flags,
             GuestVa entry) {
    const GuestVa inst = call_cdecl(rt, gva::SndTemplatePlay, entry, {tmpl, slot, priority, flags});
    if (inst == 0) drop_unused(rt, set, i, tmpl, built, entry);
    return inst;
}

GuestVa prepare(Routine& rt, GuestVa set, uint32_t i, GuestVa tmpl, bool built, uint32_t slot, uint32_t priority, uint32_t flags,
                GuestVa failed_msg, GuestVa entry) {
    const GuestVa inst = call_cdecl(rt, gva::SndInstanceClone, entry, {tmpl});
    if (inst == 0) {
        if (failed_msg != 0) call_cdecl(rt, gva::EmptyStub, entry, {failed_msg});
        drop_unused(rt, set, i, tmpl, built, entry);
        return 0;
    }
    store32(inst + kInstFlags, load32(inst + kInstFlags) | flags);
    store32(inst + kInstSlot, slot);
    store32(inst + kInstPriority, priority);
    return inst;
}

// The queue of a reserved slot of the set's bank, or 0 (with the message) for any other slot.
GuestVa reserved_queue(Routine& rt, GuestVa set, uint32_t slot, GuestVa msg, GuestVa entry) {
    const GuestVa bank = load32(set + kSetBank);
    if (bank == 0 || slot >= static_cast<uint32_t>(load_s32(bank + kBankReserved))) {
        call_cdecl(rt, gva::EmptyStub, entry, {msg});
        return 0;
    }
    return load32(bank + kBankSlots) + slot * kSlotBytes + kSlotQueue;
}

GuestVa queue(Routine& rt, GuestVa tmpl, uint32_t slot, GuestVa queue_field, GuestVa entry) {
    call_cdecl(rt, gva::SndSlotQueueRequest, entry, {tmpl, slot});
    return load32(queue_field);
}

// A null set: the function's message and 0.
bool no_set(Routine& rt, GuestVa set, GuestVa msg, GuestVa entry) {
    if (set != 0) return false;
    call_cdecl(rt, gva::EmptyStub, entry, {msg});
    return true;
}
}  // namespace
}  // namespace guest

// SndSetPlay(set, id, slot, priority, flags): the started instance, or 0.
GUEST_FUNCTION(SndSetPlay, 0x01D9D0) {
    frame_enter();
    const GuestVa entry = gva::SndSetPlay;
    const GuestVa set = arg32(0);
    if (guest::no_set(*this, set, kMsgPlayNoSet, entry)) return guest::answer(0);
    const uint32_t i = guest::sound_by_id(set, arg32(1));
    if (i == kNoIndex) return guest::answer(0);
    bool built = false;
    const GuestVa tmpl = guest::play_template(*this, set, i, &built, entry);
    if (tmpl == 0) {
        if (guest::on_demand(set, i))
            guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgPlayBuildFailed, i, arg32(2), arg32(3)});
        else
            guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgPlayNoTemplate, i});
        return guest::answer(0);
    }
    guest::answer(guest::play(*this, set, i, tmpl, built, arg32(2), arg32(3), arg32(4), entry));
}

// SndSetPlayWithLevel(set, id, slot, priority, level, flags): as SndSetPlay, the level set.
GUEST_FUNCTION(SndSetPlayWithLevel, 0x01DB92) {
    frame_enter();
    const GuestVa entry = gva::SndSetPlayWithLevel;
    const GuestVa inst = guest::call_cdecl(*this, gva::SndSetPlay, entry, {arg32(0), arg32(1), arg32(2), arg32(3), arg32(5)});
    if (inst != 0) guest::call_cdecl(*this, gva::SndInstanceSetLevel, entry, {inst, arg32(4)});
    guest::answer(inst);
}

// SndPlayWithParams(set, id, slot, priority, level, pan, ratio, flags): as SndSetPlayWithLevel,
// pan and frequency ratio stored as given.
GUEST_FUNCTION(SndPlayWithParams, 0x01DBD2) {
    frame_enter();
    const GuestVa inst = guest::call_cdecl(*this, gva::SndSetPlayWithLevel, gva::SndPlayWithParams,
                                          {arg32(0), arg32(1), arg32(2), arg32(3), arg32(4), arg32(7)});
    if (inst != 0) {
        store32(inst + kInstPanA, arg32(5));
        store32(inst + kInstRatioA, arg32(6));
    }
    guest::answer(inst);
}

// SndSetPrepare(set, id, slot, priority, flags): a clone in no slot, not started, or 0.
GUEST_FUNCTION(SndSetPrepare, 0x01DC32) {
    frame_enter();
    const GuestVa entry = gva::SndSetPrepare;
    const GuestVa set = arg32(0);
    if (guest::no_set(*this, set, kMsgPrepareNoSet, entry)) return guest::answer(0);
    const uint32_t i = guest::sound_by_id(set, arg32(1));
    if (i == kNoIndex) return guest::answer(0);
    bool built = false;
    const GuestVa tmpl = guest::play_template(*this, set, i, &built, entry);
    if (tmpl == 0) return guest::answer(0);
    const GuestVa msg = guest::on_demand(set, i) ? kMsgPrepareFailed : 0;
    guest::answer(guest::prepare(*this, set, i, tmpl, built, arg32(2), arg32(3), arg32(4), msg, entry));
}

// SndSetQueue(set, id, slot): the template queued on the reserved slot; the slot's queue, or 0.
GUEST_FUNCTION(SndSetQueue, 0x01DE81) {
    frame_enter();
    const GuestVa entry = gva::SndSetQueue;
    const GuestVa set = arg32(0);
    if (guest::no_set(*this, set, kMsgQueueNoSet, entry)) return guest::answer(0);
    const GuestVa field = guest::reserved_queue(*this, set, arg32(2), kMsgQueueSlot, entry);
    if (field == 0) return guest::answer(0);
    const uint32_t i = guest::sound_by_id(set, arg32(1));
    if (i == kNoIndex || load32(guest::sound_entry(set, i) + kEntryTemplate) == 0) return guest::answer(0);
    guest::answer(guest::queue(*this, load32(guest::sound_entry(set, i) + kEntryTemplate), arg32(2), field, entry));
}

// SndSetPlayByName(set, name, slot, priority, flags): as SndSetPlay.
GUEST_FUNCTION(SndSetPlayByName, 0x01D5BA) {
    frame_enter();
    const GuestVa entry = gva::SndSetPlayByName;
    const GuestVa set = arg32(0);
    if (guest::no_set(*this, set, kMsgPlayByNameNoSet, entry)) return guest::answer(0);
    const uint32_t i = guest::sound_by_name(*this, set, arg32(1), Consider::kPlayable, entry);
    if (i == kNoIndex) return guest::answer(0);
    bool built = false;
    const GuestVa tmpl = guest::play_template(*this, set, i, &built, entry);
    if (tmpl == 0) return guest::answer(0);
    guest::answer(guest::play(*this, set, i, tmpl, built, arg32(2), arg32(3), arg32(4), entry));
}

// SndSetPrepareByName(set, name, slot, priority, flags): as SndSetPrepare.
GUEST_FUNCTION(SndSetPrepareByName, 0x01D75E) {
    frame_enter();
    const GuestVa entry = gva::SndSetPrepareByName;
    const GuestVa set = arg32(0);
    if (guest::no_set(*this, set, kMsgPrepareByNameNoSet, entry)) return guest::answer(0);
    const uint32_t i = guest::sound_by_name(*this, set, arg32(1), Consider::kPlayable, entry);
    if (i == kNoIndex) return guest::answer(0);
    bool built = false;
    const GuestVa tmpl = guest::play_template(*this, set, i, &built, entry);
    if (tmpl == 0) return guest::answer(0);
    const GuestVa msg = guest::on_demand(set, i) ? kMsgPrepareOnDemandFailed : kMsgPrepareResidentFailed;
    guest::answer(guest::prepare(*this, set, i, tmpl, built, arg32(2), arg32(3), arg32(4), msg, entry));
}

// SndSetPlayFromStepByName(set, name, slot, priority, first): a sound with a template started at
// step first; the started instance, or 0.
GUEST_FUNCTION(SndSetPlayFromStepByName, 0x01D93B) {
    frame_enter();
    const GuestVa entry = gva::SndSetPlayFromStepByName;
    const GuestVa set = arg32(0);
    if (guest::no_set(*this, set, kMsgPlayFromStepNoSet, entry)) return guest::answer(0);
    const uint32_t i = guest::sound_by_name(*this, set, arg32(1), Consider::kTemplated, entry);
    if (i == kNoIndex) return guest::answer(0);
    guest::answer(guest::call_cdecl(*this, gva::SndTemplatePlayAt, entry,
                                   {load32(guest::sound_entry(set, i) + kEntryTemplate), arg32(2), arg32(3), arg32(4)}));
}

// SndSetQueueByName(set, name, slot): as SndSetQueue.
GUEST_FUNCTION(SndSetQueueByName, 0x01DDCC) {
    frame_enter();
    const GuestVa entry = gva::SndSetQueueByName;
    const GuestVa set = arg32(0);
    if (guest::no_set(*this, set, kMsgQueueByNameNoSet, entry)) return guest::answer(0);
    const GuestVa field = guest::reserved_queue(*this, set, arg32(2), kMsgQueueByNameSlot, entry);
    if (field == 0) return guest::answer(0);
    const uint32_t i = guest::sound_by_name(*this, set, arg32(1), Consider::kTemplated, entry);
    if (i == kNoIndex) return guest::answer(0);
    guest::answer(guest::queue(*this, load32(guest::sound_entry(set, i) + kEntryTemplate), arg32(2), field, entry));
}

// SndGetFixedFloat(): the title's float at 0x23122C.
GUEST_FUNCTION(SndGetFixedFloat, 0x01EA9D) {
    fld(K(kFixedFloat));
    ret();
}
