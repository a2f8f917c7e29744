// The full-screen effect's record, start and starters over faithful fakes of the screen capture.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/screens/scene_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/screens/screen_effect_names.h"

// Runs the guest's full-screen effect routines on one effect record and one capture record in
// guest memory. The fakes in ScreenEffectTest work on those same words, and trace keeps their
// calls as text while log keeps the arguments. ScreenEffectFrame adds the step table, the
// constants and the drawing fakes that the per-frame routines need. A run takes the record,
// configures it and begins, then goes through update, capture service and draw once a pass until
// an update releases the record. Tables and constants must be in place before the call that reads
// them.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

using namespace screen_effect;

namespace {
constexpr GuestVa kRec = kRecords;
constexpr GuestVa kCap = kCaptureRecords;
constexpr GuestVa kOut = 0x00510000;
constexpr GuestVa kZeroConstant = 0x2311D8;
constexpr GuestVa kMargin = 0x231AD4;
// An arbitrary view number that is easy to spot in the trace, as in "call capture camera 0 77".
constexpr uint32_t kView = 77;
// The free mark, -1. It stands in the slot and capture words of the effect record, in its mode
// before one is set, and in the first word of a capture record.
constexpr uint32_t kFree = 0xFFFFFFFFu;

// Comparing bit patterns tells -0 from +0 and lets a NaN equal itself, neither of which a float
// compare does.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
// Copies guest memory, so that a test can compare a region before and after a call.
std::vector<uint8_t> bytes(GuestVa va, uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = load8(va + i);
    return v;
}

// Gives each test an idle effect record, a free capture and stateful fakes of the capture
// routines. The fakes keep their state in guest memory, not in the fixture, so a test can set or
// inspect it with plain loads and stores.
class ScreenEffectTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Both clears take in 0x20 bytes ahead of the records and some bytes behind them, so the
        // guard bytes that a test compares start from a known value.
        test_guest_clear(kCap - 0x20, 0x80);
        test_guest_clear(kRec - 0x20, kRecordBytes + 0x40);
        // Has to follow the clear: a first word of 0 means that capture 0 is taken, so a cleared
        // record would look busy.
        store32(kCap, kFree);
        // The record as it is after load.
        store32(kRec + kSlot, kFree);
        store32(kRec + kMode, kFree);
        store32(kRec + kCapture, kFree);
        store32(kRec + kColour, 0x80FFFFFFu);
        storef32(kZeroConstant, 0.0f);
        storef32(kMargin, 8.0f);

        // The screen capture, as the object set-up code keeps it.
        traced(gva::ScreenEffectTakeCapture, "take capture", [](const CallLog::Call& c) {
            // There is one capture, number 0. Its first word is kFree or that number, and the
            // result goes out through the pointer in argument 0; a busy capture yields kFree
            // there.
            if (load32(kCap) == kFree) {
                store32(kCap, 0);
                store32(c.arg[0], 0);
            } else {
                store32(c.arg[0], kFree);
            }
            return 0u;
        });
        traced(gva::ScreenEffectFreeCapture, "free capture", [](const CallLog::Call& c) {
            // A free of kFree is logged and otherwise ignored. Used as an index, -1 would wrap to
            // the bytes just before the first capture record.
            if (c.arg[0] != kFree) {
                store32(kCap + kCaptureRecordBytes * c.arg[0] + 0x20, 0);
                store32(kCap + kCaptureRecordBytes * c.arg[0], kFree);
                store32(kCap + kCaptureRecordBytes * c.arg[0] + 4, 0);
            }
            return 0u;
        }, 1);
        // A getter of the mode word: the second word it is given is not stored.
        traced(gva::ScreenEffectGetCaptureMode, "capture mode", [](const CallLog::Call& c) {
            return load32(kCap + kCaptureRecordBytes * c.arg[0] + 4);
        }, 2);
        traced(gva::ScreenEffectSetCameraView, "capture camera", [](const CallLog::Call& c) {
            store32(kCap + kCaptureRecordBytes * c.arg[0] + 0x20, c.arg[1]);
            return 0u;
        }, 2);
        traced(gva::ScreenEffectGetStarted, "get armed", [](const CallLog::Call&) { return load32(kCaptureArmed); });
        traced(gva::ScreenEffectSetStarted, "set armed", [](const CallLog::Call& c) {
            store32(kCaptureArmed, c.arg[0]);
            return 0u;
        }, 1);
        traced(gva::ScreenEffectIsCaptureRequested, "get request", [](const CallLog::Call&) {
            // A hold of 1 counts as a standing request, whatever the request word says. Begin asks
            // here before it sets a request, and the capture service asks here before it renders.
            return load32(kCaptureHold) == 1 ? 1u : load32(kCaptureRequest);
        });
        traced(gva::ScreenEffectSetCaptureRequest, "set request", [](const CallLog::Call& c) {
            store32(kCaptureRequest, c.arg[0]);
            return 0u;
        }, 1);
        traced(gva::ScreenEffectSetContinuous, "set hold", [](const CallLog::Call& c) {
            store32(kCaptureHold, c.arg[0]);
            return 0u;
        }, 1);
        traced(gva::GetCameraView, "view", kView);
        // Reads the member at each call, so a test can change the buffer size after SetUp.
        traced(gva::GetCameraBufferWidth, "width", [this](const CallLog::Call&) { return width; });
        traced(gva::GetCameraBufferHeight, "height", [this](const CallLog::Call&) { return height; });
        traced(gva::TaskSuspendByKey, "suspend", 0, 1);
    }

    // Mode k + 1 starts at targets[k].
    static void put_mode_starts(const std::vector<GuestVa>& targets) {
        // Writes as many entries as it is given and leaves the later ones alone. A test that
        // passes a single target therefore has to run mode 1.
        for (size_t k = 0; k < targets.size(); ++k) store32(kModeStarts + 4 * static_cast<uint32_t>(k), targets[k]);
    }
    static void put_deltas(std::initializer_list<float> d) { put_floats(kRec + kDeltas, d); }
    // Clears trace but not log, so a test that counts calls in log has to clear that itself.
    void begin() {
        trace.clear();
        call_guest_v(gva::BeginScreenEffect, {0});
    }

    uint32_t width = 640, height = 448;
};

// --- The record ---

TEST_F(ScreenEffectTest, TakeOnAFreeRecordTakesTheCaptureAndPointsItAtTheCamera) {
    // A stale value in the output word proves that the take writes it, as the expected 0 is also
    // what cleared memory would show.
    store32(kOut, 0x1234);
    call_guest_v(gva::TakeScreenEffectSlot, {kOut});
    EXPECT_EQ(load32(kOut), 0u);
    EXPECT_EQ(load32(kRec + kSlot), 0u);
    EXPECT_EQ(load32(kRec + kCapture), 0u);
    EXPECT_EQ(load32(kCap), 0u);
    EXPECT_EQ(load32(kCap + 4), 0u);  // the mode word is only read
    EXPECT_EQ(load32(kCap + 0x20), kView);
    // 255 is what a take leaves; a preset's duration setter or the start by duration then replaces
    // it.
    EXPECT_EQ(load32(kRec + kDuration), 255u);
    EXPECT_EQ(trace, (std::vector<std::string>{"call take capture", "call capture mode 0 1", "call view",
                                               "call capture camera 0 77"}));
}

TEST_F(ScreenEffectTest, TakeWhileTakenChangesNothingButTheOutput) {
    call_guest_v(gva::TakeScreenEffectSlot, {kOut});
    // A value that a take would not leave by itself, so a second take that set the record up again
    // would show in the compare.
    store32(kRec + kCounter, 9);
    const std::vector<uint8_t> record = bytes(kRec, kRecordBytes + 0x20);
    // Takes in the capture record after the first one too, so that a write with a wrong index is
    // noticed.
    const std::vector<uint8_t> capture = bytes(kCap, 2 * kCaptureRecordBytes);
    trace.clear();
    call_guest_v(gva::TakeScreenEffectSlot, {kOut});
    EXPECT_EQ(load32(kOut), kFree);
    EXPECT_EQ(bytes(kRec, kRecordBytes + 0x20), record);   // the guard bytes after it too
    EXPECT_EQ(bytes(kCap, 2 * kCaptureRecordBytes), capture);
    EXPECT_TRUE(trace.empty());
}

TEST_F(ScreenEffectTest, ABusyCaptureLeavesTheEffectWithoutPicture) {
    store32(kCap, 0);
    call_guest_v(gva::TakeScreenEffectSlot, {kOut});
    EXPECT_EQ(load32(kOut), 0u);
    // The slot is granted although no capture was free. The mode and camera calls are left out, as
    // there is no capture for them to act on.
    EXPECT_EQ(load32(kRec + kCapture), kFree);
    EXPECT_EQ(load32(kRec + kDuration), 255u);
    EXPECT_EQ(trace, std::vector<std::string>{"call take capture"});
}

TEST_F(ScreenEffectTest, ReleaseClearsTheRunAndKeepsTheShape) {
    call_guest_v(gva::TakeScreenEffectSlot, {kOut});
    // Each word gets its own offset as its value, so any overwritten or moved word in the corners
    // and deltas is noticed.
    for (uint32_t o = kCorners; o < kColour; o += 4) storef32(kRec + o, static_cast<float>(o));
    store32(kRec + kMode, 5);
    store32(kRec + kShown, 1);
    store32(kRec + kState, 2);
    store32(kRec + kCounter, 12);
    // The copy ends right after the shown word. The slot, state, counter and duration that the
    // release clears lie beyond it, which is why one compare can cover all that must stay.
    const std::vector<uint8_t> kept = bytes(kRec, kShown + 4);
    trace.clear();
    call_guest_v(gva::ReleaseScreenEffectSlot, {0});
    EXPECT_EQ(load32(kRec + kSlot), kFree);
    EXPECT_EQ(load32(kRec + kState), 0u);
    EXPECT_EQ(load32(kRec + kCounter), 0u);
    EXPECT_EQ(load32(kRec + kDuration), 0u);
    EXPECT_EQ(load32(kRec + kMode), 5u);
    EXPECT_EQ(load32(kRec + kCapture), 0u);                 // the next take overwrites it
    EXPECT_EQ(bytes(kRec, kShown + 4), kept);    // corners, deltas, colour, shown
    EXPECT_EQ(trace, std::vector<std::string>{"call free capture 0"});
    EXPECT_EQ(load32(kCap), kFree);
}

TEST_F(ScreenEffectTest, ResetFreesTheCaptureWordItHolds) {
    call_guest_v(gva::ResetScreenEffects, {});
    // Without a take the capture word is still kFree, and the reset hands it to the free routine
    // without a check of its own.
    EXPECT_EQ(trace, std::vector<std::string>{"call free capture " + std::to_string(kFree)});
    call_guest_v(gva::TakeScreenEffectSlot, {kOut});
    // The release leaves 0 in the capture word, so the reset below frees capture 0 once more. The
    // fake accepts that, since it just writes the free state again.
    call_guest_v(gva::ReleaseScreenEffectSlot, {0});
    store32(kRec + kShown, 1);
    store32(kRec + kCounter, 3);
    trace.clear();
    call_guest_v(gva::ResetScreenEffects, {});
    EXPECT_EQ(trace, std::vector<std::string>{"call free capture 0"});
    EXPECT_EQ(load32(kRec + kSlot), kFree);
    for (const uint32_t o : {kShown, kState, kCounter, kDuration}) EXPECT_EQ(load32(kRec + o), 0u) << o;
}

TEST_F(ScreenEffectTest, AccessorsMoveTheirWordsBitForBit) {
    const uint32_t nan = 0x7FA12345u;   // a signalling NaN: a float load would quieten it
    call_guest_v(gva::ScreenEffectSetCorner, {0, 2, nan, bits(-1.5f)});
    // Each corner and each delta is a pair of words, x then y, so corner 2 lies 16 bytes into the
    // corners and delta 3 lies 24 bytes into the deltas.
    EXPECT_EQ(load32(kRec + 0x80), nan);
    EXPECT_EQ(load32(kRec + 0x84), bits(-1.5f));
    call_guest_v(gva::ScreenEffectSetDelta, {0, 3, bits(2.5f), nan});
    EXPECT_EQ(load32(kRec + 0xA8), bits(2.5f));
    EXPECT_EQ(load32(kRec + 0xAC), nan);
    struct Field {
        GuestVa set, get;
        uint32_t offset;
    };
    for (const Field& f : {Field{gva::ScreenEffectSetMode, gva::ScreenEffectGetMode, kMode},
                           Field{gva::ScreenEffectSetDuration, gva::ScreenEffectGetDuration, kDuration},
                           Field{gva::ScreenEffectSetCounter, gva::ScreenEffectGetCounter, kCounter},
                           Field{gva::ScreenEffectSetState, gva::ScreenEffectGetState, kState},
                           Field{gva::ScreenEffectSetShown, gva::ScreenEffectGetShown, kShown}}) {
        // Adding the offset gives every field its own value, so an accessor that touches a
        // neighbour's word fails. The top bit shows that the whole word is moved.
        call_guest_v(f.set, {0, 0x80000001u + f.offset});
        EXPECT_EQ(load32(kRec + f.offset), 0x80000001u + f.offset);
        call_guest_v(f.get, {0, kOut});
        EXPECT_EQ(load32(kOut), 0x80000001u + f.offset);
    }
}

TEST_F(ScreenEffectTest, ColourAndParametersRoundTrip) {
    call_guest_v(gva::SetScreenEffectColour, {0, 0x44332211u});
    // The word is little-endian: its low byte 0x11 comes first in memory and the alpha 0x44 is the
    // top byte.
    EXPECT_EQ(load8(kRec + kColour), 0x11u);
    EXPECT_EQ(load8(kRec + kAlpha), 0x44u);
    call_guest_v(gva::GetScreenEffectColour, {0, kOut});
    EXPECT_EQ(load32(kOut), 0x44332211u);
    store32(kRec + kColour + 4, 0xA5A5A5A5u);
    // 0x1280 has bits above the byte. The alpha must become 0x80, with the other three colour
    // bytes and the guard word behind them unchanged.
    call_guest_v(gva::SetScreenEffectAlpha, {0, 0x1280});
    EXPECT_EQ(load32(kRec + kColour), 0x80332211u);
    EXPECT_EQ(load32(kRec + kColour + 4), 0xA5A5A5A5u);
    call_guest_v(gva::GetScreenEffectAlpha, {0, kOut + 8});
    EXPECT_EQ(load8(kOut + 8), 0x80u);
    call_guest_v(gva::GetScreenEffectAlphaFloat, {0, kOut + 12});
    // The float getter gives the byte's plain value, 0x80 as 128.0, without scaling it to 0..1.
    EXPECT_EQ(loadf32(kOut + 12), 128.0f);

    call_guest_v(gva::SetScreenEffectParams, {0, 1, 0xFFFFFFFFu, 3, 0x7FA00001u});
    // Replaces the fourth parameter and leaves the first three. Its NaN pattern would change if
    // the value passed through a float load.
    call_guest_v(gva::SetScreenEffectLastParam, {0, 0x7FA00002u});
    call_guest_v(gva::GetScreenEffectParams, {0, kOut + 16});
    EXPECT_EQ(load32(kOut + 16), 1u);
    EXPECT_EQ(load32(kOut + 20), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kOut + 24), 3u);
    EXPECT_EQ(load32(kOut + 28), 0x7FA00002u);
    EXPECT_EQ(load32(kRec + kColour), 0x80332211u);
}

// --- The start ---

// The six start targets in a permuted table: each mode reaches the work of its target.
TEST_F(ScreenEffectTest, EachModeRunsTheStartItsTableEntryNames) {
    put_mode_starts({kStartEnd, kStartOpaque2, kStartNone, kStartHold, kStartOpaque, kStartDuration});
    // Steps of 5 make the longest crossing 640 / 5 = 128, against 448 / 5 = 89 for the height.
    // That differs from the 40 stored below, so a recomputed duration is visible.
    put_deltas({-5, 5, -5, 5, -5, 5, -5, 5});
    struct Case {
        int32_t mode;
        uint32_t duration, alpha, hold;
    };
    // Mode 1 uses the first entry, so mode 6 is the last one in the table. Modes 7, 0 and -1 have
    // no entry: they keep duration, alpha and hold, but the common part still sets shown, state
    // and request.
    for (const Case& c : {Case{1, 40, 0x80, 0}, Case{2, 40, 0xFF, 0}, Case{3, 40, 0x80, 0}, Case{4, 40, 0x80, 1},
                          Case{5, 40, 0xFF, 0}, Case{6, 128, 0x80, 0}, Case{7, 40, 0x80, 0},
                          Case{-1, 40, 0x80, 0}, Case{0, 40, 0x80, 0}}) {
        SCOPED_TRACE(c.mode);
        store32(kRec + kMode, static_cast<uint32_t>(c.mode));
        store32(kRec + kDuration, 40);
        store8(kRec + kAlpha, 0x80);
        store32(kCaptureHold, 0);
        store32(kCaptureRequest, 0);
        store32(kRec + kShown, 0);
        store32(kRec + kState, 0);
        begin();
        EXPECT_EQ(load32(kRec + kShown), 1u);
        EXPECT_EQ(load32(kRec + kState), 2u);
        EXPECT_EQ(load32(kCaptureRequest), 1u);
        EXPECT_EQ(load32(kRec + kDuration), c.duration);
        EXPECT_EQ(load8(kRec + kAlpha), c.alpha);
        EXPECT_EQ(load32(kCaptureHold), c.hold);
    }
}

TEST_F(ScreenEffectTest, TheFirstStartOfARunArmsAndSuspendsOnce) {
    // Mode 7 has no start entry, so this test needs no table and the trace holds just the common
    // part.
    store32(kRec + kMode, 7);
    begin();
    EXPECT_EQ(trace, (std::vector<std::string>{"call get armed", "call set armed 1", "call suspend 60",
                                               "call get request", "call set request 1"}));
    begin();
    EXPECT_EQ(trace, (std::vector<std::string>{"call get armed", "call get request"}));   // requested already
    store32(kCaptureRequest, 0);
    // The request word stays 0 here: the getter answers 1 for the hold, so begin sees no need to
    // set a request.
    store32(kCaptureHold, 1);
    begin();
    EXPECT_EQ(trace, (std::vector<std::string>{"call get armed", "call get request"}));   // the hold serves
    EXPECT_EQ(load32(kCaptureRequest), 0u);
}

TEST_F(ScreenEffectTest, TheDurationIsTheLongestCrossingOfTheBuffer) {
    put_mode_starts({kStartDuration});
    store32(kRec + kMode, 1);
    struct Case {
        std::vector<float> deltas;
        uint32_t duration;
        unsigned size_calls;
    };
    const float nan = std::nanf("");
    // Each delta divides the buffer width (x) or height (y), and the longest result is cut to a
    // whole number: 640 / 19.2 = 33.3 gives 33. Zero deltas ask for no size, so an effect that
    // does not move gets duration 0.
    for (const Case& c : {Case{{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
                          Case{{-19.2f, -13.44f, -19.2f, -13.44f, -19.2f, -13.44f, -19.2f, -13.44f}, 33, 8},
                          Case{{-5, 5, -5, 5, -5, 5, -5, 5}, 128, 8},
                          Case{{0, 0, 0, 0, 0, -6.72f, nan, 0}, 66, 2}}) {   // 448 / 6.72 = 66.67; NaN skipped
        put_floats(kRec + kDeltas, {c.deltas[0], c.deltas[1], c.deltas[2], c.deltas[3], c.deltas[4], c.deltas[5],
                                    c.deltas[6], c.deltas[7]});
        store32(kRec + kDuration, 255);
        // begin() leaves log alone, so without this the size calls of earlier cases would be
        // counted too.
        log.clear();
        begin();
        EXPECT_EQ(load32(kRec + kDuration), c.duration) << c.deltas[0];
        EXPECT_EQ(log.count(gva::GetCameraBufferWidth) + log.count(gva::GetCameraBufferHeight), c.size_calls);
    }
}

// The first start of a run lets the other tasks run between arming and the request.
TEST_F(ScreenEffectTest, OthersSeeTheEffectRunningBeforeItsRequest) {
    store32(kRec + kMode, 7);
    std::vector<uint32_t> seen;
    log.fake(gva::TaskSuspendByKey, [&](const CallLog::Call&) {
        // Samples guest memory at the moment of the suspension. After begin() returns the request
        // word would read 1, so the order could no longer be seen.
        seen = {load32(kRec + kShown), load32(kRec + kState), load32(kCaptureRequest)};
        return 0u;
    });
    begin();
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 0}));
}

TEST_F(ScreenEffectTest, MaxAbsTrunc8TakesTheLargestTruncatedMagnitude) {
    struct Case {
        std::vector<float> a;
        uint32_t r;
        unsigned fabs_calls;
    };
    const float nan = std::nanf("");
    unsigned fabs_calls = 0;
    // The double argument lies just above the return address, at esp + 4, and the result goes back
    // on the x87 stack. The fake therefore uses fld and ret instead of setting eax.
    ScopedFake fabs(gva::CrtFabs, [&] {
        ++fabs_calls;
        fld(std::fabs(loadf64(cpu.esp + 4)));
        ret();
    });
    // Fractions are cut, not rounded: -0.9 counts as 0, -12.2 as 12 and -7.99 as 7. A NaN of
    // either sign is passed over, wherever it stands among the eight values.
    for (const Case& c : {Case{{0.5f, -0.9f, 0, 0, 0, 0, 0, 0}, 0, 10}, Case{{3.7f, -12.2f, 0.1f, 0, 0, 0, 0, 0}, 12, 10},
                          Case{{nan, 2.5f, -nan, 0, 0, 0, 0, -7.99f}, 7, 10}}) {
        fabs_calls = 0;
        std::vector<uint32_t> args;
        for (const float f : c.a) args.push_back(bits(f));
        EXPECT_EQ(call_guest(gva::MaxAbsTrunc8, {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]}),
                  c.r);
        EXPECT_EQ(fabs_calls, c.fabs_calls);
    }
}

// --- The starters ---

struct PresetCase {
    const char* name;
    GuestVa entry;
    uint32_t length;   // 0: the argument
    // The mode the starter must set, which later chooses the entries in the start and step tables.
    uint32_t kind;
    // If true, the corners lie kMargin outside the buffer on every side.
    bool oversize;
    // Float bit patterns of the four deltas, x then y, in corner order. They are kept as integers
    // for an exact compare: 0xC0A00000 is -5 and 0x40A00000 is 5.
    std::vector<uint32_t> steps;
};
// Built on the first call and returned by reference, so a loop variable can refer to its elements.
// StartScreenEffect cycles through eight of these presets, in the order of its own table.
const std::vector<PresetCase>& presets() {
    static const std::vector<PresetCase> v = {
        {"Skew", gva::ScreenEffectStartSkew, 115, 5, false,
         {0xC0A00000, 0xC0A00000, 0x40A00000, 0xC0A00000, 0x40A00000, 0x40A00000, 0xC0A00000, 0x40A00000}},
        {"Shrink", gva::ScreenEffectStartShrink, 95, 5, false,
         {0x40C00000, 0x40000000, 0x40C00000, 0xC0000000, 0xC0C00000, 0xC0000000, 0xC0C00000, 0x40000000}},
        {"Grow", gva::ScreenEffectStartGrow, 95, 5, false,
         {0xC0CCCCCD, 0xC08F5C29, 0xC0CCCCCD, 0x408F5C29, 0x40CCCCCD, 0x408F5C29, 0x40CCCCCD, 0xC08F5C29}},
        {"ShrinkSlow", gva::ScreenEffectStartShrinkSlow, 95, 5, false,
         {0x3FA3D70B, 0x3F656042, 0x3FA3D70B, 0xBF656042, 0xBFA3D70B, 0xBF656042, 0xBFA3D70B, 0x3F656042}},
        {"Full", gva::ScreenEffectStartFull, 0, 4, false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"EdgeStep", gva::ScreenEffectStartEdgeStep, 60, 1, false,
         {0, 0, 0, 0xC1570A3E, 0xC199999A, 0xC1570A3E, 0xC199999A, 0}},
        {"EdgeStepBottomLeft", gva::ScreenEffectStartEdgeStepBottomLeft, 60, 1, false,
         {0, 0x41570A3E, 0, 0, 0xC199999A, 0, 0xC199999A, 0x41570A3E}},
        {"EdgeStepBottomRight", gva::ScreenEffectStartEdgeStepBottomRight, 60, 1, false,
         {0x4199999A, 0x41570A3E, 0x4199999A, 0, 0, 0, 0, 0x41570A3E}},
        {"EdgeStepTopRight", gva::ScreenEffectStartEdgeStepTopRight, 60, 1, false,
         {0x4199999A, 0, 0x4199999A, 0xC1570A3E, 0, 0xC1570A3E, 0, 0}},
        {"RightEdge", gva::ScreenEffectStartRightEdge, 60, 2, false,
         {0, 0, 0, 0, 0xC119999A, 0xBEE56042, 0xC119999A, 0x3EE56042}},
        {"LeftEdge", gva::ScreenEffectStartLeftEdge, 60, 2, false,
         {0x4119999A, 0x3EE56042, 0x4119999A, 0xBEE56042, 0, 0, 0, 0}},
        {"BottomEdge", gva::ScreenEffectStartBottomEdge, 60, 2, false,
         {0, 0, 0x3F23D70A, 0xC0D70A3E, 0xBF23D70A, 0xC0D70A3E, 0, 0}},
        {"TopEdge", gva::ScreenEffectStartTopEdge, 60, 2, false,
         {0x3F23D70A, 0x40D70A3E, 0, 0, 0, 0, 0xBF23D70A, 0x40D70A3E}},
        {"Oversize", gva::ScreenEffectStartOversize, 0, 6, true, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    return v;
}

TEST_F(ScreenEffectTest, EveryPresetConfiguresTheRecordInOrderAndBegins) {
    // From here on the setters and the begin are recorded but do no work. The take still runs for
    // real, which is why its four calls lead the expected order.
    traced(gva::ScreenEffectSetDuration, "duration");
    traced(gva::ScreenEffectSetCounter, "counter");
    traced(gva::ScreenEffectSetCorner, "corner");
    traced(gva::ScreenEffectSetDelta, "delta");
    traced(gva::ScreenEffectSetMode, "mode");
    traced(gva::BeginScreenEffect, "begin");
    const std::vector<std::string> order = {"call take capture", "call capture mode 0 1", "call view",
                                            "call capture camera 0 77", "call width", "call height",
                                            "call duration", "call counter", "call corner", "call corner",
                                            "call corner", "call corner", "call delta", "call delta",
                                            "call delta", "call delta", "call mode", "call begin"};
    // The 0 by 0 size shows that the corners come from the camera buffer and not from fixed
    // numbers.
    for (const auto& [w, h] : {std::pair{640u, 448u}, std::pair{0u, 0u}}) {
        width = w;
        height = h;
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        for (const PresetCase& p : presets()) {
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(w));
            // The real take marks both the record and the capture as held, and the faked begin
            // never leads to a release. Both must be freed by hand, or the next preset would find
            // the record taken and do nothing.
            store32(kRec + kSlot, kFree);
            store32(kCap, kFree);
            trace.clear();
            log.clear();
            // Every starter gets 1234, but the duration may follow it just for those whose length
            // is 0, Full and Oversize. The others must use their fixed length.
            call_guest_v(p.entry, {1234});
            EXPECT_EQ(trace, order);
            ASSERT_EQ(log.count(gva::ScreenEffectSetCorner), 4u);
            EXPECT_EQ(log.calls_of(gva::ScreenEffectSetDuration)[0].arg[1], p.length ? p.length : 1234u);
            EXPECT_EQ(log.calls_of(gva::ScreenEffectSetCounter)[0].arg[1], 0u);
            EXPECT_EQ(log.calls_of(gva::ScreenEffectSetMode)[0].arg[1], p.kind);
            const float m = p.oversize ? 8.0f : 0.0f;
            // Corners run (0, 0), (0, h), (w, h), (w, 0), the order the deltas and vertices share.
            // Oversize at 640 by 448 gives (-8, -8), (-8, 456), (648, 456), (648, -8). With m = 0,
            // -m is -0, so the compare below adds +0 to turn it into +0.
            const float corners[4][2] = {{-m, -m}, {-m, fh + m}, {fw + m, fh + m}, {fw + m, -m}};
            for (uint32_t c = 0; c < 4; ++c) {
                const CallLog::Call corner = log.calls_of(gva::ScreenEffectSetCorner)[c];
                const CallLog::Call delta = log.calls_of(gva::ScreenEffectSetDelta)[c];
                EXPECT_EQ(corner.arg[1], c);
                EXPECT_EQ(corner.arg[2], bits(corners[c][0] + 0.0f)) << c;   // the exact rectangle has +0
                EXPECT_EQ(corner.arg[3], bits(corners[c][1] + 0.0f)) << c;
                EXPECT_EQ(delta.arg[1], c);
                EXPECT_EQ(delta.arg[2], p.steps[2 * c]) << c;
                EXPECT_EQ(delta.arg[3], p.steps[2 * c + 1]) << c;
            }
            EXPECT_EQ(log.calls_of(gva::BeginScreenEffect)[0].arg[0], 0u);
        }
    }
}

TEST_F(ScreenEffectTest, APresetFindingTheRecordTakenDoesNothing) {
    // A slot of 0 means taken, so the take inside each starter reports kFree and the starter must
    // stop before it sets anything.
    store32(kRec + kSlot, 0);
    for (const PresetCase& p : presets()) {
        trace.clear();
        call_guest_v(p.entry, {60});
        EXPECT_TRUE(trace.empty()) << p.name;
    }
}

// The eight case bodies in a permuted table: each counter value starts its preset once.
TEST_F(ScreenEffectTest, StartScreenEffectCyclesThroughEightPresets) {
    // Addresses of the case bodies inside the routine, in the same order as names.
    const GuestVa cases[8] = {0x16092A, 0x160931, 0x160938, 0x16093F, 0x160946, 0x16094D, 0x160954, 0x16095B};
    const char* names[8] = {"Skew", "Shrink", "Grow", "EdgeStep", "EdgeStepBottomLeft", "EdgeStepBottomRight",
                            "EdgeStepTopRight", "ShrinkSlow"};
    const uint32_t permutation[8] = {3, 7, 0, 5, 1, 6, 2, 4};
    // Entry 0 points at cases[3], so the first call has to start EdgeStep. A routine that ignored
    // the table would start Skew.
    for (uint32_t n = 0; n < 8; ++n) store32(kCycleCases + 4 * n, cases[permutation[n]]);
    // Faked starters take no record, so all eight calls below can start a preset without a release
    // in between.
    for (const PresetCase& p : presets()) traced(p.entry, p.name);
    store32(kCycleIndex, 0);
    std::vector<std::string> expected;
    for (uint32_t n = 0; n < 8; ++n) {
        expected.push_back(std::string("call ") + names[permutation[n]]);
        call_guest_v(gva::StartScreenEffect, {});
    }
    EXPECT_EQ(trace, expected);
    // The counter went from 7 back to 0 with the eighth call.
    EXPECT_EQ(load32(kCycleIndex), 0u);

    // Beyond 7: Skew, and the counter keeps counting.
    store32(kCycleIndex, 9);
    trace.clear();
    call_guest_v(gva::StartScreenEffect, {});
    EXPECT_EQ(trace, std::vector<std::string>{"call Skew"});
    EXPECT_EQ(load32(kCycleIndex), 10u);
}

TEST_F(ScreenEffectTest, StartScreenEffectSkipsAPresetWhileAnEffectRuns) {
    store32(kCycleCases + 4 * 2, 0x160938);   // 2: Grow
    store32(kCycleIndex, 2);
    store32(kRec + kSlot, 0);
    call_guest_v(gva::StartScreenEffect, {});
    // The counter moves on although Grow finds the record taken and does nothing, so that preset
    // is skipped and not tried again.
    EXPECT_EQ(load32(kCycleIndex), 3u);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(load32(kRec + kCounter), 0u);
}
// --- The update, the capture service and the drawing ---

class ScreenEffectFrame : public ScreenEffectTest {
protected:
    // Adds what the per-frame routines read: constants, a default step table, a camera with a
    // texture, and fakes for the near plane and the draw.
    void SetUp() override {
        ScreenEffectTest::SetUp();
        storef32(kFadeScale, 128.0f);
        storef32(kOneConstant, 1.0f);
        storef32(kRate, 0.1f);
        storef32(kAmplitude, 3.0f);
        // phases[3] equals the amplitude because both are read from the guest word 0x231354, which
        // the loop leaves alone. A test that changed kAmplitude would shift that phase too.
        const float phases[8] = {0.3f, 1.1f, -0.7f, 3.0f, 2.2f, -1.9f, 0.05f, 4.4f};
        for (uint32_t j = 0; j < 8; ++j)
            if (kPhases[j] != kAmplitude) storef32(kPhases[j], phases[j]);
        storef64(kNearOffset, 1.0e-3);
        // The quad's vertices carry the reciprocal of this word, 1 / 3.
        storef32(kCamera + 0x80, 3.0f);
        // The texture getter answers kTexture, and the draw must follow the pointer stored there
        // and set kSurface.
        store32(kTexture, kSurface);
        put_steps({kStepDrift, kStepFade, kStepDriftFade, kStepNone, kStepWobbleDrift, kStepNone});
        traced(gva::ScreenEffectSetupCaptures, "setup captures");
        traced(gva::ScreenEffectFollowCamera, "follow", 0, 1);
        traced(gva::ScreenEffectRenderCapture, "render", 0, 1);
        traced(gva::TaskResumeByKey, "resume", 1, 1);
        traced(gva::ScreenEffectGetWord18, "texture", kTexture, 1);
        traced(gva::GetCurrentCamera, "camera", kCamera);
        // The float result is returned on the x87 stack, so this fake ends with fld and ret.
        near_z = std::make_unique<ScopedFake>(gva::EngGetNearScreenZ, [] {
            fld(0.1f);
            ret();
        });
        draw = std::make_unique<ScopedFake>(gva::EngDraw2DIndexedPrimitive, [this] {
            drawn.push_back({});
            Drawn& d = drawn.back();
            // The five arguments start above the return address, four bytes each.
            for (uint32_t a = 0; a < 5; ++a) d.args[a] = load32(cpu.esp + 4 + 4 * a);
            // The vertices are copied during the call, because they lie in the effect record and
            // the next build writes over them.
            for (uint32_t b = 0; b < 4 * kVertexBytes; ++b) d.vertices.push_back(load8(d.args[1] + b));
            for (uint32_t k = 0; k < 6; ++k) d.indices.push_back(load16(d.args[3] + 2 * k));
            // Goes into the same trace as the render states, which fixes the draw's place between
            // setting and restoring them.
            trace.push_back("draw");
            answer_eax(1);
            ret();
        });
        // Recognisable numbers, not a usable quad, so the test can tell that the draw read its
        // indices from this table.
        for (uint32_t k = 0; k < 6; ++k) store16(kQuadIndices + 2 * k, static_cast<uint16_t>(10 + k));
    }
    // Mode k + 1 steps with targets[k].
    static void put_steps(const std::vector<GuestVa>& targets) {
        for (size_t k = 0; k < targets.size(); ++k) store32(kUpdateSteps + 4 * static_cast<uint32_t>(k), targets[k]);
    }
    // A running effect of the mode with corners (k, 10 k) and deltas (0.5 k, -0.25 k).
    static void put_running(int32_t mode, uint32_t duration, uint32_t counter) {
        // Writes a running effect straight into the record, past the take and begin, so a test can
        // choose any mode, duration and counter.
        store32(kRec + kState, 2);
        store32(kRec + kMode, static_cast<uint32_t>(mode));
        store32(kRec + kDuration, duration);
        store32(kRec + kCounter, counter);
        store32(kRec + kShown, 1);
        store32(kRec + kSlot, 0);
        store32(kRec + kCapture, 0);
        for (uint32_t k = 0; k < 4; ++k) {
            // Corner 2 becomes (3, 20.5) with delta (1.125, -0.5). Such binary fractions add
            // without rounding, so simple sums can serve as expected values.
            put_floats(kRec + kCorners + 8 * k, {1.5f * k, 10.25f * k});
            put_floats(kRec + kDeltas + 8 * k, {0.5f * k + 0.125f, -0.25f * k});
        }
    }
    uint32_t update() { return call_guest(gva::UpdateScreenEffect, {0}); }
    // Counts single floats, x and y in turn: corner(2) is the x of corner 1 and corner(3) its y.
    static float corner(uint32_t j) { return guest_load<float>(kRec + kCorners + 4 * j); }

    static constexpr GuestVa kFadeScale = 0x2311F4, kOneConstant = 0x2311C8, kRate = 0x23F074, kAmplitude = 0x231354,
                             kNearOffset = 0x23F078;
    static constexpr GuestVa kPhases[8] = {0x231238, 0x23F070, 0x23F06C, 0x231354,
                                           0x2320E8, 0x2322F8, 0x23F068, 0x232090};
    static constexpr GuestVa kCamera = 0x00520000, kTexture = 0x00520100, kSurface = 0x00520200;
    struct Drawn {
        // The call's stack arguments in order; args[1] is the address of the vertices and args[3]
        // that of the indices.
        uint32_t args[5];
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };
    std::vector<Drawn> drawn;
    // The fakes are installed in SetUp and must last through the test body, hence the pointers.
    // They are declared after drawn, so they go away before the vector that the draw fake fills.
    std::unique_ptr<ScopedFake> near_z, draw;
};

TEST_F(ScreenEffectFrame, OnlyARunningEffectSteps) {
    // States other than 1 and 2 must leave the whole record as it was, the counter included.
    for (const int32_t state : {0, 3, 7, -1}) {
        put_running(1, 50, 4);
        store32(kRec + kState, static_cast<uint32_t>(state));
        const std::vector<uint8_t> before = bytes(kRec, kRecordBytes);
        EXPECT_EQ(update(), 2u) << state;
        EXPECT_EQ(bytes(kRec, kRecordBytes), before) << state;
    }
    for (const int32_t state : {1, 2}) {
        put_running(1, 50, 4);
        store32(kRec + kState, static_cast<uint32_t>(state));
        EXPECT_EQ(update(), 2u);
        EXPECT_EQ(load32(kRec + kCounter), 5u) << state;
    }
}

TEST_F(ScreenEffectFrame, AModeWithoutAStepOnlyCounts) {
    // Modes 0, -1 and 7 lie outside the table, while mode 4 has an entry that points at the empty
    // step.
    for (const int32_t mode : {0, -1, 7, 4}) {
        put_running(mode, 50, 4);
        std::vector<uint8_t> expected = bytes(kRec, kRecordBytes);
        // The counter goes from 4 to 5, which changes one byte, so patching that byte gives the
        // whole expected record.
        expected[kCounter] = 5;
        EXPECT_EQ(update(), 2u);
        EXPECT_EQ(bytes(kRec, kRecordBytes), expected) << mode;
    }
}

TEST_F(ScreenEffectFrame, DriftAddsTheDeltas) {
    put_running(1, 50, 4);
    // A float has no room for 2^24 + 1, so the sum must fall back to 2^24 when it is stored.
    guest_store<float>(kRec + kCorners + 4, 16777216.0f);
    guest_store<float>(kRec + kDeltas + 4, 1.0f);  // lost in single precision
    float expected[8];
    for (uint32_t j = 0; j < 8; ++j) expected[j] = corner(j) + guest_load<float>(kRec + kDeltas + 4 * j);
    update();
    for (uint32_t j = 0; j < 8; ++j) EXPECT_EQ(corner(j), expected[j]) << j;
    EXPECT_EQ(corner(1), 16777216.0f);
}

TEST_F(ScreenEffectFrame, FadeSetsTheAlphaFromTheCounter) {
    // The permuted table: mode 3 fades.
    put_steps({kStepNone, kStepDrift, kStepFade, kStepDriftFade, kStepWobbleDrift, kStepNone});
    // The faded part is cut to a whole number before it is taken from 128: 59 / 60 * 128 = 125.87
    // becomes 125 and leaves 3. Cutting the final 2.13 instead would give 2.
    for (const auto& [counter, alpha] : {std::pair{30u, 64u}, std::pair{0u, 128u}, std::pair{59u, 3u}}) {
        put_running(3, 60, counter);
        update();
        EXPECT_EQ(load8(kRec + kAlpha), alpha) << counter;
        EXPECT_EQ(corner(2), 1.5f);  // no drift
    }
    put_running(4, 60, 30);  // drift, then fade
    update();
    EXPECT_EQ(load8(kRec + kAlpha), 64u);
    EXPECT_EQ(corner(2), 1.5f + 0.625f);
}

TEST_F(ScreenEffectFrame, WobbleAgainstAReference) {
    // Recorders that pass each call on to the real routine.
    std::vector<std::pair<bool, uint32_t>> calls;
    // The recorders capture these by reference, because previous() can be asked for the real
    // routines just after the fakes are in place. No update may run before both are set.
    GuestFn real_sin = nullptr, real_cos = nullptr;
    ScopedFake sin_fake(gva::SinFast, [&] {
        calls.push_back({true, load32(cpu.esp + 4)});
        real_sin();
    });
    ScopedFake cos_fake(gva::CosFast, [&] {
        calls.push_back({false, load32(cpu.esp + 4)});
        real_cos();
    });
    real_sin = sin_fake.previous();
    real_cos = cos_fake.previous();
    ASSERT_TRUE(real_sin && real_cos);
    // The order of sine and cosine over the eight coordinates, checked against the recorded calls.
    constexpr bool kSine[8] = {true, false, true, false, false, true, false, true};
    for (const uint16_t control : {kPcDouble, kPcSingle}) {
        SCOPED_TRACE(control);
        cpu.x87_control = control;
        // A duration of 1000 keeps the 100 frames clear of the release, and mode 5 is the wobble
        // with drift.
        put_running(5, 1000, 0);
        // Models the x87 precision control: under single precision each arithmetic result is
        // rounded to a float, under double it stays as computed.
        const auto R = [control](double x) { return control == kPcSingle ? double{static_cast<float>(x)} : x; };
        float c[8], d[8];
        for (uint32_t j = 0; j < 8; ++j) c[j] = corner(j), d[j] = guest_load<float>(kRec + kDeltas + 4 * j);
        for (uint32_t frame = 0; frame < 100; ++frame) {
            calls.clear();
            update();
            ASSERT_EQ(calls.size(), 8u);
            float terms[8];
            for (uint32_t j = 0; j < 8; ++j) {
                // The argument is frame * rate + phase, rounded after each operation and once more
                // when passed as a float. The frame is the counter before this update adds to it:
                // with rate 0.1 and phase 0.3, frame 10 gives about 1.3.
                const float arg = static_cast<float>(R(R(double{static_cast<float>(frame)} * guest_load<float>(kRate)) +
                                                       guest_load<float>(kPhases[j])));
                EXPECT_EQ(calls[j], (std::pair<bool, uint32_t>{kSine[j], bits(arg)})) << frame << " " << j;
                // Runs the real routine through the recorder again, so these reference calls are
                // added to calls behind the eight of the update.
                const double f = call_guest_f(kSine[j] ? gva::SinFast : gva::CosFast, {bits(arg)});
                terms[j] = static_cast<float>(R(f * guest_load<float>(kAmplitude)));
            }
            calls.clear();
            for (uint32_t j = 0; j < 8; ++j) {
                // The wobble is added first and the drift second, each stored as a float. One
                // combined sum could round differently and fail the bit compare, and a difference
                // would carry on into later frames because c is kept.
                c[j] = static_cast<float>(R(double{c[j]} + terms[j]));
                c[j] = static_cast<float>(R(double{c[j]} + d[j]));
                ASSERT_EQ(bits(corner(j)), bits(c[j])) << frame << " " << j;
            }
        }
    }
}

TEST_F(ScreenEffectFrame, AnUnknownStepIsFollowedAsAJump) {
    constexpr GuestVa kElsewhere = 0xFE1F9000;
    put_steps({kElsewhere});
    unsigned reached = 0;
    ScopedFake elsewhere(kElsewhere, [&] {
        // Stands for code that ends the routine itself: it undoes the frame and returns to the
        // caller. The part after the step is not reached, which is why the counter stays at 4.
        ++reached;
        frame_leave();  // the code there ends the routine
        ret();
    });
    put_running(1, 50, 4);
    update();
    EXPECT_EQ(reached, 1u);
    EXPECT_EQ(load32(kRec + kCounter), 4u);
}

TEST_F(ScreenEffectFrame, TheLastFrameReleasesTheRecordAndStillSteps) {
    put_steps({kStepDrift, kStepFade, kStepDriftFade, kStepNone, kStepWobbleDrift, kStepNone});
    for (const int32_t mode : {2, 6}) {
        SCOPED_TRACE(mode);
        // With counter and duration equal, this update is the last frame. The release clears the
        // duration and counter, then the step for the mode and the count still run, which leaves
        // the counter at 1.
        put_running(mode, 20, 20);
        store32(kCaptureHold, 1);
        store8(kRec + kAlpha, 7);
        trace.clear();
        update();
        EXPECT_EQ(load32(kRec + kShown), 0u);
        EXPECT_EQ(load32(kRec + kSlot), kFree);
        EXPECT_EQ(load32(kRec + kState), 0u);
        EXPECT_EQ(load32(kRec + kDuration), 0u);
        EXPECT_EQ(load32(kRec + kCounter), 1u);
        // Mode 6 ends the hold with the effect. Mode 2 must leave the hold word as it is.
        EXPECT_EQ(load32(kCaptureHold), mode == 6 ? 0u : 1u);
        // A fade of 0 / 0: the integer indefinite, alpha 128.
        EXPECT_EQ(load8(kRec + kAlpha), mode == 2 ? 128u : 7u);
    }
    // Past its duration an effect keeps counting.
    put_running(1, 20, 21);
    // The end is found by equality, so a counter of 21 against a duration of 20 has missed it and
    // runs on through 22 and 23 to 24.
    for (int f = 0; f < 3; ++f) update();
    EXPECT_EQ(load32(kRec + kCounter), 24u);
    EXPECT_EQ(load32(kRec + kShown), 1u);
    EXPECT_EQ(load32(kRec + kSlot), 0u);
}

TEST_F(ScreenEffectFrame, TheCaptureService) {
    struct Case {
        const char* what;
        uint32_t hold, request;
        std::vector<std::string> first, second;
    };
    // With neither hold nor request nothing is rendered. The second question finds no request, so
    // the tasks that begin suspended under key 60 are resumed.
    const std::vector<std::string> idle = {"call get request", "call follow 0", "call get request", "call resume 60"};
    // The service clears the request after rendering, but the hold makes the getter still answer
    // 1, so the suspended tasks are not resumed.
    const std::vector<std::string> held = {"call get request", "call follow 0",  "call render 0", "call set request 0",
                                           "call follow 0",    "call get request"};
    const Case cases[] = {
        {"held", 1, 0, held, held},
        {"one shot", 0, 1,
         {"call get request", "call follow 0", "call render 0", "call set request 0", "call follow 0",
          "call get request", "call resume 60"},
         idle},
        {"nothing", 0, 0, idle, idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kCaptureHold, c.hold);
        store32(kCaptureRequest, c.request);
        trace.clear();
        call_guest_v(gva::UpdateScreenCapture, {});
        EXPECT_EQ(trace, c.first);
        trace.clear();
        call_guest_v(gva::UpdateScreenCapture, {});
        EXPECT_EQ(trace, c.second);
        EXPECT_EQ(load32(kCaptureRequest), 0u);
    }
}

TEST_F(ScreenEffectFrame, AShownEffectWithoutCaptureIsNotDrawn) {
    put_running(1, 50, 4);
    store32(kRec + kCapture, kFree);
    // The four vertices are the first bytes of the record, so this shows that no quad was built.
    const std::vector<uint8_t> vertices = bytes(kRec, 4 * kVertexBytes);
    trace.clear();
    call_guest_v(gva::DrawScreenEffects, {});
    EXPECT_EQ(bytes(kRec, 4 * kVertexBytes), vertices);
    EXPECT_TRUE(drawn.empty());
    // Render-state entries start with "get" or "set" while routine calls start with "call", so the
    // prefix is enough to tell them apart.
    for (const std::string& t : trace) EXPECT_EQ(t.rfind("call ", 0), 0u) << t;  // no render state
    store32(kRec + kShown, 0);
    store32(kRec + kCapture, 0);
    trace.clear();
    call_guest_v(gva::DrawScreenEffects, {});
    EXPECT_TRUE(trace.empty());
}

TEST_F(ScreenEffectFrame, TheQuadsVertices) {
    put_running(1, 50, 4);
    // The record keeps red in the lowest byte while the vertex wants blue there. The build swaps
    // the two and leaves green and alpha, so 0x80C0B0A0 becomes 0x80A0B0C0.
    store32(kRec + kColour, 0x80C0B0A0u);  // red A0, green B0, blue C0, alpha 80
    call_guest_v(gva::BuildScreenEffectQuad, {0});
    const float z = static_cast<float>(double{0.1f} + 1.0e-3), rhw = static_cast<float>(1.0 / 3.0);
    // Texture coordinates follow the corner order, so the picture's corners stay tied to the
    // quad's as it moves.
    const float u[4] = {0, 0, 1, 1}, v[4] = {0, 1, 1, 0};
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const GuestVa p = kRec + kVertexBytes * k;
        EXPECT_EQ(guest_load<float>(p + kVertexX), 1.5f * k);
        EXPECT_EQ(guest_load<float>(p + kVertexY), 10.25f * k);
        EXPECT_EQ(guest_load<float>(p + kVertexZ), z);
        EXPECT_EQ(guest_load<float>(p + kVertexRhw), rhw);
        EXPECT_EQ(load32(p + kVertexColour), 0x80A0B0C0u);
        EXPECT_EQ(guest_load<float>(p + kVertexU), u[k]);
        EXPECT_EQ(guest_load<float>(p + kVertexV), v[k]);
    }
}

TEST_F(ScreenEffectFrame, TheDrawsRenderStates) {
    const std::vector<std::string> head = {"call texture 0", "get 14", "get 12", "set 14=0", "set 12=1", "set 6=0",
                                           "set 8=0", "set 1=" + std::to_string(kSurface), "set 9=1", "set 9=2",
                                           "get 2", "get 20", "set 2=3", "set 20=1"};
    // States 14, 12, 2 and 20 get back the values read in the head. The others are set to fixed
    // numbers, whatever they held before.
    const std::vector<std::string> tail = {"draw",     "set 14=41", "set 12=42", "set 6=1",   "set 8=1",  "set 1=0",
                                           "set 9=6",  "set 10=5",  "set 11=6",  "set 2=43", "set 20=44"};
    for (const int32_t mode : {1, 4, 5, 6}) {
        SCOPED_TRACE(mode);
        put_running(mode, 50, 4);
        // Every state starts with its own number. 41 to 44 must come back after the draw, while 95
        // to 99 must not appear in the trace.
        states = {{14, 41}, {12, 42}, {2, 43}, {20, 44}, {10, 99}, {11, 98}, {6, 97}, {8, 96}, {1, 95}};
        call_guest_v(gva::BuildScreenEffectQuad, {0});
        // The build copied the old alpha into the vertices. The draw has to write the current one
        // into all four, or a fade after the build would show a frame late.
        store8(kRec + kAlpha, 0x33);  // a fade since the build
        trace.clear();
        drawn.clear();
        call_guest_v(gva::DrawScreenEffectQuad, {0});
        std::vector<std::string> expected = head;
        // Modes 4 and 5 leave states 10 and 11 alone before the draw, but the tail sets both for
        // every mode.
        if (mode != 4 && mode != 5) expected.insert(expected.end(), {"set 10=2", "set 11=1"});
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(trace, expected);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].args[0], 3u);
        EXPECT_EQ(drawn[0].args[1], kRec);
        EXPECT_EQ(drawn[0].args[2], 4u);
        EXPECT_EQ(drawn[0].args[3], kQuadIndices);
        EXPECT_EQ(drawn[0].args[4], 6u);
        EXPECT_EQ(drawn[0].indices, (std::vector<uint16_t>{10, 11, 12, 13, 14, 15}));
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(drawn[0].vertices[kVertexBytes * k + kVertexColour + 3], 0x33u);
        EXPECT_EQ(states[6], 1u);
        EXPECT_EQ(states[8], 1u);
        EXPECT_EQ(states[1], 0u);
        EXPECT_EQ(states[10], 5u);
        EXPECT_EQ(states[11], 6u);
    }
}

TEST_F(ScreenEffectFrame, InitCreatesTheCaptureAndIdlesTheRecord) {
    // A fill that is neither 0 nor the free mark shows which words the init writes and which it
    // leaves.
    for (uint32_t b = 0; b < kRecordBytes; ++b) store8(kRec + b, 0x5A);
    trace.clear();
    call_guest_v(gva::InitScreenEffects, {});
    EXPECT_EQ(trace, std::vector<std::string>{"call setup captures"});
    EXPECT_EQ(load32(kRec + kSlot), kFree);
    EXPECT_EQ(load32(kRec + kState), 0u);
    EXPECT_EQ(load32(kRec + kMode), kFree);
    EXPECT_EQ(load32(kRec + kDuration), 0u);
    EXPECT_EQ(load32(kRec + kCounter), 0u);
    EXPECT_EQ(load32(kRec + kShown), 0u);
    EXPECT_EQ(load32(kRec + kCapture), kFree);
    EXPECT_EQ(load32(kRec + kColour), 0x80FFFFFFu);
    for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(load32(kRec + kParams + 4 * w), 0u);
    for (uint32_t b = 0; b < kColour; ++b) ASSERT_EQ(load8(kRec + b), 0x5Au) << b;  // vertices, corners, deltas
    EXPECT_EQ(call_guest(gva::ScreenEffectGetCaptureSlot, {0}), kFree);
}

// A whole effect: started, then passes of the main loop's update and the frame's capture and draw.
TEST_F(ScreenEffectFrame, AnEdgeStepEffectFromStartToEnd) {
    put_mode_starts({kStartDuration});
    put_steps({kStepDrift});
    call_guest_v(gva::ScreenEffectStartEdgeStep, {});
    // The preset asked for 60, but the start by duration replaced it with the time to cross the
    // buffer: 640 / 19.2 and 448 / 13.44 both give 33.
    ASSERT_EQ(load32(kRec + kDuration), 33u);
    float x[4] = {0, 0, 640, 640}, y[4] = {0, 448, 448, 0};
    // The preset's deltas: (0, 0), (0, -13.44), (-19.2, -13.44), (-19.2, 0) as the title holds them.
    float dx[4], dy[4];
    for (uint32_t k = 0; k < 4; ++k) {
        dx[k] = guest_load<float>(kRec + kDeltas + 8 * k);
        dy[k] = guest_load<float>(kRec + kDeltas + 8 * k + 4);
    }
    EXPECT_EQ(bits(dy[1]), 0xC1570A3Eu);
    EXPECT_EQ(bits(dx[2]), 0xC199999Au);
    unsigned renders = 0;
    // The counter is 0 before pass 1 and 33 after pass 33. Pass 34 finds it equal to the duration
    // and releases the record, so nothing is drawn then.
    for (int pass = 1; pass <= 34; ++pass) {
        SCOPED_TRACE(pass);
        trace.clear();
        drawn.clear();
        // The update comes first, so each draw shows the corners after that pass's step and the
        // expected x and y advance before the compare.
        call_guest_v(gva::UpdateScreenEffects, {});
        call_guest_v(gva::UpdateScreenCapture, {});
        call_guest_v(gva::DrawScreenEffects, {});
        for (const std::string& t : trace) renders += t == "call render 0";
        if (pass == 1) {
            EXPECT_EQ(renders, 1u);
        }
        if (pass <= 33) {
            ASSERT_EQ(drawn.size(), 1u);
            for (uint32_t k = 0; k < 4; ++k) {
                x[k] += dx[k];
                y[k] += dy[k];
                uint32_t vx, vy;
                // The vertices are kept as raw bytes, so the words are copied out and compared bit
                // for bit with no alignment concern.
                std::memcpy(&vx, &drawn[0].vertices[kVertexBytes * k + kVertexX], 4);
                std::memcpy(&vy, &drawn[0].vertices[kVertexBytes * k + kVertexY], 4);
                ASSERT_EQ(vx, bits(x[k])) << k;
                ASSERT_EQ(vy, bits(y[k])) << k;
            }
        } else {
            EXPECT_TRUE(drawn.empty());
        }
    }
    // The one request that begin set was used up in pass 1, and all 33 draws reuse that single
    // picture.
    EXPECT_EQ(renders, 1u);
    EXPECT_EQ(load32(kRec + kSlot), kFree);
    EXPECT_EQ(load32(kRec + kShown), 0u);
}

}  // namespace
