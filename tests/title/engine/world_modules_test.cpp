/*
 * Checks that the world modules are registered in a fixed order, that failures are reported, and
 * that the engine opens and closes them in that order and its reverse. The first test replaces the
 * registry with a recorder and chooses its answers. The second uses the engine's own registry and
 * replaces the modules' open and close routines with loggers, so it sees the order without running
 * the modules.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/engine/engine_fixture.h"
#include "title/engine/world/world_names.h"
#include "title/engine/world/world_tree_names.h"


using namespace engine_test;

namespace {
// The nine modules' open and close entries, in registration order.
constexpr struct {
    // The position in the table is the expected opening order. The ids do not ascend (0x50A stands
    // before 0x507), so nothing may sort by them.
    uint32_t id;
    GuestVa open, close;
} kWorldModules[] = {
    {0x501, 0x182AE7, 0x182B37}, {0x502, 0x18B76D, 0x18B724}, {0x503, 0x17E880, 0x17E89F},
    {0x504, 0x180985, 0x1808CD}, {0x505, 0x185E88, 0x185E20}, {0x50A, 0x18C030, 0x18C045},
    {0x507, 0x187677, 0x187629}, {0x50B, 0x19186B, 0x191856}, {0x509, 0x183602, 0x1836A6}};
}  // namespace

class WorldModulesTest : public EngineTest {};

TEST_F(WorldModulesTest, RegistrationOrder) {
    std::vector<std::vector<uint32_t>> modules;
    // The fakes hold these by reference, so changing one between calls changes the next answer.
    uint32_t module_answer = 0, placement_answer = 1, placements = 0;
    ScopedFake reg(gva::EngRegisterModule, [&] {
        modules.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3)});
        answer_eax(module_answer);
        ret();
    });
    ScopedFake place(gva::EngRegisterPlacementModule, [&] {
        ++placements;
        answer_eax(placement_answer);
        ret();
    });
    EXPECT_EQ(call_guest(gva::EngRegisterWorldModules, {}), 1u);
    // Eight entries, not nine: 0x509 comes through the placement routine, which is counted apart.
    const std::vector<std::vector<uint32_t>> want = {
        {4, 0x501, 0x182AE7, 0x182B37}, {48, 0x502, 0x18B76D, 0x18B724}, {4, 0x503, 0x17E880, 0x17E89F},
        {8, 0x504, 0x180985, 0x1808CD}, {4, 0x505, 0x185E88, 0x185E20}, {0, 0x50A, 0x18C030, 0x18C045},
        {12, 0x507, 0x187677, 0x187629}, {0, 0x50B, 0x19186B, 0x191856}};
    EXPECT_EQ(modules, want);
    EXPECT_EQ(placements, 1u);

    // 0xFFFFFFFF is the registry's failure answer. All eight registrations are still tried, and
    // only the placement is left out.
    modules.clear(), module_answer = 0xFFFFFFFF;
    EXPECT_EQ(call_guest(gva::EngRegisterWorldModules, {}), 0u);
    EXPECT_EQ(modules.size(), 8u);
    EXPECT_EQ(placements, 1u) << "not attempted";

    // With the eight accepted, a failed placement alone makes the whole answer 0.
    module_answer = 0, placement_answer = 0;
    EXPECT_EQ(call_guest(gva::EngRegisterWorldModules, {}), 0u);
    EXPECT_EQ(placements, 2u);
}

// With the engine's own registry the engine opens the nine modules in registration order, after
// the core's, and closes them in reverse.
TEST_F(WorldModulesTest, TheEngineOpensThemInOrderAndClosesThemInReverse) {
    test_guest_clear(kGlobals + 0xC4, 0x148 - 0xC4);
    ASSERT_EQ(call_guest(gva::EngInit, {0, 0, 204800}), 1u);
    std::vector<std::string> log;
    // A list builds each fake in place and does not move it when more are added.
    std::list<ScopedFake> fakes;
    for (const auto& m : kWorldModules) {
        const std::string id = std::to_string(m.id);
        // The id is captured by value because the string ends with each pass of the loop. It is
        // logged in decimal, so 0x501 reads "open 1281". Answering the first argument reports
        // success to the engine.
        fakes.emplace_back(m.open, [&log, id] { log.push_back("open " + id), answer_eax(stack_arg32(0)), ret(); });
        fakes.emplace_back(m.close, [&log, id] { log.push_back("close " + id), answer_eax(stack_arg32(0)), ret(); });
    }
    // The placement module registers itself only; its extensions are not this test's.
    fakes.emplace_back(gva::EngRegisterPlacementModule, [] {
        // Pushed last to first, so the routine sees 8, 0x509, open, close.
        push32(gva::EngPlacementClose), push32(gva::EngPlacementOpen), push32(0x509), push32(8);
        call(gva::EngRegisterModule, 0);
        pop_args(16);
        answer_eax(cpu.eax != 0xFFFFFFFFu ? 1 : 0);
        ret();
    });
    // Registration has to fall between EngInit and the opening of the device, so that the modules
    // are known when the engine opens them.
    EXPECT_EQ(call_guest(gva::EngRegisterWorldModules, {}), 1u);
    ASSERT_EQ(call_guest(gva::EngDeviceOpen, {kScratch + 0x800}), 1u);
    ASSERT_EQ(call_guest(gva::EngDeviceStart, {}), 1u);
    std::vector<std::string> want;
    for (const auto& m : kWorldModules) want.push_back("open " + std::to_string(m.id));
    EXPECT_EQ(log, want);
    log.clear(), want.clear();
    ASSERT_EQ(call_guest(gva::EngDeviceStop, {}), 1u);
    // Index 8 is the placement module, registered last and so closed first.
    for (int i = 8; i >= 0; --i) want.push_back("close " + std::to_string(kWorldModules[i].id));
    EXPECT_EQ(log, want);
}
