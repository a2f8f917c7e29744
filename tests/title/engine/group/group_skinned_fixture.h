#pragma once
// Fixture of the skinned-vertex tests: the engine fixture with the conversion constants and the
// two group shaders placed, and the graphics library's vertex-buffer creation and lock faked as
// recorders over a buffer in guest memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/engine/upper/group/group_skinned_names.h"

namespace group_skinned_test {
inline constexpr GuestVa kBuffer = 0x00500000;  // what the lock hands out
inline constexpr GuestVa kBufferHandle = 0x00BF0000;
inline constexpr uint32_t kHandleA = 0x5A, kHandleB = 0x5B;
// The title's values of the four conversion constants.
inline constexpr float kScale11 = 1023.0f, kScale10 = 511.0f, kWeightS = 255.0f, kWeightB = 0.5f;

struct Create {
    uint32_t length, usage, format, pool, out;
};
struct Lock {
    uint32_t handle, offset, length, out, flags;
};

// The run-time conversion's truncation as the tests expect it: the low word of the 64-bit
// integer, or of the indefinite 0x8000000000000000 when out of range.
uint32_t truncated_low_word(double v);
// Precision-control settings the conversions are checked under.
inline constexpr uint16_t kSingle = 0x007F, kDouble = 0x027F;
}  // namespace group_skinned_test

class GroupSkinnedTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<group_skinned_test::Create> creates;
    std::vector<group_skinned_test::Lock> locks;
    uint32_t create_result = 0;  // what the creation answers (non-zero: failure)

private:
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};
