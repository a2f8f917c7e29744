/*
 * Models in host C++ what a particle callback should do to its record and which calls it should
 * make, then runs the guest callback and compares both. expect_life reads the record from guest
 * memory before each call, lets a model edit that copy through helpers such as damp, sway and
 * spin, and hands it to expect_run, which filters the call log with made_by. The helpers round
 * after each operation, so their order of arithmetic is part of the expected result. host_frame
 * models the group tick separately, as a plain list compared by counts per kind.
 */
#include "tests/title/effects/fx_model_fixture.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

using namespace effects;

namespace fx_model {
void host_frame(std::vector<HostChild>& list, int placed, const std::function<std::vector<int>(const HostChild&)>& copies,
                const std::function<bool(const HostChild&)>& ends) {
    for (int i = 0; i < placed; ++i) list.insert(list.begin(), HostChild{0, 0});
    for (size_t i = 0; i < list.size();) {
        // Held by value, because the inserts below shift and may reallocate the list.
        const HostChild c = list[i];
        const std::vector<int> kinds = copies(c);
        for (const int k : kinds) list.insert(list.begin(), HostChild{k, 0});
        // The copies pushed c back by their number, so i follows it; they now lie before i and are
        // not visited this frame.
        i += kinds.size();
        if (ends(c)) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            // With [A, B] and A ending without copies, B becomes the head and is neither run nor
            // aged this frame. Had A made one copy, i would be 1 at the erase and B would run.
            if (i == 0 && !list.empty()) i = 1;
        } else {
            ++list[i].age;
            ++i;
        }
    }
}

std::vector<int> ints(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

std::ostream& operator<<(std::ostream& os, const Want& w) {
    // The hex flag stays set on a stream, so dec is put back at the end for later output.
    os << std::hex << "{0x" << w.va << " (";
    for (const uint32_t a : w.args) os << " 0x" << a;
    os << " )";
    if (!w.snapshot.empty()) os << " snapshot";
    return os << "}" << std::dec;
}
}  // namespace fx_model

void FxRecordModelTest::damp(Words& r, GuestVa k) {
    for (uint32_t c = 0; c < 12; c += 4)
        set_f(r, kChildVel + c, static_cast<float>(x87(static_cast<double>(word_f(r, kChildVel + c)) * tf(k))));
}

void FxRecordModelTest::sway(Words& r, double sine, float cosine, const std::array<GuestVa, 3>& amplitudes,
                             unsigned cos_axes) {
    for (uint32_t c = 0; c < 3; ++c) {
        if (amplitudes[c] == 0) continue;
        // With cos_axes 5, x and z take the cosine and y the sine.
        const double v = ((cos_axes >> c) & 1) != 0 ? static_cast<double>(cosine) : sine;
        const double term = x87(v * tf(amplitudes[c]));
        set_f(r, kChildPos + 4 * c, static_cast<float>(x87(term + word_f(r, kChildPos + 4 * c))));
    }
}

void FxRecordModelTest::spin(Words& r, double spread, GuestVa bias) {
    const double product = x87(x87(spread + static_cast<double>(tf(bias))) * tf(0x2313EC));
    // Truncates toward zero and keeps the low 16 bits: -1.5 becomes -1, stored as 0xFFFF. The
    // product must fit an int32_t for the cast to be defined.
    const auto spin = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(product))) & 0xFFFF;
    // The spin is a halfword inside a 32-bit word: offset 34 gives word 8 and shift 16, and the
    // mask keeps the other half.
    const uint32_t w = kChildAngleStep / 4, shift = 8 * (kChildAngleStep % 4);
    r.at(w) = (r.at(w) & ~(0xFFFFu << shift)) | (spin << shift);
}

std::vector<FxRecordModelTest::Want> FxRecordModelTest::made_by(GuestVa self, size_t from) const {
    // Only these callees are compared. A service a model newly expects must be added here, or
    // expect_run finds too few calls.
    static const GuestVa kServices[] = {gva::RandomSpread,       gva::RandomDirectionVector, gva::NextRandom,
                                        gva::ChancePercent,      gva::SinCosScaled,          gva::SinCosInt,
                                        gva::TakePoolObject,     gva::TakePoolObjects,       gva::TakePoolObjectEx,
                                        gva::TakePoolObjectOrSteal, gva::SetPoolObjectFlag38, gva::Vec4Zero,
                                        gva::GetEffectPos,       gva::GetEffectWorldPos,     gva::Vec3SubScale,
                                        gva::TransformEffectPos};
    std::vector<Want> out;
    for (size_t i = from; i < calls().size(); ++i) {
        const fx_test::FxCall& c = calls()[i];
        if (c.return_va != self || std::find(std::begin(kServices), std::end(kServices), c.va) == std::end(kServices))
            continue;
        Want w(c.va, c.args, {}, c.vecs);
        // Cut before the link at kChildNext, so list linkage never enters the comparison with a
        // model's words.
        if (!c.snapshot.empty()) w.snapshot.assign(c.snapshot.begin(), c.snapshot.begin() + kChildNext / 4);
        out.push_back(std::move(w));
    }
    return out;
}

void FxRecordModelTest::expect_run(GuestVa callback, GuestVa o, const Words& want, const std::vector<Want>& calls) {
    const size_t from = this->calls().size();
    run(callback, o);
    EXPECT_EQ(record_words(o), want);
    const std::vector<Want> made = made_by(callback, from);
    // The loop below indexes both lists by the same i, so a difference in length has to stop here.
    ASSERT_EQ(made.size(), calls.size()) << testing::PrintToString(made);
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(made[i].va, calls[i].va) << made[i];
        // Expected arguments are a prefix of the logged ones; this bound keeps std::equal from
        // reading past the shorter list.
        ASSERT_GE(made[i].args.size(), calls[i].args.size()) << made[i];
        EXPECT_TRUE(std::equal(calls[i].args.begin(), calls[i].args.end(), made[i].args.begin()))
            << made[i] << " want " << calls[i];
        if (!calls[i].snapshot.empty()) {
            EXPECT_EQ(made[i].snapshot, calls[i].snapshot) << made[i];
        }
        if (!calls[i].vecs.empty()) {
            EXPECT_EQ(made[i].vecs, calls[i].vecs) << made[i];
        }
    }
}

void FxRecordModelTest::expect_life(GuestVa o, GuestVa start, const Model& start_model, GuestVa step,
                                    const Model& step_model, int32_t limit) {
    if (start != 0) {
        SCOPED_TRACE("start");
        Words r = record_words(o);
        std::vector<Want> w;
        start_model(o, 0, r, w);
        expect_run(start, o, r, w);
    }
    for (int32_t a = 1; a <= limit; ++a) {
        SCOPED_TRACE(testing::Message() << "age " << a);
        // Stored before the record is read, so the model's starting words already hold this age.
        store16(o + kChildAge, static_cast<uint16_t>(a));
        Words r = record_words(o);
        std::vector<Want> w;
        step_model(o, a, r, w);
        expect_run(step, o, r, w);
        // A fatal assertion in expect_run returns only from expect_run, so the loop has to check
        // for it itself.
        if (testing::Test::HasFatalFailure()) return;
    }
}

GuestVa FxRecordModelTest::spark(int16_t age) {
    const GuestVa c = kept_child(age);
    put_vec(c + kChildPos, {1, 2, 3});
    store32(c + kChildSize, fw(1.5f));
    return c;
}

// --- The rate emitter, trail, burst, fountain and hand-over kits --------------------------------

void FxRecordModelTest::unbiased_spin(Words& r, double spread) {
    // The spread enters the product unrounded. spin rounds its sum first, so in single precision
    // the two can differ even with a bias of 0.
    const double product = x87(spread * static_cast<double>(tf(0x2313EC)));
    const auto s = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(product))) & 0xFFFF;
    const uint32_t w = kChildAngleStep / 4, shift = 8 * (kChildAngleStep % 4);
    r.at(w) = (r.at(w) & ~(0xFFFFu << shift)) | (s << shift);
}

void FxRecordModelTest::jitter(Words& r, GuestVa base, double spread) {
    for (uint32_t c = 0; c < 12; c += 4)
        set_f(r, kChildVel + c,
              static_cast<float>(x87(x87(spread + static_cast<double>(tf(base))) * word_f(r, kChildVel + c))));
}

void FxRecordModelTest::size_by_byte(Words& r, GuestVa base, GuestVa scale, GuestVa bytes, int32_t age) {
    // The product is rounded before the base is added: byte 3, scale 0.5 and base 1 give 2.5.
    const double product = x87(static_cast<double>(table_byte(bytes, static_cast<uint32_t>(age))) * tf(scale));
    set_f(r, kChildSize, static_cast<float>(x87(product + static_cast<double>(tf(base)))));
}

// --- The figure, point, cascade and ring sets ------------------------------------------------------

void FxRecordModelTest::put_points(GuestVa table, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // Eight bytes a point, x then y. The two differ by a fixed amount, which lets point_of
        // detect coordinates mixed from two points.
        guest_store<float>(table + 8 * i, static_cast<float>(i) + 0.5f);
        guest_store<float>(table + 8 * i + 4, 1000.0f + static_cast<float>(i));
    }
}

int FxRecordModelTest::point_of(GuestVa c) {
    const effects_test::Vec3 p = get_vec(c + kChildPos);
    EXPECT_EQ(p[2], 30.0f);
    // Point 3 on a group at (10, 20, 30) stands at (13.5, 1023, 30), and both sides give 3.
    EXPECT_EQ(p[0] - 10.5f, p[1] - 1020.0f);
    return static_cast<int>(p[1] - 1020.0f);
}

std::vector<int> FxRecordModelTest::placed(GuestVa g) {
    std::vector<int> points;
    // The chain runs from newest to oldest, so inserting at the front restores placing order.
    for (const GuestVa c : chain(g)) points.insert(points.begin(), point_of(c));
    return points;
}

// Compares numbers only, not order or ages, and kinds from `kinds` upward go unchecked.
void FxRecordModelTest::expect_counts(GuestVa group, const std::vector<fx_model::HostChild>& list, int kinds,
                                      uint32_t frame) {
    for (int kind = 0; kind < kinds; ++kind) {
        size_t n = 0;
        for (const fx_model::HostChild& c : list) n += c.kind == kind ? 1 : 0;
        EXPECT_EQ(of_kind(group, static_cast<uint8_t>(kind)).size(), n) << "frame " << frame << " kind " << kind;
    }
}

void FxRecordModelTest::expect_one_start(GuestVa step, GuestVa points, uint32_t n, const std::vector<int>& placed_points,
                                         float size, bool stops, unsigned frame_count) {
    put_points(points, n);
    const GuestVa noop = callback("kind");
    // point_of relies on this exact position. The kind-0 callback must leave position, velocity
    // and size alone, since the checks below expect them as the group step set them.
    const GuestVa g = kit(step, {{noop, noop}}, {10, 20, 30});
    frames(g, frame_count);
    EXPECT_EQ(placed(g), placed_points);
    EXPECT_EQ((load16(g + kGroupFlags) & kFlagActive) == 0, stops);
    for (const GuestVa c : chain(g)) {
        EXPECT_EQ(load8(c + kChildKind), 0u);
        EXPECT_EQ(get_vec(c + kChildVel), (effects_test::Vec3{0, 0, 0}));
        EXPECT_EQ(load32(c + kChildVel + 12), 0u);
        if (size > 0) {
            EXPECT_EQ(f(c + kChildSize), size);
        }
    }
    call_guest_v(gva::StopEffect, {g});
    frames(g, 1);
    call_guest_v(gva::SetEffectActive, {g, 1});
    frames(g, 1);
    // Reads the first element of both lists, so placed_points must not be empty and the restart
    // must have left children.
    EXPECT_EQ(placed(g).front(), placed_points.front());
    call_guest_v(gva::StopEffect, {g});
    frames(g, 1);
}
