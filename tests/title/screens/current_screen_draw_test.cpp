// DrawCurrentScreen and its bodies as traces of the neighbours they call, from placed state
// words and tables; SetScreenLight and the attract screen's timed effect.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/world/world_names.h"
#include "title/input/input_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/screens/screens_e_names.h"
#include "title/text/text_font.h"

// Drives the drawing of the current screen in guest memory and compares the calls it makes, their
// arguments and the words it leaves behind with expected lists. The base fixture replaces the
// neighbours with recording fakes, some of which answer from its fields, and writes the dispatch
// tables and default state. Its draw helper picks a body through the index table, clears the
// frame-done word and the trace, and runs the routine, so checks on the trace must follow the draw
// they belong to. Derived fixtures add the memory that the option, loading and attract bodies
// read. The light and timed-effect routines are also called directly.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(DrawVideoStandardText, 0x0F0C17)
GUEST_EXTERN(GetDirectionalLight, 0x0F169A)
GUEST_EXTERN(IsVideoNtsc, 0x136C5A)
GUEST_EXTERN(ReadTickCount, 0x15B8AA)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(Vec3AngleYZ, 0x06E96C)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(GetCameraViewDefs, 0x098060)
GUEST_EXTERN(PlayHeldSoundC, 0x13F01C)
GUEST_EXTERN(StopHeldSoundC, 0x13F06A)

using namespace screens;

namespace {
// Narrows the loaded value to float, so the vectors built from it compare in single precision with
// plain float literals.
float lf(GuestVa va) { return static_cast<float>(loadf32(va)); }
constexpr GuestVa kCurrentScreen = 0x28B398, kResourceFlags = 0x34B50C, kFrameDone = 0x34B5CC;
// The tables lie back to back: 18 four-byte body entries from 0xB234A end at 0xB2392, where one
// index byte for each screen 0..40 begins. Those 41 bytes end at 0xB23BB, where the side selection
// test places its own jump table.
constexpr GuestVa kIndexTable = 0xB2392, kBodyTable = 0xB234A;
// kValues starts three words, one per option value, and kPadMask four words, one per pad.
constexpr GuestVa kConfirm = 0x34AE10, kValues = 0x34AFA0, kCursor = 0x34AFCC, kPadMask = 0x343838;
// Body addresses in the same order as enum Body. An enumerator serves both as a position here and
// as the byte stored in the index table, so the two lists must change together.
constexpr GuestVa kBodies[18] = {0xB055C, 0xB071E, 0xB08FB, 0xB0905, 0xB0CED, 0xB0EBF, 0xB11D7, 0xB11DC, 0xB11F4,
                                 0xB11F9, 0xB1203, 0xB17FE, 0xB1A77, 0xB1E2E, 0xB1E38, 0xB1E42, 0xB22FF, 0xB230B};
enum Body { kOptionOne, kCameraView, kController, kMatchOptions, kOptionTwo, kOptionThree, kEmptyA, kNotice,
            kEmptyB, kSprites, kLoading, kAttract, kTeamSelection, kCustomTeam, kTeamEditor, kSideSelection,
            kCursorMenu, kDefault };

// Joins expected call lists, so an optional tail can be appended to a fixed beginning. The left
// list is taken by value and is the one extended.
std::vector<GuestVa> operator+(std::vector<GuestVa> a, const std::vector<GuestVa>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Gives each text id an address of its own, so a pointer seen in a call tells which text was asked
// for: id 296 becomes 0x601280.
constexpr GuestVa text_va(uint32_t id) { return 0x600000 + 0x10 * id; }

// {index, key} pairs ending with 0xFFFF.
void key_table(GuestVa va, const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    // A pair takes four bytes, the index in the low half and the key in the high half.
    for (const auto& [index, key] : pairs) {
        store16(va, index);
        store16(va + 2, key);
        va += 4;
    }
    // The end mark stands where the next index would be, so an empty list writes just the mark and
    // every lookup in it misses.
    store16(va, 0xFFFF);
}

// Base fixture of the drawing tests. The fakes read its fields when they are called, not when they
// are installed, so a test can change an answer between two draws without installing the fake
// again.
class DrawScreen : public ScreenTest {
protected:
    CallTrace trace;
    uint32_t dispatch_answer = 0, ntsc = 1, now = 0, effect = 0x700000, stage_size = 4;
    // When true, the frame routine's fake sets the frame-done word, which makes the tail of the
    // draw skip the effect slots.
    bool frame_sets_done = false;
    // A pad that has no entry answers type 0, because operator[] inserts a zero for it.
    std::map<uint32_t, uint32_t> pad_types;
    // Vectors handed to SetSceneModelPosition, in call order. draw() does not empty this list, so
    // it grows over several draws.
    std::vector<std::vector<float>> matrices;

    void SetUp() override {
        ScreenTest::SetUp();
        // The cleared range includes the seven model heights at 0x342950 that the attract tests
        // fill.
        test_guest_clear(0x342900, 0x100);
        for (GuestVa w : {kConfirm, kCursor, kValues, kValues + 4, kValues + 8, kPadMask, kPadMask + 4, kPadMask + 8,
                          kPadMask + 12, 0x34AF50u, 0x367594u})
            store32(w, 0);
        // Table in case order by default, so index k reaches kBodies[k]; a test that wants another
        // order rewrites it after SetUp.
        for (uint32_t k = 0; k < 18; ++k) store32(kBodyTable + 4 * k, kBodies[k]);
        // With 1 here the draw goes ahead; the gate test stores 2 and expects no call at all.
        store32(kResourceFlags, 1);
        // The current key table starts out empty, so item lookups miss until a test writes pairs
        // at 0x500000.
        store32(kCurrentKeyPairs, 0x500000);
        key_table(0x500000, {});
        for (GuestVa va : {gva::DrawScreenSprites, gva::DrawScreenTitle, gva::DrawScreenTexts, gva::DrawProfileCaption,
                           gva::OpenScreenDialogById, gva::DrawCursorList, gva::DrawVideoStandardText,
                           gva::UpdateScreenEffectSlots, gva::DrawControllerConfigScreen, gva::DrawCustomTeamChoiceScreen,
                           gva::DrawTeamEditorScreen, gva::DrawTeamSelection, gva::DrawTeamStatBars, gva::UpdateSceneModels,
                           gva::RenderSceneModels, gva::DrawTextById, gva::DrawText, gva::DrawTextScaled, gva::CrtSprintf,
                           gva::SetScreenItemShown, gva::SetScreenItemRangeShown, gva::DrawScreenItemColoured,
                           gva::SetScreenItemAlign, gva::DrawScreenItemString, gva::DrawScreenQuad, gva::ApplyTeamToSceneModel,
                           gva::EngSetRenderState, gva::SetEffectActive, gva::StopEffect, gva::DrawScreenItem,
                           gva::DrawControllerSlotPanels, gva::PlayHeldSoundC, gva::StopHeldSoundC})
            trace.fake(va);
        trace.fake(gva::RunScreenFrame, 0, [this] {
            if (frame_sets_done) store32(kFrameDone, 1);
        });
        trace.fake(gva::DispatchScreenDraw, 0, [this] { cpu.eax = dispatch_answer; });
        trace.fake(gva::GetDirectionalLight, 0);
        trace.fake(gva::GetText, 0, [] { cpu.eax = text_va(stack_arg32(0)); });
        trace.fake(gva::GetTextForm0, 0, [] { cpu.eax = text_va(stack_arg32(0)); });
        // Answers an address that carries the key, so later arguments show which item was looked
        // up; key 0xFFFF answers 0, meaning no item.
        trace.fake(gva::GetScreenItem, 0, [] { cpu.eax = stack_arg32(0) == 0xFFFF ? 0 : 0x510000 + stack_arg32(0); });
        trace.fake(gva::IsVideoNtsc, 0, [this] { cpu.eax = ntsc; });
        trace.fake(gva::ReadTickCount, 0, [this] { cpu.eax = now; });
        trace.fake(gva::IsValidEffectId, 0, [this] { cpu.eax = effect; });
        // Keeps the low byte of the argument, so the pad number is compared as a byte whatever the
        // upper bits of the stack slot hold.
        trace.fake(gva::PadGetType, 0, [this] { cpu.eax = pad_types[stack_arg32(0) & 0xFF]; });
        trace.fake(gva::GetCameraViewDefs, 0x520000);
        trace.fake(gva::GetStageSize, 0, [this] { cpu.eax = stage_size; });
        // Argument 1 is the address of three floats. They are copied during the call because the
        // trace holds the address, not the numbers behind it.
        trace.fake(gva::SetSceneModelPosition, 0, [this] {
            const GuestVa v = stack_arg32(1);
            matrices.push_back({lf(v), lf(v + 4), lf(v + 8)});
        });
    }
    // Screen n drawn by `body`.
    void draw(int32_t screen, Body body) {
        // Screens outside 0..40 have no index byte. For them nothing is stored and `body` has no
        // effect; the routine has to find its default body by the range check.
        if (screen >= 0 && screen <= 40) store8(kIndexTable + screen, static_cast<uint8_t>(body));
        store32(kCurrentScreen, static_cast<uint32_t>(screen));
        // Cleared before the run, so a word set by an earlier frame routine cannot hide the effect
        // slot update of this draw.
        store32(kFrameDone, 0);
        trace.clear();
        call_guest_v(gva::DrawCurrentScreen, {});
    }
    // The recorded call order without the routines in `skip`, for checks where those calls are
    // beside the point. An empty skip list gives the complete order.
    std::vector<GuestVa> order_without(std::initializer_list<GuestVa> skip) const {
        std::vector<GuestVa> out;
        for (const GuestCall& c : trace.calls()) {
            bool keep = true;
            for (GuestVa s : skip) keep = keep && c.va != s;
            if (keep) out.push_back(c.va);
        }
        return out;
    }
    uint32_t count(GuestVa va) const { return static_cast<uint32_t>(trace.of(va).size()); }
};

TEST_F(DrawScreen, GateBodiesAndTail) {
    store32(kResourceFlags, 2);  // the front end's textures not loaded
    draw(4, kSprites);
    EXPECT_TRUE(trace.calls().empty());
    // Screens 1 and 2 sit on either side of the limit for the effect slot update: screen 1 ends
    // after its body, while 2 and 3 also advance the slots.
    for (int32_t screen : {1, 2, 3}) {
        draw(screen, kSprites);
        EXPECT_EQ(order_without({}), (std::vector<GuestVa>{gva::GetDirectionalLight, gva::DrawScreenSprites}
                                      + (screen > 1 ? std::vector<GuestVa>{gva::UpdateScreenEffectSlots} : std::vector<GuestVa>{})))
            << screen;
    }
}

TEST_F(DrawScreen, DefaultBodyAndTheDispatcher) {
    // -1 and 41 lie just outside the index table and 7 reaches the default body through it. Screen
    // -1 expects no slot update, so the tail's comparison with 1 has to be signed; unsigned,
    // 0xFFFFFFFF would pass it.
    for (int32_t screen : {-1, 41, 7}) {
        dispatch_answer = 0;
        draw(screen, kDefault);
        ASSERT_FALSE(trace.calls().empty());
        EXPECT_EQ(trace.of(gva::DispatchScreenDraw).at(0).arg[0], static_cast<uint32_t>(screen));
        const std::vector<GuestVa> tail = screen > 1 ? std::vector<GuestVa>{gva::UpdateScreenEffectSlots} : std::vector<GuestVa>{};
        EXPECT_EQ(order_without({gva::GetDirectionalLight}),
                  (std::vector<GuestVa>{gva::DispatchScreenDraw, gva::DrawScreenSprites, gva::DrawCursorList, gva::RunScreenFrame} + tail))
            << screen;
        // A nonzero answer means the dispatcher drew the screen: sprites, cursor list and frame
        // routine are skipped, but the tail still runs.
        dispatch_answer = 1;
        draw(screen, kDefault);
        EXPECT_EQ(order_without({gva::GetDirectionalLight}), (std::vector<GuestVa>{gva::DispatchScreenDraw} + tail)) << screen;
    }
    // A frame routine that ran the overlay layer advanced the slots itself.
    frame_sets_done = true;
    // The dispatcher must answer 0 here, otherwise the frame routine, whose fake sets the done
    // word, would not be reached.
    dispatch_answer = 0;
    draw(7, kDefault);
    EXPECT_EQ(count(gva::UpdateScreenEffectSlots), 0u);
}

TEST_F(DrawScreen, SimpleBodiesThroughThePermutedTable) {
    // The table is read, not the body's place: reversed, index 17 - k names body k.
    for (uint32_t k = 0; k < 18; ++k) store32(kBodyTable + 4 * k, kBodies[17 - k]);
    // Turns a body into the index that reaches it in the reversed table: kNotice is 7, so byte 10
    // is stored, and entry 10 holds kBodies[7].
    const auto body = [](Body b) { return static_cast<Body>(17 - b); };
    draw(5, body(kNotice));
    EXPECT_EQ(order_without({gva::GetDirectionalLight, gva::UpdateScreenEffectSlots}), std::vector<GuestVa>{});
    // The notice body draws nothing while this word is 0, as the draw before showed; any nonzero
    // value will do.
    store32(0x367594, 0x123);
    draw(5, body(kNotice));
    EXPECT_EQ(order_without({gva::GetDirectionalLight, gva::UpdateScreenEffectSlots}),
              (std::vector<GuestVa>{gva::DrawScreenSprites, gva::DrawVideoStandardText}));
    const std::pair<Body, std::vector<GuestVa>> cases[] = {
        {kController, {gva::DrawControllerConfigScreen}}, {kCustomTeam, {gva::DrawCustomTeamChoiceScreen}},
        {kTeamEditor, {gva::DrawTeamEditorScreen}},       {kCursorMenu, {gva::DrawScreenSprites, gva::DrawCursorList}},
        {kEmptyA, {}},                                    {kEmptyB, {}}};
    for (const auto& [b, calls] : cases) {
        draw(6, body(b));
        EXPECT_EQ(order_without({gva::GetDirectionalLight, gva::UpdateScreenEffectSlots}), calls) << b;
        // Checked apart because the order above leaves the slot update out; even an empty body
        // must be followed by exactly one.
        EXPECT_EQ(count(gva::UpdateScreenEffectSlots), 1u);
    }
}

TEST_F(DrawScreen, LightEveryFrame) {
    constexpr GuestVa kLight = 0x530000, kNode = 0x531000;
    storef32(0x231F90, 2.0f);
    storef32(0x232268, 0.25f);
    // The light's node pointer is read from offset 4; the failure cases below put 0 there.
    store32(kLight + 4, kNode);
    std::vector<float> colour, direction;
    trace.fake(gva::GetDirectionalLight, kLight);
    trace.fake(gva::EngLightSetColor, kLight, [&] {
        for (uint32_t k = 0; k < 4; ++k) colour.push_back(lf(stack_arg32(1) + 4 * k));
    });
    // Records the vector and returns its angle on the x87 stack, as a floating-point result is
    // returned. The other angle fake records nothing, so `direction` holds just three numbers.
    ScopedFake yz(gva::Vec3AngleYZ, [&] {
        for (uint32_t k = 0; k < 3; ++k) direction.push_back(lf(stack_arg32(0) + 4 * k));
        fld(1.5);
        ret();
    });
    ScopedFake xz(gva::Vec3AngleXZ, [] {
        fld(0.5);
        ret();
    });
    std::vector<std::vector<float>> rotations;
    trace.fake(gva::EngNodeRotate, kNode, [&] {
        const GuestVa axis = stack_arg32(1);
        // One row per rotation: the three axis components, the angle, the combine argument, and 1
        // if the node is the light's. The angle is the third argument, found at esp + 12 behind
        // the return address and two words.
        rotations.push_back({lf(axis), lf(axis + 4), lf(axis + 8), lf(cpu.esp + 12),
                             static_cast<float>(stack_arg32(3)), static_cast<float>(stack_arg32(0) == kNode)});
    });
    call_guest_v(gva::SetScreenLight, {});
    // The bit pattern is the float nearest to 0.4, used for all four components.
    EXPECT_EQ(colour, (std::vector<float>(4, std::bit_cast<float>(0x3ECCCCCDu))));
    EXPECT_EQ(direction, (std::vector<float>{100.0f, 100.0f, 100.0f}));
    // The order matters: the x rotation comes first with combine value 0, then the y rotation with
    // 2.
    EXPECT_EQ(rotations, (std::vector<std::vector<float>>{{1, 0, 0, 3.0f, 0, 1}, {0, 1, 0, 1.25f, 2, 1}}));

    // No light, no node, or a colour refused: nothing rotated.
    for (int c = 0; c < 3; ++c) {
        rotations.clear();
        trace.fake(gva::GetDirectionalLight, c == 0 ? 0 : kLight);
        store32(kLight + 4, c == 1 ? 0 : kNode);
        // Installing a fake again replaces its answer. In the last round this returns 0, which
        // stands for a refused colour and must stop the routine before the node is turned.
        trace.fake(gva::EngLightSetColor, c == 2 ? 0 : kLight);
        call_guest_v(gva::SetScreenLight, {});
        EXPECT_TRUE(rotations.empty()) << c;
    }
}

// The option bodies over their item arrays: the arrow keys of row r are 10 x r + 1 (left) and
// 10 x r + 2 (right), items 0 and 1 of the array.
class OptionBodies : public DrawScreen {
public:
    // Where an option body keeps its arrows. `left` and `right` are the key cells of row 0, and
    // later rows follow every 10 bytes; `items` is an array of 28-byte items whose first word is
    // the shown flag.
    struct Layout {
        Body body;
        GuestVa left, right, items;
    };

protected:
    // Prepares the arrows of one row. The row's two cells get keys unique to it, and the key
    // tables map those keys to items 0 and 1, so the flags change only if the body reads the right
    // row. For row 1 the keys are 11 and 12.
    void arrows_for(const Layout& l, uint32_t row) {
        store16(l.left + 10 * row, static_cast<uint16_t>(10 * row + 1));
        store16(l.right + 10 * row, static_cast<uint16_t>(10 * row + 2));
        // The current key table, and the match options' own, which that body installs.
        for (GuestVa table : {0x500000u, 0x279AB0u})
            key_table(table, {{0, static_cast<uint16_t>(10 * row + 1)}, {1, static_cast<uint16_t>(10 * row + 2)}, {2, 93},
                              {3, 977}, {4, 900}, {5, 901}, {6, 902}, {7, 2185}, {8, 90}, {9, 91}, {10, 92}});
        // Put back on every call because the match options body points this word at its own table.
        store32(kCurrentKeyPairs, 0x500000);
        // 0xAA is neither shown nor hidden, so a flag that still holds it was not written by the
        // body.
        store32(l.items, 0xAA);
        store32(l.items + 28, 0xAA);
    }
    uint32_t left_flag(const Layout& l) const { return load32(l.items); }
    uint32_t right_flag(const Layout& l) const { return load32(l.items + 28); }
};

// Tests pick entries by position, such as 0, 2 and 4. The order differs from enum Body, where
// kMatchOptions is 3 but stands here at 2.
const OptionBodies::Layout kLayouts[] = {{kOptionOne, 0x28B2D4, 0x28B2D6, 0x278F38},
                                         {kCameraView, 0x28B28C, 0x28B28E, 0x278698},
                                         {kMatchOptions, 0x28B22C, 0x28B22E, 0x279478},
                                         {kOptionTwo, 0x28B254, 0x28B256, 0x2780F0},
                                         {kOptionThree, 0x28B1E4, 0x28B1E6, 0x277910}};

TEST_F(OptionBodies, ArrowsFollowThePadMasksOfAllPads) {
    struct Case {
        uint32_t pad, mask, left, right;
    };
    for (const Layout& l : kLayouts) {
        // A held direction hides its arrow: 0x400 clears the left flag, 0x800 the right, 0xC00
        // both, and an unrelated bit leaves both at 1. The mask moves to a different pad in each
        // case, so a body that looked at one pad alone would fail.
        for (const Case& c : {Case{2, 0x400, 0, 1}, Case{0, 0x800, 1, 0}, Case{3, 0xC00, 0, 0}, Case{1, 0x1000, 1, 1}}) {
            arrows_for(l, 1);
            store32(kCursor, 1);
            for (uint32_t pad = 0; pad < 4; ++pad) store32(kPadMask + 4 * pad, pad == c.pad ? c.mask : 0);
            draw(9, l.body);
            EXPECT_EQ(left_flag(l), c.left) << l.body << " " << c.mask;
            EXPECT_EQ(right_flag(l), c.right) << l.body << " " << c.mask;
        }
    }
}

TEST_F(OptionBodies, QuestionOpensTheBoxAndLeavesTheArrows) {
    // Title and body text ids of each question. The second option body has no entry here.
    const std::pair<Body, std::pair<uint32_t, uint32_t>> asked[] = {
        {kOptionOne, {0, 306}}, {kCameraView, {250, 306}}, {kMatchOptions, {406, 306}}, {kOptionThree, {220, 306}}};
    for (const auto& [body, texts] : asked) {
        // The body is captured through an initializer because a structured binding cannot be
        // captured by name before C++20. The search always succeeds, since all four bodies asked
        // about are in kLayouts.
        const Layout& l = *std::find_if(std::begin(kLayouts), std::end(kLayouts), [b = body](const Layout& x) { return x.body == b; });
        for (uint32_t choice : {1u, 2u}) {
            arrows_for(l, 0);
            store32(kConfirm, choice);
            // Both directions are held, and on row 4 the third option body would normally touch
            // the held sound, so untouched flags and silence show that the question replaces this
            // step.
            store32(kPadMask, 0xC00);
            store32(kCursor, 4);  // no sound either
            draw(9, body);
            const auto box = trace.of(gva::OpenScreenDialogById);
            ASSERT_EQ(box.size(), 1u) << body;
            EXPECT_EQ(box[0].arg[0], texts.first);
            EXPECT_EQ(box[0].arg[1], texts.second);
            // The stored choice counts from 1 and the dialog's from 0, so 1 opens the box on 0 and
            // 2 on 1.
            EXPECT_EQ(box[0].arg[2], choice - 1);
            EXPECT_EQ(box[0].arg[3], 2u);
            EXPECT_EQ(box[0].arg[6], 12u);
            EXPECT_EQ(box[0].argf(7), 170.0f);
            EXPECT_EQ(count(gva::RunScreenFrame), 1u);
            EXPECT_EQ(left_flag(l), 0xAAu);
            EXPECT_EQ(count(gva::PlayHeldSoundC) + count(gva::StopHeldSoundC), 0u);
        }
    }
}

// Each value indexes a table of 16-bit words. With values 1, 2 and 3, value 0 reads offset 2,
// value 1 offset 4 and value 2 offset 6, so a mixed-up value or table gives a different id.
TEST_F(OptionBodies, ValueTexts) {
    store32(kValues + 0, 1);
    store32(kValues + 4, 2);
    store32(kValues + 8, 3);
    store16(0x2B4E84 + 2, 501);
    store16(0x2B4E7C + 2, 601);
    store16(0x2B4E7C + 4, 602);
    store16(0x2B4E94 + 6, 0xFFFE);  // -2
    arrows_for(kLayouts[0], 0);
    draw(9, kOptionOne);
    auto texts = trace.of(gva::DrawTextById);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].arg[2], 501u);
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 0u);
    EXPECT_EQ(trace.of(gva::DrawProfileCaption).at(0).argf(0), -1.0f);

    draw(9, kOptionTwo);
    texts = trace.of(gva::DrawTextById);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].arg[2], 601u);
    EXPECT_EQ(texts[1].arg[2], 602u);

    draw(9, kOptionThree);
    const auto format = trace.of(gva::CrtSprintf).at(0);
    EXPECT_EQ(format.arg[0], 0x34E138u);
    EXPECT_EQ(format.arg[1], 0x28BA18u);
    // The halfword 0xFFFE must be widened with its sign; zero extension would give 65534 instead
    // of -2.
    EXPECT_EQ(format.arg[2], 0xFFFFFFFEu);
    EXPECT_EQ(format.arg[3], text_va(296));
    // The text drawn has to be the buffer just formatted, the same address the formatter received
    // as its destination.
    EXPECT_EQ(trace.of(gva::DrawText).at(0).arg[2], 0x34E138u);
    texts = trace.of(gva::DrawTextById);
    EXPECT_EQ(texts.at(0).arg[2], 501u);
    EXPECT_EQ(texts.at(1).arg[2], 602u);

    // The camera view's name through the view table.
    store32(0x520000 + 148 * 1 + 4, 0x540000);
    draw(9, kCameraView);
    EXPECT_EQ(trace.of(gva::DrawText).at(0).arg[2], 0x540000u);
}

TEST_F(OptionBodies, LoopSoundOnRowsThreeAndFour) {
    struct Case {
        uint32_t row, mask;
        std::vector<GuestVa> sounds;
    };
    // On rows 3 and 4 a held arrow gives a play and then a stop within the same draw, and with
    // nothing held the stop comes alone. Row 2 makes neither call even while 0x800 is held.
    for (const Case& c : {Case{3, 0x800, {gva::PlayHeldSoundC, gva::StopHeldSoundC}}, Case{4, 0x400, {gva::PlayHeldSoundC, gva::StopHeldSoundC}},
                          Case{3, 0, {gva::StopHeldSoundC}}, Case{2, 0x800, {}}}) {
        arrows_for(kLayouts[4], c.row);
        store32(kCursor, c.row);
        store32(kPadMask + 8, c.mask);
        draw(9, kOptionThree);
        std::vector<GuestVa> sounds;
        for (const GuestCall& call : trace.calls())
            if (call.va == gva::PlayHeldSoundC || call.va == gva::StopHeldSoundC) sounds.push_back(call.va);
        EXPECT_EQ(sounds, c.sounds) << c.row;
    }
}

TEST_F(OptionBodies, MatchOptions) {
    arrows_for(kLayouts[2], 0);
    store32(kValues + 0, 1);
    store32(kValues + 4, 2);
    store32(kValues + 8, 0);
    // The first value leads to a name in two steps: entry 1 of this table gives 33, and record 33
    // of the 40-byte records holds the pointer that is drawn.
    store16(0x28B67C + 2, 33);
    store32(0x2AC888 + 40 * 33, 0x550000);
    store16(0x28B6A4 + 4, 701);
    store16(0x28B6AC + 0, 702);
    for (uint32_t cell = 0; cell < 27; ++cell) store16(0x28B6B8 + 2 * cell, static_cast<uint16_t>(cell));
    // Cell 15 belongs to the values set above, 9 x 1 + 3 x 2 + 0 = 15. 0xFFFF marks the
    // combination as missing, and both value rows are then drawn with 2 as their fourth argument.
    store16(0x28B6B8 + 2 * 15, 0xFFFF);
    for (uint32_t from : {0u, 1u}) {
        store32(0x34AF50, from);
        draw(9, kMatchOptions);
        const auto shown = trace.of(gva::SetScreenItemShown);
        // One call for item 2184, which follows the word at 0x34AF50, and nineteen for items 700
        // to 718, of which just 701 is expected shown while the first value is 1.
        ASSERT_EQ(shown.size(), 20u);
        EXPECT_EQ(shown[0].arg[0], 2184u);
        EXPECT_EQ(shown[0].arg[1], from);
        for (uint32_t i = 0; i < 19; ++i) {
            EXPECT_EQ(shown[1 + i].arg[0], 700 + i);
            EXPECT_EQ(shown[1 + i].arg[1], i == 1 ? 1u : 0u);
        }
        // The scaled text and its lookup depend on the same word: once when it is 1, not at all
        // when it is 0.
        EXPECT_EQ(count(gva::DrawTextScaled), from);
        EXPECT_EQ(count(gva::GetText), from);
        if (from) {
            EXPECT_EQ(trace.of(gva::CrtSprintf).at(0).arg[1], 0x28BA14u);
            EXPECT_EQ(trace.of(gva::DrawTextScaled).at(0).argf(4), 1.0f);
        }
        EXPECT_EQ(load32(kCurrentStyles), 0x276998u);
        EXPECT_EQ(load32(kCurrentItems), 0x279478u);
        EXPECT_EQ(load32(kCurrentKeyPairs), 0x279AB0u);
        // The body has replaced the table pointer. Putting the general one back makes the next
        // round prove the replacement again.
        store32(kCurrentKeyPairs, 0x500000);
        EXPECT_EQ(trace.of(gva::DrawText).at(0).arg[2], 0x550000u);
        const auto rows = trace.of(gva::DrawTextById);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].arg[2], 701u);
        EXPECT_EQ(rows[1].arg[2], 702u);
        EXPECT_EQ(rows[0].arg[3], 2u);
        EXPECT_EQ(rows[1].arg[3], 2u);
    }
    // Raising the third value by one moves from cell 15 to 16, which holds a number, so the fourth
    // argument drops from 2 to 0. That value also needs a text of its own in the next table entry.
    store32(kValues + 8, 1);  // cell 16 exists
    store16(0x28B6AC + 2, 703);
    draw(9, kMatchOptions);
    EXPECT_EQ(trace.of(gva::DrawTextById).at(0).arg[3], 0u);
}

TEST_F(DrawScreen, TeamSelection) {
    constexpr GuestVa kItems = 0x27DFC8;
    store16(0x28B308, 11);
    store16(0x28B30A, 12);
    store16(0x28B312, 21);
    store16(0x28B314, 22);
    key_table(0x500000, {{0, 11}, {1, 12}, {2, 21}, {3, 22}});
    // The side word of a pad, one every 904 bytes; -1 puts the pad on neither side.
    const auto side = [](uint32_t pad, int16_t s) { store16(0x342D9C + 904 * pad, static_cast<uint16_t>(s)); };
    const auto flags = [] {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < 4; ++k) v.push_back(load32(kItems + 28 * k));
        return v;
    };
    // Restores the flags, side words and pad masks but not the two row words at 0x343874 and
    // 0x343880, so a case that depends on those must store them itself.
    const auto reset = [&] {
        for (uint32_t k = 0; k < 4; ++k) store32(kItems + 28 * k, 0xAA);
        for (uint32_t pad = 0; pad < 4; ++pad) {
            side(pad, -1);
            store32(kPadMask + 4 * pad, 0);
        }
    };

    reset();
    draw(9, kTeamSelection);
    EXPECT_EQ(order_without({gva::GetDirectionalLight, gva::UpdateScreenEffectSlots}),
              (std::vector<GuestVa>{gva::DrawScreenSprites, gva::DrawTeamSelection, gva::DrawScreenTitle, gva::DrawScreenTexts,
                                    gva::DrawProfileCaption, gva::DrawTeamStatBars, gva::UpdateSceneModels, gva::RenderSceneModels}));
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 227u);

    // Pads 0 and 3 on side 0: the last one counts; pad 1 on side 1.
    reset();
    side(0, 0), side(3, 0), side(1, 1);
    store32(kPadMask + 0, 0x400);
    store32(kPadMask + 12, 0x800);
    store32(kPadMask + 4, 0x400);
    store32(0x343874, 1);
    store32(0x343880, 1);
    draw(9, kTeamSelection);
    // Pad 0 hides side 0's left arrow first, then pad 3 overwrites both flags with its own result,
    // 1 and 0. Pad 1 holds 0x400, which gives side 1 the values 0 and 1.
    EXPECT_EQ(flags(), (std::vector<uint32_t>{1, 0, 0, 1}));

    // One pad (2, on side 0) on side 1's team row drives side 1's arrows.
    reset();
    side(2, 0);
    store32(kPadMask + 8, 0x800);
    store32(0x343874, 3);
    store32(0x343880, 0);
    draw(9, kTeamSelection);
    // Side 0's arrows keep the sentinel, as nothing drives them here; pad 2's 0x800 shows up as
    // side 1's hidden right arrow.
    EXPECT_EQ(flags(), (std::vector<uint32_t>{0xAA, 0xAA, 1, 0}));

    // The question instead of the arrows.
    reset();
    store32(kConfirm, 2);
    store32(0x343874, 1);
    side(0, 0);
    draw(9, kTeamSelection);
    const auto box = trace.of(gva::OpenScreenDialogById).at(0);
    EXPECT_EQ(box.arg[0], 361u);
    EXPECT_EQ(box.arg[1], 230u);
    EXPECT_EQ(box.arg[2], 1u);
    EXPECT_EQ(flags(), (std::vector<uint32_t>(4, 0xAA)));
}

// ---- The loading screen ------------------------------------------------------------------------

class Loading : public DrawScreen {
protected:
    // The value moves by the rate towards the target and is held at the full amount; the bar's
    // length is value x length / full.
    static constexpr GuestVa kValue = 0x34AEE8, kTarget = 0x34AEEC, kFull = 0x34A7F4, kRate = 0x3438E8, kLength = 0x34A7F0;
    static constexpr GuestVa kBlock = 0x560000;
    void SetUp() override {
        DrawScreen::SetUp();
        // The bar's key sits at index 2 in the plain table and at index 3 in the schedule's, so
        // writing through the wrong table changes the wrong item.
        key_table(0x274938, {{2, 0x5001}});
        key_table(0x28B050, {{3, 0x5001}});
        // The picture key is the picture index plus 1. Index 2 asks for key 3, which leads to item
        // 4, so key and item number cannot be confused.
        key_table(0x274A50, {{0, 1}, {1, 2}, {4, 3}});
        storef32(kFull, 200.0f);
        storef32(kLength, 300.0f);
        storef32(kTarget, 100.0f);
        storef32(kRate, 30.0f);
        storef32(kValue, 0.0f);
        store32(0x271F0C, kBlock);
        test_guest_clear(kBlock, 0x1000);
        // Mode and flag are both 0, which selects the plain variant; the schedule variant needs
        // mode 3 with the flag at 0.
        store32(0x368338, 0);
        store32(0x36833C, 0);
        store32(0x34A90C, 0);
    }
    // The bar length written by the last draw, a float at offset 20 of the bar's 28-byte item.
    float bar(bool schedule) const { return lf((schedule ? 0x28A5A0 : 0x274790) + 28 * (schedule ? 3 : 2) + 20); }
};

TEST_F(Loading, ProgressGrowsToTheTargetAndNeverPastTheFull) {
    struct Case {
        float value, rate, target, expect;
    };
    // Covers a plain step, 0 + 30 = 30; a stop at the target, 90 + 30 held at 100; a value above
    // its target, 50 pulled down to 20; and the full limit, 190 + 30 held at 200 although the
    // target is 250.
    for (const Case& c : {Case{0, 30, 100, 30}, Case{90, 30, 100, 100}, Case{50, 0, 20, 20}, Case{190, 30, 250, 200},
                          Case{170, 30, 250, 200}, Case{100, 0, 100, 100}}) {
        storef32(kValue, c.value);
        storef32(kRate, c.rate);
        storef32(kTarget, c.target);
        draw(9, kLoading);
        EXPECT_EQ(lf(kValue), c.expect) << c.value << " + " << c.rate;
        EXPECT_EQ(bar(false), static_cast<float>(static_cast<double>(c.expect) * 300.0 / 200.0));
    }
    // The product first: under single precision length / full x value would round 1/3 first.
    cpu.x87_control = kScreenPcSingle;
    storef32(kFull, 7.0f);
    storef32(kLength, 1.0f);
    storef32(kTarget, 3.0f);
    storef32(kValue, 0.0f);
    storef32(kRate, 3.0f);
    draw(9, kLoading);
    EXPECT_EQ(bar(false), static_cast<float>(3.0 / 7.0));
    // Confirms that the chosen numbers really tell the two orders apart; without a difference the
    // check above would prove nothing.
    EXPECT_NE(bar(false), static_cast<float>(static_cast<double>(static_cast<float>(1.0 / 7.0)) * 3.0));
}

TEST_F(Loading, PlainVariantDrawsThePicture) {
    for (uint32_t index : {0u, 2u}) {
        store32(0x34A90C, index);
        draw(9, kLoading);
        EXPECT_EQ(order_without({gva::GetDirectionalLight, gva::UpdateScreenEffectSlots}),
                  (std::vector<GuestVa>{gva::DrawScreenSprites, gva::DrawScreenQuad}));
        const auto quad = trace.of(gva::DrawScreenQuad).at(0);
        // Index 0 takes item 0 and index 2 takes item 4, each 28 bytes long, as the picture key
        // table maps them.
        EXPECT_EQ(quad.arg[0], 0x274950u + 28 * (index == 2 ? 4 : 0));
        EXPECT_EQ(quad.arg[1], 0x273F50u);
    }
    // Mode 3 with the flag set is still the plain variant; a missing bar key writes no length.
    store32(0x368338, 3);
    store32(0x36833C, 1);
    key_table(0x274938, {});
    // A value the bar formula would not give here, so finding it again shows that the item was
    // left alone.
    storef32(0x274790 + 28 * 2 + 20, -7.0f);
    store32(0x34A90C, 4);  // key 5 is missing too: no picture
    draw(9, kLoading);
    EXPECT_EQ(bar(false), -7.0f);
    EXPECT_EQ(count(gva::DrawScreenQuad), 0u);
}

TEST_F(Loading, ScheduleVariantShowsTheStages) {
    store32(0x368338, 3);
    // One state per stage. State 0 shows the stage's item range, and states 0 to 2 choose a row of
    // the tint table below.
    const uint32_t states[7] = {1, 1, 0, 2, 2, 3, 2};
    for (uint32_t s = 0; s < 7; ++s) store32(kBlock + 3556 + 20 * s, states[s]);
    struct Case {
        uint32_t stage, pos, size;
        std::vector<std::pair<uint32_t, uint32_t>> placeholders;  // key, string
    };
    // A placeholder goes on the stage's last position unless that is the next entry itself: size 4
    // marks position 3 when the entry is 1, and nothing when it is 3. Stage 6 has a second one on
    // position 29 with another string, and each is left out when the entry stands on it.
    const Case cases[] = {
        {2, 1, 4, {{0xB000 + 512 + 3, 0x28BA20}}},
        {2, 3, 4, {}},
        {6, 29, 31, {{0xF000 + 512 + 30, 0x28BA20}}},
        {6, 30, 31, {{0xF000 + 512 + 29, 0x28BA28}}},
        {6, 4, 31, {{0xF000 + 512 + 30, 0x28BA20}, {0xF000 + 512 + 29, 0x28BA28}}},
    };
    for (const Case& c : cases) {
        // Number of the next entry. Its 60-byte record starts at 16 + 60 x 5 in the block, with
        // the stage at offset 4 and the position at offset 8.
        store32(0x368340, 5);
        store32(kBlock + 16 + 60 * 5 + 4, c.stage);
        store32(kBlock + 16 + 60 * 5 + 8, c.pos);
        stage_size = c.size;
        draw(9, kLoading);
        EXPECT_EQ(load32(kCurrentStyles), 0x273F50u);
        EXPECT_EQ(load32(kCurrentItems), 0x28A5A0u);
        EXPECT_EQ(load32(kCurrentTextPairs), 0x28AF40u);
        EXPECT_EQ(load32(kCurrentKeyPairs), 0x28B050u);
        EXPECT_EQ(trace.of(gva::GetStageSize).at(0).arg[0], c.stage);

        const auto ranges = trace.of(gva::SetScreenItemRangeShown);
        ASSERT_EQ(ranges.size(), 7u);
        for (uint32_t s = 0; s < 7; ++s) {
            EXPECT_EQ(ranges[s].arg[0], 0x9000 + 0x1000 * s);
            EXPECT_EQ(ranges[s].arg[1], 0x9FFF + 0x1000 * s);
            EXPECT_EQ(ranges[s].arg[2], states[s] == 0 ? 1u : 0u);
        }
        const auto tints = trace.of(gva::DrawScreenItemColoured);
        ASSERT_EQ(tints.size(), 6u);  // stage 5's state 3 draws no bar
        const float expect[3][4] = {{133, 16, 17, 172}, {58, 86, 36, 172}, {100, 100, 100, 172}};
        // `t` counts the bars drawn and `s` the stages; they part after stage 5, so stage 6 is
        // checked against the sixth tint.
        for (uint32_t t = 0, s = 0; s < 7; ++s) {
            if (states[s] > 2) continue;
            EXPECT_EQ(tints[t].arg[0], 0x9102 + 0x1000 * s);
            for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(tints[t].argf(1 + k), expect[states[s]][k]) << s;
            ++t;
        }
        // Alignment before, at and after the next entry, then cleared.
        const auto aligns = trace.of(gva::SetScreenItemAlign);
        // Every position is set once and reset once. With size 4 and entry 1 the values are 0,
        // 512, 768, 768 and then four zeros, so the alignment does not carry over to later draws.
        ASSERT_EQ(aligns.size(), 2 * c.size);
        for (uint32_t k = 0; k < c.size; ++k) {
            EXPECT_EQ(aligns[k].arg[0], 0x9000 + 0x1000 * c.stage + 512 + k);
            EXPECT_EQ(aligns[k].arg[1], k < c.pos ? 0u : k == c.pos ? 512u : 768u);
            EXPECT_EQ(aligns[c.size + k].arg[1], 0u);
        }
        const auto strings = trace.of(gva::DrawScreenItemString);
        ASSERT_EQ(strings.size(), c.placeholders.size()) << c.stage << " " << c.pos;
        for (size_t k = 0; k < strings.size(); ++k) {
            EXPECT_EQ(strings[k].arg[0], 0x510000 + c.placeholders[k].first);
            EXPECT_EQ(strings[k].arg[1], c.placeholders[k].second);
        }
        // Sprites between the hiding and the bars; texts after the placeholders.
        const auto order = trace.order();
        // Index of the first such call, or the length of the list if there is none. Absent sprites
        // would therefore fail the second comparison, although they would pass the first.
        const auto at = [&](GuestVa va) { return std::find(order.begin(), order.end(), va) - order.begin(); };
        EXPECT_LT(at(gva::SetScreenItemRangeShown), at(gva::DrawScreenSprites));
        EXPECT_LT(at(gva::DrawScreenSprites), at(gva::DrawScreenItemColoured));
        EXPECT_EQ(count(gva::DrawScreenTexts), 1u);
        EXPECT_EQ(count(gva::DrawScreenQuad), 0u);
    }
}

// ---- The attract screen and its timed effect ---------------------------------------------------

class Attract : public DrawScreen {
protected:
    void SetUp() override {
        DrawScreen::SetUp();
        storef32(0x231FC0, 0.75f);  // c1
        storef32(0x2320E8, 0.25f);  // c2
        storef32(0x23120C, 0.5f);   // c3
        storef32(0x2311C8, 2.0f);   // c4
        storef32(0x2311DC, 10.0f);  // c5
        storef32(0x232264, 100.0f); // c6
        storef32(0x232260, 150.0f); // c7
        key_table(0x500000, {{0, 111}, {1, 112}, {2, 113}});
        // Item 0 places the prompt at 40, 60. Items 1 and 2 of the same array are the video quads
        // for the two standards.
        write_item(0x2759E0, {screens::kShown, 0, 40.0f, 60.0f});
        for (uint32_t i = 0; i < 7; ++i) storef32(0x342950 + 4 * i, -50.0f + 10.0f * i);
        // State 2 with a mark at 0 and the clock at 5 leaves the timed effect waiting, so it adds
        // no effect calls to these draws.
        store32(0x34AF80, 2);
        store32(0x34AF7C, 0);
        now = 5;
    }
};

TEST_F(Attract, PromptBlinksWithTheClocksFraction) {
    struct Case {
        float clock;
        bool prompt;
    };
    // The prompt shows while the clock's fraction is strictly between 0.25 and 0.5 or above 0.75:
    // 7.3 and 3.8 show it, while the limits 7.25, 7.5 and 3.75 do not. A NaN clock must fail the
    // comparisons and hide it.
    for (const Case& c : {Case{3.8f, true}, Case{3.75f, false}, Case{7.3f, true}, Case{7.25f, false}, Case{7.5f, false},
                          Case{0.1f, false}, Case{std::numeric_limits<float>::quiet_NaN(), false}}) {
        storef32(0x34B510, c.clock);
        // Both halfwords start at 2, so the checks can tell being left alone, when the prompt is
        // drawn, from being zeroed when it is not.
        store16(0x34A820, 2);
        store16(0x34A82C, 2);
        draw(9, kAttract);
        const auto texts = trace.of(gva::DrawText);
        ASSERT_EQ(texts.size(), c.prompt ? 2u : 0u) << c.clock;
        EXPECT_EQ(load16(0x34A820), c.prompt ? 2u : 0u) << c.clock;
        EXPECT_EQ(load16(0x34A82C), c.prompt ? 2u : 0u) << c.clock;
        if (!c.prompt) continue;
        EXPECT_EQ(trace.of(gva::GetText).at(0).arg[0], 248u);
        EXPECT_EQ(trace.of(gva::CrtSprintf).at(0).arg[1], 0x28BA30u);
        // The first copy is drawn 2 units further along both axes and in another style; the second
        // goes on top of it at the item's own position.
        EXPECT_EQ(texts[0].argf(0), 42.0f);
        EXPECT_EQ(texts[0].argf(1), 62.0f);
        EXPECT_EQ(texts[0].arg[3], 1u);
        EXPECT_EQ(texts[1].argf(0), 40.0f);
        EXPECT_EQ(texts[1].argf(1), 60.0f);
        EXPECT_EQ(texts[1].arg[3], 5u);
    }
}

TEST_F(Attract, SevenModelsRollAndWrapWithTheNextTeams) {
    // A fraction of 0.1 keeps the prompt off.
    storef32(0x34B510, 0.1f);
    // The team counter is raised before use and runs to 50, then starts again at 1: the first
    // wrapped model gets 50 and the second gets 1.
    store32(0x28B3A0, 49);
    storef32(0x342950 + 4 * 2, 90.0f);  // reaches 100 exactly: wraps
    storef32(0x342950 + 4 * 5, 95.0f);
    draw(9, kAttract);
    const auto teams = trace.of(gva::ApplyTeamToSceneModel);
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_EQ(teams[0].arg[0], 2u);
    EXPECT_EQ(teams[0].arg[1], 50u);
    EXPECT_EQ(teams[1].arg[0], 5u);
    EXPECT_EQ(teams[1].arg[1], 1u);
    EXPECT_EQ(load32(0x28B3A0), 1u);
    ASSERT_EQ(matrices.size(), 7u);
    for (uint32_t i = 0; i < 7; ++i) {
        // Each height rises by 10, and one that reaches 100 drops by 150: 90 becomes 100 and then
        // -50, 95 becomes 105 and then -45. Model 0 simply goes from -50 to -40.
        const float y = i == 2 ? -50.0f : i == 5 ? -45.0f : -40.0f + 10.0f * i;
        EXPECT_EQ(matrices[i], (std::vector<float>{-250.0f, y, -320.0f})) << i;
        // Positions are set on model ids 101 to 107, while the team change above names a model by
        // its plain index 0 to 6.
        EXPECT_EQ(trace.of(gva::SetSceneModelPosition)[i].arg[0], 101 + i);
    }
    // The video quad between render states 8 and 6 off and on again, then the timed effect.
    for (uint32_t standard : {1u, 0u}) {
        ntsc = standard;
        draw(9, kAttract);
        EXPECT_EQ(trace.of(gva::DrawScreenQuad).at(0).arg[0], 0x2759E0u + 28 * (standard ? 1 : 2));
        EXPECT_EQ(trace.of(gva::DrawScreenQuad).at(0).arg[1], 0x275170u);
        std::vector<std::pair<uint32_t, uint32_t>> states;
        for (const auto& st : trace.of(gva::EngSetRenderState)) states.push_back({st.arg[0], st.arg[1]});
        EXPECT_EQ(states, (std::vector<std::pair<uint32_t, uint32_t>>{{8, 0}, {6, 0}, {8, 1}, {6, 1}}));
    }
}

// Walks the effect through its states: 0 idle, 1 waiting for the first start, 2 repeating. The
// waits end strictly after 2000 and 10000 ticks, so each is tried at the limit and one tick past
// it.
TEST_F(DrawScreen, TimedEffect) {
    store32(0x34AF80, 0);
    const auto run = [&](uint32_t on, uint32_t at) {
        now = at;
        trace.clear();
        call_guest_v(gva::RunTimedScreenEffect, {on});
    };
    run(1, 0xFFFFF000);  // the first call marks the time
    EXPECT_EQ(load32(0x34AF80), 1u);
    EXPECT_EQ(load32(0x34AF7C), 0xFFFFF000u);
    run(1, 0xFFFFF000 + 2000);
    EXPECT_EQ(count(gva::SetEffectActive), 0u);
    run(1, 0xFFFFF000 + 2001);  // across the tick wrap
    ASSERT_EQ(count(gva::SetEffectActive), 1u);
    EXPECT_EQ(trace.of(gva::IsValidEffectId).at(0).arg[0], 89u);
    EXPECT_EQ(trace.of(gva::SetEffectActive).at(0).arg[0], effect);
    EXPECT_EQ(load32(0x34AF80), 2u);
    const uint32_t mark = 0xFFFFF000 + 2001;
    // 0xFFFFF7D1 + 10000 wraps round to 0x1EE1, so the elapsed time has to be an unsigned
    // difference; comparing the raw tick values would go wrong here.
    run(1, mark + 10000);
    EXPECT_EQ(count(gva::SetEffectActive), 0u);
    // The video standard chooses the effect id, 89 when the NTSC query answers 1 and 90 when it
    // answers 0.
    ntsc = 0;
    effect = 0;  // an empty entry still moves the mark
    run(1, mark + 10001);
    EXPECT_EQ(trace.of(gva::IsValidEffectId).at(0).arg[0], 90u);
    EXPECT_EQ(count(gva::SetEffectActive), 0u);
    EXPECT_EQ(load32(0x34AF7C), mark + 10001);
    effect = 0x700000;
    run(0, mark + 10002);
    EXPECT_EQ(trace.of(gva::StopEffect).at(0).arg[0], 0x700000u);
    EXPECT_EQ(load32(0x34AF80), 0u);
    // Once the state is 0, switching off again returns before any neighbour is called, the clock
    // included.
    run(0, mark + 10003);
    EXPECT_TRUE(trace.calls().empty());
}

// ---- Side selection ----------------------------------------------------------------------------

TEST_F(DrawScreen, SideSelectionIconsByTheSideWords) {
    constexpr GuestVa kItems = 0x27E830;
    std::vector<std::pair<uint16_t, uint16_t>> keys;
    std::vector<uint32_t> hidden;
    // Keys the body must hide before drawing. Their position in this list becomes their item
    // index, so the order matters only to this test.
    for (uint32_t key : {0x2000u, 0x2010u, 0x2020u, 0x2030u}) hidden.push_back(key);
    for (uint32_t key = 0x2500; key <= 0x2504; ++key) hidden.push_back(key);
    for (uint32_t i = 0; i < 4; ++i) hidden.insert(hidden.end(), {0x1000 + i, 0x1020 + i, 0x1500 + i});
    for (uint32_t key : {0x3000u, 0x3010u, 0x3020u, 0x3030u}) hidden.push_back(key);
    for (uint32_t key = 0x3500; key <= 0x3504; ++key) hidden.push_back(key);
    for (uint16_t k = 0; k < hidden.size(); ++k) {
        if (hidden[k] == 0x3504) continue;  // a key the table lacks changes nothing
        keys.push_back({k, static_cast<uint16_t>(hidden[k])});
        // Starts with bit 0 and two other bits set. Expecting 0x102 afterwards shows that hiding
        // clears bit 0 and keeps the rest.
        store32(kItems + 28 * k, 0x103);
    }
    key_table(0x500000, keys);
    // Side words -2 .. 1 through a permuted table: q 0 -> the middle icon, 1 -> grey, 2 -> side 0, 3 -> side 1.
    store32(0xB23BB + 0, 0xB223F);
    store32(0xB23BB + 4, 0xB21F5);
    store32(0xB23BB + 8, 0xB225D);
    store32(0xB23BB + 12, 0xB229D);
    // The entry number is the side word plus 2, so pads 0 to 2 use entries 0, 1 and 2. -99 falls
    // outside the four entries and must draw no icon for pad 3.
    const int16_t sides[4] = {-2, -1, 0, -99};
    for (uint32_t pad = 0; pad < 4; ++pad) store16(0x342D9C + 904 * pad, static_cast<uint16_t>(sides[pad]));
    pad_types[2] = 10;
    draw(9, kSideSelection);
    for (uint16_t k = 0; k < hidden.size(); ++k) {
        if (hidden[k] == 0x3504) continue;
        EXPECT_EQ(load32(kItems + 28 * k), 0x102u) << std::hex << hidden[k];
    }
    std::vector<uint32_t> drawn;
    for (const GuestCall& c : trace.calls()) {
        if (c.va == gva::DrawScreenItem) drawn.push_back(c.arg[0]);
        // Bit 16 marks a tinted draw. Keys fit in 16 bits, so one list can hold both kinds in
        // their true order.
        if (c.va == gva::DrawScreenItemColoured) drawn.push_back(0x10000 | c.arg[0]);
    }
    // The middle icon gives 0x1000; the grey one gives a tinted 0x1001 followed by 0x1501; the
    // last three belong to side 0.
    EXPECT_EQ(drawn, (std::vector<uint32_t>{0x1000, 0x11001, 0x1501, 0x2030, 0x2020, 0x2502}));
    const auto grey = trace.of(gva::DrawScreenItemColoured).at(0);
    for (uint32_t k = 1; k <= 4; ++k) EXPECT_EQ(grey.argf(k), 128.0f);
    EXPECT_EQ(trace.of(gva::PadGetType).size(), 4u);
    const auto panels = trace.of(gva::DrawControllerSlotPanels).at(0);
    EXPECT_EQ(panels.arg[0], 4u);
    EXPECT_EQ(panels.argf(1), 0.0f);
    EXPECT_EQ(panels.argf(2), 0.0f);
    // Leaves out the icon and pad type calls checked above, so what remains is the fixed frame
    // around them: sprites, slot panels, texts and title.
    const auto order = order_without({gva::GetDirectionalLight, gva::UpdateScreenEffectSlots, gva::PadGetType, gva::DrawScreenItem,
                                      gva::DrawScreenItemColoured});
    EXPECT_EQ(order, (std::vector<GuestVa>{gva::DrawScreenSprites, gva::DrawControllerSlotPanels, gva::DrawScreenTexts, gva::DrawScreenTitle}));
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 42u);
}
}  // namespace
