/*
 * Checks the engine's file-function table and the routines that forward to device entries in the
 * global area. The tests store the address of a fake in a slot and call the guest routine, and the
 * fake records what reached it and supplies the answer. Return addresses are compared too, which
 * ties each call to its exact place in the guest code.
 */
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace engine_test;

GUEST_EXTERN(EngFileFuncsSetDefaults, 0x1AF98A)
GUEST_EXTERN(EngFileExists, 0x1AFA02)
GUEST_EXTERN(EngDraw2DLine, 0x1AFACA)
GUEST_EXTERN(EngDraw2DTriangle, 0x1AFAE8)
GUEST_EXTERN(EngDraw2DPrimitive, 0x1AFB0A)

namespace {
constexpr GuestVa kFileFuncs = kGlobals + 0xC4;
constexpr GuestVa kOpen = 0x1C7300, kClose = 0x1C7304, kDevice = 0x1C7308;
constexpr GuestVa kName = kScratch + 0x600;

using FileFuncsTest = EngineTest;

TEST_F(FileFuncsTest, DefaultsInSlotOrder) {
    // The filler makes a slot that the routine fails to write show up in the comparison.
    for (uint32_t i = 0; i < 11; ++i) store32(kFileFuncs + 4 * i, 0xBAD);
    EXPECT_EQ(call_guest(gva::EngFileFuncsSetDefaults, {}), 1u);
    const GuestVa expected[11] = {0x1AFA02,      gva::CrtFopen,  gva::CrtFclose, gva::CrtFread,
                                  gva::CrtFwrite, gva::CrtFgets, gva::CrtFputs,  gva::CrtFeof,
                                  gva::CrtFseek,  gva::CrtFflush, gva::CrtFtell};
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(load32(kFileFuncs + 4 * i), expected[i]) << "slot " << i;
    EXPECT_EQ(expected[10], 0x1DD5A5u);
    EXPECT_EQ(call_guest(gva::EngGetFileFuncs, {}), kFileFuncs);
}

TEST_F(FileFuncsTest, FileExistsOpensAndClosesThroughTheReplacedSlots) {
    GuestVa handle = 0;
    std::vector<uint32_t> closed;
    // The fake captures handle by reference, so the test changes the outcome of the open by
    // assigning to it between calls.
    ScopedFake open(kOpen, [&] {
        EXPECT_EQ(stack_arg32(0), kName);
        EXPECT_EQ(stack_arg32(1), 0x3348D0u) << "the title's mode string";
        // On entry the top of the stack holds the return address, below the arguments.
        EXPECT_EQ(load32(cpu.esp), 0x1AFA17u);
        answer_eax(handle);
        ret();
    });
    ScopedFake close(kClose, [&] {
        closed.push_back(stack_arg32(0));
        answer_eax(0xFFFFFFFF);  // ignored
        ret();
    });
    // Setting the defaults writes all eleven slots, so it has to come before the two fakes are
    // stored in slots 1 and 2.
    call_guest(gva::EngFileFuncsSetDefaults, {});
    store32(kFileFuncs + 4, kOpen);
    store32(kFileFuncs + 8, kClose);
    handle = 0x00A0B0C0;
    EXPECT_EQ(call_guest(gva::EngFileExists, {kName}), 1u) << "exactly 1, not the handle";
    EXPECT_EQ(closed, (std::vector<uint32_t>{0x00A0B0C0}));
    handle = 0;
    closed.clear();
    EXPECT_EQ(call_guest(gva::EngFileExists, {kName}), 0u);
    // An open that answered 0 left no handle, so close must not be called.
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(FileFuncsTest, SetRenderStateNeedsAnOpenViewUpdate) {
    std::vector<uint32_t> seen;
    uint32_t answer = 0;
    ScopedFake device(kDevice, [&] {
        seen = {stack_arg32(0), stack_arg32(1), load32(cpu.esp)};
        answer_eax(answer);
        ret();
    });
    store32(kGlobals + 0x20, kDevice);
    // SetUp cleared the first word of the globals, so no view update is open. The call is refused
    // with an error before the device entry is reached.
    EXPECT_EQ(call_guest(gva::EngSetRenderState, {10, 2}), 0u);
    EXPECT_EQ(device.calls(), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 0x10}));

    store32(kGlobals, kScratch + 0x700);  // a view update is open
    // An answer of 0 from the device comes back unchanged like 77, and unlike the refusal above it
    // leaves no error.
    for (uint32_t a : {0u, 77u}) {
        answer = a;
        EXPECT_EQ(call_guest(gva::EngSetRenderState, {10, 2}), a);
        EXPECT_EQ(seen, (std::vector<uint32_t>{10, 2, 0x1AFAAD}));
    }
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(FileFuncsTest, ForwardingWrappersPassEveryArgumentToTheEntryReadAtTheCall) {
    const struct {
        GuestVa routine, slot;
        unsigned args;
        GuestVa return_va;
    } cases[] = {
        {gva::EngGetRenderState, kGlobals + 0x24, 2, 0x1AFAC5},
        {gva::EngDraw2DLine, kGlobals + 0x28, 4, 0x1AFAE3},
        {gva::EngDraw2DTriangle, kGlobals + 0x2C, 5, 0x1AFB05},
        {gva::EngDraw2DPrimitive, kGlobals + 0x30, 3, 0x1AFB1F},
        {gva::EngDraw2DIndexedPrimitive, kGlobals + 0x34, 5, 0x1AFB49},
    };
    std::vector<uint32_t> seen;
    unsigned count = 0;
    ScopedFake device(kDevice, [&] {
        seen.assign({load32(cpu.esp)});
        for (unsigned i = 0; i < count; ++i) seen.push_back(stack_arg32(i));
        answer_eax(0x600D);
        ret();
    });
    for (const auto& c : cases) {
        store32(c.slot, kDevice);
        // Tells the shared fake how many stack words belong to this call; beyond them it would
        // record unrelated stack contents.
        count = c.args;
        uint32_t r = 0;
        // The length of a braced argument list is fixed when compiling, so each argument count
        // needs a call of its own.
        switch (c.args) {
            case 2: r = call_guest(c.routine, {11, 12}); break;
            case 3: r = call_guest(c.routine, {11, 12, 13}); break;
            case 4: r = call_guest(c.routine, {11, 12, 13, 14}); break;
            default: r = call_guest(c.routine, {11, 12, 13, 14, 15}); break;
        }
        EXPECT_EQ(r, 0x600Du) << std::hex << c.routine;
        std::vector<uint32_t> expected = {c.return_va};
        // For the routine with three arguments this gives 0x1AFB1F, 11, 12, 13.
        for (unsigned i = 0; i < c.args; ++i) expected.push_back(11 + i);
        EXPECT_EQ(seen, expected) << std::hex << c.routine;
    }
    EXPECT_EQ(device.calls(), 5u);
    // Not open: the unresolved call answers 0.
    store32(kGlobals + 0x24, 0);
    EXPECT_EQ(call_guest(gva::EngGetRenderState, {1, 2}), 0u);
}

TEST_F(FileFuncsTest, ScreenDepthsOnTheX87Stack) {
    guest_store<float>(kGlobals + 0x18, 0.1f);
    guest_store<float>(kGlobals + 0x1C, 1e30f);
    // Widening a float to double is exact, so equality is the right test; the double 0.1 is a
    // different number from 0.1f and would not match.
    EXPECT_EQ(call_guest_f(gva::EngGetNearScreenZ, {}), static_cast<double>(0.1f));
    EXPECT_EQ(call_guest_f(gva::EngGetFarScreenZ, {}), static_cast<double>(1e30f));
}
}  // namespace
