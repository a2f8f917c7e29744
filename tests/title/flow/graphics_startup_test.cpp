// Graphics start-up and shutdown: the video standard's refresh rate and flags, the display
// record, the events and the clean-up of each failure, the frame step, the gamma ramp, the
// texture walk of the shutdown and the engine's memory hooks.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "host/core/guest_call.h"
#include "tests/support/guest_window.h"
#include "tests/title/flow/app_shell_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/system/system_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/flow/app_shell_names.h"
#include "title/flow/flow_block.h"

namespace {
using namespace app_shell;
// Title constants that the tests overwrite in guest memory. The frame step is the first divided by
// the refresh rate, and the rate scale is the second divided by that step. kGamma is the first of
// four consecutive floats.
constexpr GuestVa kStepNumerator = 0x2313D0, kScaleNumerator = 0x2311C8, kRampFull = 0x2313B0,
                  kRampAddend = 0x2320B0, kGamma = 0x2B78CC;

// Runs the real GraphicsStartup against faked engine and system routines. Routines answer through
// answer and events through event_answer, so a test can make a single step fail by setting its
// answer to 0. The flow block setters are left real, and their effect is read from guest memory.
class GraphicsStartupTest : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        test_guest_clear(0x3B3F58, 0x50);
        store32(kVideoNtscFlag, 7);    // the image's value, left alone by some standards
        store32(kVideoNtscJFlag, 5);
        storef32(kStepNumerator, 1.0f);
        storef32(kScaleNumerator, 1.0f);
        // Four different values, 1.5, 2.5, 3.5 and 4.5, so that two swapped gamma arguments would
        // show.
        for (int k = 0; k < 4; ++k) storef32(kGamma + 4 * k, 1.5f + k);
        // Registered apart from the others because of the 8, the size in bytes of its two
        // arguments.
        fake({{gva::GfxSetPushBufferSize, "GfxSetPushBufferSize"}}, 8);
        fake({{gva::EngInit, "EngInit"},
              {gva::InstallLoaderFileFuncs, "InstallLoaderFileFuncs"},
              {gva::SysGetVideoStandard, "SysGetVideoStandard"},
              {gva::SysGetVideoFlags, "SysGetVideoFlags"},
              {gva::EngDeviceStart, "EngDeviceStart"},
              {gva::EngDeviceClose, "EngDeviceClose"},
              {gva::EngTerm, "EngTerm"},
              {gva::ApplyGammaRamp, "ApplyGammaRamp"}});
        // The answer depends on the event number in the first argument. An event without an entry
        // in the map answers 0, which is a failure for the events the start-up checks.
        fake({gva::SendEvent, "SendEvent"}, [this](const CallLog::Call& c) { return event_answer[c.arg[0]]; });
        fake({gva::EngDeviceOpen, "EngDeviceOpen"}, [this](const CallLog::Call& c) {
            // The four words are copied while the call is running, so the tests compare what the
            // device open was given, whatever happens to that memory later.
            for (int k = 0; k < 4; ++k) display[k] = load32(c.arg[0] + 4 * k);
            return answer[gva::EngDeviceOpen];
        });
        answer[gva::EngInit] = 1;
        answer[gva::EngDeviceOpen] = 1;
        answer[gva::EngDeviceStart] = 1;
        answer[gva::SysGetVideoStandard] = 1;
        answer[gva::SysGetVideoFlags] = 0;
        // These are the five events of a complete start-up; each must answer 1 for the default run
        // to succeed.
        for (uint32_t e : {3u, 4u, 9u, 10u, 15u}) event_answer[e] = 1;
    }
    uint32_t start(uint32_t arg = 0) { return call_guest(gva::GraphicsStartup, {arg}); }
    // The calls in order, each SendEvent with its event.
    Names trace() const {
        Names v = called();
        const auto& calls = log.calls();
        // called() and log.calls() list the same calls in the same order, so one index serves
        // both.
        for (size_t i = 0; i < v.size(); ++i)
            if (calls[i].va == gva::SendEvent) v[i] += " " + std::to_string(calls[i].arg[0]);
        return v;
    }
    std::map<uint32_t, uint32_t> event_answer;
    std::array<uint32_t, 4> display{};
};

// Standards 1 and 2 set the first flag to 1 and the second to 0 or 1. Standards 3 and 7 clear the
// first and leave the second, and 0 leaves both. The rate is 50 for 3 and 7 unless flag 0x40 is
// set, otherwise 60. The display flag 0x100 disappears when any of 0x02, 0x04 and 0x08 is set:
// 0x4E gives 60 and 0, while 0x01 and 0x30 change nothing.
TEST_F(GraphicsStartupTest, TheVideoStandardChoosesRateAndFlags) {
    const struct {
        uint32_t standard, flags, rate, ntsc, ntsc_j, display_flags;
    } cases[] = {
        {1, 0, 60, 1, 0, 0x100},    {2, 0, 60, 1, 1, 0x100},    {3, 0x40, 60, 0, 5, 0x100},
        {3, 0, 50, 0, 5, 0x100},    {0, 0, 60, 7, 5, 0x100},    {0, 0x40, 60, 7, 5, 0x100},
        {1, 0x02, 60, 1, 0, 0},     {1, 0x04, 60, 1, 0, 0},     {3, 0x08, 50, 0, 5, 0},
        {3, 0x4E, 60, 0, 5, 0},     {2, 0x01, 60, 1, 1, 0x100}, {7, 0x30, 50, 0, 5, 0x100},
    };
    for (const auto& c : cases) {
        // Both flags are refilled for each row because the row before may have written them. With
        // 7 and 5, values the start-up never writes, an untouched flag can be told from a written
        // one.
        store32(kVideoNtscFlag, 7);
        store32(kVideoNtscJFlag, 5);
        answer[gva::SysGetVideoStandard] = c.standard;
        answer[gva::SysGetVideoFlags] = c.flags;
        EXPECT_EQ(start(), 1u);
        EXPECT_EQ(load32(kVideoRefreshRate), c.rate) << c.standard << " " << c.flags;
        EXPECT_EQ(load32(kVideoNtscFlag), c.ntsc) << c.standard << " " << c.flags;
        EXPECT_EQ(load32(kVideoNtscJFlag), c.ntsc_j) << c.standard << " " << c.flags;
        // The first two words, 17 and 42, are the same for every standard; only the flags and the
        // rate vary.
        EXPECT_EQ(display, (std::array<uint32_t, 4>{17, 42, c.display_flags, c.rate})) << c.standard << " " << c.flags;
        EXPECT_EQ(call_guest(gva::GetVideoRefreshRate, {}), c.rate);
        EXPECT_EQ(call_guest(gva::IsVideoNtsc, {}), c.ntsc);
        EXPECT_EQ(call_guest(gva::IsVideoNtscJ, {}), c.ntsc_j);
        // The rate is kept in two places, the video word and the flow block, and both must agree.
        EXPECT_EQ(load32(flow_block::kRefreshRate), c.rate);
    }
}

// The steps of a start-up up to the device open, with events 3, 9 and 4 in that order. The failure
// test cuts this list by position: its first six entries end with event 4, so a step added before
// that also changes the cut.
const Names kUpToDevice = {"GfxSetPushBufferSize", "EngInit",          "InstallLoaderFileFuncs",
                           "SendEvent 3",          "SendEvent 9",      "SendEvent 4",
                           "SysGetVideoStandard",  "SysGetVideoFlags", "EngDeviceOpen"};

TEST_F(GraphicsStartupTest, EventsInOrderWithTheirArguments) {
    EXPECT_EQ(start(0x3456), 1u);
    EXPECT_EQ(trace(), (kUpToDevice + Names{"SendEvent 15", "EngDeviceStart", "SendEvent 10", "ApplyGammaRamp"}));
    const auto buffer = log.calls_of(gva::GfxSetPushBufferSize).at(0);
    EXPECT_EQ(buffer.arg[0], 0x200000u);
    EXPECT_EQ(buffer.arg[1], 0x10000u);
    const auto init = log.calls_of(gva::EngInit).at(0);
    EXPECT_EQ(init.arg[1], 1u);
    EXPECT_EQ(init.arg[2], 204800u);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(load32(init.arg[0] + 4 * k), (std::array<uint32_t, 4>{0x1372B3, 0x1372E0, 0x1372F1, 0x137322}[k]));
    // Only event 15 carries the argument given to the start-up; the others get 0.
    for (const auto& e : log.calls_of(gva::SendEvent)) EXPECT_EQ(e.arg[1], e.arg[0] == 15 ? 0x3456u : 0u);
    const auto gamma = log.calls_of(gva::ApplyGammaRamp).at(0);
    // Floats travel as raw 32-bit argument words, so the bit patterns are compared.
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(gamma.arg[k], std::bit_cast<uint32_t>(1.5f + k));
}

// The clean-up undoes only what was reached, in reverse order. A failed EngInit needs none,
// failures from event 9 to the device open need EngTerm, and from event 15 on the opened device is
// closed before the engine is terminated.
TEST_F(GraphicsStartupTest, EachFailureCleansUpAsFarAsItGot) {
    const struct {
        const char* what;
        GuestVa routine;  // or 0 with an event
        uint32_t event;
        Names expect;
    } cases[] = {
        {"init", gva::EngInit, 0, {"GfxSetPushBufferSize", "EngInit"}},
        // The engine is terminated from event 9 on, so a later start-up can initialise it again.
        {"event 9", 0, 9, {"GfxSetPushBufferSize", "EngInit", "InstallLoaderFileFuncs", "SendEvent 3", "SendEvent 9", "EngTerm"}},
        {"event 4", 0, 4, Names(kUpToDevice.begin(), kUpToDevice.begin() + 6) + Names{"EngTerm"}},
        {"open", gva::EngDeviceOpen, 0, kUpToDevice + Names{"EngTerm"}},
        {"event 15", 0, 15, kUpToDevice + Names{"SendEvent 15", "EngDeviceClose", "EngTerm"}},
        {"start", gva::EngDeviceStart, 0,
         kUpToDevice + Names{"SendEvent 15", "EngDeviceStart", "EngDeviceClose", "EngTerm"}},
    };
    for (const auto& c : cases) {
        log.clear();
        // Each row names either a routine or an event and leaves the other 0. The answer is put
        // back to 1 at the end of the row, so that the next row fails at its own step only.
        if (c.routine) answer[c.routine] = 0;
        if (c.event) event_answer[c.event] = 0;
        store32(flow_block::kFrameStep, 0);
        EXPECT_EQ(start(), 0u) << c.what;
        Names got = trace();
        // The flow setters are not faked; they are seen through the flow block.
        EXPECT_EQ(got, c.expect) << c.what;
        if (c.routine) answer[c.routine] = 1;
        if (c.event) event_answer[c.event] = 1;
    }
    // Event 15 answered 0: the frame step has already been set.
    event_answer[15] = 0;
    start();
    EXPECT_EQ(loadf32(flow_block::kFrameStep), float(1.0 / 60));
}

// Every combination runs under both x87 precision settings and must store the same floats, so the
// results may not depend on the control word the caller happens to have.
TEST_F(GraphicsStartupTest, FrameStepAndRateScaleFromTheTitlesConstants) {
    for (float step_k : {1.0f, 3.0f}) {
        for (float scale_k : {1.0f, 0.5f}) {
            for (uint32_t rate : {50u, 60u}) {
                for (uint16_t pc : {kPcDouble, kPcSingle}) {
                    cpu.x87_control = pc;
                    storef32(kStepNumerator, step_k);
                    storef32(kScaleNumerator, scale_k);
                    // With the video flags at 0, standard 3 gives 50 and standard 1 gives 60.
                    answer[gva::SysGetVideoStandard] = rate == 50 ? 3 : 1;
                    start();
                    // The step is rounded to a float before the scale is divided by it, and the
                    // expectation has to round at the same point. Numerator 3 at rate 60 gives a
                    // step of 0.05, and a scale numerator of 0.5 then gives about 10.
                    const float step = float(double(step_k) / rate);
                    EXPECT_EQ(loadf32(flow_block::kFrameStep), step) << step_k << " " << rate;
                    EXPECT_EQ(loadf32(flow_block::kFrameRateScale), float(double(scale_k) / step))
                        << scale_k << " " << rate;
                    EXPECT_EQ(load32(flow_block::kRefreshRate), rate);
                }
            }
        }
    }
}

// Lets the real ApplyGammaRamp build its table and catches it at GfxSetGammaRamp. The table is 768
// bytes: 256 entries each for red, green and blue, in that order.
class GammaRampTest : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        storef32(kRampFull, 255.0f);
        // The addend is a double in guest memory while the full value is a float, so the two need
        // different stores.
        storef64(kRampAddend, 0.5);
        fake({gva::GfxSetGammaRamp, "GfxSetGammaRamp"},
             [this](const CallLog::Call& c) {
                 // Copied during the call, since the fake only gets a pointer to the caller's
                 // table.
                 for (uint32_t i = 0; i < 768; ++i) ramp[i] = load8(c.arg[1] + i);
                 return 0u;
             },
             8);
    }
    std::array<uint8_t, 768> ramp{};
};

// An entry is scale * full * (i / full) ^ exponent + addend, cut to a whole number and limited to
// 255. In the first row green entry 128 is 255 * 0.502 ^ 2.2 + 0.5, about 56.5, so 56. In the
// second row entry 196 gives 255.3 and stays at 255 by itself, while 197 gives 256.6 and is the
// first to be clamped.
TEST_F(GammaRampTest, EntriesFollowThePowerCurveAndNeverPassTwoFiftyFive) {
    const struct {
        float red, green, blue, scale, full;
        double addend;
    } cases[] = {
        {1.0f, 2.2f, 0.45f, 1.0f, 255.0f, 0.5},
        {1.0f, 1.0f, 1.0f, 1.3f, 255.0f, 0.5},  // clamps the top of the ramp
        {0.8f, 1.25f, 3.0f, 0.9f, 256.0f, 0.25},
    };
    for (const auto& c : cases) {
        // Both constants are stored anew for each row; the third uses 256 and 0.25 to show that
        // the routine reads them from memory.
        storef32(kRampFull, c.full);
        storef64(kRampAddend, c.addend);
        log.clear();
        call_guest_v(gva::ApplyGammaRamp, {std::bit_cast<uint32_t>(c.red), std::bit_cast<uint32_t>(c.green),
                                           std::bit_cast<uint32_t>(c.blue), std::bit_cast<uint32_t>(c.scale)});
        ASSERT_EQ(log.count(gva::GfxSetGammaRamp), 1u);
        EXPECT_EQ(log.calls()[0].arg[0], 0u);
        const float exps[3] = {c.red, c.green, c.blue};
        bool clamped = false;
        for (int ch = 0; ch < 3; ++ch) {
            for (int i = 0; i < 256; ++i) {
                const double x = double(i) / c.full, y = double(c.scale) * c.full;
                int64_t v = static_cast<int64_t>(std::trunc(y * std::pow(x, double(exps[ch])) + c.addend));
                // The limit is applied to the wide integer, because a value such as 256 would wrap
                // to 0 once it is narrowed to a byte.
                if (v > 255) {
                    v = 255;
                    clamped = true;
                }
                ASSERT_EQ(ramp[ch * 256 + i], static_cast<uint8_t>(v)) << ch << " " << i;
            }
        }
        // Only the row with scale 1.3 goes past 255. At scale 1 the top entry is 255.5, which is
        // cut to 255 without the clamp.
        EXPECT_EQ(clamped, c.scale > 1.0f);
    }
}

// The call frame is built by hand: return address, then the arguments 3 and the table address, 12
// bytes in all. The stack pointer expected afterwards is the one from before the arguments, so the
// routine itself must remove them.
TEST_F(GammaRampTest, SubmitTakesItsOwnArgumentsOff) {
    const uint32_t esp0 = cpu.esp;
    // The pattern wraps within a byte, so the last entry, 767 * 7 = 5369, is stored as 249.
    for (uint32_t i = 0; i < 768; ++i) store8(kScratch + i, static_cast<uint8_t>(i * 7));
    cpu.esp -= 12;
    store32(cpu.esp + 0, kTestReturn);
    store32(cpu.esp + 4, 3);
    store32(cpu.esp + 8, kScratch);
    enter_guest(gva::SubmitGammaRamp, esp0);
    const auto c = log.calls_of(gva::GfxSetGammaRamp).at(0);
    EXPECT_EQ(c.arg[0], 3u);
    EXPECT_EQ(c.arg[1], kScratch);
    EXPECT_EQ(ramp[767], static_cast<uint8_t>(767 * 7));
}

// The textures go while the device is still running: the dictionary walk comes before the device
// is stopped, closed and the engine terminated. The walk is given DestroyTexDictAll as its
// callback, which the next test runs for real.
TEST_F(AppShellTest, ShutdownDestroysEveryTextureFirstAndThenTheDevice) {
    fake({{gva::EngTextBatchClose, "EngTextBatchClose"},
          {gva::EngTexDictForAllDictionaries, "EngTexDictForAllDictionaries"},
          {gva::EngDeviceStop, "EngDeviceStop"},
          {gva::EngDeviceClose, "EngDeviceClose"},
          {gva::EngTerm, "EngTerm"}});
    call_guest_v(gva::GraphicsShutdown, {});
    EXPECT_EQ(called(), (Names{"EngTextBatchClose", "EngTexDictForAllDictionaries", "EngDeviceStop",
                               "EngDeviceClose", "EngTerm"}));
    const auto walk = log.calls_of(gva::EngTexDictForAllDictionaries).at(0);
    EXPECT_EQ(walk.arg[0], gva::DestroyTexDictAll);
    EXPECT_EQ(walk.arg[1], 0u);
}

TEST_F(AppShellTest, TheDictionaryWalkDestroysEveryTextureWhateverItsCount) {
    constexpr GuestVa kDict = kScratch, kTex = kScratch + 0x100;
    std::vector<uint32_t> counts_seen;
    fake({{gva::EngTexDictDestroy, "EngTexDictDestroy"}});
    fake({gva::EngTextureDestroy, "EngTextureDestroy"}, [&](const CallLog::Call& c) {
        // Reads the word at +80 at the moment of destruction. The fake walk set it to 5 and 6, and
        // the callback must have brought it down to 1 before the engine's destroy sees it.
        counts_seen.push_back(load32(c.arg[0] + 80));
        return 0u;
    });
    // The walk hands each texture to the callback as the engine does.
    fake({gva::EngTexDictForAllTextures, "EngTexDictForAllTextures"}, [&](const CallLog::Call& c) {
        for (uint32_t t = 0; t < 2; ++t) {
            store32(kTex + 0x100 * t + 80, 5 + t);
            uint32_t eax = 0;
            // Runs the real callback from inside the fake walk with the texture and the walk's own
            // data argument. It has to return the texture it was given.
            guest_call(c.arg[1], {kTex + 0x100 * t, c.arg[2]}, 0, &eax);
            EXPECT_EQ(eax, kTex + 0x100 * t);
        }
        return 1u;
    });
    // The dictionary is destroyed only after both of its textures, and its address is returned, as
    // the callback of the outer walk does for each dictionary.
    EXPECT_EQ(call_guest(gva::DestroyTexDictAll, {kDict, 0}), kDict);
    EXPECT_EQ(called(), (Names{"EngTexDictForAllTextures", "EngTextureDestroy", "EngTextureDestroy",
                               "EngTexDictDestroy"}));
    EXPECT_EQ(log.calls_of(gva::EngTexDictForAllTextures)[0].arg[0], kDict);
    EXPECT_EQ(log.calls_of(gva::EngTexDictForAllTextures)[0].arg[1], gva::DestroyTextureForced);
    EXPECT_EQ(log.calls_of(gva::EngTexDictDestroy)[0].arg[0], kDict);
    EXPECT_EQ(counts_seen, (std::vector<uint32_t>{1, 1}));
}

// Each hook passes its own arguments on to the title's heap routine and adds the constants that
// routine expects. EngReallocHook(0x4000, 64), for example, becomes TitleRealloc(0x4000, 0, 64,
// 4); EngFreeHook adds nothing.
TEST_F(AppShellTest, TheMemoryHooksPassTheTitleTags) {
    fake({{gva::TitleAlloc, "TitleAlloc"},
          {gva::TitleFree, "TitleFree"},
          {gva::TitleRealloc, "TitleRealloc"},
          {gva::TitleCalloc, "TitleCalloc"}});
    // Each heap routine returns a value of its own, so the result check shows that the hook hands
    // back the pointer from the right one unchanged.
    for (GuestVa a : {gva::TitleAlloc, gva::TitleRealloc, gva::TitleCalloc}) answer[a] = a + 1;
    const struct {
        GuestVa hook, heap;
        std::vector<uint32_t> args;
        std::array<uint32_t, 4> expect;
    } cases[] = {
        {gva::EngAllocHook, gva::TitleAlloc, {100}, {0, 100, 4, 0}},
        {gva::EngFreeHook, gva::TitleFree, {0x4000}, {0x4000, 0, 0, 0}},
        {gva::EngReallocHook, gva::TitleRealloc, {0x4000, 64}, {0x4000, 0, 64, 4}},
        {gva::EngCallocHook, gva::TitleCalloc, {3, 12}, {0, 3, 12, 4}},
    };
    for (const auto& c : cases) {
        log.clear();
        // Zeros above the arguments, so unused argument slots read 0.
        for (uint32_t k = 0; k < 8; ++k) store32(cpu.esp - 64 + 4 * k, 0);
        const uint32_t result = c.args.size() == 1 ? call_guest(c.hook, {c.args[0], 0, 0, 0})
                                                   : call_guest(c.hook, {c.args[0], c.args[1], 0, 0});
        const auto call = log.calls_of(c.heap).at(0);
        // The number of arguments compared for each heap routine. The zeros that fill the table
        // beyond it are not checked.
        const size_t n = c.heap == gva::TitleFree ? 1 : c.heap == gva::TitleAlloc ? 3 : 4;
        for (size_t k = 0; k < n; ++k) EXPECT_EQ(call.arg[k], c.expect[k]) << k;
        if (c.heap != gva::TitleFree) {
            EXPECT_EQ(result, c.heap + 1);
        }
    }
}
}  // namespace
