/*
 * Describes a set of guest matrix products as data and works out, from that description, the exact
 * words each one should store. A test looks a member up by address, fills its operands with
 * RandomOperands, snapshots guest memory into a WordImage and runs reference_product on the
 * snapshot before calling the real member, because the call changes the memory the snapshot must
 * hold. For each element written, reference_product asks element, which uses factor and form_reads
 * to decide which stored floats take part. The operands share form_reads too, so the words a form
 * ignores are the ones filled with NaN and infinity patterns.
 */
#include "tests/title/math/matrix_product_fixture.h"

#include <stdexcept>

#include "host/core/guest_memory.h"
#include "host/core/x87.h"

namespace {
constexpr GuestVa kMatMulCopy = 0x051E7D, kMat4Copy = 0x051F5B, kTitleOne = 0x2311C8;
constexpr Form kFull = Form::kFull, kAff = Form::kAffine, kRot = Form::kRotation;
constexpr bool kT = true, kP = false;
}  // namespace

// Fields follow the order of ProductMember, so the two flags after the forms are the transposes of
// a and b. The entry address is the lookup key and must be unique, since product_member returns
// the first match.
const std::vector<ProductMember> kProductMembers = {
    {"Mat3BlockMulTA", 0x040270, kRot, kT, kRot, kP, false, kMatMulCopy, 0x040414},
    {"Mat3BlockMulTATB", 0x0405B7, kRot, kT, kRot, kT, false, kMatMulCopy, 0x04075B},
    {"Mat3BlockMul", 0x0408FE, kRot, kP, kRot, kP, false, kMatMulCopy, 0x040AA2},
    {"Mat3BlockMulTB", 0x040C45, kRot, kP, kRot, kT, false, kMatMulCopy, 0x040DE9},
    {"Mat4MulAffineFull", 0x040F8C, kAff, kP, kFull, kP, true, kMat4Copy, 0x04127C},
    {"Mat4MulAffine", 0x041580, kAff, kP, kAff, kP, true, kMat4Copy, 0x0417D2},
    {"Mat4MulAffineTB", 0x041A38, kAff, kP, kAff, kT, true, kMat4Copy, 0x041C97},
    {"Mat4MulAffineRot", 0x041F0A, kAff, kP, kRot, kP, true, kMat4Copy, 0x0420E5},
    {"Mat4MulAffineRotTB", 0x0422D4, kAff, kP, kRot, kT, true, kMat4Copy, 0x0424AF},
    {"Mat4MulAffineFullTB", 0x04269E, kAff, kP, kFull, kT, true, kMat4Copy, 0x04298E},
    {"Mat4MulTAffineFull", 0x042C92, kAff, kT, kFull, kP, true, kMat4Copy, 0x042F79},
    {"Mat4MulTAffine", 0x043274, kAff, kT, kAff, kP, true, kMat4Copy, 0x043549},
    {"Mat4MulTAffineTB", 0x043832, kAff, kT, kAff, kT, true, kMat4Copy, 0x043A84},
    {"Mat4MulTAffineRot", 0x043CEA, kAff, kT, kRot, kP, true, kMat4Copy, 0x043F2A},
    // a transposed affine or its 3x3 block
    {"Mat4Mul4x3By3x3TransAB", 0x04417E, kAff, kT, kRot, kT, true, kMat4Copy, 0x0443BE},
    {"Mat4Mul4x3By4x4TransAB", 0x044612, kAff, kT, kFull, kT, true, kMat4Copy, 0x0448F9},
    {"Mat4Mul3x4KeepRow3TransA", 0x044BF4, kRot, kT, kFull, kP, true, kMat4Copy, 0x044E3C},
    {"Mat4Mul3x4ClearRow3TransA", 0x045098, kRot, kT, kAff, kP, true, kMat4Copy, 0x0452D8},
    {"Mat4Mul3x3KeepTranslationTransAB", 0x04552C, kRot, kT, kAff, kT, true, kMat4Copy, 0x045707},
    {"Mat4Mul3x3TransA", 0x0458F6, kRot, kT, kRot, kP, true, kMat4Copy, 0x045ACB},
    {"Mat4Mul3x3TransAB", 0x045CB4, kRot, kT, kRot, kT, true, kMat4Copy, 0x045E89},
    {"Mat4Mul3x4KeepRow3TransAB", 0x046072, kRot, kT, kFull, kT, true, kMat4Copy, 0x0462BA},
    {"Mat4Mul3x4KeepRow3", 0x046516, kRot, kP, kFull, kP, true, kMat4Copy, 0x04675E},
    {"Mat4Mul3x4ClearRow3", 0x0469BA, kRot, kP, kAff, kP, true, kMat4Copy, 0x046BFA},
    {"Mat4Mul3x3KeepTranslationTransB", 0x046E4E, kRot, kP, kAff, kT, true, kMat4Copy, 0x047029},
    {"Mat4Mul3x3", 0x047218, kRot, kP, kRot, kP, true, kMat4Copy, 0x0473ED},
    {"Mat4Mul3x3TransB", 0x0475D6, kRot, kP, kRot, kT, true, kMat4Copy, 0x0477AB},
    {"Mat4Mul3x4KeepRow3TransB", 0x047994, kRot, kP, kFull, kT, true, kMat4Copy, 0x047BDC},
    // a whole, transposed or as stored
    {"Mat4MulTransA", 0x047E38, kFull, kT, kFull, kP, true, kMat4Copy, 0x0481E7},
    {"Mat4MulBy3x4TransA", 0x0485AA, kFull, kT, kAff, kP, true, kMat4Copy, 0x048891},
    {"Mat4MulBy4x3TransAB", 0x048B8C, kFull, kT, kAff, kT, true, kMat4Copy, 0x048E7C},
    {"Mat4MulBy3x3TransA", 0x049180, kFull, kT, kRot, kP, true, kMat4Copy, 0x0493C8},
    {"Mat4MulBy3x3TransAB", 0x049624, kFull, kT, kRot, kT, true, kMat4Copy, 0x04986C},
    {"Mat4MulTransAB", 0x049AC8, kFull, kT, kFull, kT, true, kMat4Copy, 0x049E77},
    {"Mat4Mul", 0x04A23A, kFull, kP, kFull, kP, true, kMat4Copy, 0x04A5E9},
    {"Mat4MulAffineB", 0x04A9AC, kFull, kP, kAff, kP, true, kMat4Copy, 0x04AC93},
    {"Mat4MulAffineBTransposeB", 0x04AF8E, kFull, kP, kAff, kT, true, kMat4Copy, 0x04B27E},
    {"Mat4MulLinearB", 0x04B582, kFull, kP, kRot, kP, true, kMat4Copy, 0x04B7CA},
    {"Mat4MulLinearBTransposeB", 0x04BA26, kFull, kP, kRot, kT, true, kMat4Copy, 0x04BC6E},
    {"Mat4MulTransposeB", 0x04BECA, kFull, kP, kFull, kT, true, kMat4Copy, 0x04C279},
};

const ProductMember& product_member(GuestVa va) {
    for (const auto& m : kProductMembers)
        if (m.va == va) return m;
    // An unknown address throws, so a mistyped one cannot hand back a reference to nothing.
    throw std::out_of_range("no such product");
}

// Takes the position as stored in memory, before any transpose; factor swaps the indices first.
bool form_reads(Form form, unsigned row, unsigned col) {
    switch (form) {
        case Form::kFull: return true;
        case Form::kAffine: return row < 3;
        case Form::kRotation: return row < 3 && col < 3;
    }
    return false;
}

// Four draws in 32 give a special float, one each for a signed zero, a denormal, and the top and
// bottom of the normal range; the rest have ordinary exponents.
uint32_t RandomOperands::value() {
    const uint32_t sign = rng_() & 0x80000000u, significand = rng_() & 0x7FFFFFu;
    switch (rng_() % 32) {
        case 0: return sign;
        // The low bit is forced on so that a zero significand cannot turn the denormal into a
        // zero.
        case 1: return sign | significand | 1;
        // Exponent fields 251 to 254 stop short of 255, so the float stays finite.
        case 2: return sign | (uint32_t(254 - rng_() % 4) << 23) | significand;
        case 3: return sign | (uint32_t(1 + rng_() % 4) << 23) | significand;
        default: break;
    }
    // One ordinary float in eight gets the wide spread: exponent fields 67 to 187, against 121 to
    // 133 for the others.
    const int spread = rng_() % 8 == 0 ? 60 : 6;
    const int exponent = 127 + static_cast<int>(rng_() % (2 * spread + 1)) - spread;
    return sign | (uint32_t(exponent) << 23) | significand;
}
uint32_t RandomOperands::not_a_value() {
    // Quiet and signalling NaNs and both infinities: arithmetic that takes one in gives a NaN or
    // an infinity, so a stray read shows in the result.
    static constexpr uint32_t kPatterns[] = {0x7FC00000u, 0x7F800001u, 0xFFFFFFFFu,
                                             0x7FBFFFFFu, 0x7F800000u, 0xFF800000u};
    return kPatterns[rng_() % 6];
}
void RandomOperands::fill(GuestVa va, Form form) {
    for (unsigned i = 0; i < 16; ++i) store32(va + 4 * i, form_reads(form, i / 4, i % 4) ? value() : not_a_value());
}
void RandomOperands::fill_garbage(GuestVa va) {
    for (unsigned i = 0; i < 16; ++i) store32(va + 4 * i, not_a_value());
}

WordImage WordImage::of_guest(GuestVa base, uint32_t size) {
    // The size is in bytes: 0x500 gives 320 words.
    WordImage image{base, std::vector<uint32_t>(size / 4)};
    for (uint32_t i = 0; i < size / 4; ++i) image.words[i] = load32(base + 4 * i);
    return image;
}

namespace {
// opX[i][j] of an operand: a stored float (its address) or the constant its form takes there
// (1 at [3][3], 0 elsewhere; the constants move with the transpose).
struct Factor {
    bool stored;
    GuestVa va;
    bool one;
};
// For a transposed affine operand, (3, 0) is the stored float at row 0, column 3, that is base +
// 12, while (0, 3) falls in the unread row 3 and is the constant 0.
Factor factor(Form form, bool transposed, GuestVa base, unsigned i, unsigned j) {
    const unsigned row = transposed ? j : i, col = transposed ? i : j;
    if (form_reads(form, row, col)) return {true, base + 16 * row + 4 * col, false};
    return {false, 0, row == 3 && col == 3};
}

enum class TermKind { kProduct, kAlone, kOne };
struct Term {
    TermKind kind;
    GuestVa x, y;
};

// Collects the terms for k = 0 to 3, then adds them from the left. For affine times affine,
// element (0, 3) is three products followed by a[0][3] alone, because b's (3, 3) is the constant
// 1.
uint32_t element(const ProductMember& m, WordImage& mem, GuestVa a, GuestVa b, unsigned r, unsigned c,
                 bool single) {
    Term terms[4];
    unsigned n = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const Factor x = factor(m.a_form, m.a_transposed, a, r, k);
        const Factor y = factor(m.b_form, m.b_transposed, b, k, c);
        // A constant 0 drops the term instead of multiplying, so a NaN or infinity in the other
        // factor cannot spread through it.
        if ((!x.stored && !x.one) || (!y.stored && !y.one)) continue;
        if (x.stored && y.stored)
            terms[n++] = {TermKind::kProduct, x.va, y.va};
        else if (x.stored || y.stored)
            terms[n++] = {TermKind::kAlone, x.stored ? x.va : y.va, 0};
        else
            terms[n++] = {TermKind::kOne, 0, 0};
    }
    if (n == 0) return 0x00000000u;
    if (n == 1 && terms[0].kind == TermKind::kOne) return 0x3F800000u;
    // The word is copied without passing through floating point, which keeps a signalling NaN such
    // as 0x7F800001 bit for bit.
    if (n == 1 && terms[0].kind == TermKind::kAlone) return mem.at(terms[0].x);

    const auto rnd = [single](double v) { return single ? round_to_single(v) : v; };
    const auto load = [&](GuestVa va) -> double { return f32_from_bits(mem.at(va)); };
    const auto value = [&](const Term& t) -> double {
        switch (t.kind) {
            case TermKind::kProduct: return rnd(load(t.x) * load(t.y));
            case TermKind::kAlone: return load(t.x);
            case TermKind::kOne: return guest_load<float>(kTitleOne);
        }
        return 0;
    };
    // Starting from the first term and not from 0 keeps a lone product of -0.0 negative.
    double sum = value(terms[0]);
    // The order and the rounding of each step matter: 2^24 + 1 - 2^24 gives 0 under single
    // control, where the first sum rounds back to 2^24, and 1 in double.
    for (unsigned i = 1; i < n; ++i) sum = rnd(sum + value(terms[i]));
    return f32_bits(static_cast<float>(sum));
}
}  // namespace

void reference_product(const ProductMember& m, WordImage& mem, GuestVa out, GuestVa a, GuestVa b,
                       uint16_t control) {
    // Bits 8 and 9 are the x87 precision control, and zero means single. Double and extended
    // control are both computed in double here.
    const bool single = (control & 0x300) == 0;
    // Only exact equality counts; out = a + 16 overlaps a but still takes the direct path.
    const bool temporary = out == a || out == b;
    uint32_t formed[16] = {};
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned r = i / 4, c = i % 4;
        if (!writes(m, r, c)) continue;
        formed[i] = element(m, mem, a, b, r, c, single);
        // Stored at once, so with an overlapping out the later elements read this new word.
        if (!temporary) mem.at(out + 4 * i) = formed[i];
    }
    // Written only after all elements are formed, so each one was computed from the operands as
    // they stood on entry.
    if (temporary)
        for (unsigned i = 0; i < 16; ++i)
            if (writes(m, i / 4, i % 4)) mem.at(out + 4 * i) = formed[i];
}
