/*
 * Runs the group's mode callbacks and its shader creation and release in the guest, then checks
 * render states, vertex-shader constants and the order of calls. The fixture puts fakes behind the
 * engine and library entry points: state setters write to host maps, constant transfers use a host
 * register array, and the shader, texture and mode calls add text to a shared event log. The tests
 * seed those stores, call guest routines and compare what is left. A Begin callback has to come
 * before its End, because End puts back whatever the guest's save areas hold.
 */
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/engine/group/group_fixture.h"
#include "title/engine/driver/driver_names.h"

using namespace engine_test;
using namespace group_test;
using namespace eng_group;

GUEST_EXTERN(GfxCreateVertexShader, 0x1EA940)
GUEST_EXTERN(GfxDeleteVertexShader, 0x1EB150)
GUEST_EXTERN(GfxSetShaderConstantMode, 0xFE100830)
GUEST_EXTERN(GfxSetVertexShaderConstant, 0xFE100834)
GUEST_EXTERN(GfxGetVertexShaderConstant, 0xFE100838)
GUEST_EXTERN(EngGroupGfxSetRenderState, 0x17414E)
GUEST_EXTERN(EngGroupGfxSetTextureStageState, 0x174411)

namespace {
using Events = std::vector<std::string>;

// Engine and library render states in host maps behind recording fakes; vertex-shader constants
// as the library would keep them (192 registers of four words, register r at r + 96).
class GroupShadersTest : public GroupTest {
protected:
    // The fakes read their arguments from esp + 4 upward, as esp itself points at the return
    // address. A fake that ends in ret(n) also drops n bytes of arguments, as a stdcall callee
    // does, so n must be four times the argument count or the guest caller's stack drifts.
    void SetUp() override {
        GroupTest::SetUp();
        on(gva::EngGetRenderState, [this] {
            store32(load32(cpu.esp + 8), engine[load32(cpu.esp + 4)]);
            answer(1);
        });
        on(gva::EngSetRenderState, [this] {
            engine[load32(cpu.esp + 4)] = load32(cpu.esp + 8);
            // State 21 alone is logged. It marks where the pass states are set or restored in the
            // event order without adding an entry for each state written.
            if (load32(cpu.esp + 4) == 21) events().push_back("state21(" + hex(load32(cpu.esp + 8)) + ")");
            answer(1);
        });
        on(gva::GfxGetRenderState, [this] {
            // Indexing the map inserts a zero for a state that was not seeded, so a guest read of
            // an unexpected state makes the whole-map comparisons fail.
            store32(load32(cpu.esp + 8), library[load32(cpu.esp + 4)]);
            answer(load32(cpu.esp + 8));
        });
        on(gva::EngGroupGfxSetRenderState, [this] {
            library[load32(cpu.esp + 4)] = load32(cpu.esp + 8);
            answer(0);
        });
        on(gva::EngGroupGfxSetTextureStageState, [this] {
            stages.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12)});
            answer(0);
        });
        on(gva::GfxSetShaderConstantMode, [this] {
            events().push_back("mode(" + hex(load32(cpu.esp + 4)) + ")");
            answer_eax(0);
            ret(4);
        });
        on(gva::GfxGetVertexShaderConstant, [this] {
            // The first register is signed, because the callbacks also work on the registers below
            // zero.
            const int32_t first = static_cast<int32_t>(load32(cpu.esp + 4));
            for (uint32_t r = 0; r < load32(cpu.esp + 12); ++r)
                for (uint32_t w = 0; w < 4; ++w) store32(load32(cpu.esp + 8) + 16 * r + 4 * w, reg(first + r)[w]);
            answer_eax(0);
            ret(12);
        });
        on(gva::GfxSetVertexShaderConstant, [this] {
            const int32_t first = static_cast<int32_t>(load32(cpu.esp + 4));
            // Mirror of the read above: word w of register first + r comes from byte 16 * r + 4 *
            // w of the guest buffer.
            for (uint32_t r = 0; r < load32(cpu.esp + 12); ++r)
                for (uint32_t w = 0; w < 4; ++w) reg(first + r)[w] = load32(load32(cpu.esp + 8) + 16 * r + 4 * w);
            answer_eax(0);
            ret(12);
        });
        fake_logged(gva::EngDriverSetTexture, "texture", 1);
        fake_logged(gva::EngDriverSetVertexShader, "vs", 1);
        fake_logged(gva::EngDriverSetPixelShader, "ps", 1);
        fake_logged(gva::EngGroupResetStages, "reset", 0);
        fake_logged(gva::EngGroupEffectFinish, "finish", 0);
        // Each shader handle word gets its own value, so a logged "vs(C0)" tells that the handle
        // at 0x3BA80C was bound.
        for (auto [handle, value] : {std::pair{0x3BA7F4u, 0xA0u}, {0x3BA7F8u, 0xB0u}, {0x3BA80Cu, 0xC0u}, {0x3F2E60u, 0xD0u}})
            store32(handle, value);
    }
    // r must lie in -96..95: register -96 is index 0 and register 95 is index 191.
    std::array<uint32_t, 4>& reg(int32_t r) { return constants[static_cast<size_t>(r + 96)]; }

    std::map<uint32_t, uint32_t> engine, library;
    // The three argument words of each texture-stage call, in call order. Nothing clears it, so an
    // unchanged size after End shows that End made no such call.
    std::vector<std::array<uint32_t, 3>> stages;
    std::array<std::array<uint32_t, 4>, 192> constants{};
};

// The seeded values differ from everything the pass writes, so a restored state can be told from
// one left alone. End brings back states 7 and 8 and the four library states, but sets 21 to 0
// instead of its old 0x21 and leaves 24 and 25 at the pass's 3 and 6.
TEST_F(GroupShadersTest, PassStatesComeBackAfterTheShadowPass) {
    engine = {{7, 0x17}, {8, 0x18}, {21, 0x21}, {24, 0x24}, {25, 0x25}};
    library = {{59, 0x59}, {60, 0x60}, {62, 0x62}, {63, 0x63}};
    call_guest_v(gva::EngGroupShadowModeBegin, {});
    EXPECT_EQ(engine, (std::map<uint32_t, uint32_t>{{7, 1}, {8, 0}, {21, 1}, {24, 3}, {25, 6}}));
    EXPECT_EQ(library, (std::map<uint32_t, uint32_t>{{59, 1}, {60, 0}, {62, 0x302}, {63, 0x303}}));
    EXPECT_EQ(stages, (std::vector<std::array<uint32_t, 3>>{{0, 12, 2}, {0, 14, 3}, {0, 16, 2}, {0, 18, 3}}));
    call_guest_v(gva::EngGroupShadowModeEnd, {});
    EXPECT_EQ(engine, (std::map<uint32_t, uint32_t>{{7, 0x17}, {8, 0x18}, {21, 0}, {24, 3}, {25, 6}}));
    EXPECT_EQ(library, (std::map<uint32_t, uint32_t>{{59, 0x59}, {60, 0x60}, {62, 0x62}, {63, 0x63}}));
    EXPECT_EQ(stages.size(), 4u) << "the stage states are not restored";

    // A restore without a set puts back what the statics hold: zeros at first.
    test_guest_clear(0x3B99E8, 0x20);
    // This is the node variant's End, called with no Begin after the clear, so the zeros in 7, 8
    // and the library states come from the cleared words. States 24 and 25 stay as they were
    // because End does not write them.
    call_guest_v(gva::EngGroupNodeShadowModeEnd, {});
    EXPECT_EQ(engine, (std::map<uint32_t, uint32_t>{{7, 0}, {8, 0}, {21, 0}, {24, 3}, {25, 6}}));
    EXPECT_EQ(library, (std::map<uint32_t, uint32_t>{{59, 0}, {60, 0}, {62, 0}, {63, 0}}));
}

// The logs are compared whole, so an extra or missing step fails as well as a swapped one. The
// order differs between the two shadow variants: ShadowModeEnd restores the constants before the
// pass states, NodeShadowModeEnd the pass states first.
TEST_F(GroupShadersTest, ModeCallbacksRunTheirStepsInOrder) {
    struct Case {
        GuestVa callback;
        Events steps;
    };
    // "mode(1)" is the constant save, "mode(0)" the restore; "state21(1)" and "state21(0)" the
    // pass states' set and restore.
    const Case cases[] = {
        {gva::EngGroupLitModeBegin, {"mode(1)", "vs(A0)", "ps(0)", "reset()"}},
        {gva::EngGroupLitModeEnd, {"mode(0)", "ps(0)", "finish()"}},
        {gva::EngGroupLitShadowModeBegin, {"mode(1)", "ps(0)"}},
        {gva::EngGroupLitShadowModeEnd, {"mode(0)"}},
        {gva::EngGroupShadowModeBegin, {"texture(0)", "state21(1)", "vs(C0)", "ps(0)", "mode(1)"}},
        {gva::EngGroupShadowModeEnd, {"mode(0)", "state21(0)"}},
        {gva::EngGroupNodeShadowModeBegin, {"texture(0)", "state21(1)", "vs(D0)", "ps(0)", "mode(1)"}},
        {gva::EngGroupNodeShadowModeEnd, {"state21(0)", "mode(0)"}},
    };
    for (const Case& c : cases) {
        // The log is shared by all cases, so it is emptied before each callback.
        events().clear();
        call_guest_v(c.callback, {});
        EXPECT_EQ(events(), c.steps) << std::hex << c.callback;
    }
}

TEST_F(GroupShadersTest, ShadersAreCreatedAndReleasedInOrder) {
    guest::HostRoutine rt;
    std::vector<std::array<uint32_t, 4>> created;
    // Only four shaders are created, so 99 means that no creation fails until the test lowers it.
    uint32_t fail_at = 99;
    on(gva::GfxCreateVertexShader, [&] {
        created.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), load32(cpu.esp + 16)});
        answer_eax(created.size() == fail_at ? 0x8007000E : 0);
        // The third argument is the address that receives the handle. The first creation yields
        // 0x101, the second 0x102 and so on; a failed one writes nothing, so the old word stays.
        if (cpu.eax == 0) store32(load32(cpu.esp + 12), 0x100 + static_cast<uint32_t>(created.size()));
        ret(16);
    });
    on(gva::GfxDeleteVertexShader, [] {
        events().push_back("delete(" + hex(load32(cpu.esp + 4)) + ")");
        ret(4);
    });
    // create_shaders is called directly from the host, so the test itself compares the stack
    // pointer before and after. Four calls that each left 16 bytes behind would show up here.
    const uint32_t esp = cpu.esp;
    EXPECT_EQ(guest::group::create_shaders(rt, 0), 0u);
    EXPECT_EQ(cpu.esp, esp) << "the library removes its own arguments";
    EXPECT_EQ(created, (std::vector<std::array<uint32_t, 4>>{{0x2FD3EC, 0x2FCE00, 0x3BA7F4, 0},
                                                               {0x2FD408, 0x2FD1C8, 0x3BA7F8, 0},
                                                               {0x2FD3EC, 0x2FD028, 0x3BA80C, 0},
                                                               {0x2FD3EC, 0x2FD150, 0x3F2E60, 0}}));
    // The handles logged by the deletes are those the fake handed out, so the list proves both
    // that the stored handles are used and that release follows creation order.
    call_guest_v(gva::EngGroupCloseShaders, {});
    EXPECT_EQ(events(), (Events{"delete(101)", "delete(102)", "delete(103)", "delete(104)"}));

    // A failure at B leaves A made and C and D alone.
    for (auto [handle, value] : {std::pair{0x3BA7F4u, 0u}, {0x3BA7F8u, 0xB0u}, {0x3BA80Cu, 0xC0u}, {0x3F2E60u, 0xD0u}})
        store32(handle, value);
    // The fake numbers creations by the size of this vector. Without the clear the next call would
    // be the fifth and fail_at = 2 would never match.
    created.clear();
    fail_at = 2;
    EXPECT_EQ(guest::group::create_shaders(rt, 0), 0x8007000Eu);
    EXPECT_EQ(created.size(), 2u);
    // This word was zeroed before the call, so 0x101 shows that the first creation succeeded and
    // its handle was kept despite the later failure.
    EXPECT_EQ(load32(0x3BA7F4), 0x101u);
    EXPECT_EQ(load32(0x3BA80C), 0xC0u);
    EXPECT_EQ(load32(0x3F2E60), 0xD0u);
}

TEST_F(GroupShadersTest, TheGroupDrawsConstantsAreGivenBack) {
    EXPECT_EQ(guest::group::constant_save_slot(-36), 132);
    // Word 0 carries the register number here, while the draw's values below carry it in word 1.
    // Register -40 starts as {-40, 1, 2, 3}, is overwritten with {0xD0, -40, 0, 0}, and must read
    // {-40, 1, ...} again after End.
    for (int32_t r = -96; r < 96; ++r) reg(r) = {uint32_t(r), 1, 2, 3};
    call_guest_v(gva::EngGroupLitShadowModeBegin, {});
    for (int32_t r = -96; r < 96; ++r) reg(r) = {0xD0, uint32_t(r), 0, 0};  // the draw loads its own
    call_guest_v(gva::EngGroupLitShadowModeEnd, {});
    for (int32_t r = -96; r < 0; ++r) {
        // Registers -38 and -37 are outside the restore and keep what the draw loaded; the other
        // 94 registers below zero come back.
        const bool kept = r == -38 || r == -37;
        EXPECT_EQ(reg(r)[0], kept ? 0xD0u : uint32_t(r)) << r;
        EXPECT_EQ(reg(r)[1], kept ? uint32_t(r) : 1u) << r;
    }
    EXPECT_EQ(reg(0)[0], 0xD0u) << "registers 0 and up are the draw's";
    EXPECT_EQ(events(), (Events{"mode(1)", "ps(0)", "mode(0)"}));
    EXPECT_EQ(load32(0x3BA7F4), 0xA0u) << "the save area stops before the shader handles";
}

}  // namespace
