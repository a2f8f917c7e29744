#pragma once
// The title's 4x4 matrix products described by what they do: the form and use of each
// operand and the extent of the result. The reference below derives every element from that
// description alone, by the element rule (terms with a taken 0 left out, a taken 1 leaving
// its other factor to be added, 1 . 1 the title's constant one inside a sum and 1.0 alone, an
// element of one stored float a copy), so it checks the members' own element tables rather
// than restating them.
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "host/core/guest_types.h"

enum class Form { kFull, kAffine, kRotation };

struct ProductMember {
    const char* name;
    GuestVa va;
    Form a_form;
    bool a_transposed;
    Form b_form;
    bool b_transposed;
    bool whole;            // all sixteen elements, else the 3x3 block alone
    GuestVa copy_routine;  // what the temporary path calls
    GuestVa copy_return;   // the return address it pushes
};
extern const std::vector<ProductMember> kProductMembers;
inline void PrintTo(const ProductMember& m, std::ostream* os) { *os << m.name; }
const ProductMember& product_member(GuestVa va);

// Whether a form reads the stored float at (row, col).
bool form_reads(Form form, unsigned row, unsigned col);
// Whether the member writes out's element (row, col).
inline bool writes(const ProductMember& m, unsigned row, unsigned col) { return m.whole || (row < 3 && col < 3); }

// Random operands: floats of random sign and significand, mostly within a few powers of two of
// each other so that sums cancel and every rounding step shows, some far apart, and now and
// then a zero of either sign, a denormal or a float at either end of the normal range (whose
// products leave the single range and whose sums store infinities or denormals). The floats a
// form does not read hold NaN and infinity patterns (garbage, as out before a call).
class RandomOperands {
public:
    explicit RandomOperands(uint32_t seed) : rng_(seed) {}

    uint32_t value();
    uint32_t not_a_value();
    void fill(GuestVa va, Form form);
    void fill_garbage(GuestVa va);

private:
    std::mt19937 rng_;
};

// A copy of the guest words [base, base + 4 size), on which the reference works.
struct WordImage {
    GuestVa base;
    std::vector<uint32_t> words;

    static WordImage of_guest(GuestVa base, uint32_t size);
    uint32_t& at(GuestVa va) { return words.at((va - base) / 4); }
};

// What the member does to the words of the image for the call (out, a, b) under the control
// word: the temporary path when out equals a or b, else every element stored before the next
// is formed. The title constant one is read from guest memory.
void reference_product(const ProductMember& m, WordImage& mem, GuestVa out, GuestVa a, GuestVa b,
                       uint16_t control);
