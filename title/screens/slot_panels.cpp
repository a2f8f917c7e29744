// The controller-slot panels of the profile screen: every controller slot that has a pad and
// stands on a side gets a panel on that side, showing the page its slot is on: the profile prompt
// with or without the slot's profile name (1, 2), the saves of memory unit 0 (3), the start of a
// profile load (4), the commit of the loaded profile (5) and the two ready pages (6, 7). Only the
// load and commit pages move a slot on; the buttons are the panels' input routine's. Each call
// pushes the routine's own entry as its return address.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/input/input_names.h"
#include "title/screens/save_profile.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_d_names.h"
#include "title/screens/screens_e_names.h"
#include "title/screens/side_pads.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/text_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)
// Routines of other families named by no header.
GUEST_EXTERN(DrawText, 0x0E36BE)

namespace guest {
namespace {
using namespace screens;
namespace profile = screens::profile;

// Each slot's page word (i16, 0 none, 1..7 the pages) and its ControllerSlot words: the state
// word, the memory unit and list position of its chosen save, the profile name, the side word.
constexpr GuestVa kPageWords = profile::kProfileSlotMarks;
constexpr GuestVa kSlotState = profile::kControllerSlots, kSlotUnit = 0x342A1C, kSlotListPosition = 0x342A20,
                  kSlotName = profile::kControllerSlots + profile::kControllerDescriptor;
constexpr uint32_t kHeaderBytes = 888;
// The installed profile blocks, one per slot, as the profile's slot records.
constexpr GuestVa kInstalledBlocks = profile::live_slots(0);
constexpr uint32_t kBlockBytes = profile::kSlotsBytes;
// The header of a save profile that the commit installs, beside its block.
constexpr uint32_t kProfileHeader = profile::kDescriptor;

// The screen variant and the front-end framework's words the commit page waits on.
constexpr GuestVa kFrameworkState = 0x36D0A8;
constexpr int32_t kVariantDone = 99;
constexpr uint32_t kFrameworkDone = 3;

// Which prompt page ran last, each side's choice, the memory unit shown, the markers' counters.
constexpr GuestVa kPromptPage = 0x34AF84, kSideChoice = 0x34AEF8, kFirstMarkerCount = 0x34AF2C,
                  kSecondMarkerCount = 0x34AF3C;
constexpr GuestVa kCurrentScreen = 0x28B398;
constexpr int32_t kProfileScreen = 17;

// The layout items and their key table, and the markers' styles.
constexpr GuestVa kLayoutItems = 0x27E830, kLayoutKeys = 0x27F680, kMarkerStyles = 0x27CE10;
// The groups of each side: the panel's frame, the prompt's choice marker, the list and the empty
// list.
constexpr GuestVa group_panel(int32_t side) { return 0x28B420 + 0x24 * static_cast<uint32_t>(side); }
constexpr GuestVa group_marker(int32_t side) { return 0x28B468 + 0x1C * static_cast<uint32_t>(side); }
constexpr GuestVa group_list(int32_t side) { return 0x28B4A0 + 0x30 * static_cast<uint32_t>(side); }
constexpr GuestVa group_empty(int32_t side) { return 0x28B500 + 0x38 * static_cast<uint32_t>(side); }
// The key words of each side: the label keys (16 bytes a side), the text keys (24), the prompt's
// 16-bit keys (6, looked up in the current screen's table), the markers (8), the side group's
// address and the key of its text 15 (4).
constexpr GuestVa label_key(int32_t side, uint32_t k) { return 0x28B57C + 16 * static_cast<uint32_t>(side) + 4 * k; }
constexpr GuestVa text_key(int32_t side, uint32_t k) { return 0x28B59C + 24 * static_cast<uint32_t>(side) + 4 * k; }
constexpr GuestVa prompt_key(int32_t side, uint32_t k) { return 0x28B570 + 6 * static_cast<uint32_t>(side) + 2 * k; }
constexpr GuestVa first_marker_key(int32_t side) { return 0x28B5DC + 8 * static_cast<uint32_t>(side); }
constexpr GuestVa second_marker_key(int32_t side) { return 0x28B5CC + 8 * static_cast<uint32_t>(side); }
constexpr GuestVa side_group(int32_t side) { return 0x28B61C + 4 * static_cast<uint32_t>(side); }
constexpr GuestVa side_text_key(int32_t side) { return 0x28B624 + 4 * static_cast<uint32_t>(side); }

// The title constants: the "no point given" value, the screen divisor of the closing message, the
// line step's scale and the marker's step along x.
constexpr GuestVa kNoPoint = 0x2311D8, kScreenDivisor = 0x2311DC, kLineStepScale = 0x232274, kMarkerStep = 0x232270;
constexpr uint32_t kOne = 0x3F800000, kOneAndHalf = 0x3FC00000, kMinusOne = 0xBF800000, kWidth300 = 0x43960000,
                   kWidth280 = 0x438C0000;

// The page bodies, one entry per page 1..7 in the title's table.
constexpr GuestVa kPageBodies = 0xB4918;
constexpr GuestVa kPromptWithName = 0xB333E, kPrompt = 0xB36D6, kSaveList = 0xB39DB, kLoadStart = 0xB3E6E,
                  kCommit = 0xB3F9E, kReady = 0xB40DA, kReadyToo = 0xB4592;
constexpr uint32_t kLastPage = 7;

constexpr uint32_t kSfxLoaded = 5177;

// The routine's stack frame: the group drawer's result, the shift of the page, the save entry's
// address, a scratch word and the float locals.
struct Frame {
    GuestVa result, shift, entry, scratch, line_step, label_x, panel_left, panel_top;
};
constexpr uint32_t kFrameBytes = 0x40;
Frame frame_of() {
    return {cpu.ebp - 0x10, cpu.ebp - 0x20, cpu.ebp - 0x24, cpu.ebp - 0x28,
            cpu.ebp - 0x2C, cpu.ebp - 0x30, cpu.ebp - 0x34, cpu.ebp - 0x38};
}

int32_t page_of(int32_t slot) { return load_s16(kPageWords + 2 * static_cast<uint32_t>(slot)); }
void set_page(uint32_t slot, uint32_t page) { store16(kPageWords + 2 * slot, static_cast<uint16_t>(page)); }
int32_t side_of(int32_t slot) { return pad_side(static_cast<uint32_t>(slot)); }

struct Panels {
    Routine& rt;
    GuestVa self;
    Frame f;
    uint32_t slot = 0;
    int32_t side = 0, same = -1, other = -1;
    bool have_label = false;

    uint32_t c(GuestVa va, std::initializer_list<uint32_t> args = {}) { return call_cdecl(rt, va, self, args); }
    uint32_t pop() {
        const uint32_t v = f32_bits(static_cast<float>(rt.st(0)));
        rt.fpop();
        return v;
    }
    // The layout item of a key, 0 when the table lacks it (the title would take the record
    // before the item array): whatever stands on a missing item is left out.
    GuestVa item_of(uint32_t key, GuestVa table) {
        const uint32_t index = c(gva::FindScreenItem, {key, table});
        return index == kNoItem ? 0 : kLayoutItems + kItemBytes * index;
    }
    GuestVa item(GuestVa key_word) { return item_of(load32(key_word), kLayoutKeys); }
    GuestVa prompt_item(GuestVa key_word) {
        return item_of(static_cast<uint32_t>(int32_t{load_s16(key_word)}), 0);
    }
    // A group's anchor item, 0 when its table lacks the key.
    GuestVa anchor_of(GuestVa group) {
        const uint32_t index = c(gva::FindScreenItem, {static_cast<uint32_t>(int32_t{load_s16(group + 12)}), load32(group)});
        return index == kNoItem ? 0 : load32(group + 4) + kItemBytes * index;
    }

    // x + dx and y + dy of the shift.
    uint32_t shifted(GuestVa coordinate, uint32_t axis) {
        rt.fld_f32(coordinate);
        rt.fadd(loadf32(f.shift + 4 * axis));
        return pop();
    }
    uint32_t shifted_x(GuestVa it) { return shifted(it + kItemX, 0); }
    uint32_t shifted_y(GuestVa it) { return shifted(it + kItemY, 1); }
    uint32_t dx() { return load32(f.shift); }
    uint32_t dy() { return load32(f.shift + 4); }
    uint32_t dz() { return load32(f.shift + 8); }
    uint32_t dw() { return load32(f.shift + 12); }

    // The page's first group placed with its anchor on (x, y): its offset becomes the shift.
    void group_at(GuestVa group, uint32_t x, uint32_t y) {
        const GuestVa out = c(gva::DrawScreenItemGroupAt, {f.result, group, x, y, 0});
        for (uint32_t k = 0; k < 4; ++k) store32(f.shift + 4 * k, load32(out + 4 * k));
    }
    void panel_group() { group_at(group_panel(side), load32(f.panel_left), load32(f.panel_top)); }
    void group(GuestVa g) { c(gva::DrawScreenItemGroup, {g, dx(), dy(), dz(), dw(), 0}); }
    void item_text(GuestVa it, uint32_t text) {
        if (it != 0) c(gva::DrawScreenItemTextAt, {dx(), dy(), dz(), dw(), it, text});
    }
    void text_at(GuestVa it, uint32_t text, uint32_t align) {
        if (it != 0) c(gva::DrawTextById, {shifted_x(it), shifted_y(it), text, align, 1});
    }
    void scaled_at(GuestVa it, uint32_t text) {
        if (it != 0) c(gva::DrawTextByIdScaled, {shifted_x(it), shifted_y(it), text, 0, kOneAndHalf, 1});
    }
    // labelX + dx, the x of the lines that start at the slot's label.
    uint32_t label_x() {
        rt.fld_f32(f.label_x);
        rt.fadd(loadf32(f.shift));
        return pop();
    }
    void line_step() {
        rt.fld_f32(kTextHeight);
        rt.fmul(K(kLineStepScale));
        rt.fstp_f32(f.line_step);
    }

    // Pages 1 and 2: the panel, the side group with text 15, the wrapped text 70 below the label,
    // text 361, the two choices and the marker of the side's choice; page 1 adds the profile name
    // and text 49, page 2 text 52.
    void prompt(bool with_name) {
        if (with_name) line_step();
        panel_group();
        group(load32(side_group(side)));
        item_text(item(side_text_key(side)), 15);
        if (const GuestVa block = item(text_key(side, 3)); block != 0 && have_label) {
            rt.fld_f32(block + kItemY);
            rt.fadd(loadf32(f.shift + 4));
            if (with_name) rt.fadd(loadf32(f.line_step));
            const uint32_t y = pop();
            const uint32_t text = c(gva::GetTextForm0, {70});
            c(gva::LayoutText, {label_x(), y, text, 0, kOne, 1, 3, kWidth300});
        }
        const GuestVa title = item(text_key(side, 0));
        text_at(title, 361, 5);
        if (with_name) {
            if (title != 0) {
                rt.fld_f32(title + kItemY);
                rt.fadd(loadf32(f.shift + 4));
                rt.fld_f32(f.line_step);
                rt.fadd(loadf32(f.line_step));
                rt.faddp(1);
                const uint32_t y = pop();
                c(gva::DrawTextById, {shifted_x(title), y, 49, 7, 1});
            }
            if (const GuestVa name = item(text_key(side, 1)); name != 0 && have_label) {
                rt.fld_f32(name + kItemY);
                rt.fadd(loadf32(f.shift + 4));
                rt.fadd(loadf32(f.line_step));
                rt.fadd(loadf32(kTextHeight));
                const uint32_t y = pop();
                c(gva::DrawText, {label_x(), y, kSlotName + kControllerSlotBytes * slot, 5, 1});
            }
        } else {
            item_text(prompt_item(prompt_key(side, 0)), 52);
        }
        scaled_at(prompt_item(prompt_key(side, 1)), 50);
        scaled_at(prompt_item(prompt_key(side, 2)), 51);
        if (load32(kSideChoice + 4 * static_cast<uint32_t>(side)) == 0) {
            rt.fld_f32(f.shift);
            rt.fadd(K(kMarkerStep));
            rt.fstp_f32(f.shift);
        }
        group(group_marker(side));
        store32(kPromptPage, with_name ? 0 : 1);
    }

    // Page 3: the saves of unit 0 with the save at the slot's list position in the row, or the
    // empty list.
    void save_list() {
        store32(profile::kSelectUnit, 0);
        panel_group();
        item_text(item(text_key(side, 0)), 53);
        item_text(item(text_key(side, 2)), 47);
        const GuestVa row = item(label_key(side, 1));
        const bool have_row = row != 0 && have_label;
        const auto row_text = [&](GuestVa id_or_text, uint32_t align, bool by_id) {
            if (!have_row) return;
            rt.fld_f32(row + kItemY);
            rt.fadd(loadf32(f.shift + 4));
            const uint32_t y = pop();
            c(by_id ? gva::DrawTextById : gva::DrawText, {label_x(), y, id_or_text, align, 1});
        };
        if (c(gva::CountUnitSaves, {load8(profile::kSelectUnit)}) == 0) {
            group(group_empty(side));
            row_text(56, 4, true);
            return;
        }
        group(group_list(side));
        const auto marker = [&](GuestVa key_word) {
            if (const GuestVa it = item(key_word))
                c(gva::DrawScreenQuadAt, {it, kMarkerStyles, dx(), dy(), dz(), dw()});
        };
        const GuestVa first = kFirstMarkerCount + 4 * static_cast<uint32_t>(side);
        const GuestVa second = kSecondMarkerCount + 4 * static_cast<uint32_t>(side);
        if (load32(first) != 0) {
            store32(first, load32(first) - 1);
            marker(first_marker_key(side));
        } else if (load32(second) != 0) {
            store32(second, load32(second) - 1);
            marker(second_marker_key(side));
        } else {
            marker(first_marker_key(side));
            marker(second_marker_key(side));
        }
        store32(f.entry, 0);
        const GuestVa save = c(gva::CopyUnitSave, {load8(profile::kSelectUnit),
                                                   load32(kSlotListPosition + kControllerSlotBytes * slot), f.entry});
        if (save_readable(save)) {
            row_text(save, 0, false);
            group(load32(side_group(side)));
            item_text(item(side_text_key(side)), 15);
        } else if (load32(f.entry) != 0) {
            row_text(load32(f.entry), 2, false);
        } else {
            row_text(343, 2, true);
        }
    }

    // Page 4: the slot's chosen save handed to the load dialog, and on to page 5 whatever came of
    // it.
    void load_start() {
        const uint32_t unit = load32(kSlotUnit + kControllerSlotBytes * slot);
        const uint32_t position = load32(kSlotListPosition + kControllerSlotBytes * slot);
        if (load_s32(kCurrentScreen) == kProfileScreen) {
            c(gva::StartLoadSaveDialog, {unit, position, slot, 0, kMinusOne, 0, 1});
        } else {
            const GuestVa for_y = anchor_of(group_panel(side));
            const uint32_t y = for_y != 0 ? load32(for_y + kItemY) : 0;
            const GuestVa for_x = anchor_of(group_panel(side));
            const uint32_t x = for_x != 0 ? load32(for_x + kItemX) : 0;
            c(gva::StartLoadSaveDialog, {unit, position, slot, x, y, static_cast<uint32_t>(side), 0});
        }
        set_page(slot, 5);
    }

    // Page 5: the load dialog kept running until it is done (then back to the list with a
    // sound); without one the slot's profile installed, after the side's profile has been made
    // the live one when this side's last slot comes first and is not slot 0.
    void commit() {
        if (load32(profile::kVariantKind) != 0) {
            if (load_s32(profile::kVariantStep) < kVariantDone || load32(kFrameworkState) != kFrameworkDone) {
                c(gva::RunScreenFrame);
                c(gva::BuildScreenVariant);
                return;
            }
            c(gva::ScreenClearPending);
            store32(profile::kVariantState, 0);
            store32(profile::kVariantKind, 0);
            set_page(slot, 3);
            c(gva::PlaySfx, {kSfxLoaded, 1, 10, 1});
            return;
        }
        if ((other < 0 || same < other) && same != 0 && other != 0) {
            c(gva::CrtMemcpy, {profile::profile(0), profile::profile(static_cast<uint32_t>(same)), profile::kProfileBytes});
            c(gva::ApplyProfile, {static_cast<uint32_t>(same), static_cast<uint32_t>(side_of(same))});
        }
        store16(kSlotState + kControllerSlotBytes * slot, 6);
        set_page(slot, 6);
        c(gva::CrtMemcpy, {kSlotName + kControllerSlotBytes * slot, profile::profile(slot) + kProfileHeader, kHeaderBytes});
        c(gva::CrtMemcpy, {kInstalledBlocks + kBlockBytes * slot, profile::profile(slot) + profile::kSlots, kBlockBytes});
    }

    // The other side still choosing: its slot present, on a side and on neither ready page.
    bool other_waits() const {
        return other >= 0 && side_of(other) > -1 && page_of(other) != 7 && page_of(other) != 6;
    }

    // Page 6: the header text, the profile name and the status line, placed at the status item's
    // x and its mover's y.
    void ready() {
        panel_group();
        const uint32_t header = c(gva::GetTextForm0, {load32(kPromptPage) != 0 ? 74u : 61u});
        if (const GuestVa it = item(text_key(side, 2)))
            c(gva::LayoutText, {shifted_x(it), shifted_y(it), header, 7, kOne, 1, 4, kWidth280});
        if (const GuestVa it = item(text_key(side, 3)); it != 0 && have_label) {
            const uint32_t y = shifted_y(it);
            c(gva::DrawText, {label_x(), y, kSlotName + kControllerSlotBytes * slot, 5, 1});
        }
        const bool waits = other_waits();
        if (!waits) group(load32(side_group(side)));
        text_at(item(text_key(side, 0)), 361, 5);
        if (!waits) item_text(item(side_text_key(side)), 15);
        const GuestVa mover = item(label_key(side, 3)), status = item(label_key(side, 2));
        if (mover == 0 || status == 0) return;
        rt.fld_f32(mover + kItemY);
        rt.fsub(loadf32(status + kItemY));
        rt.fadd(loadf32(f.shift + 4));
        rt.fstp_f32(f.shift + 4);
        scaled_at(status, waits ? 62 : 63);
    }

    // Page 7: the status line first, then text 361; not waiting, the side group with text 15 and
    // text 361 again over it.
    void ready_too() {
        panel_group();
        const bool waits = other_waits();
        scaled_at(item(label_key(side, 1)), waits ? 62 : 63);
        text_at(item(text_key(side, 0)), 361, 5);
        if (waits) return;
        group(load32(side_group(side)));
        item_text(item(side_text_key(side)), 15);
        text_at(item(text_key(side, 0)), 361, 5);
    }

    // While a screen variant runs, pages 1 to 3 (and words outside the pages) show only the
    // panel with texts 53 and 62.
    void variant_header() {
        panel_group();
        text_at(item(text_key(side, 0)), 53, 5);
        scaled_at(item(label_key(side, 1)), 62);
    }

    // The panel's point: the arguments, or the anchor of the side's panel group when both equal
    // the "no point" constant (an anchor the table lacks leaves the arguments).
    void panel_point(GuestVa x_arg, GuestVa y_arg) {
        store32(f.panel_left, load32(x_arg));
        store32(f.panel_top, load32(y_arg));
        rt.fld_f32(x_arg);
        if ((rt.fcomp(K(kNoPoint)) & kEqual) == 0) return;
        rt.fld_f32(y_arg);
        if ((rt.fcomp(K(kNoPoint)) & kEqual) == 0) return;
        if (const GuestVa anchor = anchor_of(group_panel(side))) {
            store32(f.panel_left, load32(anchor + kItemX));
            store32(f.panel_top, load32(anchor + kItemY));
        }
    }
};
}  // namespace
}  // namespace guest

// (slot count, x, y): the panels of slots 0 .. count - 1, once per frame. A slot whose pad is
// gone leaves its page (the commit page excepted) and, on no page, its side; a pad plugged into a
// slot without one puts it on no side. With no pad anywhere only the closing message is drawn.
GUEST_FUNCTION(DrawControllerSlotPanels, 0x0B2EA0) {
    constexpr GuestVa self = gva::DrawControllerSlotPanels;
    frame_enter(kFrameBytes);
    Panels p{*this, self, frame_of()};
    p.line_step();
    if (load32(profile::kVariantKind) == 0) p.c(gva::StorageScreenStep);
    const int32_t count = static_cast<int32_t>(arg32(0));
    int32_t last_side0 = -1, last_side1 = -1;
    for (int32_t s = 0; s < count; ++s) {
        if (side_of(s) == 0) last_side0 = s;
        else if (side_of(s) == 1) last_side1 = s;
    }
    int32_t active = count;
    for (int32_t s = 0; s < static_cast<int32_t>(arg32(0)); ++s) {
        const uint32_t slot = static_cast<uint32_t>(s);
        const GuestVa side_word = controller_slot_word(kPadSideWord, slot);
        const uint32_t pad = p.c(gva::PadGetType, {slot & 0xFF});
        if (page_of(s) != 5 && pad == 0) set_page(slot, 0);
        if (page_of(s) == 0) {
            if (pad == 0 && load_s16(side_word) != -2) store16(side_word, static_cast<uint16_t>(-2));
            if (pad != 0 && load_s16(side_word) == -2) store16(side_word, static_cast<uint16_t>(-1));
            if (load_s16(side_word) == -2) --active;
        }
        p.slot = slot;
        p.side = load_s16(side_word);
        if (p.side < 0) continue;
        p.other = p.side != 0 ? last_side0 : last_side1;
        p.same = p.side != 0 ? last_side1 : last_side0;
        p.panel_point(arg_addr(1), arg_addr(2));
        const int32_t page = page_of(s);
        if (load32(profile::kVariantKind) != 0 && page != 0 && page != 4 && page != 5 && page != 6 && page != 7) {
            p.variant_header();
            continue;
        }
        const GuestVa label = p.item(label_key(p.side, 0));
        p.have_label = label != 0;
        if (p.have_label) store32(p.f.label_x, load32(label + kItemX));
        if (static_cast<uint32_t>(page - 1) >= kLastPage) continue;
        switch (const GuestVa body = jump_table_entry(kPageBodies, static_cast<uint32_t>(page - 1))) {
            case kPromptWithName: p.prompt(true); break;
            case kPrompt: p.prompt(false); break;
            case kSaveList: p.save_list(); break;
            case kLoadStart: p.load_start(); break;
            case kCommit: p.commit(); break;
            case kReady: p.ready(); break;
            case kReadyToo: p.ready_too(); break;
            default: frame_leave(); return jump_indirect(body);
        }
    }
    if (active == 0) {
        store32(p.f.scratch, p.c(gva::GetCameraBufferHeight));
        fild32(p.f.scratch);
        fdiv(K(kScreenDivisor));
        const uint32_t y = p.pop();
        store32(p.f.scratch, p.c(gva::GetCameraBufferWidth));
        fild32(p.f.scratch);
        fdiv(K(kScreenDivisor));
        const uint32_t x = p.pop();
        p.c(gva::DrawTextByIdScaled, {x, y, 48, 0, kOneAndHalf, 1});
    }
    frame_leave();
    ret();
}
