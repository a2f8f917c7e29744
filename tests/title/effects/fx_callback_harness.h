#pragma once
// Harness of the effect-callback tests, on the effects fixture: effect callbacks (routines called
// with one effect record, a group or a child) and the helpers they share run under recording
// fakes.
// - A watched address records every call (callee, return address, argument words, and the three
//   floats behind the argument words a test names, as they were at the call) and answers it:
//   with eax values in turn, with floats on the x87 stack in turn, by passing the call on to the
//   routine that stood at the address (the landed routine or the fixture's stand-in), or by a
//   function of the test. Every answer returns as a cdecl routine does. A call of one of the
//   four take routines also keeps the template's 64 bytes as they were at the call.
// - A test callback is a routine at a guest code address that logs each run (its name, the
//   record, the record's age +36 and the current group's step counter +40) and then runs the
//   test's body: the group routines and kind functions of a test group.
// Watched addresses and callbacks go when the test ends, the last one first.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/title/effects/effects_fixture.h"
#include "title/console/crt/crt_names.h"  // CrtRand

// The overlay mark's neighbours in the families above the effects: the screens' unit mapping
// and the flow's overlay surface.
GUEST_EXTERN(WorldToBoundsUnit, 0x14F6BA)
GUEST_EXTERN(DrawRandomSpots, 0x071FB7)
GUEST_EXTERN(OverlayDrawSpot, 0x072533)
GUEST_EXTERN(UnlockOverlaySurface, 0x07207B)

namespace fx_test {
// One call of a watched address.
struct FxCall {
    GuestVa va = 0, return_va = 0;
    std::vector<uint32_t> args;
    std::vector<effects_test::Vec3> vecs;  // behind the named argument words, in the order named
    float argf(unsigned i) const { return std::bit_cast<float>(args.at(i)); }
    std::vector<uint32_t> snapshot;  // a take's template: its 16 words at the call
};

// One run of a test callback.
struct FxRun {
    std::string name;
    GuestVa record = 0;
    int16_t age = 0;
    uint32_t step = 0;
    bool operator==(const FxRun&) const = default;
};
std::ostream& operator<<(std::ostream& os, const FxRun& r);

// --- The effect services, title data and kits of the callback tests --------------------------
// The services whose answers come from the landed routines rather than from the test's scripts
// (fake_services): the title's generator and what draws from it (NextRandom, RandomSpread,
// RandomDirectionVector, RandomCrossVec3), the percentage chance, the run-time's rand, and the
// two sine lookups.
enum Real : unsigned { kScripted = 0, kRealRandom = 1, kRealChance = 2, kRealRand = 4, kRealSine = 8, kAllReal = 15 };
inline Real operator|(Real a, Real b) { return static_cast<Real>(static_cast<unsigned>(a) | b); }
// A sine lookup's answer: the sine left on the x87 stack, the cosine written.
struct SinCos {
    double sin = 0, cos = 1;
};
// A float sum and product as a routine under the double precision control stores them: worked
// out in a double, rounded to a float at the store.
inline float add_f32(float a, float b) { return static_cast<float>(static_cast<double>(a) + b); }
inline float mul_f32(float a, float b) { return static_cast<float>(static_cast<double>(a) * b); }
// Where kit() writes the effect program and its child-type table (in the fixture's scratch).
inline constexpr GuestVa kKitProgram = effects_test::kScratch + 0xE000, kKitKinds = effects_test::kScratch + 0xE100;

// --- The overlay mark's neighbours ---------------------------------------------------------------
// A unit position of the scene's bounds, as WorldToBoundsUnit writes it.
struct Unit {
    float u = 0.5f, v = 0.5f;
};
// One call of OverlayDrawSpot: what stood behind its position and colour arguments, and the
// arguments themselves.
struct OverlaySpot {
    Unit at;
    std::array<float, 4> colour{};
    GuestVa position = 0, scratch = 0, colour_va = 0;
    uint32_t mode = 0;
};

// --- Particles near the ground -------------------------------------------------------------------
inline constexpr effects_test::Vec3 kFallVel{0.5f, -0.25f, 2};
inline constexpr uint32_t kFallColour = 0x11223344;
inline constexpr float kFallSize = 0.75f;

// --- The burst kits ------------------------------------------------------------------------------
// Where put_burst_matrix writes its matrix, which doubles and moves by (10, 20, 30): a point p goes
// to 2p + (10, 20, 30), a direction v to 2v, exactly for small floats.
inline constexpr GuestVa kBurstMatrix = effects_test::kScratch + 0xE200;
inline effects_test::Vec3 burst_point(const effects_test::Vec3& p) { return {2 * p[0] + 10, 2 * p[1] + 20, 2 * p[2] + 30}; }

// --- The path-fill, four-fold, cascade and path burst kits -------------------------------------
// A call of a kind's life that drew a chance or took a copy: the age it ran at, the percentages
// it passed to ChancePercent and the kinds of the copies it took (each single take, also those of
// a multiple one), in order.
struct LifeCall {
    int16_t age = 0;
    std::vector<float> chances;
    std::vector<uint32_t> kinds;
    bool operator==(const LifeCall&) const = default;
};
std::ostream& operator<<(std::ostream& os, const LifeCall& c);
// A kind's life: the age of the step that marked it (-1: none within the limit), its spawning
// calls and the title generator's draws of its start and of all its steps.
struct Life {
    int16_t removed_at = -1;
    std::vector<LifeCall> spawning;
    size_t start_draws = 0, step_draws = 0;
};

// --- The still, flash, burst, drift and age-table sprites ---------------------------------------
// What kept_child's record holds in the fields a callback leaves, and the velocity it moves by.
inline constexpr uint32_t kKept = 0x5A5A5A5A;
inline constexpr effects_test::Vec3 kKeptVel{0.5f, -1.25f, 4};
}  // namespace fx_test

class FxCallbackTest : public EffectsTest {
protected:
    using Answer = std::function<void(const fx_test::FxCall&)>;

    void TearDown() override;

    // Records every call of va with its first `args` argument words (and the vectors behind the
    // argument words numbered in `vectors`), runs `answer` (eax 0 when there is none) and returns.
    void record(GuestVa va, unsigned args, Answer answer = {}, std::initializer_list<unsigned> vectors = {});
    // Answers eax with the values in turn, the last one for every later call.
    void script(GuestVa va, unsigned args, std::vector<uint32_t> eax);
    // Answers with the values in turn in st(0), the last one for every later call.
    void script_f(GuestVa va, unsigned args, std::vector<double> st0);
    // Records and passes the call on to the routine that stood at va before.
    void record_through(GuestVa va, unsigned args, std::initializer_list<unsigned> vectors = {});

    const std::vector<fx_test::FxCall>& calls() const { return calls_; }
    std::vector<fx_test::FxCall> calls_of(GuestVa va) const;
    // The calls of va logged from index `from` on.
    std::vector<fx_test::FxCall> calls_of(GuestVa va, size_t from) const;
    std::vector<GuestVa> order() const;
    // The callees of the calls logged from index `from` on.
    std::vector<GuestVa> order_since(size_t from) const;

    // A callback named `name` at a fresh guest code address, with `body` run on its record.
    GuestVa callback(std::string name, std::function<void(GuestVa record)> body = {});
    const std::vector<fx_test::FxRun>& runs() const { return runs_; }
    void clear_runs() { runs_.clear(); }

    // A child of `kind` and `age` taken into `group` (made the current group) at its head, with
    // the rest of its record cleared.
    static GuestVa child(GuestVa group, uint8_t kind, int16_t age);

    // --- The effect services, title data and kits of the callback tests ---------------------
    // A callback run as the group tick runs it: its one record argument, the stack and the x87
    // stack checked.
    static void run(GuestVa callback, GuestVa record) { call_guest_v(callback, {record}); }

    // Recording fakes over the services the callbacks call, all into the one log: the takes
    // (with their templates), the dead mark, GetEffectPos and TransformEffectPos, the random,
    // chance and sine services and the vector helpers. The takes, the mark and the position and
    // vector services go on to the routine at their address, so takes really copy (from the
    // pool's free list; see keep_free). The random, chance, rand and sine services answer from
    // the scripts below, those named in `real` go on to the landed routines instead. Scripted,
    // RandomDirectionVector and RandomCrossVec3 leave their vector as it is.
    void fake_services(fx_test::Real real = fx_test::kScripted);
    // Scripted answers, in turn, the last one for every later call (before any: a spread of 0, a
    // draw of 0x3FFF, a failed chance, a rand of 0, sine 0 and cosine 1).
    void script_spread(std::vector<double> st0) { set_script(spread_, std::move(st0)); }
    void script_next_random(std::vector<uint32_t> eax) { set_script(next_random_, std::move(eax)); }
    void script_chance(std::vector<uint32_t> eax) { set_script(chance_, std::move(eax)); }
    void script_rand(std::vector<uint32_t> eax) { set_script(rand_, std::move(eax)); }
    void script_sin_cos(std::vector<fx_test::SinCos> answers) { set_script(sin_cos_, std::move(answers)); }
    // The pool's free list cut to its first n records, so that a take can find the pool empty.
    static void keep_free(uint32_t n);

    // Title data in which a wrong address or index shows: every float named its own value (exact,
    // in [1, 2), distinct for addresses within 256 KB), every table entry its own word (the
    // table's address in bits 8-27, the index in the low byte) or byte (0x80 + the index).
    static float title_float(GuestVa a);
    static void put_floats(std::initializer_list<GuestVa> addresses);
    static uint32_t table_word(GuestVa table, uint32_t i);
    static void put_words(GuestVa table, uint32_t n);
    static uint8_t table_byte(GuestVa table, uint32_t i);
    static void put_bytes(GuestVa table, uint32_t n);

    // A kit: an effect program naming the group routine `launcher` and a child-type table of
    // (init, update) rows (fx_test::kKitProgram, kKitKinds), and a group running it at its own
    // position `at`, started with SetEffectActive.
    GuestVa kit(GuestVa launcher, std::initializer_list<std::array<GuestVa, 2>> kinds, const effects_test::Vec3& at = {});
    // n frames of the group: UpdateEffectGroup(group, 1) n times.
    static void frames(GuestVa group, unsigned n);
    // A logged test callback at `va` itself (a kind function of another family, kept out of the test).
    void stand_in(GuestVa va, std::string name, std::function<void(GuestVa record)> body = {});

    // --- The overlay mark's neighbours ---------------------------------------------------------
    // Recording fakes, into the one log, of the screens' unit mapping (it answers the scripted
    // unit positions in turn, the last for every later call, (0.5, 0.5) before any, and keeps the
    // point behind its first argument), of the flow's random spots and unlock, and of the spot
    // painter (each call kept in overlay_spots()). Unlike the landed mapping, the script also
    // answers positions outside 0..1; with `landed_mapping` the landed one answers instead.
    void fake_overlay(bool landed_mapping = false);
    void script_unit(std::vector<fx_test::Unit> units) { set_script(unit_, std::move(units)); }
    const std::vector<fx_test::OverlaySpot>& overlay_spots() const { return spots_; }

    // --- Particles near the ground ---------------------------------------------------------------
    // A child of `kind` and `age` taken into `group` at (4, y, 6), moving by fx_test::kFallVel,
    // with the colour word 0x11223344 and size 0.75.
    static GuestVa faller(GuestVa group, uint8_t kind, int16_t age, float y);
    // A record's words before its link (+0 to +59), to show what a call left alone.
    static std::vector<uint32_t> record_words(GuestVa o);
    // v with each component times F[k], as the damping stores it.
    static effects_test::Vec3 times(effects_test::Vec3 v, GuestVa k);

    // --- The burst kits --------------------------------------------------------------------------
    // The matrix at fx_test::kBurstMatrix.
    static void put_burst_matrix();
    // An active group at its own position `at`, made the current one, with its matrix and step
    // counter: the group an emitter is called with.
    static GuestVa emitter_group(const effects_test::Vec3& at, GuestVa matrix, uint32_t counter = 0);
    // Whether the record carries the removal mark.
    static bool marked(GuestVa o) { return (load8(o + effects::kChildMark) & 1) != 0; }
    // The draws of the title's generator and of the run-time's rand logged from index `from` on, in
    // order (both services watched by fake_services).
    std::vector<GuestVa> draws_since(size_t from) const;

    // --- The path-fill, four-fold, cascade and path burst kits -----------------------------------
    // A child of `kind` in a group of its own at (4, y, 6), moving by fx_test::kFallVel, run through
    // `start` at age 0 and `step` at ages 1, 2 ... until a step marks it (at most `limit` steps),
    // under fake_services with NextRandom watched (kRealRandom).
    fx_test::Life life(uint8_t kind, GuestVa start, GuestVa step, float y = 0, int16_t limit = 200);
    // fake_services(real) with Vec4Zero and GetEffectWorldPos watched too, passed on.
    void kit_services(fx_test::Real real = fx_test::kScripted);
    // The group's children of `kind`, first first.
    static std::vector<GuestVa> of_kind(GuestVa group, uint8_t kind);

    // --- The still, flash, burst, drift and age-table sprites -----------------------------------
    // A child of kind 3 and `age` in an emitter group of its own at (1, 2, 3) (made the current
    // one), every field before its link holding fx_test::kKept but the mark byte, kind and age,
    // moving by fx_test::kKeptVel.
    static GuestVa kept_child(int16_t age);

private:
    void watch(GuestVa va, unsigned args, std::vector<unsigned> vectors, Answer answer, bool pass_on);
    std::function<void()> logged(std::string name, std::function<void(GuestVa record)> body);
    template <class T>
    struct Script {
        std::vector<T> values;
        size_t next = 0;
        T take(T none) { return values.empty() ? none : values[std::min(next++, values.size() - 1)]; }
    };
    template <class T>
    static void set_script(Script<T>& s, std::vector<T> values) {
        s.values = std::move(values);
        s.next = 0;
    }
    Script<double> spread_;
    Script<uint32_t> next_random_, chance_, rand_;
    Script<fx_test::SinCos> sin_cos_;
    Script<fx_test::Unit> unit_;
    std::vector<fx_test::OverlaySpot> spots_;

    std::vector<fx_test::FxCall> calls_;
    std::vector<fx_test::FxRun> runs_;
    std::vector<std::unique_ptr<ScopedFake>> watched_;
};
