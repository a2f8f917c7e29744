// The auxiliary frame surface over recording fakes of the camera, the engine surfaces, the
// game flags, the graphics library and the screen textures.
#include "tests/title/flow/flow_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/screens/scene_names.h"

// Calls the guest routines that create, release, rebind and hand out the auxiliary surface, then
// checks the guest words they leave and the calls they make. The fixture clears the block of words
// from the slots to the window and plants a camera with its frame buffer. Each test then registers
// fakes in its own CallLog before calling a routine, since the outcome depends on what those fakes
// answer. State passes between the routines only through the fixed guest addresses below, so a
// test also steers a routine by storing there.
GUEST_EXTERN(ClearGameFlags, 0x0E9F98)

namespace {
constexpr GuestVa kCamera = kScratch, kFrameBuf = kScratch + 0x100, kAux = kScratch + 0x200;
// The words sit close together: four slots end at 0x339AC8 + 16 = 0x339AD8, the driver word; the
// header takes the 20 bytes up to kSurface, and the window is the four words from kWindow.
constexpr GuestVa kSlots = 0x339AC8, kDriverWord = 0x339AD8, kHeader = 0x339ADC, kSurface = 0x339AF0,
                  kRef = 0x339AF8, kWindow = 0x339AFC;
constexpr uint32_t kDriverOffset = 0x40;

class AuxSurfaceTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // Zero is not the free mark of a slot (that is 0xFFFFFFFF), so a test that takes slots has
        // to reset them first.
        for (GuestVa a = kSlots; a < kWindow + 16; a += 4) store32(a, 0);
        store32(kCamera + 0x60, kFrameBuf);
        store32(0x3F3048, kDriverOffset);
    }
    void frame_buffer(uint32_t w, uint32_t h) {
        store32(kFrameBuf + 12, w);
        store32(kFrameBuf + 16, h);
    }
    // Has to be set before a create: c0 scales the frame buffer's width and height into the window
    // size, while c1 stays 0.5 in these tests.
    void constants(float c0, float c1) {
        storef32(0x2311C8, c0);
        storef32(0x23120C, c1);
    }
    // A taken slot holds its own index, a free one 0xFFFFFFFF.
    uint32_t slot(unsigned i) { return load32(kSlots + 4 * i); }
};

TEST_F(AuxSurfaceTest, CreateWindowsTheCameraFrameBufferAndFillsTheHeader) {
    const struct {
        float c0, c1;
        uint32_t w, h;
        uint32_t x, y, width, height;
    } cases[] = {
        {1.0f, 0.5f, 640, 480, 0, 0, 640, 480},
        {0.7f, 0.5f, 641, 479, 0, 0, 448, 335},  // truncated: 448.7, 335.3
        {1.0f, 0.5f, 1280, 720, 0, 0, 1280, 720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c0 << " " << c.w << "x" << c.h);
        constants(c.c0, c.c1);
        frame_buffer(c.w, c.h);
        store32(kSurface, 0);
        // Marks all four slots taken, so finding them free afterwards shows that the create reset
        // them.
        for (unsigned i = 0; i < 4; ++i) store32(kSlots + 4 * i, i);
        CallLog log;
        log.fake(gva::GetCurrentCamera, kCamera);
        log.fake(gva::EngSurfaceCreate, kAux);
        log.fake(gva::EngSurfaceSubSurface, kAux);
        log.fake(gva::SetGameFlags);
        uint32_t header_args[9] = {};
        log.fake(gva::GfxTextureSetHeader, [&](const CallLog::Call&) {
            // Reads the nine arguments straight from the guest stack: the return address is at
            // esp, so argument n is at esp + 4 + 4n. The routine pops its own arguments, 9 * 4 =
            // 36 bytes.
            for (unsigned n = 0; n < 9; ++n) header_args[n] = load32(cpu.esp + 4 + 4 * n);
            return 0u;
        }, 36);
        call_guest_v(gva::CreateAuxSurface, {});
        const uint32_t window[4] = {c.x, c.y, c.width, c.height};
        for (unsigned n = 0; n < 4; ++n) EXPECT_EQ(load32(kWindow + 4 * n), window[n]) << n;
        const auto create = log.calls_of(gva::EngSurfaceCreate);
        ASSERT_EQ(create.size(), 1u);
        EXPECT_EQ(create[0].arg[3], 0x85u);
        const auto sub = log.calls_of(gva::EngSurfaceSubSurface);
        ASSERT_EQ(sub.size(), 1u);
        EXPECT_EQ(sub[0].arg[0], kAux);
        EXPECT_EQ(sub[0].arg[1], kFrameBuf);
        EXPECT_EQ(sub[0].arg[2], kWindow);
        ASSERT_EQ(log.count(gva::SetGameFlags), 1u);
        EXPECT_EQ(log.calls_of(gva::SetGameFlags)[0].arg[0], 0x800u);
        // The header stays 640 by 480 whatever the window, even in the 1280x720 case; the last
        // value is 640 * 4 = 2560.
        const uint32_t expect_header[9] = {640, 480, 1, 0, 0x12, 0, kHeader, 0, 2560};
        for (unsigned n = 0; n < 9; ++n) EXPECT_EQ(header_args[n], expect_header[n]) << "header argument " << n;
        EXPECT_EQ(load32(kSurface), kAux);
        // The driver word points kDriverOffset bytes into the surface, and the word found there
        // leads to the header.
        EXPECT_EQ(load32(kDriverWord), kAux + kDriverOffset);
        EXPECT_EQ(load32(kAux + kDriverOffset), kHeader);
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(slot(i), 0xFFFFFFFFu);
        EXPECT_EQ(call_guest(gva::GetAuxSurface, {}), kAux);
    }
}

// No camera, no surface or no window: nothing is kept, the flag stays clear, the slots reset.
TEST_F(AuxSurfaceTest, CreateFailuresLeaveNoSurface) {
    constants(1.0f, 0.5f);
    frame_buffer(640, 480);
    // One answer is zero in each row and the later ones stay valid, so the routine has to stop at
    // that step by itself.
    const struct {
        const char* what;
        uint32_t camera, created, windowed;
        unsigned destroys;
    } cases[] = {{"no camera", 0, kAux, kAux, 0}, {"no surface", kCamera, 0, kAux, 0}, {"no window", kCamera, kAux, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kSurface, 0);
        store32(kSlots, 0);
        CallLog log;
        log.fake(gva::GetCurrentCamera, c.camera);
        log.fake(gva::EngSurfaceCreate, c.created);
        log.fake(gva::EngSurfaceSubSurface, c.windowed);
        log.fake(gva::EngSurfaceDestroy, 1);
        log.fake(gva::SetGameFlags);
        log.fake(gva::GfxTextureSetHeader, 0, 36);
        call_guest_v(gva::CreateAuxSurface, {});
        EXPECT_EQ(load32(kSurface), 0u);
        EXPECT_EQ(log.count(gva::SetGameFlags), 0u);
        EXPECT_EQ(log.count(gva::GfxTextureSetHeader), 0u);
        // Only the window failure comes after a surface exists, so only there must the surface be
        // destroyed, or it would leak.
        EXPECT_EQ(log.count(gva::EngSurfaceDestroy), c.destroys);
        EXPECT_EQ(slot(0), 0xFFFFFFFFu);
    }
}

TEST_F(AuxSurfaceTest, ReleaseOnlyWithTheAuxiliaryBit) {
    CallLog log;
    log.fake(gva::ClearGameFlags);
    log.fake(gva::EngSurfaceDestroy, 1);
    store32(kSurface, kAux);
    // 0x7FF sets every bit below 0x800, which shows that no lower bit triggers the release.
    call_guest_v(gva::ReleaseAuxSurface, {0x7FF});
    EXPECT_TRUE(log.calls().empty());
    EXPECT_EQ(load32(kSurface), kAux);
    call_guest_v(gva::ReleaseAuxSurface, {0x800});
    ASSERT_EQ(log.order(), (std::vector<GuestVa>{gva::ClearGameFlags, gva::EngSurfaceDestroy}));
    EXPECT_EQ(log.calls()[0].arg[0], 0x800u);
    EXPECT_EQ(log.calls()[1].arg[0], kAux);
    EXPECT_EQ(load32(kSurface), 0u);
    log.clear();
    // The bit is set again, but the release above already zeroed kSurface, so there is nothing
    // left to destroy.
    call_guest_v(gva::ReleaseAuxSurface, {0xFFFFFFFF});
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::ClearGameFlags})) << "no surface: only the flag";
}

// Every call trades the held reference for one on the last presented frame.
TEST_F(AuxSurfaceTest, RecreateReplacesTheFrameBufferReference) {
    constexpr GuestVa kFrames[2] = {kScratch + 0x300, kScratch + 0x340};
    store32(kFrames[0] + 4, 0x01000000);
    store32(kFrames[1] + 4, 0x02000000);
    CallLog log;
    log.fake(gva::GfxResourceRelease, 0, 4);
    unsigned presented = 0;
    // Hands out the two frames in turn through the pointer in the third argument, so the second
    // call must see a different frame from the one held.
    log.fake(gva::GfxGetBackBuffer, [&](const CallLog::Call& c) {
        EXPECT_EQ(c.arg[0], 0xFFFFFFFFu);
        EXPECT_EQ(c.arg[1], 0u);
        store32(c.arg[2], kFrames[presented++ % 2]);
        return 0u;
    }, 12);
    call_guest_v(gva::RecreateGfxResource, {});
    EXPECT_EQ(log.count(gva::GfxResourceRelease), 0u) << "nothing held yet";
    EXPECT_EQ(load32(kRef), kFrames[0]);
    // The word at +4 of the header follows the same word of the frame, so it has to change with
    // the reference.
    EXPECT_EQ(load32(kHeader + 4), 0x01000000u);
    call_guest_v(gva::RecreateGfxResource, {});
    ASSERT_EQ(log.count(gva::GfxResourceRelease), 1u);
    EXPECT_EQ(log.calls_of(gva::GfxResourceRelease)[0].arg[0], kFrames[0]);
    EXPECT_EQ(load32(kRef), kFrames[1]);
    EXPECT_EQ(load32(kHeader + 4), 0x02000000u);
}

// Binding takes one slot per screen texture until the textures or the free slots run out. With 3
// entries and slots 0 and 1 taken, the first two textures get slots 2 and 3 and the third gets
// none.
TEST_F(AuxSurfaceTest, SlotsGoToTheFirstFourScreenTextures) {
    const struct {
        uint32_t entries;
        uint32_t taken_before;  // slots 0..n-1 already taken
        std::vector<uint32_t> bound;
    } cases[] = {{5, 0, {0, 1, 2, 3}}, {2, 0, {0, 1}}, {0, 0, {}}, {3, 2, {2, 3}}, {6, 4, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.taken_before << " taken");
        call_guest_v(gva::AuxSlotsReset, {});
        const GuestVa out = kScratch + 0x400;
        for (uint32_t i = 0; i < c.taken_before; ++i) {
            call_guest_v(gva::AuxSlotTake, {out});
            EXPECT_EQ(load32(out), i);
        }
        store32(kSurface, kAux);
        CallLog log;
        log.fake(gva::ScreenTextureCount, c.entries);
        log.fake(gva::ScreenTextureSetSurface, 1);
        call_guest_v(gva::BindAuxSurfaceToScreenTextures, {});
        std::vector<uint32_t> bound;
        for (const auto& call : log.calls_of(gva::ScreenTextureSetSurface)) {
            EXPECT_EQ(call.arg[0], kAux);
            bound.push_back(call.arg[1]);
        }
        EXPECT_EQ(bound, c.bound);
    }
    // All four taken: a take yields -1 and changes nothing; freeing -1 or 4 does nothing.
    const GuestVa out = kScratch + 0x400;
    // Depends on the last row above leaving every slot taken; if the rows ended with {0, 0, {}},
    // this take would yield 0.
    call_guest_v(gva::AuxSlotTake, {out});
    EXPECT_EQ(load32(out), 0xFFFFFFFFu);
    // Index 4 is the first past the end: its address would be 0x339AC8 + 16, the driver word.
    for (uint32_t bad : {0xFFFFFFFFu, 4u}) call_guest_v(gva::AuxSlotFree, {bad});
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(slot(i), i);
    call_guest_v(gva::AuxSlotFree, {2});
    EXPECT_EQ(slot(2), 0xFFFFFFFFu);
    // Slot 2 is the only free one now, so the take has to find it between taken neighbours.
    call_guest_v(gva::AuxSlotTake, {out});
    EXPECT_EQ(load32(out), 2u);
}
}  // namespace
