#pragma once
// Host hooks that translated code calls in place of instructions with no host equivalent:
// the debug-service trap of the system library's debug print, port input and output, and the
// time-stamp counter read.
#include <cstdint>

// int 2Dh: eax is the service, ecx the argument. Service 1 prints the counted string at the
// argument; the guest registers are left as they are.
void guest_debug_service(uint32_t service, uint32_t argument);

// in al/ax/eax, dx (size 1, 2 or 4): the value read.
uint32_t guest_port_in(uint16_t port, uint32_t size);
// out dx, al/ax/eax.
void guest_port_out(uint16_t port, uint32_t value, uint32_t size);

// rdtsc: a 733 MHz counter (the console processor's clock) that starts at 0 at the first read.
uint64_t guest_rdtsc();
