#pragma once
// Fixture of the graphics driver's tests: the engine fixture with the driver's own system
// function in place, a recording fake of the graphics library (GfxRecorder) and of the state
// dispatch copies, and the title tables the driver reads placed at their addresses with
// values a test can tell apart.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "tests/support/guest_window.h"
#include "tests/title/engine/gfx_recorder_fixture.h"

namespace driver_test {
// Where the tests put the surface extension (the registry would hand out this offset).
inline constexpr uint32_t kExtOffset = 0x40;
// The command bodies by command, as the tests place the title's table.
extern const GuestVa kCommandBodies[20];
// Mapping tables as the tests place them: library value = base + engine value.
inline constexpr uint32_t kShadeBase = 0x1D00, kFogTypeBase = 0x100, kBlendBase = 0x300, kCullBase = 0x900;
inline constexpr uint32_t kStencilOpBase = 0x1E00, kCompareBase = 0x200, kAddressBase = 0xA0;
inline constexpr uint32_t kPrimitiveBase = 0x50;
}  // namespace driver_test

class DriverTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The system function: (command, p1, p2, n) -> eax.
    static uint32_t system(uint32_t command, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t n = 0);

    // The library render and texture-stage states the driver set, through any copy, in order:
    // {state, value} and {stage, state, value}.
    std::vector<std::pair<uint32_t, uint32_t>> lib_states() const;
    std::vector<std::vector<uint32_t>> stage_states() const;

    // A whole surface at va with its driver extension: library object, palette, format flag
    // byte and level byte.
    static void make_surface(GuestVa va, uint32_t object, uint32_t palette = 0, uint8_t format_flags = 0,
                             uint8_t levels = 1);
    // A texture at va holding surface, with filter and addressing modes.
    static void make_texture(GuestVa va, GuestVa surface, uint32_t filter, uint32_t u, uint32_t v);

    std::unique_ptr<GfxRecorder> gfx;
};
