// The reserved slots' request queues as the bank uses them: a queued template plays in its slot
// once the sound there has ended, one request per slot and pass, and deletes itself when it
// stops. A slot whose queue could not be made takes no request.
#include "host/core/translated.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"

using namespace snd;

// SndSlotQueueRequest(tmpl, slot): the template queued on that reserved slot of its bank; 0.
GUEST_FUNCTION(SndSlotQueueRequest, 0x023C56) {
    frame_enter();
    const GuestVa queue = load32(guest::bank_slot(load32(arg32(0) + kInstBank), arg32(1)) + kSlotQueue);
    if (queue != 0) guest::call_thiscall(*this, gva::SndQueuePush, queue, gva::SndSlotQueueRequest, {arg32(0)});
    guest::answer(0);
}

// SndSlotStop(bank, slot): the slot's queue emptied and its sound released; 0.
GUEST_FUNCTION(SndSlotStop, 0x023C82) {
    frame_enter();
    const GuestVa entry = gva::SndSlotStop;
    const GuestVa slot = guest::bank_slot(arg32(0), arg32(1));
    if (load32(slot + kSlotQueue) != 0) guest::call_thiscall(*this, gva::SndQueueClear, load32(slot + kSlotQueue), entry);
    const GuestVa inst = load32(slot + kSlotInstance);
    if (inst != 0 && guest::call_cdecl(*this, gva::SndInstanceIsActive, entry, {inst}) == 1)
        guest::call_cdecl(*this, gva::SndInstanceRelease, entry, {inst});
    guest::answer(0);
}

// SndSlotQueuesUpdate(bank): in each reserved slot whose sound has ended, the next request
// started at priority 0 and marked delete-on-stop.
GUEST_FUNCTION(SndSlotQueuesUpdate, 0x023CDE) {
    frame_enter();
    const GuestVa entry = gva::SndSlotQueuesUpdate;
    const GuestVa bank = arg32(0);
    const uint32_t immediate = load32(bank + kBankImmediate);
    store32(bank + kBankImmediate, 0);
    for (int32_t i = 0; i < load_s32(bank + kBankReserved); ++i) {
        const GuestVa slot = guest::bank_slot(bank, static_cast<uint32_t>(i));
        const GuestVa occupant = load32(slot + kSlotInstance);
        if (occupant != 0) {
            if (guest::call_cdecl(*this, gva::SndInstanceIsActive, entry, {occupant}) == 1) continue;
            guest::call_cdecl(*this, gva::SndInstanceStop, entry, {occupant});
            store32(slot + kSlotInstance, 0);
        }
        if (load32(slot + kSlotQueue) == 0) continue;
        const GuestVa request = guest::call_thiscall(*this, gva::SndQueuePop, load32(slot + kSlotQueue), entry);
        if (request == 0) continue;
        const GuestVa inst = guest::call_cdecl(*this, gva::SndTemplatePlay, entry, {request, static_cast<uint32_t>(i), 0, 0});
        if (inst != 0) store32(inst + kInstFlags, load32(inst + kInstFlags) | kInstDeleteOnStop);
    }
    store32(bank + kBankImmediate, immediate);
    frame_leave();
    ret();
}
