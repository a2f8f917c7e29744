#pragma once
// A small OHCI host driver that plays the console USB library's part in tests: it lays out the
// HCCA, endpoint descriptors and transfer descriptors in the contiguous window (contig_alloc,
// device addresses from the kernel's physical-address conversion), programs a controller
// through its trapped register page with plain guest loads and stores, and serves the
// controller's interrupt from a guest routine on vector 1.
//
// Queues follow the OHCI rule that the host controller never writes TailP: a transfer fills the
// current dummy TD, appends a fresh dummy and only then moves TailP.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "host/core/guest_types.h"

class UsbHostDriver {
public:
    struct Ed {
        GuestVa va = 0;
        GuestVa dummy = 0;  // the current tail TD
    };
    struct Td {
        uint32_t dp;  // 0 SETUP, 1 OUT, 2 IN
        GuestVa buffer;
        uint32_t length;
        bool rounding;
    };

    explicit UsbHostDriver(int controller = 0);
    // Gives its pages back to the contiguous arena (stop the controller first).
    ~UsbHostDriver();

    // Allocates the HCCA, the control ED and the interrupt ED (for function address 0); false
    // when the contiguous window has no room.
    bool allocate();
    // Resets the controller and makes it operational with the periodic and control lists on,
    // interrupts MIE, WDH and RHSC enabled.
    void start();

    uint32_t reg(uint32_t offset) const;
    void reg(uint32_t offset, uint32_t value) const;

    // Zeroed memory in the contiguous window. Small blocks share pages, as a driver's pool does,
    // so a test's many descriptors do not push the arena's high-water mark up a page each.
    GuestVa alloc(uint32_t size, uint32_t alignment = 16);
    static uint32_t device_address(GuestVa va);

    // The interrupt routine's body: collects the done queue and acknowledges the status.
    void isr();
    int isr_runs() const { return isr_runs_; }

    // Appends TDs to an ED; returns their guest addresses.
    std::vector<GuestVa> enqueue(Ed& ed, const std::vector<Td>& tds);
    // Waits until the TD is on a done queue the routine collected; its condition code, or -1
    // (with a line on standard error naming the TD and the time waited) after timeout_ms.
    int wait_retired(GuestVa td, int timeout_ms = 20000);
    // Bytes a retired TD moved (from its CBP).
    static uint32_t td_transferred(GuestVa td, GuestVa buffer, uint32_t length);

    // Waits for a device on a root-hub port; the port (0-based), or -1 (with a line on standard
    // error naming the wait) when none arrives within timeout_ms.
    int wait_for_device(int timeout_ms = 20000);
    void reset_port(int port);

    // Control transfer on the control ED: SETUP, an optional data stage, the status stage.
    // Returns the data-stage byte count, or -1 when a stage failed (*cc holds its code).
    int control(const uint8_t setup[8], uint8_t* data, int length, uint32_t* cc);
    // Sets the function address of both EDs (after SET_ADDRESS).
    void set_function_address(uint8_t address);
    int interrupt_in(uint8_t* buf, int length, uint32_t* cc);
    int interrupt_out(const uint8_t* buf, int length, uint32_t* cc);

    GuestVa hcca() const { return hcca_; }
    // HccaDoneHead as the controller thread or the acknowledgement of WDH last wrote it.
    uint32_t done_head() const;
    Ed& control_ed() { return control_; }
    Ed& interrupt_in_ed() { return in_; }

private:
    void ed_init(Ed& ed, uint32_t endpoint);

    int controller_;
    GuestVa regs_;
    GuestVa hcca_ = 0;
    Ed control_, in_, out_;
    std::vector<GuestVa> pages_;  // every block taken from the arena
    GuestVa pool_next_ = 0, pool_end_ = 0;
    std::mutex lock_;
    std::condition_variable retired_cv_;
    std::map<GuestVa, int> retired_;
    int isr_runs_ = 0;
};
