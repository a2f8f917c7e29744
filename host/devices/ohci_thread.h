#pragma once
// The hardware side of the served OHCI controller, one tick every 4 ms on a thread of its own:
// the frame counter, the pads arriving on root-hub ports, the lists of transfer descriptors,
// pads leaving their ports when their host device goes away (and arriving again), the done
// queue, and the controller's interrupt into the title's routine on vector 1 (on this
// thread, or through the dispatch gate on the thread that holds it).
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/devices/ohci.h"

struct OhciThreadState {
    uint32_t wait_counter = 0;  // +20 per tick while the controller is not operational
    bool slow_polling = false;  // logged once after 1,501 such ticks; polls every 100 ms since
    bool arrived = false;
    uint32_t first_port = 0;
    uint32_t arrival_ticks = 0;  // ticks since the last announced pad was configured
    uint32_t pad_host[4] = {};   // what fed each announced pad at the last tick (host_pad_connection)
    uint32_t hold_off = 0;
    bool held_off_logged = false, never_dropped_logged = false;
    bool have_last = false;
    uint32_t last_status = 0, last_acks = 0, repeat = 0;
    bool unacknowledged_logged = false;
    GuestVa tib = 0;
    bool no_tib_logged = false;
};

inline constexpr uint32_t kOhciTickMs = 4;
inline constexpr uint32_t kOhciSlowPollMs = 100;

// One tick of the served controller (the sleep before it is the caller's); returns how many
// milliseconds to sleep before the next one.
uint32_t ohci_tick(OhciThreadState& s);

// Sets status bits and, when they are enabled, runs the title's routine on this thread.
void ohci_raise(OhciController& c, uint32_t bits);
// The title's routine of vector 1: 1 claimed, 0 declined, -1 not callable.
int ohci_call_isr(int index);
// The host routine of interrupt source 2, run by the gate's holder.
void ohci_isr_host_routine();

// Starts the controller thread (detached), and stops it: the thread has left when
// ohci_thread_stop returns. The start is false, logged, when the system refuses the thread
// (*error, when given, receives its code).
bool ohci_thread_start(int* error = nullptr);
void ohci_thread_stop();
