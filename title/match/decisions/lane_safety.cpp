// The safety grade of a straight lane on the ground from a deciding player to a target point,
// against every player of the opposing side: where each would meet the lane, how far he has to
// go there against how far he gets while the lane is travelled (scaled by the way he faces), the
// gap between the two mapped to a grade, and the lowest grade kept. Higher is safer; with no
// opposing player graded the starting grade, just above the best, stands. The routine reads the
// records and writes nothing but its own frame.
// Each call inside the routine pushes the routine's own entry as its return address.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/animation/obj_flag_steps.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/match/accessor_steps.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/common/held_frame_words.h"
#include "title/match/match_side.h"
#include "title/match/player_field_steps.h"
#include "title/match/player_record.h"
#include "title/math/cross_steps.h"
#include "title/math/geometry.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/plane_steps.h"
#include "title/math/single_lane_steps.h"
#include "title/math/sqrt_flat_steps.h"

GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

namespace guest {
namespace {
using namespace decision_fields;
using namespace match_side;

// Title constants.
constexpr GuestVa kLaneSpeed = 0x232380,   // lane speed factor (every kind but 9)
    kKind8Speed = 0x232384,                // its extra factor for kind 8
    kRunRate = 0x2323A4, kKind9SpeedB = 0x232370, kKind9SpeedC = 0x232568,  // kind 9, with the frame step
    kUnitBase = 0x232144,                  // the margin unit before its factor 2 or 3
    kReachPerSpeed = 0x2322B8,             // an opponent's speed to reach per unit of lane time
    kBehindReach = 0x231354,               // behind the start; second alongside factor of kinds 8, 9
    kKind89ReachA = 0x2313E4,              // first alongside factor of kinds 8 and 9
    kHalf = 0x23120C,                      // both alongside factors of the other kinds, second
                                           // facing factor, fourth threshold
    kSkipReachA = 0x232090, kSkipReachB = 0x231238,  // alongside with the first entry left out
    kLowBand = 0x232078, kMidBand = 0x23135C, kHighBand = 0x231238,  // facing cosine bands
    kLowFacing = 0x2320E8, kHighFacing = 0x231FC0,                   // their factors
    kThreshold1 = 0x2311DC, kThreshold2 = 0x232274, kThreshold3 = 0x2311C8;

constexpr uint32_t kLocals = 236;
constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kStartGrade = 0x40C051EC, kStartGrade89 = 0x414028F6;  // 6.01 and 12.01

constexpr uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// Every callee a grade runs in place, with the callees of their steps (PlaneProjectPoint's
// leaves, Vec3Length's dot product and square root).
constexpr HeldCallee kGradeCallees[] = {
    {guest::GetPlayer, gva::GetPlayer},
    {guest::Vec4Set, gva::Vec4Set},
    {guest::Vec3Sub, gva::Vec3Sub},
    {guest::Vec3Dot, gva::Vec3Dot},
    {guest::Vec3Copy, gva::Vec3Copy},
    {guest::Vec3Length, gva::Vec3Length},
    {guest::SqrtFast, leafsteps::kSqrtFast},
    {guest::PlaneProjectPoint, gva::PlaneProjectPoint},
    {guest::Vec3Scale, planesteps::kVec3Scale},
    {guest::Vec3Add, planesteps::kVec3Add},
    {guest::AbsF, planesteps::kAbsF},
    {guest::ObjTestFlags, gva::ObjTestFlags},
    {guest::PlayerVec348Addr, gva::PlayerVec348Addr},
};
// Every callee the lane's set-up runs in place, with the callees of their steps (the normalising
// cross product's copy, normalisation, dot product and inverse square root, Vec3Length's dot
// product and square root).
constexpr HeldCallee kLaneCallees[] = {
    {guest::GetPlayer, gva::GetPlayer},
    {guest::Vec4Set, gva::Vec4Set},
    {guest::Vec3Sub, gva::Vec3Sub},
    {guest::Vec3Copy, gva::Vec3Copy},
    {guest::Vec3CrossNormalize, gva::Vec3CrossNormalize},
    {guest::Vec3Copy, crosssteps::kVec3Copy},
    {guest::Vec3Normalize, crosssteps::kVec3Normalize},
    {guest::Vec3Dot, gva::Vec3Dot},
    {guest::InvSqrtFast, gva::InvSqrtFast},
    {guest::Vec3Length, gva::Vec3Length},
    {guest::SqrtFast, leafsteps::kSqrtFast},
};

// The grades of the five tests and of none, for the default kinds and for kinds 8 and 9.
constexpr uint32_t kGrades[6] = {bits(6.0f), bits(4.0f), bits(2.0f), bits(0.0f), bits(-2.0f), bits(-16.0f)};
constexpr uint32_t kGrades89[6] = {bits(12.0f), bits(10.0f), bits(8.0f), bits(2.0f), bits(0.0f), bits(-16.0f)};

// The factors of the margin unit that make the thresholds, in the order they are tested.
constexpr GuestVa kThresholdFactors[4] = {kThreshold1, kThreshold2, kThreshold3, kHalf};

// fcomp st(0), v for a compare whose condition bits a later compare overwrites on every path
// before anything can read them (an fnstsw, a call, the end of the routine): its outcome alone,
// the status word left to that compare.
inline X87Outcome fcomp_order(Routine& rt, double v) {
    const X87Outcome r = x87_order(rt.st(0), v);
    rt.fpop();
    return r;
}

// The grade of a gap: the first threshold (the margin unit times each factor) strictly below the
// gap (a gap that is no number passes none and grades lowest), from `grades`, kinds 8 and 9's or
// the others'. `threshold(i)` leaves threshold i in st(0) (fld unit / fmul factor i, or the
// product kept); `gap` is the frame's word in whichever form the caller keeps it.
// `Compare` (rt, v): the fcomp, or fcomp_order where a later compare always follows.
template <class Threshold, class Gap, class Compare>
[[gnu::always_inline]] inline uint32_t grade_of_gap(Routine& rt, const uint32_t (&grades)[6], Threshold threshold,
                                                    Gap& gap, Compare compare) {
    auto threshold_below_gap = [&](uint32_t i) {
        threshold(i);
        return compare(rt, gap.f32()) == kBelow;
    };
    if (threshold_below_gap(0)) return grades[0];
    if (threshold_below_gap(1)) return grades[1];
    if (threshold_below_gap(2)) return grades[2];
    if (threshold_below_gap(3)) return grades[3];
    gap.fld(rt);
    return compare(rt, K(kZero)) == kAbove ? grades[4] : grades[5];
}

// The frame words a grade reads back (held_frame_words.h): the arguments it tests, the values
// set before the grades (the lane time, the margin unit, the best grade so far, the entry), and
// its scalar locals. The vectors, whose addresses its callees are handed, stay in the frame.
struct GradeFrame {
    GuestVa target, kind, skip_first, lane_time, unit, best, e, q, dist, reach, fraction, t, cosine, gap, grade, toward;
};
template <bool Held, HeldPrecision P = HeldPrecision::kAny>
struct GradeWords {
    using W = FrameWord<Held, P>;
    W target, kind, skip_first;
    W lane_time, unit, best, e;
    W q, dist, reach, fraction, t, cosine, gap, grade, toward;
    explicit GradeWords(const GradeFrame& f)
        : target(W::loaded(f.target)), kind(W::loaded(f.kind)), skip_first(W::loaded(f.skip_first)),
          lane_time(W::loaded(f.lane_time)), unit(W::loaded(f.unit)), best(W::loaded(f.best)), e(W::loaded(f.e)),
          q(f.q), dist(f.dist), reach(f.reach), fraction(f.fraction), t(f.t), cosine(f.cosine), gap(f.gap),
          grade(f.grade), toward(f.toward) {}
};

// The flat held form of one grade, for a frame whose words, with those of every callee's frame
// below it, lie where the window does not wrap (span_is_flat): each word at its fixed distance
// from the frame's bottom (ebp - 236, where esp stands between the calls), reached by a move with
// that displacement. Its steps are those of the grade in the held form, its callees' steps
// written out in place (Vec3Length's SqrtFast's too, and PlaneProjectPoint's leaves: its frame
// lies below the bottom, within the span, and the records it is handed in this frame above it);
// only those run, and they store to this frame and to the frames below it at the offsets here,
// never through a pointer they are handed into a record: so each local the grade reads back
// (the player's ground position, the differences to the target and from the start, the
// difference to the meeting point, the facing vector, the scalars) still holds the value just
// stored there, taken from its register. The records (the target, the player, his facing) are
// read from guest memory at each access, as they may lie anywhere, the frame included; the
// meeting point PlaneProjectPoint writes, in this frame, is taken from its copy. The lane's
// direction, start and plane, set before the grades, and the thresholds are read once for all
// of them (LaneKept). Every store still goes to guest memory, in the guest's order.
namespace flat {
constexpr int32_t kLo = -80, kHi = 264;  // the span from the bottom: PlaneProjectPoint's frame .. the last argument
constexpr int32_t kBase = 204, kD = 188, kPlane = 156, kQb = 140, kA = 124, kB = 108, kMeet = 92, kToMeet = 76,
                  kFacing = 60;
constexpr int32_t kDist = 40, kReach = 36, kFraction = 32, kT = 28, kCosine = 24, kGap = 20, kGrade = 16, kQ = 4,
                  kToward = 0;
using leafsteps::kLengthDotReturn, leafsteps::kLengthSqrtReturn;

// A scalar local at Disp from the bottom, stored through a move at that displacement and read
// back from the copy kept (FrameWord's held form at a fixed place).
template <int32_t Disp, HeldPrecision P>
struct NearWord {
    uint32_t v = 0;
    // mov [bottom + Disp], w
    void store(GuestVa bottom, uint32_t w) {
        precision_known<P>();
        store32_near<Disp>(bottom, w);
        v = w;
    }
    GuestF32 f32() const {
        precision_known<P>();
        return std::bit_cast<float>(v);
    }
    // fld dword [bottom + Disp]
    void fld(Routine& rt) const { rt.fld(f32()); }
    // fstp dword [bottom + Disp]: st(0) rounded to single at the store.
    void fstp(Routine& rt, GuestVa bottom) {
        precision_known<P>();
        const float f = static_cast<float>(rt.st(0));
        v = std::bit_cast<uint32_t>(f);
        storef32_near<Disp>(bottom, f);
        rt.fpop();
    }
};

// Vec3Sub's steps on a row read at Ra (a record, or this frame's row at its offset) less the
// ground position kept, whose height is the 0 Vec4Set was handed: out := a - qb row by row, each
// stored to the row at Out before the next is read, and kept.
template <int32_t Out, class RowA>
inline void sub_ground(Routine& rt, GuestVa bottom, RowA row_a, float qb_x, float qb_z, float (&out)[3]) {
    auto component = [&](uint32_t i, float qb_i) {
        rt.fld(row_a(i));
        rt.fsub(GuestF32(qb_i));
        out[i] = static_cast<float>(rt.st(0));
        rt.fpop();
        storef32_row<Out>(bottom, i, out[i]);
    };
    component(0, qb_x);
    component(1, 0.0f);
    component(2, qb_z);
}
// Vec3Dot's steps, (a.x b.x + a.y b.y) + a.z b.z left in st(0), on rows of three floats kept,
// each with its modest test (modest_row). Under the single precision control, where all six
// factors are zero or modest (row_lanes::ModestTest, title/math/single_lane_steps.h), each
// product and sum is an exact zero or lies in the single normal range, where the x87 rounds as the
// float operation does: the float operations in the steps' order give the steps' results with no
// test after each, and the x87 stack is left as the steps leave it (the sum in st(0), the last
// product popped above it).
template <HeldPrecision P>
inline row_lanes::ModestTest modest_row(const float (&v)[3]) {
    row_lanes::ModestTest t;
    if constexpr (P == HeldPrecision::kSingle) t.add(_mm_setr_ps(v[0], v[1], v[2], 0.0f), 0x7);
    return t;
}
template <HeldPrecision P>
inline void dot_kept(Routine& rt, const float (&a)[3], const row_lanes::ModestTest& modest_a, const float (&b)[3],
                     const row_lanes::ModestTest& modest_b) {
    if constexpr (P == HeldPrecision::kSingle) {
        if (row_lanes::ModestTest::both(modest_a, modest_b).passed()) [[likely]] {
            const float last = a[2] * b[2];
            rt.fld((a[0] * b[0] + a[1] * b[1]) + last);
            rt.fld(last);
            rt.fpop();
            return;
        }
    }
    rt.fld(GuestF32(a[0]));
    rt.fmul(GuestF32(b[0]));
#pragma GCC unroll 8
    for (uint32_t i = 1; i < 3; ++i) {
        rt.fld(GuestF32(a[i]));
        rt.fmul(GuestF32(b[i]));
        rt.faddp(1);
    }
}
// Vec3Copy's steps: three words from src to the row at Out, each through ecx; eax = out, into
// `eax` (the context's, or a grade's copy of it). The words are kept.
template <int32_t Out, class Src>
inline void copy_words(GuestVa bottom, Src src, uint32_t (&kept)[3], uint32_t& eax = cpu.eax) {
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) {
        cpu.ecx = src(i);
        kept[i] = cpu.ecx;
        if (i == 0)
            store32_near<Out>(bottom, cpu.ecx);
        else if (i == 1)
            store32_near<Out + 4>(bottom, cpu.ecx);
        else
            store32_near<Out + 8>(bottom, cpu.ecx);
    }
    eax = bottom + Out;
}
// Vec3Length(v) on the row kept at V, called from the bottom with the routine's entry as its return
// address: its frame (saved ebp at bottom - 12, the square at bottom - 16), Vec3Dot(v, v) from the
// row kept (with its modest test), then SqrtFast's steps in place (sqrt_fast_flat).
template <int32_t V, HeldPrecision P>
inline void length_kept(Routine& rt, GuestVa bottom, const float (&v)[3], const row_lanes::ModestTest& modest,
                        GuestVa self) {
    const uint32_t ebp = cpu.ebp;
    store_pushed_pairs_near<-4>(bottom, bottom + V, self, ebp);
    store_pushed_pairs_near<-20>(bottom, bottom + V, bottom + V, kLengthDotReturn, bottom - 12);
    dot_kept<P>(rt, v, modest, v, modest);
    const float square = static_cast<float>(rt.st(0));
    rt.fpop();
    storef32_near<-16>(bottom, square);
    sqrt_fast_flat<-20, P>(rt, bottom, std::bit_cast<uint32_t>(square), kLengthSqrtReturn, bottom - 12);
}

// The lane's set-up in the flat held form, for a frame whose span lies where the window does not
// wrap and a table that holds every callee of the set-up (kLaneCallees): the steps, words and
// order of lay_lane, its callees' steps written out in place, each word the steps store to
// this frame or below it at its fixed offset, and every value read back from the copy kept: the
// up vector, the player's ground position, the lane's direction, the plane's normal. The records
// (the entry, the player, the target) are read from guest memory at each access. Until the call
// of the frame step (kind 9), the only one through the table, after which the steps run as
// written. It is compiled once for either precision control: two forms of it, like the grades',
// made the compiler keep fewer of the grades' values in registers (400 instructions a call more
// in their loop, for 30 fewer here).
constexpr int32_t kUp = 220, kLen = 44, kLaneTime = 56, kBest = 48, kP = 8, kArgs = 244;
constexpr int32_t kNormal = kPlane + static_cast<int32_t>(kPlaneNormal);
// Where Vec3CrossNormalize's and Vec3Normalize's frames put their saved ebp, from the bottom.
constexpr int32_t kCrossEbp = -20, kNormalizeEbp = -44;
using crosssteps::kCrossNormalizeReturn, crosssteps::kNormalizeDotReturn, crosssteps::kNormalizeInvSqrtReturn;
inline void lay_lane_flat(Routine& rt, GuestVa bottom) {
    using namespace player_record;
    constexpr GuestVa self = gva::RateLaneSafety;
    constexpr HeldPrecision P = HeldPrecision::kAny;
    const uint32_t ebp = cpu.ebp;
    const uint32_t entry = load32_near<kArgs>(bottom), target = load32_near<kArgs + 8>(bottom),
                   kind = load32_near<kArgs + 12>(bottom);
    store_pair_near<kUp>(bottom, word_pair(0, kOneBits));
    store_pair_near<kUp + 8>(bottom, 0);
    // GetPlayer(the entry's player index)
    const uint32_t index = load32(entry + kEntryPlayer);
    store_pushed_pairs_near<-4>(bottom, index, self, ebp);
    cpu.eax = static_cast<int32_t>(index) >= 0 && static_cast<int32_t>(index) <= static_cast<int32_t>(kPlayerCount - 1)
                  ? player_at(index)
                  : 0;
    const GuestVa p = cpu.eax;
    store32_near<kP>(bottom, p);
    // Vec4Set(base, x, 0, z)
    const uint32_t x = load32(p + kPosX), z = load32(p + kPosZ);
    store_pushed_pairs_near<-4>(bottom, z, 0u, x, bottom + kBase, self, ebp);
    store_pair_near<kBase>(bottom, word_pair(x, 0));
    store_pair_near<kBase + 8>(bottom, word_pair(z, kOneBits));
    // Vec3Sub(d, target, base)
    float d[3];
    store_pushed_pairs_near<-4>(bottom, bottom + kBase, target, bottom + kD, self, ebp);
    sub_ground<kD>(rt, bottom, [&](uint32_t i) { return loadf32(target + 4 * i); }, std::bit_cast<float>(x),
                   std::bit_cast<float>(z), d);
    // Vec3Copy(plane point, base)
    uint32_t copied[3];
    const uint32_t base[3] = {x, 0, z};
    store_pushed_pairs_near<-4>(bottom, bottom + kBase, bottom + kPlane + static_cast<int32_t>(kPlanePoint), self, ebp);
    copy_words<kPlane + static_cast<int32_t>(kPlanePoint)>(bottom, [&](uint32_t i) { return base[i]; }, copied);
    // Vec3CrossNormalize(normal, up, d): the cross product with up = (0, 1, 0) into the normal
    // (neither operand, so no local), x = up.y d.z - up.z d.y, y = up.z d.x - up.x d.z,
    // z = up.x d.y - up.y d.x, then Vec3Normalize(normal).
    store_pushed_pairs_near<-4>(bottom, bottom + kD, bottom + kUp, bottom + kNormal, self, ebp);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    float n[3];
    auto cross_component = [&](uint32_t i, uint32_t j, uint32_t k) {
        if (up[j] == 0.0f && up[k] == 0.0f) {
            // Both products of a zero factor: each an exact zero or a NaN, as the float product
            // gives it, and their difference the float difference; the file left as the steps
            // leave it (the difference at the first level, the second product above it).
            const float first = up[j] * d[k], second = up[k] * d[j];
            rt.fld(GuestF32(first));
            rt.fld(GuestF32(second));
            rt.fpop();
            rt.fpop();
            rt.fld(GuestF32(first - second));
        } else {
            rt.fld(GuestF32(up[j]));
            rt.fmul(GuestF32(d[k]));
            rt.fld(GuestF32(up[k]));
            rt.fmul(GuestF32(d[j]));
            rt.fsubp(1);
        }
        n[i] = static_cast<float>(rt.st(0));
        rt.fpop();
        storef32_row<kNormal>(bottom, i, n[i]);
    };
    cross_component(0, 1, 2);
    cross_component(1, 2, 0);
    cross_component(2, 0, 1);
    store_pushed_pairs_near<kCrossEbp - 16>(bottom, bottom + kNormal, kCrossNormalizeReturn, bottom + kCrossEbp);
    // Vec3Dot(normal, normal), its square stored to Vec3Normalize's local (fst)
    store_pushed_pairs_near<kNormalizeEbp - 8>(bottom, bottom + kNormal, bottom + kNormal, kNormalizeDotReturn,
                                         bottom + kNormalizeEbp);
    const row_lanes::ModestTest modest_n = modest_row<P>(n);
    dot_kept<P>(rt, n, modest_n, n, modest_n);
    const float square = static_cast<float>(rt.st(0));
    storef32_near<kNormalizeEbp - 4>(bottom, square);
    if (fcomp_order(rt, K(crosssteps::kNormalizeFloor)) & kAbove) {  // (the length's square root compares next)
        inv_sqrt_fast_flat<kNormalizeEbp - 8>(rt, bottom, std::bit_cast<uint32_t>(square), kNormalizeInvSqrtReturn,
                                              bottom + kNormalizeEbp);
        const float factor = static_cast<float>(rt.st(0));
        rt.fpop();
        storef32_near<kNormalizeEbp - 4>(bottom, factor);
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 3; ++i) {
            rt.fld(GuestF32(factor));
            rt.fmul(GuestF32(n[i]));
            n[i] = static_cast<float>(rt.st(0));
            rt.fpop();
            storef32_row<kNormal>(bottom, i, n[i]);
        }
    }

    // Vec3Length(d), then the lane time and the starting grade. The length alone is compiled apart
    // for the single precision control, for its float shortcuts.
    if ((cpu.x87_control & 0x300) == 0)
        length_kept<kD, HeldPrecision::kSingle>(rt, bottom, d, modest_row<HeldPrecision::kSingle>(d), self);
    else
        length_kept<kD, P>(rt, bottom, d, modest_row<P>(d), self);
    if (kind == 9) {
        rt.fstp_f32(bottom + kLen);
        call_cdecl(rt, gva::GetFrameStep, self);
        rt.fmul(K(kRunRate));
        rt.fmul(K(kKind9SpeedB));
        rt.fmul(K(kKind9SpeedC));
        rt.fdivr(loadf32(bottom + kLen));
        rt.fstp_f32(bottom + kLaneTime);
        store32(bottom + kBest, kStartGrade89);
        return;
    }
    rt.fld_f32(kLaneSpeed);
    rt.fmul(loadf32(p + kSpeed));
    if (kind == 8) rt.fmul(K(kKind8Speed));
    rt.fdivp(1);
    storef32_near<kLaneTime>(bottom, static_cast<float>(rt.st(0)));
    rt.fpop();
    store32_near<kBest>(bottom, kind == 8 ? kStartGrade89 : kStartGrade);
}

// The alongside reach's factors of the lane fraction's time and of the lane time: skipFirst 1's,
// kinds 8 and 9's, the others'.
constexpr GuestVa alongside_factor_a(uint32_t kind, uint32_t skip) {
    return skip == 1 ? kSkipReachA : kind == 8 || kind == 9 ? kKind89ReachA : kHalf;
}
constexpr GuestVa alongside_factor_b(uint32_t kind, uint32_t skip) {
    return skip == 1 ? kSkipReachB : kind == 8 || kind == 9 ? kBehindReach : kHalf;
}

// What the grades read of the lane and of the title's constants and change none of: the lane's
// direction (with its modest test) and its start, set before the grades in this frame at offsets
// no grade writes; the thresholds, the margin unit (kept as the grades keep it) times each factor,
// and the alongside reach's term of the lane time (the lane time times its factor), rounded as
// fld / fmul round them, with the term's other factor: for a frame whose span lies apart from
// these factors (factors_apart), so that no grade's store reaches one.
constexpr GuestVa kFactorsLo = kThreshold3, kFactorsHi = kThreshold2 + 4;
constexpr bool factors_within(std::initializer_list<GuestVa> factors) {
    for (GuestVa f : factors)
        if (f < kFactorsLo || f + 4 > kFactorsHi) return false;
    return true;
}
static_assert(factors_within({kThreshold1, kThreshold2, kThreshold3, kHalf, kSkipReachA, kSkipReachB, kKind89ReachA,
                              kBehindReach}));
inline bool factors_apart(GuestVa bottom) {
    return row_lanes::apart(bottom + static_cast<uint32_t>(kLo), kHi - kLo, kFactorsLo, kFactorsHi - kFactorsLo);
}
template <HeldPrecision P>
struct LaneKept {
    float d[3], base[3];
    row_lanes::ModestTest modest_d;
    float plane_point[3], normal[3];  // the lane's plane, set before the grades at offsets no grade writes
    row_lanes::ModestTest modest_normal;
    bool normal_modest;  // the normal's test passed on its own (the scale by a modest factor)
    double threshold[4];
    GuestF32 alongside_a;
    double alongside_b;
    bool target_apart;  // the target's row apart from every word the grades store
    LaneKept(GuestVa bottom, GuestF32 unit, GuestF32 lane_time, uint32_t kind, uint32_t skip, GuestVa target)
        : alongside_a(K(alongside_factor_a(kind, skip))),
          target_apart(row_lanes::apart(bottom + static_cast<uint32_t>(kLo), kHi - kLo, target, 12)) {
        precision_known<P>();
        d[0] = loadf32_near<kD>(bottom);
        d[1] = loadf32_near<kD + 4>(bottom);
        d[2] = loadf32_near<kD + 8>(bottom);
        base[0] = loadf32_near<kBase>(bottom);
        base[1] = loadf32_near<kBase + 4>(bottom);
        base[2] = loadf32_near<kBase + 8>(bottom);
        modest_d = modest_row<P>(d);
        plane_point[0] = loadf32_near<kPlane + static_cast<int32_t>(kPlanePoint)>(bottom);
        plane_point[1] = loadf32_near<kPlane + static_cast<int32_t>(kPlanePoint) + 4>(bottom);
        plane_point[2] = loadf32_near<kPlane + static_cast<int32_t>(kPlanePoint) + 8>(bottom);
        normal[0] = loadf32_near<kNormal>(bottom);
        normal[1] = loadf32_near<kNormal + 4>(bottom);
        normal[2] = loadf32_near<kNormal + 8>(bottom);
        modest_normal = modest_row<P>(normal);
        normal_modest = P == HeldPrecision::kSingle && modest_normal.passed();
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 4; ++i) threshold[i] = x87_mul(unit, K(kThresholdFactors[i]));
        alongside_b = x87_mul(lane_time, K(alongside_factor_b(kind, skip)));
    }
};

// Vec3Sub(out, row, qb) and Vec3Dot(out, the lane's direction) one after the other, `push_dot`
// pushing the dot product's words between them: sub_ground, then dot_kept, for a row whose floats
// lie apart from the row at Out (`apart`: kept, or a record apart from the frame). Under the single
// precision control the three differences are formed first, and where they and the direction pass
// their modest tests each difference, product and sum is an exact zero or lies in the single normal
// range, where the x87 rounds as the float operation does: the float operations in the steps'
// order, with no test after each, and the file left as the steps leave it (the last difference
// popped below the dot product's). Any other row runs the steps again from its first read.
template <int32_t Out, HeldPrecision P, class RowA, class Push>
inline void sub_dot_lane(Routine& rt, GuestVa bottom, bool apart, RowA row_a, float qb_x, float qb_z,
                         float (&out)[3], const LaneKept<P>& lane, Push push_dot) {
    if constexpr (P == HeldPrecision::kSingle) {
        if (apart) {
            const float v[3] = {x87_operand(row_a(0)) - qb_x, x87_operand(row_a(1)) - 0.0f,
                                x87_operand(row_a(2)) - qb_z};
            const row_lanes::ModestTest modest_v = modest_row<P>(v);
            if (row_lanes::ModestTest::both(modest_v, lane.modest_d).passed()) [[likely]] {
#pragma GCC unroll 8
                for (uint32_t i = 0; i < 3; ++i) {
                    out[i] = v[i];
                    storef32_row<Out>(bottom, i, v[i]);
                }
                rt.fld(GuestF32(v[2]));
                rt.fpop();
                push_dot();
                const float last = v[2] * lane.d[2];
                rt.fld((v[0] * lane.d[0] + v[1] * lane.d[1]) + last);
                rt.fld(last);
                rt.fpop();
                return;
            }
        }
    }
    sub_ground<Out>(rt, bottom, row_a, qb_x, qb_z, out);
    push_dot();
    dot_kept<P>(rt, out, modest_row<P>(out), lane.d, lane.modest_d);
}

// PlaneProjectPoint(meet, qb, plane) in place of a flat grade's call, its leaves' steps written out
// at their fixed offsets from the bottom as PlaneProjectPoint's flat form lays them (its frame's
// saved ebp at bottom - 20, w at bottom - 36, s at bottom - 52, d at bottom - 56, each leaf's
// arguments from bottom - 60 and its return address and saved ebp below them), every store in
// the guest's order. The records it is handed all lie in this frame: the ground position qb just
// stored (its height the 0 Vec4Set was handed) and the lane's plane (LaneKept), which no store
// of the grades reaches, taken from the copies kept; the meeting point it writes above them is
// kept in `meet`. Each difference and sum goes from st(0) to memory at once, and the next push
// lands on its register before anything reads the file: the single the fstp stores. The dot
// product as dot_kept forms it; |d| left in st(0).
template <HeldPrecision P>
inline void plane_project_kept(Routine& rt, GuestVa bottom, const LaneKept<P>& lane, float qb_x, float qb_z,
                               GuestVa self, float (&meet)[3]) {
    constexpr GuestVa own = planesteps::kPlaneProjectPoint;
    const uint32_t saved = cpu.ebp;
    // push plane / push qb / push meet / call / push ebp
    store_pushed_pairs_near<-4>(bottom, bottom + kPlane, bottom + kQb, bottom + kMeet, self, saved);
    cpu.ebp_frame = saved;
    const GuestVa ebp = bottom - 20, w = ebp - 16, s = ebp - 32;
    const uint64_t call_frame = word_pair(ebp, own);
    const float point[3] = {qb_x, 0.0f, qb_z};
    // Vec3Sub(w, plane + kPlanePoint, point)
    store_pushed_pairs_near<-60>(bottom, bottom + kQb, bottom + kPlane + kPlanePoint, w);
    store_pair_near<-76>(bottom, call_frame);
    float wv[3];
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) {
        wv[i] = lane.plane_point[i] - point[i];
        storef32_row<-36>(bottom, i, wv[i]);
    }
    // Vec3Dot(w, plane + kPlaneNormal), then fstp dword [d]
    store_pushed_pairs_near<-60>(bottom, bottom + kNormal, w);
    store_pair_near<-72>(bottom, call_frame);
    dot_kept<P>(rt, wv, modest_row<P>(wv), lane.normal, lane.modest_normal);
    const float d = static_cast<float>(rt.st(0));
    rt.fpop();
    storef32_near<-56>(bottom, d);
    // Vec3Scale(s, plane + kPlaneNormal, d)
    store_pushed_pairs_near<-60>(bottom, std::bit_cast<uint32_t>(d), bottom + kNormal, s);
    store_pair_near<-76>(bottom, call_frame);
    float sv[3];
    if (P == HeldPrecision::kSingle && lane.normal_modest && row_lanes::modest_scalar(d)) {
        // Each product of two modest factors (or of a zero) is an exact zero or lies in the
        // single normal range: the float product, with no test (the normal's zero height among
        // them); each goes to memory at once, the last left in its register, popped.
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 3; ++i) {
            sv[i] = d * lane.normal[i];
            storef32_row<-52>(bottom, i, sv[i]);
        }
        rt.fld(GuestF32(sv[2]));
        rt.fpop();
    } else {
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 3; ++i) {
            rt.fld(GuestF32(d));
            rt.fmul(GuestF32(lane.normal[i]));
            sv[i] = static_cast<float>(rt.st(0));
            rt.fpop();
            storef32_row<-52>(bottom, i, sv[i]);
        }
    }
    // Vec3Add(meet, s, point)
    store_pushed_pairs_near<-60>(bottom, bottom + kQb, s, bottom + kMeet);
    store_pair_near<-76>(bottom, call_frame);
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) {
        meet[i] = sv[i] + point[i];
        storef32_row<kMeet>(bottom, i, meet[i]);
    }
    // AbsF(d): its local takes d, then d's bits with the sign cleared, loaded as a single: |d|.
    store_pushed_pairs_near<-60>(bottom, std::bit_cast<uint32_t>(d));
    store_pair_near<-68>(bottom, call_frame);
    cpu.eax = std::bit_cast<uint32_t>(d);
    store32_near<-72>(bottom, cpu.eax);
    cpu.ecx = cpu.eax & 0x7FFFFFFFu;
    store32_near<-72>(bottom, cpu.ecx);
    rt.fld(std::fabs(static_cast<double>(d)));
    // mov esp, ebp / pop ebp / ret / add esp, 12: esp at the bottom again, where it stood.
}
}  // namespace flat

// One opposing entry's grade in the flat held form (above), the precision control known as P:
// the same steps, words and order as the grade of the body. `eax`: the guest's eax as the grade's
// steps leave it, which the grades keep apart from the context where no step reads it before it
// writes it (every grade's GetPlayer, ObjTestFlags, PlayerVec348Addr and the facing's copy) and
// the caller stores once after the last grade; the steps that read it (the square roots'
// fnstsw) come after a copy that stores it to the context, as does PlaneProjectPoint's AbsF.
template <HeldPrecision P>
inline void grade_entry_flat(Routine& rt, GradeWords<true, P>& w, const flat::LaneKept<P>& lane, GuestVa bottom,
                             uint32_t& eax) {
    using namespace player_record;
    using namespace flat;
    constexpr GuestVa self = gva::RateLaneSafety;
    const uint32_t ebp = cpu.ebp;
    NearWord<kQ, P> q;
    NearWord<kDist, P> dist;
    NearWord<kReach, P> reach;
    NearWord<kFraction, P> fraction;
    NearWord<kT, P> t;
    NearWord<kCosine, P> cosine;
    NearWord<kGap, P> gap;
    NearWord<kGrade, P> grade;
    NearWord<kToward, P> toward;
    auto record_row = [](GuestVa r) { return [r](uint32_t i) { return loadf32(r + 4 * i); }; };

    // GetPlayer(the entry's player index)
    const uint32_t index = load32(w.e.load() + kEntryPlayer);
    store_pushed_pairs_near<-4>(bottom, index, self, ebp);
    eax = static_cast<int32_t>(index) >= 0 && static_cast<int32_t>(index) <= static_cast<int32_t>(kPlayerCount - 1)
              ? player_at(index)
              : 0;
    q.store(bottom, eax);
    // Vec4Set(qb, x, 0, z)
    const uint32_t x = load32(q.v + kPosX), z = load32(q.v + kPosZ);
    store_pushed_near<-4>(bottom, z, 0u, x, bottom + kQb);
    store_pair_near<-24>(bottom, word_pair(ebp, self));
    store_pair_near<kQb>(bottom, word_pair(x, 0));
    store32_near<kQb + 8>(bottom, z);
    store32_near<kQb + 12>(bottom, kOneBits);
    const float qb_x = std::bit_cast<float>(x), qb_z = std::bit_cast<float>(z);
    // Vec3Sub(a, target, qb), Vec3Dot(a, d)
    const GuestVa target = w.target.load();
    float a[3], b[3], to_meet[3];
    float toward_row[3];  // the row toward points to, as kept, and its modest test
    row_lanes::ModestTest toward_modest;
    auto toward_is = [&](const float (&v)[3], const row_lanes::ModestTest& modest) {
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 3; ++i) toward_row[i] = v[i];
        toward_modest = modest;
    };
    store_pushed_pairs_near<-4>(bottom, bottom + kQb, target, bottom + kA, self, ebp);
    sub_dot_lane<kA, P>(rt, bottom, lane.target_apart, record_row(target), qb_x, qb_z, a, lane,
                        [&] { store_pushed_pairs_near<-4>(bottom, bottom + kD, bottom + kA, self, ebp); });
    if (fcomp_order(rt, K(kZero)) == kBelow) {
        // Past the end: he meets the lane at the target.
        const row_lanes::ModestTest modest_a = modest_row<P>(a);
        uint32_t meet[3];
        store_pushed_pairs_near<-4>(bottom, target, bottom + kMeet, self, ebp);
        copy_words<kMeet>(bottom, [&](uint32_t i) { return load32(target + 4 * i); }, meet);
        length_kept<kA, P>(rt, bottom, a, modest_a, self);
        dist.fstp(rt, bottom);
        rt.fld_f32(kReachPerSpeed);
        rt.fmul(loadf32(q.v + kSpeed));
        rt.fmul(w.lane_time.f32());
        reach.fstp(rt, bottom);
        toward.store(bottom, bottom + kA);
        toward_is(a, modest_a);
    } else {
        store_pushed_pairs_near<-4>(bottom, bottom + kQb, bottom + kBase, bottom + kB, self, ebp);
        sub_dot_lane<kB, P>(rt, bottom, true, [&](uint32_t i) { return GuestF32(lane.base[i]); }, qb_x, qb_z, b, lane,
                            [&] { store_pushed_pairs_near<-4>(bottom, bottom + kD, bottom + kB, self, ebp); });
        if (fcomp_order(rt, K(kZero)) == kAbove) {
            // Behind the start: graded against the start for kind 8 with every entry only. (The
            // grade's last compare comes on every other path; here this one is the last: above.)
            if (w.kind.load() != 8 || w.skip_first.load() != 0) {
                cpu.x87_status = 0;
                return;
            }
            const row_lanes::ModestTest modest_b = modest_row<P>(b);
            uint32_t meet[3];
            store_pushed_pairs_near<-4>(bottom, bottom + kBase, bottom + kMeet, self, ebp);
            copy_words<kMeet>(bottom, [&](uint32_t i) { return std::bit_cast<uint32_t>(lane.base[i]); }, meet);
            length_kept<kB, P>(rt, bottom, b, modest_b, self);
            dist.fstp(rt, bottom);
            rt.fld_f32(kReachPerSpeed);
            rt.fmul(loadf32(q.v + kSpeed));
            rt.fmul(K(kBehindReach));
            rt.fmul(w.lane_time.f32());
            reach.fstp(rt, bottom);
            toward.store(bottom, bottom + kB);
            toward_is(b, modest_b);
        } else {
            // Alongside: the foot of his perpendicular on the lane's plane, and the lane's
            // fraction there (from z where the lane has no x).
            float meet[3];
            plane_project_kept<P>(rt, bottom, lane, qb_x, qb_z, self, meet);
            dist.fstp(rt, bottom);
            rt.fld(GuestF32(lane.d[0]));
            if (fcomp_order(rt, K(kZero)) != kEqual) {
                rt.fld(GuestF32(meet[0]));
                rt.fsub(GuestF32(lane.base[0]));
                rt.fdiv(GuestF32(lane.d[0]));
            } else {
                rt.fld(GuestF32(meet[2]));
                rt.fsub(GuestF32(lane.base[2]));
                rt.fdiv(GuestF32(lane.d[2]));
            }
            fraction.fstp(rt, bottom);
            w.lane_time.fld(rt);
            rt.fmul(fraction.f32());
            t.fstp(rt, bottom);
            rt.fld_f32(kReachPerSpeed);
            rt.fmul(loadf32(q.v + kSpeed));
            t.fld(rt);
            rt.fmul(lane.alongside_a);
            rt.fld(lane.alongside_b);  // fld lane time / fmul its factor
            rt.faddp(1);
            rt.fmulp(1);
            reach.fstp(rt, bottom);
            store_pushed_pairs_near<-4>(bottom, bottom + kQb, bottom + kMeet, bottom + kToMeet, self, ebp);
            sub_ground<kToMeet>(rt, bottom, [&](uint32_t i) { return GuestF32(meet[i]); }, qb_x, qb_z, to_meet);
            toward.store(bottom, bottom + kToMeet);
            toward_is(to_meet, modest_row<P>(to_meet));
        }
    }

    // The reach by the way he faces the meeting point (flag bit 0x1: the lowest factor);
    // a cosine that is no number leaves it.
    auto scale_reach = [&](GuestVa factor) {
        reach.fld(rt);
        rt.fmul(K(factor));
        reach.fstp(rt, bottom);
    };
    // ObjTestFlags(q, 1)
    store_pushed_near<-4>(bottom, 1u, q.v);
    store_pair_near<-16>(bottom, word_pair(ebp, self));
    eax = load32(q.v + objsteps::kObjFlags) & 1u;
    if (eax != 0) {
        scale_reach(kLowFacing);
    } else {
        // PlayerVec348Addr(q), then Vec3Copy(facing, its facing vector)
        store_pushed_pairs_near<-4>(bottom, q.v, self, ebp);
        eax = q.v + kDirH;
        const GuestVa src = eax;
        uint32_t facing[3];
        store_pushed_near<-4>(bottom, src, bottom + kFacing);
        store_pair_near<-16>(bottom, word_pair(ebp, self));
        copy_words<kFacing>(bottom, [&](uint32_t i) { return load32(src + 4 * i); }, facing, eax);
        // Vec3Dot(toward, facing)
        store_pushed_near<-4>(bottom, bottom + kFacing, toward.v);
        store_pair_near<-16>(bottom, word_pair(ebp, self));
        const float facing_row[3] = {std::bit_cast<float>(facing[0]), std::bit_cast<float>(facing[1]),
                                     std::bit_cast<float>(facing[2])};
        dot_kept<P>(rt, toward_row, toward_modest, facing_row, modest_row<P>(facing_row));
        rt.fdiv(dist.f32());
        cosine.fstp(rt, bottom);
        cosine.fld(rt);
        if (fcomp_order(rt, K(kLowBand)) == kBelow) {
            scale_reach(kLowFacing);
        } else {
            cosine.fld(rt);
            if (fcomp_order(rt, K(kMidBand)) == kBelow) {
                scale_reach(kHalf);
            } else {
                cosine.fld(rt);
                if (fcomp_order(rt, K(kHighBand)) == kBelow) scale_reach(kHighFacing);
            }
        }
    }
    dist.fld(rt);
    rt.fsub(reach.f32());
    gap.fstp(rt, bottom);

    const uint32_t g = grade_of_gap(rt, w.kind.load() == 8 || w.kind.load() == 9 ? kGrades89 : kGrades,
                                    [&](uint32_t i) { rt.fld(lane.threshold[i]); }, gap, fcomp_order);
    grade.store(bottom, g);
    grade.fld(rt);
    if (rt.fcomp(w.best.f32()) == kBelow) w.best.store(grade.v);
}
}  // namespace
}  // namespace guest

// (entry, side, target, kind, skipFirst): the lowest grade over the opposing side's players, on
// the x87 stack. kind 9 and kind 8 have lane speeds of their own and share the higher grade
// scale; skipFirst 1 leaves the opposing side's first entry out and changes the reach factors
// of a player alongside the lane.
GUEST_FUNCTION(RateLaneSafety, 0x1063D2) {
    using namespace player_record;
    constexpr GuestVa self = gva::RateLaneSafety;
    frame_enter(kLocals);
    const GuestVa bottom = cpu.esp;  // the frame's bottom, where esp stands between the calls
    // The frame's words, worked out from ebp where a form as written reaches them (the flat forms
    // reach them from the bottom), so that the flat forms carry none of them.
    struct Frame {
        GuestVa up, base, d, plane, qb, a, b, meet, to_meet, facing;
        GuestVa lane_time, unit, best, len, dist, reach, fraction, t, cosine, gap, grade, e, p, q, toward;
    };
    auto frame_words = [] {
        const GuestVa ebp = cpu.ebp;
        return Frame{ebp - 16,  ebp - 32,  ebp - 48,  ebp - 80,  ebp - 96,  ebp - 112, ebp - 128,
                     ebp - 144, ebp - 160, ebp - 176, ebp - 180, ebp - 184, ebp - 188, ebp - 192,
                     ebp - 196, ebp - 200, ebp - 204, ebp - 208, ebp - 212, ebp - 216, ebp - 220,
                     ebp - 224, ebp - 228, ebp - 232, ebp - 236};
    };
    const GuestVa unit = cpu.ebp - 184, best = cpu.ebp - 188, e = cpu.ebp - 224;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto target = [] { return arg32(2); };
    auto kind = [] { return arg32(3); };
    auto skip_first = [] { return arg32(4); };

    // The lane: from the player's ground position to the target, in the vertical plane through it,
    // then the lane time and the starting grade. `held`: whether the table is known to hold every
    // callee of the lane's in-place calls (kLaneCallees) up to the call of the frame step, the
    // only one through the table, after which nothing runs in place. Where the frames lie where the
    // window does not wrap, the held form is the flat one (lay_lane_flat).
    auto lay_lane = [&](auto held) {
        [[maybe_unused]] const auto [up, base, d, plane, qb, a, b, meet, to_meet, facing, lane_time, unit, best, len,
                                     dist, reach, fraction, t, cosine, gap, grade, e, p, q, toward] = frame_words();
        store32(up + 0, 0);
        store32(up + 4, kOneBits);
        store32(up + 8, 0);
        store32(up + 12, 0);
        store32(p, call_cdecl_held<guest::GetPlayer, 0, get_player_steps>(held, *this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
        call_cdecl_held<guest::Vec4Set, 0, vec4_set_steps>(held, *this, gva::Vec4Set, self, {base, load32(load32(p) + kPosX), 0, load32(load32(p) + kPosZ)});
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {d, target(), base});
        call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps>(held, *this, gva::Vec3Copy, self, {plane + kPlanePoint, base});
        call_cdecl_held<guest::Vec3CrossNormalize, 0, vec3_cross_normalize_steps>(held, *this, gva::Vec3CrossNormalize, self, {plane + kPlaneNormal, up, d});

        if (kind() == 9) {
            call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {d});
            fstp_f32(len);
            call_cdecl(*this, gva::GetFrameStep, self);
            fmul(K(kRunRate));
            fmul(K(kKind9SpeedB));
            fmul(K(kKind9SpeedC));
            fdivr(loadf32(len));
            fstp_f32(lane_time);
            store32(best, kStartGrade89);
        } else if (kind() == 8) {
            call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {d});
            fld_f32(kLaneSpeed);
            fmul(loadf32(load32(p) + kSpeed));
            fmul(K(kKind8Speed));
            fdivp(1);
            fstp_f32(lane_time);
            store32(best, kStartGrade89);
        } else {
            call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {d});
            fld_f32(kLaneSpeed);
            fmul(loadf32(load32(p) + kSpeed));
            fdivp(1);
            fstp_f32(lane_time);
            store32(best, kStartGrade);
        }
    };
    if (all_held_or_intact(guest::kLaneCallees) && span_is_flat<flat::kLo, flat::kHi>(bottom)) {
        assume_all_held(guest::kLaneCallees);
        flat::lay_lane_flat(*this, bottom);
    } else {
        run_held_once(guest::kLaneCallees, lay_lane);
    }

    // The margin unit: the closer one for an entry with a zone word whose code is not 6.
    const bool close = load32(entry() + kEntryZone) != 0 && load32(entry() + kEntryCode) != 6;
    fld_f32(kUnitBase);
    fmul(close ? 2.0 : 3.0);
    fstp_f32(unit);

    // One opposing entry: its grade, unless its player stands behind the start of a lane that does
    // not grade such players, as written: the table is not known to hold every callee (the held
    // grades are grade_entry_flat's); `w`: the frame words the grade reads back, from guest memory.
    auto grade_entry = [&](auto& w) {
        [[maybe_unused]] const auto [up, base, d, plane, qb, a, b, meet, to_meet, facing, lane_time, unit, best, len,
                                     dist, reach, fraction, t, cosine, gap, grade, e, p, q, toward] = frame_words();
        constexpr std::false_type held{};
        w.q.store(call_cdecl_held<guest::GetPlayer, 0, get_player_steps>(held, *this, gva::GetPlayer, self, {load32(w.e.load() + kEntryPlayer)}));
        call_cdecl_held<guest::Vec4Set, 0, vec4_set_steps>(held, *this, gva::Vec4Set, self, {qb, load32(w.q.load() + kPosX), 0, load32(w.q.load() + kPosZ)});
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {a, w.target.load(), qb});
        call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, *this, gva::Vec3Dot, self, {a, d});
        if (fcomp(K(kZero)) == kBelow) {
            // Past the end: he meets the lane at the target.
            call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps>(held, *this, gva::Vec3Copy, self, {meet, w.target.load()});
            assume_held<guest::SqrtFast>(held, leafsteps::kSqrtFast);  // reached by Vec3Length's steps
            call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {a});
            w.dist.fstp(*this);
            fld_f32(kReachPerSpeed);
            fmul(loadf32(w.q.load() + kSpeed));
            fmul(w.lane_time.f32());
            w.reach.fstp(*this);
            w.toward.store(a);
        } else {
            call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {b, base, qb});
            call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, *this, gva::Vec3Dot, self, {b, d});
            if (fcomp(K(kZero)) == kAbove) {
                // Behind the start: graded against the start for kind 8 with every entry only.
                if (w.kind.load() != 8 || w.skip_first.load() != 0) return;
                call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps>(held, *this, gva::Vec3Copy, self, {meet, base});
                assume_held<guest::SqrtFast>(held, leafsteps::kSqrtFast);  // reached by Vec3Length's steps
                call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {b});
                w.dist.fstp(*this);
                fld_f32(kReachPerSpeed);
                fmul(loadf32(w.q.load() + kSpeed));
                fmul(K(kBehindReach));
                fmul(w.lane_time.f32());
                w.reach.fstp(*this);
                w.toward.store(b);
            } else {
                // Alongside: the foot of his perpendicular on the lane's plane, and the lane's
                // fraction there (from z where the lane has no x).
                call_cdecl_held<guest::PlaneProjectPoint, 1, plane_project_point_steps>(held, *this, gva::PlaneProjectPoint, self, {meet, qb, plane});
                w.dist.fstp(*this);
                fld_f32(d + 0);
                if (fcomp(K(kZero)) != kEqual) {
                    fld_f32(meet + 0);
                    fsub(loadf32(base + 0));
                    fdiv(loadf32(d + 0));
                } else {
                    fld_f32(meet + 8);
                    fsub(loadf32(base + 8));
                    fdiv(loadf32(d + 8));
                }
                w.fraction.fstp(*this);
                w.lane_time.fld(*this);
                fmul(w.fraction.f32());
                w.t.fstp(*this);
                const uint32_t k = w.kind.load(), skip = w.skip_first.load();
                const GuestVa factor_a = flat::alongside_factor_a(k, skip), factor_b = flat::alongside_factor_b(k, skip);
                fld_f32(kReachPerSpeed);
                fmul(loadf32(w.q.load() + kSpeed));
                w.t.fld(*this);
                fmul(K(factor_a));
                w.lane_time.fld(*this);
                fmul(K(factor_b));
                faddp(1);
                fmulp(1);
                w.reach.fstp(*this);
                call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {to_meet, meet, qb});
                w.toward.store(to_meet);
            }
        }

        // The reach by the way he faces the meeting point (flag bit 0x1: the lowest factor);
        // a cosine that is no number leaves it.
        auto scale_reach = [&](GuestVa factor) {
            w.reach.fld(*this);
            fmul(K(factor));
            w.reach.fstp(*this);
        };
        if (call_cdecl_held<guest::ObjTestFlags, 0, obj_test_flags_steps>(held, *this, gva::ObjTestFlags, self, {w.q.load(), 0x1}) != 0) {
            scale_reach(kLowFacing);
        } else {
            call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps>(held, *this, gva::Vec3Copy, self, {facing, call_cdecl_held<guest::PlayerVec348Addr, 0, player_vec348_addr_steps>(held, *this, gva::PlayerVec348Addr, self, {w.q.load()})});
            call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, *this, gva::Vec3Dot, self, {w.toward.load(), facing});
            fdiv(w.dist.f32());
            w.cosine.fstp(*this);
            w.cosine.fld(*this);
            if (fcomp(K(kLowBand)) == kBelow) {
                scale_reach(kLowFacing);
            } else {
                w.cosine.fld(*this);
                if (fcomp(K(kMidBand)) == kBelow) {
                    scale_reach(kHalf);
                } else {
                    w.cosine.fld(*this);
                    if (fcomp(K(kHighBand)) == kBelow) scale_reach(kHighFacing);
                }
            }
        }
        w.dist.fld(*this);
        fsub(w.reach.f32());
        w.gap.fstp(*this);

        auto threshold = [&](uint32_t i) {
            w.unit.fld(*this);
            fmul(K(kThresholdFactors[i]));
        };
        const uint32_t g =
            grade_of_gap(*this, w.kind.load() == 8 || w.kind.load() == 9 ? kGrades89 : kGrades, threshold, w.gap,
                         [](Routine& rt, double v) { return rt.fcomp(v); });
        w.grade.store(g);
        w.grade.fld(*this);
        if (fcomp(w.best.f32()) == kBelow) w.best.store(w.grade.load());
    };

    store32(e, load32(load32(side() + kSideOpponent) + kSideFirstEntry));
    if (skip_first() == 1) store32(e, load32(load32(e) + kEntryNext));
    // The grades make no call but in place of their callees: while the table holds every one
    // (and so cannot change, held_calls.h) and the frames lie where the window does not wrap, apart
    // from the factors the grades keep, they run their steps alone in the flat held form
    // (grade_entry_flat); else they run as written, a hook or fake called as before. The held form is compiled apart for the single and the wider
    // precision controls, which its frame words tell the compiler at each access
    // (held_frame_words.h). (Plain loops, not one lambda of the form: the code the compiler keeps
    // the values of in host registers.)
    auto frame = [&] {
        const Frame f = frame_words();
        return GradeFrame{.target = arg_addr(2), .kind = arg_addr(3), .skip_first = arg_addr(4),
                          .lane_time = f.lane_time, .unit = f.unit, .best = f.best, .e = f.e, .q = f.q,
                          .dist = f.dist, .reach = f.reach, .fraction = f.fraction, .t = f.t, .cosine = f.cosine,
                          .gap = f.gap, .grade = f.grade, .toward = f.toward};
    };
    // Every call of a held turn runs in place and takes off what it pushed, so between its calls
    // esp stands at the frame's bottom, where frame_enter put it; said again at the start of each
    // turn, where the compiler loses it, for the in-place calls that reach their frame through esp
    // (Vec3Length's square root, PlaneProjectPoint).
    auto held_turn_start = [&] { cpu.esp = bottom; };
    if (all_held_or_intact(guest::kGradeCallees) && span_is_flat<flat::kLo, flat::kHi>(bottom) && flat::factors_apart(bottom)) {
        assume_all_held(guest::kGradeCallees);
        if ((cpu.x87_control & 0x300) == 0) {
            GradeWords<true, HeldPrecision::kSingle> w(frame());
            if (w.e.load() != 0) {
                const flat::LaneKept<HeldPrecision::kSingle> lane(bottom, w.unit.f32(), w.lane_time.f32(), w.kind.load(),
                                                                w.skip_first.load(), w.target.load());
                uint32_t eax = cpu.eax;
                do {
                    held_turn_start();
                    grade_entry_flat(*this, w, lane, bottom, eax);
                    w.e.store(load32(w.e.load() + kEntryNext));
                } while (w.e.load() != 0);
                cpu.eax = eax;
            }
        } else {
            GradeWords<true, HeldPrecision::kWider> w(frame());
            if (w.e.load() != 0) {
                const flat::LaneKept<HeldPrecision::kWider> lane(bottom, w.unit.f32(), w.lane_time.f32(), w.kind.load(),
                                                               w.skip_first.load(), w.target.load());
                uint32_t eax = cpu.eax;
                do {
                    held_turn_start();
                    grade_entry_flat(*this, w, lane, bottom, eax);
                    w.e.store(load32(w.e.load() + kEntryNext));
                } while (w.e.load() != 0);
                cpu.eax = eax;
            }
        }
    } else if (load32(e) != 0) {
        GradeWords<false> w(frame());
        do {
            grade_entry(w);
            w.e.store(load32(w.e.load() + kEntryNext));
        } while (w.e.load() != 0);
    }
    fld_f32(best);
    frame_leave();
    ret();
}
