#pragma once
// The capture tests' engine model on the set-up fixture: views, nodes, surfaces and textures
// made from the records area (each creation refusable), the view's setters storing what the
// engine stores, and recording fakes for the destroys, the clears, the view updates and the
// scene's passes. The capture record cleared and left free.
#include <cstdint>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/setup/capture_names.h"

GUEST_EXTERN(EngViewCreate, 0x1ACC40)
GUEST_EXTERN(EngViewDestroy, 0x1ACC00)
GUEST_EXTERN(EngViewSetNearPlane, 0x1AC87D)
GUEST_EXTERN(EngViewSetFarPlane, 0x1AC995)
GUEST_EXTERN(EngViewSetWindow, 0x1ACB4D)
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)
GUEST_EXTERN(GetCameraView, 0x098314)
GUEST_EXTERN(GetCameraArea908, 0x0A48ED)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(FindCameraViewStateByDef, 0x099C90)
GUEST_EXTERN(GetTitleWorld, 0x1629B0)
GUEST_EXTERN(GetTitleWorldPart68, 0x1629BA)

class CaptureTest : public SetupTest {
protected:
    void SetUp() override;

    // What the model makes: (width, height, depth, format) of each surface asked for, and the
    // objects made in order.
    struct SurfaceAsk {
        uint32_t width, height, depth, format;
    };
    std::vector<SurfaceAsk> surfaces_asked;
    // Refusals: the n-th surface (1 the colour, 2 the depth), the node, the view, the texture.
    unsigned refuse_surface_no = 0;
    bool refuse_node = false, refuse_view = false, refuse_texture_create = false;
    uint32_t buffer_width = 640, buffer_height = 480, view_id = 7;
    GuestVa world = 0x00123400;

    // A view of the model with a node, as the engine leaves one: window (1, 1), near 10, far 100.
    GuestVa make_view();
    // Record field access.
    static uint32_t field(uint32_t offset) { return load32(capture::kRecord + offset); }
    static void set_field(uint32_t offset, uint32_t v) { store32(capture::kRecord + offset, v); }

    // The addresses called among these, in order.
    std::vector<GuestVa> order_of(std::initializer_list<GuestVa> among) const;
};
