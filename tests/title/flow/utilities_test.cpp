#include <cmath>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/random/random_names.h"
#include "title/flow/flow_names.h"

namespace {
class UtilitiesTest : public FlowTest {};

TEST_F(UtilitiesTest, GameStateIsTheWordAsItStands) {
    store32(0x294268, 0xFFFFFFF0);
    EXPECT_EQ(call_guest(gva::GetGameState, {}), 0xFFFFFFF0u);
}

TEST_F(UtilitiesTest, RandomBelowDrawsOnceForEveryNonZeroBound) {
    uint32_t next = 0xFFFFFFFF;
    ScopedFake generator(gva::EngRandomNext, [&] {
        answer_eax(next);
        next -= 0x10001;
        ret();
    });
    const struct {
        uint32_t n, expect;
        unsigned draws;
    } cases[] = {
        {0, 0, 0},                    // no draw, no division
        {1, 0, 1},                    // still advances the generator
        {0xFFFFFFFF, 0xFFFEFFFE, 1},  // unsigned: (0xFFFFFFFF - 0x10001) mod n
        {10, (0xFFFFFFFFu - 2 * 0x10001u) % 10, 1},
    };
    unsigned draws = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(call_guest(gva::RandomBelow, {c.n}), c.expect) << c.n;
        draws += c.draws;
        EXPECT_EQ(generator.calls(), draws) << c.n;
    }
}

// The run-time's sqrt as the x87 computes it: rounded by the precision control.
TEST_F(UtilitiesTest, SqrtFReturnsTheRunTimeResultUnrounded) {
    ScopedFake crt_sqrt(gva::CrtSqrt, [] {
        fld_f64(cpu.esp + 4);
        fsqrt();
        ret();
    });
    const float x = 2.0f;
    for (uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        const double r = call_guest_f(gva::SqrtF, {f32_bits(x)});
        EXPECT_EQ(r, pc == kPcSingle ? static_cast<double>(std::sqrt(x)) : std::sqrt(2.0)) << pc;
        EXPECT_EQ(loadf32(kFlowStackTop - 16), std::sqrt(x));  // the float local: argument, return, saved ebp above it
    }
    cpu.x87_control = kPcDouble;
    EXPECT_TRUE(std::isnan(call_guest_f(gva::SqrtF, {f32_bits(-1.0f)})));
}

// Formats of a text longer than the buffers; the words above a buffer stay as they were.
TEST_F(UtilitiesTest, DebugPrintsStayInsideTheirBuffers) {
    const GuestVa format = kScratch, long_format = kScratch + 0x100, text = kScratch + 0x80;
    put_text(format, "%s|%d");
    put_text(long_format, std::string(3000, 'x') + "%s%d");
    put_text(text, "short");
    ScopedFake output(gva::EmptyStub, [] { ret(); });
    const struct {
        GuestVa routine;
        std::initializer_list<uint32_t> args;
        uint32_t buffer;  // bytes
        bool outputs;
    } cases[] = {
        {gva::DebugFormat, {long_format, text, 5}, 516, false},
        {gva::DebugPrintf, {long_format, text, 5}, 1028, true},
        {gva::DebugAssert, {0, long_format, text, 5}, 1028, true},
        {gva::DebugAssert, {1, long_format, text, 5}, 0, false},
    };
    unsigned outputs = 0;
    for (const auto& c : cases) {
        // The frame: arguments, return address, saved ebp, the buffer right below it.
        const GuestVa ebp = kFlowStackTop - 4 * static_cast<uint32_t>(c.args.size()) - 8;
        for (GuestVa a = ebp - 0x500; a < kFlowStackTop; a += 4) store32(a, 0xA5A5A5A5);
        const uint32_t eax = call_guest(c.routine, c.args);
        if (c.routine == gva::DebugFormat) {
            EXPECT_EQ(eax, 1u);
        }
        if (c.outputs) ++outputs;
        EXPECT_EQ(output.calls(), outputs);
        if (c.buffer == 0) {
            EXPECT_EQ(load32(ebp - 4), 0xA5A5A5A5u);
            continue;
        }
        const GuestVa buffer = ebp - c.buffer;
        EXPECT_EQ(text_at(buffer), std::string(c.buffer - 1, 'x'));
        if (c.outputs) {
            EXPECT_EQ(load32(ebp - c.buffer - 8), buffer);  // the debug output's argument
        }
        // Above the buffer: the return address and the arguments, unchanged (call_guest checks
        // the saved ebp).
        EXPECT_EQ(load32(ebp + 4), kTestReturn);
        for (uint32_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(load32(ebp + 8 + 4 * i), c.args.begin()[i]);
    }
    call_guest(gva::DebugPrintf, {format, text, 0xFFFFFFFF});
    EXPECT_EQ(text_at(kFlowStackTop - 12 - 8 - 1028), "short|-1");
}

bool g_condition_false = false;

void assert_exit_child() {
    test_guest_window();
    guest_cpu_reset();
    cpu.esp = kFlowStackTop;
    // An exit under a true condition would end the child with 99.
    ScopedFake exit_fake(gva::CrtExit, [] { _exit(g_condition_false ? static_cast<int>(load32(cpu.esp + 4)) : 99); });
    ScopedFake output(gva::EmptyStub, [] { ret(); });
    put_text(kScratch, "assert");
    call_guest(gva::DebugAssertExit, {1, kScratch});
    g_condition_false = true;
    call_guest(gva::DebugAssertExit, {0, kScratch});
}

TEST_F(UtilitiesTest, DebugAssertExitEndsTheTitleWithCodeOne) {
    const ChildResult r = run_in_child(assert_exit_child);
    EXPECT_TRUE(r.exited(1)) << r.status << r.output;
}
}  // namespace
