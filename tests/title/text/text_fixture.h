#pragma once
// Fixture of the text tests: the math fixture's title constants plus the text's own, a synthetic
// font (glyph table, special-character list with a raised glyph, y offsets, terminator), the
// font globals set as InitTextFont leaves them, a guest stack, and a recorder for fakes at the
// neighbours' addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/math/math_fixture.h"
#include "title/text/text_font.h"

// Synthetic font: letters w 6.75 (measured 8 at scale 1.0), digits w 5 (measured 7), the
// apostrophe (index 36) w 2, fillers w 3, and '~' at index 54, raised by 3. A space measures
// 10 (the font size) at scale 1.0.
inline constexpr float kLetterW = 6.75f, kLetterH = 12.0f, kDigitW = 5.0f;
inline constexpr float kRaisedW = 4.0f, kRaisedH = 6.0f, kRaisedOffset = 3.0f;
inline constexpr int32_t kApostropheGlyph = 36, kRaisedGlyph = 54, kGlyphCount = 55;
// Title constants of the fixture (the math fixture gives 0x2311C8 = 1, 0x2311DC = 2, 0x2311D8 = 0).
inline constexpr float kLineFactor = 1.5f, kTextureTexels = 256.0f, kTimerStep = 1.0f;
inline constexpr uint32_t kScale1 = 0x3F800000, kScale2 = 0x40000000;

inline constexpr GuestVa kTextStackTop = 0x00300000;
inline constexpr GuestVa kTextScratch = 0x00400000;

// A glyph's texture coordinates in the fixture identify it: uLeft = index + 0.25.
inline float fixture_u_left(int32_t index) { return static_cast<float>(index) + 0.25f; }

// Calls of a faked neighbour: its first six stack arguments.
struct RecordedCall {
    GuestVa va;
    uint32_t arg[6];
};

class CallRecorder {
public:
    // Puts a fake at va that records the call, runs `also` (which may read the arguments through
    // stack_arg32 and change guest memory), answers `eax` and returns. A fake given no answer
    // answers nothing: eax, ecx and edx come back loud, as the callee leaves them.
    void fake(GuestVa va, std::optional<uint32_t> eax = std::nullopt, std::function<void()> also = {});
    const std::vector<RecordedCall>& calls() const { return calls_; }
    std::vector<RecordedCall> calls_of(GuestVa va) const;
    std::vector<GuestVa> order() const;
    void clear() { calls_.clear(); }

private:
    std::vector<RecordedCall> calls_;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};

class TextTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A queued quad as read back.
    struct Quad {
        float x0, y0, x3, y3;  // top-left and bottom-right corners
        int32_t glyph;         // from the fixture's uLeft
        uint32_t colour;
    };
    static Quad quad(uint32_t i);
    static std::vector<Quad> queued();
    static uint32_t queue_count() { return load32(textfont::kTextQuadCount); }

    // DrawTextScaled(x, y, text at kTextScratch, colour, scale bits, align).
    static void draw(const std::string& text, uint32_t colour, uint32_t scale, uint32_t align, float x = 100.0f,
                     float y = 50.0f);
    static uint32_t fw(float v) { return f32_bits(v); }
};
