// The frame's passes over the render lists as recorded traces: render-state gets and sets, culls
// ("cull N" for a visible model, "hide N" for one outside the view), renders and the calls of
// their neighbours, in order.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/title/screens/scene_fixture.h"
#include "title/camera/camera_names.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/geometry_names.h"
#include "title/files/loader_names.h"
#include "title/screens/scene_names.h"

GUEST_EXTERN(DrawPanelBatch, 0x154766)

using namespace scene;

namespace {
constexpr GuestVa kView = 0x00580000, kLists = 0x00590000;
constexpr GuestVa kGetGameFlags = 0x098050, kPointFieldDraw = 0x070517, kUpdateNetRipple = 0x0FE4BB,
                  kStage = 0x154662, kIm3DTransform = 0x1B0CB0, kIm3DRender = 0x1B0F53, kIm3DEnd = 0x1B0D74;
using Trace = std::vector<std::string>;

struct Entry {
    int model;  // its number, -1: model word 0
    uint32_t kind = 0, translucent = 0;
};

class RenderPasses : public SceneTest {
protected:
    uint32_t flags = kFlagScene | kFlagLists;
    GuestVa camera = kView;
    std::set<int> hidden;  // models outside the view
    GuestVa next_list = kLists;

    void SetUp() override {
        SceneTest::SetUp();
        for (int i = 0; i < 8; ++i) model();
        log.fake(gva::GetCurrentCamera, [this](const CallLog::Call&) { return camera; });
        log.fake(kGetGameFlags, [this](const CallLog::Call&) { return flags; });
        log.fake(gva::EngModelGetWorldBoundingSphere, [](const CallLog::Call& c) { return c.arg[0] + 44; });
        log.fake(gva::EngViewTestSphere, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], camera);
            const int n = number_of(c.arg[1] - 44);
            trace.push_back((hidden.count(n) ? "hide " : "cull ") + std::to_string(n));
            return hidden.count(n) ? 0u : 2u;
        });
        traced(kStage, "stage", 0, 3);
        traced(kPointFieldDraw, "points");
        traced(gva::ClearSortedDrawList, "sort-clear");
        traced(gva::DrawSortedDrawList, "sort-draw");
        log.fake(gva::AddToSortedDrawList, [this](const CallLog::Call& c) {
            trace.push_back("sort-add " + std::to_string(number_of(c.arg[0])));
            return 0u;
        });
        log.fake(kUpdateNetRipple, [this](const CallLog::Call& c) {
            trace.push_back("ripple " + std::to_string(number_of(c.arg[0])));
            return 0u;
        });
        log.fake(gva::UpdateUvScroll, [this](const CallLog::Call& c) {
            trace.push_back("uv " + std::to_string(number_of(c.arg[0])) + " " + std::to_string(c.arg[1]));
            return 0u;
        });
    }
    void put_list(GuestVa list, const std::vector<Entry>& entries) {
        store32(list, next_list);
        store32(list + 4, static_cast<uint32_t>(entries.size()));
        for (const Entry& e : entries) {
            store32(next_list + kEntryKind, e.kind);
            store32(next_list + kEntryModel, e.model < 0 ? 0 : models[e.model]);
            store32(next_list + kEntryTranslucent, e.translucent);
            next_list += kEntryBytes;
        }
    }
    Trace run(GuestVa pass, std::initializer_list<uint32_t> args = {}) {
        trace.clear();
        call_guest(pass, args);
        return trace;
    }
};

// A: no camera, nothing; state 20 saved, 1, put back; the single models without culling; lists
// 0x3B6A64 and the opaque general models under state 8 = 1.
TEST_F(RenderPasses, PassA) {
    camera = 0;
    EXPECT_EQ(run(gva::RenderListsPassA), Trace{});
    camera = kView;
    states[20] = 7;
    flags = kFlagScene | kFlagBackdrop;
    store32(kSingleModelB, models[1]);
    put_list(kList64, {{0}, {-1}, {2}});
    EXPECT_EQ(run(gva::RenderListsPassA), (Trace{"get 20", "set 20=1", "set 8=0", "render 1", "set 20=7"}));
    EXPECT_EQ(states[20], 7u);

    flags = kFlagScene | kFlagLists;
    hidden = {2};
    put_list(kList6C, {{3, 0, 1}, {-1}, {4, 13}, {5, 12}, {6, 0}});
    EXPECT_EQ(run(gva::RenderListsPassA),
              (Trace{"get 20", "set 20=1", "set 8=0", "cull 0", "render 0", "hide 2", "set 8=1", "cull 5", "render 5",
                     "cull 6", "render 6", "set 8=0", "set 20=7"}));
}

// B: the translucent general models but kind 13; kind 13 under states 10/11 = 5/6, put back;
// list 0x3B6A5C with the texture scroll of each visible model under state 8 = 0.
TEST_F(RenderPasses, PassB) {
    states[10] = 3, states[11] = 4;
    put_list(kList6C, {{0, 0, 1}, {1, 13, 1}, {2, 0, 0}, {3, 13, 0}});
    put_list(kList5C, {{4}, {5}, {-1}, {6}});
    hidden = {5};
    EXPECT_EQ(run(gva::RenderListsPassB),
              (Trace{"set 8=1", "cull 0", "render 0", "get 10", "get 11", "set 10=5", "set 11=6", "cull 1", "render 1",
                     "cull 3", "render 3", "set 10=3", "set 11=4", "set 8=0", "cull 4", "uv 4 0", "render 4", "hide 5",
                     "cull 6", "uv 6 3", "render 6", "set 8=1"}));
}

// C: lists 0x3B6A2C, 0x3B6A34; the kind-6 then kind-7 sweeps with the six stage settings and the
// bias around each render; the point field (0x3B6A34 there); 0x3B6A3C, 0x3B6A54; the panels.
TEST_F(RenderPasses, PassC) {
    store32(kMipBiasKind6, 0x11), store32(kMipBiasKind7, 0x22);
    states[10] = 1, states[11] = 2;
    put_list(kList2C, {{0}});
    put_list(kList34, {{1}});
    put_list(kList44, {{2, 7}, {3, 6}, {4, 6}});
    put_list(kList3C, {{5}});
    put_list(kList54, {{6}});
    hidden = {4};
    const Trace stages = {"call stage 0 12 4", "call stage 0 14 0", "call stage 0 15 2",
                          "call stage 0 16 4", "call stage 0 18 0", "call stage 0 19 2"};
    Trace want = {"set 8=0", "cull 0", "render 0", "cull 1", "render 1"};
    for (const int kind : {6, 7}) {
        want.insert(want.end(), {"get 10", "get 11", "set 10=5", "set 11=6"});
        want.insert(want.end(), stages.begin(), stages.end());
        const std::string bias = kind == 6 ? "17" : "34";
        if (kind == 6)
            want.insert(want.end(), {"cull 3", "call stage 0 6 " + bias, "render 3", "call stage 0 6 0", "hide 4"});
        else
            want.insert(want.end(), {"cull 2", "call stage 0 6 " + bias, "render 2", "call stage 0 6 0"});
        want.insert(want.end(), {"set 10=1", "set 11=2"});
    }
    want.insert(want.end(), {"call points", "cull 5", "render 5", "cull 6", "render 6"});
    EXPECT_EQ(run(gva::RenderListsPassC), want);

    flags = kFlagScene | kFlagLists | kFlagPanels;
    traced(gva::DrawPanelBatch, "panels");
    store32(kList34, 0), store32(kList44, 0);
    EXPECT_EQ(run(gva::RenderListsPassC),
              (Trace{"set 8=0", "cull 0", "render 0", "cull 5", "render 5", "cull 6", "render 6", "call panels"}));
}

// D: every entry's vertices animated before its cull; the visible translucent ones to the sorted
// list, a culled one never; one draw of the sorted list.
TEST_F(RenderPasses, PassD) {
    put_list(kList4C, {{0, 0, 1}, {1, 0, 0}, {2, 0, 1}});
    hidden = {2};
    EXPECT_EQ(run(gva::RenderListsPassD), (Trace{"set 8=1", "call sort-clear", "ripple 0", "cull 0", "sort-add 0",
                                                 "ripple 1", "cull 1", "render 1", "ripple 2", "hide 2",
                                                 "call sort-draw"}));
}

// The scene flag alone: A draws nothing from its lists, B, C and D still run theirs; neither
// bit of 0x10000040: they return at once. The capture pass with no view sets state 8 only.
TEST_F(RenderPasses, GameFlagsGateThePasses) {
    put_list(kList64, {{0}});
    put_list(kList6C, {{1, 0, 1}});
    put_list(kList2C, {{2}});
    put_list(kList4C, {{3}});
    flags = kFlagScene;
    EXPECT_EQ(run(gva::RenderListsPassA), (Trace{"get 20", "set 20=1", "set 8=0", "set 20=0"}));
    EXPECT_EQ(run(gva::RenderListsPassB), (Trace{"set 8=1", "cull 1", "render 1", "get 10", "get 11", "set 10=5",
                                                 "set 11=6", "set 10=0", "set 11=0"}));
    EXPECT_EQ(run(gva::RenderListsPassC), (Trace{"set 8=0", "cull 2", "render 2"}));
    EXPECT_EQ(run(gva::RenderListsPassD),
              (Trace{"set 8=1", "call sort-clear", "ripple 3", "cull 3", "render 3", "call sort-draw"}));
    flags = kFlagBackdrop | kFlagPanels;
    for (const GuestVa pass : {gva::RenderListsPassB, gva::RenderListsPassC, gva::RenderListsPassD})
        EXPECT_EQ(run(pass), Trace{});

    states[20] = 9;
    EXPECT_EQ(run(gva::RenderCaptureListsPass, {0}), (Trace{"set 8=1"}));
    camera = 0x00581000;  // the capture view the culls must see
    put_list(kList3C, {{4}});
    store32(kMipBiasKind7, 5);
    EXPECT_EQ(run(gva::RenderCaptureListsPass, {camera}),
              (Trace{"get 20", "set 20=1", "set 8=0", "cull 2", "render 2", "cull 4", "call stage 0 6 5", "render 4",
                     "call stage 0 6 0", "set 20=9", "set 8=1"}));
}

// The panel batch: flags 11 or 27 by the panel flag word, nothing without the texture, state 1
// the texture's surface and then 0, the primitive drawn only when the transform answers.
TEST_F(RenderPasses, DrawPanelBatch) {
    uint32_t transform_answer = 1;
    traced(kIm3DTransform, "transform", [&](const CallLog::Call&) { return transform_answer; }, 4);
    traced(kIm3DRender, "primitive", 0, 1);
    traced(kIm3DEnd, "end");
    EXPECT_EQ(run(gva::DrawPanelBatch), Trace{});
    const GuestVa texture = kLists + 0x800;
    store32(texture, 0x5151);
    store32(kPanelTexture, texture);
    store32(kPanelVertices, 0x1000), store32(kPanelVertexCount, 6);
    EXPECT_EQ(run(gva::DrawPanelBatch),
              (Trace{"set 1=20817", "call transform 4096 6 0 11", "call primitive 3", "call end", "set 1=0"}));
    store32(kPanelFlag, 1);
    transform_answer = 0;
    EXPECT_EQ(run(gva::DrawPanelBatch), (Trace{"set 1=20817", "call transform 4096 6 0 27", "set 1=0"}));
}

// A render function that does not resolve answers 0 and the pass goes on.
TEST_F(RenderPasses, AnUnresolvedRenderFunctionIsPassedOver) {
    store32(models[0] + kModelRender, 0xFE1FFF00u);
    put_list(kList2C, {{0}, {1}});
    EXPECT_EQ(run(gva::RenderListsPassC), (Trace{"set 8=0", "cull 0", "cull 1", "render 1"}));
}
}  // namespace
