// The packed normal and the quantised weight against references computed here, under both
// precision-control settings the title runs with.
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>

#include "tests/title/engine/group/group_skinned_fixture.h"

using namespace engine_test;
using namespace group_skinned_test;
using namespace eng_group_skinned;

namespace {
constexpr GuestVa kNormal = kScratch;

// x * k as the x87 forms it: rounded to single under single precision, exact in double (a
// product of two floats fits a double).
double product(float x, float k, uint16_t control) {
    const double p = double(x) * double(k);
    return control == kSingle ? double(float(p)) : p;
}

uint32_t reference_pack(const float n[3], float k11, float k10, uint16_t control) {
    const uint32_t x = truncated_low_word(product(n[0], k11, control));
    const uint32_t y = truncated_low_word(product(n[1], k11, control));
    const uint32_t z = truncated_low_word(product(n[2], k10, control));
    return ((z & 0x3FF) << 22) | ((y & 0x7FF) << 11) | (x & 0x7FF);
}

uint32_t reference_weight(float w, float s, float b, uint16_t control) {
    double v = product(w, s, control) + double(b);
    if (control == kSingle) v = double(float(v));
    return truncated_low_word(v) & 0xFF;
}

class GroupConversionsTest : public GroupSkinnedTest {
protected:
    uint32_t pack(const float n[3], uint16_t control) {
        for (int c = 0; c < 3; ++c) storef32(kNormal + 4 * c, n[c]);
        cpu.x87_control = control;
        return call_guest(gva::EngPackNormal, {kNormal});
    }
    uint32_t quantize(float w, uint16_t control) {
        cpu.x87_control = control;
        uint32_t bits;
        std::memcpy(&bits, &w, 4);
        return call_guest(gva::EngQuantizeWeight, {bits}) & 0xFF;
    }
};

TEST_F(GroupConversionsTest, PackNormalMatchesTheReference) {
    const float inf = std::numeric_limits<float>::infinity();
    const float normals[][3] = {
        {0.0f, 0.0f, 0.0f},       {1.0f, 1.0f, 1.0f},          {-1.0f, -1.0f, -1.0f},  // masked two's complement
        {0.5f, -0.25f, 0.999f},   {-0.0009f, 0.0009f, -0.3f},  // truncation toward zero
        {0.577350f, -0.577350f, 0.577350f},
        {0.1f, 0.2f, 0.3f},       {3.0f, -3.0f, 5.0f},         // beyond the fields: low bits kept
        {inf, -inf, std::nanf("")},                            // the conversion's indefinite
    };
    for (uint16_t control : {kSingle, kDouble}) {
        for (const auto& n : normals) {
            SCOPED_TRACE(testing::Message() << control << ": " << n[0] << ", " << n[1] << ", " << n[2]);
            EXPECT_EQ(pack(n, control), reference_pack(n, kScale11, kScale10, control));
        }
    }
    // Known words at the title's scales.
    const float ones[3] = {1.0f, 1.0f, 1.0f}, minus[3] = {-1.0f, -1.0f, -1.0f};
    EXPECT_EQ(pack(ones, kSingle), (511u << 22) | (1023u << 11) | 1023u);
    EXPECT_EQ(pack(minus, kSingle), ((-511u & 0x3FF) << 22) | ((-1023u & 0x7FF) << 11) | (-1023u & 0x7FF));
}

// The scales are read from the title image at every call; a scale whose products differ
// between single and double precision shows where the rounding happens.
TEST_F(GroupConversionsTest, PackNormalReadsItsScalesFromTheImage) {
    const float k11 = 16777200.0f, k10 = 3e38f;
    storef32(kNormalScale11, k11);
    storef32(kNormalScale10, k10);
    const float n[3] = {0.7f, -0.7f, 1e10f};  // z x k10 overflows: the conversion's indefinite
    for (uint16_t control : {kSingle, kDouble}) {
        SCOPED_TRACE(control);
        EXPECT_EQ(pack(n, control), reference_pack(n, k11, k10, control));
    }
    EXPECT_NE(reference_pack(n, k11, k10, kSingle), reference_pack(n, k11, k10, kDouble));
}

TEST_F(GroupConversionsTest, QuantizeWeightMatchesTheReference) {
    const float weights[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.75f, 1.0f / 3, 0.998f, 0.999f, -0.5f, -0.001f, 2.0f, 1e20f,
                             std::nanf("")};
    for (uint16_t control : {kSingle, kDouble}) {
        for (float w : weights) {
            SCOPED_TRACE(testing::Message() << control << ": " << w);
            EXPECT_EQ(quantize(w, control), reference_weight(w, kWeightS, kWeightB, control));
        }
    }
    EXPECT_EQ(quantize(0.0f, kSingle), 0u);
    EXPECT_EQ(quantize(1.0f, kSingle), 255u);
    EXPECT_EQ(quantize(2.0f, kSingle), 254u);  // 510.5 truncated, low byte
    // Another scale and bias, read at the call.
    storef32(eng_group_skinned::kWeightScale, 100.0f);
    storef32(eng_group_skinned::kWeightBias, -0.75f);
    EXPECT_EQ(quantize(0.5f, kSingle), 49u);
    EXPECT_EQ(quantize(0.001f, kDouble), 0u);  // -0.65 truncates toward zero
}

// A weight whose product differs between the two precisions: 255 x (1 - 2^-24) + 0.5.
TEST_F(GroupConversionsTest, QuantizeWeightRoundsAsThePrecisionControlSays) {
    storef32(eng_group_skinned::kWeightScale, 1.0f);
    storef32(eng_group_skinned::kWeightBias, 0.99999994f);  // 1 - 2^-24
    const float w = 255.0f;
    EXPECT_EQ(quantize(w, kSingle), reference_weight(w, 1.0f, 0.99999994f, kSingle));
    EXPECT_EQ(quantize(w, kDouble), reference_weight(w, 1.0f, 0.99999994f, kDouble));
    EXPECT_EQ(quantize(w, kSingle), 0u);    // 256 after single rounding
    EXPECT_EQ(quantize(w, kDouble), 255u);  // 255.99999994
}
}  // namespace
