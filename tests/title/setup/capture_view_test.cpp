// The capture's view and texture: the set-up from the current camera, the view's surfaces,
// node and planes, the undo of a failed creation, and the release; set-ups and releases through
// the guest heap.
#include <cstdint>
#include <set>
#include <vector>

#include "host/core/guest_heap.h"
#include "tests/support/heap_account.h"
#include "tests/support/log_capture.h"
#include "tests/title/setup/capture_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/world_tree_names.h"

namespace {
using namespace capture;

// Fixture for the tests that run the guest's set-up and release on fixed camera numbers. The base
// fixture supplies the scripted engine objects and refusal flags; this one adds the pair the
// camera getter answers with. A test calls the guest code, then compares the capture's fields with
// the logged calls.
class CaptureView : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        pair = place(8);
        // Both numbers are exact binary fractions and differ from each other and from the window
        // the view must get (0.5 and 0.375), so exact comparison works and a mix-up of the two
        // pairs shows.
        storef32(pair + 0, 0.75f);
        storef32(pair + 4, 0.5625f);
        log.fake(gva::GetCameraArea908, [this](const CallLog::Call&) { return pair; });
    }
    void set_up() { call_guest_v(gva::ScreenEffectSetupCaptures, {}); }
    GuestVa pair = 0;
};

TEST_F(CaptureView, SetUpCopiesTheCameraAndBuildsTheViewOverPowerOfTwoSurfaces) {
    // These start away from the 0xFFFFFFFF and 0 expected below, so the checks prove that the
    // set-up writes them.
    set_field(kOwner, 0), set_field(kMode, 1);
    set_up();
    EXPECT_EQ(field(kCameraView), 7u);
    // Compared as raw words: the camera's pair must arrive bit for bit, without arithmetic on it.
    EXPECT_EQ(field(kWindowX), load32(pair + 0));
    EXPECT_EQ(field(kWindowY), load32(pair + 4));
    EXPECT_EQ(field(kOwner), 0xFFFFFFFFu);
    EXPECT_EQ(field(kMode), 0u);

    ASSERT_EQ(surfaces_asked.size(), 2u);
    // The colour surface is asked for first and the depth surface second; they share a size but
    // differ in depth and format. The undo test counts on the same order.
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
    // The view's window is 0.5 by 0.375 although the camera's pair is 0.75 by 0.5625, so the
    // copied fields and the view's own window must not be taken for one another.
    EXPECT_EQ(loadf32(view + eng_view::kWindow + 0), 0.5f);
    EXPECT_EQ(loadf32(view + eng_view::kWindow + 4), 0.375f);
    const auto ext = log.calls_of(gva::EngObjectSetExtWord);
    ASSERT_EQ(ext.size(), 1u);
    EXPECT_EQ(ext[0].arg[0], view);
    EXPECT_EQ(ext[0].arg[1], world);
    EXPECT_EQ(log.calls_of(gva::EngTextureCreate)[0].arg[0], colour);
    // The texture's first word is the same surface the view draws into. That sharing decides who
    // destroys it: with a texture present the surface goes with the texture, otherwise it has to
    // be destroyed by itself.
    EXPECT_EQ(load32(field(kTexture)), colour);
    // The view is complete, with node, planes, window and world attached, before the texture is
    // made over its colour surface. Both surfaces come before the node and the view, which is what
    // makes the undo lists of the failure test as long as they are.
    EXPECT_EQ(order_of({gva::EngSurfaceCreate, gva::EngNodeCreate, gva::EngViewCreate, gva::EngObjectSetNode,
                        gva::EngViewSetFarPlane, gva::EngViewSetNearPlane, gva::EngViewSetWindow,
                        gva::EngObjectSetExtWord, gva::EngTextureCreate}),
              (std::vector<GuestVa>{gva::EngSurfaceCreate, gva::EngSurfaceCreate, gva::EngNodeCreate,
                                    gva::EngViewCreate, gva::EngObjectSetNode, gva::EngViewSetFarPlane,
                                    gva::EngViewSetNearPlane, gva::EngViewSetWindow, gva::EngObjectSetExtWord,
                                    gva::EngTextureCreate}));
}

TEST_F(CaptureView, TheSurfacesAreTheLargestPowersOfTwoOfTheBuffer) {
    // Each side is rounded down by itself: 640 gives 512 and 480 gives 256. An exact power stays,
    // as 1024 does, while 1023 falls to 512. 2048 gives 1024, so a side stops there.
    const struct {
        uint32_t width, height, w, h;
    } cases[] = {{640, 480, 512, 256}, {1280, 960, 1024, 512}, {2048, 2048, 1024, 1024}, {1024, 1023, 1024, 512}};
    for (const auto& c : cases) {
        buffer_width = c.width, buffer_height = c.height;
        // The requests pile up over set-ups; without this the second case would find four instead
        // of two.
        surfaces_asked.clear();
        set_up();
        ASSERT_EQ(surfaces_asked.size(), 2u);
        EXPECT_EQ(surfaces_asked[1].width, c.w) << c.width;
        EXPECT_EQ(surfaces_asked[1].height, c.h) << c.height;
    }
}

TEST_F(CaptureView, AFailedCreationUndoesWhatWasMadeInReverseOrder) {
    // The surface number counts creations from one, and zero refuses none. Each case lets
    // everything before the named step succeed, so the undo list holds what existed by then: a
    // refused depth surface leaves one surface to destroy, a refused view leaves the node and two
    // surfaces.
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
        // Cleared at the start of a case and not at its end, because the checks after the loop
        // still read the calls of the last case, the refused view.
        log.clear();
        surfaces_asked.clear();
        refuse_surface_no = c.surface, refuse_node = c.node, refuse_view = c.view;
        // Stale values stand in both fields, so the zeros below show that a failed set-up clears
        // them and does not merely leave them alone.
        set_field(kView, 0x1111), set_field(kTexture, 0x2222);
        set_up();
        EXPECT_EQ(field(kView), 0u) << c.what;
        EXPECT_EQ(field(kTexture), 0u) << c.what;
        EXPECT_EQ(log.count(gva::EngTextureCreate), 0u) << c.what;
        EXPECT_EQ(order_of({gva::EngNodeDestroy, gva::EngSurfaceDestroy}), c.undone) << c.what;
        // A refused request is counted too: refusing the colour surface stops after one request,
        // while refusing the depth surface comes at the second.
        EXPECT_EQ(surfaces_asked.size(), c.surface == 1 ? 1u : 2u) << c.what;
    }
    // The view refused: the node, then the depth surface (made second), then the colour surface.
    const auto destroyed = log.calls_of(gva::EngSurfaceDestroy);
    // The later surface must go first. The comparison relies on the fixture giving out rising
    // addresses, so the greater one is the surface made second.
    EXPECT_GT(destroyed[0].arg[0], destroyed[1].arg[0]);

    // A refused texture takes the view down with its node and both surfaces: the colour surface
    // goes by itself, as no texture holds it.
    refuse_surface_no = 0, refuse_node = refuse_view = false, refuse_texture_create = true;
    log.clear();
    set_up();
    EXPECT_EQ(field(kView), 0u);
    EXPECT_EQ(field(kTexture), 0u);
    // The texture's destruction is in the filter but not in the expected list, which proves it is
    // not called for a texture that was refused.
    EXPECT_EQ(order_of({gva::EngViewCreate, gva::EngTextureCreate, gva::EngViewDestroy, gva::EngTextureDestroy,
                        gva::EngNodeDestroy, gva::EngSurfaceDestroy}),
              (std::vector<GuestVa>{gva::EngViewCreate, gva::EngTextureCreate, gva::EngViewDestroy,
                                    gva::EngSurfaceDestroy, gva::EngNodeDestroy, gva::EngSurfaceDestroy}));
    // The view field is already zero here, so the address comes from the logged call. The view's
    // words then tell which surface was which: colour goes before the node, depth after it.
    const GuestVa view = log.calls_of(gva::EngViewDestroy).at(0).arg[0];
    EXPECT_EQ(log.calls_of(gva::EngSurfaceDestroy).at(0).arg[0], load32(view + eng_view::kFrameBuffer));
    EXPECT_EQ(log.calls_of(gva::EngSurfaceDestroy).at(1).arg[0], load32(view + eng_view::kDepthBuffer));
    EXPECT_EQ(log.calls_of(gva::EngNodeDestroy).at(0).arg[0], load32(view + eng_view::kNode));
}

TEST_F(CaptureView, ReleaseDestroysTheViewItsNodeAndDepthAndTheTextureAndForgetsThem) {
    set_up();
    // Read before the release, which zeroes the fields that lead to these objects.
    const GuestVa view = field(kView), texture = field(kTexture);
    const GuestVa node = load32(view + eng_view::kNode), depth = load32(view + eng_view::kDepthBuffer);
    // Values a set-up would not leave, so the resets below are the release's own work.
    set_field(kOwner, 0), set_field(kMode, 1), set_field(kCameraView, 4);
    log.clear();
    call_guest_v(gva::ScreenEffectReleaseCaptures, {});
    EXPECT_EQ(field(kOwner), 0xFFFFFFFFu);
    EXPECT_EQ(field(kMode), 0u);
    EXPECT_EQ(field(kCameraView), 0u);
    EXPECT_EQ(field(kView), 0u);
    EXPECT_EQ(field(kTexture), 0u);
    // This compares the whole log, not a filtered one, so any extra engine call fails the test.
    // One surface is destroyed directly, the depth surface; the colour surface belongs to the
    // texture by now.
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
    // The log was last cleared before the capture pass, so this covers both the pass and the
    // second release.
    EXPECT_TRUE(log.calls().empty());
}

// The engine's objects from the guest heap and given back to it as the engine does: a view
// without its surfaces, a texture with its surface. Each object is destroyed once.
class CaptureHeap : public CaptureView {
protected:
    void SetUp() override {
        CaptureView::SetUp();
        // Every block handed out is entered in the live set, which is how a leak or a double
        // destruction is noticed later.
        const auto make = [this](uint32_t bytes) {
            const GuestVa b = heap_alloc(bytes, 16);
            EXPECT_NE(b, 0u);
            live.insert(b);
            return b;
        };
        log.fake(gva::EngSurfaceCreate, [make](const CallLog::Call&) { return make(0x30); });
        log.fake(gva::EngNodeCreate, [make](const CallLog::Call&) { return make(0xA4); });
        log.fake(gva::EngViewCreate, [make](const CallLog::Call&) { return make(0x188); });
        // The return type is spelled out because a plain zero and a guest address would not deduce
        // to one type. Of the refusal flags, these fakes read this one alone.
        log.fake(gva::EngTextureCreate, [this, make](const CallLog::Call& c) -> uint32_t {
            if (refuse_texture_create) return 0;
            const GuestVa t = make(0x60);
            store32(t, c.arg[0]);
            return t;
        });
        // Destroying a view gives back just its own block. Its node and surfaces stay live until
        // the guest code destroys them itself.
        for (const GuestVa va : {gva::EngViewDestroy, gva::EngNodeDestroy, gva::EngSurfaceDestroy})
            log.fake(va, [this](const CallLog::Call& c) { return give_back(c.arg[0]), 1u; });
        log.fake(gva::EngTextureDestroy, [this](const CallLog::Call& c) {
            // The surface is freed first, since its address is read from the texture's block,
            // which the next line frees.
            give_back(load32(c.arg[0]));
            return give_back(c.arg[0]), 1u;
        });
    }
    void give_back(GuestVa b) {
        // Erase returns 0 for an address that is not live, so a second destruction fails here, at
        // the call that caused it.
        EXPECT_EQ(live.erase(b), 1u) << "destroyed twice, or never made: " << b;
        heap_free(b);
    }
    std::set<GuestVa> live;
};

// A thousand set-ups whose texture is refused, each released, leave the heap's walk as the first
// left it with the bytes in use there were before; so does one that succeeds and its release.
TEST_F(CaptureHeap, AThousandSetUpsWithoutATextureLeaveTheHeapAsItWas) {
    const LogCapture quiet;  // the heap's counts of frees
    const uint64_t in_use = heap_account().used;
    refuse_texture_create = true;
    const auto cycle = [this] {
        set_up();
        EXPECT_EQ(field(kView), 0u);
        call_guest_v(gva::ScreenEffectReleaseCaptures, {});
    };
    cycle();
    // The baseline is taken after one cycle because the first may rearrange the free blocks even
    // when the bytes in use come back equal. The 999 cycles that follow must then change nothing.
    const HeapAccount first = heap_account();
    EXPECT_EQ(first.used, in_use);
    for (int n = 1; n < 1000; ++n) cycle();
    EXPECT_EQ(heap_account(), first);
    EXPECT_TRUE(live.empty());
    refuse_texture_create = false;
    set_up();
    EXPECT_NE(field(kTexture), 0u);
    call_guest_v(gva::ScreenEffectReleaseCaptures, {});
    // After the successful set-up the bytes in use are compared, not the whole account, so the
    // free blocks may be laid out differently.
    EXPECT_EQ(heap_account().used, in_use);
    EXPECT_TRUE(live.empty());
}

TEST_F(CaptureView, CreateViewDoesNotReadItsWindowArgument) {
    // The first argument ends up as the view's ext word. The second is a value that points at no
    // window placed by the test, and the view still gets 0.5, the same as in a full set-up.
    const GuestVa view = call_guest(gva::ScreenEffectCreateView, {0x4321, 0xFFFFFFF0});
    ASSERT_NE(view, 0u);
    EXPECT_EQ(log.calls_of(gva::EngObjectSetExtWord)[0].arg[1], 0x4321u);
    EXPECT_EQ(loadf32(view + eng_view::kWindow + 0), 0.5f);
}
}  // namespace
