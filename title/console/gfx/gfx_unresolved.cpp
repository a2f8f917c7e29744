// Two addresses in the graphics library that translated code calls directly but that hold no
// routine of their own. Each pops the return address and leaves eax as it was.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "host/core/core_config.h"
#include "host/core/translated.h"

namespace guest::gfx {
namespace {

bool stub_log_enabled() {
    return core_config().stub_log;
}

void unresolved_call_stub(GuestVa va, std::atomic<bool>& reported) {
    if (stub_log_enabled() && !reported.exchange(true, std::memory_order_relaxed)) {
        std::fprintf(stderr, "[STUB] unresolved 0x%08X reached, return 0x%08X esp 0x%08X\n", va, load32(cpu.esp),
                     cpu.esp);
        std::fflush(stderr);
    }
    cpu.esp += 4;
}

std::atomic<bool> g_reported_1F7AB2{false};
std::atomic<bool> g_reported_1F7ABE{false};

}  // namespace
}  // namespace guest::gfx

using namespace guest::gfx;

GUEST_FUNCTION(unresolved_call_stub_1F7AB2, 0x1F7AB2) { unresolved_call_stub(gva::unresolved_call_stub_1F7AB2, g_reported_1F7AB2); }
GUEST_FUNCTION(unresolved_call_stub_1F7ABE, 0x1F7ABE) { unresolved_call_stub(gva::unresolved_call_stub_1F7ABE, g_reported_1F7ABE); }
