#pragma once
// What the peripheral library's tests share: the real guest layout with the USB emulation
// started (trapped register pages, the controller thread), calls made as title code makes
// them to routines that pop their own arguments, and a thread that holds the dispatch gate
// and delivers the posted interrupts at its safe points when asked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <thread>

#include "host/core/guest_types.h"
#include "tests/support/guest_calls.h"

// Title-side buffers of the tests (free guest RAM).
inline constexpr GuestVa kStateBuffer = 0x00210000;     // 22-byte state
inline constexpr GuestVa kCapsRecord = 0x00210040;      // capabilities record
inline constexpr GuestVa kFeedbackBlock = 0x00210080;   // 71-byte feedback block
inline constexpr GuestVa kFeedbackBlock2 = 0x00210100;
inline constexpr GuestVa kMasks = 0x00210180;           // insertion mask, then removal mask

// Sets up the guest layout and fault routing and starts the USB emulation (ZUZAZE_USB set;
// other switches are the caller's).
void usb_bring_up();
// Puts the library back as the console starts it, stops the USB emulation, forgets the
// interrupt vectors and the switches.
void usb_bring_down();

// Every test of the library leaves the process as it found it.
class UsbLibTest : public ::testing::Test {
protected:
    void TearDown() override { usb_bring_down(); }
};

// Fills a feedback block with motor levels and a status word the library must overwrite.
void feedback_block(GuestVa block, uint16_t motor0, uint16_t motor1);

// Holds the dispatch gate on a thread of its own; delivers posted interrupts while running.
class GateHolder {
public:
    GateHolder();
    ~GateHolder();
    void pause() { run_ = false; }
    void resume() { run_ = true; }
    int deliveries() const { return deliveries_.load(); }

private:
    std::atomic<bool> stop_{false}, holding_{false}, run_{true};
    std::atomic<int> deliveries_{0};
    std::thread thread_;
};
