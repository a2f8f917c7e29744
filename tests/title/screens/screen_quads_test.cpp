/*
 * Runs the title's screen quad routines on guest memory through call_guest and checks the words
 * they leave behind. Many tests first fill memory with a known pattern, so that a word a routine
 * must leave alone can be told from one it wrote. Callees such as the texture dictionary, the
 * matrix routines and the release call are replaced by fakes that record their arguments or the
 * state of memory at the moment of the call. Quads, the fill position and animation records carry
 * over between the calls of one test, so the order of its steps matters.
 */
#include <cmath>
#include <limits>

#include "tests/title/screens/screen_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/math/math_names.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

// Names the guest address of the matrix routine, which the rotation test needs to put a fake in
// its place.
GUEST_EXTERN(Mat4RotateZAbout, 0x0CA86C)

namespace {
using namespace screens;

// Fixed places in the scratch area: layout records are 48 bytes apart, style records 44.
// QuadPassTest puts its animation records at 0x6000, past the textures. The style test writes its
// name strings from the start of the area, where the layouts also lie, so one test cannot use both
// as they stand.
constexpr GuestVa kLayouts = kScreenScratch, kStyles = kScreenScratch + 0x4000, kTexA = kScreenScratch + 0x5000,
                  kTexB = kScreenScratch + 0x5010;

// Every byte of a quad set to a pattern that names the quad and the offset.
void fill_quad(uint32_t i) {
    // Quad 2 at offset 8 gets 0x10002008. The quad number and the offset keep separate digits as
    // long as a quad is shorter than 0x1000 bytes.
    for (uint32_t b = 0; b < kQuadBytes; b += 4) store32(quad(i) + b, 0x10000000 + 0x1000 * i + b);
}
// Reads the raw bits, so that an untouched pattern word compares exactly, without a trip through
// float.
uint32_t word(uint32_t i, uint32_t offset) { return load32(quad(i) + offset); }
// Corner k in these readers runs left to right, then down: 0 and 2 share the left x, 0 and 1 share
// the first y. The expected arrays in the tests below follow this order.
float vx(uint32_t i, uint32_t k) { return guest_load<float>(quad_vertex(quad(i), k) + kVertexX); }
float vy(uint32_t i, uint32_t k) { return guest_load<float>(quad_vertex(quad(i), k) + kVertexY); }
float vu(uint32_t i, uint32_t k) { return guest_load<float>(quad_vertex(quad(i), k) + kVertexU); }
float vv(uint32_t i, uint32_t k) { return guest_load<float>(quad_vertex(quad(i), k) + kVertexV); }

// The reset must write w, colour, u and v of the pool's quads and leave texture, shown flag,
// animation pointer and position alone. The shared buffer quad gets the same w and colour but
// other texture coordinates.
TEST_F(ScreenTest, ResetGivesEveryQuadItsBaseValuesAndKeepsTheRest) {
    for (uint32_t i = 0; i < kQuadCount; ++i) fill_quad(i);
    // 112 bytes are four vertices of 28 bytes, the whole vertex block of the buffer quad.
    for (uint32_t b = 0; b < 112; b += 4) store32(kQuadBuffer + b, 0xABCD0000 + b);
    guest_store<float>(kScreenClock, 9.0f);
    store32(kQuadFill, 17);
    // Gives the 22 entries of 12 bytes distinct ids in the halfword at offset 10, so that an entry
    // the reset skips would show up with its own number.
    for (uint32_t e = 0; e < 22; ++e) store16(0x34A800 + 12 * e + 10, static_cast<uint16_t>(e));
    std::vector<uint16_t> ids_at_reset;
    // Copies the ids when the effect slot reset is called, not after it. The check for 0xFFFF
    // below therefore proves that the ids are cleared before that call, an order that a look at
    // the final memory could not show.
    ScopedFake effects(gva::ResetScreenEffectSlots, [&] {
        for (uint32_t e = 0; e < 22; ++e) ids_at_reset.push_back(load16(0x34A800 + 12 * e + 10));
        ret();
    });
    call_guest_v(gva::ResetScreenQuads, {});
    EXPECT_EQ(load32(kScreenClock), 0u);
    EXPECT_EQ(load32(kQuadFill), 0u);
    EXPECT_EQ(ids_at_reset, std::vector<uint16_t>(22, 0xFFFF));
    // As floats these are 1/512 and 1 + 1/512, so a pool quad spans one whole texture, shifted by
    // 1/512 in both directions. They are compared as bits to pin the exact constants.
    const uint32_t lo = 0x3B000000, hi = 0x3F804000;
    const uint32_t uv[4][2] = {{lo, lo}, {hi, lo}, {lo, hi}, {hi, hi}};
    for (uint32_t i = 0; i < kQuadCount; ++i) {
        SCOPED_TRACE(i);
        // These three words must still hold the fill pattern, so a reset neither hides a quad nor
        // unbinds its texture or animation.
        for (uint32_t off : {kQuadTexture, kQuadShown, kQuadAnim}) EXPECT_EQ(word(i, off), 0x10000000 + 0x1000 * i + off);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t v = kQuadVertices + kVertexBytes * k;
            EXPECT_EQ(word(i, v + kVertexW), kW300);
            EXPECT_EQ(word(i, v + kVertexColour), kOpaqueWhite);
            EXPECT_EQ(word(i, v + kVertexU), uv[k][0]);
            EXPECT_EQ(word(i, v + kVertexV), uv[k][1]);
            for (uint32_t f : {kVertexX, kVertexY, kVertexZ}) EXPECT_EQ(word(i, v + f), 0x10000000 + 0x1000 * i + v + f);
        }
    }
    // The buffer quad runs from exactly 0 to 1 (0x3F800000 is 1.0f), without the 1/512 shift of
    // the pool quads.
    const uint32_t one = 0x3F800000, buffer_uv[4][2] = {{0, 0}, {one, 0}, {0, one}, {one, one}};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(load32(vertex(k) + kVertexU), buffer_uv[k][0]);
        EXPECT_EQ(load32(vertex(k) + kVertexV), buffer_uv[k][1]);
        EXPECT_EQ(load32(vertex(k) + kVertexW), kW300);
        EXPECT_EQ(load32(vertex(k) + kVertexColour), kOpaqueWhite);
        // z lies at offset 8 of a vertex and must survive: for vertex 2 that is 0xABCD0000 + 56 +
        // 8 = 0xABCD0040.
        EXPECT_EQ(load32(vertex(k) + kVertexZ), 0xABCD0000 + 28 * k + 8);
    }
}

// Sets up what AddScreenQuad depends on: a dictionary for slot 4 that knows the name "ball" alone,
// a fixed near z, and two layouts, one with the known name and one whose lookup fails.
class AddQuadTest : public ScreenTest {
protected:
    SlotDictionaryFake slot4{4};
    // Held by pointer because the fake is put in place in SetUp, after ScreenTest::SetUp has run,
    // and not when the fixture is constructed.
    std::unique_ptr<ScopedFake> near_z;
    void SetUp() override {
        ScreenTest::SetUp();
        slot4.textures["ball"] = kTexA;
        // The routine returns its float on top of the x87 stack, so the fake pushes 0.75 there
        // instead of setting eax. The value is exact in binary, which allows an equality check on
        // z.
        near_z = std::make_unique<ScopedFake>(gva::EngGetNearScreenZ, [] {
            fld(0.75);
            ret();
        });
        write_layout(kLayouts, "ball", 10, 20, 30, 40);
        write_layout(kLayouts + 48, "nothing", 1, 2, 3, 4);
    }
    // Passes the layout and dictionary slot 4; the result is the address of the quad that was
    // filled, or 0 if none was.
    static uint32_t add(GuestVa layout) { return call_guest(gva::AddScreenQuad, {layout, 4}); }
};

TEST_F(AddQuadTest, AddsFillTheRingAndAMissingNameLeavesTheQuadForTheNext) {
    fill_quad(0);
    store32(kQuadFill, 0);
    // A failed lookup still writes 0 over the quad's texture word, but the fill position stays, so
    // the next successful add takes the same quad 0.
    EXPECT_EQ(add(kLayouts + 48), 0u);
    EXPECT_EQ(word(0, kQuadTexture), 0u);
    EXPECT_EQ(load32(kQuadFill), 0u);
    EXPECT_EQ(slot4.lookups.back(), std::make_pair(4u, std::string("nothing")));

    EXPECT_EQ(add(kLayouts), quad(0));
    EXPECT_EQ(word(0, kQuadTexture), kTexA);
    EXPECT_EQ(load32(kQuadFill), 1u);
    // From x 10, y 20, width 30 and height 40: the right edge is 10 + 30 = 40 and the lower one 20
    // + 40 = 60.
    const float x[4] = {10, 40, 10, 40}, y[4] = {20, 20, 60, 60};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(vx(0, k), x[k]);
        EXPECT_EQ(vy(0, k), y[k]);
        EXPECT_EQ(guest_load<float>(quad_vertex(quad(0), k) + kVertexZ), 0.75f);
        const uint32_t v = kQuadVertices + kVertexBytes * k;
        // An add sets position, z and texture. w, colour and the texture coordinates keep the
        // pattern, so they must come from an earlier ResetScreenQuads.
        for (uint32_t f : {kVertexW, kVertexColour, kVertexU, kVertexV}) EXPECT_EQ(word(0, v + f), 0x10000000 + v + f);
    }
    // The shown flag and the animation pointer also keep their pattern, so adding a quad does not
    // make it visible by itself.
    EXPECT_EQ(word(0, kQuadShown), 0x10000004u);
    EXPECT_EQ(word(0, kQuadAnim), 0x10000078u);

    // Outside the pool nothing is looked up or written.
    for (uint32_t fill : {0xFFFFFFFFu, 64u}) {
        // Quad 63 is refilled because it is the pool's last one, next to the position 64 being
        // tried. 0xFFFFFFFF covers a position of -1.
        fill_quad(63);
        const size_t lookups = slot4.lookups.size();
        store32(kQuadFill, fill);
        EXPECT_EQ(add(kLayouts), 0u);
        EXPECT_EQ(load32(kQuadFill), fill);
        EXPECT_EQ(slot4.lookups.size(), lookups);
        // 63 is 0x3F, so the untouched first word is 0x10000000 + 0x3F000.
        EXPECT_EQ(word(63, kQuadTexture), 0x1003F000u);
    }

    // The 64th add after a reset fills quad 63 and wraps the position; the next overwrites quad 0.
    store32(kQuadFill, 0);
    // After 63 adds the quads 0 to 62 are filled and the position is 63, still inside the pool.
    for (uint32_t n = 0; n < 63; ++n) add(kLayouts);
    EXPECT_EQ(load32(kQuadFill), 63u);
    EXPECT_EQ(add(kLayouts), quad(63));
    EXPECT_EQ(load32(kQuadFill), 0u);
    EXPECT_EQ(add(kLayouts), quad(0));
}

TEST_F(ScreenTest, PlacementFamily) {
    // Written as the third layout record because the test places quad 2, and the routines find a
    // quad's layout by the same index through kQuadLayoutTable. Its size, 30 by 20, is used by the
    // two cases without a given size; its position 0, 0 must not be used, as the calls pass 10, 5.
    write_layout(kLayouts + 48 * 2, "x", 0, 0, 30, 20);
    store32(kQuadLayoutTable, kLayouts);
    const struct {
        const char* name;
        GuestVa routine;
        bool sized, mirrored;
    } cases[] = {
        {"layout size, upright", gva::PlaceScreenQuad, false, false},
        {"layout size, mirrored", gva::PlaceScreenQuadMirrored, false, true},
        {"given size, upright", gva::PlaceScreenQuadSized, true, false},
        {"given size, mirrored", gva::PlaceScreenQuadMirroredSized, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill_quad(2);
        if (c.sized)
            call_guest_v(c.routine, {2, f32_bits(10), f32_bits(5), f32_bits(8), f32_bits(6)});
        else
            call_guest_v(c.routine, {2, f32_bits(10), f32_bits(5)});
        const float w = c.sized ? 8 : 30, h = c.sized ? 6 : 20;
        // Mirroring swaps the x of the left and right corners. With the layout width 30, vertices
        // 0 and 2 get 40 and vertices 1 and 3 get 10. As u stays unchanged, the picture is flipped
        // over the same area.
        const float left = c.mirrored ? 10 + w : 10, right = c.mirrored ? 10 : 10 + w;
        const float x[4] = {left, right, left, right}, y[4] = {5, 5, 5 + h, 5 + h};
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(vx(2, k), x[k]);
            EXPECT_EQ(vy(2, k), y[k]);
            const uint32_t v = kQuadVertices + kVertexBytes * k;
            for (uint32_t f : {kVertexZ, kVertexW, kVertexColour, kVertexU, kVertexV})
                EXPECT_EQ(word(2, v + f), 0x10002000 + v + f);
        }
    }
}

// The turn about z through the pivot as the matrix routine gives it, and the row products.
TEST_F(ScreenTest, RotateTurnsTheCurrentCornersAboutThePivot) {
    std::vector<std::array<float, 4>> inputs;
    // Builds the turn in double precision, row by row, with pivot minus turned pivot as the fourth
    // column. For a quarter turn about (10, 10) this gives x' = 20 - y and y' = x.
    ScopedFake rotation(gva::Mat4RotateZAbout, [] {
        const GuestVa m = stack_arg32(0), p = stack_arg32(2);
        // The angle is the second argument. On entry esp points at the return address, so the
        // arguments start at esp + 4 and this one lies at esp + 8.
        const double a = guest_load<float>(cpu.esp + 8), c = std::cos(a), s = std::sin(a);
        const double px = guest_load<float>(p), py = guest_load<float>(p + 4);
        const double rows[16] = {c, -s, 0, px - c * px + s * py, s, c, 0, py - s * px - c * py, 0, 0, 1, 0, 0, 0, 0, 1};
        for (uint32_t k = 0; k < 16; ++k) guest_store<float>(m + 4 * k, static_cast<float>(rows[k]));
        ret();
    });
    // Multiplies rows by the vector and notes the input. The whole vector is copied before the
    // first store, so the result is right even if out and v are the same memory.
    ScopedFake product(gva::Mat4MulVec4, [&] {
        const GuestVa out = stack_arg32(0), m = stack_arg32(1), v = stack_arg32(2);
        std::array<float, 4> in;
        for (uint32_t k = 0; k < 4; ++k) in[k] = guest_load<float>(v + 4 * k);
        inputs.push_back(in);
        for (uint32_t r = 0; r < 4; ++r) {
            double sum = 0;
            for (uint32_t k = 0; k < 4; ++k) sum += guest_load<float>(m + 16 * r + 4 * k) * double{in[k]};
            guest_store<float>(out + 4 * r, static_cast<float>(sum));
        }
        ret();
    });
    constexpr GuestVa kPivot = kScreenScratch;
    guest_store<float>(kPivot, 10);
    guest_store<float>(kPivot + 4, 10);
    // The pivot's z is set to 99 so that it would be noticed if it leaked into the vectors passed
    // on, which must carry z 0 and w 1.
    guest_store<float>(kPivot + 8, 99);
    const float x[4] = {20, 30, 20, 30}, y[4] = {10, 10, 15, 15};
    for (uint32_t k = 0; k < 4; ++k) {
        guest_store<float>(quad_vertex(quad(5), k) + kVertexX, x[k]);
        guest_store<float>(quad_vertex(quad(5), k) + kVertexY, y[k]);
        store32(quad_vertex(quad(5), k) + kVertexZ, 0x1234);
    }
    // The quarter turn is rounded to float, so its cosine is not exactly 0; hence the 1e-5
    // tolerance below.
    const float quarter = static_cast<float>(M_PI / 2);
    call_guest_v(gva::RotateScreenQuad, {5, f32_bits(quarter), kPivot});
    ASSERT_EQ(inputs.size(), 4u);
    EXPECT_EQ(inputs[1], (std::array<float, 4>{30, 10, 0, 1}));
    // Corner 0 goes from (20, 10) to (20 - 10, 20) = (10, 20), and corner 3 from (30, 15) to (5,
    // 30). The z word is neither passed to the product nor changed.
    EXPECT_NEAR(vx(5, 0), 10, 1e-5);
    EXPECT_NEAR(vy(5, 0), 20, 1e-5);
    EXPECT_NEAR(vx(5, 3), 5, 1e-5);
    EXPECT_NEAR(vy(5, 3), 30, 1e-5);
    EXPECT_EQ(load32(quad_vertex(quad(5), 0) + kVertexZ), 0x1234u);
    // Twice without placing again: a half turn in all.
    call_guest_v(gva::RotateScreenQuad, {5, f32_bits(quarter), kPivot});
    // The second call starts from the corners the first one stored: (10, 20) becomes (20 - 20, 10)
    // = (0, 10). Rotation adds up until the quad is placed again.
    EXPECT_NEAR(vx(5, 0), 0, 1e-5);
    EXPECT_NEAR(vy(5, 0), 10, 1e-5);
    call_guest_v(gva::RotateScreenQuad, {5, 0, kPivot});
    EXPECT_NEAR(vx(5, 0), 0, 1e-5);
}

TEST_F(ScreenTest, ColourTruncatesItsComponentsAndRangesSetTheShownFlags) {
    // Components are passed as floats in the order red, green, blue, alpha and packed with alpha
    // on top. 255.9 is cut to 255, not rounded to 256, which would spill into the next byte; 128
    // becomes 0x80.
    call_guest_v(gva::SetScreenQuadColour, {7, f32_bits(255), f32_bits(255.9f), f32_bits(255), f32_bits(128)});
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(load32(quad_vertex(quad(7), k) + kVertexColour), 0x80FFFFFFu);
    // Different small values reveal the byte order, and 2.5 becoming 2 shows truncation again.
    call_guest_v(gva::SetScreenQuadColour, {7, f32_bits(1), f32_bits(2.5f), f32_bits(3), f32_bits(0)});
    EXPECT_EQ(load32(quad_vertex(quad(7), 3) + kVertexColour), 0x00010203u);

    const auto shown = [] {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < kQuadCount; ++i)
            if (word(i, kQuadShown)) out.push_back(i);
        return out;
    };
    for (uint32_t i = 0; i < kQuadCount; ++i) store32(quad(i) + kQuadShown, 0);
    // Both ends belong to the range: 3 to 8 shows six quads.
    call_guest_v(gva::ShowScreenQuads, {3, 8});
    EXPECT_EQ(shown(), (std::vector<uint32_t>{3, 4, 5, 6, 7, 8}));
    call_guest_v(gva::HideScreenQuads, {4, 7});
    EXPECT_EQ(shown(), (std::vector<uint32_t>{3, 8}));
    // A range whose first number is above its last is empty, so neither call changes a flag.
    call_guest_v(gva::HideScreenQuads, {5, 4});
    call_guest_v(gva::ShowScreenQuads, {9, 2});
    EXPECT_EQ(shown(), (std::vector<uint32_t>{3, 8}));
    // Also hides the quads outside the range, here 3 and 8, which were still shown.
    call_guest_v(gva::ShowOnlyScreenQuads, {10, 12});
    EXPECT_EQ(shown(), (std::vector<uint32_t>{10, 11, 12}));
}

TEST_F(ScreenTest, BindStyleTexturesStopsAtAMissingNameOrANullName) {
    SlotDictionaryFake slot1(1);
    slot1.textures = {{"a", kTexA}, {"b", kTexB}};
    const char* names[] = {"a", "b", "missing", "a"};
    for (uint32_t n = 0; n < 4; ++n) {
        put_text(kScreenScratch + 0x100 * n, names[n]);
        store32(kStyles + 44 * n, kScreenScratch + 0x100 * n);
        // A marker in the texture word at offset 4, so that a record the routine does not reach
        // can be told from one it set to 0.
        store32(kStyles + 44 * n + 4, 0x7777);
    }
    store32(kStyles + 44 * 4, 0);
    call_guest_v(gva::BindStyleTextures, {1, kStyles});
    EXPECT_EQ(load32(kStyles + 4), kTexA);
    EXPECT_EQ(load32(kStyles + 44 + 4), kTexB);
    // The missing name gets texture 0 and ends the walk. The fourth record keeps 0x7777 although
    // its name "a" is known, and only three lookups are made.
    EXPECT_EQ(load32(kStyles + 88 + 4), 0u);
    EXPECT_EQ(load32(kStyles + 132 + 4), 0x7777u);
    EXPECT_EQ(slot1.lookups.size(), 3u);

    // A null name pointer ends the list before a lookup, so just the two records ahead of it are
    // looked up.
    store32(kStyles + 88, 0);
    slot1.lookups.clear();
    call_guest_v(gva::BindStyleTextures, {1, kStyles});
    EXPECT_EQ(slot1.lookups.size(), 2u);
}

// ---- The per-frame pass -------------------------------------------------------------------------

class QuadPassTest : public ScreenTest {
protected:
    static constexpr GuestVa kAnim = kScreenScratch + 0x6000;
    std::unique_ptr<ScreenEngine> engine;
    void SetUp() override {
        ScreenTest::SetUp();
        engine = std::make_unique<ScreenEngine>();
        // The word at the start of a texture is what the engine is handed when the texture is set,
        // so the two get different values that sets() can be checked against.
        store32(kTexA, 0xA1);
        store32(kTexB, 0xB2);
        for (uint32_t i = 0; i < kQuadCount; ++i) {
            test_guest_clear(quad(i), kQuadBytes);
        }
    }
    // Gives vertex 0 the coordinates (1, 1) and vertex 3 (2, 2), so a scroll can move either way
    // and still be told from a cleared quad. An anim of 0 means no animation.
    static void quad_with(uint32_t i, GuestVa texture, GuestVa anim, uint32_t shown = 1) {
        store32(quad(i) + kQuadTexture, texture);
        store32(quad(i) + kQuadShown, shown);
        store32(quad(i) + kQuadAnim, anim);
        for (uint32_t k = 0; k < 4; ++k) {
            guest_store<float>(quad_vertex(quad(i), k) + kVertexU, 1.0f + static_cast<float>(k % 2));
            guest_store<float>(quad_vertex(quad(i), k) + kVertexV, 1.0f + static_cast<float>(k / 2));
        }
    }
    // Writes eight words: the mode, then seven floats from offset 4, which puts the timer at
    // offset 28. Blinking (mode 2) takes its period from the step_u place.
    static void anim(GuestVa a, uint32_t mode, float start_u, float start_v, float limit_u, float limit_v, float step_u,
                     float step_v, float timer = 0) {
        store32(a, mode);
        const float f[7] = {start_u, start_v, limit_u, limit_v, step_u, step_v, timer};
        for (uint32_t k = 0; k < 7; ++k) guest_store<float>(a + 4 + 4 * k, f[k]);
    }
    // One pass; the quads submitted, as indexes.
    std::vector<uint32_t> frame() {
        engine->clear();
        call_guest_v(gva::DrawScreenQuads, {});
        std::vector<uint32_t> out;
        // The second argument of a submit is the address of the quad's vertices; taking off the
        // vertex offset and the pool's base leaves a multiple of the quad size.
        for (const auto& s : engine->submits()) out.push_back((s.arg[1] - kQuadVertices - kQuads) / kQuadBytes);
        return out;
    }
};

TEST_F(QuadPassTest, BlinkDrawsBetweenPeriodOverKAndThePeriod) {
    anim(kAnim, 2, 0, 0, 0, 0, 2.0f, 0, 0.0f);  // period 2: drawn for 1 <= timer < 2
    quad_with(4, kTexA, kAnim);
    // The timer is tested as it stood before the frame, then advanced by 0.5. The third frame
    // starts at 1.0 and is drawn; the fifth starts at 2.0, is not drawn and begins again from 0,
    // leaving 0.5.
    const struct {
        bool drawn;
        float timer_after;
    } frames[] = {{false, 0.5f}, {false, 1.0f}, {true, 1.5f}, {true, 2.0f}, {false, 0.5f}, {false, 1.0f}};
    for (const auto& f : frames) {
        EXPECT_EQ(frame(), f.drawn ? std::vector<uint32_t>{4} : std::vector<uint32_t>{});
        EXPECT_EQ(guest_load<float>(kAnim + 28), f.timer_after);
    }
}

TEST_F(QuadPassTest, HiddenQuadsStayStillAndUntexturedOnesAnimateWithoutDrawing) {
    anim(kAnim, 2, 0, 0, 0, 0, 2.0f, 0, 0.0f);
    // The limits of -10 lie far below the coordinates, so the scroll cannot wrap during this test.
    anim(kAnim + 32, 3, 0, 0, -10, -10, 0.25f, 0.5f);
    quad_with(1, kTexA, kAnim, 0);
    quad_with(2, kTexA, kAnim + 32, 0);
    frame();
    // A hidden quad's animation is frozen: neither the timer nor the coordinates move, even though
    // both quads have a texture.
    EXPECT_EQ(guest_load<float>(kAnim + 28), 0.0f);
    EXPECT_EQ(vu(2, 0), 1.0f);

    store32(quad(1) + kQuadShown, 1);
    store32(quad(1) + kQuadTexture, 0);
    store32(quad(2) + kQuadShown, 1);
    store32(quad(2) + kQuadTexture, 0);
    // Without a texture no engine call is made, yet the animation goes on: the timer gains 0.5, u
    // goes from 1 to 1.25 and the v of vertex 3 from 2 to 2.5.
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(engine->events().empty());
    EXPECT_EQ(guest_load<float>(kAnim + 28), 0.5f);
    EXPECT_EQ(vu(2, 0), 1.25f);
    EXPECT_EQ(vv(2, 3), 2.5f);
}

TEST_F(QuadPassTest, ScrollsWrapOrStopWhenVertexZeroReachesALimit) {
    // Comparisons with NaN are false, which tells a test for "at or below the limit" from a
    // negated "above the limit".
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // From u 1.0 the steps give 0.75, 0.5 and 0.25. As 0.25 is below 0.3, mode 3 draws the start
    // value 1.0 in that frame, while mode 1 keeps 0.25 and sets the stored mode to 0. Vertex 1
    // stays one ahead of vertex 0 throughout.
    const struct {
        const char* name;
        uint32_t mode;
        float limit_u;
        std::vector<float> u0;  // u of vertex 0 as drawn, frame by frame
        std::vector<float> u1;
        uint32_t mode_after;
    } cases[] = {
        {"scroll and wrap", 3, 0.3f, {0.75f, 0.5f, 1.0f, 0.75f}, {1.75f, 1.5f, 2.0f, 1.75f}, 3},
        {"scroll once", 1, 0.3f, {0.75f, 0.5f, 0.25f, 0.25f}, {1.75f, 1.5f, 1.25f, 1.25f}, 0},
        {"an unordered limit never wraps", 3, kNaN, {0.75f, 0.5f, 0.25f, 0.0f}, {1.75f, 1.5f, 1.25f, 1.0f}, 3},
        {"still", 0, 0.3f, {1.0f, 1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f, 2.0f}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Start (1, 1); u steps -0.25 a frame; v stays above its limit.
        anim(kAnim, c.mode, 1.0f, 1.0f, c.limit_u, -100.0f, -0.25f, 0.0f);
        quad_with(0, kTexA, kAnim);
        for (size_t n = 0; n < c.u0.size(); ++n) {
            // Must be an ASSERT, since the next line reads the first submit.
            ASSERT_EQ(frame(), std::vector<uint32_t>{0});
            const Quad drawn = engine->submits()[0].quad;
            EXPECT_EQ(drawn[0].u, c.u0[n]) << "frame " << n;
            EXPECT_EQ(drawn[1].u, c.u1[n]) << "frame " << n;
            EXPECT_EQ(drawn[2].v, 2.0f);
        }
        EXPECT_EQ(load32(kAnim), c.mode_after);
    }
}

TEST_F(QuadPassTest, RenderSetsEachQuadsTextureAndSubmitsItsVertices) {
    quad_with(0, kTexA, 0);
    quad_with(1, 0, 0);
    quad_with(2, kTexB, 0);
    // Takes the quad's address, not its index. Quad 1 has no texture, so the call must produce no
    // engine event.
    call_guest_v(gva::RenderScreenQuad, {quad(1)});
    EXPECT_TRUE(engine->events().empty());
    EXPECT_EQ(frame(), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(engine->sets(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0xA1}, {1, 0xB2}}));
    const auto s = engine->submits()[1];
    // The fourth argument is compared with itself and so left open; the indices are checked by the
    // next line.
    EXPECT_EQ(std::vector<uint32_t>(s.arg, s.arg + 5), (std::vector<uint32_t>{4, quad(2) + 8, 4, s.arg[3], 4}));
    EXPECT_EQ(s.indices, (std::array<uint16_t, 4>{0, 1, 2, 3}));
    EXPECT_EQ(engine->of(gva::EngGetRenderState).size(), 0u);
}

// ---- Texture slots and overlay markers ----------------------------------------------------------

TEST_F(ScreenTest, ReleasesClearWhatPointsIntoTheirSlotFirst) {
    // The slot 3 release clears bit 1 of the flags (0xF7 to 0xF5) and zeroes both texture words.
    // The slot 1 release clears bit 0 (0xF7 to 0xF6) and leaves the texture words.
    const struct {
        GuestVa routine;
        uint32_t slot, flags_after;
        uint32_t tex_a, tex_b;
    } cases[] = {
        {gva::ReleaseSlot3Model, 3, 0xF5, 0, 0},
        {gva::ReleaseFrontEnd, 1, 0xF6, 0x111, 0x222},
    };
    for (const auto& c : cases) {
        store32(0x34B50C, 0xF7);
        store32(0x34E0FC, 0x111);
        store32(0x34B514, 0x222);
        std::vector<uint32_t> seen;
        // Takes the values at the moment of the release, because the point is the order: the flag
        // and the pointers must be cleared before the slot's object goes away.
        ScopedFake release(gva::SlotObjectRelease, [&] {
            seen = {stack_arg32(0), load32(0x34B50C), load32(0x34E0FC), load32(0x34B514)};
            ret();
        });
        call_guest_v(c.routine, {});
        EXPECT_EQ(seen, (std::vector<uint32_t>{c.slot, c.flags_after, c.tex_a, c.tex_b}));
    }
}

TEST_F(ScreenTest, MarkerSettersWriteTheirHalvesOfTheRecord) {
    constexpr GuestVa kRecord = 0x34D4F0 + 24 * 3, kMarkerQuad = 0x34B540, kWords = kScreenScratch;
    // The 24-byte record and the marker's quad get different patterns, so a stray copy between
    // them would show.
    for (uint32_t b = 0; b < 24; b += 4) store32(kRecord + b, 0xEE00 + b);
    for (uint32_t b = 0; b < 112; b += 4) store32(kMarkerQuad + b, 0xDD00 + b);
    for (uint32_t n = 0; n < 3; ++n) store32(kWords + 4 * n, 0xA0 + n);
    // Copies three words into the first half of record 3; the fourth word keeps 0xEE0C. The same
    // call also sets u, v and w of the marker quad, but not its x or colour.
    call_guest_v(gva::SetOverlayMarkerPosition, {3, kWords});
    EXPECT_EQ(std::vector<uint32_t>({load32(kRecord), load32(kRecord + 4), load32(kRecord + 8), load32(kRecord + 12)}),
              (std::vector<uint32_t>{0xA0, 0xA1, 0xA2, 0xEE0C}));
    const uint32_t one = 0x3F800000, uv[4][2] = {{0, 0}, {one, 0}, {0, one}, {one, one}};
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa v = kMarkerQuad + 28 * k;
        EXPECT_EQ(load32(v + kVertexU), uv[k][0]);
        EXPECT_EQ(load32(v + kVertexV), uv[k][1]);
        EXPECT_EQ(load32(v + kVertexW), kW300);
        EXPECT_EQ(load32(v + kVertexX), 0xDD00 + 28 * k);
        EXPECT_EQ(load32(v + kVertexColour), 0xDD00 + 28 * k + 16);
    }
    // Writes the second half, the words at offsets 12 to 20. The word at offset 8 still holds 0xA2
    // from the position call.
    call_guest_v(gva::SetOverlayMarkerValues, {3, 1, 2, 3});
    EXPECT_EQ(std::vector<uint32_t>({load32(kRecord + 8), load32(kRecord + 12), load32(kRecord + 16), load32(kRecord + 20)}),
              (std::vector<uint32_t>{0xA2, 1, 2, 3}));
}
}  // namespace
