#pragma once
// RandomBelow faked with the answers a test queues, keeping the bound of every draw so a test
// can check which draws a routine made, in which order. With the queue empty the draw is a
// test failure, unless the test gives a fallback (answering from the bound).
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"

struct ScriptedRandom {
    std::deque<uint32_t> answers;
    std::vector<uint32_t> bounds;
    std::function<uint32_t(uint32_t)> fallback;

    void install(CallLog& log) {
        log.fake(gva::RandomBelow, [this](const CallLog::Call& c) {
            bounds.push_back(c.arg[0]);
            if (answers.empty()) {
                if (fallback) return fallback(c.arg[0]);
                ADD_FAILURE() << "unscripted RandomBelow(" << c.arg[0] << ")";
                return 0u;
            }
            const uint32_t v = answers.front();
            answers.pop_front();
            return v;
        });
    }
    void queue(std::initializer_list<uint32_t> values) { answers.insert(answers.end(), values); }
};

// A fixed pseudo-random sequence for whole runs: answers 0..n-1 like the title's generator.
struct SequenceRandom {
    uint32_t state = 12345;
    uint32_t operator()(uint32_t n) {
        state = state * 1103515245u + 12345u;
        return n == 0 ? 0 : (state >> 8) % n;
    }
};
