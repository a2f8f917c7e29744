#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_c_names.h"

namespace {
constexpr GuestVa kChosen = 0x34AF0C, kLists = 0x33D8E8;

class StorageUnitStepTest : public ScreenTest {
protected:
    // Marks the save lists of the given units (first word set), clearing the others.
    static void mark(std::initializer_list<uint32_t> units) {
        for (uint32_t u = 0; u < 9; ++u) store32(kLists + 36 * u, 0);
        for (uint32_t u : units) store32(kLists + 36 * u, 1);
    }
};

TEST_F(StorageUnitStepTest, StepsToTheNextMarkedUnitOrBackToTheChosenOne) {
    const struct {
        const char* name;
        uint32_t chosen;
        int32_t step;
        std::initializer_list<uint32_t> marked;
        uint32_t result;
    } cases[] = {
        {"step 0", 4, 0, {5}, 4},
        {"no other unit marked", 4, -1, {4}, 4},
        {"the next marked unit down", 4, -1, {1, 2}, 2},
        {"the next marked unit up", 4, +1, {1, 7}, 7},
        {"8 up tries 0 first", 8, +1, {0, 1}, 0},
        {"0 down tries 8 first", 0, -1, {8, 7}, 8},
        {"up wrapping past 8", 6, +1, {2}, 2},
        {"a step of two", 1, +2, {4, 5}, 5},
        {"a walk back to the chosen unit", 0, +2, {}, 0},
        {"a walk that never meets the chosen unit gives up", 1, +2, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mark(c.marked);
        store32(kChosen, c.chosen);
        EXPECT_EQ(call_guest(gva::StepStorageUnit, {static_cast<uint32_t>(c.step)}), c.result);
    }
}

TEST_F(StorageUnitStepTest, TheContinuationsResumeOnTheCallersFrame) {
    // The frame StepStorageUnit would have built: the step above the return address, the saved
    // ebp, the try counter at ebp-4 and the candidate at ebp-8.
    const auto run = [](GuestVa va, uint32_t step, uint32_t candidate, uint32_t tries, uint32_t ecx) {
        const uint32_t esp0 = cpu.esp, ebp0 = cpu.ebp;
        push32(step);
        push32(kTestReturn);
        push32(ebp0);
        set_ebp(cpu.esp);
        cpu.esp -= 8;
        store32(cpu.ebp - 4, tries);
        store32(cpu.ebp - 8, candidate);
        cpu.ecx = ecx;
        dispatch_lookup(va)();
        EXPECT_EQ(cpu.esp, esp0 - 4);
        EXPECT_EQ(cpu.ebp, ebp0);
        cpu.esp = esp0;
        return cpu.eax;
    };
    mark({2, 6});
    store32(kChosen, 4);
    // From the loop test: the candidate itself is tested first.
    EXPECT_EQ(run(gva::StepStorageUnitFromTest, 1, 6, 0, 0), 6u);
    EXPECT_EQ(run(gva::StepStorageUnitFromTest, 1, 5, 0, 0), 6u);
    EXPECT_EQ(run(gva::StepStorageUnitFromTest, 1, 5, 9, 0), 4u);  // past its tries
    EXPECT_EQ(run(gva::StepStorageUnitFromTest, 1, 4, 0, 0), 4u);  // back at the chosen unit
    // From the wrap step: the try count from ecx, the candidate wrapped first.
    EXPECT_EQ(run(gva::StepStorageUnitFromWrap, 1, 9, 0, 1), 2u);      // 9 -> 0, then on to 2
    EXPECT_EQ(run(gva::StepStorageUnitFromWrap, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1), 6u);  // -1 -> 8, down to 6
    EXPECT_EQ(run(gva::StepStorageUnitFromWrap, 1, 9, 0, 9), 4u);      // ecx past the tries
}
}  // namespace
