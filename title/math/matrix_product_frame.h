#pragma once
// The frame that the title's 4x4 matrix products (out, a, b) share: the same guest code around
// a different table of elements. Arguments are three Mat4 addresses, the caller pops them, and
// nothing is returned:
//
//   push ebp / mov ebp, esp / sub esp, 64      the temporary is the 64 bytes below saved ebp
//   out == a, else out == b:  every element into the temporary at its place, then
//                             lea eax, [ebp-64] / push eax / push out / call copy / add esp, 8
//   otherwise:                every element straight into out
//   mov esp, ebp / pop ebp / ret
//
// Elements are formed in row-major order, each stored before the next one is begun, so an out
// that overlaps a or b without equalling it reads what the elements before have stored. A sum
// is fld/fmul of its first product, fld/fmul/faddp for each further product (ascending k, so
// the sum runs from the left) and fadd of an addend taken last, then fstp to its place; every
// product and partial sum is rounded while the precision control says single (the floats are
// read in the order of those steps before the sum is formed, title/math/sum_steps.h). A copy
// moves the stored word as an integer, a constant is an integer store. The guest re-reads the
// operand pointers from the frame for every float; the steps read each slot once and keep it
// (KnownFrame::keep_args), reading them again after a store into the slots.
//
// A member states only its table, one cell per region of out:
//
//   product_frame<whole_table(sum4(A(r, k), B(k, c)),   // out[r][c]  (r, c in 0..2)
//                             sum4(A(r, k), B(k, 3)),   // out[r][3]
//                             copy(B(3, c)),            // out[3][c]
//                             copy(B(3, 3)))>           // out[3][3]
//       (*this, gva::Mat4Copy, 0x04127C);
//
// or, where every row of out is formed alike, every_row(columns 0-2, column 3).
#include <cstdint>
#include <utility>

#include "host/core/translated.h"
#include "title/math/sum_steps.h"

namespace guest::matrix_product {

// A row or column index of an operand float: fixed (0-3) or the output element's row r, its
// column c, or the summation index k.
struct Index {
    uint8_t v;
    constexpr Index(int fixed) : v(static_cast<uint8_t>(fixed)) {}
    static constexpr Index variable(uint8_t code) { return Index(code); }
};
inline constexpr Index r = Index::variable(4), c = Index::variable(5), k = Index::variable(6);

enum class Source : uint8_t { kNone, kA, kB, kTitleConstant };

// One float a cell reads: an element of a or b, or a title constant.
struct Ref {
    Source from;
    Index row, col;
    GuestVa constant;
};
constexpr Ref A(Index row, Index col) { return {Source::kA, row, col, 0}; }
constexpr Ref B(Index row, Index col) { return {Source::kB, row, col, 0}; }
constexpr Ref title_constant(GuestVa va) { return {Source::kTitleConstant, 0, 0, va}; }

enum class Kind : uint8_t { kSum, kCopy, kConstant };

// How every element of one region of out is formed.
struct Cell {
    Kind kind;
    unsigned products;  // sum: products x[k] * y[k] for k = 0 .. products-1
    Ref x, y;           // sum: the factors; copy: x is the source
    Ref last;           // sum: added last without a multiplication (kNone: nothing)
    uint32_t bits;      // constant: the word stored

    constexpr Cell operator+(Ref addend) const {
        Cell cell = *this;
        cell.last = addend;
        return cell;
    }
};
inline constexpr Ref kNothing{Source::kNone, 0, 0, 0};
constexpr Cell sum3(Ref x, Ref y) { return {Kind::kSum, 3, x, y, kNothing, 0}; }
constexpr Cell sum4(Ref x, Ref y) { return {Kind::kSum, 4, x, y, kNothing, 0}; }
constexpr Cell copy(Ref source) { return {Kind::kCopy, 0, source, kNothing, kNothing, 0}; }
inline constexpr Cell zero{Kind::kConstant, 0, kNothing, kNothing, kNothing, 0x00000000u};
inline constexpr Cell one{Kind::kConstant, 0, kNothing, kNothing, kNothing, 0x3F800000u};

// The result extent with its cells: the 3x3 block alone (the other seven floats of out are
// neither read nor written), or all sixteen elements in the four regions of a Mat4.
struct Table {
    bool whole;
    Cell block, column3, row3, corner;
};
constexpr Table block_table(Cell block) { return {false, block, zero, zero, zero}; }
constexpr Table whole_table(Cell block, Cell column3, Cell row3, Cell corner) {
    return {true, block, column3, row3, corner};
}
// All sixteen elements where row 3 is formed as the other rows are (a whole first operand):
// one cell for columns 0-2 and one for column 3.
constexpr Table every_row(Cell columns, Cell column3) { return whole_table(columns, column3, columns, column3); }

namespace detail {
constexpr uint32_t resolve(Index i, unsigned row, unsigned col, unsigned term) {
    return i.v == r.v ? row : i.v == c.v ? col : i.v == k.v ? term : i.v;
}


template <Table t, unsigned row, unsigned col>
inline constexpr Cell cell_at = row < 3 ? (col < 3 ? t.block : t.column3) : (col < 3 ? t.row3 : t.corner);

// The routine's steps, on its Routine.
template <Table t>
struct ProductSteps {
    Routine& rt;

    // Address of the operand float x for element (row, col) and term k.
    template <Ref x, unsigned row, unsigned col, unsigned term>
    GuestVa at() {
        static_assert(x.from == Source::kA || x.from == Source::kB);
        constexpr uint32_t offset = 16 * resolve(x.row, row, col, term) + 4 * resolve(x.col, row, col, term);
        static_assert(offset < 64);
        return rt.known_frame.arg32(x.from == Source::kA ? 1 : 2) + offset;
    }

    // The floats of x[term] and y[term], loaded as fld x / fmul y read them.
    template <Cell e, unsigned row, unsigned col, unsigned term, class Operands>
    void load_product(Operands& o) {
        o.x[term] = loadf32(at<e.x, row, col, term>()).f;
        o.y[term] = loadf32(at<e.y, row, col, term>()).f;
    }

    template <bool kSingle, Cell e, unsigned row, unsigned col, class Dest>
    void form_element(Dest dest) {
        constexpr uint32_t place = 16 * row + 4 * col;
        if constexpr (e.kind == Kind::kSum) {
            sumsteps::SumOperands<e.products, e.last.from != Source::kNone> o;
            [&]<unsigned... term>(std::integer_sequence<unsigned, term...>) {
                (load_product<e, row, col, term>(o), ...);
            }(std::make_integer_sequence<unsigned, e.products>{});
            if constexpr (e.last.from == Source::kTitleConstant)
                o.addend = K(e.last.constant).f;
            else if constexpr (e.last.from != Source::kNone)
                o.addend = loadf32(at<e.last, row, col, 0>()).f;
            sumsteps::sum_of_products<kSingle>(rt, o);
            rt.fstp_f32(dest() + place);
        } else if constexpr (e.kind == Kind::kCopy) {
            const uint32_t word = load32(at<e.x, row, col, 0>());
            rt.known_frame.store32(dest() + place, word);
        } else {
            rt.known_frame.store32(dest() + place, e.bits);
        }
    }

    template <bool kSingle, class Dest>
    void form_elements(Dest dest) {
        [&]<unsigned... i>(std::integer_sequence<unsigned, i...>) {
            (
                [&] {
                    constexpr unsigned row = i / 4, col = i % 4;
                    if constexpr (t.whole || (row < 3 && col < 3)) form_element<kSingle, cell_at<t, row, col>, row, col>(dest);
                }(),
                ...);
        }(std::make_integer_sequence<unsigned, 16>{});
    }

    // The whole routine: prologue, address test, one of the two paths, epilogue. copy is the
    // routine that moves the result extent from the temporary to out, copy_return the address
    // after its call.
    void run(GuestVa copy_routine, GuestVa copy_return) {
        KnownFrame& f = rt.known_frame;
        f.enter(64);
        f.keep_args();
        const auto temporary = [] { return cpu.ebp - 64; };
        const bool single = sumsteps::single_precision();
        auto form = [&](auto dest) { single ? form_elements<true>(dest) : form_elements<false>(dest); };
        // (All three slots read before the test, so that both ways on know the same words.)
        const GuestVa out = f.arg32(0), a = f.arg32(1), b = f.arg32(2);
        if (out == a || out == b) {
            form(temporary);
            f.push32(temporary());
            f.push32(f.arg32(0));
            rt.call(copy_routine, copy_return);
            pop_args(8);
        } else {
            form([&] { return f.arg32(0); });
        }
        f.leave();
        ret();
    }
};
}  // namespace detail

template <Table t>
inline void product_frame(Routine& rt, GuestVa copy_routine, GuestVa copy_return) {
    detail::ProductSteps<t>{rt}.run(copy_routine, copy_return);
}

}  // namespace guest::matrix_product
