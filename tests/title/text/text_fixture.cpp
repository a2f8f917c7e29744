/*
 * Gives each text test the same guest memory: a made-up font whose glyphs can be told apart by
 * their texture coordinates, the text state and a reset cpu. draw puts a string in scratch memory
 * and calls the guest's text drawing, and quad and queued decode the vertices it leaves.
 * CallRecorder stands in for guest functions and logs their calls in order.
 */
#include "tests/title/text/text_fixture.h"

#include <memory>

#include "tests/support/guest_window.h"

namespace {
using namespace textfont;

void glyph(int32_t index, float x, float y, float w, float h) {
    const GuestVa g = kGlyphTable + kGlyphBytes * static_cast<uint32_t>(index);
    // The last four fields carry the index, so a queued quad names its glyph: the left u of glyph
    // 54 is 54.25, which quad truncates to 54.
    const float fields[8] = {x, y, w, h, fixture_u_left(index), index + 0.5f, index + 0.75f, index + 1.0f};
    for (int k = 0; k < 8; ++k) guest_store<float>(g + 4 * k, fields[k]);
}
}  // namespace

void CallRecorder::fake(GuestVa va, std::optional<uint32_t> eax, std::function<void()> also) {
    fakes_.push_back(std::make_unique<ScopedFake>(va, [this, va, eax, also] {
        RecordedCall c{va, {}};
        // Six words are read whatever the function takes, so those past its real arguments are
        // just what lies on the stack.
        for (unsigned n = 0; n < 6; ++n) c.arg[n] = stack_arg32(n);
        calls_.push_back(c);
        if (also) also();
        // Set after the extra function has run, so that it cannot change the answer; with no value
        // given, eax is left as it is.
        if (eax) answer_eax(*eax);
        ret();
    }));
}

std::vector<RecordedCall> CallRecorder::calls_of(GuestVa va) const {
    std::vector<RecordedCall> out;
    for (const auto& c : calls_)
        if (c.va == va) out.push_back(c);
    return out;
}

std::vector<GuestVa> CallRecorder::order() const {
    std::vector<GuestVa> out;
    for (const auto& c : calls_) out.push_back(c.va);
    return out;
}

void TextTest::SetUp() {
    math_fixture_write_constants();
    guest_store<float>(kUnitLineFactor, kLineFactor);
    guest_store<float>(kTextureSize, kTextureTexels);
    guest_store<float>(0x23224C, kTimerStep);

    test_guest_clear(0x287000, 0x2000);
    test_guest_clear(0x292000, 0x2000);
    for (int32_t i = 0; i < 26; ++i) glyph(i, 8.0f * i, 0, kLetterW, kLetterH);
    for (int32_t i = 26; i < 36; ++i) glyph(i, 8.0f * i, 16, kDigitW, kLetterH);
    glyph(kApostropheGlyph, 0, 32, 2.0f, 4.0f);
    for (int32_t i = kApostropheGlyph + 1; i < kRaisedGlyph; ++i) glyph(i, 8.0f * i, 32, 3.0f, 8.0f);
    glyph(kRaisedGlyph, 0, 48, kRaisedW, kRaisedH);
    glyph(kGlyphCount, 0, 0, 0.0f, 0.0f);  // terminator: the width of the f32 at 0x2311D8
    // The apostrophe, 17 fillers, then '~' at index 54.
    put_text(kSpecialGlyphChars, "'.,!?#$%&()*+/:;<=~");
    guest_store<float>(kGlyphYOffset + 4 * kRaisedGlyph, kRaisedOffset);
    put_text(kFontDictStream, "FONT");
    put_text(kFontTextureName, "FNT");

    // The clear starts at the font size, so the size must be stored after it.
    test_guest_clear(kFontSize, kFontTexture + 8 - kFontSize);
    guest_store<float>(kFontSize, 10.0f);
    store32(kGlyphTablePointer, kGlyphTable);

    test_guest_clear(kTextScratch, 0x10000);
    cpu.esp = kTextStackTop;
    cpu.x87_top = 0;
    // Reset for each test, as one may leave another precision behind.
    cpu.x87_control = kPcDouble;
}

TextTest::Quad TextTest::quad(uint32_t i) {
    const GuestVa q = kTextQuads + kQuadBytes * i, v3 = q + 3 * kVertexBytes;
    return {guest_load<float>(q + kVertexX), guest_load<float>(q + kVertexY), guest_load<float>(v3 + kVertexX),
            guest_load<float>(v3 + kVertexY), static_cast<int32_t>(guest_load<float>(q + kVertexU)),
            load32(q + kVertexColour)};
}

std::vector<TextTest::Quad> TextTest::queued() {
    std::vector<Quad> out;
    for (uint32_t i = 0; i < queue_count(); ++i) out.push_back(quad(i));
    return out;
}

void TextTest::draw(const std::string& text, uint32_t colour, uint32_t scale, uint32_t align, float x, float y) {
    put_text(kTextScratch, text);
    call_guest_v(gva::DrawTextScaled, {f32_bits(x), f32_bits(y), kTextScratch, colour, scale, align});
}
