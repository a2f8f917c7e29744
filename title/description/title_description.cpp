/*
 * Gathers the title's addresses and tables into the one constant record that the host reads
 * through title_description(). The hook functions here place host bodies at the wrapped library
 * routines, and hook_addresses() reports those same addresses, so the two must agree.
 */
#include "title/description/title_description.h"

#include <iterator>

#include "host/core/fibers.h"
#include "host/core/icall.h"
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_state.h"

// Position matters: adding or dropping an ordinal shifts all later ones against the import table.
// The record carries no count, so the closing 0 is the only end mark.
const uint32_t kTitleImportOrdinals[] = {
    1, 2, 3, 4, 8, 15, 16, 17, 23, 24, 40, 41, 42, 44, 46, 47, 49, 62, 65, 67, 69, 71, 74, 81, 83,
    84, 85, 86, 87, 95, 97, 98, 99, 100, 107, 109, 113, 119, 124, 126, 127, 128, 129, 137, 139, 142,
    143, 145, 149, 150, 151, 153, 156, 158, 159, 160, 161, 164, 165, 166, 168, 169, 170, 171, 173,
    175, 176, 178, 179, 180, 181, 182, 184, 187, 189, 190, 193, 195, 197, 198, 199, 200, 202, 203,
    207, 210, 211, 215, 217, 218, 219, 222, 225, 226, 228, 233, 234, 236, 238, 246, 247, 250, 252,
    253, 255, 256, 258, 259, 260, 269, 277, 279, 289, 291, 294, 301, 302, 304, 305, 308, 312, 322,
    323, 324, 325, 326, 327, 328, 335, 336, 337, 338, 339, 340, 344, 345, 346, 347, 349, 353, 354,
    355, 356, 357, 358, 359, 0};

// The hooks at the library routines they wrap (host/core/title_hooks.h): the system library's
// four fiber routines and the peripheral library's pad-state query.
GUEST_FUNCTION(hook_create_fiber, 0x1D009A) { fiber_hook_create(); }
GUEST_FUNCTION(hook_delete_fiber, 0x1D0126) { fiber_hook_delete(); }
GUEST_FUNCTION(hook_switch_to_fiber, 0x1D0139) { fiber_hook_switch(); }
GUEST_FUNCTION(hook_convert_thread_to_fiber, 0x1D017F) { fiber_hook_convert_thread(); }
// The USB library installs its own query under this hook at start-up and takes it out again in
// library_reset.
GUEST_FUNCTION(hook_trace_pad_query, 0x22A1DB) { hook_trace_pad_query_body(); }

// The run-time's stub that only returns 0.
GUEST_EXTERN(CrtReturnZero, 0x0CCFB8)

namespace {

// Each row pairs a guest address with the host function that serves it. The count is taken from
// the array, so a new row needs no other change.
const SpecialCallTarget kSpecialTargets[] = {
    {gva::x87_exp_continuation, guest::x87_exp_continuation},
    {gva::CrtReturnZero, special_return_zero},
};

// The record starts without an initialiser, so a field with no default of its own has to be set
// here. Wrapped routines are indexed by enumerator, which keeps the order of these lines free.
TitleHookAddresses hook_addresses() {
    TitleHookAddresses a;
    a.movie_first_id = 0x2B3F90;
    a.movie_second_id = 0x2B4098;
    a.game_state = 0x294268;
    a.camera = 0x33F860;
    a.quit_flag = 0x3B3B74;
    a.render_skip = 0x36996C;
    a.wrapped[static_cast<unsigned>(WrappedRoutine::CreateFiber)] = gva::hook_create_fiber;
    a.wrapped[static_cast<unsigned>(WrappedRoutine::DeleteFiber)] = gva::hook_delete_fiber;
    a.wrapped[static_cast<unsigned>(WrappedRoutine::SwitchToFiber)] = gva::hook_switch_to_fiber;
    a.wrapped[static_cast<unsigned>(WrappedRoutine::ConvertThreadToFiber)] = gva::hook_convert_thread_to_fiber;
    a.wrapped[static_cast<unsigned>(WrappedRoutine::PadQuery)] = gva::hook_trace_pad_query;
    return a;
}

}  // namespace

// Built on the first call and kept for the whole run, so the reference and the table pointers in
// it stay valid. The values are matched to TitleDescription by position, and the first three share
// one type, so the compiler would not notice a swap. In the last group, the first value is an
// address and the other two are offsets into the device.
const TitleDescription& title_description() {
    static const TitleDescription d = {
        gva::CrtStartup,
        kTitleTlsIndexVa,
        kTitleImportTableVa,
        kTitleImportOrdinals,
        hook_addresses(),
        kSpecialTargets,
        static_cast<uint32_t>(std::size(kSpecialTargets)),
        {guest::gfx::kDeviceWord, guest::gfx::kDevIssuedFence, guest::gfx::kDevCompletionAddress},
    };
    return d;
}
