#pragma once
// Fixture of the group module's tests: the engine fixture, the module's statics cleared, its part
// placed in the engine globals with an empty group list (as after the module's first open), and
// helpers to reach groups, members and model sets. Routines of the module that a test does not
// exercise are faked by the test with ScopedFake; `fake_logged` puts a fake that logs its name
// and arguments in `events()` and answers a fixed word, or nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/engine/engine_fixture.h"
#include "title/engine/upper/group/group_names.h"

namespace group_test {
inline constexpr uint32_t kModulePartOffset = 0x1100;
inline constexpr GuestVa kPart = engine_test::kGlobals + kModulePartOffset;
}  // namespace group_test

class GroupTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a fake at `va` that logs "name(a0,a1,...)" (hex arguments, `argc` of them) and
    // returns `answer` in eax; the fake lives as long as the fixture. Given no answer it answers
    // nothing: eax, ecx and edx come back loud.
    void fake_logged(GuestVa va, const std::string& name, unsigned argc,
                     std::optional<uint32_t> answer = std::nullopt);
    // Puts a fake that answers a fixed word without logging.
    void fake_answer(GuestVa va, uint32_t answer);

    // Puts any fake for the fixture's lifetime; `answer` returns from a fake with eax = v.
    void on(GuestVa va, std::function<void()> fake);
    static void answer(uint32_t v);

    // Fakes EngObjectGetSkeleton over `skeletons` (node -> skeleton, 0 when absent).
    void fake_skeletons();
    // A node (its root word set) with a skeleton of `bones` nodes at a scratch address.
    GuestVa node_with_skeleton(unsigned index, uint32_t root, uint32_t bones);


    static GuestVa create(uint32_t n, uint32_t m, uint32_t k);
    static GuestVa member(GuestVa group, uint32_t i);
    static GuestVa model_set(GuestVa group, uint32_t i);
    static uint32_t slot(GuestVa member, uint32_t s);
    static std::string hex(uint32_t v);

    std::vector<std::unique_ptr<ScopedFake>> fakes_;
    std::map<GuestVa, GuestVa> skeletons;
};
