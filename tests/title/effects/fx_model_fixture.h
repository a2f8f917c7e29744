#pragma once
// A model of one particle record for the kit callbacks' tests, on the callback harness: the
// record's words +0..+59 as a callback should leave them, worked out step by step by the test
// (damping, title floats added, colours of an age, sways, spins), and the calls it should make in
// order (callee, argument words and, for the takes, the template as it stood at the take), checked
// against the harness's log of the calls the callback made itself.
#include <array>
#include <bit>
#include <functional>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "tests/title/effects/fx_callback_harness.h"

namespace fx_model {
using Words = std::vector<uint32_t>;

// One call as the test expects it: the callee, its first argument words (as many as given), for a
// take the template's words +0..+59 at the call and for a turn the velocity it was given (empty:
// not checked).
struct Want {
    Want(GuestVa callee, std::vector<uint32_t> words, Words take = {}, std::vector<effects_test::Vec3> turned = {})
        : va(callee), args(std::move(words)), snapshot(std::move(take)), vecs(std::move(turned)) {}
    GuestVa va = 0;
    std::vector<uint32_t> args;
    Words snapshot;
    std::vector<effects_test::Vec3> vecs;
};
std::ostream& operator<<(std::ostream& os, const Want& w);

// --- The figure, point, cascade and ring sets ------------------------------------------------------
// A child of the host models of the group tick: its kind and age.
struct HostChild {
    int kind = 0, age = 0;
};
// One frame of the group tick on a host model: `placed` kind-0 children taken by the group step and
// linked in front (run in this frame), then every child in list order: the copies `copies` names
// (linked in front in that order, first run in the next frame), then the mark when `ends` says so
// (a removal at the head passes over the child that becomes the head) or else the age + 1.
void host_frame(std::vector<HostChild>& list, int placed, const std::function<std::vector<int>(const HostChild&)>& copies,
                const std::function<bool(const HostChild&)>& ends);
// The ints from, from + 1, ..., to - 1, for tables of points.
std::vector<int> ints(int from, int to);
}  // namespace fx_model

class FxRecordModelTest : public FxCallbackTest {
protected:
    using Words = fx_model::Words;
    using Want = fx_model::Want;

    static float word_f(const Words& r, uint32_t off) { return std::bit_cast<float>(r.at(off / 4)); }
    static void set_f(Words& r, uint32_t off, float v) { r.at(off / 4) = std::bit_cast<uint32_t>(v); }
    static void set_word(Words& r, uint32_t off, uint32_t v) { r.at(off / 4) = v; }
    // The title float at k as the guest memory holds it now.
    static float tf(GuestVa k) { return guest_load<float>(k); }
    // Whether the precision control rounds every x87 result to single.
    static bool single() { return (cpu.x87_control & 0x300) == 0; }
    // An x87 result as the precision control in force leaves it on the stack.
    static double x87(double v) { return single() ? static_cast<float>(v) : v; }

    // The steps of a callback on the model.
    static void add(Words& r, uint32_t off, GuestVa k) { set_f(r, off, static_cast<float>(x87(word_f(r, off) + static_cast<double>(tf(k))))); }
    static void sub(Words& r, uint32_t off, GuestVa k) { set_f(r, off, static_cast<float>(x87(word_f(r, off) - static_cast<double>(tf(k))))); }
    static void damp(Words& r, GuestVa k);
    static void colour(Words& r, GuestVa table, int32_t age) { set_word(r, effects::kChildColour, table_word(table, static_cast<uint32_t>(age))); }
    // The position +0..+8, each += its amplitude's title float x (the cosine for the coordinates
    // whose bit is set in cos_axes, x = 1, y = 2, z = 4; else the sine); amplitude 0: not moved.
    static void sway(Words& r, double sine, float cosine, const std::array<GuestVa, 3>& amplitudes, unsigned cos_axes);
    // A sway of age a at F[rate]: its lookup in the calls, then the sway on the model.
    static void sway_call(int32_t a, GuestVa rate, const std::array<GuestVa, 3>& amplitudes, unsigned cos_axes,
                          double sine, float cosine, Words& r, std::vector<Want>& w) {
        w.push_back(sin_cos(sway_angle(a, rate)));
        sway(r, sine, cosine, amplitudes, cos_axes);
    }
    // A turn by RandomSpread(spread_x) (answered `answer`) plus F[base] (0: none) of the model's
    // velocity as it stands: the spread and the turn in the calls.
    static void turn_call(GuestVa o, float spread_x, GuestVa base, double answer, const Words& r, std::vector<Want>& w) {
        w.push_back(spread(spread_x));
        w.push_back(turn(o, base != 0 ? turn_angle(answer, base) : static_cast<float>(answer), r));
    }
    // The mark at the age limit, in the calls and on the model.
    static void end_at(GuestVa o, int32_t a, int32_t limit, Words& r, std::vector<Want>& w) {
        if (a < limit) return;
        w.push_back(dead(o));
        mark(r);
    }
    // The spin +34 from (spread + F[bias]) x F[0x2313EC], truncated.
    static void spin(Words& r, double spread, GuestVa bias);
    static void mark(Words& r) { r.at(effects::kChildMark / 4) |= 1u << (8 * (effects::kChildMark % 4)); }
    // A turn's angle as the callback passes it: the spread's answer plus F[base], as a float.
    static float turn_angle(double spread, GuestVa base) { return static_cast<float>(x87(spread + static_cast<double>(tf(base)))); }
    // A sway's angle: the age times F[rate], as a float.
    static float sway_angle(int32_t age, GuestVa rate) { return static_cast<float>(x87(static_cast<double>(age) * tf(rate))); }

    // The expected calls.
    static Want spread(float x) { return Want(gva::RandomSpread, {std::bit_cast<uint32_t>(x)}); }
    static Want turn(GuestVa o, float angle, const Words& r) {
        return Want(gva::RandomDirectionVector, {o + effects::kChildVel, std::bit_cast<uint32_t>(angle)}, {},
                    {{word_f(r, effects::kChildVel), word_f(r, effects::kChildVel + 4), word_f(r, effects::kChildVel + 8)}});
    }
    static Want chance(float percent) { return Want(gva::ChancePercent, {std::bit_cast<uint32_t>(percent)}); }
    static Want sin_cos(float angle) { return Want(gva::SinCosScaled, {std::bit_cast<uint32_t>(angle)}); }
    static Want take(GuestVa o, uint32_t kind, const Words& r) { return Want(gva::TakePoolObject, {o, kind}, r); }
    static Want takes(GuestVa o, uint32_t kind, uint32_t n, const Words& r) { return Want(gva::TakePoolObjects, {o, kind, n}, r); }
    static Want dead(GuestVa o) { return Want(gva::SetPoolObjectFlag38, {o}); }
    // A floor copy: its kind and the height -12.0.
    static Want floor_copy(GuestVa o, uint32_t kind, const Words& r) {
        return Want(gva::TakePoolObjectEx, {o, kind, std::bit_cast<uint32_t>(-12.0f)}, r);
    }
    static Want zero(GuestVa v) { return Want(gva::Vec4Zero, {v}); }
    // The alpha byte +51 from a byte table by age (put_bytes's values).
    static void alpha(Words& r, GuestVa table, int32_t age) {
        const uint32_t shift = 8 * ((effects::kChildColour + 3) % 4);
        r.at((effects::kChildColour + 3) / 4) = (r.at((effects::kChildColour + 3) / 4) & ~(0xFFu << shift)) |
                                         (static_cast<uint32_t>(table_byte(table, static_cast<uint32_t>(age))) << shift);
    }
    static bool below_floor(const Words& r) { return word_f(r, effects::kChildPos + 4) < -12.0f; }

    // The calls the routine `self` made itself (its return address on them) from log index
    // `from` on, of the services the model expects.
    std::vector<Want> made_by(GuestVa self, size_t from) const;
    // The record and the calls of one run of `callback` on o, checked against the model.
    void expect_run(GuestVa callback, GuestVa o, const Words& want, const std::vector<Want>& calls);
    // A model of one call on the record o at `age`: the record's words as they stand before it
    // become the words after it, and the calls are appended.
    using Model = std::function<void(GuestVa o, int32_t age, Words& r, std::vector<Want>& calls)>;
    // A life checked call by call: `start` at age 0 (unless it is 0), then `step` at ages 1 to
    // `limit`, each checked against its model from the record as the call before left it.
    void expect_life(GuestVa o, GuestVa start, const Model& start_model, GuestVa step, const Model& step_model,
                     int32_t limit);
    // --- The figure, point, cascade and ring sets ----------------------------------------------
    // A point table whose point i is (i + 0.5, 1000 + i).
    static void put_points(GuestVa table, uint32_t n);
    // The point a child stands on, its group at (10, 20, 30) (checked: z 30, x and y of one point).
    static int point_of(GuestVa c);
    // The points of a group's children in the order they were placed (the first placed last).
    static std::vector<int> placed(GuestVa g);
    // One start of a point group step through the group tick on a kit at (10, 20, 30) over `frames`
    // frames: the points placed in order, the group switched off or not, every child of kind 0,
    // stopped (all four velocity words 0) and of `size` when it is positive; then the group
    // stopped, started again, its first point the first again, and stopped.
    void expect_one_start(GuestVa step, GuestVa points, uint32_t n, const std::vector<int>& placed_points, float size,
                          bool stops, unsigned frames);
    // The group's children by kind 0 to kinds - 1 against the host model's, at `frame`.
    static void expect_counts(GuestVa group, const std::vector<fx_model::HostChild>& list, int kinds, uint32_t frame);

    // --- The rate emitter, trail, burst, fountain and hand-over kits --------------------------
    // The spin +34 from spread x F[0x2313EC] (no bias), truncated.
    static void unbiased_spin(Words& r, double spread);
    // Each velocity component times (F[base] + spread), the jitter's answer for all three.
    static void jitter(Words& r, GuestVa base, double spread);
    // The size +44 from F[scale] x the byte of the age (put_bytes's values) plus F[base].
    static void size_by_byte(Words& r, GuestVa base, GuestVa scale, GuestVa bytes, int32_t age);

    // A child in a group of its own (made the current one) at (1, 2, 3), moving by
    // fx_test::kKeptVel, of size 1.5, its other fields fx_test::kKept.
    static GuestVa spark(int16_t age = 0);
};
