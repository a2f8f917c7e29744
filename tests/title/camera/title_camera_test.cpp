// Cameras made and released: CreateCamera's four failure points, DestroyCamera's order, the title
// camera's start-up (once, its planes, its world) and shutdown.
#include <cstdint>
#include <vector>

#include "tests/title/camera/camera_fixture.h"
#include "title/flow/app_shell_names.h"

namespace {
using namespace camera_test;

// Each case runs the guest routines against the fixture's recording engine, so the log gives the
// calls and their order while engine.alive() tells what was left behind. create hands back the
// guest's own answer, which is 0 when the camera could not be completed.
class TitleCameraTest : public CameraTest {
protected:
    uint32_t create(uint32_t width, uint32_t height, uint32_t with_depth) {
        return call_guest(gva::CreateCamera, {width, height, with_depth});
    }
};

TEST_F(TitleCameraTest, CreateCameraMakesAViewWithItsNodeAndSurfaces) {
    const GuestVa view = create(320, 240, 1);
    ASSERT_NE(view, 0u);
    const GuestVa node = load32(view + kViewNode), frame = load32(view + kViewFrameBuffer),
                  depth = load32(view + kViewDepthBuffer);
    EXPECT_TRUE(engine.nodes.count(node));
    EXPECT_EQ(load32(frame + kSurfaceWidth), 320u);
    EXPECT_EQ(load32(frame + kSurfaceHeight), 240u);
    EXPECT_EQ(load32(depth + kSurfaceWidth), 320u);
    EXPECT_EQ(load32(depth + kSurfaceHeight), 240u);
    // Both surfaces are made before the node, and the node is attached last, so nothing is hung on
    // the view until it exists.
    EXPECT_EQ(order_of({gva::EngViewCreate, gva::EngSurfaceCreate, gva::EngNodeCreate, gva::EngObjectSetNode}),
              (std::vector<GuestVa>{gva::EngViewCreate, gva::EngSurfaceCreate, gva::EngSurfaceCreate,
                                    gva::EngNodeCreate, gva::EngObjectSetNode}));
    // The calls are kept in order, so entry 0 is the frame buffer and entry 1 the depth buffer;
    // only their formats tell them apart.
    const auto surfaces = log.calls_of(gva::EngSurfaceCreate);
    EXPECT_EQ(surfaces[0].arg[2], 0u);
    EXPECT_EQ(surfaces[0].arg[3], kFrameFormat);
    EXPECT_EQ(surfaces[1].arg[3], kDepthFormat);

    // Without a depth buffer none is made and the view's word is left alone.
    log.clear();
    const GuestVa flat = create(64, 32, 0);
    ASSERT_NE(flat, 0u);
    EXPECT_EQ(log.count(gva::EngSurfaceCreate), 1u);
    EXPECT_EQ(load32(flat + kViewDepthBuffer), 0u);
}

TEST_F(TitleCameraTest, AnIncompleteCameraIsReleasedWhole) {
    enum Fail { kView, kNode, kFrame, kDepth };
    for (Fail fail : {kView, kNode, kFrame, kDepth}) {
        engine.views_fail = fail == kView;
        engine.nodes_fail = fail == kNode;
        // The refusal goes by format, so in the kFrame round the depth surface is still made, and
        // in the kDepth round the frame surface is.
        engine.surface_ok = [fail](uint32_t, uint32_t, uint32_t format) {
            return !((fail == kFrame && format == kFrameFormat) || (fail == kDepth && format == kDepthFormat));
        };
        log.clear();
        EXPECT_EQ(create(640, 480, 1), 0u) << fail;
        // Every round must end with nothing alive, or its leftovers would also be counted in the
        // rounds after it.
        EXPECT_EQ(engine.alive(), 0u) << fail;
        // What hangs on a view goes with it; surfaces made without one are destroyed on their own.
        EXPECT_EQ(log.count(gva::EngViewDestroy), fail == kView ? 0u : 1u) << fail;
        // A refused surface leaves one to destroy, while a failed view or node leaves two.
        // CreateCamera therefore goes on to make the surfaces after an earlier step has failed,
        // and releases what it got afterwards.
        EXPECT_EQ(log.count(gva::EngSurfaceDestroy), fail == kFrame || fail == kDepth ? 1u : 2u) << fail;
    }
}

TEST_F(TitleCameraTest, DestroyCameraReleasesInItsOrder) {
    const GuestVa view = make_camera(640, 480);
    // The handles are read now because the view that holds them is gone after the call.
    const GuestVa node = load32(view + kViewNode), frame = load32(view + kViewFrameBuffer),
                  depth = load32(view + kViewDepthBuffer);
    call_guest_v(gva::DestroyCamera, {view});
    const auto& calls = log.calls();
    // make_camera adds nothing to the log, so the five entries are DestroyCamera's alone.
    ASSERT_EQ(calls.size(), 5u);
    // Setting the node to 0 first keeps the view from pointing at a destroyed node. The view goes
    // last, since its words are where the other three are found.
    EXPECT_EQ(calls[0].va, gva::EngObjectSetNode);
    EXPECT_EQ(calls[0].arg[0], view);
    EXPECT_EQ(calls[0].arg[1], 0u);
    EXPECT_EQ(calls[1].va, gva::EngNodeDestroy);
    EXPECT_EQ(calls[1].arg[0], node);
    EXPECT_EQ(calls[2].va, gva::EngSurfaceDestroy);
    EXPECT_EQ(calls[2].arg[0], frame);
    EXPECT_EQ(calls[3].va, gva::EngSurfaceDestroy);
    EXPECT_EQ(calls[3].arg[0], depth);
    EXPECT_EQ(calls[4].va, gva::EngViewDestroy);
    EXPECT_EQ(calls[4].arg[0], view);
    EXPECT_EQ(engine.alive(), 0u);

    // Nothing to release for 0; parts that are missing are skipped.
    log.clear();
    call_guest_v(gva::DestroyCamera, {0});
    EXPECT_TRUE(log.calls().empty());
    // A view straight from the engine has no node or surfaces, so even the detaching call is left
    // out.
    const GuestVa bare = engine.make_view();
    call_guest_v(gva::DestroyCamera, {bare});
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::EngViewDestroy}));
}

TEST_F(TitleCameraTest, StartupMakesOneCameraForTheWorld) {
    store32(kView, kStartView);
    const uint32_t camera = call_guest(gva::CameraStartup, {kWorld});
    ASSERT_NE(camera, 0u);
    // The camera is also kept in this word, and finding it set is what makes a later start-up
    // return early.
    EXPECT_EQ(load32(kTitleCamera), camera);
    EXPECT_EQ(load32(load32(camera + kViewFrameBuffer) + kSurfaceWidth), 640u);
    EXPECT_EQ(load32(load32(camera + kViewFrameBuffer) + kSurfaceHeight), 480u);
    // The first matrix update, then far plane 12500 and near plane 25, then the camera's world.
    EXPECT_EQ(order_of({gva::EngNodeMarkDirty, gva::EngViewSetFarPlane, gva::EngViewSetNearPlane,
                        gva::EngObjectSetExtWord}),
              (std::vector<GuestVa>{gva::EngNodeMarkDirty, gva::EngViewSetFarPlane, gva::EngViewSetNearPlane,
                                    gva::EngObjectSetExtWord}));
    // Plane distances travel as raw 32 bit argument words, so from_bits is needed to compare them
    // as floats.
    const auto far = log.calls_of(gva::EngViewSetFarPlane), near = log.calls_of(gva::EngViewSetNearPlane),
               ext = log.calls_of(gva::EngObjectSetExtWord);
    EXPECT_EQ(far[0].arg[0], camera);
    EXPECT_EQ(from_bits(far[0].arg[1]), 12500.0f);
    EXPECT_EQ(near[0].arg[0], camera);
    EXPECT_EQ(from_bits(near[0].arg[1]), 25.0f);
    // Here the world comes first and the camera second, unlike the plane calls, which take the
    // camera first.
    EXPECT_EQ(ext[0].arg[0], kWorld);
    EXPECT_EQ(ext[0].arg[1], camera);

    // A second call keeps the first camera and makes nothing.
    log.clear();
    EXPECT_EQ(call_guest(gva::CameraStartup, {kWorld}), camera);
    EXPECT_TRUE(log.calls().empty());
}

TEST_F(TitleCameraTest, StartupUpdatesTheMatrixOnlyOfACameraWithANode) {
    unsigned updates = 0;
    // On entry esp points at the return address, so the first argument is at esp + 4. The fake has
    // to call ret() itself to get back to its caller.
    ScopedFake update(gva::UpdateCameraMatrix, [&] {
        EXPECT_EQ(load32(cpu.esp + 4), kBlock);
        ++updates;
        ret();
    });
    // The fake reads this by reference, so each assignment below decides what the next start-up is
    // given.
    GuestVa made = 0;
    ScopedFake create(gva::CreateCamera, [&] {
        answer_eax(made);
        ret();
    });
    made = make_camera(640, 480);
    // With no node there is no matrix to update, but the planes must still be set.
    store32(made + kViewNode, 0);
    EXPECT_EQ(call_guest(gva::CameraStartup, {kWorld}), made);
    EXPECT_EQ(updates, 0u);
    EXPECT_EQ(log.count(gva::EngViewSetFarPlane), 1u);

    // Without this the start-up would return the first camera and never reach the update.
    store32(kTitleCamera, 0);
    made = make_camera(640, 480);
    EXPECT_EQ(call_guest(gva::CameraStartup, {kWorld}), made);
    EXPECT_EQ(updates, 1u);

    // A camera that cannot be made: 0, nothing set up, and the next call tries again.
    store32(kTitleCamera, 0);
    made = 0;
    log.clear();
    EXPECT_EQ(call_guest(gva::CameraStartup, {kWorld}), 0u);
    EXPECT_TRUE(log.calls().empty());
    // One creation for each of the three start-ups above; make_camera does not go through this
    // fake.
    EXPECT_EQ(create.calls(), 3u);
}

TEST_F(TitleCameraTest, ShutdownReleasesTheCameraOnlyWithAWorld) {
    const GuestVa camera = make_title_camera();
    // With no world the shutdown stops after asking for it and keeps the camera, so the second
    // call below can still release it.
    world = 0;
    call_guest_v(gva::CameraShutdown, {});
    EXPECT_EQ(load32(kTitleCamera), camera);
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::GetTitleWorld}));

    world = kWorld;
    log.clear();
    call_guest_v(gva::CameraShutdown, {});
    EXPECT_EQ(load32(kTitleCamera), 0u);
    EXPECT_EQ(engine.alive(), 0u);
    const auto& calls = log.calls();
    // Entry 0 is the question for the world. The view leaves the world before it is destroyed, so
    // the world never holds a dead view.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1].va, gva::EngWorldRemoveView);
    EXPECT_EQ(calls[1].arg[0], kWorld);
    EXPECT_EQ(calls[1].arg[1], camera);
    EXPECT_EQ(calls.back().va, gva::EngViewDestroy);

    // Without a camera there is nothing to do.
    log.clear();
    call_guest_v(gva::CameraShutdown, {});
    // The world is asked for before the camera is looked at, so one call remains even with nothing
    // to release.
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::GetTitleWorld}));
}
}  // namespace
