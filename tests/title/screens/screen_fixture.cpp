/*
 * Prepares guest memory and replaces guest routines so that tests can run title screen code and
 * see what it drew or called. The write functions lay out item, style, key and layout records as
 * guest bytes, and read_quad turns vertices back into host values. The fakes read their arguments
 * from the guest stack, log them, set eax and return to the guest caller. ScreenTest::SetUp has to
 * run before records are written, because it clears the title data, stack and scratch areas. Tests
 * then read the logs, or let PanelQuadEngine reduce draw calls to short strings.
 */
#include "tests/title/screens/screen_fixture.h"
#include <cstring>

#include "title/effects/effects_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

using namespace screens;

void write_item(GuestVa va, const ItemRec& item) {
    store32(va + kItemFlags, item.flags);
    store32(va + kItemStyle, static_cast<uint32_t>(item.style));
    guest_store<float>(va + kItemX, item.x);
    guest_store<float>(va + kItemY, item.y);
    store32(va + 16, 0);
    guest_store<float>(va + kItemScaleX, item.scale_x);
    guest_store<float>(va + kItemScaleY, item.scale_y);
}

// Adds a closing record whose style is kEndOfItems, so the target needs room for one record more
// than the list holds. An empty list writes just that closing record.
void write_items(GuestVa va, std::initializer_list<ItemRec> items) {
    for (const ItemRec& item : items) {
        write_item(va, item);
        va += kItemBytes;
    }
    ItemRec end;
    end.style = kEndOfItems;
    write_item(va, end);
}

void write_style(GuestVa table, uint32_t index, const StyleRec& s) {
    const GuestVa va = table + kStyleBytes * index;
    store32(va, 0);
    store32(va + kStyleTexture, s.texture);
    const float fields[8] = {s.x, s.y, s.width, s.height, s.u_left, s.u_right, s.v_top, s.v_bottom};
    // The eight floats lie back to back from kStyleX, so the order of the array above is the guest
    // layout.
    for (uint32_t k = 0; k < 8; ++k) guest_store<float>(va + kStyleX + 4 * k, fields[k]);
    store32(va + kStyleNext, static_cast<uint32_t>(s.next));
}

// Each pair takes four bytes, the index first and the key at +2. An index of 0xFFFF ends the
// table, so no real entry may use it.
void write_key_table(GuestVa va, std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
    for (const auto& [index, key] : pairs) {
        store16(va, index);
        store16(va + 2, key);
        va += 4;
    }
    store16(va, 0xFFFF);
    store16(va + 2, 0);
}

Quad read_quad(GuestVa va) {
    Quad q;
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa v = va + kVertexBytes * k;
        q[k] = {guest_load<float>(v), guest_load<float>(v + 4), guest_load<float>(v + 8), guest_load<float>(v + 12),
                load32(v + kVertexColour), guest_load<float>(v + kVertexU), guest_load<float>(v + kVertexV)};
    }
    return q;
}

void write_texture(GuestVa va, uint32_t raster) { store32(va, raster); }

// The fakes capture this, so the object must stay at its address while they are installed.
ScreenEngine::ScreenEngine() {
    fakes_.push_back(std::make_unique<ScopedFake>(gva::EngGetRenderState, [this] {
        const uint32_t s = stack_arg32(0);
        store32(stack_arg32(1), state[s]);
        // Logs the address that receives the value, not the value itself.
        events_.push_back({gva::EngGetRenderState, {s, stack_arg32(1)}, {}, {}});
        answer_eax(0);
        ret();
    }));
    fakes_.push_back(std::make_unique<ScopedFake>(gva::EngSetRenderState, [this] {
        state[stack_arg32(0)] = stack_arg32(1);
        events_.push_back({gva::EngSetRenderState, {stack_arg32(0), stack_arg32(1)}, {}, {}});
        answer_eax(1);
        ret();
    }));
    fakes_.push_back(std::make_unique<ScopedFake>(gva::Draw2DIndexed, [this] {
        // The vertices are copied at the time of the call, so a later write to the same guest
        // buffer can't change the logged event. Four vertices and four indices are read whatever
        // counts the call passes.
        Event e{gva::Draw2DIndexed, {}, read_quad(stack_arg32(1)), {}};
        for (unsigned n = 0; n < 5; ++n) e.arg[n] = stack_arg32(n);
        for (unsigned k = 0; k < 4; ++k) e.indices[k] = load16(stack_arg32(3) + 2 * k);
        events_.push_back(e);
        // Runs after the push, so the callback finds this submit at the back of events();
        // PanelQuadEngine depends on that.
        if (on_submit) on_submit();
        answer_eax(0);
        ret();
    }));
}

std::vector<ScreenEngine::Event> ScreenEngine::of(GuestVa va) const {
    std::vector<Event> out;
    for (const Event& e : events_)
        if (e.va == va) out.push_back(e);
    return out;
}

std::vector<ScreenEngine::Event> ScreenEngine::submits() const { return of(gva::Draw2DIndexed); }

std::vector<std::pair<uint32_t, uint32_t>> ScreenEngine::sets() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Event& e : of(gva::EngSetRenderState)) out.emplace_back(e.arg[0], e.arg[1]);
    return out;
}

// Searches linearly and answers the index of the first pair with the key: with pairs (3, 1000) and
// (5, 1000), key 1000 gives 3. A zero table argument falls back to the table at kCurrentKeyPairs.
// The 0xFFFF index is the loop's sole bound, so the table must have one.
FindScreenItemFake::FindScreenItemFake()
    : fake_(gva::FindScreenItem, [] {
          const uint32_t key = stack_arg32(0);
          GuestVa pair = stack_arg32(1) != 0 ? stack_arg32(1) : load32(kCurrentKeyPairs);
          // The answer for a miss is set first and overwritten on a match.
          answer_eax(0xFFFFFFFF);
          for (; load16(pair) != 0xFFFF; pair += 4) {
              if (load16(pair + 2) == key) {
                  cpu.eax = load16(pair);
                  break;
              }
          }
          ret();
      }) {}

SlotDictionaryFake::SlotDictionaryFake(uint32_t slot) : slot_(slot) {
    fake_ = std::make_unique<ScopedFake>(gva::SlotObjectFindChild, [this] {
        const std::string name = stack_arg32(1) != 0 ? text_at(stack_arg32(1)) : std::string();
        // Logged before the answer is worked out, so misses and lookups on other slots appear too.
        // A null name is logged as an empty string but is answered with 0.
        lookups.emplace_back(stack_arg32(0), name);
        const auto it = textures.find(name);
        answer_eax(stack_arg32(0) == slot_ && stack_arg32(1) != 0 && it != textures.end() ? it->second : 0);
        ret();
    });
}

void write_layout(GuestVa va, const std::string& name, float x, float y, float w, float h) {
    // Clears the whole name field so that a shorter name leaves no bytes of an earlier one. The
    // name must fit in these 32 bytes, since the floats start right behind them.
    for (uint32_t b = 0; b < 32; ++b) store8(va + b, 0);
    put_text(va, name);
    const float f[4] = {x, y, w, h};
    for (uint32_t k = 0; k < 4; ++k) guest_store<float>(va + 32 + 4 * k, f[k]);
}

void ScreenTest::SetUp() {
    test_guest_window();
    // The title's data, as a fresh window holds it: the screens keep their state in many words
    // there, and a test of the program before this one leaves its own behind.
    test_guest_clear(kScreenTitleData, kScreenScratch - kScreenTitleData);
    guest_cpu_reset();
    // The stack grows down from kScreenStackTop, so the 64 KB below it are cleared.
    test_guest_clear(kScreenStackTop - 0x10000, 0x10000);
    test_guest_clear(kScreenScratch, 0x10000);
    cpu.esp = kScreenStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = kScreenPcDouble;

    // These constants are stored after the clears, which would wipe any that fall within their
    // ranges.
    guest_store<float>(kMirroredBelow, kC1);
    guest_store<float>(kUnscaledAt, kC2);
    guest_store<float>(kShadowDistanceVa, kShadowK);
    guest_store<float>(kTextHeight, kTextHeightValue);
    guest_store<float>(0x2313EC, kShadowDivisorIdValue);
    guest_store<float>(0x231210, kShadowDivisorStringValue);
    guest_store<float>(0x2311DC, kBlinkK);
    guest_store<float>(0x23224C, kFrameStepS);
    for (GuestVa g : {kCurrentItems, kCurrentTextPairs, kCurrentStyles, kCurrentKeyPairs, kOffsetX, kOffsetY})
        store32(g, 0);
    // Position x and y and the texture coordinates start at zero, while z, w and colour get fixed
    // starting values.
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa v = vertex(k);
        for (uint32_t b = 0; b < kVertexBytes; b += 4) store32(v + b, 0);
        guest_store<float>(v + 8, kBufferZ);
        guest_store<float>(v + 12, kBufferW);
        store32(v + kVertexColour, kOpaqueWhite);
    }
}

// ---- Screen dispatch, screen items and the dialog box ------------------------------------------

void CallTrace::fake(GuestVa va, std::optional<uint32_t> eax, std::function<void()> also) {
    // Eight stack words are logged however many the routine takes; the surplus is whatever lies on
    // the stack. The order matters: also runs after eax is set, so it can replace the answer, and
    // before ret, while the arguments can still be read. Without a value for eax, the register is
    // left alone unless also changes it.
    fakes_.push_back(std::make_unique<ScopedFake>(va, [this, va, eax, also] {
        GuestCall c{va, {}};
        for (unsigned n = 0; n < 8; ++n) c.arg[n] = stack_arg32(n);
        calls_.push_back(c);
        if (eax) answer_eax(*eax);
        if (also) also();
        ret();
    }));
}

std::vector<GuestCall> CallTrace::of(GuestVa va) const {
    std::vector<GuestCall> out;
    for (const GuestCall& c : calls_)
        if (c.va == va) out.push_back(c);
    return out;
}

std::vector<GuestVa> CallTrace::order() const {
    std::vector<GuestVa> out;
    for (const GuestCall& c : calls_) out.push_back(c.va);
    return out;
}

namespace {
constexpr GuestVa kDialogItemsVa = 0x27FF30, kDialogKeysVa = 0x2803D0, kCharacterSetVa = 0x28BD78;
// Keys of the latest write_dialog_items call, by item position. They outlive a test, until the
// next call replaces them.
std::vector<uint32_t> dialog_keys;
}  // namespace

// Keys {7, 12} give item 0 at (70, 1007) and item 1 at (120, 1012), with key pairs (0, 7) and (1,
// 12). The pair table keeps the low 16 bits of a key, dialog_keys the full value.
void write_dialog_items(std::initializer_list<uint32_t> keys) {
    dialog_keys.assign(keys);
    GuestVa pair = kDialogKeysVa;
    uint16_t index = 0;
    for (const uint32_t key : keys) {
        ItemRec item;
        item.x = 10.0f * static_cast<float>(key);
        item.y = 1000.0f + static_cast<float>(key);
        write_item(kDialogItemsVa + kItemBytes * index, item);
        store16(pair, index);
        store16(pair + 2, static_cast<uint16_t>(key));
        pair += 4;
        ++index;
    }
    store16(pair, 0xFFFF);
}

// Reverses write_dialog_items: an address anywhere inside record i gives key i, and one outside
// the written records gives -1. The lower bound is tested separately because the unsigned
// subtraction wraps for addresses below the table.
int32_t dialog_key_of(GuestVa item) {
    const uint32_t i = (item - kDialogItemsVa) / kItemBytes;
    return item >= kDialogItemsVa && i < dialog_keys.size() ? static_cast<int32_t>(dialog_keys[i]) : -1;
}

void write_character_set(const std::string& set) { put_text(kCharacterSetVa, set); }

// ---- Option rows, side and team selection -------------------------------------------------------

std::vector<PlacedEffect> placed_effects(const CallTrace& trace) {
    std::vector<PlacedEffect> out;
    for (const GuestCall& c : trace.of(gva::SetEffectPos)) out.push_back({c.arg[0], c.argf(1), c.argf(2), c.argf(3)});
    return out;
}

// ---- The in-match side panels -------------------------------------------------------------------

namespace {
constexpr GuestVa kSidePanelItems = 0x288A88, kSidePanelStyles = 0x2874E0;
// The index words of keys 1000 .. 1027.
constexpr GuestVa kSidePanelIndexWords[28] = {
    0x34D5E8, 0x34D5E0, 0x34B4F8, 0x34E0F4, 0x34B5BC, 0x34B524, 0x34D5E4, 0x34B5B8, 0x34E110, 0x34B5C8,
    0x34B5D8, 0x34B4F4, 0x34B5D0, 0x34B52C, 0x34B528, 0x34E0F0, 0x34B508, 0x34B5E0, 0x34B520, 0x34E0F8,
    0x34E114, 0x34B4E4, 0x34B4E0, 0x34B530, 0x34E104, 0x34E100, 0x34B4F0, 0x34B534};
}  // namespace

// Gives each key its own numbers, so a mix-up shows in the result. For k = 5, key 1005 has index
// word 0x34B524 set to 5, an item at (50, 1005) with style 5, and a style width of 105.
void write_side_panel_items() {
    for (uint32_t k = 0; k < 28; ++k) {
        store32(kSidePanelIndexWords[k], k);
        ItemRec item;
        item.style = static_cast<int32_t>(k);
        item.x = 10.0f * static_cast<float>(k);
        item.y = static_cast<float>(1000 + k);
        write_item(side_panel_item(1000 + k), item);
        StyleRec style;
        style.width = 100.0f + static_cast<float>(k);
        write_style(kSidePanelStyles, k, style);
    }
}

// Meant for keys 1000 to 1027; there is no range check, and a smaller key wraps around.
GuestVa side_panel_item(uint32_t key) { return kSidePanelItems + kItemBytes * (key - 1000); }

// The fakes keep a reference to boxes, so it must outlive them.
void fake_texts_and_dialogs(CallTrace& trace, std::vector<DialogRecord>& boxes) {
    trace.fake(gva::GetText, 0, [] {
        // Text goes into one of 256 buffers of 0x40 bytes. Id 300 uses buffer 44, at 0x5F0B00, and
        // reads "300", or "300:%s" when the second argument is 1. Ids 256 apart share a buffer, so
        // the later text replaces the earlier.
        const GuestVa va = 0x5F0000 + 0x40 * (stack_arg32(0) % 256);
        put_text(va, std::to_string(stack_arg32(0)) + (stack_arg32(1) == 1 ? ":%s" : ""));
        cpu.eax = va;
    });
    // Ids are turned into decimal text so both ways of opening a box yield the same kind of
    // record.
    const auto opener = [&boxes](bool by_id) {
        return [&boxes, by_id] {
            boxes.emplace_back(by_id, by_id ? std::to_string(stack_arg32(0)) : text_at(stack_arg32(0)),
                               by_id ? std::to_string(stack_arg32(1)) : text_at(stack_arg32(1)), stack_arg32(3));
            // Marks the dialog as open, so title code that reads this word afterwards finds a box
            // showing.
            store32(screens::dialog::kState, screens::dialog::kOpen);
        };
    };
    trace.fake(gva::OpenScreenDialog, 1, opener(false));
    trace.fake(gva::OpenScreenDialogById, 1, opener(true));
}

// Cuts trailing zeros from the six decimals of std::to_string: 1.5 goes from "1.500000" to "1.5",
// and 10 becomes "10." and then "10". The point stops the cut before the zeros of whole numbers.
std::string float_text(float f) {
    std::string s = std::to_string(f);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

void fake_screen_items(CallTrace& trace, const std::map<uint32_t, GuestVa>& items) {
    // The map is held by reference: it must outlive the fake, and entries added later are found. A
    // key it lacks answers 0.
    trace.fake(gva::GetScreenItem, 0, [&items] {
        const auto it = items.find(stack_arg32(0));
        cpu.eax = it == items.end() ? 0 : it->second;
    });
}

// Build this after SetUp, whose scratch clear would erase the textures. Both log and this are
// captured by reference, so log must outlive the object and the object must not move.
PanelQuadEngine::PanelQuadEngine(std::vector<std::string>& log) {
    constexpr GuestVa kTextures = kScreenScratch + 0xFF00;
    const GuestVa records[] = {kPanelQuad1, kPanelQuad2, kPanelQuad3};
    for (uint32_t q = 1; q <= 3; ++q) {
        write_texture(kTextures + 16 * q, 0xA0 + q);
        store32(records[q - 1] + kQuadTexture, kTextures + 16 * q);
    }
    engine.on_submit = [this, &log, records] {
        const std::vector<ScreenEngine::Event>& events = engine.events();
        const ScreenEngine::Event& s = events.back();
        const bool strip = s.arg[0] == 4 && s.arg[2] == 4 && s.arg[4] == 4 &&
                           s.indices == std::array<uint16_t, 4>{0, 1, 2, 3};
        for (uint32_t q = 1; q <= 3; ++q) {
            // The event directly before the submit must set render state 1 to the quad's raster.
            // Setting it to 0xA2 and then submitting the vertices of kPanelQuad2 logs "render 2";
            // another logged state call in between breaks the match.
            const bool textured = events.size() >= 2 && events[events.size() - 2].va == gva::EngSetRenderState &&
                                  events[events.size() - 2].arg[0] == 1 && events[events.size() - 2].arg[1] == 0xA0 + q;
            if (strip && textured && s.arg[1] == records[q - 1] + kQuadVertices) {
                log.push_back("render " + std::to_string(q));
                return;
            }
        }
        // A submit that fits none of the three quads is logged with its five arguments in decimal,
        // so a test's comparison shows what was passed.
        std::string what = "submit";
        for (uint32_t a : s.arg) what += " " + std::to_string(a);
        log.push_back(what);
    };
}
