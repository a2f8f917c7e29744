#include "tests/title/input/input_fixture.h"

#include <cmath>

#include "tests/support/guest_window.h"
#include "title/console/usb/usb_names.h"

GUEST_EXTERN(hook_trace_pad_query, 0x22A1DB)

namespace {
// A library fake: logs the call with its arguments, runs the answer, pops its own arguments.
template <typename F>
std::unique_ptr<ScopedFake> library_fake(PadModel* m, GuestVa va, const char* what, unsigned args, F answer) {
    return std::make_unique<ScopedFake>(va, [m, what, args, answer] {
        PadModel::Call c{what, {}};
        for (unsigned i = 0; i < args && i < 4; ++i) c.arg[i] = load32(cpu.esp + 4 + 4 * i);
        m->calls.push_back(c);
        answer_eax(answer(c));
        ret(4 * args);
    });
}
}  // namespace

PadModel::PadModel() {
    fakes_.push_back(library_fake(this, gva::UsbStartup, "startup", 2, [](const Call&) { return 0u; }));
    fakes_.push_back(library_fake(this, gva::UsbGetDeviceMask, "mask", 1, [this](const Call&) {
        uint32_t mask = 0;
        for (unsigned n = 0; n < 4; ++n)
            if (port[n].present) mask |= 1u << n;
        return mask;
    }));
    fakes_.push_back(library_fake(this, gva::UsbGetDeviceChanges, "changes", 3, [this](const Call& c) {
        store32(c.arg[1], insertions);
        store32(c.arg[2], removals);
        insertions = removals = 0;
        return 1u;
    }));
    fakes_.push_back(library_fake(this, gva::UsbOpen, "open", 4, [this](const Call& c) {
        const unsigned n = c.arg[1];
        if (n > 3 || port[n].fail_open) return 0u;
        return handle[n] = next_handle_++;
    }));
    fakes_.push_back(library_fake(this, gva::UsbClose, "close", 1, [](const Call&) { return 0u; }));
    fakes_.push_back(library_fake(this, gva::UsbGetCapabilities, "caps", 2, [this](const Call& c) {
        for (unsigned n = 0; n < 4; ++n)
            if (handle[n] == c.arg[0]) store8(c.arg[1], port[n].subtype);
        return 0u;
    }));
    fakes_.push_back(library_fake(this, gva::UsbSetFeedback, "feedback", 2, [this](const Call& c) {
        feedback.push_back({c.arg[0], load16(c.arg[1] + 66), load16(c.arg[1] + 68)});
        if (hold_feedback) store32(c.arg[1], pad::kFeedbackPending);
        return 0u;
    }));
    fakes_.push_back(library_fake(this, gva::hook_trace_pad_query, "state", 2, [this](const Call& c) {
        for (unsigned n = 0; n < 4; ++n) {
            if (handle[n] != c.arg[0]) continue;
            const Port& p = port[n];
            store32(c.arg[1], 1);
            store16(c.arg[1] + 4, p.buttons);
            for (unsigned i = 0; i < 8; ++i) store8(c.arg[1] + 6 + i, p.analog[i]);
            for (unsigned i = 0; i < 4; ++i) store16(c.arg[1] + 14 + 2 * i, static_cast<uint16_t>(p.axes[i]));
        }
        return 0u;
    }));
}

std::vector<std::string> PadModel::names() const {
    std::vector<std::string> v;
    for (const Call& c : calls) v.push_back(c.what);
    return v;
}

void InputTest::SetUp() {
    test_guest_window();
    guest_cpu_reset();
    test_guest_clear(kInputStackTop - 0x10000, 0x10000);
    test_guest_clear(pad::kRecords, 4 * pad::kRecordSize + 4);
    test_guest_clear(pad::kDeviceBlocks, 4 * pad::kDeviceBlockSize);
    test_guest_clear(kPatternArea, 0x1000);
    cpu.esp = kInputStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
    store32(pad::kInputFlags, 0);

    guest_store<float>(0x23120C, kStickBias);
    guest_store<double>(0x231200, kStickDivisor);
    guest_store<double>(0x2311F8, kStickOffset);
    guest_store<float>(0x231208, kStickFloatDiv);
    guest_store<float>(0x2311D8, 0.0f);
    guest_store<float>(0x2311F4, kStickCentre);
    guest_store<float>(0x2311F0, kAngleBase);
    guest_store<float>(0x2311EC, kAngleMirror);
    // Stick pairs: the d-pad axes first, then the left stick.
    const uint8_t pairs[] = {21, 22, 26, 27, 255, 255};
    for (unsigned i = 0; i < sizeof pairs; ++i) store8(pad::kStickPairList + i, pairs[i]);
    for (unsigned i = 0; i < 5; ++i) store32(0x1C3AD + 4 * i, kRumbleHandlers[i]);
}
