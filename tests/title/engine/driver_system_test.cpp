// The driver's system function and life cycle against a recording library.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/title/engine/driver_fixture.h"
#include "title/engine/driver/driver_statics.h"

// Drives the driver's system function, the single entry point that takes a command number and
// three arguments, while a fake graphics library records the calls it receives. Each test checks
// the returned 1 or 0, the words written through the out pointer, the driver's statics and the
// recorded calls. Command 0 opens the driver and fills the adapter and mode statics, so tests of
// mode selection, the subsystem name and device start run it first. Commands 2 and 3 start and
// stop the device, and command 1 closes. The tables and strings the guest code reads are seeded in
// SetUp.
GUEST_EXTERN(EngDriverFormatDepth, 0x1A8988)
GUEST_EXTERN(CrtMalloc, 0x1DDE7D)
GUEST_EXTERN(CrtStrcpy, 0x1DA740)
GUEST_EXTERN(EngSurfaceRegisterExtension, 0x1AF556)
GUEST_EXTERN(EngGetGraphicsDevice, 0x1A94E1)
GUEST_EXTERN(EngDriverInitRenderStates, 0x1AB120)

using namespace eng_driver;
using namespace driver_test;

namespace {
constexpr GuestVa kOut = engine_test::kScratch;
constexpr GuestVa kParams = engine_test::kScratch + 0x100;

// Modes n: 640 + n by 480 + n at 60 Hz, flags 0; mode 0 in format 30, the others in 17.
uint32_t enum_mode(const GfxCall& c) {
    // The mode index is the second argument, and the third points at the five-word record the
    // driver wants filled.
    const uint32_t n = c.args[1];
    store32(c.args[2] + 0, 640 + n);
    store32(c.args[2] + 4, 480 + n);
    store32(c.args[2] + 8, 60);
    store32(c.args[2] + 12, 0);
    // The two formats differ in depth, 32 bits for 30 and 16 for 17, so a change from mode 0 to
    // another mode shows in kModeDepth too.
    store32(c.args[2] + 16, n == 0 ? 30 : 17);
    return 0;
}
}  // namespace

class DriverSystemTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // Format depth: 30 and 28 give 32 bits, 17 and 18 give 16, the rest 0.
        store32(0x1A89D4, 0x1A89B4);
        store32(0x1A89D8, 0x1A89BD);
        store32(0x1A89DC, 0x1A89C6);
        // One selector byte for each format from 3 to 30, at offset format - 3, picks one of the
        // three addresses stored above: 0 for 32 bits, 1 for 16, 2 for none. Format 30 sits at
        // offset 27 and format 17 at offset 14.
        for (uint32_t f = 3; f <= 30; ++f)
            store8(0x1A89E0 + f - 3, f == 30 || f == 28 ? 0 : f == 17 || f == 18 ? 1 : 2);
        put_string(0x3344F8, "Xbox");
        store32(engine_test::kGlobals + 0xF0 + 8, gva::CrtStrcpy);  // the string table's copy
        // One adapter with three modes makes 0 to 2 the valid mode indexes.
        gfx->answer("GfxGetAdapterCount", [](const GfxCall&) { return 1u; });
        gfx->answer("GfxGetAdapterModeCount", [](const GfxCall&) { return 3u; });
        gfx->answer("GfxEnumAdapterModes", enum_mode);
    }
};

TEST_F(DriverSystemTest, CommandsFollowTheTitleTable) {
    // Distinct values written straight to the statics, without an open, tell the count command
    // from the index command.
    store32(kModeCount, 3);
    store32(kModeIndex, 2);
    // An out value of 0xEEEE means the command left the out word alone. Command 8 succeeds that
    // way, while 9, 12, 20 and 0xFFFFFFFF also return 0.
    struct Case {
        uint32_t command, eax, out;
    } cases[] = {{5, 1, 3}, {10, 1, 2}, {13, 1, 1}, {15, 1, 0}, {8, 1, 0xEEEE}, {9, 0, 0xEEEE},
                 {12, 0, 0xEEEE}, {19, 1, 4096}, {20, 0, 0xEEEE}, {0xFFFFFFFF, 0, 0xEEEE}};
    for (const Case& c : cases) {
        store32(kOut, 0xEEEE);
        EXPECT_EQ(system(c.command, kOut), c.eax) << c.command;
        EXPECT_EQ(load32(kOut), c.out) << c.command;
    }
    EXPECT_EQ(system(16, 0, 0, 0), 1u);
    EXPECT_EQ(system(16, 0, 0, 1), 0u);
    // These two calls are all the library has seen in this test, so the refused command 16 with a
    // last argument of 1 made none.
    EXPECT_EQ(gfx->lines(), (std::vector<std::string>{"GfxSetVertexShader(0x0)", "GfxSetPixelShader(0x0)"}));

    // The table decides: with 5 and 10 swapped, 5 gives the mode index.
    store32(0x1A8938 + 4 * 5, kCommandBodies[10]);
    store32(0x1A8938 + 4 * 10, kCommandBodies[5]);
    EXPECT_EQ(system(5, kOut), 1u);
    EXPECT_EQ(load32(kOut), 2u);
}

TEST_F(DriverSystemTest, OpenWithoutRecordKeepsDefaultsAndReadsModeZero) {
    // The marker fills more than open clears, so the words that still hold it afterwards show
    // where the clearing ends.
    for (GuestVa a = 0x3F3060; a < 0x3F3108; a += 4) store32(a, 0xAAAAAAAA);
    cpu.mxcsr = 0x1F80;
    EXPECT_EQ(system(0, 0, 0, 0), 1u);
    EXPECT_EQ(load32(kPresentWord), 0x11u);
    EXPECT_EQ(load32(kDepthFormat), 42u);
    EXPECT_EQ(load32(kPresentWord28), 0u);
    EXPECT_EQ(load32(kPresentWord2C), 0u);
    EXPECT_EQ(load32(kDepthBits), 32u);
    EXPECT_EQ(load32(kAdapterCount), 1u);
    EXPECT_EQ(load32(kModeCount), 3u);
    EXPECT_EQ(load32(kMode), 640u);
    EXPECT_EQ(load32(kModeDepth), 32u);
    EXPECT_EQ(load32(kModeRead), 1u);
    EXPECT_EQ(load32(kModeIndex), 0u);
    EXPECT_EQ(get_string(kName), "Xbox");
    EXPECT_EQ(load32(kClearStencil), 0u);  // in the cleared range
    // The first word past the cleared range, which ends at 0x3F30FC, still holds the marker.
    EXPECT_EQ(load32(0x3F30FC), 0xAAAAAAAAu);
    EXPECT_EQ(load32(kCurrentView), 0xAAAAAAAAu);
    // Open adds bit 15 of MXCSR, flush to zero, and keeps the bits already there: 0x1F80 | 0x8000
    // = 0x9F80.
    EXPECT_EQ(cpu.mxcsr, 0x9F80u);
}

TEST_F(DriverSystemTest, OpenRecordDecidesTheDepthBits) {
    for (auto [format, bits] : {std::pair{42u, 32u}, {43u, 32u}, {46u, 32u}, {47u, 32u}, {44u, 16u}, {41u, 16u}}) {
        // The open record is four words: the present word, the depth format, and the two words
        // kept in kPresentWord28 and kPresentWord2C. A null record selects the defaults instead.
        store32(kParams + 0, 17);
        store32(kParams + 4, format);
        store32(kParams + 8, 0x28);
        store32(kParams + 12, 0x2C);
        EXPECT_EQ(system(0, 0, kParams), 1u);
        EXPECT_EQ(load32(kDepthBits), bits) << format;
        EXPECT_EQ(load32(kDepthFormat), format);
        EXPECT_EQ(load32(kPresentWord), 17u);
        EXPECT_EQ(load32(kPresentWord28), 0x28u);
        EXPECT_EQ(load32(kPresentWord2C), 0x2Cu);
    }
}

TEST_F(DriverSystemTest, OpenWithoutAdapterFailsWithStaticsCleared) {
    // Stale values in the statics prove that the clearing happens even though the open then fails.
    for (GuestVa a = 0x3F3060; a < 0x3F30FC; a += 4) store32(a, 0xAAAAAAAA);
    gfx->answer("GfxGetAdapterCount", [](const GfxCall&) { return 0u; });
    EXPECT_EQ(system(0, 0, 0), 0u);
    for (GuestVa a = 0x3F3060; a < 0x3F30FC; a += 4) ASSERT_EQ(load32(a), 0u) << std::hex << a;
    // The count is the only query made: with no adapter, no mode is counted or read.
    EXPECT_EQ(gfx->lines(), (std::vector<std::string>{"GfxGetAdapterCount(0x0)"}));
}

TEST_F(DriverSystemTest, ModeCommandsCheckTheIndex) {
    ASSERT_EQ(system(0), 1u);
    // The indexes just outside 0 to 2. The -1 arrives as 0xFFFFFFFF and has to be refused as well.
    for (int32_t n : {-1, 3}) {
        store32(kOut, 0xEEEE);
        EXPECT_EQ(system(6, kOut, 0, static_cast<uint32_t>(n)), 0u);
        // A refused index must leave the caller's record untouched.
        EXPECT_EQ(load32(kOut), 0xEEEEu);
        EXPECT_EQ(system(7, 0, 0, static_cast<uint32_t>(n)), 0u);
    }
    EXPECT_EQ(system(6, kOut, 0, 0), 1u);
    EXPECT_EQ(load32(kOut + 0), 640u);
    EXPECT_EQ(load32(kOut + 4), 480u);
    EXPECT_EQ(load32(kOut + 8), 32u);
    EXPECT_EQ(load32(kOut + 12), 1u);
    EXPECT_EQ(load32(kModeIndex), 0u);

    EXPECT_EQ(system(7, 0, 0, 2), 1u);
    EXPECT_EQ(system(10, kOut), 1u);
    EXPECT_EQ(load32(kOut), 2u);
    // Selecting mode 2 reads that mode into the statics: width 640 + 2 = 642, and format 17, which
    // gives 16 bits.
    EXPECT_EQ(load32(kMode), 642u);
    EXPECT_EQ(load32(kModeFormat), 17u);
    EXPECT_EQ(load32(kModeDepth), 16u);
}

TEST_F(DriverSystemTest, SubsystemName) {
    // The old text shows that the command writes an empty string rather than leaving the buffer as
    // it was.
    put_string(kOut, "old");
    EXPECT_EQ(system(14, kOut, 0, 0), 1u);  // before any open: empty
    EXPECT_EQ(get_string(kOut), "");
    ASSERT_EQ(system(0), 1u);
    EXPECT_EQ(system(14, kOut, 0, 0), 1u);
    EXPECT_EQ(get_string(kOut), "Xbox");
    // Only index 0 names a subsystem; index 1 returns 0 and leaves an error pending.
    EXPECT_EQ(system(14, kOut, 0, 1), 0u);
    EXPECT_EQ(pending_error(), (engine_test::EngError{1, 2}));
}

TEST_F(DriverSystemTest, FunctionTable) {
    const GuestVa table = kOut;
    // Ids 0 and 22 are absent on purpose: their slots are expected to hold the default routine
    // 0x1A8EBB.
    const std::map<uint32_t, GuestVa> routines = {
        {1, 0x1A90BF},  {2, 0x1C3BDB},  {3, 0x1C3F26},  {4, 0x1AAAA8},  {5, 0x1AAE48},  {6, 0x1C427F},
        {7, 0x1C47D7},  {8, 0x1AB09F},  {9, 0x1C4E9B},  {10, 0x1A9423}, {11, 0x1C3B8B}, {12, 0x1AB0B1},
        {13, 0x1C3B2E}, {14, 0x1C3B4C}, {15, 0x1A9536}, {16, 0x1A9EC0}, {17, 0x1C2B30}, {18, 0x1C3745},
        {19, 0x1C372C}, {20, 0x1A9441}, {21, 0x1A8EC2}, {23, 0x1AA5AC}, {24, 0x1AA698}, {25, 0x1C23B0},
        {26, 0x1C27D8}, {27, 0x1C2491}, {28, 0x1AAF5C}};
    // The caller's count limits the fill. With 10, slot 9 gets 0x1C4E9B while slot 10 keeps its
    // marker; with 29, slots 29 to 31 keep theirs.
    for (uint32_t count : {29u, 10u}) {
        for (uint32_t i = 0; i < 32; ++i) store32(table + 4 * i, 0xEEEE);
        EXPECT_EQ(system(11, table, 0, count), 1u);
        for (uint32_t i = 0; i < 32; ++i) {
            const GuestVa want = i >= count ? 0xEEEE : routines.count(i) ? routines.at(i) : 0x1A8EBB;
            EXPECT_EQ(load32(table + 4 * i), want) << "count " << count << " id " << i;
        }
    }
}

TEST_F(DriverSystemTest, DeviceRecordCopiedAndExtensionRegisteredOnce) {
    for (uint32_t i = 0; i < 14; ++i) store32(engine_test::kDriverDescription + 4 * i, 0x1000 + i);
    std::vector<std::vector<uint32_t>> registrations;
    std::set<uint32_t> ids;
    ScopedFake reg(gva::EngSurfaceRegisterExtension, [&] {
        registrations.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3), stack_arg32(4)});
        // A new id gets the next offset, 0x60 + 4 * 1 = 0x64 for the first, and a repeated id gets
        // 0x64 again. A second, different id would get 0x68 and fail the check on
        // kSurfaceExtOffset.
        answer_eax(ids.insert(stack_arg32(1)).second ? 0x60 + 4 * static_cast<uint32_t>(ids.size()) : 0x64);
        ret();
    });
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(system(4, kOut, 0x3F3250), 1u);
        for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(load32(kOut + 4 * i), 0x1000 + i);
        EXPECT_EQ(load32(kMemoryTableKept), 0x3F3250u);
        EXPECT_EQ(load32(kSurfaceExtOffset), 0x64u);
    }
    // The registration call is made in both rounds with identical arguments; it is the id that
    // stays single, so the offset does not move.
    EXPECT_EQ(registrations, (std::vector<std::vector<uint32_t>>(2, {20, 0x40C, 0, 0, 0})));
}

TEST_F(DriverSystemTest, StartBuildsThePresentationRecordAndKeepsSurfacesWithoutReference) {
    store32(kParams + 0, 17);
    store32(kParams + 4, 44);
    store32(kParams + 8, 0x28);
    store32(kParams + 12, 0x2C);
    ASSERT_EQ(system(0, 0, kParams), 1u);
    // The marker would show up in the captured record if start left one of its words unset.
    for (uint32_t i = 0; i < kPresentParamsBytes; i += 4) store32(kPresentParams + i, 0xAAAAAAAA);
    gfx->clear();
    std::vector<uint32_t> record;
    // The record is copied during the call, as the library sees it, and the device pointer goes
    // out through the sixth argument.
    gfx->answer("GfxCreateDevice", [&](const GfxCall& c) {
        for (uint32_t i = 0; i < kPresentParamsBytes; i += 4) record.push_back(load32(c.args[4] + i));
        store32(c.args[5], 0xD0000);
        return 0u;
    });
    gfx->answer("GfxGetRenderTarget", [](const GfxCall& c) { store32(c.args[0], 0xC0000); return 0u; });
    gfx->answer("GfxGetDepthStencilSurface", [](const GfxCall& c) { store32(c.args[0], 0xC1000); return 0u; });
    // Faked so that its own library calls stay out of the log compared below.
    ScopedFake init(gva::EngDriverInitRenderStates, [] { ret(); });

    EXPECT_EQ(system(2), 1u);
    // The first three words come from mode 0 (640, 480, format 30). The open record supplies 17 at
    // word 4, 44 at word 9, and 0x28 and 0x2C at words 10 and 11.
    EXPECT_EQ(record, (std::vector<uint32_t>{640, 480, 30, 1, 17, 1, 0, 0, 1, 44, 0x28, 0x2C, 0x80000000, 0, 0, 0, 0}));
    // Each surface is released right after it is fetched, so the statics hold its pointer without
    // owning a reference.
    EXPECT_EQ(gfx->lines(), (std::vector<std::string>{
                                "GfxCreateDevice(0x0, 0x1, 0x0, 0x40, 0x3BD790, 0x3F3064)",
                                "GfxGetRenderTarget(0x3F3068)", "GfxResourceRelease(0xC0000)",
                                "GfxGetDepthStencilSurface(0x3F306C)", "GfxResourceRelease(0xC1000)"}));
    EXPECT_EQ(init.calls(), 1u);
    EXPECT_EQ(call_guest(gva::EngGetGraphicsDevice, {}), 0xD0000u);

    gfx->clear();
    EXPECT_EQ(system(3), 1u);
    EXPECT_EQ(gfx->lines(), (std::vector<std::string>{"GfxReleaseDevice()"}));
    EXPECT_EQ(call_guest(gva::EngGetGraphicsDevice, {}), 0u);
    // Stop zeroes the device pointer but not this one, which must not be used as a live surface
    // once the device is gone.
    EXPECT_EQ(load32(kColourSurface), 0xC0000u);
}

TEST_F(DriverSystemTest, StartFailsWhenTheDeviceCannotBeCreated) {
    ASSERT_EQ(system(0), 1u);
    gfx->clear();
    // A failure HRESULT, nonzero with the top bit set.
    gfx->answer("GfxCreateDevice", [](const GfxCall&) { return 0x8007000Eu; });
    ScopedFake init(gva::EngDriverInitRenderStates, [] { ret(); });
    EXPECT_EQ(system(2), 0u);
    // The create call is the only one: no target is fetched and no render state is set up without
    // a device.
    EXPECT_EQ(gfx->log().size(), 1u);
    EXPECT_EQ(init.calls(), 0u);
}

TEST_F(DriverSystemTest, CloseFreesTheSwizzleTable) {
    // Counted before the allocation below, so an equal count after the close proves that the block
    // was freed.
    const uint32_t live = live_blocks();
    call_guest(gva::CrtMalloc, {64});
    store32(kSwizzleTable, cpu.eax);
    EXPECT_EQ(system(1), 1u);
    // The pointer must be zeroed along with the free, or the second close would free the same
    // block again.
    EXPECT_EQ(load32(kSwizzleTable), 0u);
    EXPECT_EQ(live_blocks(), live);
    EXPECT_EQ(system(1), 1u);  // nothing left to free
    EXPECT_EQ(live_blocks(), live);
}

TEST_F(DriverSystemTest, FormatDepthReadsTheTitleTables) {
    // 2 and 31 lie just outside the byte table's range of 3 to 30, and 0xFFFFFFFF is far beyond
    // it; these must give 0 without a lookup.
    for (auto [format, bits] : {std::pair{30u, 32u}, {17u, 16u}, {3u, 0u}, {2u, 0u}, {31u, 0u}, {0xFFFFFFFFu, 0u}})
        EXPECT_EQ(call_guest(gva::EngDriverFormatDepth, {format}), bits) << format;
    // Changing the selector for format 30 from 0 to 1 turns 32 bits into 16, which shows that the
    // answer comes from guest memory and not from constants.
    store8(0x1A89E0 + 30 - 3, 1);
    EXPECT_EQ(call_guest(gva::EngDriverFormatDepth, {30}), 16u);
}
