/*
 * Builds the guest-side state that the effect program tests run on and calls the guest
 * interpreters directly. A test writes and loads a group, takes particles into it, then runs kind
 * 1's program on one of them. The group, particle and run helpers each set the current-group
 * global again, so a test may switch between several groups.
 */
#include "tests/title/effects/effect_program_fixture.h"

#include <string>

#include "tests/support/guest_window.h"

#include "title/console/crt/crt_names.h"

using namespace effects;
using namespace effects_test;
using namespace program_test;

void EffectProgramTest::SetUp() {
    EffectFilesTest::SetUp();
    for (uint32_t i = 0; i < 4; ++i) store32(kSizeAgeCases + 4 * i, kCaseTable[i]);
}

GuestVa EffectProgramTest::group(std::vector<effect_file::Command> program, uint16_t period, uint16_t lifetime,
                                 bool reverse, int extra_kinds) {
    effect_file::EffectFile f;
    f.kinds.resize(2 + static_cast<size_t>(extra_kinds));
    f.kinds[1].program = std::move(program);
    f.kinds[1].period = period;
    f.kinds[1].lifetime = lifetime;
    // The counter gives each file its own name, so one test can load several groups.
    const std::string name = "program" + std::to_string(files++);
    write_file(name, f);
    const GuestVa g = load(name);
    EXPECT_NE(g, 0u);
    const GuestVa kind = reverse ? gva::ReverseKindProgram : gva::KindProgram;
    for (size_t k = 0; k < f.kinds.size(); ++k) put_kind_table(kDefaultKindFuncs + kKindFuncBytes * k, {{kind, kind}});
    store32(kCurrentGroup, g);
    return g;
}

GuestVa EffectProgramTest::particle(GuestVa g, uint8_t kind, const Vec3& pos, const Vec3& vel, int16_t age) {
    const GuestVa tmpl = effects_test::kScratch + 0xF100;
    test_guest_clear(tmpl, kChildBytes);
    put_vec(tmpl + kChildPos, pos);
    put_vec(tmpl + kChildVel, vel);
    store32(kCurrentGroup, g);
    call_guest_v(gva::TakePoolObject, {tmpl, kind});
    // Relies on the pool call linking the new particle at the head of the group's chain.
    const GuestVa c = load32(g + kGroupFirst);
    store16(c + kChildAge, static_cast<uint16_t>(age));
    return c;
}

GuestVa EffectProgramTest::command(GuestVa g, uint32_t j, uint8_t kind) {
    const GuestVa entry = load32(load32(g + kGroupDef) + kDefKinds) + kKindBytes * kind;
    // The program starts with 16-bit offsets, each counted in halfwords from its own address:
    // entry 1 holding 5 gives program + 2 + 10.
    const GuestVa word = load32(entry + kKindProgram) + 2 * j;
    return word + 2 * load16(word);
}

uint32_t EffectProgramTest::run(GuestVa g, GuestVa obj, bool reverse) {
    // Kind 1's entry is used whatever the particle's kind; calling the interpreter directly skips
    // the period and lifetime checks.
    const GuestVa entry = load32(load32(g + kGroupDef) + kDefKinds) + kKindBytes;
    store32(kCurrentGroup, g);
    return call_guest(reverse ? gva::RunEffectProgramReverse : gva::RunEffectProgram,
                      {obj, load32(entry + kKindProgram), load16(entry + kKindCount)});
}

void EffectProgramTest::fake_rand(std::vector<uint32_t> values) {
    // The call counter is not reset here, so a test that installs a second fake must zero it
    // first.
    rand_values = std::move(values);
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::CrtRand, [this] {
        answer_eax(rand_calls < rand_values.size() ? rand_values[rand_calls] : 0);
        ++rand_calls;
        ret();
    }));
}

unsigned EffectProgramTest::draws_since(uint32_t from) {
    // Replays the generator, wrapping at 32 bits, until it meets the current seed: from 0, a seed
    // of 12345 is one draw.
    for (unsigned n = 0; n < 100000; ++n, from = from * 1103515245u + 12345u)
        if (from == load32(kSeed)) return n;
    // No match within 100000 steps yields a count no test expects.
    return ~0u;
}
