#pragma once
#include <cstdint>

// An address in the title's 32-bit address space. Host pointers never go into guest memory;
// they are converted at the boundary.
using GuestVa = uint32_t;

// Every translated function has this shape: no host arguments, no host result. It works on the
// calling thread's GuestCpuContext and on guest memory, as the guest function worked on the
// console's CPU and memory.
using GuestFn = void (*)();

// Marks a word of the runtime that translated code reads at nearly every step or call (the
// memory base, the flat dispatch arrays, the indirect-call ring and bounds). The runtime's own
// objects (built with ZUZAZE_RUNTIME_OBJECTS) declare it protected, defined in their own
// module, so a routine addresses it PC-relative as a program addresses its own words, instead
// of loading its address from the GOT first; programs that load the runtime's library reach it
// through their GOT as they reach any word of a library.
#if defined(ZUZAZE_RUNTIME_OBJECTS)
#define RUNTIME_WORD __attribute__((visibility("protected")))
#else
#define RUNTIME_WORD
#endif
