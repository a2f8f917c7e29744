// The capture's view and texture: the set-up from the current camera, the view's surfaces,
// node and planes, the undo of a failed creation, and the release.
#include <cstdint>
#include <vector>

#include "tests/title/setup/capture_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/world_tree_names.h"

namespace {
using namespace capture;

class CaptureView : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        pair = place(8);
        storef32(pair + 0, 0.75f);
        storef32(pair + 4, 0.5625f);
        log.fake(gva::GetCameraArea908, [this](const CallLog::Call&) { return pair; });
    }
    void set_up() { call_guest_v(gva::ScreenEffectSetupCaptures, {}); }
    GuestVa pair = 0;
};

TEST_F(CaptureView, SetUpCopiesTheCameraAndBuildsTheViewOverPowerOfTwoSurfaces) {
    set_field(kOwner, 0), set_field(kMode, 1);
    set_up();
    EXPECT_EQ(field(kCameraView), 7u);
    EXPECT_EQ(field(kWindowX), load32(pair + 0));
    EXPECT_EQ(field(kWindowY), load32(pair + 4));
    EXPECT_EQ(field(kOwner), 0xFFFFFFFFu);
    EXPECT_EQ(field(kMode), 0u);

    ASSERT_EQ(surfaces_asked.size(), 2u);
    EXPECT_EQ(surfaces_asked[0].width, 512u);
    EXPECT_EQ(surfaces_asked[0].height, 256u);
    EXPECT_EQ(surfaces_asked[0].depth, 32u);
    EXPECT_EQ(surfaces_asked[0].format, 5u);
    EXPECT_EQ(surfaces_asked[1].width, 512u);
    EXPECT_EQ(surfaces_asked[1].height, 256u);
    EXPECT_EQ(surfaces_asked[1].depth, 0u);
    EXPECT_EQ(surfaces_asked[1].format, 1u);

    const GuestVa view = field(kView);
    ASSERT_NE(view, 0u);
    const GuestVa colour = load32(view + eng_view::kFrameBuffer), depth = load32(view + eng_view::kDepthBuffer);
    EXPECT_EQ(load32(colour + 0x0C), 512u);
    EXPECT_NE(depth, 0u);
    EXPECT_EQ(load32(view + eng_view::kNode), log.calls_of(gva::EngObjectSetNode)[0].arg[1]);
    EXPECT_EQ(loadf32(view + eng_view::kFar), 12500.0f);
    EXPECT_EQ(loadf32(view + eng_view::kNear), 25.0f);
    EXPECT_EQ(loadf32(view + eng_view::kWindow + 0), 0.5f);
    EXPECT_EQ(loadf32(view + eng_view::kWindow + 4), 0.375f);
    const auto ext = log.calls_of(gva::EngObjectSetExtWord);
    ASSERT_EQ(ext.size(), 1u);
    EXPECT_EQ(ext[0].arg[0], view);
    EXPECT_EQ(ext[0].arg[1], world);
    EXPECT_EQ(log.calls_of(gva::EngTextureCreate)[0].arg[0], colour);
    EXPECT_EQ(load32(field(kTexture)), colour);
    EXPECT_EQ(order_of({gva::EngSurfaceCreate, gva::EngNodeCreate, gva::EngViewCreate, gva::EngObjectSetNode,
                        gva::EngViewSetFarPlane, gva::EngViewSetNearPlane, gva::EngViewSetWindow,
                        gva::EngObjectSetExtWord, gva::EngTextureCreate}),
              (std::vector<GuestVa>{gva::EngSurfaceCreate, gva::EngSurfaceCreate, gva::EngNodeCreate,
                                    gva::EngViewCreate, gva::EngObjectSetNode, gva::EngViewSetFarPlane,
                                    gva::EngViewSetNearPlane, gva::EngViewSetWindow, gva::EngObjectSetExtWord,
                                    gva::EngTextureCreate}));
}

TEST_F(CaptureView, TheSurfacesAreTheLargestPowersOfTwoOfTheBuffer) {
    const struct {
        uint32_t width, height, w, h;
    } cases[] = {{640, 480, 512, 256}, {1280, 960, 1024, 512}, {2048, 2048, 1024, 1024}, {1024, 1023, 1024, 512}};
    for (const auto& c : cases) {
        buffer_width = c.width, buffer_height = c.height;
        surfaces_asked.clear();
        set_up();
        ASSERT_EQ(surfaces_asked.size(), 2u);
        EXPECT_EQ(surfaces_asked[1].width, c.w) << c.width;
        EXPECT_EQ(surfaces_asked[1].height, c.h) << c.height;
    }
}

TEST_F(CaptureView, AFailedCreationUndoesWhatWasMadeInReverseOrder) {
    const struct {
        const char* what;
        unsigned surface;
        bool node, view;
        std::vector<GuestVa> undone;
    } cases[] = {
        {"colour", 1, false, false, {}},
        {"depth", 2, false, false, {gva::EngSurfaceDestroy}},
        {"node", 0, true, false, {gva::EngSurfaceDestroy, gva::EngSurfaceDestroy}},
        {"view", 0, false, true, {gva::EngNodeDestroy, gva::EngSurfaceDestroy, gva::EngSurfaceDestroy}},
    };
    for (const auto& c : cases) {
        log.clear();
        surfaces_asked.clear();
        refuse_surface_no = c.surface, refuse_node = c.node, refuse_view = c.view;
        set_field(kView, 0x1111), set_field(kTexture, 0x2222);
        set_up();
        EXPECT_EQ(field(kView), 0u) << c.what;
        EXPECT_EQ(field(kTexture), 0u) << c.what;
        EXPECT_EQ(log.count(gva::EngTextureCreate), 0u) << c.what;
        EXPECT_EQ(order_of({gva::EngNodeDestroy, gva::EngSurfaceDestroy}), c.undone) << c.what;
        EXPECT_EQ(surfaces_asked.size(), c.surface == 1 ? 1u : 2u) << c.what;
    }
    // The view refused: the node, then the depth surface (made second), then the colour surface.
    const auto destroyed = log.calls_of(gva::EngSurfaceDestroy);
    EXPECT_GT(destroyed[0].arg[0], destroyed[1].arg[0]);

    // A refused texture leaves the view.
    refuse_surface_no = 0, refuse_node = refuse_view = false, refuse_texture_create = true;
    set_up();
    EXPECT_NE(field(kView), 0u);
    EXPECT_EQ(field(kTexture), 0u);
}

TEST_F(CaptureView, ReleaseDestroysTheViewItsNodeAndDepthAndTheTextureAndForgetsThem) {
    set_up();
    const GuestVa view = field(kView), texture = field(kTexture);
    const GuestVa node = load32(view + eng_view::kNode), depth = load32(view + eng_view::kDepthBuffer);
    set_field(kOwner, 0), set_field(kMode, 1), set_field(kCameraView, 4);
    log.clear();
    call_guest_v(gva::ScreenEffectReleaseCaptures, {});
    EXPECT_EQ(field(kOwner), 0xFFFFFFFFu);
    EXPECT_EQ(field(kMode), 0u);
    EXPECT_EQ(field(kCameraView), 0u);
    EXPECT_EQ(field(kView), 0u);
    EXPECT_EQ(field(kTexture), 0u);
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::EngViewDestroy, gva::EngTextureDestroy, gva::EngNodeDestroy,
                                                 gva::EngSurfaceDestroy}));
    EXPECT_EQ(log.calls_of(gva::EngViewDestroy)[0].arg[0], view);
    EXPECT_EQ(log.calls_of(gva::EngTextureDestroy)[0].arg[0], texture);
    EXPECT_EQ(log.calls_of(gva::EngNodeDestroy)[0].arg[0], node);
    EXPECT_EQ(log.calls_of(gva::EngSurfaceDestroy)[0].arg[0], depth);

    // Taken again before a new set-up: the capture pass finds no view and draws nothing.
    set_field(kOwner, 0);
    log.clear();
    call_guest_v(gva::ScreenEffectRenderCapture, {0});
    EXPECT_TRUE(log.calls().empty());
    // A second release (or one after a failed set-up) has nothing to destroy.
    call_guest_v(gva::ScreenEffectReleaseCaptures, {});
    EXPECT_TRUE(log.calls().empty());
}

TEST_F(CaptureView, CreateViewDoesNotReadItsWindowArgument) {
    const GuestVa view = call_guest(gva::ScreenEffectCreateView, {0x4321, 0xFFFFFFF0});
    ASSERT_NE(view, 0u);
    EXPECT_EQ(log.calls_of(gva::EngObjectSetExtWord)[0].arg[1], 0x4321u);
    EXPECT_EQ(loadf32(view + eng_view::kWindow + 0), 0.5f);
}
}  // namespace
