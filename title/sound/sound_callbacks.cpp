// Named callbacks of a bank: title functions registered under a name, which the callback steps
// of sounds call with their argument string. The newest of a name is found first.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace {
constexpr GuestVa kMsgNoCallback = 0x24414C;
}  // namespace

namespace guest {
namespace {
// The bank's first callback of that name (without regard to case), or 0.
GuestVa find_callback(Routine& rt, GuestVa bank, GuestVa name, GuestVa entry) {
    for (GuestVa node = load32(bank + kBankCallbacks); node != 0; node = load32(node + kCallbackNext))
        if (names_equal(rt, load32(node + kCallbackName), name, entry)) return node;
    return 0;
}
}  // namespace
}  // namespace guest

// SndBankAddCallback(bank, name, function): 0 added, 1 no name, 2 out of memory.
GUEST_FUNCTION(SndBankAddCallback, 0x02166A) {
    frame_enter();
    const GuestVa entry = gva::SndBankAddCallback;
    const GuestVa bank = arg32(0);
    if (arg32(1) == 0) return guest::answer(1);
    const GuestVa node = guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kCallbackBytes});
    if (node == 0) return guest::answer(2);
    store32(node + kCallbackName, guest::call_cdecl(*this, gva::SndStrDup, entry, {arg32(1)}));
    if (load32(node + kCallbackName) == 0) {
        guest::call_cdecl(*this, gva::SndFree, entry, {node});
        return guest::answer(2);
    }
    store32(node + kCallbackFunction, arg32(2));
    const GuestVa head = load32(bank + kBankCallbacks);
    store32(node + kCallbackNext, head);
    if (head != 0) store32(head + kCallbackPrev, node);
    store32(node + kCallbackPrev, bank + kBankCallbackNode);
    store32(bank + kBankCallbacks, node);
    guest::answer(0);
}

// SndBankRemoveCallback(bank, name): 0 removed, 1 no name, 2 none of that name.
GUEST_FUNCTION(SndBankRemoveCallback, 0x021712) {
    frame_enter();
    const GuestVa entry = gva::SndBankRemoveCallback;
    if (arg32(1) == 0) return guest::answer(1);
    const GuestVa node = guest::find_callback(*this, arg32(0), arg32(1), entry);
    if (node == 0) return guest::answer(2);
    const GuestVa prev = load32(node + kCallbackPrev), next = load32(node + kCallbackNext);
    store32(prev + kCallbackNext, next);
    if (next != 0) store32(next + kCallbackPrev, prev);
    guest::call_cdecl(*this, gva::SndFreeBlock, entry, {load32(node + kCallbackName)});
    guest::call_cdecl(*this, gva::SndFree, entry, {node});
    guest::answer(0);
}

// SndBankRunCallback(bank, name, argument): the callback of that name called with the argument;
// 0 found, 1 no name, 2 none of that name.
GUEST_FUNCTION(SndBankRunCallback, 0x0217A6) {
    frame_enter();
    const GuestVa entry = gva::SndBankRunCallback;
    if (arg32(1) == 0) return guest::answer(1);
    const GuestVa node = guest::find_callback(*this, arg32(0), arg32(1), entry);
    if (node == 0) {
        guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgNoCallback, arg32(1), arg32(2)});
        return guest::answer(2);
    }
    if (load32(node + kCallbackFunction) != 0) {
        push32(arg32(2));
        call_indirect(load32(node + kCallbackFunction), entry);
        pop_args(4);
    }
    guest::answer(0);
}
