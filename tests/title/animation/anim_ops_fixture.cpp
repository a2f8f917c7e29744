/*
 * Prepares one controller and lets a test run a single opcode handler on its channel 0. SetUp
 * writes and loads the set and its bank, then points the set's code at kCode; op turns words into
 * bytes for op_bytes, which stores them there, rewinds the channel and calls the handler.
 */
#include "tests/title/animation/anim_ops_fixture.h"

#include "tests/support/guest_window.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/app_shell_names.h"

using namespace anim;
using namespace anim_test;

void AnimOpsTest::SetUp() {
    AnimScriptTest::SetUp();
    storef32(kLowest, 0.0f);
    storef32(kDivisor, 2.0f);
    storef32(kTolerance, -1.0f);
    test_guest_clear(kCode, 0x100);
    test_guest_clear(kOwner, 0x400);
    SetWriter w;
    w.script().op(kOpStop);
    w.anims = {"a30", "a31", "a61", "a1", "none"};
    w.parts = {{0xFFFF, "root"}};
    write_set("ops.asd", w);
    c = create("ops.asd");
    ASSERT_NE(c, 0u);
    ch = channel(c, 0);
    Ani3Writer bank;
    // The bank gets four of the five names, leaving the last one without an animation.
    for (int i = 0; i < 4; ++i) bank.anims.push_back({w.anims[i], kFrames[i], {}});
    write_file("ops.can", bank.bytes());
    ASSERT_EQ(call(gva::AnimBankLoad, {text("ops.can")}), 1u);
    for (int i = 0; i < 5; ++i) ids_[i] = call(gva::AnimSetGetAnimId, {kSets, static_cast<uint32_t>(i)});
    store32(c + kCtlOwner, kOwner);
    store32(kSets + kSetCode, kCode);
    store32(ch + kChAnim, anim(kA30));
    // Once the scripted draws run out, rand yields 0, and the call is still counted.
    op_fakes.push_back(std::make_unique<ScopedFake>(gva::CrtRand, [this] {
        ++rand_calls;
        answer_eax(draws.empty() ? 0 : draws.front());
        if (!draws.empty()) draws.pop_front();
        ret();
    }));
    // The rate is read at each call, so a test can change it midway.
    op_fakes.push_back(std::make_unique<ScopedFake>(gva::GetVideoRefreshRate, [this] {
        answer_eax(rate);
        ret();
    }));
}

uint32_t AnimOpsTest::op_bytes(GuestVa handler, const std::vector<uint8_t>& operands) {
    for (size_t i = 0; i < operands.size(); ++i) store8(kCode + static_cast<GuestVa>(i), operands[i]);
    store32(ch + kChPosition, 0);
    return call(handler, {c, kSets, ch});
}

uint32_t AnimOpsTest::op(GuestVa handler, const std::vector<uint16_t>& operands) {
    std::vector<uint8_t> bytes;
    for (uint16_t v : operands) {
        // Low byte first, the guest's order.
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    return op_bytes(handler, bytes);
}
