/*
 * Turns a guest address into a host function, lays out a call frame on the current guest stack,
 * runs the function and puts esp back as the flags ask.
 */
#include "host/core/guest_call.h"

#include "host/core/icall.h"
#include "host/core/translated.h"

GuestCallStatus guest_call_n(GuestVa routine, const uint32_t* args, uint32_t n, uint32_t flags, uint32_t* eax_out) {
    GuestFn fn = dispatch_lookup(routine);
    if (!fn && (flags & kGuestCallSpecial)) fn = special_call_target(routine);
    if (!fn) {
        icall_unresolved_report(routine);
        return GuestCallStatus::kUnresolved;
    }
    GuestContextSnapshot saved;
    if (flags & kGuestCallPreserveRegisters) guest_context_save(cpu, saved);
    const uint32_t esp_before = cpu.esp;
    // With args {1, 2} this pushes 2, then 1, then the zero: esp drops by 12, the routine's return
    // takes back 4 and 4 * n the other 8.
    for (uint32_t i = n; i-- > 0;) push32(args[i]);
    push32(0);
    if (flags & kGuestCallSetFrame) cpu.ebp_frame = cpu.esp;
    fn();
    // Taken before the restore below, which puts the caller's registers back over it.
    const uint32_t eax = cpu.eax;
    if (flags & kGuestCallPreserveRegisters) {
        guest_context_restore(cpu, saved);
        cpu.esp = esp_before;
    } else if (flags & kGuestCallRestoreEsp) {
        cpu.esp = esp_before;
    } else {
        // The routine popped its return address; the host drops the argument words it pushed.
        cpu.esp += 4 * n;
    }
    if (eax_out) *eax_out = eax;
    return GuestCallStatus::kDone;
}

GuestCallStatus guest_call(GuestVa routine, std::initializer_list<uint32_t> args, uint32_t flags, uint32_t* eax_out) {
    return guest_call_n(routine, args.begin(), static_cast<uint32_t>(args.size()), flags, eax_out);
}
