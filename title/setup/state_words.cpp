// Two pairs of state words of the game flow: the current pair and the pending one. The flow's
// load work resets all four to 2 and a mode handler of the flow makes the pending pair current;
// nothing else reads or writes them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/setup/setup_names.h"

namespace {
constexpr uint32_t kReset = 2;
}  // namespace

// (): current and pending words 2, in that order.
GUEST_FUNCTION(InitSelectorWords, 0x134550) {
    frame_enter();
    store32(setup::kCurrentWords + 0, kReset);
    store32(setup::kCurrentWords + 4, kReset);
    store32(setup::kPendingWords + 0, kReset);
    store32(setup::kPendingWords + 4, kReset);
    frame_leave();
    ret();
}

// (): the pending pair copied into the current one, first word first.
GUEST_FUNCTION(CopySetupWordPair, 0x13457D) {
    frame_enter();
    store32(setup::kCurrentWords + 0, load32(setup::kPendingWords + 0));
    store32(setup::kCurrentWords + 4, load32(setup::kPendingWords + 4));
    frame_leave();
    ret();
}
