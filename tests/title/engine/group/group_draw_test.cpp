// The group draw as a call trace: two members over a kind-2 and a kind-1 draw list.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/engine/group/group_view_fixture.h"
#include "title/engine/upper/group/group_skinned_names.h"

GUEST_EXTERN(EngObjectGetSkeleton, 0x19E615)
GUEST_EXTERN(EngPipelineExecute, 0x1B6749)

using namespace engine_test;
using namespace group_view_test;
using namespace eng_group_view;

namespace {
constexpr GuestVa kOpenMode = 0x3B9A24, kPairWord = 0x3B9A28, kShadowsPublished = 0x3F2EF8, kMemberPublished = 0x3F2EFC;
constexpr GuestVa kRecords = kScratch + 0xA000;
constexpr GuestVa kSet1 = kRecords, kSet2 = kRecords + 0x40, kEntries1 = kRecords + 0x100, kEntries2 = kRecords + 0x200,
                  kModes = kRecords + 0x300, kBinding = kRecords + 0x400, kBound = kRecords + 0x410,
                  kModels = kRecords + 0x1000, kModelNodes = kRecords + 0x2000, kMatrix = kRecords + 0x3000;
// Callbacks: level, pre, post, and begin/end of the three modes.
constexpr GuestVa kPre = 0x1C9010, kPost = 0x1C9014, kBegin = 0x1C9020, kEnd = 0x1C9040;
constexpr uint32_t kModelA = 0, kModelB = 1, kModelC = 2, kModelD = 3, kModelE = 4;
GuestVa model(uint32_t m) { return kModels + 0x80 * m; }
GuestVa model_node(uint32_t m) { return kModelNodes + 0x100 * m; }
GuestVa mode(uint32_t k) { return kModes + 12 * k; }

class GroupDrawTest : public GroupViewTest {
protected:
    void SetUp() override {
        GroupViewTest::SetUp();
        store32(kTestGroup + kMemberCount, 2);
        for (uint32_t i = 0; i < 3; ++i) {
            const GuestVa head = member_node(i) + 144;
            store32(head, head);
            store32(head + 4, head);
        }
        store32(member(0) + kFlags, kEnabled | kCastsShadow);
        store32(member(1) + kFlags, kEnabled);
        store32(member(1) + 20, 1);  // member 1's level is refreshed
        store32(member(0) + 40, 0x600000);
        store32(member(1) + 40, 0x610000);
        for (uint32_t i = 0; i < 2; ++i) {
            store32(member(i) + 48, kPre);
            store32(member(i) + 52, kPost);
            store32(member(i) + 56, 0xC0 + i);
        }
        shadow_set({{0, 20, 0}});
        store32(kSet + kSetSlot, 2);
        store32(kTestGroup + 52, 0xB1D);
        // Bindings: one record, applied only while the group has its own dictionary.
        store32(kTestGroup + 100, 0xD1C7);
        store32(kTestGroup + 64, kBinding);
        store32(kTestGroup + 68, 1);
        store32(kBinding + 0, kBound);
        store32(kBinding + 4, 0xAAA);
        store32(kBinding + 8, 0xBBB);
        store32(kBound, 0x999);
        // Kind-2: models A (level 0) and B (level 1), shadow model D; two filled pairs of three.
        store32(kSet2 + 0, model(kModelA));
        store32(kSet2 + 4, model(kModelB));
        store32(kSet2 + 8, model(kModelD));
        store32(kTestGroup + 44, 1);
        store32(kTestGroup + 48, kEntries2);
        store32(kEntries2 + 0, 3);
        store32(kEntries2 + 4, 2);
        store32(kEntries2 + 8, kSet2);
        store32(kEntries2 + 12, kEntries2 + 16);
        store32(kEntries2 + 16, 0x1111), store32(kEntries2 + 20, member(0));
        store32(kEntries2 + 24, 0x2222), store32(kEntries2 + 28, member(1));
        // Kind-1: rigid model C at a bone matrix, shadow model E.
        store32(kSet1 + 0, model(kModelC));
        store32(kSet1 + 8, model(kModelE));
        store32(kTestGroup + 32, 1);
        store32(kTestGroup + 36, kEntries1);
        store32(kEntries1 + 0, 1);
        store32(kEntries1 + 4, 1);
        store32(kEntries1 + 8, kSet1);
        store32(kEntries1 + 12, kEntries1 + 16);
        store32(kEntries1 + 16, kMatrix), store32(kEntries1 + 20, member(0));
        for (uint32_t w = 0; w < 16; ++w) storef32(kMatrix + 4 * w, float(w + 1));
        // Modes: A and B share pipeline 0x51; C, D and E run pipeline 0x52.
        const uint32_t mode_of[5] = {0, 1, 2, 2, 2};
        for (uint32_t k = 0; k < 3; ++k) {
            store32(mode(k) + 0, k == 2 ? 0x52 : 0x51);
            store32(mode(k) + 4, kBegin + 4 * k);
            store32(mode(k) + 8, kEnd + 4 * k);
            on(kBegin + 4 * k, [this, k] { log(std::string("begin") + char('A' + k)); ret(); });
            on(kEnd + 4 * k, [this, k] { log(std::string("end") + char('A' + k)); ret(); });
        }
        for (uint32_t m = 0; m < 5; ++m) {
            store32(model(m) + 108, mode(mode_of[m]));
            if (m == kModelC || m == kModelE) store32(model(m) + 4, model_node(m));
        }
        on(kLevelFn, [this] {
            log("level:" + std::to_string(load32(cpu.esp + 8)));
            answer_eax(1);
            ret();
        });
        on(kPre, [this] {
            const uint32_t i = load32(cpu.esp + 8);
            EXPECT_EQ(load32(cpu.esp + 4), kTestGroup);
            EXPECT_EQ(load32(cpu.esp + 16), 0xC0 + i);
            log("pre:" + std::to_string(i) + name(load32(cpu.esp + 12)));
            answer_eax(i == 0 ? 1 : 0);
            ret();
        });
        on(kPost, [this] {
            log("post:" + std::to_string(load32(cpu.esp + 8)) + name(load32(cpu.esp + 12)));
            ret();
        });
        on(gva::EngObjectGetSkeleton, [] {
            answer_eax(load32(cpu.esp + 4) + 0x50);
            ret();
        });
        on(gva::EngGroupBuildBonePalette, [this] {
            EXPECT_EQ(load32(cpu.esp + 4), 0xB1Du);
            EXPECT_EQ(load32(cpu.esp + 12), load32(cpu.esp + 8) + 0x50);
            log("palette:" + std::to_string(load32(cpu.esp + 16)));
            answer_eax(load32(cpu.esp + 16));
            ret();
        });
        on(gva::EngPipelineExecute, [this] {
            const GuestVa m = load32(cpu.esp + 8), member_va = load32(kMemberPublished);
            EXPECT_EQ(load32(cpu.esp + 12), 1u);
            EXPECT_EQ(load32(cpu.esp + 4), load32(load32(m + 108)));
            EXPECT_EQ(load32(kOpenMode), load32(m + 108));
            EXPECT_EQ(load32(kShadowsPublished), member_va + 60);
            EXPECT_EQ(load32(kBound), bound_while_drawn);
            const uint32_t i = (member_va - member(0)) / 252;
            std::string entry = "run" + name(m) + ":" + std::to_string(i);
            if (m == model(kModelA) || m == model(kModelB) || m == model(kModelD)) {
                EXPECT_EQ(load32(m + 4), load32(member_va + kNode));  // on the member's node while drawn
                entry += " pair " + std::to_string(load32(kPairWord) & 0xF);
            } else {
                EXPECT_EQ(loadf32(load32(m + 4) + 80 + 60), 16.0f);  // the pair's matrix over its world
                EXPECT_EQ(load8(m + 3) & 1, 1);
            }
            log(entry);
            answer_eax(1);
            ret();
        });
    }
    void log(const std::string& s) { trace.push_back(s); }
    static std::string name(GuestVa m) { return std::string(1, char('A' + (m - kModels) / 0x80)); }

    std::vector<std::string> trace;
    uint32_t bound_while_drawn = 0xAAA;
};

TEST_F(GroupDrawTest, DrawsTheFourPassesInOrder) {
    // The kind-2 entry's third pair is unfilled (zero): read, it would name a "member" at address
    // 0 whose own code at 228 is set here.
    store32(228, 0x10);
    EXPECT_EQ(call_guest(gva::EngGroupRender, {kTestGroup}), kTestGroup);
    const std::vector<std::string> expected = {
        "level:1",
        "palette:6291456", "palette:6356992",                              // both members visible
        "pre:0A", "beginA", "runA:0 pair 1", "post:0A",                      // kind-2 model pass
        "pre:1B", "runB:1 pair 2",                                          // same pipeline: no switch
        "pre:0C", "endB", "beginC", "runC:0", "post:0C",                    // kind-1 model pass
        "runD:0 pair 1",                                                    // kind-2 shadows: member 0 only
        "runE:0",                                                           // kind-1 shadows
        "endC",
    };
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(load32(kOpenMode), 0u);
    EXPECT_EQ(load32(kBound), 0xBBBu);
    EXPECT_EQ(load32(member(1) + kLevel), 1u);
    for (uint32_t m : {kModelA, kModelB, kModelD}) EXPECT_EQ(load32(model(m) + 4), 0u);  // detached again
    EXPECT_EQ(load32(member_node(0) + 144), member_node(0) + 144);
}

TEST_F(GroupDrawTest, SkipsWhatIsNotThere) {
    store32(kTestGroup + 100, 0);                    // no dictionary: bindings untouched
    bound_while_drawn = 0x999;
    store32(member(1) + kFlags, kVisible);           // disabled: keeps its bit, no palette
    storef32(member(0) + kCentre, 50.0f);            // member 0 out of view ...
    store32(kTestGroup + kShadowSet, 0);            // ... and no shadow set: nothing of it drawn
    store32(kEntries2 + 4, 3);                       // a third pair names member 1 at level 1
    store32(kEntries2 + 32, 0x3333), store32(kEntries2 + 36, member(1));
    store32(member(1) + kOwnCode, 0x10);
    EXPECT_EQ(call_guest(gva::EngGroupRender, {kTestGroup}), kTestGroup);
    // Member 1 keeps level 0 (no refresh while disabled); the model passes look only at its own code.
    const std::vector<std::string> expected = {"pre:1A", "beginA", "runA:1 pair 2", "pre:1A", "runA:1 pair 3", "endA"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(load32(kBound), 0x999u);
    EXPECT_EQ(load32(member(1) + kFlags), kVisible);
}

TEST_F(GroupDrawTest, RootPoseDrawsRigidModelsAtTheMemberRoot) {
    // Member 0's root node carries the modelling matrix; member 1 is out of view.
    store32(member_node(0) + 160, member_node(2));
    for (uint32_t w = 0; w < 16; ++w) storef32(member_node(2) + 16 + 4 * w, float(w + 1));
    store32(kEntries1 + 0, 2);
    store32(kEntries1 + 4, 2);
    store32(kEntries1 + 24, kMatrix), store32(kEntries1 + 28, member(1));
    sphere(1, 50, 0, 0, 1);
    bound_while_drawn = 0x999;  // bindings are not touched by the root-pose draw
    for (uint32_t w = 0; w < 16; ++w) storef32(kMatrix + 4 * w, 0.0f);  // the bone matrix is not used
    EXPECT_EQ(call_guest(gva::EngGroupRenderRootPose, {kTestGroup}), kTestGroup);
    const std::vector<std::string> expected = {"pre:0C", "beginC", "runC:0", "post:0C", "pre:1C", "runE:0", "endC"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(load32(kBound), 0x999u);
}
}  // namespace
