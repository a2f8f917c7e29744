// The set-up camera's preset selector and variant chooser through every rule kind, and the two
// handlers of the camera-handler table.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/camera/camera_fixture.h"
#include "title/camera/presets/presets_names.h"

// Checks the guest routines that choose a set-up camera preset by comparing the whole of record 5
// after a guest call with the same record after a direct apply_preset. Both sides start from the
// same scribbled contents, so a word that one side writes and the other leaves alone shows as a
// difference. The variant chooser is checked apart from the selector, with RandomBelow replaced so
// that its argument and answer are known. Of the table's two handlers, one gives the same preset
// for the kinds tried, and the other fills a fixed path or prints a line and leaves the record
// alone.
GUEST_EXTERN(RandomBelow, 0x0710C0)

namespace {
using namespace camera_test;
using namespace guest::presets;

class CameraPresetSelectorTest : public CameraRecordsTest {
protected:
    // Record 5 after preset p (-1: as scribbled), and after the selector.
    static std::vector<uint32_t> after_preset(int32_t p) {
        // The seed must match the one in after_selector: words a preset leaves alone keep the
        // scribble, and two different scribbles would compare unequal. With p at -1 the scribble
        // itself is the expected result.
        scribble_record(5, 9);
        if (p >= 0) {
            guest::HostRoutine rt;
            apply_preset(rt, static_cast<Preset>(p), 5, 0xFE130000);
        }
        return record_words(5);
    }
    static std::vector<uint32_t> after_selector(int32_t setup, int32_t variant) {
        scribble_record(5, 9);
        call_guest_v(gva::SetUpSetupEndShot, {static_cast<uint32_t>(setup), 5, static_cast<uint32_t>(variant)});
        return record_words(5);
    }
};

TEST_F(CameraPresetSelectorTest, EveryRuleThroughTheVariantsItTells) {
    // Set-up ids 1 to 20 take rules 1 to 20; variants -1, 0, 1, 2, 3, 4 (-1 for nothing).
    const int32_t want[20][6] = {
        {k1D, kX2, k1B, k1C, k1D, k1D},         {k2C, kX16, k2A, k2D, k2C, k2C},
        {k3A, kX11, k3B, k3A, k3A, k3A},        {k1A, k1A, k1A, k1A, k1A, k1A},
        {k4C, kX6, k4A, k4B, k4C, k4C},         {k5C, kX10, k5A, k5D, k5C, k5C},
        {k8D, k8B, k8A, k8C, k8D, k8D},         {kX4, kX3, k7B, k7C, k7D, kX4},
        {k9D, kX5, k9B, k9C, k9D, k9D},         {k10A, kX15, k10B, k10A, k10A, k10A},
        {k11C, kX1, k11A, k11B, k11C, k11C},    {k12C, kX13, k12A, k12B, k12C, k12C},
        {k13B, kX14, k13A, k13B, k13B, k13B},   {k14C, kX7, k14B, k14A, k14C, k14C},
        {kX9, kX8, k15C, k15B, k15A, kX9},      {k6C, kX12, k6A, k6B, k6C, k6C},
        {k2C, kX16, kX17, k2B, k2D, k2C},       {-1, k17C, k17A, k17B, -1, -1},
        {-1, k12A, k12B, k16C, -1, -1},         {k6A, k6A, k6A, k6A, k6A, k6A}};
    // Column v of the table belongs to variant v - 1: variant 0 of rule 18 is column 1, k17C,
    // while its variant 3 is column 4, -1, where the record has to stay as scribbled.
    const int32_t variants[6] = {-1, 0, 1, 2, 3, 4};
    for (int32_t rule = 1; rule <= 20; ++rule)
        for (uint32_t v = 0; v < 6; ++v)
            EXPECT_EQ(after_selector(rule, variants[v]), after_preset(want[rule - 1][v]))
                << "rule " << rule << " variant " << variants[v];
    // The other set-ups go round the rules again; the same call twice leaves the same record.
    EXPECT_EQ(after_selector(21, 1), after_preset(k1B));
    // Set-up 26 takes rule (26 - 1) % 20 + 1 = 6, and variant 2 of that row is k5D.
    EXPECT_EQ(after_selector(26, 2), after_preset(k5D));
    // Set-up 44 takes rule 4, whose row holds k1A throughout, so the negative variant makes no
    // difference.
    EXPECT_EQ(after_selector(44, -3), after_preset(k1A));
    call_guest_v(gva::SetUpSetupEndShot, {26, 5, 2});
    EXPECT_EQ(record_words(5), after_preset(k5D));
}

TEST_F(CameraPresetSelectorTest, SetUpsOutsideTheTablePlayTheCentreLineShotAndDrawNothing) {
    unsigned draws = 0;
    std::vector<uint32_t> asked;
    ScopedFake random(gva::RandomBelow, [&] {
        ++draws;
        // On entry esp points at the return address, so the first argument, the bound, lies one
        // word above it.
        asked.push_back(load32(cpu.esp + 4));
        // The bound less one is the largest answer in range, and it changes with the count, which
        // shows that the chooser passes the answer on.
        answer_eax(load32(cpu.esp + 4) - 1);
        ret();
    });
    for (const int32_t setup : {0, -1, 45, 1000})
        for (const int32_t variant : {0, 2, -7}) {
            EXPECT_EQ(after_selector(setup, variant), after_preset(k6A)) << setup;
            EXPECT_EQ(call_guest(gva::PickSetupShotVariant, {static_cast<uint32_t>(setup)}), 0u);
        }
    EXPECT_EQ(draws, 0u);
    // Inside: RandomBelow of the set-up's count, its answer passed on.
    const uint32_t counts[20] = {4, 4, 3, 1, 4, 4, 3, 4, 5, 4, 3, 4, 4, 3, 4, 4, 5, 5, 3, 3};
    for (uint32_t setup = 1; setup <= 44; ++setup) {
        asked.clear();
        // Set-up 24 uses counts[23 % 20] = 1: RandomBelow is still asked, with 1, and the answer
        // is 0.
        EXPECT_EQ(call_guest(gva::PickSetupShotVariant, {setup}), counts[(setup - 1) % 20] - 1) << setup;
        EXPECT_EQ(asked, (std::vector<uint32_t>{counts[(setup - 1) % 20]})) << setup;
    }
}

// As each pair leaves the same record, comparing records cannot tell a forwarder from its target;
// row 19 of the rule table lists the targets, k12A and k12B.
TEST_F(CameraPresetSelectorTest, TheForwardersFillAsTheirTargets) {
    EXPECT_EQ(after_preset(k16A), after_preset(k12A));
    EXPECT_EQ(after_preset(k16B), after_preset(k12B));
}

TEST_F(CameraPresetSelectorTest, TheHandlerTablesTwoPresets) {
    for (const int32_t kind : {0, -5, 7, 34})
        EXPECT_EQ((scribble_record(5, 9), call_guest_v(gva::CameraPresetHandler1A, {static_cast<uint32_t>(kind), 5}),
                   record_words(5)),
                  after_preset(k1A))
            << kind;

    std::vector<std::string> printed;
    ScopedFake print(gva::CrtPrintf, [&] {
        std::string s;
        // Copies the format string alone, up to its zero byte; further arguments are not expanded.
        for (GuestVa a = load32(cpu.esp + 4); load8(a) != 0; ++a) s += static_cast<char>(load8(a));
        printed.push_back(s);
        answer_eax(static_cast<uint32_t>(s.size()));
        ret();
    });
    for (const int32_t kind : {0, 34, 2, -1}) {
        printed.clear();
        scribble_record(5, 9);
        const std::vector<uint32_t> before = record_words(5);
        call_guest_v(gva::CameraPresetByKind, {static_cast<uint32_t>(kind), 5});
        EXPECT_EQ(record_words(5), before) << kind;
        // This has to stop the test on failure, because the next lines index printed[0].
        ASSERT_EQ(printed.size(), 1u) << kind;
        EXPECT_EQ(printed[0].back(), '\n');
        EXPECT_EQ(printed[0].find('\n'), printed[0].size() - 1);
    }
    printed.clear();
    const Vec3f eye[10] = {{50, 10, 50}, {50, 20, 50}, {50, 40, 50}, {50, 50, 50}, {50, 60, 50},
                           {50, 60, 50}, {50, 60, 50}, {50, 60, 50}, {50, 60, 50}, {50, 60, 50}};
    const Vec3f look[10] = {{1800, 10, 972}, {1620, 10, 864}, {1440, 10, 756}, {1260, 10, 648}, {1080, 10, 540},
                            {900, 10, 540},  {900, 10, 540},  {900, 10, 540},  {900, 10, 540},  {900, 10, 540}};
    // These kinds share one path: the eye rises from 10 to 60 and stands still from point 4 on,
    // the look-at point from point 5 on.
    for (const uint32_t kind : {1u, 3u, 33u}) {
        scribble_record(5, 9);
        call_guest_v(gva::CameraPresetByKind, {kind, 5});
        const std::vector<uint32_t> once = record_words(5);
        EXPECT_EQ(load_s32(record(5) + camera_record::kPointCount), 10);
        EXPECT_EQ(load_s32(record(5) + camera_record::kStepFrames), 60);
        EXPECT_EQ(load_s32(record(5) + camera_record::kKind), 1);
        for (uint32_t j = 0; j < 10; ++j) {
            EXPECT_EQ(load_vec(point1(5, j)), eye[j]) << j;
            EXPECT_EQ(load_vec(point2(5, j)), look[j]) << j;
        }
        // Filling over the filled record, with no scribble between, must give the same words.
        call_guest_v(gva::CameraPresetByKind, {kind, 5});
        EXPECT_EQ(record_words(5), once);
    }
    EXPECT_TRUE(printed.empty());
}
}  // namespace
