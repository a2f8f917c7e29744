/*
 * Places the conversion constants and two shader handles in guest memory and replaces
 * vertex-buffer creation and locking with fakes that record their five arguments and hand out
 * fixed addresses.
 */
#include "tests/title/engine/group/group_skinned_fixture.h"

#include <cmath>

#include "title/console/gfx/gfx_names.h"

using namespace group_skinned_test;
using namespace eng_group_skinned;

// NaN fails both comparisons and gives 0, like an out-of-range value, since the low word of
// 0x8000000000000000 is 0. In range, -1.5 truncates to -1 and gives 0xFFFFFFFF.
uint32_t group_skinned_test::truncated_low_word(double v) {
    if (!(v > -9223372036854775809.0 && v < 9223372036854775808.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(std::trunc(v))));
}

void GroupSkinnedTest::SetUp() {
    EngineTest::SetUp();
    storef32(kNormalScale11, kScale11);
    storef32(kNormalScale10, kScale10);
    storef32(eng_group_skinned::kWeightScale, group_skinned_test::kWeightS);
    storef32(eng_group_skinned::kWeightBias, group_skinned_test::kWeightB);
    store32(eng_group_skinned::kShaderA, group_skinned_test::kHandleA);
    store32(eng_group_skinned::kShaderB, group_skinned_test::kHandleB);
    // Both library routines are stdcall with five arguments.
    fakes_.push_back(std::make_unique<ScopedFake>(gva::GfxCreateVertexBuffer, [this] {
        Create c{load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), load32(cpu.esp + 16),
                 load32(cpu.esp + 20)};
        creates.push_back(c);
        // The handle is written only on success, so a test that sets create_result can check that
        // the caller's word is untouched.
        if (create_result == 0) store32(c.out, kBufferHandle);
        answer_eax(create_result);
        ret(20);
    }));
    fakes_.push_back(std::make_unique<ScopedFake>(gva::GfxVertexBufferLock, [this] {
        Lock l{load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), load32(cpu.esp + 16),
               load32(cpu.esp + 20)};
        locks.push_back(l);
        store32(l.out, kBuffer);
        answer_eax(0);
        ret(20);
    }));
}

void GroupSkinnedTest::TearDown() {
    // Undoes SetUp in reverse: the fakes go before the engine fixture beneath them.
    fakes_.clear();
    EngineTest::TearDown();
}
