#pragma once
// Fixture of the application-shell tests: every neighbour a test names is a recording fake
// whose answer the test can change at any time, and the calls read back as names in order.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/flow/flow_fixture.h"

class AppShellTest : public FlowTest {
protected:
    struct Named {
        GuestVa va;
        const char* name;
    };
    // Fakes each routine (cdecl unless pops is given) answering answer[va], nothing until set.
    void fake(const std::vector<Named>& routines, uint32_t pops = 0) {
        for (const Named& r : routines) {
            names_[r.va] = r.name;
            log.fake_doing(r.va, [this](const CallLog::Call& c) {
                if (const auto a = answer.find(c.va); a != answer.end()) answer_eax(a->second);
            }, pops);
        }
    }
    // Fakes one routine with its own answer function.
    void fake(const Named& r, CallLog::Answer answer_with, uint32_t pops = 0) {
        names_[r.va] = r.name;
        log.fake(r.va, std::move(answer_with), pops);
    }
    // The names of the faked routines called so far, in order.
    std::vector<std::string> called() const {
        std::vector<std::string> v;
        for (const CallLog::Call& c : log.calls()) v.push_back(names_.at(c.va));
        return v;
    }
    std::map<GuestVa, uint32_t> answer;
    CallLog log;

private:
    std::map<GuestVa, std::string> names_;
};

using Names = std::vector<std::string>;
inline Names operator+(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
