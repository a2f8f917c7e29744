// Flat marks: placement into the two pools, the corners and the centre written back, ageing
// through the pictures and the fade, the tick count's first reading and wrap, and the drawing
// with its render states.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "tests/title/text/match_helpers_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/setup/setup_names.h"

GUEST_EXTERN(EngIm3DTransform, 0x1B0CB0)
GUEST_EXTERN(EngIm3DRenderPrimitive, 0x1B0F53)
GUEST_EXTERN(EngIm3DEnd, 0x1B0D74)
GUEST_EXTERN(ReadTickCount, 0x15B8AA)

namespace {
// The four arrays lie end to end: ten 28-byte records from 0x367598 reach 0x3676B0, where pool B's
// vertices start, and ten marks of 144 vertex bytes reach 0x367C50. A write past the end of one
// array therefore lands in the next, and pool A's vertices run right up to the last tick.
constexpr GuestVa kRecordsA = 0x367598, kVerticesA = 0x367D68, kRecordsB = 0x367C50, kVerticesB = 0x3676B0;
constexpr GuestVa kTemplatesA = 0x293270, kTemplateB = 0x2932FC, kLastTick = 0x368308;
constexpr GuestVa kPoint = 0x00511000, kDictionary = 0x00512000, kTexture = 0x00513000;
constexpr uint32_t kSurface = 0x00514000;

class FlatMarksTest : public MatchHelpersTest {
protected:
    uint32_t tick = 0, dictionary = kDictionary;
    std::deque<uint32_t> textures;   // FindTexture's answers, then kTexture
    std::deque<uint32_t> transforms; // Im3DTransform's answers, then its vertices

    static uint32_t pop_or(std::deque<uint32_t>& q, uint32_t otherwise) {
        if (q.empty()) return otherwise;
        const uint32_t v = q.front();
        q.pop_front();
        return v;
    }

    void SetUp() override {
        MatchHelpersTest::SetUp();
        // The range covers both pools and the last tick at 0x368308, so each test starts with free
        // marks and its first update counts as the first reading.
        test_guest_clear(0x367598, 0x368310 - 0x367598);
        // Templates: A k leads to k + 1 after 100 (k + 1) ms; B shows once for 500 ms.
        for (uint32_t k = 0; k < 5; ++k) template_at(kTemplatesA + 28 * k, k + 1, 100 * (k + 1), 35, 10.0f * k);
        template_at(kTemplateB, 1, 500, 25, 90.0f);
        store32(kTexture, kSurface);
        // The angle is logged but has no effect on the matrix, so the corners a test expects are
        // unturned and the angle has to be checked in the log.
        fake(gva::EngMatrixRotate, 4, [] {   // the identity
            for (uint32_t i = 0; i < 16; ++i) storef32(stack_arg32(0) + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
            return stack_arg32(0);
        });
        fake(gva::EngTransformVectors, 4, [] {   // rotation only: out = in x the matrix's 3 x 3
            // Argument 2 is ignored and one vector is turned per call. The result is gathered in v
            // before the store, so out may be the same address as in.
            const GuestVa out = stack_arg32(0), in = stack_arg32(1), m = stack_arg32(3);
            float v[3];
            for (uint32_t j = 0; j < 3; ++j)
                v[j] = loadf32(in) * loadf32(m + 4 * j) + loadf32(in + 4) * loadf32(m + 16 + 4 * j) +
                       loadf32(in + 8) * loadf32(m + 32 + 4 * j);
            for (uint32_t j = 0; j < 3; ++j) storef32(out + 4 * j, v[j]);
            return out;
        });
        fake(gva::ReadTickCount, 0, [this] { return tick; });
        fake(gva::SlotObjectGet, 1, [this] { return dictionary; });
        fake(gva::EngTexDictFindTexture, 2, [this] { return pop_or(textures, kTexture); });
        fake(gva::EngSetRenderState, 2, [] { return 1u; });
        // By default the answer is the vertex address, which is nonzero and so counts as success;
        // a queued 0 makes the mark be skipped.
        fake(gva::EngIm3DTransform, 4, [this] { return pop_or(transforms, stack_arg32(0)); });
        fake(gva::EngIm3DRenderPrimitive, 1, [] { return 1u; });
        fake(gva::EngIm3DEnd, 0, [] { return 1u; });
    }
    // A template: next, countdown, alpha, and a texture rectangle u13, v01, u02, v23 = base + 1..4.
    static void template_at(GuestVa t, uint32_t next, uint32_t countdown, uint8_t alpha, float base) {
        store32(t, next);
        store32(t + 4, countdown);
        store8(t + 8, alpha);
        for (uint32_t i = 0; i < 4; ++i) storef32(t + 12 + 4 * i, base + 1.0f + i);
    }
    static GuestVa vertex(GuestVa vertices, uint32_t m, uint32_t c) { return vertices + 144 * m + 36 * c; }
    // The point is both input and output: placement replaces it with the centre, so it is stored
    // afresh for each call.
    uint32_t place_a(float x, float y, float z) {
        storef32(kPoint, x);
        storef32(kPoint + 4, y);
        storef32(kPoint + 8, z);
        return call_guest(gva::PlaceFlatMarkA, {kPoint, 0});
    }
    void update(uint32_t at) {
        tick = at;
        call_guest_v(gva::UpdateFlatMarks, {});
    }
    std::vector<Call> calls_of_drawing() const {
        std::vector<Call> v;
        for (const Call& c : log)
            if (c.va != gva::ReadTickCount && c.va != gva::EngMatrixRotate && c.va != gva::EngTransformVectors)
                v.push_back(c);
        return v;
    }
};

TEST_F(FlatMarksTest, PoolAHoldsTenMarks) {
    for (int i = 0; i < 10; ++i) ASSERT_EQ(place_a(1.0f * i, 0, 0), 1u) << i;
    // Ten records of 7 words and ten marks of 4 x 9 vertex words, the whole of pool A, are kept to
    // show that a refused placement writes nothing there.
    std::vector<uint32_t> before = words(kRecordsA, 70), vertices = words(kVerticesA, 360);
    storef32(kPoint, 77.0f);
    EXPECT_EQ(call_guest(gva::PlaceFlatMarkA, {kPoint, 0}), 0u);
    EXPECT_EQ(words(kRecordsA, 70), before);
    EXPECT_EQ(words(kVerticesA, 360), vertices);
    EXPECT_EQ(loadf32(kPoint), 77.0f);
    // A full pool answers all ones, not 0, because 0 is a valid index, as the still empty pool B
    // shows.
    EXPECT_EQ(call_guest(gva::FindFreeFlatMarkA, {}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::FindFreeFlatMarkB, {}), 0u);
}

TEST_F(FlatMarksTest, PlacementLaysTheCornersAndWritesTheCentreBack) {
    storef32(0x231280, 4.0f);
    ASSERT_EQ(place_a(1.5f, 2.0f, -3.0f), 1u);
    // The mark spans 20 in x and 10 in z from the point, at a constant y: 1.5 + 20 = 21.5 and -3 +
    // 10 = 7. Corners differ in z first, then in x.
    const float corners[4][3] = {{1.5f, 2, -3}, {1.5f, 2, 7}, {21.5f, 2, -3}, {21.5f, 2, 7}};
    // u of corners 0 and 2 from +20, of 1 and 3 from +12; v of 0 and 1 from +16, of 2 and 3 from +24.
    const float u[4] = {3, 1, 3, 1}, v[4] = {2, 2, 4, 4};
    for (uint32_t c = 0; c < 4; ++c) {
        const GuestVa p = vertex(kVerticesA, 0, c);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(loadf32(p + 4 * i), corners[c][i]) << c;
        EXPECT_EQ(words(p + 12, 3), (std::vector<uint32_t>{0, 0x3F800000, 0}));
        EXPECT_EQ(load32(p + 24), 0xFFFFFFFFu);
        EXPECT_EQ(loadf32(p + 28), u[c]) << c;
        EXPECT_EQ(loadf32(p + 32), v[c]) << c;
    }
    // (4 point + (40, 0, 20)) / 4.
    EXPECT_EQ(loadf32(kPoint), 11.5f);
    EXPECT_EQ(loadf32(kPoint + 4), 2.0f);
    EXPECT_EQ(loadf32(kPoint + 8), 2.0f);
    EXPECT_EQ(words(kRecordsA, 7), words(kTemplatesA, 7));
    const Call& rotate = log.at(0);
    EXPECT_EQ(rotate.va, gva::EngMatrixRotate);
    EXPECT_EQ(words(rotate.arg[1], 3), (std::vector<uint32_t>{0, 0x3F800000, 0}));
    EXPECT_EQ(rotate.arg[3], 0u);

    // Pool B at its three argument floats, turned by its fourth.
    EXPECT_EQ(call_guest(gva::PlaceFlatMarkB, {f32_bits(-1.0f), f32_bits(0.5f), f32_bits(4.0f), f32_bits(90.0f)}), 1u);
    EXPECT_EQ(log.back().va, gva::EngTransformVectors);
    // The fake matrix is the identity, so corner 3 is simply -1 + 20 = 19 and 4 + 10 = 14 despite
    // the angle; its u is the template's base 90 + 1.
    EXPECT_EQ(loadf32(vertex(kVerticesB, 0, 3)), 19.0f);
    EXPECT_EQ(loadf32(vertex(kVerticesB, 0, 3) + 8), 14.0f);
    EXPECT_EQ(loadf32(vertex(kVerticesB, 0, 3) + 28), 91.0f);
    std::vector<uint32_t> angles;
    for (const Call& c : log) {
        if (c.va == gva::EngMatrixRotate) angles.push_back(c.arg[2]);
    }
    EXPECT_EQ(angles, (std::vector<uint32_t>{0, f32_bits(90.0f)}));
}

TEST_F(FlatMarksTest, PoolAStepsThroughItsPicturesThenFades) {
    update(1000);   // the first update: nothing elapsed
    ASSERT_EQ(place_a(0, 0, 0), 1u);
    struct Step {
        uint32_t tick;
        int picture;     // template shown, or -1 fading
        uint32_t alpha;  // colour alpha, 0 once free
    };
    // Placed at 1000, the pictures end at 1100, 1300, 1600, 2000 and 2500. The update that ends
    // the last one already takes 10 from its alpha, 35 to 25. The fade then goes by updates, not
    // by time, which the second update at 2501 shows, and an alpha of 5 cannot give up another 10,
    // so the mark is freed.
    const Step steps[] = {
        {1099, 0, 0xFF}, {1100, 1, 0xFF}, {1299, 1, 0xFF}, {1300, 2, 0xFF}, {1600, 3, 0xFF},
        {2000, 4, 0xFF}, {2499, 4, 0xFF}, {2500, -1, 25},  {2501, -1, 15}, {2501, -1, 5}, {2502, -1, 0},
    };
    for (const Step& s : steps) {
        update(s.tick);
        SCOPED_TRACE(s.tick);
        const uint32_t next = load32(kRecordsA);
        if (s.alpha == 0) {
            EXPECT_EQ(next, 0u);
            continue;
        }
        if (s.picture >= 0) {
            EXPECT_EQ(next, static_cast<uint32_t>(s.picture) + 1);
            EXPECT_EQ(loadf32(vertex(kVerticesA, 0, 0) + 28), 10.0f * s.picture + 3);
        } else {
            EXPECT_EQ(next, 5u);
        }
        // The alpha is the top byte of the colour and the rest stays white: 25 gives 0x19FFFFFF.
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(load32(vertex(kVerticesA, 0, c) + 24),
                      s.alpha == 0xFF ? 0xFFFFFFFFu : s.alpha * 0x1000000u + 0xFFFFFF);
    }
}

TEST_F(FlatMarksTest, ZeroCountdownsAndLowAlphaAndPoolB) {
    // Template 0 ends at once into template 1, which fades from alpha 10: freed without a fade.
    template_at(kTemplatesA, 1, 0, 35, 0);
    // The next index 7 lies past the five templates, so it leads to the fade just as 5 does.
    template_at(kTemplatesA + 28, 7, 0, 10, 10);
    update(500);
    ASSERT_EQ(place_a(0, 0, 0), 1u);
    // No time passes, yet a countdown of 0 has run out. One update makes one step, so template 1
    // is loaded here and dealt with in the next update.
    update(500);
    EXPECT_EQ(load32(kRecordsA), 7u);
    update(500);
    EXPECT_EQ(load32(kRecordsA), 0u);
    // The alpha of 10 was not above the step of 10, so the record was freed with no colour
    // written.
    EXPECT_EQ(load32(vertex(kVerticesA, 0, 0) + 24), 0xFFFFFFFFu);

    ASSERT_EQ(call_guest(gva::PlaceFlatMarkB, {0, 0, 0, 0}), 1u);
    update(999);
    EXPECT_EQ(load32(kRecordsB + 4), 500u - 499);
    EXPECT_EQ(load32(vertex(kVerticesB, 0, 2) + 24), 0xFFFFFFFFu);
    update(1000);
    // Pool B has no second picture: though its next word is 1, the end of the countdown starts the
    // fade at once, 25 - 10 = 15.
    EXPECT_EQ(load32(vertex(kVerticesB, 0, 2) + 24), 15 * 0x1000000u + 0xFFFFFF);
    update(1000);
    EXPECT_EQ(load32(vertex(kVerticesB, 0, 2) + 24), 5 * 0x1000000u + 0xFFFFFF);
    update(1000);
    EXPECT_EQ(load32(kRecordsB), 0u);
}

TEST_F(FlatMarksTest, ElapsedTimeStartsAtZeroAndWraps) {
    template_at(kTemplatesA, 1, 0x20, 35, 0);
    ASSERT_EQ(place_a(0, 0, 0), 1u);
    update(5000);   // first update: the last tick is read first, so nothing has elapsed
    EXPECT_EQ(load32(kRecordsA + 4), 0x20u);
    EXPECT_EQ(load32(kLastTick), 5000u);
    // The difference is taken modulo 2^32: 0x0F - 0xFFFFFFF0 = 0x1F, which leaves 1 of the 0x20
    // ms.
    store32(kLastTick, 0xFFFFFFF0);
    update(0x0F);   // 0x1F ms
    EXPECT_EQ(load32(kRecordsA), 1u);
    EXPECT_EQ(load32(kRecordsA + 4), 1u);
    update(0x10);
    EXPECT_EQ(load32(kRecordsA), 2u);   // stepped
}

TEST_F(FlatMarksTest, DrawingSetsTheStatesWithTheFirstDrawnMark) {
    const GuestVa A = gva::EngSetRenderState, P = gva::EngIm3DRenderPrimitive,
                  E = gva::EngIm3DEnd, S = gva::SlotObjectGet, F = gva::EngTexDictFindTexture;
    const auto draw = [&] {
        log.clear();
        call_guest_v(gva::RenderIm3DObjects, {});
        return calls_of_drawing();
    };
    const auto transform = [](GuestVa vertices, uint32_t m) {
        return Call{gva::EngIm3DTransform, {vertices + 144 * m, 4, 0, 9}};
    };
    // These follow the last mark once, and replace the values 3, 0 and the surface set before the
    // first.
    const Call restore[3] = {{A, {2, 1}}, {A, {6, 1}}, {A, {1, 0}}};

    EXPECT_TRUE(draw().empty());   // nothing live
    ASSERT_EQ(place_a(0, 0, 0), 1u);
    ASSERT_EQ(place_a(0, 0, 0), 1u);
    // Pool A only.
    std::vector<Call> a_only = {{S, {9}}, {F, {kDictionary, 0x293318}}, {A, {1, kSurface}}, {A, {6, 0}}, {A, {2, 3}},
                                transform(kVerticesA, 0), {P, {4}}, {E, {}},
                                transform(kVerticesA, 1), {P, {4}}, {E, {}},
                                restore[0], restore[1], restore[2]};
    EXPECT_EQ(draw(), a_only);
    // A mark whose transform answers 0 is skipped.
    transforms = {0};
    // Entries 6 and 7 are the first mark's primitive and end. Its texture and states are still
    // set, because that happens before the transform, and the second mark relies on them.
    std::vector<Call> skipped = a_only;
    skipped.erase(skipped.begin() + 6, skipped.begin() + 8);
    EXPECT_EQ(draw(), skipped);
    // Both pools: pool B sets only its texture.
    ASSERT_EQ(call_guest(gva::PlaceFlatMarkB, {0, 0, 0, 0}), 1u);
    // The three closing states are dropped here, as they come once after both pools, not after
    // each.
    std::vector<Call> both(a_only.begin(), a_only.end() - 3);
    for (const Call& c : std::vector<Call>{{S, {9}}, {F, {kDictionary, 0x293324}}, {A, {1, kSurface}},
                                           transform(kVerticesB, 0), {P, {4}}, {E, {}},
                                           restore[0], restore[1], restore[2]})
        both.push_back(c);
    EXPECT_EQ(draw(), both);
    // No texture of pool A's name for the first mark: tried again at the second.
    textures = {0};
    std::vector<Call> retried = {{S, {9}}, {F, {kDictionary, 0x293318}}, {S, {9}}, {F, {kDictionary, 0x293318}},
                                 {A, {1, kSurface}}, {A, {6, 0}}, {A, {2, 3}},
                                 transform(kVerticesA, 1), {P, {4}}, {E, {}}};
    std::vector<Call> got = draw();
    // Pool B's mark is still live and adds calls after these, so only the leading part is
    // compared.
    got.resize(retried.size());
    EXPECT_EQ(got, retried);
    // Pool B only: the mark states are set by it.
    store32(kRecordsA, 0);
    store32(kRecordsA + 28, 0);
    EXPECT_EQ(draw(), (std::vector<Call>{{S, {9}}, {F, {kDictionary, 0x293324}}, {A, {1, kSurface}}, {A, {6, 0}},
                                         {A, {2, 3}}, transform(kVerticesB, 0), {P, {4}}, {E, {}}, restore[0],
                                         restore[1], restore[2]}));
    // No dictionary in slot 9: nothing drawn, no state touched, each live mark asks again.
    dictionary = 0;
    ASSERT_EQ(place_a(0, 0, 0), 1u);
    // One lookup comes from pool A's new mark and one from pool B's. With no state changed, the
    // closing states are not sent either.
    EXPECT_EQ(draw(), (std::vector<Call>{{S, {9}}, {S, {9}}}));
}
}  // namespace
