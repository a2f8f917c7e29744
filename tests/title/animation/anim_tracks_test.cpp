// Track lookup and evaluation over tracks the ANI3 writer makes, each type checked against a
// reference computed here in the order of single-precision stores the evaluation keeps: position
// keys, rotation steps and rotation-and-position steps rebuilt from frame 0 or continued from a
// key cache, interpolation to the next key, the key caches, frames outside the keys, and the two
// entries inside the evaluation entered on a frame built to its layout.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/title/animation/anim_fixture.h"
#include "title/animation/anim_eval_frame.h"
#include "title/console/crt/crt_names.h"

using namespace anim;
using namespace anim_test;

namespace {
constexpr GuestVa kPart = 0x00420000, kRot = 0x00420100, kPos = 0x00420120;
constexpr GuestVa kRefA = 0x00420200, kRefB = 0x00420220, kRefOut = 0x00420240;
constexpr uint32_t kUntouched = 0x5A5A5A5A;
constexpr float kThreshold = 1e-6f;
constexpr float kRest[3] = {0.5f, -1.5f, 2.25f};

// A compressed track: per channel offset, scale and frame-0 value, and the step bytes.
struct Steps {
    unsigned channels;
    std::vector<float> offset, scale, full;
    std::vector<std::vector<uint8_t>> records;  // record j takes frame j to j + 1

    Ani3Track track(uint32_t part) const {
        std::vector<float> params, key = full;
        if (channels == 7) {
            for (unsigned c = 0; c < 7; ++c) params.push_back(offset[c]), params.push_back(scale[c]);
            key.push_back(0);  // the four bytes after the key, not read
        } else {
            params = offset;
            params.insert(params.end(), scale.begin(), scale.end());
        }
        return anim_test::track(part, channels == 7 ? 6 : 4, key_area(key, records, channels == 7 ? 8 : 4), params);
    }
};
Steps steps_of(unsigned channels, unsigned frames, unsigned seed) {
    Steps s{channels, {}, {}, {}, {}};
    for (unsigned c = 0; c < channels; ++c) {
        s.offset.push_back(-0.0123f * float(c + seed % 3 + 1));
        s.scale.push_back(0.000731f * float(c + 2));
        s.full.push_back(c < 4 ? 0.5f - 0.1f * float(c) : 3.0f * float(c) - 7.0f);
    }
    for (unsigned j = 0; j + 1 < frames; ++j) {
        std::vector<uint8_t> r;
        for (unsigned c = 0; c < channels; ++c) r.push_back(static_cast<uint8_t>((j * 37 + c * 91 + seed * 13) % 256));
        s.records.push_back(r);
    }
    return s;
}

// The accumulators at frame f rebuilt from frame 0: the offsets times f, then the integer sums
// of the step bytes times the scales, each sum stored as a single.
std::vector<float> rebuilt(const Steps& s, int f) {
    std::vector<float> acc = s.full;
    if (f < 1) return acc;
    for (unsigned c = 0; c < s.channels; ++c) {
        int64_t sum = 0;
        for (int j = 0; j < f; ++j) sum += s.records[j][c];
        acc[c] = float(double(acc[c]) + double(s.offset[c]) * double(float(f)));
        acc[c] = float(double(acc[c]) + double(sum) * double(s.scale[c]));
    }
    return acc;
}
// The accumulators moved on from frame `from` to `to` a decoded step at a time.
std::vector<float> continued(const Steps& s, std::vector<float> acc, int from, int to) {
    for (int j = from; j < to; ++j)
        for (unsigned c = 0; c < s.channels; ++c)
            acc[c] = float(double(acc[c]) + (double(s.records[j][c]) * double(s.scale[c]) + double(s.offset[c])));
    return acc;
}

class AnimTracksTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        storef32(kFractionThreshold, kThreshold);
        storef32(kNearParallel, 0.9995f);
        test_guest_clear(kPart, 0x300);
        for (int c = 0; c < 3; ++c) storef32(kPart + kPrRest + 4 * c, kRest[c]);
        empty_caches();
    }
    void empty_caches() {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            store32(kPart + kPrCaches + kCacheBytes * slot + kKcAnim, 0xFFFFFFFFu);
            storef32(kPart + kPrCaches + kCacheBytes * slot + kKcFrame, -1.0f);
        }
    }
    void untouched_outputs() {
        for (uint32_t i = 0; i < 4; ++i) store32(kRot + 4 * i, kUntouched);
        for (uint32_t i = 0; i < 3; ++i) store32(kPos + 4 * i, kUntouched);
    }
    void eval(int32_t slot, uint32_t track, uint32_t anim, float time) {
        untouched_outputs();
        call_guest_v(gva::AnimEvalTrack, {kPart, static_cast<uint32_t>(slot), track, anim, f32_bits(time), kRot, kPos});
    }
    std::array<float, 7> out() const {
        std::array<float, 7> v{};
        for (uint32_t i = 0; i < 4; ++i) v[i] = loadf32(kRot + 4 * i);
        for (uint32_t i = 0; i < 3; ++i) v[4 + i] = loadf32(kPos + 4 * i);
        return v;
    }
    // The outputs the evaluation owes for accumulators acc at frame f and fraction t.
    std::array<float, 7> expected(const Steps& s, const std::vector<float>& acc, int f, float t, bool next) {
        std::array<float, 7> v{};
        for (unsigned c = 0; c < 4; ++c) v[c] = acc[c];
        for (unsigned c = 0; c < 3; ++c) v[4 + c] = s.channels == 7 ? acc[4 + c] : kRest[c];
        if (!next) return v;
        std::vector<float> d(s.channels);
        for (unsigned c = 0; c < s.channels; ++c)
            d[c] = float(double(s.records[f][c]) * double(s.scale[c]) + double(s.offset[c]));
        for (unsigned c = 0; c < 4; ++c) {
            storef32(kRefA + 4 * c, acc[c]);
            storef32(kRefB + 4 * c, float(double(acc[c]) + double(d[c])));
        }
        call_guest_v(gva::AnimQuatSlerp, {kRefA, kRefB, f32_bits(t), kRefOut});
        for (unsigned c = 0; c < 4; ++c) v[c] = loadf32(kRefOut + 4 * c);
        if (s.channels == 7)
            for (unsigned c = 4; c < 7; ++c) v[c] = float(double(acc[c]) + double(t) * double(d[c]));
        return v;
    }
    void expect_cache(uint32_t slot, const Steps& s, const std::vector<float>& acc, uint32_t anim, int f) {
        const GuestVa k = kPart + kPrCaches + kCacheBytes * slot;
        for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(loadf32(k + kKcRot + 4 * c), acc[c]) << c;
        for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(loadf32(k + kKcPos + 4 * c), s.channels == 7 ? acc[4 + c] : kRest[c]);
        EXPECT_EQ(load32(k + kKcAnim), anim);
        EXPECT_EQ(loadf32(k + kKcFrame), float(f));
    }
};

void expect_outputs(const std::array<float, 7>& got, const std::array<float, 7>& want) {
    for (unsigned c = 0; c < 7; ++c) EXPECT_EQ(f32_bits(got[c]), f32_bits(want[c])) << "channel " << c;
}
}  // namespace

// Type 2: key F, or the blend towards F + 1 from the threshold on; the identity rotation; the
// cache untouched. Frames outside the keys take the nearest key as it is.
TEST_F(AnimTracksTest, PositionKeysAreTakenOrBlended) {
    const std::vector<float> xyz = {1, 2, 3, 4, 6, 8, 10, 5, -1, 0.5f, 0.25f, 0.125f};
    Ani3Writer w;
    w.anims.push_back({"walk", 4, {track(7, 2, position_keys(xyz))}});
    w.anims.push_back({"next", 1, {track(7, 2, position_keys({std::nanf(""), std::nanf(""), std::nanf("")}))}});
    const uint32_t walk = load_bank(w)[0];
    store32(kPart + kPrCaches + kKcAnim, walk);
    storef32(kPart + kPrCaches + kKcFrame, 0.0f);
    const struct {
        float time;
        int key;
        float t;  // 0: the key as it is
    } cases[] = {{0, 0, 0},  {1, 1, 0}, {1.25f, 1, 0.25f}, {2 + 5e-7f, 2, 0}, {2.5f, 2, 0.5f},
                 {3, 3, 0},  {3.75f, 3, 0}, {11, 3, 0},    {-2.5f, 0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.time);
        eval(0, 0, walk, k.time);
        const float* a = &xyz[3 * k.key];
        for (unsigned c = 0; c < 3; ++c) {
            const float want = k.t == 0 ? a[c] : float(double(a[c]) + double(k.t) * (double(a[3 + c]) - a[c]));
            EXPECT_EQ(loadf32(kPos + 4 * c), want) << c;
        }
        EXPECT_EQ(loadf32(kRot), 0.0f);
        EXPECT_EQ(loadf32(kRot + 12), 1.0f);
    }
    EXPECT_EQ(loadf32(kPart + kPrCaches + kKcFrame), 0.0f);
    EXPECT_EQ(load32(kPart + kPrCaches + kKcAnim), walk);
}

// Types 4 and 6 rebuilt from frame 0, at integer and fractional times, into the outputs and
// the cache of the slot; with the threshold at 0 even time 0 interpolates from step record 0.
TEST_F(AnimTracksTest, CompressedTracksAreRebuiltFromFrameZero) {
    for (unsigned channels : {4u, 7u}) {
        SCOPED_TRACE(channels);
        const Steps s = steps_of(channels, 12, channels);
        Ani3Writer w;
        w.anims.push_back({"a" + std::to_string(channels), 12, {track(1, 2, position_keys(std::vector<float>(36, 0))), s.track(5)}});
        const uint32_t id = load_bank(w)[0];
        for (float time : {0.0f, 1.0f, 4.0f, 4.6f, 10.25f, 11.0f}) {
            SCOPED_TRACE(time);
            const int f = int(time);
            const float t = float(double(time) - f);
            empty_caches();
            eval(0, 1, id, time);
            expect_outputs(out(), expected(s, rebuilt(s, f), f, t, t >= kThreshold));
            expect_cache(0, s, rebuilt(s, f), id, f);
            eval(-1, 1, id, time);
            expect_outputs(out(), expected(s, rebuilt(s, f), f, t, t >= kThreshold));
        }
        storef32(kFractionThreshold, 0.0f);
        empty_caches();
        eval(1, 1, id, 0.0f);
        expect_outputs(out(), expected(s, rebuilt(s, 0), 0, 0.0f, true));
        expect_cache(1, s, rebuilt(s, 0), id, 0);
        storef32(kFractionThreshold, kThreshold);
    }
}

// Forward times continue from the cache (only the new steps) and agree with a rebuild within the
// rounding of the two orders of summation; an earlier time or another animation rebuilds.
TEST_F(AnimTracksTest, ForwardPlaybackContinuesFromTheCache) {
    for (unsigned channels : {4u, 7u}) {
        SCOPED_TRACE(channels);
        const Steps s = steps_of(channels, 40, 5), other = steps_of(channels, 40, 9);
        Ani3Writer w;
        w.anims.push_back({"p" + std::to_string(channels), 40, {s.track(3)}});
        w.anims.push_back({"q" + std::to_string(channels), 40, {other.track(3)}});
        const std::vector<uint32_t> ids = load_bank(w);
        empty_caches();
        std::vector<float> acc = s.full;
        int at = 0;
        for (float time : {0.5f, 1.0f, 3.7f, 3.9f, 8.2f, 20.0f, 38.5f}) {
            SCOPED_TRACE(time);
            const int f = int(time);
            const float t = float(double(time) - f);
            acc = continued(s, acc, at, f);
            at = f;
            eval(0, 0, ids[0], time);
            const std::array<float, 7> got = out();
            expect_outputs(got, expected(s, acc, f, t, t >= kThreshold));
            expect_cache(0, s, acc, ids[0], f);
            eval(-1, 0, ids[0], time);
            for (unsigned c = 0; c < 7; ++c) EXPECT_NEAR(got[c], out()[c], 2e-5 * (1 + std::abs(out()[c])));
        }
        eval(0, 0, ids[0], 2.5f);
        expect_cache(0, s, rebuilt(s, 2), ids[0], 2);
        eval(0, 0, ids[1], 5.0f);
        expect_cache(0, other, rebuilt(other, 5), ids[1], 5);
        expect_outputs(out(), expected(other, rebuilt(other, 5), 5, 0, false));
    }
}

// Slot -1 reads no cache and writes none, whatever the record holds.
TEST_F(AnimTracksTest, SlotMinusOneLeavesTheCachesAlone) {
    const Steps s = steps_of(7, 10, 1);
    Ani3Writer w;
    w.anims.push_back({"a", 10, {s.track(3)}});
    const uint32_t id = load_bank(w)[0];
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const GuestVa k = kPart + kPrCaches + kCacheBytes * slot;
        for (uint32_t i = 0; i < 7; ++i) storef32(k + 4 * i, 100.0f + float(i));
        store32(k + kKcAnim, id);
        storef32(k + kKcFrame, 2.0f);
    }
    std::vector<uint32_t> before;
    for (uint32_t i = 0; i < 2 * kCacheBytes; i += 4) before.push_back(load32(kPart + kPrCaches + i));
    eval(-1, 0, id, 6.0f);
    expect_outputs(out(), expected(s, rebuilt(s, 6), 6, 0, false));
    for (uint32_t i = 0; i < 2 * kCacheBytes; i += 4) EXPECT_EQ(load32(kPart + kPrCaches + i), before[i / 4]);
}

// The evaluation runs AnimGet's steps in place of its call; a fake at AnimGet is still called,
// with the animation's id and the evaluation's return address on the stack, and its answer is the
// one the evaluation goes on with (no entry: nothing written).
TEST_F(AnimTracksTest, AFakeAtAnimGetIsStillCalled) {
    const Steps s = steps_of(7, 10, 1);
    Ani3Writer w;
    w.anims.push_back({"a", 10, {s.track(3)}});
    const uint32_t id = load_bank(w)[0];
    eval(-1, 0, id, 4.5f);
    const std::array<float, 7> in_place = out();
    expect_outputs(in_place, expected(s, rebuilt(s, 4), 4, 0.5f, true));
    const GuestFn real = dispatch_lookup(gva::AnimGet);
    std::vector<std::array<uint32_t, 2>> seen;  // (id, return address)
    {
        ScopedFake through_the_table(gva::AnimGet, [&] {
            seen.push_back({load32(cpu.esp + 4), load32(cpu.esp)});
            pass_on(real);
        });
        eval(-1, 0, id, 4.5f);
        expect_outputs(out(), in_place);
    }
    {
        ScopedFake nothing(gva::AnimGet, [&] {
            seen.push_back({load32(cpu.esp + 4), load32(cpu.esp)});
            answer_eax(0);
            ret();
        });
        eval(-1, 0, id, 4.5f);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(kRot + 4 * i), kUntouched);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load32(kPos + 4 * i), kUntouched);
    }
    EXPECT_EQ(seen, (std::vector<std::array<uint32_t, 2>>{{id, gva::AnimEvalTrack}, {id, gva::AnimEvalTrack}}));
}

// The dequantising of each step and the float-to-integer conversions run in place while the table
// holds their routines; a fake at either is called for every call the evaluation makes (the
// continued steps and those of the blend; the time's frame, and the cached frame once the cache
// is usable), with the evaluation's return address, and the outputs and the cache come out the
// same bits under either precision control.
TEST_F(AnimTracksTest, AFakeAtAnInPlaceCalleeIsCalledForEveryCall) {
    const uint16_t control = cpu.x87_control;
    struct Case {
        GuestVa callee;
        unsigned calls_a_channel, calls;  // calls = calls_a_channel * channels + calls
    };
    const Steps four = steps_of(4, 20, 3), seven = steps_of(7, 20, 3);
    Ani3Writer w;
    w.anims.push_back({"d4", 20, {four.track(3)}});
    w.anims.push_back({"d7", 20, {seven.track(3)}});
    const std::vector<uint32_t> ids = load_bank(w);
    for (const Case k : {Case{gva::AnimDequantByte, 5, 0}, Case{gva::CrtFloatToInt, 0, 3}})
        for (uint16_t precision : {uint16_t(0x007F), uint16_t(0x027F)})
            for (unsigned channels : {4u, 7u}) {
                SCOPED_TRACE(testing::Message() << "callee " << k.callee << ", control " << precision
                                                << ", channels " << channels);
                const uint32_t id = ids[channels == 4 ? 0 : 1];
                // A rebuild blended towards the next key, then three steps continued and blended.
                auto run = [&] {
                    std::vector<uint32_t> words;
                    empty_caches();
                    for (float time : {3.5f, 6.25f}) {
                        cpu.x87_control = precision;
                        eval(0, 0, id, time);
                        for (float v : out()) words.push_back(f32_bits(v));
                        for (uint32_t i = 0; i < kCacheBytes; i += 4) words.push_back(load32(kPart + kPrCaches + i));
                    }
                    return words;
                };
                const std::vector<uint32_t> in_place = run();
                const GuestFn real = dispatch_lookup(k.callee);
                unsigned calls = 0, from_elsewhere = 0;
                std::vector<uint32_t> through_the_table;
                {
                    ScopedFake fake(k.callee, [&] {
                        ++calls;
                        if (load32(cpu.esp) != gva::AnimEvalTrack) ++from_elsewhere;
                        pass_on(real);
                    });
                    through_the_table = run();
                }
                cpu.x87_control = control;
                EXPECT_EQ(through_the_table, in_place);
                EXPECT_EQ(calls, k.calls_a_channel * channels + k.calls);
                EXPECT_EQ(from_elsewhere, 0u);
            }
}

// Frames outside the keys take the nearest key as it is: nothing past the last step record or
// before the first key is read; a one-frame animation reads no step.
TEST_F(AnimTracksTest, FramesOutsideTheKeysTakeTheNearestKey) {
    for (unsigned channels : {4u, 7u}) {
        SCOPED_TRACE(channels);
        const Steps s = steps_of(channels, 6, 2), one = steps_of(channels, 1, 3);
        Ani3Writer w;
        // After each track a type 2 track of NaN keys, which a read past the steps would meet.
        const Ani3Track nan_keys = track(9, 2, position_keys(std::vector<float>(18, std::nanf(""))));
        w.anims.push_back({"six" + std::to_string(channels), 6, {s.track(3), nan_keys}});
        w.anims.push_back({"one" + std::to_string(channels), 1, {one.track(3), track(9, 2, position_keys({0, 0, 0}))}});
        const std::vector<uint32_t> ids = load_bank(w);
        for (float time : {5.0f, 5.5f, 9.0f, 1e9f, -3.5f}) {
            SCOPED_TRACE(time);
            const int f = time < 0 ? 0 : 5;
            empty_caches();
            eval(0, 0, ids[0], time);
            expect_outputs(out(), expected(s, rebuilt(s, f), f, 0, false));
            expect_cache(0, s, rebuilt(s, f), ids[0], f);
        }
        eval(-1, 0, ids[1], 0.0f);
        expect_outputs(out(), expected(one, one.full, 0, 0, false));
        eval(-1, 0, ids[1], 0.75f);
        expect_outputs(out(), expected(one, one.full, 0, 0, false));
    }
}

// Nothing is written for a track index outside the tracks or an animation not loaded; other key
// types give the rest pose.
TEST_F(AnimTracksTest, MissingTracksWriteNothingAndOtherTypesGiveTheRestPose) {
    Ani3Writer w;
    w.anims.push_back({"a", 2,
                       {track(1, 1, std::vector<uint8_t>(24)), track(2, 3, std::vector<uint8_t>(48)),
                        track(3, 5, std::vector<uint8_t>(28 + 16), std::vector<float>(8)), track(4, 9, {}, std::vector<float>(8))}});
    const uint32_t id = load_bank(w)[0];
    const uint32_t unloaded = add_name("nowhere");
    for (const auto& [track_index, anim] : {std::pair{4u, id}, std::pair{0xFFFFFFFFu, id}, std::pair{0u, unloaded}}) {
        eval(0, track_index, anim, 1.0f);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(kRot + 4 * i), kUntouched);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load32(kPos + 4 * i), kUntouched);
    }
    for (uint32_t track_index = 0; track_index < 4; ++track_index) {
        eval(0, track_index, id, 0.5f);
        expect_outputs(out(), {0, 0, 0, 1, kRest[0], kRest[1], kRest[2]});
    }
    EXPECT_EQ(load32(kPart + kPrCaches + kKcAnim), 0xFFFFFFFFu) << "no cache for these types";
}

TEST_F(AnimTracksTest, FindTrackTakesTheFirstTrackOfThePart) {
    Ani3Writer w;
    w.anims.push_back({"a", 1, {track(4, 0), track(7, 0), track(4, 0)}});
    w.anims.push_back({"none", 1, {}});
    const std::vector<uint32_t> ids = load_bank(w);
    EXPECT_EQ(call(gva::AnimFindTrack, {ids[0], 4}), 0u);
    EXPECT_EQ(call(gva::AnimFindTrack, {ids[0], 7}), 1u);
    EXPECT_EQ(call(gva::AnimFindTrack, {ids[0], 5}), 0xFFFFFFFFu);
    EXPECT_EQ(call(gva::AnimFindTrack, {ids[1], 0}), 0xFFFFFFFFu);
    EXPECT_EQ(call(gva::AnimFindTrack, {add_name("nowhere"), 4}), 0xFFFFFFFFu);
}

// The two entries inside the evaluation, on a frame laid out as AnimEvalTrack's stands in its
// type 6 rebuild: at the loop's test, and inside the loop's body with the seventh byte in eax.
TEST_F(AnimTracksTest, TheInnerEntriesFinishARebuild) {
    using namespace anim::eval_frame;
    const Steps s = steps_of(7, 12, 4);
    Ani3Writer w;
    w.anims.push_back({"a", 12, {s.track(3)}});
    const uint32_t id = load_bank(w)[0];
    const GuestVa keys = load32(load32(call(gva::AnimGet, {id}) + kEntryTracks) + kTrackKeys);
    const int f = 9, done = 4;  // records 0..3 summed, four more to add
    const float time = 9.5f;
    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside);
        empty_caches();
        untouched_outputs();
        // The caller's pushes and call, then the frame.
        const uint32_t args[7] = {kPart, 1, 0, id, f32_bits(time), kRot, kPos};
        for (int i = 6; i >= 0; --i) push32(args[i]);
        push32(kTestReturn);
        const GuestVa caller_esp = cpu.esp;
        cpu.ebp = 0x00777000;
        push32(cpu.ebp);
        cpu.ebp = cpu.esp;
        cpu.esp -= kLocals;
        push32(0x00ABCDEF);
        cpu.esi = 0x12345678;
        auto at = [](int32_t offset) { return cpu.ebp + static_cast<uint32_t>(offset); };
        for (unsigned c = 0; c < 7; ++c) {
            uint32_t sum = 0;
            for (int j = 0; j < done + (inside ? 1 : 0); ++j) sum += s.records[j][c];
            if (inside && c == 6) sum -= s.records[done][6];
            store32(at(kSums) + 4 * c, sum);
            storef32(at(kAcc) + 4 * c, float(double(s.full[c]) + double(s.offset[c]) * double(float(f))));
        }
        store32(at(kCursor), keys + 88 + 8 * done);
        store32(at(kStride), 8);
        store32(at(kCount), f - done);
        storef32(at(kFraction), 0.5f);
        store32(at(kCache), kPart + kPrCaches + kCacheBytes);
        store32(at(kFrame), f);
        store32(at(kKeys), keys);
        store32(at(kAsIs), 0);
        cpu.eax = inside ? s.records[done][6] : 0;
        dispatch_lookup(inside ? gva::AnimEvalTrackStepEntry : gva::AnimEvalTrackLoopEntry)();
        EXPECT_EQ(cpu.esp, caller_esp + 4) << "returned to the caller";
        EXPECT_EQ(cpu.ebp, 0x00777000u);
        EXPECT_EQ(cpu.esi, 0x00ABCDEFu) << "esi restored";
        cpu.esp += 4 * 7;
        expect_outputs(out(), expected(s, rebuilt(s, f), f, 0.5f, true));
        expect_cache(1, s, rebuilt(s, f), id, f);
    }
}
