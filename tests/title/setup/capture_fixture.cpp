/*
 * Builds a small engine in guest memory for the capture tests: creations return placed blocks,
 * setters write the fields the engine would, and destroys are recorded without releasing anything.
 * SetUp puts the capture record in its free state and installs the fakes. A derived fixture calls
 * it first and may then install its own fake for the same address, as the top-down tests do for
 * the window setter.
 */
#include "tests/title/setup/capture_fixture.h"

#include <algorithm>

#include "tests/support/guest_window.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/world_tree_names.h"

using namespace capture;

void CaptureTest::SetUp() {
    SetupTest::SetUp();
    test_guest_clear(kRecord, kRecordBytes + 0x40);
    // The clear leaves 0 here, which would read as a taken record; -1 marks it free.
    set_field(kOwner, 0xFFFFFFFF);
    storef32(0x2311C8, 1.0f);
    storef32(0x2311D8, 0.0f);

    // These fakes read the members when called, so a test can change a size, the view or the world
    // after SetUp.
    log.fake(gva::GetCameraView, [this](const CallLog::Call&) { return view_id; });
    log.fake(gva::GetCameraBufferWidth, [this](const CallLog::Call&) { return buffer_width; });
    log.fake(gva::GetCameraBufferHeight, [this](const CallLog::Call&) { return buffer_height; });
    log.fake(gva::GetTitleWorld, [this](const CallLog::Call&) { return world; });
    log.fake(gva::EngSurfaceCreate, [this](const CallLog::Call& c) -> uint32_t {
        surfaces_asked.push_back({c.arg[0], c.arg[1], c.arg[2], c.arg[3]});
        // The request is logged before this check, so refused ones are listed too and the
        // numbering starts at 1; the default 0 refuses none.
        if (surfaces_asked.size() == refuse_surface_no) return 0;
        const GuestVa s = place(0x30);
        store32(s + 0x0C, c.arg[0]);
        store32(s + 0x10, c.arg[1]);
        return s;
    });
    log.fake(gva::EngNodeCreate, [this](const CallLog::Call&) { return refuse_node ? 0 : place(0xA4); });
    log.fake(gva::EngViewCreate, [this](const CallLog::Call&) { return refuse_view ? 0 : place(0x188); });
    log.fake(gva::EngTextureCreate, [this](const CallLog::Call& c) -> uint32_t {
        if (refuse_texture_create) return 0;
        const GuestVa t = place(0x60);
        // The texture's first word is the surface it was made from.
        store32(t, c.arg[0]);
        return t;
    });
    log.fake(gva::EngObjectSetNode, [](const CallLog::Call& c) {
        store32(c.arg[0] + eng_view::kNode, c.arg[1]);
        return c.arg[0];
    });
    log.fake(gva::EngViewSetNearPlane, [](const CallLog::Call& c) {
        // The argument is the float's bits and is stored as it came, without conversion.
        store32(c.arg[0] + eng_view::kNear, c.arg[1]);
        return c.arg[0];
    });
    log.fake(gva::EngViewSetFarPlane, [](const CallLog::Call& c) {
        store32(c.arg[0] + eng_view::kFar, c.arg[1]);
        return c.arg[0];
    });
    log.fake(gva::EngViewSetWindow, [](const CallLog::Call& c) {
        store32(c.arg[0] + eng_view::kWindow + 0, load32(c.arg[1] + 0));
        store32(c.arg[0] + eng_view::kWindow + 4, load32(c.arg[1] + 4));
        return c.arg[0];
    });
    for (const GuestVa va : {gva::EngObjectSetExtWord, gva::EngViewDestroy, gva::EngTextureDestroy, gva::EngNodeDestroy,
                             gva::EngSurfaceDestroy})
        log.fake(va, 1);
}

GuestVa CaptureTest::make_view() {
    const GuestVa view = place(0x188), node = place(0xA4);
    store32(view + eng_view::kNode, node);
    storef32(view + eng_view::kWindow + 0, 1.0f);
    storef32(view + eng_view::kWindow + 4, 1.0f);
    storef32(view + eng_view::kNear, 10.0f);
    storef32(view + eng_view::kFar, 100.0f);
    return view;
}

std::vector<GuestVa> CaptureTest::order_of(std::initializer_list<GuestVa> among) const {
    std::vector<GuestVa> out;
    // Repeated calls are kept, so a setter called before and after drawing appears twice.
    for (const GuestVa va : log.order())
        if (std::find(among.begin(), among.end(), va) != among.end()) out.push_back(va);
    return out;
}
