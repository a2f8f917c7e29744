// What the GPU derives from its switches at its first use is derived again for every test: a
// test that set a switch and brought the GPU up never hands the choice on to the next test.
#include <gtest/gtest.h>

#include "host/gpu/gpu_env.h"
#include "host/gpu/gpu_vs_batch.h"
#include "host/gpu/texture.h"
#include "host/gpu/vertex_program.h"
#include "tests/support/switches.h"

namespace {

struct Derived {
    bool walk_dma, fence_exec, bilinear, gvs_ffp, vsh_dump;
};
Derived derived() {
    return {gpu_switches().walk_dma, gpu_switches().fence_exec, texture_switches().bilinear, gvs_switches().ffp,
            vsh_dump_enabled()};
}

// The first test sets the switches and brings the parts up under them; the second, which runs
// right after it in file order, finds the defaults without bringing anything up again.
TEST(GpuDerivedSwitches, ATestBringsThePartsUpUnderItsSwitches) {
    const char* const kSwitches[][2] = {{"ZUZAZE_PB_WALK", "dma"}, {"ZUZAZE_FENCE_EXEC", "1"},
                                        {"ZUZAZE_TEX_BILINEAR", "1"}, {"ZUZAZE_GVS_FFP", "1"},
                                        {"ZUZAZE_VSH_DUMP", "1"}};
    for (const auto& s : kSwitches) switch_set(s[0], s[1]);
    const Derived d = derived();
    EXPECT_TRUE(d.walk_dma && d.fence_exec && d.bilinear && d.gvs_ffp && d.vsh_dump);
}

TEST(GpuDerivedSwitches, TheNextTestFindsTheDefaults) {
    const Derived d = derived();
    EXPECT_FALSE(d.walk_dma);
    EXPECT_FALSE(d.fence_exec);
    EXPECT_FALSE(d.bilinear);
    EXPECT_FALSE(d.gvs_ffp);
    EXPECT_FALSE(d.vsh_dump);
}

}  // namespace
