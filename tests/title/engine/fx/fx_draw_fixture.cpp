/*
 * Replaces the routines the effect draws call with host lambdas that read their arguments from the
 * guest stack, log a line in `calls` and return a chosen answer. SetUp installs them on top of the
 * base fixture, then writes the constants, shader handles, view and an empty block into guest
 * memory. Tests add meshes and nodes to that memory, run a draw routine and inspect the log and
 * the recorded transforms. The vector and matrix fakes do real arithmetic, so results can be
 * compared as numbers.
 */
#include "tests/title/engine/fx/fx_draw_fixture.h"

#include <cmath>
#include <cstdio>

#include "tests/support/guest_calls.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/fx/fx_effect_draw_steps.h"

using namespace fx_effect_test;
using namespace fx_draw_test;
using namespace eng_effect;

namespace {
// Gives upper-case digits without prefix or padding, so 255 becomes "FF". Expected lines in the
// tests have to be written the same way.
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}
// On entry the stack pointer is at the return address, so argument 0 is at esp + 4 and argument 2
// at esp + 12. Read arguments before the fake returns, as the return moves the stack pointer.
uint32_t arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

// Rotation rows 0-2 and position row 3 of an engine matrix (flags words left out).
struct Affine {
    float r[3][3], p[3];
};
// Rows are 16 bytes apart and the position is row 3, at offset 48. The copy lets the matrix fakes
// write to a destination that is also one of their sources.
Affine affine(GuestVa m) {
    Affine a;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) a.r[i][j] = loadf32(m + 16 * i + 4 * j);
        a.p[i] = loadf32(m + 48 + 4 * i);
    }
    return a;
}
// The fourth word of each row is not written, so the destination keeps whatever it held there.
void put_affine(GuestVa m, const Affine& a) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) storef32(m + 16 * i + 4 * j, a.r[i][j]);
        storef32(m + 48 + 4 * i, a.p[i]);
    }
}
}  // namespace

void FxDrawTest::SetUp() {
    FxEffectTest::SetUp();
    // The cleared range runs from 0x640000 to 0x680000 and so covers the block, the meshes, both
    // buffers, the nodes, the view and the matrix pool. It has to come before the set-up at the
    // end of this method.
    test_guest_clear(kBlock, 0x40000);
    // Builds a fake that logs its name and the first argc arguments, the first after a space and
    // the rest after slashes, as in "draw 5/18/2". pops is the number of argument bytes the
    // routine removes itself: 12 for three words, 0 where the caller cleans up.
    const auto logged = [this](GuestVa va, std::string name, unsigned argc, unsigned pops) {
        on(va, [this, name, argc, pops] {
            std::string line = name;
            for (unsigned i = 0; i < argc; ++i) line += (i ? "/" : " ") + hex(arg(i));
            calls.push_back(line);
            ret(pops);
        });
    };
    on(gva::EngSetDeviceRenderState, [this] {
        calls.push_back("rs " + std::to_string(arg(0)) + "=" + hex(arg(1)));
        ret();
    });
    on(gva::EngSetDeviceStageState, [this] {
        calls.push_back("ss " + std::to_string(arg(0)) + "." + std::to_string(arg(1)) + "=" + hex(arg(2)));
        ret();
    });
    on(gva::EngSetRenderState, [this] {
        calls.push_back("eng " + std::to_string(arg(0)) + "=" + hex(arg(1)));
        answer(1);
    });
    on(gva::EngGetDeviceRenderState, [this] {
        calls.push_back("get " + std::to_string(arg(0)));
        // The value goes out through the pointer in the second argument. A state the test did not
        // set reads as 0, because the map creates a missing entry with that value.
        store32(arg(1), device_states[arg(0)]);
        answer(arg(1));
    });
    on(gva::EngTextureBindStage, [this] {
        calls.push_back("bind " + hex(arg(0)) + "@" + std::to_string(arg(1)));
        ret();
    });
    on(gva::EngDriverSetStageTexture, [this] {
        calls.push_back("stagetex " + hex(arg(0)) + "@" + std::to_string(arg(1)));
        ret();
    });
    logged(gva::EngDriverSetTexture, "tex", 1, 0);
    logged(gva::EngDriverSetPixelShader, "ps", 1, 0);
    logged(gva::EngDriverSetVertexShader, "vs", 1, 0);
    on(gva::GfxSetTransform, [this] {
        calls.push_back("transform " + hex(arg(0)));
        // The matrix is copied at the time of the call, so later changes to the guest memory do
        // not alter what was recorded.
        transforms.push_back(get_matrix(arg(1)));
        ret(8);
    });
    on(gva::GfxSetStreamSource, [this] {
        calls.push_back("stream " + hex(arg(0)) + " " + hex(arg(1)) + "/" + hex(arg(2)));
        answer_eax(0);
        ret(12);
    });
    logged(gva::GfxDrawIndexedStreams, "draw", 3, 12);
    on(gva::GfxVertexBufferLock, [this] {
        calls.push_back("lock " + hex(arg(0)) + "/" + hex(arg(4)));
        store32(arg(3), arg(0));  // a buffer's handle is its address in these tests
        answer_eax(0);
        ret(20);
    });
    logged(gva::EngEffectVertexBufferUnlock, "unlock", 1, 4);
    on(gva::EngNodeGetWorldMatrix, [this] {
        calls.push_back("world " + hex(arg(0)));
        answer(arg(0) + 80);
    });
    on(gva::EngFxStateListGetData, [] { answer(arg(0) + 48); });
    logged(gva::EngInstancedDrawBegin, "begin", 4, 0);
    logged(gva::EngInstancedDrawEnd, "end", 4, 0);
    logged(gva::EngInstancedMeshApplyMaterial, "material", 1, 0);
    logged(gva::EngInstancedMeshDraw, "standard", 2, 0);
    on(gva::EngTransformPoints, [] {
        const GuestVa out = arg(0), in = arg(1), m = arg(3);
        // The result is gathered here before it is stored, so the output may overlay the input.
        // One point is handled per call: its three coordinates weight rows 0 to 2, and the
        // position row is added.
        float v[3];
        for (int c = 0; c < 3; ++c) {
            v[c] = loadf32(m + 48 + 4 * c);
            for (int r = 0; r < 3; ++r) v[c] += loadf32(in + 4 * r) * loadf32(m + 16 * r + 4 * c);
        }
        for (int c = 0; c < 3; ++c) storef32(out + 4 * c, v[c]);
        answer(out);
    });
    on(gva::EngVec3NormalizeFast, [] {
        const GuestVa out = arg(0), in = arg(1);
        const float x = loadf32(in), y = loadf32(in + 4), z = loadf32(in + 8);
        // For (3, 0, 4) the factor is 1/5 and the result (0.6, 0, 0.8).
        const float f = 1.0f / std::sqrt(x * x + y * y + z * z);
        storef32(out, x * f);
        storef32(out + 4, y * f);
        storef32(out + 8, z * f);
        fld(f);
        answer(out);
    });
    on(gva::EngMatrixCreate, [this] {
        if (matrices_left == 0) return answer(0);
        --matrices_left;
        // The pool is handed out from its top: with 8 left, the first matrix is number 7, at
        // kMatrixPool + 448. Destroying one only logs it and does not return it to the pool.
        const GuestVa m = kMatrixPool + 64 * matrices_left;
        calls.push_back("matrix " + hex(m));
        answer(m);
    });
    on(gva::EngMatrixDestroy, [this] {
        calls.push_back("free " + hex(arg(0)));
        answer(1);
    });
    on(gva::EngMatrixInvert, [] {
        // Transposing inverts the 3x3 part only if it is a pure rotation, so test matrices without
        // scale are needed here. An identity rotation with position (1, 2, 3) gives (-1, -2, -3).
        const Affine in = affine(arg(1));
        Affine out;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) out.r[i][j] = in.r[j][i];
        for (int j = 0; j < 3; ++j) {
            out.p[j] = 0;
            for (int k = 0; k < 3; ++k) out.p[j] -= in.p[k] * out.r[k][j];
        }
        put_affine(arg(0), out);
        answer(arg(0));
    });
    on(gva::EngMatrixMultiply, [] {
        // With row vectors the product applies the first matrix and then the second, so the first
        // position is turned by the second rotation before the second position is added.
        const Affine a = affine(arg(1)), b = affine(arg(2));
        Affine out;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                out.r[i][j] = 0;
                for (int k = 0; k < 3; ++k) out.r[i][j] += a.r[i][k] * b.r[k][j];
            }
        for (int j = 0; j < 3; ++j) {
            out.p[j] = b.p[j];
            for (int k = 0; k < 3; ++k) out.p[j] += a.p[k] * b.r[k][j];
        }
        put_affine(arg(0), out);
        answer(arg(0));
    });
    on(gva::GfxMatrixMultiply, [] {
        const Matrix a = get_matrix(arg(1)), b = get_matrix(arg(2));
        // The braces zero the result, which the loops below add to.
        Matrix out{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k) out[4 * i + j] += a[4 * i + k] * b[4 * k + j];
        put_matrix(arg(0), out);
        ret(12);
    });

    // These constants are read from guest memory, so they must be stored before a draw runs. The
    // first two scale a raw 1023 and a raw 511 to 1.
    storef32(eng_fx_draw::kNormalScaleXY, 1.0f / 1023.0f);
    storef32(eng_fx_draw::kNormalScaleZ, 1.0f / 511.0f);
    storef32(eng_fx_draw::kNormalWeight, 0.5f);
    storef32(eng_fx_draw::kShiftScale, 0.25f);
    storef32(eng_fx_draw::kIntensityScale, 255.0f);
    store32(kShaderA, 0xA1);
    store32(kShaderB, 0xB2);
    // The word at this address points to the view, whose node is at offset 4, where set_view_node
    // writes it.
    store32(0x3F3120, kView);
    set_view_node(node(identity()));
    make_block();
}

// Equal first and end pointers mean no meshes, so calling this again with another stride also
// drops those already added.
void FxDrawTest::make_block(uint32_t stride) {
    store32(kBlock + eng_fx_draw::kBlockPrimType, kPrimType);
    store32(kBlock + eng_fx_draw::kBlockStride, stride);
    store32(kBlock + eng_fx_draw::kBlockBuffer, kVertexBuffer);
    store32(kBlock + kBlockFirstMesh, kMeshes);
    store32(kBlock + kBlockEndMesh, kMeshes);
}

// Appends at the block's end pointer and then moves it on by one mesh, so meshes lie next to each
// other in the order added. The fixed shader values 0x55 and 0x66 would appear in the log as "vs
// 55" and "ps 66".
GuestVa FxDrawTest::add_mesh(GuestVa material, uint32_t first, uint32_t count, uint32_t index_count) {
    const GuestVa m = load32(kBlock + kBlockEndMesh);
    test_guest_clear(m, kMeshSize);
    store32(m + kMeshFirst, first);
    store32(m + kMeshCount, count);
    store32(m + eng_fx_draw::kMeshIndexCount, index_count);
    store32(m + eng_fx_draw::kMeshIndices, kIndices);
    store32(m + kMeshMaterial, material);
    store32(m + eng_fx_draw::kMeshVertexShader, 0x55);
    store32(m + eng_fx_draw::kMeshPixelShader, 0x66);
    store32(kBlock + kBlockEndMesh, m + kMeshSize);
    return m;
}

GuestVa FxDrawTest::node(const Matrix& world) {
    const GuestVa n = next_node;
    // Nodes are 256 bytes apart, enough for the matrix at 80 to 143. There is room for 16 before
    // the view's address, and SetUp takes the first.
    next_node += 0x100;
    put_matrix(n + 80, world);
    return n;
}

void FxDrawTest::set_view_node(GuestVa n) { store32(kView + 4, n); }

void FxDrawTest::put_matrix(GuestVa at, const Matrix& m) {
    for (int i = 0; i < 16; ++i) storef32(at + 4 * i, m[i]);
}

Matrix FxDrawTest::get_matrix(GuestVa at) {
    Matrix m;
    for (int i = 0; i < 16; ++i) m[i] = loadf32(at + 4 * i);
    return m;
}

Matrix FxDrawTest::identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

std::vector<std::string> FxDrawTest::only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

void FxDrawTest::run(GuestVa routine, std::initializer_list<uint32_t> args) { call_guest_v(routine, args); }
