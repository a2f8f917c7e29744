// The matrix library's pointer-argument entry points: what each reads through its addresses,
// when, and what it passes on, over all 45 with recording fakes; then a few cases with the
// routines behind them where those are built.
#include <cmath>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/math/cos_sin_script.h"
#include "tests/title/math/math_fixture.h"

namespace {
constexpr uint32_t kOneBits = 0x3F800000u, kNegZero = 0x80000000u;
constexpr GuestVa kParams = 0x00400600;

// The routines behind the entries (their own families name them; the table needs addresses).
constexpr GuestVa kMat3Rotate = 0x04D645, kMat3SetRotation = 0x04D7D4, kMat3ShearX = 0x04D966,
                  kMat3SetShearX = 0x04D9F0, kMat3ShearY = 0x04DA4D, kMat3SetShearY = 0x04DAD6,
                  kMat3Translate = 0x04DB33, kMat3SetTranslation = 0x04DBFA;
constexpr GuestVa kMul3x4KeepRow3 = 0x046516, kMul3x4ClearRow3 = 0x0469BA, kMul3x3 = 0x047218;
constexpr GuestVa kLookDirColumns = 0x052767, kLookDirRows = 0x052E1F, kMulLookDirRoll = 0x056B95,
                  kLookDirRoll = 0x056BCB;
constexpr GuestVa kRotateX180 = 0x0527C1, kRotationX180 = 0x052894, kRotateY180 = 0x052938,
                  kRotationY180 = 0x052A0B, kRotateZ180 = 0x052AAF, kRotationZ180 = 0x052B82,
                  kMat4Identity = 0x052D7B;
constexpr GuestVa kReflectXYZ = 0x0565C9, kReflectionXYZ = 0x0566A4, kReflectZ = 0x056748, kReflectionZ = 0x056813,
                  kReflectY = 0x0568B7, kReflectionY = 0x056982, kReflectX = 0x056A26, kReflectionX = 0x056AF1;
constexpr GuestVa kRotateX = 0x056DC5, kRotationX = 0x056FFE, kRotateY = 0x059363, kRotationY = 0x0595A9,
                  kRotateZ = 0x05B8F4, kRotationZ = 0x05BB2A, kRotateXYZVec = 0x057BEF;
constexpr GuestVa kTranslateColumnV = 0x05EEFB, kTranslationColumnV = 0x05F053, kVec3Set = 0x06E2CF;

// forward: the callee gets the arguments (param: the slot passed as the word it points to, or
// kNone); vector: the last argument's `param` floats copied to ebp - 16 and that address passed;
// build / product / append: a DirUpFrame in the last argument (param: 1 when the roll is read);
// identity: nothing called.
enum class Shape { kForward, kVector, kBuild, kProduct, kAppend, kIdentity };
constexpr unsigned kNone = 9;
struct Entry {
    const char* name;
    GuestVa va;
    Shape shape;
    unsigned args, param;
    GuestVa callee, product;
    GuestVa returns[4];
};
void PrintTo(const Entry& e, std::ostream* os) { *os << e.name; }
using S = Shape;
const Entry kEntries[45] = {
    {"Mat4RotateZ3x3Ref", 0x05F59E, S::kForward, 3, 2, kMat3Rotate, 0, {0x05F5B4}},
    {"Mat4RotationZ3x3Ref", 0x05F5B9, S::kForward, 2, 1, kMat3SetRotation, 0, {0x05F5CB}},
    {"Mat4MulShearYByX3x3Ref", 0x05F5D0, S::kForward, 3, 2, kMat3ShearX, 0, {0x05F5E6}},
    {"Mat4ShearYByX3x3Ref", 0x05F5EB, S::kForward, 2, 1, kMat3SetShearX, 0, {0x05F5FD}},
    {"Mat4MulShearXByY3x3Ref", 0x05F602, S::kForward, 3, 2, kMat3ShearY, 0, {0x05F618}},
    {"Mat4ShearXByY3x3Ref", 0x05F61D, S::kForward, 2, 1, kMat3SetShearY, 0, {0x05F62F}},
    {"Mat4MulLookDirColumns3x3", 0x05FCF8, S::kProduct, 3, 0, kLookDirColumns, kMul3x3,
     {0x05FD1B, 0x05FD3C, 0x05FD50, 0x05FD64}},
    {"Mat4LookDirColumnsFrame", 0x05FD6B, S::kBuild, 2, 0, kLookDirColumns, 0, {0x05FD8E, 0x05FDAF, 0x05FDC3}},
    {"Mat4RotateX180Entry", 0x05FDCA, S::kForward, 2, kNone, kRotateX180, 0, {0x05FDDA}},
    {"Mat4RotationX180Entry", 0x05FDDF, S::kForward, 1, kNone, kRotationX180, 0, {0x05FDEB}},
    {"Mat4RotateY180Entry", 0x05FDF0, S::kForward, 2, kNone, kRotateY180, 0, {0x05FE00}},
    {"Mat4RotationY180Entry", 0x05FE05, S::kForward, 1, kNone, kRotationY180, 0, {0x05FE11}},
    {"Mat4RotateZ180Entry", 0x05FE16, S::kForward, 2, kNone, kRotateZ180, 0, {0x05FE26}},
    {"Mat4RotationZ180Entry", 0x05FE2B, S::kForward, 1, kNone, kRotationZ180, 0, {0x05FE37}},
    {"Mat4Identity3x3", 0x05FE3C, S::kIdentity, 1, kNone, 0, 0, {}},
    {"Mat4IdentityEntry", 0x05FE4D, S::kForward, 1, kNone, kMat4Identity, 0, {0x05FE59}},
    {"Mat4MulLookDirColumnsKeepRow3", 0x05FE5E, S::kProduct, 3, 0, kLookDirColumns, kMul3x4KeepRow3,
     {0x05FE81, 0x05FEA2, 0x05FEB6, 0x05FECA}},
    {"Mat4LookDirRowsFrame", 0x05FED1, S::kBuild, 2, 0, kLookDirRows, 0, {0x05FEF4, 0x05FF15, 0x05FF29}},
    {"Mat4MulLookDirColumnsClearRow3", 0x05FF30, S::kProduct, 3, 0, kLookDirColumns, kMul3x4ClearRow3,
     {0x05FF53, 0x05FF74, 0x05FF88, 0x05FF9C}},
    {"Mat4MulLookDirRowsClearRow3", 0x05FFA3, S::kProduct, 3, 0, kLookDirRows, kMul3x4ClearRow3,
     {0x05FFC6, 0x05FFE7, 0x05FFFB, 0x06000F}},
    {"Mat4MulLookDirRollClearRow3", 0x060016, S::kProduct, 3, 1, kLookDirRoll, kMul3x4ClearRow3,
     {0x060039, 0x06005A, 0x060075, 0x060089}},
    {"Mat4MulLookDirRows3x3", 0x0637D0, S::kProduct, 3, 0, kLookDirRows, kMul3x3, {0x0637F3, 0x063814, 0x063828, 0x06383C}},
    {"Mat4MulLookDirRowsKeepRow3", 0x063843, S::kProduct, 3, 0, kLookDirRows, kMul3x4KeepRow3,
     {0x063866, 0x063887, 0x06389B, 0x0638AF}},
    {"Mat4ReflectXYZEntry", 0x0638B6, S::kForward, 2, kNone, kReflectXYZ, 0, {0x0638C6}},
    {"Mat4ReflectionXYZEntry", 0x0638CB, S::kForward, 1, kNone, kReflectionXYZ, 0, {0x0638D7}},
    {"Mat4ReflectZEntry", 0x0638DC, S::kForward, 2, kNone, kReflectZ, 0, {0x0638EC}},
    {"Mat4ReflectionZEntry", 0x0638F1, S::kForward, 1, kNone, kReflectionZ, 0, {0x0638FD}},
    {"Mat4ReflectYEntry", 0x063902, S::kForward, 2, kNone, kReflectY, 0, {0x063912}},
    {"Mat4ReflectionYEntry", 0x063917, S::kForward, 1, kNone, kReflectionY, 0, {0x063923}},
    {"Mat4ReflectXEntry", 0x063928, S::kForward, 2, kNone, kReflectX, 0, {0x063938}},
    {"Mat4ReflectionXEntry", 0x06393D, S::kForward, 1, kNone, kReflectionX, 0, {0x063949}},
    {"Mat4AppendLookDirRollFrame", 0x06394E, S::kAppend, 3, 1, kMulLookDirRoll, 0, {0x063971, 0x063992, 0x0639B1}},
    {"Mat4LookDirRollFrame", 0x0639B8, S::kBuild, 2, 1, kLookDirRoll, 0, {0x0639DB, 0x0639FC, 0x063A17}},
    {"Mat4RotateXRef", 0x063A1E, S::kForward, 3, 2, kRotateX, 0, {0x063A34}},
    {"Mat4RotationXRef", 0x063A39, S::kForward, 2, 1, kRotationX, 0, {0x063A4B}},
    {"Mat4RotateYRef", 0x063A50, S::kForward, 3, 2, kRotateY, 0, {0x063A66}},
    {"Mat4RotationYRef", 0x063A6B, S::kForward, 2, 1, kRotationY, 0, {0x063A7D}},
    {"Mat4RotateZRef", 0x063A82, S::kForward, 3, 2, kRotateZ, 0, {0x063A98}},
    {"Mat4RotationZRef", 0x063A9D, S::kForward, 2, 1, kRotationZ, 0, {0x063AAF}},
    {"Mat4MulLookDirRoll3x3", 0x063AB4, S::kProduct, 3, 1, kLookDirRoll, kMul3x3, {0x063AD7, 0x063AF8, 0x063B13, 0x063B27}},
    {"Mat4MulTranslation2DRefEntry", 0x066BA0, S::kVector, 3, 2, kMat3Translate, 0, {0x066BC8}},
    {"Mat4Translation2DRefEntry", 0x066BCF, S::kVector, 2, 2, kMat3SetTranslation, 0, {0x066BF3}},
    {"Mat4MulTranslationRefEntry", 0x066BFA, S::kVector, 3, 3, kTranslateColumnV, 0, {0x066C2B}},
    {"Mat4TranslationRefEntry", 0x066C32, S::kVector, 2, 3, kTranslationColumnV, 0, {0x066C5F}},
    {"Mat4RotateXYZRefEntry", 0x066C66, S::kVector, 3, 3, kRotateXYZVec, 0, {0x066C97}},
};

// What a fake saw: its address, [esp], up to five argument words, the caller's ebp, and the
// sixteen words at the first argument of the entry's vector or basis copies when it ran.
struct Seen {
    GuestVa callee, return_va;
    uint32_t args[5];
    uint32_t ebp;
    std::vector<uint32_t> copy;
};

class PointerEntries : public MathTest, public ::testing::WithParamInterface<Entry> {
protected:
    std::vector<Seen> seen_;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
    GuestVa scribble_ = 0;  // the matrix callees other than Vec3Set overwrite before returning

    // A recording fake at va: Vec3Set stores its words (so the copies hold them), the others
    // scribble over the written matrix; each leaves its own marker in eax.
    void fake(GuestVa va) {
        const uint32_t marker = 0xE0000000u | va;
        fakes_.push_back(std::make_unique<ScopedFake>(va, [this, va, marker] {
            Seen s{va, load32(cpu.esp), {}, cpu.ebp, {}};
            for (unsigned i = 0; i < 5; ++i) s.args[i] = load32(cpu.esp + 4 + 4 * i);
            s.copy = words(cpu.ebp - 96, 24);  // L, then the dir and up copies (or the vector copy)
            seen_.push_back(s);
            if (va == kVec3Set) {
                for (unsigned i = 0; i < 3; ++i) store32(s.args[0] + 4 * i, s.args[1 + i]);
            } else {
                for (unsigned i = 0; i < 16; ++i) store32(scribble_ + 4 * i, 0xDEAD0000u + i);
            }
            answer_eax(marker);
            ret();
        }));
    }
};

// Every callee once per call in order, with the argument words, the copies and the return
// addresses of its table; the parameters read before anything that writes the output runs
// (they lie inside the written matrix in the second run); esp, ebp, ebx, esi, edi kept and eax
// as the last callee left it.
TEST_P(PointerEntries, CallsTheirRoutinesWithWhatTheirPointersHold) {
    const Entry& e = GetParam();
    if (e.callee) fake(e.callee);
    if (e.product) fake(e.product);
    if (e.shape != S::kForward && e.shape != S::kVector && e.shape != S::kIdentity) fake(kVec3Set);
    const bool has_pointer = e.shape != S::kIdentity && !(e.shape == S::kForward && e.param == kNone);
    // Params: a NaN, a denormal, -0.0 and more patterns, a DirUpFrame's seven words.
    const std::vector<uint32_t> params = {0x7FC0BEEFu, 0x00000003u, kNegZero,   fw(1.5f),
                                          fw(-2.0f),   0x7F800000u, 0x12345678u, 0x3E800000u};
    for (const bool inside : {false, true}) {
        seen_.clear();
        const GuestVa written = kRecOut;  // the entry's first argument: out or m
        scribble_ = written;
        put_words(kRecOut, std::vector<uint32_t>(16, fw(7.0f)));
        const GuestVa p = inside ? written + 4 : kParams;
        put_words(p, params);
        std::vector<uint32_t> args = {kRecOut, kRecA, p};
        args.resize(e.args);
        if (has_pointer) args[e.args - 1] = p;
        cpu.ebx = 0xB0B0B0B0u, cpu.esi = 0x51515151u, cpu.edi = 0xD1D1D1D1u;
        const uint32_t esp0 = cpu.esp;
        const uint32_t ebp_entry = esp0 - 4 * e.args - 8;
        const uint32_t eax = e.args == 1   ? call_guest(e.va, {args[0]})
                             : e.args == 2 ? call_guest(e.va, {args[0], args[1]})
                                           : call_guest(e.va, {args[0], args[1], args[2]});
        EXPECT_EQ(cpu.ebx, 0xB0B0B0B0u);
        EXPECT_EQ(cpu.esi, 0x51515151u);
        EXPECT_EQ(cpu.edi, 0xD1D1D1D1u);
        EXPECT_EQ(cpu.esp, esp0);

        // The calls expected.
        struct Expect {
            GuestVa callee;
            std::vector<uint32_t> args;
        };
        std::vector<Expect> expect;
        const GuestVa dir = ebp_entry - 32, up = ebp_entry - 16, l = ebp_entry - 96;
        switch (e.shape) {
            case S::kForward: {
                std::vector<uint32_t> a = args;
                if (e.param != kNone) a[e.param] = params[0];
                expect.push_back({e.callee, a});
                break;
            }
            case S::kVector: {
                std::vector<uint32_t> a(args.begin(), args.end() - 1);
                a.push_back(ebp_entry - 16);
                expect.push_back({e.callee, a});
                break;
            }
            case S::kBuild:
            case S::kProduct:
            case S::kAppend: {
                expect.push_back({kVec3Set, {dir, params[0], params[1], params[2]}});
                expect.push_back({kVec3Set, {up, params[3], params[4], params[5]}});
                std::vector<uint32_t> b;
                if (e.shape == S::kAppend) b = {args[0], args[1], dir, up};
                else b = {e.shape == S::kProduct ? l : args[0], dir, up};
                if (e.param) b.push_back(params[6]);
                expect.push_back({e.callee, b});
                if (e.shape == S::kProduct) expect.push_back({e.product, {args[0], l, args[1]}});
                break;
            }
            case S::kIdentity: break;
        }
        ASSERT_EQ(seen_.size(), expect.size()) << (inside ? "inside" : "apart");
        for (size_t n = 0; n < expect.size(); ++n) {
            const Seen& s = seen_[n];
            EXPECT_EQ(s.callee, expect[n].callee) << n;
            EXPECT_EQ(s.return_va, e.returns[n]) << n;
            EXPECT_EQ(s.ebp, ebp_entry) << n;
            for (size_t i = 0; i < expect[n].args.size(); ++i) EXPECT_EQ(s.args[i], expect[n].args[i]) << n << " arg " << i;
        }
        if (e.shape == S::kVector) {
            const std::vector<uint32_t>& copy = seen_[0].copy;  // ebp - 96 up: the copy at words 20..
            for (unsigned n = 0; n < e.param; ++n) EXPECT_EQ(copy[20 + n], params[n]) << n;
        }
        if (e.shape == S::kBuild || e.shape == S::kProduct || e.shape == S::kAppend) {
            const std::vector<uint32_t>& copy = seen_[2].copy;  // the builder sees both copies
            for (unsigned n = 0; n < 3; ++n) {
                EXPECT_EQ(copy[16 + n], params[n]);
                EXPECT_EQ(copy[20 + n], params[3 + n]);
            }
        }
        if (e.shape == S::kIdentity) {
            EXPECT_EQ(eax, kRecOut);
            const std::vector<uint32_t> out = words(kRecOut);
            for (unsigned i = 0; i < 16; ++i) {
                const unsigned r = i / 4, c = i % 4;
                // The nine words of the 3x3 identity; 7.0 (or the params inside) kept elsewhere.
                if (r < 3 && c < 3) {
                    EXPECT_EQ(out[i], r == c ? kOneBits : 0u) << i;
                } else if (!inside || i > 8) {
                    EXPECT_EQ(out[i], fw(7.0f)) << i;
                }
            }
        } else {
            EXPECT_EQ(eax, 0xE0000000u | seen_.back().callee);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllEntries, PointerEntries, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.name); });

class PointerEntriesReal : public MathTest {};

GUEST_EXTERN(Mat4RotateZ3x3Ref, 0x05F59E)
GUEST_EXTERN(Mat4Translation2DRefEntry, 0x066BCF)
GUEST_EXTERN(Mat4MulTranslation2DRefEntry, 0x066BA0)
GUEST_EXTERN(Mat4TranslationRefEntry, 0x066C32)
GUEST_EXTERN(Mat4MulTranslationRefEntry, 0x066BFA)
GUEST_EXTERN(Mat4ReflectXYZEntry, 0x0638B6)
GUEST_EXTERN(Mat4MulLookDirRowsKeepRow3, 0x063843)
GUEST_EXTERN(Mat4MulLookDirRows3x3, 0x0637D0)
GUEST_EXTERN(Mat4LookDirRowsFrame, 0x05FED1)
GUEST_EXTERN(Mat4LookDirColumnsFrame, 0x05FD6B)
GUEST_EXTERN(Mat4LookDirRollFrame, 0x0639B8)
GUEST_EXTERN(Mat4AppendLookDirRollFrame, 0x06394E)
GUEST_EXTERN(Mat4MulLookDirRoll3x3, 0x063AB4)

std::vector<uint32_t> sevens() { return std::vector<uint32_t>(16, 0x40E00000u); }
std::vector<uint32_t> numbered(float base) {
    std::vector<uint32_t> m(16);
    for (unsigned i = 0; i < 16; ++i) m[i] = f32_bits(base + 0.25f * static_cast<float>(i));
    return m;
}

// The rotation about z in place equals a separate out, which keeps its +12, +28, +44 and row 3;
// the 2D translations leave those places too; the translation column adds to an in whose row 3
// is (0, 0, 0, 1).
TEST_F(PointerEntriesReal, RotationAndTranslationsOnTheLandedRoutines) {
    put_vec(kParams, {0.7f});
    put_words(kRecA, numbered(1.0f));
    put_words(kRecOut, sevens());
    call_guest(gva::Mat4RotateZ3x3Ref, {kRecOut, kRecA, kParams});
    const std::vector<uint32_t> apart = words(kRecOut);
    for (const unsigned i : {3u, 7u, 11u, 12u, 13u, 14u, 15u}) EXPECT_EQ(apart[i], 0x40E00000u) << i;
    call_guest(gva::Mat4RotateZ3x3Ref, {kRecA, kRecA, kParams});
    for (unsigned i = 0; i < 12; ++i)
        if (i % 4 != 3) {
            EXPECT_EQ(bits(kRecA + 4 * i), apart[i]) << i;
        }

    put_vec(kParams, {2.0f, -3.0f});
    put_words(kRecOut, sevens());
    call_guest(gva::Mat4Translation2DRefEntry, {kRecOut, kParams});
    put_words(kRecOut2, sevens());
    put_words(kRecA, numbered(1.0f));
    call_guest(gva::Mat4MulTranslation2DRefEntry, {kRecOut2, kRecA, kParams});
    for (const unsigned i : {3u, 7u, 11u, 12u, 13u, 14u, 15u}) {
        EXPECT_EQ(bits(kRecOut + 4 * i), 0x40E00000u) << i;
        EXPECT_EQ(bits(kRecOut2 + 4 * i), 0x40E00000u) << i;
    }
    EXPECT_EQ(f(kRecOut + 8), 2.0f);
    EXPECT_EQ(f(kRecOut + 24), -3.0f);

    put_vec(kParams, {1.0f, 2.0f, 3.0f});
    call_guest(gva::Mat4TranslationRefEntry, {kRecOut, kParams});
    std::vector<uint32_t> t(16, 0);
    t[0] = t[5] = t[10] = t[15] = kOneBits;
    t[3] = fw(1.0f), t[7] = fw(2.0f), t[11] = fw(3.0f);
    EXPECT_EQ(words(kRecOut), t);
    std::vector<uint32_t> in = numbered(-1.0f);
    in[12] = in[13] = in[14] = 0, in[15] = kOneBits;
    put_words(kRecA, in);
    call_guest(gva::Mat4MulTranslationRefEntry, {kRecOut, kRecA, kParams});
    for (unsigned i = 0; i < 16; ++i) {
        const float add = i == 3 ? 1.0f : i == 7 ? 2.0f : i == 11 ? 3.0f : 0.0f;
        EXPECT_EQ(f(kRecOut + 4 * i), f32_from_bits(in[i]) + add) << i;
    }
}

// A product form with out == m equals separate matrices (the product goes through a
// temporary); the builder here is a fake writing a fixed basis.
TEST_F(PointerEntriesReal, ProductFormInPlaceEqualsApart) {
    const std::vector<uint32_t> basis = numbered(0.5f);
    ScopedFake rows(kLookDirRows, [&] {
        put_words(load32(cpu.esp + 4), basis);
        ret();
    });
    put_words(kParams, std::vector<uint32_t>(7, fw(1.0f)));
    for (const GuestVa va : {gva::Mat4MulLookDirRowsKeepRow3, gva::Mat4MulLookDirRows3x3}) {
        put_words(kRecA, numbered(2.0f));
        call_guest(va, {kRecOut, kRecA, kParams});
        call_guest(va, {kRecA, kRecA, kParams});
        EXPECT_EQ(words(kRecA), words(kRecOut));
    }
}

// Over the real routines behind them: the reflection in place, the bases of the look-direction
// forms, the roll about the direction.
TEST_F(PointerEntriesReal, LookDirectionAndReflectionCases) {
    std::vector<uint32_t> a = numbered(1.0f);
    put_words(kRecA, a);
    call_guest(gva::Mat4ReflectXYZEntry, {kRecA, kRecA});
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(bits(kRecA + 4 * i), i < 12 ? a[i] ^ 0x80000000u : a[i]) << i;

    // dir (1, 0, 0), up (0, 1, 0): x along -z, y along +y, z along +x.
    put_vec(kParams, {1, 0, 0, 0, 1, 0, 0});
    const float basis[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    call_guest(gva::Mat4LookDirRowsFrame, {kRecOut, kParams});
    call_guest(gva::Mat4LookDirColumnsFrame, {kRecOut2, kParams});
    for (unsigned v = 0; v < 3; ++v)
        for (unsigned c = 0; c < 3; ++c) {
            EXPECT_NEAR(f(kRecOut + 16 * v + 4 * c), basis[v][c], 1e-3) << v << "," << c;
            EXPECT_NEAR(f(kRecOut2 + 16 * c + 4 * v), basis[v][c], 1e-3) << v << "," << c;
        }
    std::vector<uint32_t> m = numbered(1.0f);
    put_words(kRecA, m);
    call_guest(gva::Mat4MulLookDirRows3x3, {kRecOut, kRecA, kParams});
    const unsigned from[3] = {2, 1, 0};  // rows along -m2, m1, m0
    const float sign[3] = {-1, 1, 1};
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            EXPECT_NEAR(f(kRecOut + 16 * i + 4 * j), sign[i] * f32_from_bits(m[4 * from[i] + j]), 1e-2) << i << "," << j;

    // Roll 0: the identity; dir (0, 0, 1), up (0, 1, 0): the rotation about z by the roll.
    put_vec(kParams, {0.3f, -0.5f, 0.8f, 0.1f, 1.0f, 0.2f, 0.0f});
    call_guest(gva::Mat4LookDirRollFrame, {kRecOut, kParams});
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) EXPECT_NEAR(f(kRecOut + 16 * i + 4 * j), i == j ? 1.0 : 0.0, 1e-2);
    put_vec(kParams, {0, 0, 1, 0, 1, 0, 0.6f});
    call_guest(gva::Mat4LookDirRollFrame, {kRecOut, kParams});
    call_guest(kRotationZ, {kRecOut2, fw(0.6f)});
    for (unsigned i = 0; i < 16; ++i) EXPECT_NEAR(f(kRecOut + 4 * i), f(kRecOut2 + 4 * i), 1e-3) << i;

    // m L against L m: different, and only the latter resets column 3 and row 3.
    put_vec(kParams, {0.3f, -0.5f, 0.8f, 0.1f, 1.0f, 0.2f, 0.9f});
    put_words(kRecA, numbered(1.0f));
    call_guest(gva::Mat4AppendLookDirRollFrame, {kRecOut, kRecA, kParams});
    call_guest(gva::Mat4MulLookDirRoll3x3, {kRecOut2, kRecA, kParams});
    EXPECT_NE(words(kRecOut), words(kRecOut2));
    std::vector<uint32_t> tail = {0, 0, 0, kOneBits};
    EXPECT_EQ(words(kRecOut2 + 48, 4), tail);
    EXPECT_NE(words(kRecOut + 48, 4), tail);
    for (const unsigned i : {3u, 7u, 11u}) EXPECT_EQ(bits(kRecOut2 + 4 * i), 0u);
}
}  // namespace
