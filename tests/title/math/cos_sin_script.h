#pragma once
// A scripted CosSinFast for the tests of the matrix library's rotations: while it lives, every
// call of gva::CosSinFast is recorded (the angle's bits, the cosine and sine addresses, the
// return address at [esp]) and answered with words the test chose, so a rotation routine is
// checked apart from the polynomial (title/math/sin_cos.cpp). The answers are taken in order;
// the last one stands for every later call. Without answers it writes cos = 1.0, sin = +0.0.
//
//     CosSinScript cos_sin;
//     cos_sin.answer(0.6f, 0.8f);
//     call_guest_v(gva::Mat3SetRotation, {kRecOut, fw(0.9273f)});
//     EXPECT_EQ(cos_sin.calls().size(), 1u);
#include <cstdint>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/scoped_fake.h"

GUEST_EXTERN(CosSinFast, 0x067C68)

class CosSinScript {
public:
    struct Call {
        uint32_t angle;  // the argument's bits
        GuestVa cos_out, sin_out;
        GuestVa return_va;
        uint32_t esp;  // at the call: the return address's place
    };

    CosSinScript()
        : fake_(gva::CosSinFast, [this] {
              const Call call{load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), load32(cpu.esp),
                              cpu.esp};
              calls_.push_back(call);
              Answer a{0x3F800000u, 0};
              if (!answers_.empty()) a = answers_[next_ < answers_.size() ? next_ : answers_.size() - 1];
              ++next_;
              store32(call.cos_out, a.cos);
              store32(call.sin_out, a.sin);
              ret();
          }) {}

    // The words of the next answer (after the ones already given).
    void answer_words(uint32_t cos, uint32_t sin) { answers_.push_back({cos, sin}); }
    void answer(float cos, float sin) { answer_words(f32_bits(cos), f32_bits(sin)); }

    const std::vector<Call>& calls() const { return calls_; }

private:
    struct Answer {
        uint32_t cos, sin;
    };
    std::vector<Answer> answers_;
    size_t next_ = 0;
    std::vector<Call> calls_;
    ScopedFake fake_;
};
