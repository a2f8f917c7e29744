#pragma once
// The drawing routines' tests: a device, the title's state tables as small fixtures (the
// simple states' method words for the states used here, one group bit for the deferred render
// states and the combiner bit for stage states 13-21), calls by state number, and draws
// captured as the executor completes them.
#include <cstdint>
#include <vector>

#include "tests/title/console/gfx/gfx_fixture.h"

// Title-side records of the drawing tests (free guest RAM).
inline constexpr GuestVa kVertices = 0x00300000;  // vertex data and index lists
inline constexpr GuestVa kIndices = 0x00380000;
inline constexpr GuestVa kBlock = 0x00211000;     // matrices, lights, declarations, constants

// The group bit the fake table gives every deferred render state.
inline constexpr uint32_t kRenderStateGroup = 0x10;

struct CapturedDraw {
    uint32_t primitive, indices, inline_words;
    uint32_t first_index, last_index;
};

class GfxDrawTest : public GfxTest {
public:
    // For the tests' own helper functions.
    using GfxTest::rounds;

protected:
    void SetUp() override;
    static void render_state(uint32_t state, uint32_t value);
    static void stage_state(uint32_t stage, uint32_t state, uint32_t value);
    static void matrix(GuestVa at, const float m[16]);
    static void set_transform(uint32_t n, const float m[16]);
    // A vertex buffer of `bytes` holding `words` from its start; returns it (its data address in
    // *data when asked).
public:
    static GuestVa vertex_buffer(uint32_t bytes, const std::vector<uint32_t>& words, GuestVa* data = nullptr);
protected:
    // Draws reach the capture list instead of the rasteriser.
    static void capture_draws();
    static inline std::vector<CapturedDraw> draws;
};
