#include <set>
#include <vector>

#include "tests/title/flow/flow_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/view/eng_view.h"
#include "title/flow/flow_names.h"

namespace {
constexpr GuestVa kWidth = 0x3B3F64, kHeight = 0x3B3F68;

struct Mode {
    uint32_t width, height, third, flags;
};
const Mode kPreferred0 = {640, 480, 1, 0x3};
const Mode kPreferred1 = {720, 480, 1, 0x1};
const Mode kOther = {800, 600, 1, 0xF};

// A graphics driver offering `modes`; descriptions of `unreadable` cannot be read and modes
// in `failing` cannot be set.
class VideoModeTest : public FlowTest {
protected:
    std::vector<Mode> modes;
    std::set<uint32_t> unreadable, failing;
    int32_t count_override = -2;  // -2: the number of modes
    uint32_t current = 0;
    CallLog log;

    void SetUp() override {
        FlowTest::SetUp();
        put_mode(0x249374, kPreferred0);
        put_mode(0x249384, kPreferred1);
        store32(kWidth, 111);
        store32(kHeight, 222);
        log.fake(gva::EngGetVideoModeCount, [this](const CallLog::Call&) {
            return static_cast<uint32_t>(count_override != -2 ? count_override : static_cast<int32_t>(modes.size()));
        });
        log.fake(gva::EngGetCurrentVideoMode, [this](const CallLog::Call&) { return current; });
        log.fake(gva::EngGetVideoModeInfo, [this](const CallLog::Call& c) -> uint32_t {
            if (c.arg[1] >= modes.size() || unreadable.count(c.arg[1])) return 0;
            put_mode(c.arg[0], modes[c.arg[1]]);
            return c.arg[0];
        });
        log.fake(gva::EngSetVideoMode, [this](const CallLog::Call& c) { return failing.count(c.arg[0]) ? 0u : 1u; });
    }
    static void put_mode(GuestVa va, const Mode& m) {
        store32(va, m.width);
        store32(va + 4, m.height);
        store32(va + 8, m.third);
        store32(va + 12, m.flags);
    }
    std::vector<uint32_t> modes_set() const {
        std::vector<uint32_t> v;
        for (const auto& c : log.calls_of(gva::EngSetVideoMode)) v.push_back(c.arg[0]);
        return v;
    }
};

TEST_F(VideoModeTest, PreferredSearchTakesRecordZeroFirstAndTheLowestIndexThatCanBeSet) {
    const Mode wide_flags = {640, 480, 1, 0x7};   // more flags than the mask: matches record 0
    const Mode short_flags = {640, 480, 1, 0x2};  // lacks a bit of record 0's mask
    const Mode third_differs = {640, 480, 2, 0x3};
    const struct Case {
        const char* what;
        std::vector<Mode> modes;
        std::set<uint32_t> unreadable, failing;
        int32_t count;
        uint32_t current;
        std::vector<uint32_t> expect_set;
        uint32_t width, height;
    } cases[] = {
        {"record 0 searched over all modes first", {kOther, kOther, kPreferred1, kOther, kOther, kPreferred0},
         {}, {}, -2, 0, {5}, 640, 480},
        {"lowest index", {kOther, kPreferred0, kOther, kPreferred0}, {}, {}, -2, 0, {1}, 640, 480},
        {"a failing set is skipped", {kOther, kPreferred0, kOther, kPreferred0}, {}, {1}, -2, 0, {1, 3}, 640, 480},
        {"record 1 when record 0 cannot be set", {kPreferred0, kPreferred1}, {}, {0}, -2, 0, {0, 1}, 720, 480},
        {"flag superset matches", {short_flags, third_differs, wide_flags}, {}, {}, -2, 0, {2}, 640, 480},
        {"unreadable modes are skipped", {kPreferred0, kPreferred1}, {0}, {}, -2, 0, {1}, 720, 480},
        {"no match: the starting mode again", {kOther, short_flags}, {}, {}, -2, 0, {0}, 800, 600},
        {"starting mode fails too: size kept", {kOther}, {}, {0}, -2, 0, {0}, 111, 222},
        {"count 0 tries nothing", {kPreferred0, kOther}, {}, {}, 0, 1, {1}, 800, 600},
        {"count -1 tries nothing", {kPreferred0, kOther}, {}, {}, -1, 1, {1}, 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modes = c.modes;
        unreadable = c.unreadable;
        failing = c.failing;
        count_override = c.count;
        current = c.current;
        store32(kWidth, 111);
        store32(kHeight, 222);
        log.clear();
        call_guest(gva::SelectPreferredVideoMode, {});
        EXPECT_EQ(modes_set(), c.expect_set);
        EXPECT_EQ(load32(kWidth), c.width);
        EXPECT_EQ(load32(kHeight), c.height);
        if (c.count == 0 || c.count == -1) {
            EXPECT_EQ(log.count(gva::EngGetVideoModeInfo), 1u);  // the current mode's
        }
    }
}

TEST_F(VideoModeTest, SetVideoModeWritesTheSizeOnlyWhenTheModeIsSet) {
    modes = {kOther, kPreferred1};
    failing = {1};
    unreadable = {0};
    EXPECT_EQ(call_guest(gva::SetVideoMode, {0}), 0u);  // unreadable: not even tried
    EXPECT_TRUE(modes_set().empty());
    EXPECT_EQ(call_guest(gva::SetVideoMode, {1}), 0u);
    EXPECT_EQ(load32(kWidth), 111u);
    failing.clear();
    EXPECT_EQ(call_guest(gva::SetVideoMode, {1}), 1u);
    EXPECT_EQ(load32(kWidth), 720u);
    EXPECT_EQ(load32(kHeight), 480u);
}

TEST_F(VideoModeTest, RefreshAndCheckReadTheCurrentMode) {
    modes = {kOther, kPreferred1};
    current = 1;
    EXPECT_EQ(call_guest(gva::RefreshDisplaySize, {0x2B78DC}), 1u);
    EXPECT_EQ(load32(kWidth), 720u);
    EXPECT_EQ(call_guest(gva::CheckCurrentVideoMode, {kScratch}), 1u);
    EXPECT_EQ(call_guest(gva::CheckCurrentVideoMode, {0}), 0u);
    EXPECT_EQ(load32(kScratch), 0u);  // the description is not handed back

    // An unreadable current mode: the display block keeps its size.
    current = 0xFFFFFFFF;
    store32(kWidth, 111);
    EXPECT_EQ(call_guest(gva::RefreshDisplaySize, {0}), 1u);
    EXPECT_EQ(load32(kWidth), 111u);
    EXPECT_EQ(load32(kHeight), 480u);
    EXPECT_EQ(call_guest(gva::CheckCurrentVideoMode, {1}), 0u);
}

TEST_F(VideoModeTest, ShowViewSurfacePassesTheViewWithTwoZeros) {
    log.fake(gva::EngViewShow, [](const CallLog::Call& c) { return c.arg[0]; });
    EXPECT_EQ(call_guest(gva::ShowViewSurface, {0x1234}), 0x1234u);
    const auto call = log.calls_of(gva::EngViewShow).at(0);
    EXPECT_EQ(call.arg[1], 0u);
    EXPECT_EQ(call.arg[2], 0u);
}
}  // namespace
