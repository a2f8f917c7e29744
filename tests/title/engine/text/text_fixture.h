#pragma once
// Fixture of the 2D text tests: the engine fixture (memory table, errors) plus a synthetic font,
// an open view update over a frame buffer, two font surfaces, and fakes for the image, surface,
// render-state and drawing routines that log what the text module asked of them.
#include <memory>
#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/engine/text/eng_text.h"

namespace text_test {
inline constexpr GuestVa kGlyphs = 0x00500000;
inline constexpr GuestVa kView = 0x00501000, kFrame = 0x00501200;
inline constexpr GuestVa kFont = 0x00501400, kOtherFont = 0x00501600;
inline constexpr GuestVa kImage = 0x00501800, kPixels = 0x00510000, kPalette = 0x00520000;
inline constexpr GuestVa kInk = 0x00501A00, kPaper = 0x00501A04;
inline constexpr GuestVa kString = 0x00530000, kQuads = 0x00540000, kIndices = 0x00550000;
inline constexpr float kNearZ = 0.25f, kNearPlane = 4.0f;
}  // namespace text_test

class TextTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void set_frame(int32_t width, int32_t height);
    // The records EngErrorSet was given, as {class, code}, and EngErrorCode's detail words.
    std::vector<engine_test::EngError> errors;
    std::vector<uint32_t> error_details;
    // "get:N", "set:N=V", "draw:type,vertices,count,indices,count", "surface:create W H D F",
    // "surface:destroy S", "image:create", "image:pixels", "image:copy", "image:destroy".
    std::vector<std::string> log;
    // Answers of the image and surface fakes.
    bool image_fails = false, pixels_fail = false, copy_fails = false;

private:
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};
