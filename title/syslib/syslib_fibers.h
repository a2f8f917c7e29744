#pragma once
// The system library's fiber routines. Their guest addresses belong to the host's fiber hooks
// (host/core/fibers.cpp), which run them under their WrappedRoutine slots; the main thread's
// start installs them there.
//
// A fiber is a 16-byte record from the guest heap: the saved esp, the start routine, the
// parameter and the base of the fiber's own stack (0 for a converted thread). The thread's
// current fiber is the word the hooks read (guest_current_fiber_slot).
#include <cstdint>

inline constexpr uint32_t kSysFiberSavedEsp = 0, kSysFiberStart = 4, kSysFiberParam = 8, kSysFiberStack = 12;
inline constexpr uint32_t kSysFiberRecordSize = 16;
// The stack of a fiber created with stack size 0.
inline constexpr uint32_t kSysFiberDefaultStack = 0x4000;

// Puts the five routines under the hooks' slots.
void sys_fibers_install();

// The routines (stdcall, called by the hooks on the guest stack they were called with).
void sys_convert_thread_to_fiber();  // (parameter): the thread's fiber record
void sys_create_fiber();             // (stack size, start routine, parameter): a record or 0
void sys_delete_fiber();             // (fiber)
void sys_switch_to_fiber();          // (fiber)
void sys_fiber_startup();            // runs the current fiber's start routine with its parameter
