// The passes into the capture's view: following the camera, the scene's fixed sequence and its
// clears, the top-down picture, and the look-at placement.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/setup/capture_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/world_tree_names.h"
#include "title/setup/official_names.h"
#include "title/setup/side_names.h"
#include "title/text/text_font.h"
#include "title/text/text_names.h"

// Tests the drawing side of the capture by comparing the order and arguments of engine calls; no
// picture is made. CaptureRender prepares a taken record with a view and a texture, fakes the
// passes and lets word54 and begins steer the routines. CaptureTopDown replaces some of those
// fakes to keep what their pointer arguments held, and CaptureLookAt leaves the look-at routine
// real and reads the matrix it writes into the view's node. Tests that call several times clear
// the log between calls, since counts and orders cover everything logged since then.
GUEST_EXTERN(EngMatrixTransform, 0x1A5A4D)
GUEST_EXTERN(EngNodeTransform, 0x1AF0E8)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(SetupGetWord54, 0x14FAFA)
GUEST_EXTERN(RenderListsPassA, 0x153C14)
GUEST_EXTERN(RenderListsPassB, 0x153E60)
GUEST_EXTERN(RenderListsPassC, 0x154119)
GUEST_EXTERN(RenderListsPassD, 0x1547DE)
GUEST_EXTERN(RenderCaptureListsPass, 0x154DB5)
GUEST_EXTERN(RenderExtraModelPass, 0x0AD7C5)
GUEST_EXTERN(RenderSceneModels, 0x0A78BB)
GUEST_EXTERN(RenderMatchModelGroup1, 0x09736F)
GUEST_EXTERN(RenderMatchModelGroup2, 0x097443)

namespace {
using namespace capture;

// The scene's ten passes in the order they must run. The list serves both to install the fakes and
// to state the expected order, so a pass added here is faked and checked at once. It is returned
// by reference to one static vector, which expected_sequence relies on when it takes begin() and
// end() from two calls.
const std::vector<GuestVa>& passes() {
    static const std::vector<GuestVa> p = {gva::RenderListsPassA,       gva::RenderExtraModelPass,
                                           gva::RenderListsPassB,       gva::RenderSceneModels,
                                           gva::RenderListsPassC,       gva::RenderMatchModelGroup1,
                                           gva::RenderMatchModelGroup2, gva::RenderSidesPass,
                                           gva::RenderExtraPlayer,      gva::RenderListsPassD};
    return p;
}

class CaptureRender : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        // View and camera are separate objects with their own nodes, so a call that mixes them up
        // shows in its arguments.
        view = make_view();
        camera = make_view();
        // An owner of 0 means taken. The texture is a plain non-zero word: the tests check whether
        // one is present and read nothing from it.
        set_field(kOwner, 0), set_field(kView, view), set_field(kTexture, 0x4000);
        log.fake(gva::GetCurrentCamera, [this](const CallLog::Call&) { return camera; });
        log.fake(gva::GetSetupId, 12);
        // The id 12 is returned so that a test can see it passed on to SetupGetWord54.
        log.fake(gva::SetupGetWord54, [this](const CallLog::Call&) { return word54; });
        // The answer decides whether drawing goes ahead: with begins at 0 a routine must neither
        // draw nor end the update.
        log.fake(gva::EngViewBeginUpdate, [this](const CallLog::Call&) { return begins; });
        for (const GuestVa va : passes()) log.fake(va);
        for (const GuestVa va : {gva::EngWorldRender, gva::SetRenderState14To17, gva::SetRenderState14,
                                 gva::EngSetClearStencil, gva::EngViewClear, gva::EngViewEndUpdate,
                                 gva::RenderCaptureListsPass, gva::EngMatrixTransform, gva::EngNodeTransform,
                                 gva::EngMatrixMarkChanged, gva::EngNodeMarkDirty})
            log.fake(va);
    }
    // The scene sequence as the log shows it, from the world's pass to the last.
    std::vector<GuestVa> sequence() const {
        // A copy of the passes, extended by the world's pass and the two state calls. Clears,
        // begin and end are filtered out and are checked by the tests themselves.
        std::vector<GuestVa> among = passes();
        for (const GuestVa va : {gva::EngWorldRender, gva::SetRenderState14To17, gva::SetRenderState14}) among.push_back(va);
        std::vector<GuestVa> out;
        for (const GuestVa va : log.order())
            if (std::find(among.begin(), among.end(), va) != among.end()) out.push_back(va);
        return out;
    }
    // With states the order is the world, the two state calls, the ten passes and a closing
    // SetRenderState14, 14 calls in all; without them it is 11.
    std::vector<GuestVa> expected_sequence(bool states) const {
        std::vector<GuestVa> out = {gva::EngWorldRender};
        if (states) out.insert(out.end(), {gva::SetRenderState14To17, gva::SetRenderState14});
        out.insert(out.end(), passes().begin(), passes().end());
        if (states) out.push_back(gva::SetRenderState14);
        return out;
    }
    GuestVa view = 0, camera = 0;
    uint32_t word54 = 0, begins = 1;
};

TEST_F(CaptureRender, FollowCameraCopiesTheCameraOnlyWhileAMatrixIsFollowed) {
    // The record's matrix is 0 here, so not even the current camera is asked for.
    call_guest_v(gva::ScreenEffectFollowCamera, {0});
    EXPECT_TRUE(log.calls().empty());

    // Any non-zero value switches following on. 0x7770 is no real matrix, and the routine must
    // replace it with the current camera's, at that camera's node + 16.
    set_field(kMatrix, 0x7770);
    call_guest_v(gva::ScreenEffectFollowCamera, {0});
    const auto copy = log.calls_of(gva::EngMatrixTransform);
    ASSERT_EQ(copy.size(), 1u);
    // Two copies are made: the camera's view matrix into the view's, and the camera node's matrix
    // into the view's node. The third argument is 0 in both.
    EXPECT_EQ(copy[0].arg[0], view + eng_view::kViewMatrix);
    EXPECT_EQ(copy[0].arg[1], camera + eng_view::kViewMatrix);
    EXPECT_EQ(copy[0].arg[2], 0u);
    const GuestVa camera_matrix = load32(camera + eng_view::kNode) + 16;
    EXPECT_EQ(field(kMatrix), camera_matrix);  // whatever the camera view set
    const auto node = log.calls_of(gva::EngNodeTransform);
    ASSERT_EQ(node.size(), 1u);
    EXPECT_EQ(node[0].arg[0], load32(view + eng_view::kNode));
    EXPECT_EQ(node[0].arg[1], camera_matrix);
    EXPECT_EQ(node[0].arg[2], 0u);
    EXPECT_EQ(log.count(gva::GetCurrentCamera), 2u);

    // A record whose set-up failed has no view to place.
    set_field(kView, 0);
    // The matrix is still set from above, so the missing view alone must stop the routine before
    // its first call.
    log.clear();
    call_guest_v(gva::ScreenEffectFollowCamera, {0});
    EXPECT_TRUE(log.calls().empty());
}

TEST_F(CaptureRender, RenderCaptureDrawsTheFixedSequenceWithStatesOnlyForTheSetupWord) {
    // 0 leaves the state calls out and 3 brings them in, so the test is for non-zero and not for a
    // particular value.
    for (const uint32_t w : {0u, 3u}) {
        word54 = w;
        log.clear();
        call_guest_v(gva::ScreenEffectRenderCapture, {0});
        EXPECT_EQ(sequence(), expected_sequence(w != 0)) << w;
        // The stencil value is set before the clear that uses it, and the end of the update is the
        // last call.
        EXPECT_EQ(log.order().front(), gva::EngSetClearStencil);
        EXPECT_EQ(log.calls_of(gva::EngSetClearStencil)[0].arg[0], 0u);
        const auto clear = log.calls_of(gva::EngViewClear);
        ASSERT_EQ(clear.size(), 1u);
        EXPECT_EQ(clear[0].arg[0], view);
        EXPECT_EQ(clear[0].arg[1], kClearColour);
        EXPECT_EQ(clear[0].arg[2], 6u);
        // The world comes from GetTitleWorld, faked to return the fixture's address.
        EXPECT_EQ(log.calls_of(gva::EngWorldRender)[0].arg[0], world);
        EXPECT_EQ(log.calls_of(gva::SetupGetWord54)[0].arg[0], 12u);
        EXPECT_EQ(log.order().back(), gva::EngViewEndUpdate);
        EXPECT_EQ(log.calls_of(gva::EngViewEndUpdate)[0].arg[0], view);
    }
    // The log was cleared at the top of each turn, so these are the calls of the turn with 3: the
    // state is switched to 1 before the passes and back to 0 after them.
    const auto states = log.calls_of(gva::SetRenderState14);
    EXPECT_EQ(states[0].arg[0], 1u);
    EXPECT_EQ(states[1].arg[0], 0u);
}

TEST_F(CaptureRender, TheScenePassesNeedATakenRecordWithViewAndTextureAndAnOpenUpdate) {
    // Each row spoils one condition: a free record, no view, no texture. A 1 stands for present
    // and is turned into a usable value below.
    const struct {
        uint32_t owner, view_word, texture;
    } refused[] = {{0xFFFFFFFF, 1, 1}, {0, 0, 1}, {0, 1, 0}};
    for (const auto& c : refused) {
        set_field(kOwner, c.owner), set_field(kView, c.view_word ? view : 0), set_field(kTexture, c.texture ? 0x4000 : 0);
        log.clear();
        call_guest_v(gva::ScreenEffectRenderCapture, {0});
        // Both entry points must refuse before their first call, so one check of the log covers
        // the two.
        call_guest_v(gva::ScreenEffectRenderAll, {});
        EXPECT_TRUE(log.calls().empty()) << c.owner << c.view_word << c.texture;
    }
    // A refused update: the clears made, no sequence, no end.
    set_field(kOwner, 0), set_field(kView, view), set_field(kTexture, 0x4000);
    begins = 0;
    log.clear();
    call_guest_v(gva::ScreenEffectRenderCapture, {0});
    // The whole log is compared, so a stray state call or an end without a begin would fail here.
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::EngSetClearStencil, gva::EngViewClear, gva::EngViewBeginUpdate}));
}

TEST_F(CaptureRender, RenderAllAlsoClearsTheCameraAndTheViewWithTheTitlesColour) {
    word54 = 1;
    call_guest_v(gva::ScreenEffectRenderAll, {});
    const auto clear = log.calls_of(gva::EngViewClear);
    // The camera is cleared first, with the capture's colour and flags 6, and then the capture's
    // view with the side colour and flags 1. The scene sequence that follows is the same as for
    // RenderCapture.
    ASSERT_EQ(clear.size(), 2u);
    EXPECT_EQ(clear[0].arg[0], camera);
    EXPECT_EQ(clear[0].arg[1], kClearColour);
    EXPECT_EQ(clear[0].arg[2], 6u);
    EXPECT_EQ(clear[1].arg[0], view);
    EXPECT_EQ(clear[1].arg[1], kSideClearColour);
    EXPECT_EQ(clear[1].arg[2], 1u);
    EXPECT_EQ(sequence(), expected_sequence(true));
    EXPECT_EQ(log.order().front(), gva::EngSetClearStencil);
    EXPECT_EQ(log.order().back(), gva::EngViewEndUpdate);
}

// The top-down picture, ViewLookAt faked to record what it is given.
class CaptureTopDown : public CaptureRender {
protected:
    void SetUp() override {
        CaptureRender::SetUp();
        // This replaces the fake of the base fixture. The log holds the colour's address alone, so
        // the word is read while the call is being made.
        log.fake(gva::EngViewClear, [this](const CallLog::Call& c) {
            cleared.push_back(load32(c.arg[1]));
            return 0u;
        });
        log.fake(gva::ViewLookAt, [this](const CallLog::Call& c) {
            // Arguments 1 to 3 point at the eye, the target and the up vector; look keeps them as
            // rows 0, 1 and 2.
            for (uint32_t k = 0; k < 3; ++k)
                for (uint32_t n = 0; n < 3; ++n) look[k][n] = loadf32(c.arg[1 + k] + 4 * n);
            return 0u;
        });
        // Unlike the base fake, this one leaves the view's window alone and notes the pair it was
        // given, so setting and restoring show as two entries.
        log.fake(gva::EngViewSetWindow, [this](const CallLog::Call& c) {
            windows.push_back({static_cast<float>(loadf32(c.arg[1])), static_cast<float>(loadf32(c.arg[1] + 4))});
            return c.arg[0];
        });
    }
    void top_down(float height, float extent) {
        // The guest takes 32-bit words, so the two floats are passed as their bits.
        call_guest_v(gva::RenderScreenEffectView, {0, std::bit_cast<uint32_t>(height), std::bit_cast<uint32_t>(extent)});
    }
    std::vector<uint32_t> cleared;
    std::vector<std::vector<float>> windows;
    float look[3][3] = {};
};

TEST_F(CaptureTopDown, LooksDownFromTheHeightDrawsTheListsAndPutsThePlanesBack) {
    set_field(kOwner, 0xFFFFFFFF);  // the owner is not tested
    top_down(100.0f, 50.0f);
    const auto near = log.calls_of(gva::EngViewSetNearPlane);
    // The near plane becomes 1 for the picture and then 10 again. The base fake stores the 1 in
    // the view, so the routine must have saved the 10 before its first call.
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(std::bit_cast<float>(near[0].arg[1]), 1.0f);
    EXPECT_EQ(std::bit_cast<float>(near[1].arg[1]), 10.0f);
    ASSERT_EQ(windows.size(), 2u);
    // Both parts are divided by the height: (100 - 1) / 100 is 0.99 and (50 - 1) / 100 is 0.49.
    EXPECT_EQ(windows[0], (std::vector<float>{(100.0f - 1.0f) / 100.0f, (50.0f - 1.0f) / 100.0f}));
    EXPECT_EQ(windows[1], (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(log.calls_of(gva::ViewLookAt)[0].arg[0], view);
    // The eye is straight above the origin and looks down y, so up must lie off that axis; -z is
    // used.
    const float expected[3][3] = {{0, 100.0f, 0}, {0, 0, 0}, {0, 0, -1.0f}};
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(look[k][n], expected[k][n]) << k << n;
    // Packed from the low byte up, the four parts make 0xFF415745.
    EXPECT_EQ(cleared, (std::vector<uint32_t>{69u | 87u << 8 | 65u << 16 | 255u << 24}));
    EXPECT_EQ(log.calls_of(gva::EngViewClear)[0].arg[2], 3u);
    EXPECT_EQ(log.calls_of(gva::RenderCaptureListsPass)[0].arg[0], view);
    // The near plane and window are set before the view is placed and come back after the update
    // has ended, so the whole picture is drawn with the temporary ones.
    EXPECT_EQ(order_of({gva::EngViewSetNearPlane, gva::EngViewSetWindow, gva::ViewLookAt, gva::EngViewClear,
                        gva::EngViewBeginUpdate, gva::RenderCaptureListsPass, gva::EngViewEndUpdate}),
              (std::vector<GuestVa>{gva::EngViewSetNearPlane, gva::EngViewSetWindow, gva::ViewLookAt, gva::EngViewClear,
                                    gva::EngViewBeginUpdate, gva::RenderCaptureListsPass, gva::EngViewEndUpdate,
                                    gva::EngViewSetNearPlane, gva::EngViewSetWindow}));
    // The world and the scene's passes take no part; the lists pass draws the picture.
    EXPECT_EQ(sequence(), std::vector<GuestVa>{});
}

TEST_F(CaptureTopDown, WithoutATextureItIsPlacedButNotDrawnAndWithoutAViewNothing) {
    set_field(kTexture, 0);
    // With height 1 and extent 3 the window is (1 - 1) / 1 = 0 and (3 - 1) / 1 = 2. The missing
    // texture skips the clear and the update, but the window is still put back.
    top_down(1.0f, 3.0f);  // a height equal to the constant one
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0], (std::vector<float>{0.0f, 2.0f}));
    EXPECT_EQ(log.count(gva::ViewLookAt), 1u);
    EXPECT_TRUE(cleared.empty());
    EXPECT_EQ(log.count(gva::EngViewBeginUpdate), 0u);

    // With a texture but a refused update the clear is made, nothing is drawn or ended, and the
    // near plane still has its second call, the restoring one.
    begins = 0;
    set_field(kTexture, 0x4000);
    log.clear();
    top_down(100.0f, 50.0f);
    EXPECT_EQ(log.count(gva::EngViewClear), 1u);
    EXPECT_EQ(log.count(gva::RenderCaptureListsPass) + log.count(gva::EngViewEndUpdate), 0u);
    EXPECT_EQ(log.count(gva::EngViewSetNearPlane), 2u);

    // The missing view is noticed before any plane is touched, so there is nothing to restore.
    set_field(kView, 0);
    log.clear();
    top_down(100.0f, 50.0f);
    EXPECT_TRUE(log.calls().empty());
}

// ViewLookAt with the engine's own vector routines; the world offset scripted.
class CaptureLookAt : public CaptureRender {
protected:
    void SetUp() override {
        CaptureRender::SetUp();
        // The offset's address is 0 by default, which stands for no world offset; a test that
        // wants one places three floats and sets it.
        log.fake(gva::GetTitleWorldPart68, [this](const CallLog::Call&) { return offset; });
        // Room for three vectors 16 bytes apart: eye, target and up.
        vectors = place(48);
        node = load32(view + eng_view::kNode);
        // The node's matrix starts at node + 16 with four rows of four words. Each word gets its
        // own value, so an overwritten fourth word can be told from one left alone.
        for (uint32_t w = 0; w < 16; ++w) store32(node + 16 + 4 * w, 0xA0 + w);  // the fourth words must stay
    }
    void look_at(const float (&eye)[3], const float (&target)[3], const float (&up)[3]) {
        for (uint32_t n = 0; n < 3; ++n) {
            storef32(vectors + n * 4, eye[n]);
            storef32(vectors + 16 + n * 4, target[n]);
            storef32(vectors + 32 + n * 4, up[n]);
        }
        call_guest_v(gva::ViewLookAt, {view, vectors, vectors + 16, vectors + 32});
    }
    // The engine normalises with the processor's reciprocal square root estimate, good to
    // 1.5 * 2^-12 of a unit length (Intel's estimate of 1 is 1 - 2^-12).
    void expect_row(uint32_t row, float x, float y, float z) {
        // Rows 0 to 3 hold right, up, forward and position. The fourth word of row 2, for example,
        // must still be 0xA0 + 11.
        const GuestVa r = node + 16 + 16 * row;
        constexpr float kTol = 1.5f / 4096 + 1e-6f;
        EXPECT_NEAR(loadf32(r + 0), x, kTol) << row;
        EXPECT_NEAR(loadf32(r + 4), y, kTol) << row;
        EXPECT_NEAR(loadf32(r + 8), z, kTol) << row;
        EXPECT_EQ(load32(r + 12), 0xA0u + 4 * row + 3) << row;
    }
    GuestVa offset = 0, vectors = 0, node = 0;
};

TEST_F(CaptureLookAt, TheTopDownCallLooksAlongMinusHeightMinusOne) {
    // A target of all zeros is replaced by (0, 0, -1), so forward is (0, -300, -1) before it is
    // normalised and n is about 300.0017. Right is up x forward = (-300, 0, 0), which becomes (-1,
    // 0, 0), and the new up is forward x right = (0, 1 / n, -h / n).
    const float h = 300.0f, n = std::sqrt(h * h + 1.0f);
    look_at({0, h, 0}, {0, 0, 0}, {0, 0, -1});
    expect_row(0, -1, 0, 0);
    expect_row(1, 0, 1 / n, -h / n);
    expect_row(2, 0, -h / n, -1 / n);
    expect_row(3, 0, h, 0);
    // The matrix is marked first, by its own address, and then the node that holds it.
    EXPECT_EQ(log.calls_of(gva::EngMatrixMarkChanged)[0].arg[0], node + 16);
    EXPECT_EQ(log.calls_of(gva::EngNodeMarkDirty)[0].arg[0], node);
    EXPECT_EQ(order_of({gva::EngMatrixMarkChanged, gva::EngNodeMarkDirty}),
              (std::vector<GuestVa>{gva::EngMatrixMarkChanged, gva::EngNodeMarkDirty}));
    // The three vectors are the caller's and stay as they were.
    EXPECT_EQ(loadf32(vectors + 4), h);
    EXPECT_EQ(loadf32(vectors + 40), -1.0f);
}

TEST_F(CaptureLookAt, ZeroLengthAxesTakeTheirFixedFallbacks) {
    // The eye at the (substituted) target: forward (0, 0, -1); up along it: right (1, 0, 0), and
    // up = forward x right = (0, -1, 0).
    look_at({0, 0, -1}, {0, 0, 0}, {0, 0, 1});
    expect_row(2, 0, 0, -1);
    expect_row(0, 1, 0, 0);
    expect_row(1, 0, -1, 0);
    // A zero up vector: right (1, 0, 0) and up = forward x right.
    look_at({0, 0, 0}, {0, 5, 0}, {0, 0, 0});
    // The target (0, 5, 0) is not zero and is used as given, so forward is (0, 1, 0). With right
    // (1, 0, 0) the cross product gives up (0, 0, -1).
    expect_row(2, 0, 1, 0);
    expect_row(0, 1, 0, 0);
    expect_row(1, 0, 0, -1);
}

TEST_F(CaptureLookAt, TheWorldOffsetMovesOnlyTheEye) {
    offset = place(12);
    // Eye (1, 2, 3) plus this offset gives the position (11, 22, 33). Forward is (0, 0, 10) before
    // normalising; had the moved eye been used it would be (-10, -20, -20), and row 2 would fail.
    storef32(offset + 0, 10.0f), storef32(offset + 4, 20.0f), storef32(offset + 8, 30.0f);
    look_at({1, 2, 3}, {1, 2, 13}, {0, 1, 0});
    expect_row(3, 11, 22, 33);
    expect_row(2, 0, 0, 1);  // the target minus the eye before the offset
    expect_row(0, 1, 0, 0);
    expect_row(1, 0, 1, 0);
}
}  // namespace
