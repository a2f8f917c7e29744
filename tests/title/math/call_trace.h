#pragma once
// Recording fakes for the matrix tests: a CallTrace puts a fake at each watched guest address
// that records the call (callee, return address, argument words) and then passes it on to the
// routine that was there, returns at once, or answers with an eax of the test's choosing.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/scoped_fake.h"

struct TracedCall {
    GuestVa callee, return_va;
    std::vector<uint32_t> args;
    bool operator==(const TracedCall&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const TracedCall& c) {
    os << std::hex << c.callee << " from " << c.return_va << " (";
    for (uint32_t a : c.args) os << a << " ";
    return os << ")" << std::dec;
}

class CallTrace {
public:
    enum class Then { kPassOn, kReturn };

    CallTrace() = default;
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    // Only calls whose return address lies in [lo, hi) are recorded: a routine's own calls, not
    // those its callees make.
    void only_from(GuestVa lo, GuestVa hi) { lo_ = lo, hi_ = hi; }
    // Every watched call answers eax = answer(index of the call) and returns at once.
    void answer_with(std::function<uint32_t(size_t)> answer) { answer_ = std::move(answer); }

    void watch(GuestVa va, unsigned args, Then then = Then::kPassOn) {
        const size_t n = previous_.size();
        previous_.push_back(nullptr);
        fakes_.push_back(std::make_unique<ScopedFake>(va, [this, va, args, n, then] {
            TracedCall c{va, load32(cpu.esp), {}};
            for (unsigned i = 0; i < args; ++i) c.args.push_back(load32(cpu.esp + 4 + 4 * i));
            if (c.return_va >= lo_ && c.return_va < hi_) calls_.push_back(c);
            if (answer_) {
                answer_eax(answer_(calls_.size() - 1));
                ret();
            } else if (then == Then::kReturn) {
                ret();
            } else {
                previous_[n]();
            }
        }));
        previous_[n] = fakes_.back()->previous();
    }
    const std::vector<TracedCall>& calls() const { return calls_; }

private:
    GuestVa lo_ = 0, hi_ = 0xFFFFFFFFu;
    std::function<uint32_t(size_t)> answer_;
    std::vector<GuestFn> previous_;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
    std::vector<TracedCall> calls_;
};
