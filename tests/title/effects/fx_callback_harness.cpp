/*
 * Runs guest effect routines under observation, by placing fakes at their addresses that log each
 * call and then either answer from the test or pass on to the routine that stood there before.
 * watch() is the core of it: record(), script(), script_f() and record_through() choose an answer
 * or pass-on for it, and calls_ gathers the log in call order. Particle callbacks log separately
 * into runs_ through logged(). The remaining helpers build guest groups, records and tables with
 * recognisable contents, then read records or slices of the log back. Install the fakes before
 * running the code under test, since calls made earlier leave no entry.
 */
#include "tests/title/effects/fx_callback_harness.h"

#include <algorithm>
#include <utility>

#include "tests/support/guest_window.h"

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;
using fx_test::FxRun;

std::ostream& fx_test::operator<<(std::ostream& os, const FxRun& r) {
    // The hex flag stays set on a stream, so it is switched back to decimal before the age and
    // step are printed.
    return os << r.name << " 0x" << std::hex << r.record << std::dec << " age " << r.age << " step " << r.step;
}

// Takes the fakes off newest first. If one address was watched twice, the later fake holds the
// earlier one as its previous routine, so it has to go before it.
void FxCallbackTest::TearDown() {
    while (!watched_.empty()) watched_.pop_back();
    EffectsTest::TearDown();
}

void FxCallbackTest::watch(GuestVa va, unsigned args, std::vector<unsigned> vectors, Answer answer, bool pass_on) {
    // The slot of the routine that stood at va is filled once the fake stands there.
    auto previous = std::make_shared<GuestFn>(nullptr);
    // The lambda must exist before the ScopedFake that knows the previous routine. It therefore
    // captures a shared, still empty slot, which the last line of watch() fills.
    watched_.push_back(std::make_unique<ScopedFake>(va, [this, va, args, vectors, answer, pass_on, previous] {
        FxCall c{va, load32(cpu.esp), {}, {}, {}};
        // On entry the word at esp is the return address, so argument i lies at esp + 4 + 4 * i;
        // argument 2, for example, is at esp + 12.
        for (unsigned i = 0; i < args; ++i) c.args.push_back(load32(cpu.esp + 4 + 4 * i));
        // Each entry of vectors is the index of an argument that points to a vector. The contents
        // are copied now, before a passed-on routine or the caller can change them.
        for (unsigned i : vectors) c.vecs.push_back(get_vec(load32(cpu.esp + 4 + 4 * i)));
        if (va == gva::TakePoolObject || va == gva::TakePoolObjectEx || va == gva::TakePoolObjects ||
            va == gva::TakePoolObjectsEx) {
            // The first argument of these four routines points to a record, which is copied whole
            // because the caller may reuse that memory after the call.
            for (uint32_t w = 0; w < kChildBytes; w += 4) c.snapshot.push_back(load32(load32(cpu.esp + 4) + w));
        }
        // Logged before the routine runs, so calls it makes to other watched addresses appear
        // after it in calls_.
        calls_.push_back(c);
        if (pass_on) {
            // The previous routine does its own return; ret() is needed only when there is none.
            // Doing both would pop the stack twice.
            if (*previous) (*previous)();
            else ret();
            return;
        }
        // Zero is the default result. It is set before the answer runs, so that an answer can
        // replace it.
        answer_eax(0);
        if (answer) answer(c);
        ret();
    }));
    *previous = watched_.back()->previous();
}

void FxCallbackTest::record(GuestVa va, unsigned args, Answer answer, std::initializer_list<unsigned> vectors) {
    watch(va, args, vectors, std::move(answer), false);
}

void FxCallbackTest::script(GuestVa va, unsigned args, std::vector<uint32_t> eax) {
    // The counter is shared because the lambda is const and its copies must advance one common
    // position.
    auto n = std::make_shared<size_t>(0);
    record(va, args, [eax = std::move(eax), n](const FxCall&) {
        // Hands out the values in order and then repeats the last: {5, 7} gives 5, 7, 7 and so on.
        // An empty list keeps the zero set by watch().
        if (!eax.empty()) cpu.eax = eax[std::min((*n)++, eax.size() - 1)];
    });
}

void FxCallbackTest::script_f(GuestVa va, unsigned args, std::vector<double> st0) {
    auto n = std::make_shared<size_t>(0);
    record(va, args, [st0 = std::move(st0), n](const FxCall&) {
        // A value is pushed even for an empty list, because a caller expecting a float result
        // takes one off the FPU stack.
        fld(st0.empty() ? 0.0 : st0[std::min((*n)++, st0.size() - 1)]);
    });
}

void FxCallbackTest::record_through(GuestVa va, unsigned args, std::initializer_list<unsigned> vectors) {
    watch(va, args, vectors, {}, true);
}

std::vector<FxCall> FxCallbackTest::calls_of(GuestVa va) const { return calls_of(va, 0); }

// from is an index into calls_. Take calls().size() before an action and pass it here to see only
// what that action called.
std::vector<FxCall> FxCallbackTest::calls_of(GuestVa va, size_t from) const {
    std::vector<FxCall> out;
    for (size_t i = from; i < calls_.size(); ++i)
        if (calls_[i].va == va) out.push_back(calls_[i]);
    return out;
}

std::vector<GuestVa> FxCallbackTest::order() const {
    std::vector<GuestVa> out;
    for (const FxCall& c : calls_) out.push_back(c.va);
    return out;
}

std::vector<GuestVa> FxCallbackTest::order_since(size_t from) const {
    std::vector<GuestVa> out;
    for (size_t i = from; i < calls_.size(); ++i) out.push_back(calls_[i].va);
    return out;
}

std::function<void()> FxCallbackTest::logged(std::string name, std::function<void(GuestVa record)> body) {
    return [this, name = std::move(name), body = std::move(body)] {
        const GuestVa record = load32(cpu.esp + 4);
        const GuestVa group = load32(kCurrentGroup);
        // The entry is made before the body runs, so it holds the age as the callback found it,
        // and callbacks run from within the body come later. Without a current group the step is
        // logged as 0.
        runs_.push_back({name, record, load_s16(record + kChildAge), group != 0 ? load32(group + kGroupTicks) : 0});
        // The body must not return to the guest itself; the ret() after it does so.
        if (body) body(record);
        ret();
    };
}

GuestVa FxCallbackTest::callback(std::string name, std::function<void(GuestVa record)> body) {
    return routine(logged(std::move(name), std::move(body)));
}

// Takes a record from the pool for the group and leaves that group as the current one. An
// exhausted pool fails the expectation and yields 0.
GuestVa FxCallbackTest::child(GuestVa group, uint8_t kind, int16_t age) {
    store32(kCurrentGroup, group);
    const GuestVa c = call_guest(gva::TakePoolObjectOrSteal, {});
    EXPECT_NE(c, 0u);
    if (c == 0) return 0;
    // Clears only the bytes below kChildNext, so the link that the pool has just set survives.
    test_guest_clear(c, kChildNext);
    store8(c + kChildKind, kind);
    store16(c + kChildAge, static_cast<uint16_t>(age));
    return c;
}

// --- The effect services, title data and kits of the callback tests ------------------------------

void FxCallbackTest::fake_services(fx_test::Real real) {
    // The pool, the mark, the positions and the vector helpers: logged, then the routine at the address.
    record_through(gva::TakePoolObjectOrSteal, 0);
    record_through(gva::TakePoolObject, 2);
    record_through(gva::TakePoolObjectEx, 3);
    record_through(gva::TakePoolObjects, 3);
    record_through(gva::TakePoolObjectsEx, 4);
    record_through(gva::SetPoolObjectFlag38, 1);
    record_through(gva::GetEffectPos, 2);
    record_through(gva::TransformEffectPos, 2);
    record_through(gva::Vec3SubNormalizeEng, 3, {1, 2});
    record_through(gva::Vec3SubScale, 4, {1, 2});
    // The answers of the test's scripts, or the landed routines.
    const auto scripted = [this, real](fx_test::Real which, GuestVa va, unsigned args, Answer answer,
                                       std::initializer_list<unsigned> vectors = {}) {
        // real is a bit mask: a set bit logs the call and lets the routine at the address run, a
        // clear bit uses the scripted answer.
        if ((real & which) != 0)
            record_through(va, args, vectors);
        else
            record(va, args, std::move(answer), vectors);
    };
    scripted(fx_test::kRealRandom, gva::NextRandom, 0, [this](const FxCall&) { cpu.eax = next_random_.take(0x3FFF); });
    scripted(fx_test::kRealRandom, gva::RandomSpread, 1, [this](const FxCall&) { fld(spread_.take(0.0)); });
    // Returns its output pointer in eax but writes no vector, so the memory behind it keeps what
    // the caller had there.
    scripted(fx_test::kRealRandom, gva::RandomDirectionVector, 2, [](const FxCall& c) { cpu.eax = c.args[0]; }, {0});
    scripted(fx_test::kRealRandom, gva::RandomCrossVec3, 1, {}, {0});
    scripted(fx_test::kRealChance, gva::ChancePercent, 1, [this](const FxCall&) { cpu.eax = chance_.take(0); });
    scripted(fx_test::kRealRand, gva::CrtRand, 0, [this](const FxCall&) { cpu.eax = rand_.take(0); });
    // Two results leave by different ways: the cosine through the pointer in the second argument,
    // the sine on the FPU stack.
    const auto sin_cos = [this](const FxCall& c) {
        const fx_test::SinCos a = sin_cos_.take({});
        guest_store<float>(c.args[1], static_cast<float>(a.cos));
        fld(a.sin);
    };
    scripted(fx_test::kRealSine, gva::SinCosInt, 2, sin_cos);
    scripted(fx_test::kRealSine, gva::SinCosScaled, 2, sin_cos);
}

// Shortens the free list to at most n records by cutting the link of the nth. For n = 2 the loop
// steps once, to the second record, whose link becomes 0. A shorter list stays as it is.
void FxCallbackTest::keep_free(uint32_t n) {
    if (n == 0) {
        store32(kChildFreeHead, 0);
        return;
    }
    GuestVa c = load32(kChildFreeHead);
    for (uint32_t i = 1; i < n && c != 0; ++i) c = load32(c + kChildNext);
    if (c != 0) store32(c + kChildNext, 0);
}

// Derives a value in [1, 2) from the address, so a read from the wrong place shows up. Address
// 0x10 gives 1 + 4 / 65536. The 16-bit fraction fits a float exactly, and aligned addresses repeat
// a value only 0x40000 bytes apart.
float FxCallbackTest::title_float(GuestVa a) { return 1.0f + static_cast<float>((a >> 2) & 0xFFFF) / 65536.0f; }

void FxCallbackTest::put_floats(std::initializer_list<GuestVa> addresses) {
    for (GuestVa a : addresses) guest_store<float>(a, title_float(a));
}

uint32_t FxCallbackTest::table_word(GuestVa table, uint32_t i) {
    // Packs the low 20 bits of the table address and the low 8 bits of the index: table 0x456780
    // with index 3 gives 0xC5678003. Indices 256 apart share a value.
    return 0xC0000000u | ((table & 0xFFFFF) << 8) | (i & 0xFF);
}

void FxCallbackTest::put_words(GuestVa table, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) store32(table + 4 * i, table_word(table, i));
}

// The table plays no part in the value. Entries run from 0x80 to 0xFF for indices 0 to 127, then
// wrap to 0.
uint8_t FxCallbackTest::table_byte(GuestVa, uint32_t i) { return static_cast<uint8_t>(0x80 + i); }

void FxCallbackTest::put_bytes(GuestVa table, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) store8(table + i, table_byte(table, i));
}

// The program and kind table sit at fixed addresses, so a second kit() replaces the launcher and
// kinds that groups of the first one refer to.
GuestVa FxCallbackTest::kit(GuestVa launcher, std::initializer_list<std::array<GuestVa, 2>> kinds, const Vec3& at) {
    store32(fx_test::kKitProgram + kDescRoutine, launcher);
    store32(fx_test::kKitProgram + kDescKindFuncs, fx_test::kKitKinds);
    put_kind_table(fx_test::kKitKinds, kinds);
    const GuestVa g = new_group(kFlagDesc | kFlagOwnPos);
    store32(g + kGroupDef, fx_test::kKitProgram);
    put_vec(g + kGroupPos, at);
    // Activation comes last, when the group already has its definition and position.
    call_guest_v(gva::SetEffectActive, {g, 1});
    return g;
}

void FxCallbackTest::frames(GuestVa group, unsigned n) {
    for (unsigned i = 0; i < n; ++i) call_guest_v(gva::UpdateEffectGroup, {group, 1});
}

void FxCallbackTest::stand_in(GuestVa va, std::string name, std::function<void(GuestVa record)> body) {
    // This fake is kept in fakes, not in watched_, and its calls appear in runs_, not in calls_.
    fakes.emplace_back(std::make_unique<ScopedFake>(va, logged(std::move(name), std::move(body))));
}

// --- The overlay mark's neighbours ---------------------------------------------------------------

void FxCallbackTest::fake_overlay(bool landed_mapping) {
    if (landed_mapping) {
        record_through(gva::WorldToBoundsUnit, 2, {0});
    } else {
        record(
            gva::WorldToBoundsUnit, 2,
            [this](const FxCall& c) {
                const fx_test::Unit at = unit_.take({});
                guest_store<float>(c.args[1], at.u);
                guest_store<float>(c.args[1] + 4, at.v);
            },
            {0});
    }
    record(gva::DrawRandomSpots, 0);
    record(gva::OverlayDrawSpot, 4, [this](const FxCall& c) {
        fx_test::OverlaySpot s;
        // Position and colour are read during the call, as the caller may refill the same buffers
        // for the next spot; the addresses are kept as well.
        s.at = {guest_load<float>(c.args[0]), guest_load<float>(c.args[0] + 4)};
        for (uint32_t i = 0; i < 4; ++i) s.colour[i] = guest_load<float>(c.args[2] + 4 * i);
        s.position = c.args[0];
        s.scratch = c.args[1];
        s.colour_va = c.args[2];
        s.mode = c.args[3];
        spots_.push_back(s);
    });
    record(gva::UnlockOverlaySurface, 0);
}

// --- Particles near the ground -------------------------------------------------------------------

GuestVa FxCallbackTest::faller(GuestVa group, uint8_t kind, int16_t age, float y) {
    const GuestVa o = child(group, kind, age);
    put_vec(o + kChildPos, {4, y, 6});
    put_vec(o + kChildVel, fx_test::kFallVel);
    store32(o + kChildColour, fx_test::kFallColour);
    guest_store<float>(o + kChildSize, fx_test::kFallSize);
    return o;
}

std::vector<uint32_t> FxCallbackTest::record_words(GuestVa o) {
    std::vector<uint32_t> w;
    // Stops before the link, so that comparing two copies of a record ignores changes to the
    // chain.
    for (uint32_t i = 0; i < kChildNext; i += 4) w.push_back(load32(o + i));
    return w;
}

Vec3 FxCallbackTest::times(Vec3 v, GuestVa k) {
    for (float& x : v) x = fx_test::mul_f32(x, f(k));
    return v;
}

// --- The burst kits ------------------------------------------------------------------------------

void FxCallbackTest::put_burst_matrix() {
    // Words 0, 5, 10 and 15 are the diagonal and get 2. The lines below then put an offset in
    // words 12 to 14 and change word 15 to 1.
    for (uint32_t i = 0; i < 16; ++i) guest_store<float>(fx_test::kBurstMatrix + 4 * i, i % 5 == 0 ? 2.0f : 0.0f);
    put_vec(fx_test::kBurstMatrix + 48, {10, 20, 30});
    guest_store<float>(fx_test::kBurstMatrix + 60, 1.0f);
}

GuestVa FxCallbackTest::emitter_group(const Vec3& at, GuestVa matrix, uint32_t counter) {
    const GuestVa g = new_group(kFlagOwnPos | kFlagActive);
    store32(kCurrentGroup, g);
    put_vec(g + kGroupPos, at);
    store32(g + kGroupMatrix, matrix);
    // logged() reports this counter as the step while the group is the current one.
    store32(g + kGroupTicks, counter);
    return g;
}

std::vector<GuestVa> FxCallbackTest::draws_since(size_t from) const {
    std::vector<GuestVa> out;
    for (const GuestVa va : order_since(from))
        if (va == gva::NextRandom || va == gva::CrtRand) out.push_back(va);
    return out;
}

// --- The path-fill, four-fold, cascade and path burst kits -------------------------------------

std::ostream& fx_test::operator<<(std::ostream& os, const LifeCall& c) {
    os << "age " << c.age << " chances";
    for (const float p : c.chances) os << ' ' << p;
    os << " kinds";
    for (const uint32_t k : c.kinds) os << ' ' << k;
    return os;
}

// Plays one particle from age 0 to limit, running start once and step at each later age. The
// result is drawn from calls_, so the chance, pool and random routines must be watched first. Keep
// limit below 32767, or the 16-bit age can never pass it.
fx_test::Life FxCallbackTest::life(uint8_t kind, GuestVa start, GuestVa step, float y, int16_t limit) {
    fx_test::Life out;
    const GuestVa o = faller(new_group(kFlagOwnPos), kind, 0, y);
    for (int16_t age = 0; age <= limit; ++age) {
        // The age is written by hand each time, so the sequence does not depend on the callback
        // advancing it.
        store16(o + kChildAge, static_cast<uint16_t>(age));
        const size_t from = calls().size();
        run(age == 0 ? start : step, o);
        fx_test::LifeCall c{age, {}, {}};
        size_t draws = 0;
        for (size_t i = from; i < calls().size(); ++i) {
            const FxCall& k = calls()[i];
            if (k.va == gva::ChancePercent) c.chances.push_back(k.argf(0));
            if (k.va == gva::TakePoolObject || k.va == gva::TakePoolObjectEx) c.kinds.push_back(k.args[1]);
            if (k.va == gva::NextRandom) ++draws;
        }
        (age == 0 ? out.start_draws : out.step_draws) += draws;
        // Ages with neither a chance nor a spawn are left out, though their random draws are still
        // counted.
        if (!c.chances.empty() || !c.kinds.empty()) out.spawning.push_back(c);
        // A marked record ends the run; removed_at keeps its initial value if the mark never
        // comes.
        if (marked(o)) {
            out.removed_at = age;
            break;
        }
    }
    return out;
}

void FxCallbackTest::kit_services(fx_test::Real real) {
    fake_services(real);
    record_through(gva::Vec4Zero, 1);
    record_through(gva::GetEffectWorldPos, 3);
}

std::vector<GuestVa> FxCallbackTest::of_kind(GuestVa group, uint8_t kind) {
    std::vector<GuestVa> out;
    for (const GuestVa o : chain(group))
        if (load8(o + kChildKind) == kind) out.push_back(o);
    return out;
}

// --- The still, flash, burst, drift and age-table sprites ---------------------------------------

GuestVa FxCallbackTest::kept_child(int16_t age) {
    const GuestVa g = emitter_group({1, 2, 3}, 0);
    const GuestVa c = child(g, 3, age);
    // Fills the record with one known word so that whatever a callback writes stands out. This
    // also overwrites the kind and age set by child(), so they are stored again below, and the
    // mark is cleared.
    for (uint32_t w = 0; w < kChildNext; w += 4) store32(c + w, fx_test::kKept);
    store8(c + kChildMark, 0);
    store8(c + kChildKind, 3);
    store16(c + kChildAge, static_cast<uint16_t>(age));
    put_vec(c + kChildVel, fx_test::kKeptVel);
    return c;
}
