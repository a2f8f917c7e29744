// The view's setters and its depth mapping.
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "tests/title/engine/view_fixture.h"

using namespace engine_test;
using namespace view_test;

// Checks the view's parameter setters and the linear mapping from depth to screen z that some of
// them recompute. Setters are judged by the words they store, by whether they mark the view's node
// and by whether they trigger the depth computation, which a faked device call makes visible in
// the event list. The mapping tests write constants and device range into guest memory first and
// then compare scale and shift exactly, also under both x87 precision settings. Those settings and
// constants must be in place before a view is created or updated, since both compute the mapping
// on the spot.
GUEST_EXTERN(EngViewSetOffset, 0x1AC846)
GUEST_EXTERN(EngViewSetNearPlane, 0x1AC87D)
GUEST_EXTERN(EngViewUpdateZScale, 0x1AC8BB)
GUEST_EXTERN(EngViewSetFarPlane, 0x1AC995)
GUEST_EXTERN(EngViewSetProjection, 0x1ACACA)
GUEST_EXTERN(EngViewSetWindow, 0x1ACB4D)

namespace {
// Guest memory for the two floats that the window and offset setters read through a pointer.
constexpr GuestVa kPair = kScratch + 0x6000;
constexpr GuestVa kOne = matrix_test::kOne;

uint32_t bits(float v) { return f32_bits(v); }

// Replaces the device's near screen z query, so that each recomputation leaves one event while
// still getting the value stored at kNearZ.
class ViewParamsTest : public ViewTest {
protected:
    // Every depth recomputation logs "zscale" (through the device's near screen z).
    ScopedFake near_z{gva::EngGetNearScreenZ, [this] {
        events().push_back("zscale");
        // A float result is returned on the x87 stack, so the fake loads it there instead of
        // answering in eax.
        fld(f(kNearZ));
        ret();
    }};
    // z' = zScale * depth + zShift, as the device sees it.
    static float depth_to_screen(GuestVa view, float depth) {
        return static_cast<float>(double(f(view + kZScale)) * depth + f(view + kZShift));
    }
};

// Runs each setter with and without a node. The order of events counts: near and far recompute
// first and then mark, projection marks first and then recomputes. Without a node the mark drops
// out but the recomputation stays.
TEST_F(ViewParamsTest, SettersStoreMarkTheNodeWhenThereIsOneAndRecomputeWhereTheyShould) {
    struct Case {
        const char* name;
        std::function<uint32_t(GuestVa)> set;
        std::vector<uint32_t> offsets;  // the words it stores
        std::vector<uint32_t> values;
        std::vector<std::string> with_node, without_node;
    };
    // Window (2, 0.25) must give the reciprocals 0.5 and 4; powers of two keep them exact.
    guest_store<float>(kPair, 2.0f);
    guest_store<float>(kPair + 4, 0.25f);
    const Case cases[] = {
        {"window", [](GuestVa v) { return call_guest(gva::EngViewSetWindow, {v, kPair}); },
         {kWindow, kWindow + 4, kRecip, kRecip + 4}, {bits(2), bits(0.25f), bits(0.5f), bits(4)}, {"mark"}, {}},
        {"offset", [](GuestVa v) { return call_guest(gva::EngViewSetOffset, {v, kPair}); },
         {kOffset, kOffset + 4}, {bits(2), bits(0.25f)}, {"mark"}, {}},
        {"near", [](GuestVa v) { return call_guest(gva::EngViewSetNearPlane, {v, bits(0.5f)}); },
         {kNear}, {bits(0.5f)}, {"zscale", "mark"}, {"zscale"}},
        {"far", [](GuestVa v) { return call_guest(gva::EngViewSetFarPlane, {v, bits(40.0f)}); },
         {kFar}, {bits(40.0f)}, {"zscale", "mark"}, {"zscale"}},
        {"projection", [](GuestVa v) { return call_guest(gva::EngViewSetProjection, {v, 2}); },
         {kProjection}, {2}, {"mark", "zscale"}, {"zscale"}},
        {"projection 1", [](GuestVa v) { return call_guest(gva::EngViewSetProjection, {v, 1}); },
         {kProjection}, {1}, {"mark", "zscale"}, {"zscale"}},
    };
    for (const Case& c : cases) {
        for (bool with_node : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (with_node ? " on a node" : " without node"));
            const GuestVa view = create_view();
            if (with_node) attach(view, kNodeA);
            // 7 is neither accepted projection, so storing 1 or 2 is a visible change.
            store32(view + kProjection, 7);  // so a projection store shows
            events().clear();
            // Sentinels in both depth words, so that a setter which should not recompute can be
            // shown to have left them alone.
            store32(view + kZScale, 0xA5A5A5A5);
            store32(view + kZShift, 0xA5A5A5A5);
            EXPECT_EQ(c.set(view), view);
            for (size_t i = 0; i < c.offsets.size(); ++i) EXPECT_EQ(load32(view + c.offsets[i]), c.values[i]) << i;
            EXPECT_EQ(events(), with_node ? c.with_node : c.without_node);
            // An empty list without a node means the setter does not recompute. A new case with no
            // events that does change the depth mapping would be misjudged here.
            if (c.without_node.empty()) {
                // Window and offset leave the depth mapping as it was.
                EXPECT_EQ(load32(view + kZScale), 0xA5A5A5A5u);
                EXPECT_EQ(load32(view + kZShift), 0xA5A5A5A5u);
            }
        }
    }
}

TEST_F(ViewParamsTest, ProjectionsOtherThanPerspectiveAndParallelAreRefused) {
    const GuestVa view = create_view();
    attach(view, kNodeA);
    // A copy of the whole record, so the refusal is checked against every word and not just the
    // projection.
    const std::vector<uint32_t> before = [&] {
        std::vector<uint32_t> w;
        for (uint32_t off = 0; off < kViewBaseSize; off += 4) w.push_back(load32(view + off));
        return w;
    }();
    // 0x80000001 has the accepted value 1 in its low bits, so it is refused only if the whole word
    // is compared.
    for (uint32_t p : {0u, 3u, 0xFFFFFFFFu, 0x80000001u}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(call_guest(gva::EngViewSetProjection, {view, p}), 0u);
        for (uint32_t off = 0; off < kViewBaseSize; off += 4) EXPECT_EQ(load32(view + off), before[off / 4]) << off;
        EXPECT_TRUE(events().empty());
        // The error module files an engine-wide code under class 0.
        EXPECT_EQ(take_error(), (EngError{0, 0x80000003}));
    }
}

TEST_F(ViewParamsTest, AZeroWindowComponentGetsAnInfiniteReciprocal) {
    const GuestVa view = create_view();
    guest_store<float>(kPair, 0.0f);
    guest_store<float>(kPair + 4, -0.0f);
    call_guest(gva::EngViewSetWindow, {view, kPair});
    // Nothing guards against a zero component: the division follows IEEE rules, and the sign of
    // the zero decides the sign of the infinity.
    EXPECT_EQ(f(view + kRecip), std::numeric_limits<float>::infinity());
    EXPECT_EQ(f(view + kRecip + 4), -std::numeric_limits<float>::infinity());
}

TEST_F(ViewParamsTest, WindowReciprocalsUseTheTitlesOne) {
    const GuestVa view = create_view();
    // The numerator is read from guest memory: with 3 there, the reciprocals become 3/2 = 1.5 and
    // 3/0.5 = 6.
    set_f(kOne, 3.0f);
    guest_store<float>(kPair, 2.0f);
    guest_store<float>(kPair + 4, 0.5f);
    call_guest(gva::EngViewSetWindow, {view, kPair});
    EXPECT_EQ(f(view + kRecip), 1.5f);
    EXPECT_EQ(f(view + kRecip + 4), 6.0f);
}

// With half = 0.5 the near depth maps to the device's near z moved in by the inset, and the
// far depth to its far z moved in by the same: for parallel views the depths are the
// distances, for perspective ones their reciprocals.
TEST_F(ViewParamsTest, DepthMappingMapsNearAndFarOntoTheInsetScreenRange) {
    set_f(kNearZ, 0.0f);
    set_f(kFarZ, 1.0f);
    set_f(kInset, 0.0625f);
    // The inset range is 0.0625 to 0.9375, a width of 0.875. Parallel: 0.875 / (10 - 2) = 7/64,
    // and 0.0625 - 2 * 7/64 = -10/64. Perspective: the depths are 1/0.5 = 2 and 1/4 = 0.25, so
    // 0.875 / (0.25 - 2) = -0.5, and 0.0625 + 2 * 0.5 = 1.0625.
    struct Case {
        int32_t projection;
        float near, far, n_depth, f_depth, scale, shift;
    } cases[] = {
        {2, 2.0f, 10.0f, 2.0f, 10.0f, 7.0f / 64, -10.0f / 64},
        {1, 0.5f, 4.0f, 2.0f, 0.25f, -0.5f, 1.0625f},
    };
    // All values are exact in single precision, so both settings must give identical results.
    for (uint16_t control : {kPcDouble, kPcSingle}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.projection);
            cpu.x87_control = control;
            const GuestVa view = create_view();
            store32(view + kProjection, static_cast<uint32_t>(c.projection));
            set_f(view + kNear, c.near);
            set_f(view + kFar, c.far);
            EXPECT_EQ(call_guest(gva::EngViewUpdateZScale, {view}), view);
            EXPECT_EQ(f(view + kZScale), c.scale);
            EXPECT_EQ(f(view + kZShift), c.shift);
            EXPECT_EQ(depth_to_screen(view, c.n_depth), 0.0625f);
            EXPECT_EQ(depth_to_screen(view, c.f_depth), 0.9375f);
        }
    }
}

TEST_F(ViewParamsTest, DepthMappingReadsEveryConstantAndTheDevicesRange) {
    // Unusual values for each input, so one replaced by a built-in constant would show. The shift
    // is half * ((near z + far z) - scale * (N + F)), here 0.25 * (3 + 3); with half at 0.5 it
    // would come out as 3.
    set_f(kOne, 2.0f);
    set_f(kHalf, 0.25f);
    set_f(kInset, 0.25f);
    set_f(kNearZ, 0.5f);
    set_f(kFarZ, 2.5f);
    const GuestVa view = create_view();
    set_f(view + kNear, 1.0f);
    set_f(view + kFar, 2.0f);
    call_guest(gva::EngViewUpdateZScale, {view});
    // N = 2/1, F = 2/2; inset 0.5 makes the range 1..2; scale 1 / (1 - 2), shift 0.25 (3 + 3).
    EXPECT_EQ(f(view + kZScale), -1.0f);
    EXPECT_EQ(f(view + kZShift), 1.5f);
}

// 0.1, 0.9 and 0.01 have no exact binary form, so the result depends on where rounding happens.
// The expected value repeats the computation step by step and is compared exactly.
TEST_F(ViewParamsTest, ANewViewMapsTheDefaultReciprocalDistances) {
    set_f(kNearZ, 0.1f);
    set_f(kFarZ, 0.9f);
    set_f(kInset, 0.01f);
    for (uint16_t control : {kPcDouble, kPcSingle}) {
        cpu.x87_control = control;
        const bool single = control == kPcSingle;
        // Models the precision setting: under single control each operation's result is rounded to
        // float, under double it is kept. The float() casts below are the extra rounding when an
        // intermediate is stored, which happens under either setting.
        auto r = [single](double v) { return single ? double(float(v)) : v; };
        const float nz = 0.1f, fz = 0.9f;
        const float inset = float(r(double(0.01f) * r(double(fz) - nz)));
        const float fz_in = float(r(double(fz) - inset)), nz_in = float(r(double(inset) + nz));
        // The default near and far distances of a new view, 0.05 and 10, as reciprocals.
        const float n = float(r(1.0 / double(0.05f))), fr = float(r(1.0 / 10.0));
        const float expected = float(r(double(fz_in) - nz_in) / r(double(fr) - n));
        // The view is created inside the loop because creation computes the mapping under the
        // control word then in force.
        EXPECT_EQ(f(create_view() + kZScale), expected) << "control " << std::hex << control;
    }
}

// Each routine follows its own rule for a projection word other than 1 and 2: the depth
// mapping takes it as perspective, the frustum set-up as parallel.
TEST_F(ViewParamsTest, AnOddProjectionWordIsPerspectiveForDepthAndParallelForTheFrustum) {
    const GuestVa odd = create_view(), perspective = create_view(), parallel = create_view();
    for (GuestVa v : {odd, perspective, parallel}) {
        attach(v, kNodeA);
        // Near 1 and far 2 tell the two rules apart: the depth difference is 0.5 - 1 = -0.5 for
        // perspective and 2 - 1 = 1 for parallel, so the scales even differ in sign.
        set_f(v + kNear, 1.0f);
        set_f(v + kFar, 2.0f);
    }
    store32(odd + kProjection, 3);
    store32(perspective + kProjection, 1);
    store32(parallel + kProjection, 2);
    for (GuestVa v : {odd, perspective, parallel}) {
        call_guest(gva::EngViewUpdateZScale, {v});
        call_guest(gva::EngViewUpdateFrustum, {v});
    }
    EXPECT_EQ(load32(odd + kZScale), load32(perspective + kZScale));
    EXPECT_NE(load32(odd + kZScale), load32(parallel + kZScale));
    // The words from kFrameBuffer up to kPlanes are skipped because they include the depth
    // mapping, which differs between the odd and the parallel view.
    for (uint32_t off = kMatrix; off < kViewBaseSize; off += 4)
        if (off < kFrameBuffer || off >= kPlanes) {
            EXPECT_EQ(load32(odd + off), load32(parallel + off)) << off;
        }
    // At distance 2, x and y are still the window's 1; a perspective frustum would have widened
    // with distance.
    EXPECT_EQ(get_corner(odd, 4), (std::array<float, 3>{1, 1, 2})) << "a parallel far corner";
}
}  // namespace
