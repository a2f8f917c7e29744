#pragma once
// A fake that answers 0 at the nth call of a routine and hands every other call on to the
// routine it replaced: a write that fails at one chosen step.
#include "host/core/translated.h"
#include "tests/support/scoped_fake.h"

class RefuseNthCall {
public:
    RefuseNthCall(GuestVa va, unsigned nth)
        : nth_(nth), fake_(va, [this] {
              if (++calls_ == nth_) {
                  answer_eax(0);
                  return ret();
              }
              fake_.previous()();
          }) {}
    unsigned calls() const { return calls_; }

private:
    unsigned nth_, calls_ = 0;
    ScopedFake fake_;
};
