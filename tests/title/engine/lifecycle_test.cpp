/*
 * Takes the engine through its whole life by guest calls: init, device open, start, stop, close
 * and term, with the state word rising from 0 to 3 and falling back. The calls depend on that
 * order, and the tests also make some of them too early or too late and expect a refusal. Driver
 * commands and module opens and closes are recorded as event strings, so sequences are compared as
 * whole lists. driver_answer() and failing_opens() make a chosen step fail, to show what is
 * undone.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/engine/engine_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace engine_test;

GUEST_EXTERN(EngGetModuleOffset, 0x1A3543)
GUEST_EXTERN(EngPlainAllocHook, 0x1A3CCB)
GUEST_EXTERN(EngPlainFreeHook, 0x1A3CE0)
GUEST_EXTERN(EngGetDeviceOpenCount, 0x1A3502)
GUEST_EXTERN(EngGetVersion, 0x1A350C)
GUEST_EXTERN(ReturnOne, 0x071CB0)

namespace {
constexpr GuestVa kOpenParameter = kScratch + 0x800;
constexpr uint32_t kArena = 204800;

class LifecycleTest : public EngineTest {
protected:
    // The tables and hooks as the title's zero-filled data holds them before EngInit.
    void SetUp() override {
        EngineTest::SetUp();
        // The range runs from the file table at 0xC4 over the string table at 0xF0 and the memory
        // functions at 0x130 to the free hook at 0x144. What a test finds there afterwards was put
        // there by the calls it made.
        test_guest_clear(kGlobals + 0xC4, 0x148 - 0xC4);
    }
    // EngInit(0, flags, 204800); the events of the registration are dropped.
    static uint32_t init(uint32_t flags = 0) {
        const uint32_t r = call_guest(gva::EngInit, {0, flags, kArena});
        events().clear();
        return r;
    }
    static uint32_t state() { return load32(kState); }
    static uint32_t open_count() { return call_guest(gva::EngGetDeviceOpenCount, {}); }
    static std::vector<std::string> opens_in_order() {
        std::vector<std::string> v;
        for (const CoreModule& m : kCoreModules) {
            v.push_back("open:" + hex(m.id));
            if (m.id == 0x406) v.push_back("gamma");  // the image module's open sets gamma 1.0
        }
        return v;
    }
    static std::vector<std::string> closes_in_reverse() {
        std::vector<std::string> v;
        // The index is signed because the loop ends by going below zero.
        for (int i = 12; i >= 0; --i) v.push_back("close:" + hex(kCoreModules[i].id));
        return v;
    }
    static std::string hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%X", v);
        return b;
    }
    // Appends the lists from left to right, so an expected sequence reads in the order in which it
    // happens.
    template <typename... L>
    static std::vector<std::string> cat(const L&... lists) {
        std::vector<std::string> v;
        (v.insert(v.end(), lists.begin(), lists.end()), ...);
        return v;
    }
};

TEST_F(LifecycleTest, InitInstallsTablesAndLaysOutTheCoreParts) {
    uint32_t registry_size_at_return_one = 0;
    ScopedFake return_one(gva::ReturnOne, [&] {
        // Sampled from inside the call, because by the time EngInit returns the registry has grown
        // to its full size.
        registry_size_at_return_one = load32(kModuleRegistry);
        answer_eax(1);
        ret();
    });
    EXPECT_EQ(init(), 1u);
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(load32(kGlobals + 0x150), kArena);
    EXPECT_EQ(load32(kGlobals + 0x140), 0x1B9950u) << "EngFreeListAlloc";
    EXPECT_EQ(load32(kGlobals + 0x144), 0x1B992Eu) << "EngFreeListFree";
    EXPECT_EQ(load32(kGlobals + 0x130), gva::CrtMalloc);
    EXPECT_EQ(load32(kGlobals + 0xF0), gva::CrtSprintf) << "string table";
    EXPECT_EQ(load32(kGlobals + 0xC4), 0x1AFA02u) << "file table";
    EXPECT_NE(load32(kExtEntryList), 0u);

    // The parts lie back to back in registration order, so each offset is the base plus the sizes
    // before it. The first eleven add up to 852, where ReturnOne must find the registry, and all
    // thirteen to 1036.
    const uint32_t sizes[13] = {8, 16, 0, 24, 4, 4, 4, 544, 100, 48, 100, 144, 40};
    uint32_t expected = kModuleRegistryBase;
    for (unsigned i = 0; i < 13; ++i) {
        EXPECT_EQ(kCoreModules[i].part_size, sizes[i]);
        EXPECT_EQ(call_guest(gva::EngGetModuleOffset, {kCoreModules[i].id}), expected) << i;
        if (i == 11) {
            EXPECT_EQ(registry_size_at_return_one, expected) << "ReturnOne between the 11th and 12th";
        }
        expected += sizes[i];
    }
    // The part of 0x40D has size 0, so the next module, 0x402, starts at the same offset, 24 bytes
    // past the base.
    EXPECT_EQ(call_guest(gva::EngGetModuleOffset, {0x40D}), call_guest(gva::EngGetModuleOffset, {0x402}));
    EXPECT_EQ(load32(kModuleRegistry), kModuleRegistryBase + 1036u);
    EXPECT_EQ(return_one.calls(), 1u);
    // An id that was never registered gives all ones, since 0 bytes into the registry would be a
    // legitimate answer for the first part.
    EXPECT_EQ(call_guest(gva::EngGetModuleOffset, {0x40C}), 0xFFFFFFFFu);
}

TEST_F(LifecycleTest, FlagsChooseTheHooksOnlyOnTheFirstInit) {
    // Flag 1 selects the plain hooks; the test above gets the free-list pair with flags 0.
    EXPECT_EQ(init(1), 1u);
    EXPECT_EQ(load32(kGlobals + 0x140), gva::EngPlainAllocHook);
    EXPECT_EQ(load32(kGlobals + 0x144), gva::EngPlainFreeHook);
    const uint32_t registry_size = load32(kModuleRegistry);
    // A second call with other flags changes nothing: the hooks serve live lists.
    EXPECT_EQ(call_guest(gva::EngInit, {0, 0, 1234}), 0u);
    EXPECT_EQ(load32(kGlobals + 0x140), gva::EngPlainAllocHook);
    EXPECT_EQ(load32(kGlobals + 0x144), gva::EngPlainFreeHook);
    EXPECT_EQ(load32(kGlobals + 0x150), kArena);
    EXPECT_EQ(load32(kModuleRegistry), registry_size);
    EXPECT_EQ(state(), 1u);
}

TEST_F(LifecycleTest, PlainHooksAllocateEveryEntrySeparately) {
    // init() is not called here and SetUp zeroed the function table, so the memory functions have
    // to be installed before a hook can allocate.
    call_guest(gva::EngSetMemoryFuncs, {0});
    const GuestVa list = kScratch + 0x400;
    // The word at offset 16 is the entry size the hook asks for; the list needs no other contents
    // here.
    store32(list + 16, 52);
    allocations().clear();
    const GuestVa e = call_guest(gva::EngPlainAllocHook, {list});
    EXPECT_NE(e, 0u);
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{52}));
    const uint32_t live = live_blocks();
    EXPECT_EQ(call_guest(gva::EngPlainFreeHook, {list, e}), list);
    EXPECT_EQ(live_blocks(), live - 1);
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngPlainAllocHook, {list}), 0u);
}

TEST_F(LifecycleTest, AFailedRegistrationFailsInitAndDestroysTheEntryList) {
    // Leaves 100 bytes for the parts. The first seven take 60 and the eighth wants 544, so
    // registration fails partway and what was already registered has to be rolled back.
    make_registry(kModuleRegistry, kModuleRegistryBase, kModuleRegistryBase + 100);
    EXPECT_EQ(init(), 0u);
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(load32(kExtEntryList), 0u);
    EXPECT_EQ(load32(kModuleRegistry), static_cast<uint32_t>(kModuleRegistryBase));
    EXPECT_EQ(load32(kGlobals + 0x130), gva::CrtMalloc) << "the tables stay installed";
}

TEST_F(LifecycleTest, FullCycleDrivesTheDeviceAndTheModules) {
    ASSERT_EQ(init(), 1u);
    std::vector<uint32_t> open_b;
    // Checks the addresses handed to the driver, then passes the command on to the default answer
    // so that the cycle can continue.
    driver_answer() = [&](uint32_t cmd, uint32_t a, uint32_t b, uint32_t c) {
        if (cmd == 4) {
            EXPECT_EQ(a, kGlobals + 0x10);
            EXPECT_EQ(b, kGlobals + 0x130);
        }
        if (cmd == 0) open_b.push_back(b);
        if (cmd == 11) {
            EXPECT_EQ(a, kGlobals + 0x48);
            EXPECT_EQ(c, 29u);
        }
        return driver_default(cmd, a, b, c);
    };
    EXPECT_EQ(call_guest(gva::EngDeviceOpen, {kOpenParameter}), 1u);
    EXPECT_EQ(events(), (std::vector<std::string>{"cmd:4", "cmd:0", "cmd:11"}));
    EXPECT_EQ(open_b, (std::vector<uint32_t>{kOpenParameter}));
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(open_count(), 1u);
    // The fourteen description words take 56 bytes and end where the function table begins, since
    // 0x10 + 56 = 0x48. Index 28 below is the last of its 29 entries.
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(load32(kGlobals + 0x10 + 4 * i), load32(kDriverDescription + 4 * i));
    EXPECT_EQ(load32(kGlobals + 0x48 + 4 * 28), kDriverFuncBase + 4 * 28);

    events().clear();
    EXPECT_EQ(call_guest(gva::EngDeviceStart, {}), 1u);
    // A second gamma follows the last module open, apart from the one opens_in_order() already
    // contains. Command 17 is sent after all of that.
    EXPECT_EQ(events(), cat(std::vector<std::string>{"cmd:2"}, opens_in_order(),
                            std::vector<std::string>{"gamma", "cmd:17"}));
    EXPECT_EQ(state(), 3u);
    EXPECT_EQ(load32(0x3BD884), static_cast<uint32_t>(kModuleRegistryBase)) << "the real error module opened";
    EXPECT_EQ(pending_error(), kNoError);

    events().clear();
    EXPECT_EQ(call_guest(gva::EngDeviceStop, {}), 1u);
    // Stop mirrors start: the modules close in reverse while the device still runs, and command 3
    // comes last.
    EXPECT_EQ(events(), cat(std::vector<std::string>{"cmd:18"}, closes_in_reverse(), std::vector<std::string>{"cmd:3"}));
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(open_count(), 1u);
    EXPECT_EQ(call_guest(gva::EngTerm, {}), 0u) << "a device is open";
    EXPECT_EQ(state(), 2u);

    events().clear();
    EXPECT_EQ(call_guest(gva::EngDeviceClose, {}), 1u);
    EXPECT_EQ(events(), (std::vector<std::string>{"cmd:1"}));
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(open_count(), 0u);

    EXPECT_EQ(call_guest(gva::EngTerm, {}), 1u);
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(load32(kExtEntryList), 0u);
    EXPECT_EQ(load32(kModuleRegistry), static_cast<uint32_t>(kModuleRegistryBase));
    EXPECT_EQ(call_guest(gva::EngGetModuleOffset, {0x40F}), 0xFFFFFFFFu);
    // Term has set the registry back to its base, so the second init lays the same parts out from
    // the beginning.
    EXPECT_EQ(init(), 1u) << "the engine comes up again";
}

TEST_F(LifecycleTest, OpenRefusals) {
    EXPECT_EQ(call_guest(gva::EngDeviceOpen, {kOpenParameter}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000001}));
    ASSERT_EQ(init(), 1u);
    // A null parameter is turned down before any command is sent.
    EXPECT_EQ(call_guest(gva::EngDeviceOpen, {0}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000016}));
    EXPECT_TRUE(events().empty()) << "the driver is not asked";

    // Command 4 still succeeds and command 0 is refused, so command 11 is not sent and the state
    // stays at 1 with no device counted as open.
    driver_answer() = [](uint32_t cmd, uint32_t a, uint32_t b, uint32_t c) {
        return cmd == 0 ? 0 : driver_default(cmd, a, b, c);
    };
    EXPECT_EQ(call_guest(gva::EngDeviceOpen, {kOpenParameter}), 0u);
    EXPECT_EQ(events(), (std::vector<std::string>{"cmd:4", "cmd:0"}));
    EXPECT_EQ(take_error(), (EngError{1, 24}));
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(open_count(), 0u);
}

TEST_F(LifecycleTest, AFailingModuleOpenClosesTheOpenedOnesAndStopsTheDevice) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(call_guest(gva::EngDeviceOpen, {kOpenParameter}), 1u);
    // The fourth module fails. Its open is recorded but it gets no close; the three before it are
    // closed in reverse, and command 3 then stops the device. The state falls back to 2, so the
    // device remains open.
    failing_opens().insert(kCoreModules[3].open);  // the matrix module
    events().clear();
    EXPECT_EQ(call_guest(gva::EngDeviceStart, {}), 0u);
    EXPECT_EQ(events(), (std::vector<std::string>{"cmd:2", "open:40F", "open:401", "open:40D", "open:402", "close:40D",
                                                  "close:401", "close:40F", "cmd:3"}));
    EXPECT_EQ(state(), 2u);
}

TEST_F(LifecycleTest, RegistrationAfterOpenIsRefusedAndNotOpened) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(call_guest(gva::EngDeviceOpen, {kOpenParameter}), 1u);
    // Stands in for the open callback, so a refused registration that was kept anyway would show
    // up as a call during start.
    ScopedFake late_open(0x1C7200, [] {
        answer_eax(stack_arg32(0));
        ret();
    });
    EXPECT_EQ(call_guest(gva::EngRegisterModule, {16, 0x10C, 0x1C7200, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000017}));
    EXPECT_EQ(call_guest(gva::EngDeviceStart, {}), 1u);
    EXPECT_EQ(late_open.calls(), 0u);
}

TEST_F(LifecycleTest, StartRefusedByTheDriverOpensNothing) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(call_guest(gva::EngDeviceOpen, {kOpenParameter}), 1u);
    // With command 2 refused no module has been opened, so there is nothing to close and no
    // command 3 follows.
    driver_answer() = [](uint32_t cmd, uint32_t a, uint32_t b, uint32_t c) {
        return cmd == 2 ? 0 : driver_default(cmd, a, b, c);
    };
    events().clear();
    EXPECT_EQ(call_guest(gva::EngDeviceStart, {}), 0u);
    EXPECT_EQ(events(), (std::vector<std::string>{"cmd:2"}));
    EXPECT_EQ(state(), 2u);
}

TEST_F(LifecycleTest, VersionAndOpenCount) {
    EXPECT_EQ(call_guest(gva::EngGetVersion, {}), 0x32000u);
    // Written straight into the word, as the open and close calls in these tests take the count no
    // higher than 1.
    store32(kOpenDeviceCount, 3);
    EXPECT_EQ(open_count(), 3u);
}
}  // namespace
