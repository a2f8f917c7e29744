#pragma once
// Fixture of the screens tests: a plain guest window with a guest stack, the title constants the
// screen-item layer reads (as fixture values), writers for items, styles and key tables, and the
// engine as recording fakes: render states kept and logged, every submit logged with a copy of
// the four vertices and the index list as the engine reads them during the call. Other
// neighbours are faked with the text tests' CallRecorder.
//
// Later screens tests extend this file: each block below serves one layer of the screens.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/text/text_fixture.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_quads.h"

inline constexpr uint16_t kScreenPcSingle = 0x007F, kScreenPcDouble = 0x027F;
inline constexpr GuestVa kScreenStackTop = 0x00300000;
inline constexpr GuestVa kScreenScratch = 0x00400000;  // 64 KB for the test's records
inline constexpr GuestVa kScreenTitleData = 0x00231000;  // the title's data up to the scratch, the stack among it

// ---- The screen-item layer -------------------------------------------------------------------

// Title constants of the fixture: the placement cases (below c1 mirrored, at c2 unscaled) and
// the title's shadow distance.
inline constexpr float kC1 = 0.0f, kC2 = 1.0f, kShadowK = 2.0f;
inline constexpr GuestVa kShadowDistanceVa = 0x231288;

// What the buffer's z, w and colour words hold before a test draws: the drawers leave z and w
// alone, and the colour words unless they tint.
inline constexpr float kBufferZ = 0.25f, kBufferW = 1.0f / 300.0f;

struct ItemRec {
    uint32_t flags = screens::kShown;
    int32_t style = 0;
    float x = 0, y = 0;
    float scale_x = kC2, scale_y = kC2;
};
struct StyleRec {
    GuestVa texture = 0;
    float x = 0, y = 0, width = 0, height = 0;
    float u_left = 0, u_right = 0, v_top = 0, v_bottom = 0;
    int32_t next = -1;
};
struct Vertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
};
using Quad = std::array<Vertex, 4>;

void write_item(GuestVa va, const ItemRec& item);
// Items at va, 28 bytes apart, followed by the end marker (style index -1).
void write_items(GuestVa va, std::initializer_list<ItemRec> items);
void write_style(GuestVa table, uint32_t index, const StyleRec& style);
// {item index, key} pairs ended by item index 0xFFFF.
void write_key_table(GuestVa va, std::initializer_list<std::pair<uint16_t, uint16_t>> pairs);
Quad read_quad(GuestVa va = screens::kQuadBuffer);
// A texture object whose first word (the raster given to render state 1) is `raster`.
void write_texture(GuestVa va, uint32_t raster);

// The engine's render states and 2D submits. Events are logged in call order: a state set
// (va EngSetRenderState, state, value), a state read (va EngGetRenderState, state) and a submit
// (va Draw2DIndexed, its five arguments, the quad and the indices it was handed).
class ScreenEngine {
public:
    struct Event {
        GuestVa va;
        uint32_t arg[5];
        Quad quad;
        std::array<uint16_t, 4> indices;
    };
    ScreenEngine();
    // The value every state reads as until the routine sets it.
    std::map<uint32_t, uint32_t> state;
    // Runs inside every submit, after the copy (a test may change guest memory there).
    std::function<void()> on_submit;

    const std::vector<Event>& events() const { return events_; }
    std::vector<Event> of(GuestVa va) const;
    std::vector<Event> submits() const;
    // The (state, value) pairs set, in order.
    std::vector<std::pair<uint32_t, uint32_t>> sets() const;
    void clear() { events_.clear(); }

private:
    std::vector<Event> events_;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};

// FindScreenItem as the screens have it: (key, table or 0 for the current screen's) walks the
// {u16 index, u16 key} pairs up to index 0xFFFF and answers the first index whose key equals the
// argument, -1 when none does. Every call is counted.
class FindScreenItemFake {
public:
    FindScreenItemFake();
    unsigned calls() const { return fake_.calls(); }

private:
    ScopedFake fake_;
};

// ---- Item texts --------------------------------------------------------------------------------

// The text height and the two shadow divisors (texts by id, strings) of the fixture.
inline constexpr float kTextHeightValue = 10.0f, kShadowDivisorIdValue = 4.0f, kShadowDivisorStringValue = 5.0f;

// ---- The screen quad pool ----------------------------------------------------------------------

// The blink divisor K and the frame step S of the fixture.
inline constexpr float kBlinkK = 2.0f, kFrameStepS = 0.5f;

// A slot's texture dictionary: SlotObjectFindChild(slot, name) answers the texture of `name`
// when the slot is `slot`, 0 otherwise; every call is logged as (slot, name).
class SlotDictionaryFake {
public:
    explicit SlotDictionaryFake(uint32_t slot);
    std::map<std::string, GuestVa> textures;
    std::vector<std::pair<uint32_t, std::string>> lookups;

private:
    uint32_t slot_;
    std::unique_ptr<ScopedFake> fake_;
};

// A ScreenQuadLayout entry: name, then x, y, width and height.
void write_layout(GuestVa va, const std::string& name, float x, float y, float w, float h);

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// ---- Screen dispatch, screen items and the dialog box ------------------------------------------

// A neighbour's call: its address and first eight stack arguments.
struct GuestCall {
    GuestVa va;
    uint32_t arg[8];
    float argf(unsigned n) const { return f32_from_bits(arg[n]); }
};

// Recording fakes in one call log: each fake records its call, runs `also` (which may read the
// stack and change guest memory, and may set cpu.eax) after putting `eax` in eax, and returns. A
// fake given no answer answers nothing: eax, ecx and edx come back loud, as the callee leaves them
// (an `also` of such a fake answers through answer_eax).
class CallTrace {
public:
    void fake(GuestVa va, std::optional<uint32_t> eax = std::nullopt, std::function<void()> also = {});
    const std::vector<GuestCall>& calls() const { return calls_; }
    std::vector<GuestCall> of(GuestVa va) const;
    std::vector<GuestVa> order() const;
    void clear() { calls_.clear(); }

private:
    std::vector<GuestCall> calls_;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};

// GetScreenItem answering the item of a key from `items` (0 for a key it lacks); the map is read
// at each call, so a test may change it after this.
void fake_screen_items(CallTrace& trace, const std::map<uint32_t, GuestVa>& items);

// A float argument as a log shows it: its decimals without trailing zeros ("18.5", "-22").
std::string float_text(float f);

// A dialog box a screen opened: by id or not, its title and body (the ids as numbers, texts as
// read), its flags.
using DialogRecord = std::tuple<bool, std::string, std::string, uint32_t>;
// GetText answering a text of its id ("<id>", "<id>:%s" in form 1) in a scratch page, and both
// dialog openers recorded into `boxes`, each leaving the box open.
void fake_texts_and_dialogs(CallTrace& trace, std::vector<DialogRecord>& boxes);

// The dialog box's items: each key of `keys` gets its own item (index = position in the list)
// at x = 10 x key, y = 1000 + key, in the box's key table; the character set placed as `set`.
void write_dialog_items(std::initializer_list<uint32_t> keys);
// The key of the dialog item at `item` (an address in the box's item array), -1 when none.
int32_t dialog_key_of(GuestVa item);
void write_character_set(const std::string& set);

// ---- Option rows, side and team selection -------------------------------------------------------

// The SetEffectPos calls a trace recorded, as {effect, x, y, z}.
struct PlacedEffect {
    uint32_t effect;
    float x, y, z;
    bool operator==(const PlacedEffect&) const = default;
};
std::vector<PlacedEffect> placed_effects(const CallTrace& trace);

// ---- The in-match side panels -------------------------------------------------------------------

// The index words of keys 1000-1027 as BindMatchOverlayItems leaves them, key K naming item
// K - 1000 of the panels' item array; that item at x = 10 (K - 1000), y = K with its own style
// K - 1000 (in the pause menu's style table) of width 100 + (K - 1000).
void write_side_panel_items();
// The panels' item of key K.
GuestVa side_panel_item(uint32_t key);

// ---- The quads the in-match panels draw themselves ----------------------------------------------

// Quads 1, 2 and 3 of the pool: the scoreboard's three and the two side badges.
inline constexpr GuestVa kPanelQuad1 = screens::quad(1), kPanelQuad2 = screens::quad(2), kPanelQuad3 = screens::quad(3);

// The engine under the real RenderScreenQuad while a panel draws: quads 1, 2 and 3 get a texture
// each (raster 0xA0 + q), and every submit goes into `log` in call order, as "render <q>" when it
// is quad q's four vertices as one strip (type 4, the record's vertices at +8, 4 vertices,
// indices 0, 1, 2, 3, 4 indices) right after quad q's raster went into render state 1, and as
// "submit <arguments>" otherwise.
class PanelQuadEngine {
public:
    explicit PanelQuadEngine(std::vector<std::string>& log);
    ScreenEngine engine;
};
