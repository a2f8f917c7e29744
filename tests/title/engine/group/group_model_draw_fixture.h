#pragma once
// Fixture of the model-draw, effect and planar-shadow tests: the member-test fixture (current
// view, member nodes, the node, matrix and vector services in plain C++) with member 0 published
// as the drawn member, a model on its node, and the graphics library, state and texture
// neighbours faked. The fakes log what the draw asks of them in `events()`:
//   const(first,count)  stream(s,buffer,stride)  draw(type,count,indices)
//   eng(state,value)    engget(state)            lib(state,value)  libget(state)
//   stage(s,type,value) bind(texture,stage)      vs(handle)        vsget
//   tex1(material,member) tex2(material,member)  (hex numbers)
// and keep the constants loaded per register in `registers`.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/title/engine/group/group_view_fixture.h"
#include "title/engine/upper/group/group_model_draw.h"

namespace group_draw_test {
inline constexpr GuestVa kModel = engine_test::kScratch + 0x6000, kGeometry = kModel + 0x100,
                         kHeader = engine_test::kScratch + 0x6400, kMaterials = engine_test::kScratch + 0x7000,
                         kPalette = engine_test::kScratch + 0x8000, kSkin = engine_test::kScratch + 0x9000;
inline constexpr GuestVa kVertexBuffer = 0x00B0F000;
inline constexpr uint32_t kStride = 40, kPrimitive = 5;
// Handles of the shaders A, B, C and the one in force before a draw.
inline constexpr uint32_t kHandleA = 0xA1, kHandleB = 0xB2, kHandleC = 0xC3, kHandleBefore = 0x77;
inline GuestVa material(uint32_t i) { return kMaterials + 0x40 * i; }
// The textures the member-texture fakes answer for a material: first and second layer.
inline GuestVa first_texture(GuestVa material) { return material + 0x1000; }
inline GuestVa second_texture(GuestVa material) { return material + 0x2000; }
}  // namespace group_draw_test

class GroupPassTest : public GroupViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Geometry format flags of the model.
    static void set_geometry_flags(uint32_t flags);
    // Mesh records {index count 3 (i + 1), indices 0x600000 + 0x100 i, material} of the header.
    static void set_meshes(std::vector<GuestVa> materials);
    // A material with texture word, colour bytes and coefficient.
    static void set_material(GuestVa material, GuestVa texture, std::array<uint8_t, 4> colour, float coefficient);

    // Writes the three effect records with routine addresses that nothing serves yet and binds
    // them as the module's first open does; the end words of the textured and plain records are
    // left 0. The addresses: `effect_address(record, word)`.
    void bind_effect_records();
    GuestVa effect_address(uint32_t record, uint32_t word) const { return effect_addresses_[3 * record + word]; }
    // n code addresses that nothing serves (unbound again at the end of the test).
    std::vector<GuestVa> free_code_addresses(unsigned n);

    // Registers loaded so far (each four floats).
    std::map<int32_t, std::array<float, 4>> registers;
    std::map<GuestVa, uint32_t> effect_kinds;  // EngEffectGetObjectWord96 answers (0 otherwise)
    std::map<uint32_t, uint32_t> engine_states, lib_states;
    uint32_t vertex_shader = group_draw_test::kHandleBefore;

    // Host steps run the way a render callback runs them: balanced on the guest stack.
    template <typename F>
    void run_step(F&& step) {
        const uint32_t esp = cpu.esp;
        step();
        EXPECT_EQ(cpu.esp, esp);
    }
    static constexpr GuestVa kSelf = 0x00DEAD10;

    std::vector<GuestVa> effect_addresses_;
    std::vector<GuestVa> bound_;
};
