// The scene lights and the wide record accessors.
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/app_shell_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/flow/app_shell_names.h"

// Listed by address, which is not the order of the word numbers: they run 0, 2, 5, 4, 1, 3.
GUEST_EXTERN(SetWideRecordWord0, 0x0F1DAB)
GUEST_EXTERN(GetWideRecordWord0, 0x0F1DC2)
GUEST_EXTERN(SetWideRecordWord2, 0x0F1DDB)
GUEST_EXTERN(GetWideRecordWord2, 0x0F1DF2)
GUEST_EXTERN(SetWideRecordWord5, 0x0F1E09)
GUEST_EXTERN(GetWideRecordWord5, 0x0F1E20)
GUEST_EXTERN(SetWideRecordWord4, 0x0F1E39)
GUEST_EXTERN(GetWideRecordWord4, 0x0F1E50)
GUEST_EXTERN(SetWideRecordWord1, 0x0F1E67)
GUEST_EXTERN(GetWideRecordWord1, 0x0F1E7E)
GUEST_EXTERN(SetWideRecordWord3, 0x0F1E97)
GUEST_EXTERN(GetWideRecordWord3, 0x0F1EAE)

namespace {
using namespace app_shell;
// The lights and the node lie in the range SetUp zeroes, because removal reads a field of the
// light itself. The world is only passed along as a value.
constexpr uint32_t kWorld = 0x6000, kAmbient = 0x7000, kDirectional = 0x7100, kNode = 0x7200;

// Runs the creation and removal of the two lights against faked engine calls. The answer map
// decides what each fake returns, so a test makes one step fail by setting its entry to 0, and the
// order of the calls is checked by name.
class SceneLightsTest : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        // Eight bytes cover both light words. They must be 0 before a creation, since a light
        // already stored is not made again.
        test_guest_clear(kAmbientLight, 8);
        test_guest_clear(0x7000, 0x300);
        // Both lights come from one engine routine, so its first argument selects the answer: 2
        // gives the ambient light, another value the directional one. The entries are keyed by the
        // light's address, which lets either fail alone.
        fake({gva::EngLightCreate, "EngLightCreate"},
             [this](const CallLog::Call& c) { return c.arg[0] == 2 ? answer[kAmbient] : answer[kDirectional]; });
        fake({gva::EngLightSetColor, "EngLightSetColor"}, [this](const CallLog::Call& c) {
            // The argument is a pointer, so the four floats are copied during the call, while they
            // are sure to be there.
            colours.push_back({guest_load<float>(c.arg[1]), guest_load<float>(c.arg[1] + 4),
                               guest_load<float>(c.arg[1] + 8), guest_load<float>(c.arg[1] + 12)});
            return 0u;
        });
        fake({gva::EngNodeRotate, "EngNodeRotate"}, [this](const CallLog::Call& c) {
            axes.push_back({guest_load<float>(c.arg[1]), guest_load<float>(c.arg[1] + 4), guest_load<float>(c.arg[1] + 8)});
            return 0u;
        });
        fake({{gva::EngWorldAddLight, "EngWorldAddLight"},
              {gva::EngNodeCreate, "EngNodeCreate"},
              {gva::EngObjectSetNode, "EngObjectSetNode"},
              {gva::EngWorldRemoveLight, "EngWorldRemoveLight"},
              {gva::EngNodeDestroy, "EngNodeDestroy"},
              {gva::EngLightDestroy, "EngLightDestroy"},
              {gva::GetTitleWorld, "GetTitleWorld"}});
        answer[kAmbient] = kAmbient;
        answer[kDirectional] = kDirectional;
        // These two entries are keyed by the routine's address, unlike those of the lights.
        answer[gva::EngNodeCreate] = kNode;
        answer[gva::GetTitleWorld] = kWorld;
    }
    uint32_t create() { return call_guest(gva::CreateSceneLights, {kWorld}); }
    std::vector<std::array<float, 4>> colours;
    std::vector<std::array<float, 3>> axes;
};

TEST_F(SceneLightsTest, BothLightsAreCreatedAndTheSecondHungOnATurnedNode) {
    // 1 means that the second light was made and hung on its node.
    EXPECT_EQ(create(), 1u);
    EXPECT_EQ(called(), (Names{"EngLightCreate", "EngLightSetColor", "EngWorldAddLight", "EngLightCreate",
                               "EngNodeCreate", "EngLightSetColor", "EngNodeRotate", "EngNodeRotate",
                               "EngObjectSetNode", "EngWorldAddLight"}));
    EXPECT_EQ(load32(kAmbientLight), kAmbient);
    EXPECT_EQ(load32(kDirectionalLight), kDirectional);
    EXPECT_EQ(call_guest(gva::GetAmbientLight, {}), kAmbient);
    EXPECT_EQ(call_guest(gva::GetDirectionalLight, {}), kDirectional);
    // In order of creation: the ambient light at 0.4, then the directional one at 0.8.
    EXPECT_EQ(colours, (std::vector<std::array<float, 4>>{{0.4f, 0.4f, 0.4f, 0.0f}, {0.8f, 0.8f, 0.8f, 0.0f}}));
    EXPECT_EQ(axes, (std::vector<std::array<float, 3>>{{1, 0, 0}, {0, 1, 0}}));
    const auto rotations = log.calls_of(gva::EngNodeRotate);
    EXPECT_EQ(rotations[0].arg[0], kNode);
    // The order counts, as turns about different axes do not commute: 45 degrees about x first,
    // then 135 about y. The last argument differs too, 0 and then 2.
    EXPECT_EQ(rotations[0].arg[2], std::bit_cast<uint32_t>(45.0f));
    EXPECT_EQ(rotations[0].arg[3], 0u);
    EXPECT_EQ(rotations[1].arg[2], std::bit_cast<uint32_t>(135.0f));
    EXPECT_EQ(rotations[1].arg[3], 2u);
    const auto adds = log.calls_of(gva::EngWorldAddLight);
    EXPECT_EQ(adds[0].arg[0], kWorld);
    EXPECT_EQ(adds[0].arg[1], kAmbient);
    EXPECT_EQ(adds[1].arg[1], kDirectional);
    const auto set_node = log.calls_of(gva::EngObjectSetNode).at(0);
    EXPECT_EQ(set_node.arg[0], kDirectional);
    EXPECT_EQ(set_node.arg[1], kNode);

    // A second call finds both lights and touches nothing.
    log.clear();
    // 0 is also the answer of a failed creation, so the empty call list and the kept words are
    // what show that nothing was needed.
    EXPECT_EQ(create(), 0u);
    EXPECT_TRUE(called().empty());
    EXPECT_EQ(load32(kAmbientLight), kAmbient);
    EXPECT_EQ(load32(kDirectionalLight), kDirectional);
}

TEST_F(SceneLightsTest, FailuresOfEachLightAndOfTheNode) {
    // No first light: tolerated, the second is still made.
    answer[kAmbient] = 0;
    // The result depends on the second light alone; the one EngWorldAddLight is its own.
    EXPECT_EQ(create(), 1u);
    EXPECT_EQ(load32(kAmbientLight), 0u);
    EXPECT_EQ(log.count(gva::EngWorldAddLight), 1u);

    // No second light: 0.
    test_guest_clear(kAmbientLight, 8);
    answer[kAmbient] = kAmbient;
    answer[kDirectional] = 0;
    log.clear();
    EXPECT_EQ(create(), 0u);
    // The ambient light has already been added to the world by then, and it is neither removed nor
    // destroyed.
    EXPECT_EQ(called(), (Names{"EngLightCreate", "EngLightSetColor", "EngWorldAddLight", "EngLightCreate"}));

    // No node: the node-less light stays stored and nothing is released.
    test_guest_clear(kAmbientLight, 8);
    answer[kDirectional] = kDirectional;
    answer[gva::EngNodeCreate] = 0;
    log.clear();
    EXPECT_EQ(create(), 0u);
    // The word is stored before the node is asked for, so it survives the failure. The light gets
    // no colour and is not added to the world.
    EXPECT_EQ(load32(kDirectionalLight), kDirectional);
    EXPECT_EQ(called(), (Names{"EngLightCreate", "EngLightSetColor", "EngWorldAddLight", "EngLightCreate",
                               "EngNodeCreate"}));
}

TEST_F(SceneLightsTest, RemovalDetachesAndDestroysAndAlwaysClearsTheWords) {
    store32(kAmbientLight, kAmbient);
    store32(kDirectionalLight, kDirectional);
    // The word at offset 4 of a light is its node. The ambient light's is 0 from SetUp, so its
    // removal skips the two node steps.
    store32(kDirectional + 4, kNode);  // only the second light has a node
    call_guest_v(gva::RemoveSceneLights, {});
    // The node is detached, by setting 0, before it is destroyed, and the light goes last.
    EXPECT_EQ(called(), (Names{"GetTitleWorld", "EngWorldRemoveLight", "EngLightDestroy", "EngWorldRemoveLight",
                               "EngObjectSetNode", "EngNodeDestroy", "EngLightDestroy"}));
    EXPECT_EQ(log.calls_of(gva::EngObjectSetNode)[0].arg[1], 0u);
    EXPECT_EQ(log.calls_of(gva::EngNodeDestroy)[0].arg[0], kNode);
    // Index 1, as the ambient light is destroyed first.
    EXPECT_EQ(log.calls_of(gva::EngLightDestroy)[1].arg[0], kDirectional);
    EXPECT_EQ(load32(kAmbientLight), 0u);
    EXPECT_EQ(load32(kDirectionalLight), 0u);

    // Without a world nothing is removed, and the words are cleared all the same.
    answer[gva::GetTitleWorld] = 0;
    store32(kAmbientLight, kAmbient);
    store32(kDirectionalLight, kDirectional);
    log.clear();
    call_guest_v(gva::RemoveSceneLights, {});
    EXPECT_EQ(called(), Names{"GetTitleWorld"});
    EXPECT_EQ(load32(kAmbientLight), 0u);
    EXPECT_EQ(load32(kDirectionalLight), 0u);

    log.clear();
    // A light of 0 is accepted and leads to no engine call, which covers a light that was never
    // created.
    call_guest_v(gva::RemoveLight, {kWorld, 0});
    EXPECT_TRUE(called().empty());
}

// Record i starts 4848 * i bytes in, and word k is 4 * k bytes into it. The test needs no light
// fakes, so it uses the plain flow fixture.
TEST_F(FlowTest, WideRecordAccessorsReachWordKOfRecordI) {
    const struct {
        uint32_t k;
        GuestVa set, get;
    } words[] = {
        {0, gva::SetWideRecordWord0, gva::GetWideRecordWord0}, {1, gva::SetWideRecordWord1, gva::GetWideRecordWord1},
        {2, gva::SetWideRecordWord2, gva::GetWideRecordWord2}, {3, gva::SetWideRecordWord3, gva::GetWideRecordWord3},
        {4, gva::SetWideRecordWord4, gva::GetWideRecordWord4}, {5, gva::SetWideRecordWord5, gva::GetWideRecordWord5},
    };
    for (const auto& w : words) {
        for (uint32_t i : {0u, 2u, 7u}) {
            const GuestVa word = 0x369584 + 4 * w.k + 4848 * i;
            // Marks the words on either side, so that a setter writing to the wrong word or more
            // than one is noticed.
            store32(word - 4, 0xAAAA);
            store32(word + 4, 0xBBBB);
            // Differs for each pair of word and record: word 3 of record 2 gets 0x3009.
            const uint32_t value = 0x1000 * w.k + i + 7;
            call_guest_v(w.set, {i, value});
            EXPECT_EQ(load32(word), value) << w.k << " " << i;
            // The getter answers through a pointer; zeroing the target first shows that it was
            // written.
            store32(kScratch, 0);
            call_guest_v(w.get, {i, kScratch});
            EXPECT_EQ(load32(kScratch), value) << w.k << " " << i;
            // A neighbour is checked where it is itself one of the six words: word 0 has none
            // before it and word 5 none after.
            if (w.k != 0) {
                EXPECT_EQ(load32(word - 4), 0xAAAAu);
            }
            if (w.k != 5) {
                EXPECT_EQ(load32(word + 4), 0xBBBBu);
            }
        }
    }
    call_guest_v(gva::SetWideRecordWord3, {2, 7});
    // The address written out by hand, 12 for word 3 and 2 * 4848 = 9696 for record 2, as a check
    // on the formula in the loop.
    EXPECT_EQ(load32(0x369584 + 12 + 9696), 7u);
}
}  // namespace
