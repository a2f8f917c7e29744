/*
 * Surrounds the text code with fakes for errors, render state, drawing, surfaces and images, and
 * builds by hand the guest records it reads. Most fakes append a line to one shared log, so tests
 * can check the order of calls across modules; errors go to lists of their own. The text statics
 * are reset both before and after a test, because they outlive the fixture object.
 */
#include "tests/title/engine/text/text_fixture.h"

#include "tests/support/guest_window.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"


using namespace text_test;

void TextTest::SetUp() {
    EngineTest::SetUp();
    auto& s = engtext::statics();
    s.reset();
    s.glyphRows = kGlyphs;
    s.divisor = 2.0f;
    test_guest_clear(kGlyphs, 91 * 15);
    store32(engine_test::kGlobals + 0xF0 + 11 * 4, gva::CrtStrlen);
    // The first globals word leads to the view, and the view to the frame buffer whose size limits
    // the quads. Tests store 0 here to act as if no view update were open.
    store32(engine_test::kGlobals, kView);
    store32(kView + 96, kFrame);
    storef32(kView + 128, kNearPlane);
    set_frame(640, 480);
    for (GuestVa font : {kFont, kOtherFont}) {
        // The 128-texel size and the divisor of 2 fix the expected coordinates: texel 45 maps to
        // 45/128 + 1/256 = 0.35546875.
        store32(font + 12, 128);
        store32(font + 16, 128);
    }
    store32(kInk, 0xFF00FF00);
    store32(kPaper, 0x11223344);

    auto fake = [this](GuestVa va, std::function<void()> f) { fakes_.push_back(std::make_unique<ScopedFake>(va, f)); };
    fake(gva::EngErrorSet, [this] {
        // The two error words are copied during the call, as the caller's record may not last
        // until the test looks.
        errors.push_back({load32(stack_arg32(0)), load32(stack_arg32(0) + 4)});
        answer_eax(stack_arg32(0));
        ret();
    });
    fake(gva::EngErrorCode, [this] {
        error_details.push_back(stack_arg32(1));
        answer_eax(stack_arg32(0));
        ret();
    });
    fake(gva::EngGetNearScreenZ, [] {
        // A floating-point result is returned on the x87 stack, so eax is not set here.
        fld(kNearZ);
        ret();
    });
    fake(gva::EngGetRenderState, [this] {
        log.push_back("get:" + std::to_string(stack_arg32(0)));
        // Each state reads back as 100 plus its number, so a later "set:1=101" in the log can be
        // recognised as state 1 being restored.
        store32(stack_arg32(1), 100 + stack_arg32(0));
        answer_eax(1);
        ret();
    });
    fake(gva::EngSetRenderState, [this] {
        log.push_back("set:" + std::to_string(stack_arg32(0)) + "=" + std::to_string(stack_arg32(1)));
        answer_eax(1);
        ret();
    });
    fake(gva::EngDraw2DIndexedPrimitive, [this] {
        std::string e = "draw:";
        for (unsigned i = 0; i < 5; ++i) e += (i ? "," : "") + std::to_string(stack_arg32(i));
        log.push_back(e);
        answer_eax(1);
        ret();
    });
    fake(gva::EngSurfaceCreate, [this] {
        log.push_back("surface:create " + std::to_string(stack_arg32(0)) + " " + std::to_string(stack_arg32(1)) + " " +
                      std::to_string(stack_arg32(2)) + " " + std::to_string(stack_arg32(3)));
        answer_eax(kFont);
        ret();
    });
    fake(gva::EngSurfaceDestroy, [this] {
        log.push_back("surface:destroy " + std::to_string(stack_arg32(0)));
        answer_eax(1);
        ret();
    });
    fake(gva::EngImageCreate, [this] {
        log.push_back("image:create");
        store32(kImage + 4, stack_arg32(0));
        store32(kImage + 8, stack_arg32(1));
        store32(kImage + 12, stack_arg32(2));
        // The failure flags are read when the fake runs, so a test can set them after SetUp.
        answer_eax(image_fails ? 0 : kImage);
        ret();
    });
    fake(gva::EngImageAllocatePixels, [this] {
        log.push_back("image:pixels");
        // Pixels as an allocation leaves them: not cleared.
        for (uint32_t i = 0; i < 128 * 128; ++i) store8(kPixels + i, 0xAA);
        store32(kImage + 16, 128);
        store32(kImage + 20, kPixels);
        store32(kImage + 24, kPalette);
        answer_eax(pixels_fail ? 0 : stack_arg32(0));
        ret();
    });
    fake(gva::EngSurfaceFromImage, [this] {
        log.push_back("image:copy");
        answer_eax(copy_fails ? 0 : stack_arg32(0));
        ret();
    });
    fake(gva::EngImageDestroy, [this] {
        log.push_back("image:destroy");
        answer_eax(1);
        ret();
    });
}

void TextTest::TearDown() {
    // The fakes hold a pointer to this fixture, so they are removed before the rest is torn down.
    fakes_.clear();
    engtext::statics().reset();
    EngineTest::TearDown();
}

// Widening the frame keeps long strings from being cut: 1500 characters of 8 pixels need 12000,
// while the default 640 shows only 80 of them.
void TextTest::set_frame(int32_t width, int32_t height) {
    store32(kFrame + 12, static_cast<uint32_t>(width));
    store32(kFrame + 16, static_cast<uint32_t>(height));
}
