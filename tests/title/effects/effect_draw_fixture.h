#pragma once
// Fixture of the drawing-pass tests: a current view (near plane 10, far plane 100, an identity
// view matrix unless a test sets one, a 640-wide frame-buffer surface with its offsets, a frame
// whose matrix looks down +z from the origin), the pass's title constants, blend tables and the
// family case table, the title heap over the counting TestHeap, and the engine's render-state and
// 2D draw calls recorded: every get and set in order (gets answer 100 + the state), every draw
// with its vertices copied out.
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "tests/title/effects/effects_fixture.h"
#include "tests/title/files/files_fixture.h"

namespace draw_test {
inline constexpr GuestVa kView = 0x00480000, kFrame = 0x00480200, kSurface = 0x00480400;
inline constexpr float kWidth = 640, kNear = 10, kFar = 100, kDepthScale = 0.5f, kDepthShift = 0.25f;
inline constexpr GuestVa kWorldFactor = 0x23120C, kScreenWidthK = 0x2313E8, kScreenHeightK = 0x2313E4,
                         kCornerK = 0x2313E0;
inline constexpr GuestVa kBlend10 = 0x26415C, kBlend11 = 0x264170, kFamilyTable = 0x075CFD;
inline constexpr GuestVa kQuadsCase = 0x075B4B, kLinesCase = 0x075BD9, kPointsCase = 0x075C67;
// The family table as the tests place it: draw kind 0 lines, 1 points, 2 and 3 quads.
inline constexpr GuestVa kFamilies[4] = {kLinesCase, kPointsCase, kQuadsCase, kQuadsCase};
inline constexpr uint32_t kLines = 0, kPoints = 1, kQuads = 2;
inline constexpr GuestVa kTexRect = 0x00480600;

struct Vertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
    bool operator==(const Vertex&) const = default;
};
struct Draw {
    uint32_t type;
    GuestVa buffer;
    std::vector<Vertex> vertices;
};
struct StateCall {
    bool set;
    uint32_t state, value;
    bool operator==(const StateCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Vertex& v);
std::ostream& operator<<(std::ostream& out, const StateCall& s);
}  // namespace draw_test

class EffectDrawTest : public EffectsTest {
protected:
    void SetUp() override;

    // A group of the draw kind, blend and type with n particles at the positions given (all at
    // `pos` when only one is given), linked into list 0 (screen) or 1.
    GuestVa draw_group(uint32_t draw_kind, uint32_t flags = 0, uint32_t blend = 0, uint32_t texture = 0);
    // A particle (red, green, blue, alpha 255, 16, 0, 128 unless given) with the frame record at
    // kTexRect (u 0.125..0.875, v 0.25..0.75).
    GuestVa add_particle(GuestVa group, const effects_test::Vec3& pos, float size = 1, int16_t angle = 0,
                         const effects_test::Vec3& vel = {0, 0, 0}, std::array<uint8_t, 4> rgba = {255, 16, 0, 128});
    // The group's buffer seeded as FillEffectPositions does, for calling a builder directly.
    static GuestVa seeded_buffer(GuestVa group, uint32_t n);
    // BeginEffectDraw run and its render-state calls forgotten.
    void begin_quietly();
    static std::vector<draw_test::Vertex> vertices_at(GuestVa buffer, uint32_t count);

    std::vector<draw_test::StateCall> states;
    std::vector<draw_test::Draw> draws;
    std::unique_ptr<TestHeap> heap;
};
