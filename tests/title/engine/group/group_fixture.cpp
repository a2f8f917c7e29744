/*
 * Prepares guest memory for a test of the group module and gives the test a way to replace guest
 * routines while it runs. SetUp builds on the engine fixture, clears the module's statics and then
 * links an empty part into the engine globals. Fakes go into one list owned by the fixture and are
 * taken out in reverse order before the engine fixture is torn down. The static helpers read
 * groups, members and slots straight from guest memory, so they need a group that has been
 * created.
 */
#include "tests/title/engine/group/group_fixture.h"

#include <sstream>

#include "tests/support/guest_window.h"

GUEST_EXTERN(EngObjectGetSkeleton, 0x19E615)

using namespace engine_test;
using namespace group_test;

void GroupTest::SetUp() {
    EngineTest::SetUp();
    test_guest_clear(0x3B99D8, 0x60);
    test_guest_clear(0x3F2E80, 0x80);
    store32(eng_group::kPartOffset, kModulePartOffset);
    test_guest_clear(kPart, eng_group::kPartSize);
    // First and last both point at the part itself, which is how an empty list looks. The links
    // are written after the clear, which would wipe them.
    store32(kPart + eng_group::kPartFirst, kPart);
    store32(kPart + eng_group::kPartLast, kPart);
}

void GroupTest::TearDown() {
    while (!fakes_.empty()) fakes_.pop_back();  // newest first, so each puts back its predecessor
    EngineTest::TearDown();
}

std::string GroupTest::hex(uint32_t v) {
    std::ostringstream os;
    os << std::hex << std::uppercase << v;
    return os.str();
}

void GroupTest::fake_logged(GuestVa va, const std::string& name, unsigned argc, std::optional<uint32_t> answer) {
    fakes_.push_back(std::make_unique<ScopedFake>(va, [name, argc, answer] {
        std::string line = name + "(";
        // At entry esp points at the return address, so argument i is at esp + 4 + 4 * i. With two
        // arguments the line reads like "name(A,1F)".
        for (unsigned i = 0; i < argc; ++i) line += (i ? "," : "") + hex(load32(cpu.esp + 4 + 4 * i));
        events().push_back(line + ")");
        if (answer) answer_eax(*answer);
        ret();
    }));
}

void GroupTest::fake_answer(GuestVa va, uint32_t answer) {
    fakes_.push_back(std::make_unique<ScopedFake>(va, [answer] {
        answer_eax(answer);
        ret();
    }));
}

void GroupTest::on(GuestVa va, std::function<void()> fake) {
    fakes_.push_back(std::make_unique<ScopedFake>(va, std::move(fake)));
}

void GroupTest::answer(uint32_t v) {
    answer_eax(v);
    ret();
}

void GroupTest::fake_skeletons() {
    on(gva::EngObjectGetSkeleton, [this] {
        // The map is searched at the time of the call, so nodes added after the fake was placed
        // are found too.
        auto it = skeletons.find(load32(cpu.esp + 4));
        answer(it == skeletons.end() ? 0 : it->second);
    });
}

GuestVa GroupTest::node_with_skeleton(unsigned index, uint32_t root, uint32_t bones) {
    // Nodes are 0x100 bytes apart with the skeleton in the upper half of each block. The root word
    // at node + 160 lies at skeleton + 0x20, clear of the bone count at skeleton + 4.
    const GuestVa node = engine_test::kScratch + 0x100 * index, skeleton = node + 0x80;
    store32(node + 160, root);
    store32(skeleton + 4, bones);
    skeletons[node] = skeleton;
    return node;
}

GuestVa GroupTest::create(uint32_t n, uint32_t m, uint32_t k) { return call_guest(gva::EngGroupCreate, {n, m, k}); }
GuestVa GroupTest::member(GuestVa group, uint32_t i) {
    return load32(group + eng_group::kMembers) + eng_group::kMemberSize * i;
}
GuestVa GroupTest::model_set(GuestVa group, uint32_t i) {
    return load32(group + eng_group::kSets) + eng_group::kSetSize * i;
}
// Two loads: the member holds a pointer to its slots, and slot s is the word at 4 * s behind it.
uint32_t GroupTest::slot(GuestVa member, uint32_t s) { return load32(load32(member + eng_group::kMemberSlots) + 4 * s); }
