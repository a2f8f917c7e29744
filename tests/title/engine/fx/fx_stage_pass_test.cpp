/*
 * Runs the guest's stage-pass mesh draw against a hand-built binding, definition and record array
 * in guest memory, and compares the device calls that the fixture logs as text lines. Each test
 * picks the texture and record counts or the material's alpha, draws once, and checks values and
 * order. The pass has to undo its own texture and stage settings afterwards, so the expected logs
 * cover the clean-up as well as the draw.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/title/engine/fx/fx_draw_fixture.h"

using namespace fx_draw_test;
using Lines = std::vector<std::string>;

namespace {
constexpr GuestVa kBinding = 0x00680000, kDefinition = 0x00681000, kRecords = 0x00682000;

class FxStagePassTest : public FxDrawTest {
protected:
    void SetUp() override {
        FxDrawTest::SetUp();
        // The clear spans all three addresses, up to 0x00684000, so both counts start at zero and
        // a test that calls neither textures() nor records() gets an empty pass.
        test_guest_clear(kBinding, 0x4000);
        store32(kBinding + 0x30, kDefinition);
        store32(kDefinition + 48 + 4, kRecords);
        store32(kDefinition + 48 + 8, 0x302);
        store32(kDefinition + 48 + 12, 0x303);
        store32(kDefinition + 48 + 16, 0xFF112233);
        for (uint32_t s = 0; s < 4; ++s) store32(0x33427C + 4 * s, 0x10 + s);
        mat = material();
        store8(mat + 7, 0x80);
        mesh = add_mesh(mat, 0, 4);
    }
    void textures(uint32_t n) {
        store32(kBinding + 4, n);
        for (uint32_t i = 0; i < n; ++i) store32(kBinding + 8 + 4 * i, 0xA00 + i);
    }
    // Record i: word at offset o holds 0x100 i + o (never 1).
    void records(uint32_t n) {
        // Stage 2's word at offset 0x10 becomes 0x1210, for example. No word equals 1, the value
        // that switches a stage off at that offset, so a test disables a stage by storing 1
        // itself.
        store32(kDefinition + 48, n);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t o = 0; o < 0x48; o += 4) store32(kRecords + 136 * i + o, 0x100 * i + o + 0x1000);
    }
    void pass() { run(gva::EngStagePassDrawMesh, {0x7000, kBlock, mesh, 0x84, kBinding}); }
    static Lines resets() {
        Lines out;
        for (int s = 0; s < 4; ++s) {
            out.push_back("ss " + std::to_string(s) + ".12=1");
            out.push_back("ss " + std::to_string(s) + ".20=1");
        }
        // The second pair follows only after all four stages have had the first, and the full-log
        // comparison depends on that order.
        for (int s = 0; s < 4; ++s) {
            out.push_back("ss " + std::to_string(s) + ".21=0");
            out.push_back("ss " + std::to_string(s) + ".28=0");
        }
        return out;
    }
    GuestVa mat = 0, mesh = 0;
};

TEST_F(FxStagePassTest, EmptyPassSetsOnlyItsOwnStates) {
    pass();
    Lines expected{"rs 130=FF112233", "rs 59=1", "rs 60=1", "rs 62=302", "rs 63=303", "ps 66", "vs 55", "draw 5/6/7000"};
    for (const std::string& r : resets()) expected.push_back(r);
    EXPECT_EQ(calls, expected);
}

TEST_F(FxStagePassTest, OpaqueMaterialSwitchesBlendingOffOnly) {
    store8(mat + 7, 0xFF);
    pass();
    EXPECT_EQ(only("rs "), (Lines{"rs 130=FF112233", "rs 59=0", "rs 60=0"}));
}

TEST_F(FxStagePassTest, TexturesAndRecordsByStage) {
    textures(2);
    records(3);
    store32(kRecords + 136 * 1 + 0x10, 1);  // stage 1's alpha operation off: skipped
    store8(kBinding + 0x28 + 2, 9);
    pass();
    EXPECT_EQ(only("stagetex"), (Lines{"stagetex A00@0", "stagetex A01@1", "stagetex 0@0", "stagetex 0@1"}));
    for (uint32_t stage : {0u, 2u}) {
        const uint32_t base = 0x1000 + 0x100 * stage;
        Lines states;
        for (auto [state, off] : std::vector<std::pair<int, uint32_t>>{
                 {29, 0x44}, {10, 0x28}, {11, 0x2C}, {22, 0x30}, {23, 0x34}, {25, 0x3C}, {24, 0x38}, {16, 0x10},
                 {17, 0x14}, {18, 0x18}, {19, 0x1C}, {12, 0x00}, {13, 0x04}, {14, 0x08}, {15, 0x0C}, {20, 0x20},
                 {21, 0x24}, {28, 0x40}}) {
            char b[40];
            std::snprintf(b, sizeof b, "ss %u.%d=%X", stage, state, base + off);
            states.push_back(b);
        }
        // Keeps the first 18 lines, one per record word, since the same stage's resets come later
        // in the log.
        Lines got;
        for (const std::string& c : only("ss " + std::to_string(stage) + "."))
            if (got.size() < states.size()) got.push_back(c);
        EXPECT_EQ(got, states) << stage;
    }
    EXPECT_EQ(only("ss 1.").size(), 4u);  // the resets only
    EXPECT_EQ(only("transform"), (Lines{"transform 10", "transform 12"}));
}

TEST_F(FxStagePassTest, AtMostFourStagesAreAppliedBoundAndReset) {
    textures(6);
    records(6);
    pass();
    // Six textures were offered; four are bound and the same four unbound, which makes 8.
    EXPECT_EQ(only("stagetex").size(), 8u);
    EXPECT_EQ(only("transform").size(), 4u);
    EXPECT_TRUE(only("ss 4.").empty());
    EXPECT_TRUE(only("ss 5.").empty());
}
}  // namespace
