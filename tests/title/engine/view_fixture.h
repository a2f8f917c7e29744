#pragma once
// Fixture of the view tests: the matrix fixture (matrix and vector modules open, so the real
// matrix classification, point transform and box routines run) with
// - the title constants the view reads: one (1.0), half, the depth inset m and the
//   window-to-screen scale k, and the device's near and far screen z in the global block;
// - the view registry at its guest address and the view module opened on a part of its own;
// - node records (world matrix at +80, attached-object list at +144);
// - fakes that log to `events()`: EngObjectSetNode (which links the object as the node
//   module does and marks the node through the table), EngNodeMarkDirty ("mark"), the
//   dirty-node flush ("sync", which records the current view it saw), EngSurfaceShow ("show"),
//   EmptyStub ("stub"), and the driver's begin, end and clear entries in the function table
//   ("begin", "end", "clear"), which answer `driver_result` and keep their arguments.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/engine/matrix_fixture.h"

GUEST_EXTERN(EngViewModuleOpen, 0x1AC7C9)
GUEST_EXTERN(EngViewModuleClose, 0x1AC780)
GUEST_EXTERN(EngViewCreate, 0x1ACC40)
GUEST_EXTERN(EngViewDestroy, 0x1ACC00)
GUEST_EXTERN(EngViewUpdateFrustum, 0x1ACD6D)
GUEST_EXTERN(EngViewTestSphere, 0x1AC9D3)

namespace view_test {
inline constexpr GuestVa kRegistry = 0x334864;
inline constexpr uint32_t kViewBaseSize = 392, kViewPart = 0x1300;
inline constexpr GuestVa kPoolWord = engine_test::kGlobals + kViewPart;
inline constexpr GuestVa kPartOffset = 0x3BD850, kOpenCount = 0x3BD854;
inline constexpr GuestVa kHalf = 0x23120C, kInset = 0x231268, kScale = 0x23135C;
inline constexpr GuestVa kNearZ = engine_test::kGlobals + 0x18, kFarZ = engine_test::kGlobals + 0x1C;
inline constexpr GuestVa kCurrentView = engine_test::kGlobals;
inline constexpr GuestVa kNodeA = engine_test::kScratch + 0x4000, kNodeB = engine_test::kScratch + 0x4200;
inline constexpr uint32_t kNodeList = 144;

// View fields.
inline constexpr uint32_t kNode = 4, kLink = 8, kSync = 16, kProjection = 20, kBegin = 24, kEnd = 28, kMatrix = 32,
                          kFrameBuffer = 96, kDepthBuffer = 100, kWindow = 104, kRecip = 112, kOffset = 120,
                          kNear = 128, kFar = 132, kFog = 136, kZScale = 140, kZShift = 144, kPlanes = 152,
                          kBBox = 272, kCorners = 296;

// The default values of the fixture's constants.
inline constexpr float kHalfValue = 0.5f, kInsetValue = 0.0625f, kScaleValue = 0.25f;
inline constexpr float kNearZValue = 0.0f, kFarZValue = 1.0f;

// x87 control words: precision control double, and single.
inline constexpr uint16_t kPcDouble = 0x027F, kPcSingle = 0x007F;

struct Plane {
    std::array<float, 3> normal;
    float distance;
    std::array<uint8_t, 3> flags;
    uint8_t spare;
};
Plane get_plane(GuestVa view, unsigned i);
std::array<float, 3> get_corner(GuestVa view, unsigned i);
float f(GuestVa va);
void set_f(GuestVa va, float v);
}  // namespace view_test

class ViewTest : public MatrixTest {
protected:
    void SetUp() override;

    // An empty node whose world matrix holds `world`.
    static void make_node(GuestVa node, const matrix_test::Rows& world);
    // EngViewCreate, which must succeed.
    static GuestVa create_view();
    // The view attached to the node through EngObjectSetNode, as its owner does; the log of
    // events is cleared afterwards.
    static void attach(GuestVa view, GuestVa node);
    // The objects on a node's list, first to last.
    static std::vector<GuestVa> attached(GuestVa node);

    uint32_t driver_result = 1;
    uint32_t show_result = 1;
    std::array<uint32_t, 3> driver_args{};
    std::array<uint32_t, 3> show_args{};
    uint32_t view_seen_by_sync = 0;

private:
    // A driver entry: keeps its three arguments, logs its name and answers driver_result.
    void driver_entry(const char* name);
    ScopedFake set_node_;
    ScopedFake mark_;
    ScopedFake sync_;
    ScopedFake show_;
    ScopedFake stub_;
    ScopedFake begin_;
    ScopedFake end_;
    ScopedFake clear_;

public:
    ViewTest();
};
