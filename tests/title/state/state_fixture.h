#pragma once
// Fixture of the state objects' tests: a plain guest window with the math fixture's title
// constants and a guest stack, the flow fixture's CallLog for recording fakes, the title heap's
// allocator and release faked over a block area of the test, a scripted pad model behind the
// controller input's two mask queries, and small engine records built in guest memory: models
// with a geometry (vertex colours, texture coordinates, materials), and views with a matrix and
// a frame-buffer surface, whose point transform is served by a fake of the engine's.
//
// Calls are made with tests/support/guest_calls.h. The TGA tests keep their own fixture
// (tga_fixture.h), over the engine's real streams and images.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/state/state_names.h"

// The math fixture's constants (tests/title/math/math_fixture.h, whose control-word names the
// flow fixture shares); it also lays out the guest window.
void math_fixture_write_constants();

GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)

namespace state_test {
inline constexpr GuestVa kStackTop = 0x00300000;
// Records and texts the tests build, and the blocks the title heap hands out.
inline constexpr GuestVa kRecords = 0x00500000, kRecordsEnd = 0x00580000;
inline constexpr GuestVa kHeapStart = 0x00600000, kHeapEnd = 0x00680000;
inline constexpr GuestVa kFamilyGlobals = 0x003B9100, kFamilyGlobalsEnd = 0x003B9A00;

// A geometry's vertex: its colour bytes (red, green, blue, alpha) and texture coordinates.
struct Vertex {
    std::array<uint8_t, 4> rgba{};
    float u = 0, v = 0;
};

// A 4x4 matrix as the engine stores it: rows of four floats, points as row vectors.
using Mat4 = std::array<float, 16>;
inline constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}  // namespace state_test

// The four pads as the controller input reports them: a device type (9, 10 and 11 have buttons;
// any other reads 0 in both queries), the controls that are down and the controls whose state is
// 2 (the only state the state objects ask for; any other asked reads 0). Every query is counted
// by pad.
class ScriptedPads {
public:
    struct Pad {
        uint32_t type = 9;
        uint32_t down = 0, in_state_2 = 0;
    };
    ScriptedPads();

    Pad pad[4];
    // The pad index of each query, in order.
    std::vector<uint32_t> button_queries, state_queries;
    // The state value of each state query.
    std::vector<uint32_t> states_asked;

private:
    ScopedFake buttons_, states_;
};

class StateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Title heap: blocks from [kHeapStart, kHeapEnd), each asked size recorded; the nth request
    // from now refused (1 = the next).
    void refuse_allocation(unsigned nth_from_now) { refuse_ = nth_from_now; }
    const std::vector<uint32_t>& sizes_asked() const { return sizes_; }
    unsigned live_blocks() const { return static_cast<unsigned>(live_.size()); }
    bool is_live(GuestVa block) const { return live_.count(block) != 0; }

    // Guest records: bytes from the records area, 16-byte aligned and zero-filled.
    GuestVa take(uint32_t bytes);
    GuestVa text(const std::string& s);
    GuestVa floats(std::initializer_list<float> v);
    // A material of those colour bytes; a geometry of the vertices and materials (its arrays
    // after it); a model of the geometry.
    GuestVa material(std::array<uint8_t, 4> rgba);
    GuestVa geometry(const std::vector<state_test::Vertex>& vertices, const std::vector<GuestVa>& materials = {},
                     uint32_t format = 0);
    GuestVa model(GuestVa geometry);
    GuestVa model_of(const std::vector<state_test::Vertex>& vertices, const std::vector<GuestVa>& materials = {}) {
        return model(geometry(vertices, materials));
    }
    // A frame-buffer surface of that size, and a view of that matrix (surface 0: none).
    GuestVa surface(int32_t width, int32_t height);
    GuestVa view(const state_test::Mat4& matrix, GuestVa surface = 0);

    // Vertex i of a geometry as it stands.
    static state_test::Vertex vertex(GuestVa geometry, uint32_t i);
    static GuestVa geometry_of(GuestVa model) { return load32(model + 24); }

    // EngTransformPoints as the engine's default: out = in x matrix (translation row included)
    // for count points, every input read before any output is written; each call logged.
    void fake_transform();

    static float f(GuestVa va) { return guest_load<float>(va); }
    static uint32_t fw(float v) { return f32_bits(v); }
    static void put_floats(GuestVa va, std::initializer_list<float> v) {
        for (const float x : v) guest_store<float>(va, x), va += 4;
    }

    CallLog log;

private:
    std::map<GuestVa, uint32_t> live_;
    std::vector<uint32_t> sizes_;
    unsigned refuse_ = 0;
    GuestVa next_record_ = state_test::kRecords, next_block_ = state_test::kHeapStart;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};
