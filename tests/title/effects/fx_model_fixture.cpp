#include "tests/title/effects/fx_model_fixture.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

using namespace effects;

namespace fx_model {
std::ostream& operator<<(std::ostream& os, const Want& w) {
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
        const double v = ((cos_axes >> c) & 1) != 0 ? static_cast<double>(cosine) : sine;
        const double term = x87(v * tf(amplitudes[c]));
        set_f(r, kChildPos + 4 * c, static_cast<float>(x87(term + word_f(r, kChildPos + 4 * c))));
    }
}

void FxRecordModelTest::spin(Words& r, double spread, GuestVa bias) {
    const double product = x87(x87(spread + static_cast<double>(tf(bias))) * tf(0x2313EC));
    const auto spin = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(product))) & 0xFFFF;
    const uint32_t w = kChildAngleStep / 4, shift = 8 * (kChildAngleStep % 4);
    r.at(w) = (r.at(w) & ~(0xFFFFu << shift)) | (spin << shift);
}

std::vector<FxRecordModelTest::Want> FxRecordModelTest::made_by(GuestVa self, size_t from) const {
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
    ASSERT_EQ(made.size(), calls.size()) << testing::PrintToString(made);
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(made[i].va, calls[i].va) << made[i];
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
        store16(o + kChildAge, static_cast<uint16_t>(a));
        Words r = record_words(o);
        std::vector<Want> w;
        step_model(o, a, r, w);
        expect_run(step, o, r, w);
        if (testing::Test::HasFatalFailure()) return;
    }
}

GuestVa FxRecordModelTest::spark(int16_t age) {
    const GuestVa c = kept_child(age);
    put_vec(c + kChildPos, {1, 2, 3});
    store32(c + kChildSize, fw(1.5f));
    return c;
}
