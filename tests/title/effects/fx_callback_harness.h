#pragma once
// Harness of the effect-callback tests, on the effects fixture: effect callbacks (routines called
// with one effect record, a group or a child) and the helpers they share run under recording
// fakes.
// - A watched address records every call (callee, return address, argument words, and the three
//   floats behind the argument words a test names, as they were at the call) and answers it:
//   with eax values in turn, with floats on the x87 stack in turn, by passing the call on to the
//   routine that stood at the address (the landed routine or the fixture's stand-in), or by a
//   function of the test. Every answer returns as a cdecl routine does.
// - A test callback is a routine at a guest code address that logs each run (its name, the
//   record, the record's age +36 and the current group's step counter +40) and then runs the
//   test's body: the group routines and kind functions of a test group.
// Watched addresses and callbacks go when the test ends, the last one first.
#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/title/effects/effects_fixture.h"

namespace fx_test {
// One call of a watched address.
struct FxCall {
    GuestVa va = 0, return_va = 0;
    std::vector<uint32_t> args;
    std::vector<effects_test::Vec3> vecs;  // behind the named argument words, in the order named
    float argf(unsigned i) const { return std::bit_cast<float>(args.at(i)); }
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
    std::vector<GuestVa> order() const;

    // A callback named `name` at a fresh guest code address, with `body` run on its record.
    GuestVa callback(std::string name, std::function<void(GuestVa record)> body = {});
    const std::vector<fx_test::FxRun>& runs() const { return runs_; }
    void clear_runs() { runs_.clear(); }

    // A child of `kind` and `age` taken into `group` (made the current group) at its head, with
    // the rest of its record cleared.
    static GuestVa child(GuestVa group, uint8_t kind, int16_t age);

private:
    void watch(GuestVa va, unsigned args, std::vector<unsigned> vectors, Answer answer, bool pass_on);

    std::vector<fx_test::FxCall> calls_;
    std::vector<fx_test::FxRun> runs_;
    std::vector<std::unique_ptr<ScopedFake>> watched_;
};
