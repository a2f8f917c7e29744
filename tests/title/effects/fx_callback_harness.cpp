#include "tests/title/effects/fx_callback_harness.h"

#include <algorithm>
#include <utility>

#include "tests/support/guest_window.h"

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;
using fx_test::FxRun;

std::ostream& fx_test::operator<<(std::ostream& os, const FxRun& r) {
    return os << r.name << " 0x" << std::hex << r.record << std::dec << " age " << r.age << " step " << r.step;
}

void FxCallbackTest::TearDown() {
    while (!watched_.empty()) watched_.pop_back();
    EffectsTest::TearDown();
}

void FxCallbackTest::watch(GuestVa va, unsigned args, std::vector<unsigned> vectors, Answer answer, bool pass_on) {
    // The slot of the routine that stood at va is filled once the fake stands there.
    auto previous = std::make_shared<GuestFn>(nullptr);
    watched_.push_back(std::make_unique<ScopedFake>(va, [this, va, args, vectors, answer, pass_on, previous] {
        FxCall c{va, load32(cpu.esp), {}, {}};
        for (unsigned i = 0; i < args; ++i) c.args.push_back(load32(cpu.esp + 4 + 4 * i));
        for (unsigned i : vectors) c.vecs.push_back(get_vec(load32(cpu.esp + 4 + 4 * i)));
        calls_.push_back(c);
        if (pass_on) {
            if (*previous) (*previous)();
            else ret();
            return;
        }
        cpu.eax = 0;
        if (answer) answer(c);
        ret();
    }));
    *previous = watched_.back()->previous();
}

void FxCallbackTest::record(GuestVa va, unsigned args, Answer answer, std::initializer_list<unsigned> vectors) {
    watch(va, args, vectors, std::move(answer), false);
}

void FxCallbackTest::script(GuestVa va, unsigned args, std::vector<uint32_t> eax) {
    auto n = std::make_shared<size_t>(0);
    record(va, args, [eax = std::move(eax), n](const FxCall&) {
        if (!eax.empty()) cpu.eax = eax[std::min((*n)++, eax.size() - 1)];
    });
}

void FxCallbackTest::script_f(GuestVa va, unsigned args, std::vector<double> st0) {
    auto n = std::make_shared<size_t>(0);
    record(va, args, [st0 = std::move(st0), n](const FxCall&) {
        fld(st0.empty() ? 0.0 : st0[std::min((*n)++, st0.size() - 1)]);
    });
}

void FxCallbackTest::record_through(GuestVa va, unsigned args, std::initializer_list<unsigned> vectors) {
    watch(va, args, vectors, {}, true);
}

std::vector<FxCall> FxCallbackTest::calls_of(GuestVa va) const {
    std::vector<FxCall> out;
    for (const FxCall& c : calls_)
        if (c.va == va) out.push_back(c);
    return out;
}

std::vector<GuestVa> FxCallbackTest::order() const {
    std::vector<GuestVa> out;
    for (const FxCall& c : calls_) out.push_back(c.va);
    return out;
}

GuestVa FxCallbackTest::callback(std::string name, std::function<void(GuestVa record)> body) {
    return routine([this, name = std::move(name), body = std::move(body)] {
        const GuestVa record = load32(cpu.esp + 4);
        const GuestVa group = load32(kCurrentGroup);
        runs_.push_back({name, record, load_s16(record + kChildAge), group != 0 ? load32(group + kGroupTicks) : 0});
        if (body) body(record);
        ret();
    });
}

GuestVa FxCallbackTest::child(GuestVa group, uint8_t kind, int16_t age) {
    store32(kCurrentGroup, group);
    const GuestVa c = call_guest(gva::TakePoolObjectOrSteal, {});
    EXPECT_NE(c, 0u);
    if (c == 0) return 0;
    test_guest_clear(c, kChildNext);
    store8(c + kChildKind, kind);
    store16(c + kChildAge, static_cast<uint16_t>(age));
    return c;
}
