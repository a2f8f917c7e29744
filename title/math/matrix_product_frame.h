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
#include <emmintrin.h>
#include <xmmintrin.h>

#include <bit>
#include <cstdint>
#include <utility>

#include "host/core/translated.h"
#include "title/math/single_lane_steps.h"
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

// ---------------------------------------------------------------------------------------
// Under single precision, where the result extent lies apart from a, b and the frame and every
// float a sum reads is modest (title/math/single_lane_steps.h), each row of out is formed in the
// lanes of one vector: lane c is element (row, c), its sum the scalar steps' float operations in
// their order, ((x0 y0 + x1 y1) + x2 y2) + q, with q the fourth product, the addend or -0.0 (which
// leaves any sum as it is); copies and constants are put in their lanes word for word. The floats
// are all read before anything is stored, which no one can tell from the guest's order once the
// extent lies apart. Any other case runs the scalar steps.

// Where a lane's float comes from: an element of a or b, a title constant, a word, or anywhere
// (a lane whose value is replaced or never stored).
struct LaneSrc {
    enum Kind : uint8_t { kAny, kA, kB, kTitle, kWord } kind = kAny;
    uint8_t row = 0, col = 0;
    uint32_t word = 0;  // kWord: the bits; kTitle: the constant's address
};
struct Lanes4 {
    LaneSrc l[4];
};
inline constexpr uint32_t kMinusZero = 0x80000000u, kOneWord = 0x3F800000u;

constexpr LaneSrc src_of(Ref x, unsigned row, unsigned col, unsigned term) {
    switch (x.from) {
        case Source::kA:
        case Source::kB:
            return {x.from == Source::kA ? LaneSrc::kA : LaneSrc::kB,
                    static_cast<uint8_t>(resolve(x.row, row, col, term)),
                    static_cast<uint8_t>(resolve(x.col, row, col, term)), 0};
        case Source::kTitleConstant: return {LaneSrc::kTitle, 0, 0, x.constant};
        case Source::kNone: break;
    }
    return {};
}
constexpr LaneSrc word_src(uint32_t bits) { return {LaneSrc::kWord, 0, 0, bits}; }

// The lanes of one row of out, as vectors of sources.
struct RowPlan {
    bool any_sum = false, any3 = false, any4 = false, any_fixed = false;
    Lanes4 x[4], y[4];  // the factors of terms 0-3 (term 3: sums of four; -0.0 times 1 in the others)
    Lanes4 addend;      // the addend, or -0.0
    Lanes4 fixed;       // copies and constants
    bool sum_lane[4] = {};
};

template <Table t>
constexpr RowPlan row_plan(unsigned row) {
    RowPlan p;
    const unsigned lanes = t.whole ? 4 : 3;
    for (unsigned c = 0; c < lanes && (t.whole || row < 3); ++c) {
        const Cell e = row < 3 ? (c < 3 ? t.block : t.column3) : (c < 3 ? t.row3 : t.corner);
        if (e.kind == Kind::kSum) {
            p.any_sum = true;
            p.sum_lane[c] = true;
            (e.products == 4 ? p.any4 : p.any3) = true;
            for (unsigned k = 0; k < 4; ++k) {
                if (k < e.products) {
                    p.x[k].l[c] = src_of(e.x, row, c, k);
                    p.y[k].l[c] = src_of(e.y, row, c, k);
                } else {
                    p.x[k].l[c] = word_src(kMinusZero);
                    p.y[k].l[c] = word_src(kOneWord);
                }
            }
            p.addend.l[c] = e.last.from == Source::kNone ? word_src(kMinusZero) : src_of(e.last, row, c, 0);
        } else {
            p.any_fixed = true;
            p.fixed.l[c] = e.kind == Kind::kCopy ? src_of(e.x, row, c, 0) : word_src(e.bits);
        }
    }
    return p;
}

// The row plans of a table, and what they read of a and b.
struct TablePlan {
    RowPlan rows[4];
    unsigned row_count;
    unsigned last_row, last_col, last_products;  // the last sum formed, in row order
    bool any_sum;
};

constexpr bool same_element(LaneSrc a, LaneSrc b) { return a.kind == b.kind && a.row == b.row && a.col == b.col; }
constexpr bool is_element(LaneSrc s) { return s.kind == LaneSrc::kA || s.kind == LaneSrc::kB; }

// How a vector of sources is formed: all words; one element in every lane; a row of a or b; a
// column of one; lane by lane. Words are put in their lanes after the first three.
enum class Gather : uint8_t { kWords, kSplat, kRow, kColumn, kLaneByLane };
constexpr Gather gather_of(const Lanes4& v) {
    int first = -1;
    bool splat = true, row = true, column = true;
    for (unsigned c = 0; c < 4; ++c) {
        const LaneSrc s = v.l[c];
        if (s.kind == LaneSrc::kAny || s.kind == LaneSrc::kWord) continue;
        if (!is_element(s)) return Gather::kLaneByLane;
        if (first < 0) first = static_cast<int>(c);
        const LaneSrc f = v.l[first];
        splat = splat && same_element(s, f);
        row = row && s.kind == f.kind && s.row == f.row && s.col == c;
        column = column && s.kind == f.kind && s.col == f.col && s.row == c;
    }
    if (first < 0) return Gather::kWords;
    return row ? Gather::kRow : column ? Gather::kColumn : splat ? Gather::kSplat : Gather::kLaneByLane;
}
constexpr unsigned matrix_bit(LaneSrc s, unsigned row) { return 1u << ((s.kind == LaneSrc::kA ? 0 : 4) + row); }
// The rows of a (bits 0-3) and b (bits 4-7) a vector's gather reads.
constexpr unsigned rows_read(const Lanes4& v) {
    unsigned bits = 0;
    const Gather g = gather_of(v);
    for (unsigned c = 0; c < 4; ++c) {
        const LaneSrc s = v.l[c];
        if (!is_element(s)) continue;
        bits |= matrix_bit(s, g == Gather::kColumn ? c : s.row);
    }
    return bits;
}

template <Table t>
constexpr TablePlan table_plan() {
    TablePlan p{};
    p.row_count = t.whole ? 4 : 3;
    p.any_sum = false;
    for (unsigned r = 0; r < p.row_count; ++r) {
        p.rows[r] = row_plan<t>(r);
        for (unsigned c = 0; c < 4; ++c)
            if (p.rows[r].sum_lane[c]) {
                p.any_sum = true;
                p.last_row = r;
                p.last_col = c;
                p.last_products = p.rows[r].x[3].l[c].kind == LaneSrc::kWord ? 3 : 4;
            }
    }
    return p;
}

// The vectors a row's sum takes, by the flags of its plan.
constexpr void for_sum_vectors(const RowPlan& r, auto f) {
    if (!r.any_sum) return;
    for (unsigned k = 0; k < 3; ++k) f(r.x[k]), f(r.y[k]);
    if (r.any4) f(r.x[3]), f(r.y[3]);
    if (r.any3) f(r.addend);
}

template <Table t>
inline constexpr TablePlan kPlanOf = table_plan<t>();

template <Table t>
constexpr unsigned table_rows_read() {
    constexpr TablePlan p = table_plan<t>();
    unsigned bits = 0;
    for (unsigned r = 0; r < p.row_count; ++r) {
        for_sum_vectors(p.rows[r], [&](const Lanes4& v) { bits |= rows_read(v); });
        if (p.rows[r].any_fixed) bits |= rows_read(p.rows[r].fixed);
    }
    return bits;
}
// Per row of a (0-3) and b (4-7), the lanes a sum reads: those must be modest.
struct ModestLanes {
    uint8_t lanes[8];
    bool title;  // a title constant is an addend
};
template <Table t>
constexpr ModestLanes table_modest_lanes() {
    constexpr TablePlan p = table_plan<t>();
    ModestLanes m{};
    for (unsigned r = 0; r < p.row_count; ++r)
        for_sum_vectors(p.rows[r], [&](const Lanes4& v) {
            for (unsigned c = 0; c < 4; ++c) {
                const LaneSrc s = v.l[c];
                if (s.kind == LaneSrc::kTitle) m.title = true;
                if (is_element(s)) m.lanes[(s.kind == LaneSrc::kA ? 0 : 4) + s.row] |= 1u << s.col;
            }
        });
    return m;
}

// The rows of a and b the table reads, loaded, and their columns.
struct Operands4 {
    __m128 row[8];  // a's rows 0-3, b's rows 0-3 (zero where not read)
    __m128 col[8];  // a's columns 0-3, b's columns 0-3

    __m128 rows_of(LaneSrc s) const { return row[(s.kind == LaneSrc::kA ? 0 : 4) + s.row]; }
    float element(LaneSrc s) const { return rows_of(s)[s.col]; }
};

constexpr uint32_t word_lanes_bits(const Lanes4& v, unsigned c) {
    return v.l[c].kind == LaneSrc::kWord ? v.l[c].word : 0;
}
constexpr bool any_word(const Lanes4& v) {
    for (unsigned c = 0; c < 4; ++c)
        if (v.l[c].kind == LaneSrc::kWord) return true;
    return false;
}

constexpr bool adds_something(const Lanes4& v) {
    for (unsigned c = 0; c < 4; ++c)
        if (v.l[c].kind != LaneSrc::kAny && !(v.l[c].kind == LaneSrc::kWord && v.l[c].word == kMinusZero)) return true;
    return false;
}

template <Lanes4 v>
inline __m128 gather(const Operands4& o) {
    constexpr Gather g = gather_of(v);
    const __m128 words = _mm_castsi128_ps(
        _mm_setr_epi32(static_cast<int32_t>(word_lanes_bits(v, 0)), static_cast<int32_t>(word_lanes_bits(v, 1)),
                       static_cast<int32_t>(word_lanes_bits(v, 2)), static_cast<int32_t>(word_lanes_bits(v, 3))));
    if constexpr (g == Gather::kWords) {
        return words;
    } else if constexpr (g == Gather::kLaneByLane) {
        const auto lane = [&](LaneSrc s) -> float {
            if (is_element(s)) return o.element(s);
            if (s.kind == LaneSrc::kTitle) return K(s.word).f;
            return std::bit_cast<float>(s.word);
        };
        return _mm_setr_ps(lane(v.l[0]), lane(v.l[1]), lane(v.l[2]), lane(v.l[3]));
    } else {
        constexpr unsigned first = [] {
            for (unsigned c = 0; c < 4; ++c)
                if (is_element(v.l[c])) return c;
            return 0u;
        }();
        constexpr LaneSrc f = v.l[first];
        __m128 base;
        if constexpr (g == Gather::kRow)
            base = o.rows_of(f);
        else if constexpr (g == Gather::kColumn)
            base = o.col[(f.kind == LaneSrc::kA ? 0 : 4) + f.col];
        else
            base = row_lanes::splat<f.col>(o.rows_of(f));
        if constexpr (!any_word(v)) return base;
        const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(-(v.l[0].kind != LaneSrc::kWord), -(v.l[1].kind != LaneSrc::kWord),
                                                            -(v.l[2].kind != LaneSrc::kWord), -(v.l[3].kind != LaneSrc::kWord)));
        return _mm_or_ps(_mm_and_ps(keep, base), words);
    }
}

// The table's rows in lanes, stored at dest, with the register file the scalar steps leave; false,
// with nothing read or written, where dest does not lie apart or, with nothing written, where a
// float a sum reads is not modest.
template <Table t>
inline bool product_in_lanes(Routine& rt, GuestVa dest, GuestVa a, GuestVa b) {
    constexpr unsigned rows = table_rows_read<t>();
    constexpr ModestLanes modest = table_modest_lanes<t>();
    using row_lanes::apart;
    if (!row_lanes::all_true(row_lanes::below_top(dest, a, b, cpu.ebp), apart(dest, 64, a, 64), apart(dest, 64, b, 64),
                             apart(dest, 64, cpu.ebp, 48)))
        return false;
    Operands4 o;
#pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i)
        o.row[i] = (rows >> i) & 1 ? __m128(load_f32x4((i < 4 ? a : b) + 16 * (i % 4))) : _mm_setzero_ps();
    row_lanes::ModestTest modest_test;
#pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i)
        if (modest.lanes[i] != 0) modest_test.add(o.row[i], modest.lanes[i]);
    if constexpr (modest.title) {
        // (Only one member adds a title constant, at one place.)
        constexpr GuestVa title = [] {
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 4; ++c)
                    if (kPlanOf<t>.rows[r].addend.l[c].kind == LaneSrc::kTitle) return kPlanOf<t>.rows[r].addend.l[c].word;
            return 0u;
        }();
        modest_test.add(_mm_set_ss(K(title).f), 1);
    }
    if (!modest_test.passed()) return false;
    {
        __m128 r0 = o.row[0], r1 = o.row[1], r2 = o.row[2], r3 = o.row[3];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        o.col[0] = r0, o.col[1] = r1, o.col[2] = r2, o.col[3] = r3;
        __m128 s0 = o.row[4], s1 = o.row[5], s2 = o.row[6], s3 = o.row[7];
        _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
        o.col[4] = s0, o.col[5] = s1, o.col[6] = s2, o.col[7] = s3;
    }
    __m128 result[4];
    float last_sum = 0, last_product = 0;
    [&]<unsigned... r>(std::integer_sequence<unsigned, r...>) {
        (
            [&] {
                constexpr RowPlan p = kPlanOf<t>.rows[r];
                __m128 sum = _mm_setzero_ps(), product = _mm_setzero_ps();
                if constexpr (p.any_sum) {
                    const __m128 p0 = _mm_mul_ps(gather<p.x[0]>(o), gather<p.y[0]>(o));
                    const __m128 p1 = _mm_mul_ps(gather<p.x[1]>(o), gather<p.y[1]>(o));
                    const __m128 p2 = _mm_mul_ps(gather<p.x[2]>(o), gather<p.y[2]>(o));
                    sum = _mm_add_ps(_mm_add_ps(p0, p1), p2);
                    product = p2;
                    // (An addend of -0.0 in every lane leaves the sums as they are.)
                    constexpr bool addend = p.any3 && adds_something(p.addend);
                    if constexpr (p.any4) {
                        product = _mm_mul_ps(gather<p.x[3]>(o), gather<p.y[3]>(o));
                        sum = _mm_add_ps(sum, addend ? _mm_add_ps(product, gather<p.addend>(o)) : product);
                    } else if constexpr (addend) {
                        sum = _mm_add_ps(sum, gather<p.addend>(o));
                    }
                    if constexpr (r == kPlanOf<t>.last_row) {
                        last_sum = sum[kPlanOf<t>.last_col];
                        last_product = kPlanOf<t>.last_products == 4 ? product[kPlanOf<t>.last_col] : p2[kPlanOf<t>.last_col];
                    }
                }
                if constexpr (!p.any_fixed) {
                    result[r] = sum;
                } else if constexpr (!p.any_sum) {
                    result[r] = gather<p.fixed>(o);
                } else {
                    const __m128 sums = _mm_castsi128_ps(_mm_setr_epi32(-p.sum_lane[0], -p.sum_lane[1], -p.sum_lane[2], -p.sum_lane[3]));
                    result[r] = row_lanes::select(sums, sum, gather<p.fixed>(o));
                }
            }(),
            ...);
    }(std::make_integer_sequence<unsigned, kPlanOf<t>.row_count>{});
#pragma GCC unroll 4
    for (unsigned r = 0; r < kPlanOf<t>.row_count; ++r) {
        if constexpr (t.whole) {
            store_f32x4(dest + 16 * r, result[r]);
        } else {
            store_f32x2(dest + 16 * r, result[r]);
            guest_store<float>(dest + 16 * r + 8, result[r][2]);
        }
    }
    if constexpr (kPlanOf<t>.any_sum) row_lanes::leave_sum(rt, last_sum, last_product);
    return true;
}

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
        // (All three slots read before the test, so that both ways on know the same words.)
        const GuestVa out = f.arg32(0), a = f.arg32(1), b = f.arg32(2);
        auto form = [&](auto dest) {
            if (!single)
                form_elements<false>(dest);
            else if (!product_in_lanes<t>(rt, dest(), a, b)) [[unlikely]]
                form_elements<true>(dest);
        };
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
