// The small ring queues of play requests that each reserved channel slot owns. The routines are
// this-calls (queue in ecx) that pop their own arguments. A full ring drops the new request, so
// that the ring never wraps onto its read index and loses the requests it holds, and a queue
// whose entry array could not be obtained takes nothing and gives nothing.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace guest {
namespace {
GuestVa request_at(GuestVa queue, uint32_t index) { return load32(queue + kQueueEntries) + index * kRequestBytes; }

uint32_t next_index(GuestVa queue, uint32_t index) {
    return index + 1 == load32(queue + kQueueCapacity) ? 0 : index + 1;
}

void push_request(GuestVa queue, uint32_t value, uint32_t expiry_bits) {
    if (load32(queue + kQueueEntries) == 0) return;
    const uint32_t write = load32(queue + kQueueWrite);
    if (next_index(queue, write) == load32(queue + kQueueRead)) return;
    store32(request_at(queue, write) + kRequestValue, value);
    store32(request_at(queue, write) + kRequestExpiry, expiry_bits);
    store32(queue + kQueueWrite, next_index(queue, write));
}

bool empty(GuestVa queue) { return load32(queue + kQueueRead) == load32(queue + kQueueWrite); }

// Moves the requests that are not for value to the front of the unread part, in order.
void drop_requests(GuestVa queue, uint32_t value) {
    const uint32_t write = load32(queue + kQueueWrite);
    uint32_t kept = load32(queue + kQueueRead);
    for (uint32_t i = kept; i != write; i = next_index(queue, i)) {
        if (load32(request_at(queue, i) + kRequestValue) == value) continue;
        if (kept != i) {
            store32(request_at(queue, kept) + kRequestValue, load32(request_at(queue, i) + kRequestValue));
            store32(request_at(queue, kept) + kRequestExpiry, load32(request_at(queue, i) + kRequestExpiry));
        }
        kept = next_index(queue, kept);
    }
    store32(queue + kQueueWrite, kept);
}
}  // namespace

void drop_bank_requests(GuestVa bank, uint32_t value) {
    const GuestVa slots = load32(bank + kBankSlots);
    if (slots == 0) return;
    for (int32_t i = 0; i < load_s32(bank + kBankReserved) && i < static_cast<int32_t>(kSlotCount); ++i) {
        const GuestVa queue = load32(slots + static_cast<uint32_t>(i) * kSlotBytes + kSlotQueue);
        if (queue != 0 && load32(queue + kQueueEntries) != 0) drop_requests(queue, value);
    }
}
}  // namespace guest

// SndQueueInit(capacity): the entry array and empty indices; answers the queue.
GUEST_FUNCTION(SndQueueInit, 0x022580) {
    push32(cpu.esi);
    cpu.esi = cpu.ecx;
    const uint32_t capacity = load32(cpu.esp + 8);
    guest::call_cdecl(*this, gva::CrtOperatorNew, gva::SndQueueInit, {capacity * kRequestBytes});
    store32(cpu.esi + kQueueEntries, cpu.eax);
    if (cpu.eax != 0) {
        for (uint32_t i = 0; i < capacity; ++i) {
            cpu.ecx = cpu.eax + i * kRequestBytes;
            call(gva::SndQueueEntryInit, gva::SndQueueInit);
            cpu.eax = load32(cpu.esi + kQueueEntries);
        }
        store32(cpu.esi + kQueueCapacity, capacity);
    }
    store32(cpu.esi + kQueueWrite, 0);
    store32(cpu.esi + kQueueRead, 0);
    cpu.eax = cpu.esi;
    cpu.esi = pop32();
    ret(4);
}

// SndQueueDestroy(): the array deleted; an empty queue without entries is left.
GUEST_FUNCTION(SndQueueDestroy, 0x022633) {
    const GuestVa queue = cpu.ecx;
    if (load32(queue + kQueueEntries) != 0)
        guest::call_cdecl(*this, gva::CrtOperatorDelete, gva::SndQueueDestroy, {load32(queue + kQueueEntries)});
    for (uint32_t o : {kQueueEntries, kQueueCapacity, kQueueWrite, kQueueRead}) store32(queue + o, 0);
    ret();
}

// SndQueuePushTimed(value, expiry)
GUEST_FUNCTION(SndQueuePushTimed, 0x02267A) {
    guest::push_request(cpu.ecx, stack_arg32(0), stack_arg32(1));
    ret(8);
}

// SndQueuePush(value): a request that never expires.
GUEST_FUNCTION(SndQueuePush, 0x0226D3) {
    guest::push_request(cpu.ecx, stack_arg32(0), 0);
    ret(4);
}

// SndQueuePopUntil(now): the first request not expired by now, the expired ones before it
// dropped; 0 when none is left. A time equal to the never-expires value drops nothing.
GUEST_FUNCTION(SndQueuePopUntil, 0x02272D) {
    const GuestVa queue = cpu.ecx;
    const float now = static_cast<float>(stack_argf32(0));
    cpu.eax = 0;
    if (load32(queue + kQueueEntries) == 0) return ret(4);
    if (now != static_cast<float>(K(kNeverExpires))) {
        while (!guest::empty(queue)) {
            const float expiry = static_cast<float>(loadf32(guest::request_at(queue, load32(queue + kQueueRead)) +
                                                            kRequestExpiry));
            if (expiry == static_cast<float>(K(kNeverExpires)) || expiry > now) break;
            store32(queue + kQueueRead, guest::next_index(queue, load32(queue + kQueueRead)));
        }
    }
    if (!guest::empty(queue)) {
        const uint32_t read = load32(queue + kQueueRead);
        cpu.eax = load32(guest::request_at(queue, read) + kRequestValue);
        store32(queue + kQueueRead, guest::next_index(queue, read));
    }
    ret(4);
}

// SndQueuePop() = SndQueuePopUntil(0)
GUEST_FUNCTION(SndQueuePop, 0x02280A) {
    push32(0);
    call(gva::SndQueuePopUntil, gva::SndQueuePop);
    ret();
}

// SndQueueClear(): both indices 0.
GUEST_FUNCTION(SndQueueClear, 0x02281F) {
    store32(cpu.ecx + kQueueWrite, 0);
    store32(cpu.ecx + kQueueRead, 0);
    ret();
}

// SndQueueEntryInit(): value and expiry 0.
GUEST_FUNCTION(SndQueueEntryInit, 0x022840) {
    store32(cpu.ecx + kRequestValue, 0);
    store32(cpu.ecx + kRequestExpiry, 0);
    ret();
}
