#pragma once
#include <cstdint>

// An address in the title's 32-bit address space. Host pointers never go into guest memory;
// they are converted at the boundary.
using GuestVa = uint32_t;

// Every translated function has this shape: no host arguments, no host result. It works on the
// calling thread's GuestCpuContext and on guest memory, as the guest function worked on the
// console's CPU and memory.
using GuestFn = void (*)();
