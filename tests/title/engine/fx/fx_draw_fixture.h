#pragma once
// Fixture of the effect draws' tests: the effect fixture with every routine the draws call out to
// faked and logged in `calls`, in order, as short lines:
//   "rs S=V" render state, "ss T.S=V" stage state, "eng S=V" engine render state,
//   "get S" a render state read back (answering `device_states`), "bind T@S" texture bind to a
//   stage, "stagetex T@S" the driver's stage texture, "tex T" stage-0 texture, "ps X", "vs X",
//   "transform N" (the matrix kept in `transforms`), "stream N B/S", "draw P/C/I", "lock B/F"
//   (answering `lock_address(B)`), "unlock B", "world N" (answering node + 80), "begin", "end",
//   "material M", "standard B/M".
// Vector routines are exact host stand-ins: points transform by rows 0-2 and position row,
// normalisation divides by the length (and pushes it on the x87 stack, as the engine's leaves
// its factor). Matrices come from a pool (none when `matrices_left` is 0); invert transposes the
// rotation and negates the position through it; multiply and the library's product are plain
// row-vector products.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/engine/fx/fx_effect_fixture.h"

namespace fx_draw_test {
inline constexpr GuestVa kBlock = 0x00640000, kMeshes = 0x00640100, kVertexBuffer = 0x00650000,
                         kSlotBuffer = 0x00660000, kNodes = 0x00670000, kView = 0x00671000,
                         kMatrixPool = 0x00672000;
inline constexpr uint32_t kStride = 24, kPrimType = 5, kIndices = 0x7000;
using Matrix = std::array<float, 16>;
}  // namespace fx_draw_test

class FxDrawTest : public FxEffectTest {
protected:
    void SetUp() override;

    // A block over kVertexBuffer with `stride` bytes per vertex and no meshes; meshes appended.
    void make_block(uint32_t stride = fx_draw_test::kStride);
    GuestVa add_mesh(GuestVa material, uint32_t first, uint32_t count, uint32_t index_count = 6);
    // A node whose world matrix (at node + 80) is the given one; the view's node.
    GuestVa node(const fx_draw_test::Matrix& world);
    void set_view_node(GuestVa n);
    static void put_matrix(GuestVa at, const fx_draw_test::Matrix& m);
    static fx_draw_test::Matrix get_matrix(GuestVa at);
    static fx_draw_test::Matrix identity();

    // The lines of `calls` that start with the prefix.
    std::vector<std::string> only(const std::string& prefix) const;
    // Calls the routine with the arguments, checking the stack.
    void run(GuestVa routine, std::initializer_list<uint32_t> args);

    std::vector<std::string> calls;
    std::map<uint32_t, uint32_t> device_states;
    std::vector<fx_draw_test::Matrix> transforms;
    unsigned matrices_left = 8;
    GuestVa next_node = fx_draw_test::kNodes;
};
