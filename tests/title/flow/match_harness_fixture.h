#pragma once
// A scripted match for the game-state controller: the controller runs as the task of key 8
// under the real scheduler and the real flow-block words, and every other routine it calls is a
// recording fake. The script answers the match code frame by frame (out-of-play events, the
// period clock test, camera updates, the demonstration test), moves the match situation as the
// match code would, and runs the presentation tasks as tasks that live a set number of frames
// and may set the flow choice when they end.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/title/flow/flow_task_fixture.h"
#include "title/flow/match_flow_names.h"
#include "title/screens/screens_d_names.h"

class MatchHarness : public FlowTaskTest {
protected:
    struct Rec {
        GuestVa va;
        uint32_t arg[4];
        int frame;
    };
    using Answer = std::function<uint32_t(const Rec&)>;

    void SetUp() override;
    void TearDown() override;

    // Starts the controller as task 8 (the flow block as start-up leaves it: state 2).
    void start();
    // Frames until pred holds (checked after each frame) or max frames have run; true when it held.
    bool run_until(const std::function<bool()>& pred, int max = 5000);

    // The answer of a faked routine (default 0: the script stands for the match code, whose
    // routines it fakes answer); set at any time.
    std::map<GuestVa, Answer> answer;
    // Frames a presentation task of a key lives before it ends (default 1), and what it does then.
    std::map<int32_t, int> task_frames;
    std::map<int32_t, std::function<void()>> task_end;
    // Out-of-play events DetectOutOfPlay answers, one per call (then 0).
    std::vector<uint32_t> out_of_play;
    // Passes of each period before the clock test says it is over.
    int period_passes = 10;

    std::vector<Rec> calls;
    std::vector<uint32_t> states;       // SetGameState values in order
    std::vector<int32_t> keys_created;  // keys of TaskCreate calls in order

    std::vector<Rec> calls_of(GuestVa va) const;
    unsigned count(GuestVa va) const { return static_cast<unsigned>(calls_of(va).size()); }
    uint32_t situation() const;
    void set_situation(uint32_t s);
    void set_choice(uint32_t c);

private:
    friend struct HarnessAccess;
    int passes_in_period_ = 0;
    std::vector<std::pair<GuestVa, GuestFn>> previous_;
};
