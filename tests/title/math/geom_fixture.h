#pragma once
// Fixture of the geometric tests: the math fixture's window and constants, writers for the
// shape records, a recorder of the calls made to one address, and stand-ins for the matrix
// routines the tests reach by address while nothing is built there yet.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "tests/title/math/math_fixture.h"
#include "title/math/math_names.h"
#include "title/math/sqrt_fast.h"

using Vec3f = std::array<float, 3>;

// Logs the argument words and return address of every call to an address and passes the call
// on to the routine there (or, with none, returns with eax = 0).
class CallRecorder {
public:
    struct Call {
        GuestVa return_va;
        std::vector<uint32_t> args;
    };
    CallRecorder(GuestVa va, unsigned arg_words);
    const std::vector<Call>& calls() const { return calls_; }
    size_t count() const { return calls_.size(); }

private:
    std::vector<Call> calls_;
    std::unique_ptr<ScopedFake> fake_;
};

// After a geometric test ran with a spy on one of its callees: Vec3Copy's steps always run in
// place, so no call reaches its spy; any other callee was called from the routine itself, its
// entry pushed as the return address (InvSqrtFast from the normalisation's call site).
inline void expect_called_from(const CallRecorder& spy, GuestVa callee, GuestVa routine) {
    if (callee == gva::Vec3Copy) {
        EXPECT_EQ(spy.count(), 0u);
        return;
    }
    const GuestVa from = callee == gva::InvSqrtFast ? 0x06E60Au : routine;
    size_t from_it = 0;
    for (const CallRecorder::Call& c : spy.calls()) from_it += c.return_va == from;
    EXPECT_GT(from_it, 0u) << std::hex << callee;
}

// A fake that answers from a script: each call records its argument words and a copy of the
// words some argument points at when it runs (a quad, a segment, a shape copy), then answers
// script[i] in eax (0 past the script's end), or passes the call on to the routine that was at
// the address when the script is empty. `then`, when set, runs before the answer (a crossing
// test's point written, say).
class ScriptedCalls {
public:
    struct Call {
        std::vector<uint32_t> args;
        std::vector<uint32_t> block;  // `block_words` words from args[block_arg]
        Vec3f vec(unsigned word) const {
            return {f32_from_bits(block[word]), f32_from_bits(block[word + 1]), f32_from_bits(block[word + 2])};
        }
    };
    ScriptedCalls(GuestVa va, unsigned arg_words, int block_arg = -1, unsigned block_words = 0,
                  std::vector<uint32_t> script = {}, std::function<void(const Call&, size_t)> then = {});
    const std::vector<Call>& calls() const { return calls_; }
    size_t count() const { return calls_.size(); }

private:
    std::vector<uint32_t> script_;
    std::function<void(const Call&, size_t)> then_;
    std::vector<Call> calls_;
    std::unique_ptr<ScopedFake> fake_;
};

// Installs a host stand-in at each of MatMulVec (0x04E1A7) and Mat4LookDirRows (0x052E1F) where
// the table holds no routine; a routine built there takes the calls instead.
class MatrixStandIns {
public:
    MatrixStandIns();

private:
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};

class GeomTest : public MathTest {
protected:
    void SetUp() override;

    // Runs a 0/1 routine with the stack and x87 stack checked; returns eax.
    static uint32_t answer(GuestVa va, std::initializer_list<uint32_t> args);

    static void put_point(GuestVa va, const Vec3f& p) { put_vec(va, {p[0], p[1], p[2]}); }
    static void put_sphere(GuestVa va, const Vec3f& c, float r);
    static void put_segment(GuestVa va, const Vec3f& a, const Vec3f& b);
    static void put_capsule(GuestVa va, const Vec3f& a, const Vec3f& b, float r);
    static void put_plane(GuestVa va, const Vec3f& point, const Vec3f& normal);
    static void put_polygon(GuestVa va, std::initializer_list<Vec3f> vertices);
    static void put_ellipsoid(GuestVa va, const Vec3f& centre, const Vec3f& ref, const Vec3f& axis, float a,
                              float b, float c);
    // Eight corners; each face's inward normal is formed here from its corners in cycle order.
    static void put_hexahedron(GuestVa va, const std::array<Vec3f, 8>& corners);

    static uint32_t tol(float v) { return f32_bits(v); }

    std::unique_ptr<MatrixStandIns> stand_ins_;
};
