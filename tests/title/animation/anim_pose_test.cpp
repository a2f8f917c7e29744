// Pose evaluation from blend records and the single-animation posing, on a model of five parts
// over tracks of the ANI3 writer; each pose checked against the track evaluation itself
// (mirrored, blended or stepped as the records ask).
#include <cstring>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/animation/anim_model_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace anim;
using namespace anim_test;

namespace {
constexpr uint32_t kMinus1 = 0xFFFFFFFFu;
constexpr GuestVa kSlerpA = 0x00730000, kSlerpB = 0x00730020, kSlerpOut = 0x00730040;

class AnimPoseTest : public AnimModelTest {
protected:
    void SetUp() override {
        AnimModelTest::SetUp();
        const std::vector<uint32_t> ids = load_motions({{"walk", {0, 1, 2, 3, 4}}, {"run", {0, 1, 2, 3}}, {"few", {0, 2}}});
        walk = ids[0], run = ids[1], few = ids[2];
        m = make_model();
        ASSERT_NE(m, 0u);
        own = load32(m + kMdlOwnRecords);
        for (GuestVa va : {gva::AnimFindTrack, gva::AnimEvalTrack}) {
            const GuestVa at = va;
            const GuestFn real = dispatch_lookup(va);
            counters.push_back(std::make_unique<ScopedFake>(va, [this, at, real] {
                ++(at == gva::AnimFindTrack ? finds : evals);
                pass_on(real);
            }));
        }
    }
    GuestVa rec(uint32_t i) const { return own + kBlendBytes * i; }
    void set_a(uint32_t i, uint32_t anim, float time, float weight = 0, uint16_t flags = 0) {
        store32(rec(i) + kBlAnimA, anim);
        storef32(rec(i) + kBlTimeA, time);
        storef32(rec(i) + kBlWeight, weight);
        store16(rec(i) + kBlFlags, flags);
    }
    void set_b(uint32_t i, uint32_t anim, float time) {
        store32(rec(i) + kBlAnimB, anim);
        storef32(rec(i) + kBlTimeB, time);
    }
    void evaluate(uint32_t mask) { call(gva::ModelEvaluatePose, {m, own, mask}); }
    std::vector<uint32_t> snapshot(GuestVa from, uint32_t bytes) const {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < bytes; i += 4) w.push_back(load32(from + i));
        return w;
    }
    std::vector<uint32_t> everything() const {
        std::vector<uint32_t> w = snapshot(m, 248 + 240 * kModelParts);
        const std::vector<uint32_t> keys = snapshot(kSkeleton, 0x200);
        w.insert(w.end(), keys.begin(), keys.end());
        return w;
    }
    Pose slerp_blend(const Pose& a, const Pose& b, float w) {
        for (uint32_t c = 0; c < 4; ++c) storef32(kSlerpA + 4 * c, a[c]), storef32(kSlerpB + 4 * c, b[c]);
        call_guest_v(gva::AnimQuatSlerp, {kSlerpA, kSlerpB, f32_bits(w), kSlerpOut});
        Pose p{};
        for (uint32_t c = 0; c < 4; ++c) p[c] = loadf32(kSlerpOut + 4 * c);
        for (uint32_t c = 4; c < 7; ++c) p[c] = float((double(b[c]) - a[c]) * w + a[c]);
        return p;
    }
    uint32_t walk = 0, run = 0, few = 0;
    GuestVa m = 0, own = 0;
    unsigned finds = 0, evals = 0;
    std::vector<std::unique_ptr<ScopedFake>> counters;
};
}  // namespace

TEST_F(AnimPoseTest, OnlyThePartsOfTheMaskAreRead) {
    for (uint32_t i = 0; i < kModelParts; ++i) set_a(i, walk, 2.0f);
    const std::vector<uint32_t> before = everything();
    evaluate(0);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(finds + evals, 0u);
    evaluate(1u << kRight);
    EXPECT_EQ(record_pose(m, kRight), motion(walk, kRight, 2.0f, m));
    for (uint32_t i : {kRoot, kLeft, kSelf, kLone}) {
        EXPECT_EQ(record_pose(m, i), (Pose{0, 0, 0, 1, rest_of(i, 0), rest_of(i, 1), rest_of(i, 2)})) << i;
        EXPECT_EQ(load32(rec(i) + kBlTrackAnimA), kMinus1) << i;
    }
}

// Below the weight threshold animation A alone poses the part, through cache slot 0; B's words
// and its mirror bit stay.
TEST_F(AnimPoseTest, ALowWeightPosesAnimationAAlone) {
    set_a(kLeft, walk, 3.5f);
    store32(rec(kLeft) + kBlAnimB, 77);
    store32(rec(kLeft) + kBlTimeB, 0x11111111);
    store32(rec(kLeft) + kBlTrackB, 55);
    store32(rec(kLeft) + kBlTrackAnimB, 66);
    store16(rec(kLeft) + kBlCachedMirror, 0x2);
    evaluate(1u << kLeft);
    const Pose want = motion(walk, kLeft, 3.5f, m);
    EXPECT_EQ(record_pose(m, kLeft), want);
    EXPECT_EQ(key_pose(m, kLeft), want);
    EXPECT_EQ(load32(rec(kLeft) + kBlTrackA), call(gva::AnimFindTrack, {walk, kLeft}));
    EXPECT_EQ(load32(rec(kLeft) + kBlTrackAnimA), walk);
    EXPECT_EQ(load16(rec(kLeft) + kBlCachedMirror), 0x2u);
    EXPECT_EQ(load32(rec(kLeft) + kBlAnimB), 77u);
    EXPECT_EQ(load32(rec(kLeft) + kBlTimeB), 0x11111111u);
    EXPECT_EQ(load32(rec(kLeft) + kBlTrackB), 55u);
    EXPECT_EQ(load32(rec(kLeft) + kBlTrackAnimB), 66u);
    const GuestVa r = part_record(m, kLeft);
    EXPECT_EQ(load32(r + kPrCaches + kKcAnim), walk);
    EXPECT_EQ(loadf32(r + kPrCaches + kKcFrame), 3.0f);
    EXPECT_EQ(load32(r + kPrCaches + kCacheBytes + kKcAnim), kMinus1);
    const unsigned searches = finds;
    evaluate(1u << kLeft);
    EXPECT_EQ(finds, searches) << "the cached track serves";
}

// Turning mirror A on with the same animation looks the track up again, for the partner; the
// part takes the partner's track and key cache, reflected. A part that is its own partner
// reflects its own motion.
TEST_F(AnimPoseTest, AMirroredPartTakesItsPartnersMotionReflected) {
    set_a(kLeft, walk, 3.5f);
    evaluate(1u << kLeft);
    const unsigned searches = finds;
    set_a(kLeft, walk, 3.5f, 0, 1);
    call(gva::ModelResetKeyCaches, {m});
    evaluate(1u << kLeft);
    EXPECT_EQ(finds, searches + 1);
    EXPECT_EQ(load32(rec(kLeft) + kBlTrackA), call(gva::AnimFindTrack, {walk, kRight}));
    EXPECT_EQ(load16(rec(kLeft) + kBlCachedMirror) & 1, 1u);
    EXPECT_EQ(record_pose(m, kLeft), reflected(motion(walk, kRight, 3.5f, m)));
    EXPECT_EQ(load32(part_record(m, kRight) + kPrCaches + kKcAnim), walk) << "the partner's cache";
    EXPECT_EQ(load32(part_record(m, kLeft) + kPrCaches + kKcAnim), kMinus1);

    set_a(kSelf, walk, 6.25f, 0, 1);
    evaluate(1u << kSelf);
    EXPECT_EQ(record_pose(m, kSelf), reflected(motion(walk, kSelf, 6.25f, m)));
}

// Two animations blend by the slerp and ((p2 - p1) w) + p1, A through cache slot 0 and B through
// slot 1; a missing track of B leaves the part, A not evaluated.
TEST_F(AnimPoseTest, TwoAnimationsBlendByTheWeight) {
    set_a(kRoot, walk, 2.25f, 0.4f);
    set_b(kRoot, run, 5.5f);
    evaluate(1u << kRoot);
    const Pose want = slerp_blend(motion(walk, kRoot, 2.25f, m), motion(run, kRoot, 5.5f, m), 0.4f);
    EXPECT_EQ(record_pose(m, kRoot), want);
    EXPECT_EQ(key_pose(m, kRoot), want);
    const GuestVa r = part_record(m, kRoot);
    EXPECT_EQ(load32(r + kPrCaches + kKcAnim), walk);
    EXPECT_EQ(load32(r + kPrCaches + kCacheBytes + kKcAnim), run);

    set_a(kLone, walk, 2.25f, 0.4f);
    set_b(kLone, run, 5.5f);
    const Pose rest = record_pose(m, kLone);
    const unsigned before = evals;
    evaluate(1u << kLone);
    EXPECT_EQ(record_pose(m, kLone), rest);
    EXPECT_EQ(evals, before);
    EXPECT_EQ(load32(rec(kLone) + kBlTrackB), kMinus1);
    EXPECT_EQ(load32(rec(kLone) + kBlTrackAnimB), run);
}

// With root follow the root's new position is in its record before a running blend steps it:
// flags 0x1 and 0x2 leave only the rotation smoothed; 0x1 alone still smooths z.
TEST_F(AnimPoseTest, RootFollowKeepsThePositionOutOfTheBlend) {
    const Pose target = motion(walk, kRoot, 4.0f, m);
    for (uint32_t flags : {kMdlRootXY | kMdlRootZ, kMdlRootXY}) {
        SCOPED_TRACE(flags);
        call(gva::ModelResetKeyCaches, {m});
        store32(m + kMdlFlags, flags);
        const Pose from = record_pose(m, kRoot);
        set_a(kRoot, walk, 4.0f);
        store32(rec(kRoot) + kBlBlendLength, 4);
        store32(rec(kRoot) + kBlBlendStep, 1);
        evaluate(1u << kRoot);
        const Pose got = record_pose(m, kRoot);
        EXPECT_EQ(got[4], target[4]);
        EXPECT_EQ(got[5], target[5]);
        const float z = flags & kMdlRootZ ? target[6] : float((double(target[6]) - from[6]) * 0.25 + from[6]);
        EXPECT_EQ(got[6], z) << "with 0x1 alone a quarter of the way";
        EXPECT_NE(got[1], target[1]) << "the rotation is smoothed";
        store32(m + kMdlFlags, 0);
        const float rest[7] = {0, 0, 0, 1, rest_of(kRoot, 0), rest_of(kRoot, 1), rest_of(kRoot, 2)};
        for (uint32_t c = 0; c < 7; ++c) storef32(kSlerpA + 4 * c, rest[c]);
        call(gva::ModelSetPartPose, {m, kSlerpA, kSlerpA + 16, kRoot});
    }
}

// Without a blend of its own the single-animation path takes a running model transition; the
// blend path writes directly.
TEST_F(AnimPoseTest, AModelTransitionStepsOnlySingleAnimationParts) {
    call(gva::ModelStartTransition, {m, 4, 0});
    const Pose from = record_pose(m, kLeft);
    set_a(kLeft, walk, 8.0f);
    evaluate(1u << kLeft);
    const Pose target = motion(walk, kLeft, 8.0f, m);
    for (uint32_t c = 4; c < 7; ++c)
        EXPECT_EQ(record_pose(m, kLeft)[c], float((double(target[c]) - from[c]) * 0.25 + from[c])) << c;

    call(gva::ModelResetKeyCaches, {m});
    set_a(kRight, walk, 8.0f, 0.5f);
    set_b(kRight, run, 1.0f);
    evaluate(1u << kRight);
    EXPECT_EQ(record_pose(m, kRight), slerp_blend(motion(walk, kRight, 8.0f, m), motion(run, kRight, 1.0f, m), 0.5f));

    // Transitions of length 1 (its step outruns it) and 0 (its step stays 1) never end and pose
    // outright.
    for (uint32_t length : {1u, 0u}) {
        SCOPED_TRACE(length);
        call(gva::ModelStartTransition, {m, length, 0});
        store32(m + kMdlFlags, kMdlSuspended);
        for (int k = 0; k < 2; ++k) call(gva::ModelUpdate, {m});
        store32(m + kMdlFlags, 0);
        ASSERT_EQ(load32(m + kMdlTransLength), length);
        call(gva::ModelResetKeyCaches, {m});
        set_a(kLeft, walk, 8.0f + float(length));
        evaluate(1u << kLeft);
        EXPECT_EQ(record_pose(m, kLeft), motion(walk, kLeft, 8.0f + float(length), m));
    }
}

// Times outside 0 .. frame count - 1 are reported once per call and part with the format's
// arguments, and evaluated as given.
TEST_F(AnimPoseTest, TimesOutsideTheAnimationAreReported) {
    struct Report {
        GuestVa format, name;
        double time, last;
        uint32_t zero0, zero1;
    };
    std::vector<Report> reports;
    ScopedFake printf_(gva::CrtPrintf, [&] {
        const GuestVa a = cpu.esp + 4;
        reports.push_back({load32(a), load32(a + 4), loadf64(a + 8), loadf64(a + 24), load32(a + 16), load32(a + 20)});
        ret();
    });
    const uint32_t ghost = add_name("ghost");
    const struct {
        uint32_t anim;
        float time;
        bool reported;
        double last;
    } cases[] = {{walk, 29.0f, false, 29}, {walk, 0.0f, false, 29}, {walk, 29.5f, true, 29},
                 {walk, -0.5f, true, 29},  {ghost, 0.0f, true, -1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.time);
        reports.clear();
        call(gva::ModelResetKeyCaches, {m});
        set_a(kRoot, k.anim, k.time);
        evaluate(1u << kRoot);
        ASSERT_EQ(reports.size(), k.reported ? 1u : 0u);
        if (k.anim == walk) {
            EXPECT_EQ(record_pose(m, kRoot), motion(walk, kRoot, k.time, m));
        }
        if (!k.reported) continue;
        EXPECT_EQ(reports[0].format, kRangeReport);
        EXPECT_EQ(reports[0].name, call(gva::AnimGetName, {k.anim}));
        EXPECT_EQ(reports[0].time, k.time);
        EXPECT_EQ(reports[0].zero0, 0u);
        EXPECT_EQ(reports[0].zero1, 0u);
        EXPECT_EQ(reports[0].last, k.last);
    }
    reports.clear();
    set_a(kRoot, walk, 31.0f);
    set_a(kLeft, walk, 40.0f);
    evaluate((1u << kRoot) | (1u << kLeft));
    EXPECT_EQ(reports.size(), 2u);
}

// A mirrored part without a partner is left as it is, and nothing before the part records is
// touched.
TEST_F(AnimPoseTest, AMirroredPartWithoutAPartnerIsSkipped) {
    set_a(kLone, walk, 2.0f, 0, 1);
    set_a(kRoot, walk, 2.0f, 0.5f, 3);
    set_b(kRoot, walk, 3.0f);
    const std::vector<uint32_t> before = everything();
    evaluate((1u << kLone) | (1u << kRoot));
    std::vector<uint32_t> after = everything();
    // Only the records' track words changed.
    for (uint32_t i : {kLone, kRoot}) {
        EXPECT_EQ(load_s32(rec(i) + kBlTrackA), -1);
        EXPECT_EQ(load32(rec(i) + kBlTrackAnimA), walk);
    }
    EXPECT_EQ(evals, 0u);
    EXPECT_EQ(std::vector<uint32_t>(after.begin(), after.begin() + 62), std::vector<uint32_t>(before.begin(), before.begin() + 62))
        << "the model's header";
    EXPECT_EQ(std::vector<uint32_t>(after.begin() + 62, after.begin() + 62 + 30 * kModelParts),
              std::vector<uint32_t>(before.begin() + 62, before.begin() + 62 + 30 * kModelParts))
        << "the part records";
}

// One animation at one time into the skeleton keys only: parts without a track keep their bone;
// mirrored, each part takes its partner's motion reflected, a part without a partner none.
TEST_F(AnimPoseTest, OneAnimationPosesTheSkeleton) {
    const std::vector<uint32_t> records = snapshot(load32(m + kMdlParts), 120 * kModelParts);
    std::vector<Pose> bones;
    for (uint32_t i = 0; i < kModelParts; ++i) bones.push_back(key_pose(m, i));
    store32(m + kMdlPartCount, 0);
    call(gva::ModelApplyAnim, {m, walk, f32_bits(4.0f), 0});
    EXPECT_EQ(finds, 0u);
    store32(m + kMdlPartCount, kModelParts);

    call(gva::ModelApplyAnim, {m, few, f32_bits(4.0f), 0});
    for (uint32_t i = 0; i < kModelParts; ++i)
        EXPECT_EQ(key_pose(m, i), i == kRoot || i == kRight ? motion(few, i, 4.0f, m) : bones[i]) << i;
    call(gva::ModelApplyAnim, {m, walk, f32_bits(4.0f), 1});
    EXPECT_EQ(key_pose(m, kLeft), reflected(motion(walk, kRight, 4.0f, m)));
    EXPECT_EQ(key_pose(m, kRight), reflected(motion(walk, kLeft, 4.0f, m)));
    EXPECT_EQ(key_pose(m, kSelf), reflected(motion(walk, kSelf, 4.0f, m)));
    EXPECT_EQ(key_pose(m, kRoot), motion(few, kRoot, 4.0f, m)) << "no partner: left";
    EXPECT_EQ(key_pose(m, kLone), bones[kLone]);
    EXPECT_EQ(snapshot(load32(m + kMdlParts), 120 * kModelParts), records) << "no record, no cache";
}

TEST_F(AnimPoseTest, OnePartsRotationAlone) {
    constexpr GuestVa kOut = 0x00730100;
    const std::vector<uint32_t> before = everything();
    for (uint32_t i = 0; i < 8; ++i) store32(kOut + 4 * i, 0xABABABAB);
    call(gva::ModelEvalPartRotation, {m, walk, f32_bits(7.5f), kLeft, 1, kOut});
    const Pose want = reflected(motion(walk, kRight, 7.5f, m));
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(loadf32(kOut + 4 * c), want[c]);
    for (uint32_t i = 4; i < 8; ++i) EXPECT_EQ(load32(kOut + 4 * i), 0xABABABABu);
    EXPECT_EQ(everything(), before);
    call(gva::ModelEvalPartRotation, {m, walk, f32_bits(7.5f), kLone, 0, kOut});
    EXPECT_EQ(loadf32(kOut + 4), motion(walk, kLone, 7.5f, m)[1]);
    for (uint32_t i = 0; i < 4; ++i) store32(kOut + 4 * i, 0xABABABAB);
    call(gva::ModelEvalPartRotation, {m, walk, f32_bits(7.5f), kLone, 1, kOut});
    call(gva::ModelEvalPartRotation, {m, few, f32_bits(7.5f), kLeft, 0, kOut});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(kOut + 4 * i), 0xABABABABu) << "no partner, no track: untouched";
}
