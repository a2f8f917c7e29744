// The lighting and colour-pack nodes one after the other in a run of the engine's own pipeline
// routines: the lit colours reach the output vertices packed, and the arrays are handed on.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/title/engine/render_run_fixture.h"
#include "title/engine/render/instancing_records.h"
#include "title/effects/effects_names.h"  // FloatToIntTrunc
#include "title/engine/render/lighting_names.h"
#include "title/engine/render/render_names.h"

using namespace render_run;

namespace {
constexpr GuestVa kObject = kObjects, kVertices = kObjects + 0x100, kLit = kObjects + 0x400, kList = kObjects + 0x700,
                  kOut = kObjects + 0x800, kLight = kObjects + 0xA00;
constexpr uint32_t kCount = 4;
}  // namespace

// Runs both nodes through the engine's own pipeline routines over arrays owned by the test. The
// constants and the truncation routine that the node bodies rely on are supplied here.
class LightingRunTest : public RenderRunTest {
protected:
    void SetUp() override {
        RenderRunTest::SetUp();
        // Clears the whole block the arrays are laid out in, so fields a test does not set, such
        // as alpha and the starting lit colours, are 0.
        for (GuestVa a = kObjects; a < kObjects + 0x1000; a += 4) store32(a, 0);
        storef32(eng_lighting::kLightingScale, 255.0f);
        storef32(eng_lighting::kOne, 1.0f);
        storef32(eng_lighting::kZero, 0.0f);
    }
    // The C++ cast drops the fraction toward zero, as the packing needs: 127.5 becomes 127.
    ScopedFake trunc_{gva::FloatToIntTrunc, [] {
                          answer_eax(static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(stack_argf32(0)))));
                          ret();
                      }};
};

TEST_F(LightingRunTest, LitColoursArePackedIntoTheOutputVerticesDownTheRun) {
    store32(kObject + eng_instancing::kLoObjectMatrix + 12, 0x20003);
    storef32(kObject + eng_instancing::kLoSurface, 1.0f);  // ambient coefficient
    store32(kObject + eng_instancing::kLoVertices, kCount);
    store8(kLight + 1, eng_lighting::kKindAmbient);
    store8(kLight + 3, 1);
    storef32(kLight + 24, 0.5f);
    store32(kList, kLight);
    // Each array is given as number, address, bytes per element and element count; the numbers are
    // the ones used in the chain below.
    external_array(0, kObject, 208, 1);
    external_array(1, kVertices, 36, kCount);
    external_array(2, kLit, 40, kCount);
    external_array(3, kList, 4, 1);
    external_array(4, kOut, 24, kCount);
    // Each node lists the arrays bound to its slots, ended by -1. The pack node's slot 1 is array
    // 2, the colours the lighting node wrote, and array 4 goes on to the recording node.
    chain({{gva::EngLightingNodeBody, {0, 1, 2, 3, -1}}, {gva::EngColourPackNodeBody, {0, 2, 4, -1}}}, {4});
    begin_run(kObject, 0);
    EXPECT_EQ(run_node(0), 1u);
    ASSERT_EQ(seen.size(), 1u);
    const SeenArray& out = seen[0].slots[0];
    ASSERT_EQ(out.used, kCount);
    // Light 0.5 x coefficient 1.0 x scale 255 = 127.5, cut to 127 = 0x7F in red, green and blue;
    // alpha stays 0.
    for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(out.word(24 * i + 16), 0x007F7F7Fu) << i;
    EXPECT_EQ(seen[0].state, 3) << "handed on";
    EXPECT_LE(set_state(), 1) << "freed at the end";
}
