// The full-screen effect's record, start and starters over faithful fakes of the screen capture.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/screens/scene_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screen_effect_names.h"

GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(TaskSuspendByKey, 0x12BF11)

using namespace screen_effect;

namespace {
constexpr GuestVa kRec = kRecords;
constexpr GuestVa kCap = kCaptureRecords;
constexpr GuestVa kOut = 0x00510000;
constexpr GuestVa kZeroConstant = 0x2311D8;
constexpr GuestVa kMargin = 0x231AD4;
constexpr uint32_t kView = 77;
constexpr uint32_t kFree = 0xFFFFFFFFu;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
std::vector<uint8_t> bytes(GuestVa va, uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = load8(va + i);
    return v;
}

class ScreenEffectTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        test_guest_clear(kCap - 0x20, 0x80);
        test_guest_clear(kRec - 0x20, kRecordBytes + 0x40);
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
            if (load32(kCap) == kFree) {
                store32(kCap, 0);
                store32(c.arg[0], 0);
            } else {
                store32(c.arg[0], kFree);
            }
            return 0u;
        });
        traced(gva::ScreenEffectFreeCapture, "free capture", [](const CallLog::Call& c) {
            if (c.arg[0] != kFree) {
                store32(kCap + kCaptureRecordBytes * c.arg[0] + 0x20, 0);
                store32(kCap + kCaptureRecordBytes * c.arg[0], kFree);
                store32(kCap + kCaptureRecordBytes * c.arg[0] + 4, 0);
            }
            return 0u;
        }, 1);
        traced(gva::ScreenCaptureSetWord4, "capture word4", [](const CallLog::Call& c) {
            store32(kCap + kCaptureRecordBytes * c.arg[0] + 4, c.arg[1]);
            return 0u;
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
        traced(gva::GetCameraBufferWidth, "width", [this](const CallLog::Call&) { return width; });
        traced(gva::GetCameraBufferHeight, "height", [this](const CallLog::Call&) { return height; });
        traced(gva::TaskSuspendByKey, "suspend", 0, 1);
    }

    // Mode k + 1 starts at targets[k].
    static void put_mode_starts(const std::vector<GuestVa>& targets) {
        for (size_t k = 0; k < targets.size(); ++k) store32(kModeStarts + 4 * static_cast<uint32_t>(k), targets[k]);
    }
    static void put_deltas(std::initializer_list<float> d) { put_floats(kRec + kDeltas, d); }
    void begin() {
        trace.clear();
        call_guest_v(gva::BeginScreenEffect, {0});
    }

    uint32_t width = 640, height = 448;
};

// --- The record ---

TEST_F(ScreenEffectTest, TakeOnAFreeRecordTakesTheCaptureAndPointsItAtTheCamera) {
    store32(kOut, 0x1234);
    call_guest_v(gva::TakeScreenEffectSlot, {kOut});
    EXPECT_EQ(load32(kOut), 0u);
    EXPECT_EQ(load32(kRec + kSlot), 0u);
    EXPECT_EQ(load32(kRec + kCapture), 0u);
    EXPECT_EQ(load32(kCap), 0u);
    EXPECT_EQ(load32(kCap + 4), 1u);
    EXPECT_EQ(load32(kCap + 0x20), kView);
    EXPECT_EQ(load32(kRec + kDuration), 255u);
    EXPECT_EQ(trace, (std::vector<std::string>{"call take capture", "call capture word4 0 1", "call view",
                                               "call capture camera 0 77"}));
}

TEST_F(ScreenEffectTest, TakeWhileTakenChangesNothingButTheOutput) {
    call_guest_v(gva::TakeScreenEffectSlot, {kOut});
    store32(kRec + kCounter, 9);
    const std::vector<uint8_t> record = bytes(kRec, kRecordBytes + 0x20);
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
    EXPECT_EQ(load32(kRec + kCapture), kFree);
    EXPECT_EQ(load32(kRec + kDuration), 255u);
    EXPECT_EQ(trace, std::vector<std::string>{"call take capture"});
}

TEST_F(ScreenEffectTest, ReleaseClearsTheRunAndKeepsTheShape) {
    call_guest_v(gva::TakeScreenEffectSlot, {kOut});
    for (uint32_t o = kCorners; o < kColour; o += 4) storef32(kRec + o, static_cast<float>(o));
    store32(kRec + kMode, 5);
    store32(kRec + kShown, 1);
    store32(kRec + kState, 2);
    store32(kRec + kCounter, 12);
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
    EXPECT_EQ(trace, std::vector<std::string>{"call free capture " + std::to_string(kFree)});
    call_guest_v(gva::TakeScreenEffectSlot, {kOut});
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
        call_guest_v(f.set, {0, 0x80000001u + f.offset});
        EXPECT_EQ(load32(kRec + f.offset), 0x80000001u + f.offset);
        call_guest_v(f.get, {0, kOut});
        EXPECT_EQ(load32(kOut), 0x80000001u + f.offset);
    }
}

TEST_F(ScreenEffectTest, ColourAndParametersRoundTrip) {
    call_guest_v(gva::SetScreenEffectColour, {0, 0x44332211u});
    EXPECT_EQ(load8(kRec + kColour), 0x11u);
    EXPECT_EQ(load8(kRec + kAlpha), 0x44u);
    call_guest_v(gva::GetScreenEffectColour, {0, kOut});
    EXPECT_EQ(load32(kOut), 0x44332211u);
    store32(kRec + kColour + 4, 0xA5A5A5A5u);
    call_guest_v(gva::SetScreenEffectAlpha, {0, 0x1280});
    EXPECT_EQ(load32(kRec + kColour), 0x80332211u);
    EXPECT_EQ(load32(kRec + kColour + 4), 0xA5A5A5A5u);
    call_guest_v(gva::GetScreenEffectAlpha, {0, kOut + 8});
    EXPECT_EQ(load8(kOut + 8), 0x80u);
    call_guest_v(gva::GetScreenEffectAlphaFloat, {0, kOut + 12});
    EXPECT_EQ(loadf32(kOut + 12), 128.0f);

    call_guest_v(gva::SetScreenEffectParams, {0, 1, 0xFFFFFFFFu, 3, 0x7FA00001u});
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
    put_deltas({-5, 5, -5, 5, -5, 5, -5, 5});
    struct Case {
        int32_t mode;
        uint32_t duration, alpha, hold;
    };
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
    store32(kRec + kMode, 7);
    begin();
    EXPECT_EQ(trace, (std::vector<std::string>{"call get armed", "call set armed 1", "call suspend 60",
                                               "call get request", "call set request 1"}));
    begin();
    EXPECT_EQ(trace, (std::vector<std::string>{"call get armed", "call get request"}));   // requested already
    store32(kCaptureRequest, 0);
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
    for (const Case& c : {Case{{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
                          Case{{-19.2f, -13.44f, -19.2f, -13.44f, -19.2f, -13.44f, -19.2f, -13.44f}, 33, 8},
                          Case{{-5, 5, -5, 5, -5, 5, -5, 5}, 128, 8},
                          Case{{0, 0, 0, 0, 0, -6.72f, nan, 0}, 66, 2}}) {   // 448 / 6.72 = 66.67; NaN skipped
        put_floats(kRec + kDeltas, {c.deltas[0], c.deltas[1], c.deltas[2], c.deltas[3], c.deltas[4], c.deltas[5],
                                    c.deltas[6], c.deltas[7]});
        store32(kRec + kDuration, 255);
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
    ScopedFake fabs(gva::CrtFabs, [&] {
        ++fabs_calls;
        fld(std::fabs(loadf64(cpu.esp + 4)));
        ret();
    });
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
    uint32_t kind;
    bool oversize;
    std::vector<uint32_t> steps;
};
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
    traced(gva::ScreenEffectSetDuration, "duration");
    traced(gva::ScreenEffectSetCounter, "counter");
    traced(gva::ScreenEffectSetCorner, "corner");
    traced(gva::ScreenEffectSetDelta, "delta");
    traced(gva::ScreenEffectSetMode, "mode");
    traced(gva::BeginScreenEffect, "begin");
    const std::vector<std::string> order = {"call take capture", "call capture word4 0 1", "call view",
                                            "call capture camera 0 77", "call width", "call height",
                                            "call duration", "call counter", "call corner", "call corner",
                                            "call corner", "call corner", "call delta", "call delta",
                                            "call delta", "call delta", "call mode", "call begin"};
    for (const auto& [w, h] : {std::pair{640u, 448u}, std::pair{0u, 0u}}) {
        width = w;
        height = h;
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        for (const PresetCase& p : presets()) {
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(w));
            store32(kRec + kSlot, kFree);
            store32(kCap, kFree);
            trace.clear();
            log.clear();
            call_guest_v(p.entry, {1234});
            EXPECT_EQ(trace, order);
            ASSERT_EQ(log.count(gva::ScreenEffectSetCorner), 4u);
            EXPECT_EQ(log.calls_of(gva::ScreenEffectSetDuration)[0].arg[1], p.length ? p.length : 1234u);
            EXPECT_EQ(log.calls_of(gva::ScreenEffectSetCounter)[0].arg[1], 0u);
            EXPECT_EQ(log.calls_of(gva::ScreenEffectSetMode)[0].arg[1], p.kind);
            const float m = p.oversize ? 8.0f : 0.0f;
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
    store32(kRec + kSlot, 0);
    for (const PresetCase& p : presets()) {
        trace.clear();
        call_guest_v(p.entry, {60});
        EXPECT_TRUE(trace.empty()) << p.name;
    }
}

// The eight case bodies in a permuted table: each counter value starts its preset once.
TEST_F(ScreenEffectTest, StartScreenEffectCyclesThroughEightPresets) {
    const GuestVa cases[8] = {0x16092A, 0x160931, 0x160938, 0x16093F, 0x160946, 0x16094D, 0x160954, 0x16095B};
    const char* names[8] = {"Skew", "Shrink", "Grow", "EdgeStep", "EdgeStepBottomLeft", "EdgeStepBottomRight",
                            "EdgeStepTopRight", "ShrinkSlow"};
    const uint32_t permutation[8] = {3, 7, 0, 5, 1, 6, 2, 4};
    for (uint32_t n = 0; n < 8; ++n) store32(kCycleCases + 4 * n, cases[permutation[n]]);
    for (const PresetCase& p : presets()) traced(p.entry, p.name);
    store32(kCycleIndex, 0);
    std::vector<std::string> expected;
    for (uint32_t n = 0; n < 8; ++n) {
        expected.push_back(std::string("call ") + names[permutation[n]]);
        call_guest_v(gva::StartScreenEffect, {});
    }
    EXPECT_EQ(trace, expected);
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
    EXPECT_EQ(load32(kCycleIndex), 3u);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(load32(kRec + kCounter), 0u);
}
}  // namespace
