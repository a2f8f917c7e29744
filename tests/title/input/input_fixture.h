#pragma once
// Fixture of the controller-input tests: a plain guest window with the pad records, device
// blocks and input flags at their guest addresses, the title constants and tables the input
// routines read (values chosen here), and a scripted pad model standing in for the console's
// peripheral library: ports come and go when a test says so, each open pad answers the state
// query with the 22 bytes the test set, and every library call is recorded.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/scoped_fake.h"
#include "title/input/input_names.h"
#include "title/input/pad_layout.h"

// Routines under test (and the neighbours faked).
GUEST_EXTERN(PadPoll, 0x0199E1)
GUEST_EXTERN(PadGetControl, 0x01A492)

inline constexpr GuestVa kInputStackTop = 0x00300000;
inline constexpr GuestVa kPatternArea = 0x00400000;  // rumble patterns of the tests

// Title constants of the fixture.
inline constexpr float kStickBias = 32768.0f;      // 0x23120C
inline constexpr double kStickDivisor = 257.0;     // 0x231200
inline constexpr double kStickOffset = 0.5;        // 0x2311F8
inline constexpr float kStickFloatDiv = 32768.0f;  // 0x231208
inline constexpr float kStickCentre = 128.0f;      // 0x2311F4
inline constexpr float kAngleBase = 1.5f;          // 0x2311F0
inline constexpr float kAngleMirror = 4.5f;        // 0x2311EC

// The five rumble handlers the title's command table lists, in command order.
inline constexpr GuestVa kRumbleHandlers[5] = {0x1C200, 0x1C215, 0x1C249, 0x1C295, 0x1C37D};

// Digital button bits of the state word.
enum : uint16_t { kDpadUp = 0x01, kDpadDown = 0x02, kDpadLeft = 0x04, kDpadRight = 0x08, kStart = 0x10 };

// The scripted peripheral library.
class PadModel {
public:
    struct Port {
        bool present = false;    // counted in the connected mask at start-up
        bool fail_open = false;  // open answers 0
        uint8_t subtype = 1;
        uint16_t buttons = 0;
        std::array<uint8_t, 8> analog{};
        std::array<int16_t, 4> axes{};
    };
    struct Call {
        std::string what;  // "startup", "mask", "changes", "open", "close", "caps", "feedback", "state"
        uint32_t arg[4];
    };
    struct Feedback {
        uint32_t handle;
        uint16_t motor0, motor1;
    };

    PadModel();

    std::array<Port, 4> port;
    // Reported by the next device-changes call, then cleared.
    uint32_t insertions = 0, removals = 0;
    // While set, a submitted feedback block stays in flight (its status reads 997).
    bool hold_feedback = false;

    std::vector<Call> calls;
    std::vector<Feedback> feedback;
    // Handle of each port as the model last opened it (0 none).
    std::array<uint32_t, 4> handle{};

    void insert(unsigned n) { port[n].present = true; insertions |= 1u << n; }
    void remove(unsigned n) { port[n].present = false; removals |= 1u << n; }
    std::vector<std::string> names() const;
    void clear() { calls.clear(); feedback.clear(); }

private:
    uint32_t next_handle_ = 0x100;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Start-up of the records, then one frame of the title's update.
    static void init() { call_guest_v(gva::PadInit, {}); }
    static void frame() { call_guest_v(gva::PadUpdate, {}); }

    static GuestVa rec(unsigned p) { return pad::record(p); }
    static GuestVa block(unsigned p) { return pad::device_block(p); }
    static uint8_t current(unsigned p, unsigned c) { return load8(rec(p) + pad::kCurrent + c); }
    static uint32_t state(unsigned p, unsigned c) { return load32(rec(p) + pad::kState + 4 * c); }
    static uint32_t type(unsigned p) { return load32(rec(p) + pad::kType); }
    static void set_flags(uint32_t v) { store32(pad::kInputFlags, v); }

    PadModel model;
};

// With a pad in port 0 from start-up, after the first frame.
class ConnectedPadTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        model.port[0].present = true;
        init();
        frame();
    }
};
