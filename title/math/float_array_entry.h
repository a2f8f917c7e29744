#pragma once
// The thin entries of the matrix library that take a worker's float arguments through a pointer
// to an array of floats: they read the floats from the last, pushing each word right after it
// is read (bit for bit), then push the matrix pointers from the last, call the worker and remove
// what they pushed.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::mathsteps {

// (matrices..., p): the worker called as (matrices..., p[0], ..., p[floats - 1]).
inline void float_array_entry(Routine& rt, GuestVa worker, GuestVa return_va, unsigned matrices, unsigned floats) {
    frame_enter();
    for (unsigned i = floats; i-- > 0;) push32(load32(arg32(matrices) + 4 * i));
    for (unsigned m = matrices; m-- > 0;) push32(arg32(m));
    rt.call(worker, return_va);
    pop_args(4 * (matrices + floats));
    frame_leave();
    ret();
}

}  // namespace guest::mathsteps
