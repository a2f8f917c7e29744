// The questions the save screens ask of the storage units and the saves on them: whether a unit
// is ready or listed, whether a save can be used, which usable save lies next in a direction,
// and the content lines of the selected save (its parts, its created teams, the values its two
// unlock lists hold). They read the storage manager's unit lists and the saves' descriptors and
// write nothing but their answers. Each call pushes the calling routine's own entry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetNameText, 0x0EAB28)
GUEST_EXTERN(LookupTextByCode, 0x0EABDE)

using namespace screens::profile;
using namespace storage;

namespace guest {
namespace {
constexpr uint32_t kListFailed = 7;
// The texts of the four single parts (settings in form 1), by the order their lines come in.
constexpr uint32_t kTextSettings = 506, kTextModeThree = 507, kTextModeOne = 512, kTextCup = 418;
// List A codes that give no line, and the two formatted ones.
constexpr uint32_t kCodeHidden1 = 0x22, kCodeHidden2 = 0x23, kCodeHidden3 = 0x24;
constexpr uint32_t kCodeFormatA = 0x20, kCodeFormatB = 0x28;
constexpr GuestVa kFormatA = 0x2B3CFC, kFormatAText = 0x2B3CF0, kFormatB = 0x2B3D10, kFormatBText = 0x2B3D00;
// Zero-filled data the title never writes: the text of a line that does not exist.
constexpr GuestVa kEmptyText = 0x36D210;
// The caller's line buffer is 64 bytes.
constexpr uint32_t kLineChars = 63;
constexpr uint32_t kCategoryEntries = 4, kCategoryLists = 5;

// A unit known and usable whose last listing did not fail.
bool unit_ready(GuestVa list) {
    return load32(list + kListPresent) != 0 && load32(list + kListSettled) != 0 &&
           load32(list + kListResult) != kListFailed;
}

bool list_a_line(uint32_t code) {
    return code != 0 && code != kCodeHidden1 && code != kCodeHidden3 && code != kCodeHidden2;
}

// The save the save select screen points at.
GuestVa selected_save(Routine& rt, GuestVa self) {
    return call_cdecl(rt, gva::GetUnitSave, self, {load32(kSelectUnit) & 0xFF, load32(kSelectIndex)});
}

// A text from save data into the line buffer: a created team's or a part's name ends at the
// buffer's last byte whatever the save holds.
void copy_line(GuestVa out, GuestVa text) {
    uint32_t n = 0;
    for (; n < kLineChars; ++n) {
        const uint8_t c = load8(text + n);
        if (c == 0) break;
        store8(out + n, c);
    }
    store8(out + n, 0);
}

// DescribeSaveContentLine's walk: each line of the save in turn counts the wanted line down; the
// line that takes it below zero is the one described.
struct LineWalk {
    Routine& rt;
    int32_t line;
    GuestVa text_out, category_out, index_out;
    static constexpr GuestVa self = gva::DescribeSaveContentLine;

    bool take(uint32_t category, uint32_t index) {
        if (--line >= 0) return false;
        store32(category_out, category);
        store32(index_out, index);
        return true;
    }
    void format(GuestVa format_text) { call_cdecl(rt, gva::CrtSprintf, self, {text_out, format_text}); }
    // A single part's line: its text of the text table as the format.
    bool part(GuestVa counter, uint32_t category, uint32_t id, uint32_t form, GuestVa save) {
        const int32_t n = static_cast<int32_t>(call_cdecl(rt, counter, self, {save}));
        for (int32_t j = 0; j < n; ++j) {
            if (!take(category, 0)) continue;
            format(call_cdecl(rt, gva::GetText, self, {id, form}));
            return true;
        }
        return false;
    }
};
}  // namespace
}  // namespace guest

// (unit) -> 1 when the unit is known, usable, holds the title's listing and was last listed
// without failure.
GUEST_FUNCTION(IsStorageUnitListed, 0x0F4F6E) {
    const GuestVa list = unit_list(stack_arg32(0));
    cpu.eax = unit_ready(list) && load32(list + kListListed) != 0 ? 1 : 0;
    ret();
}

// (unit) -> the same without the listing.
GUEST_FUNCTION(IsStorageUnitReady, 0x0F4FB8) {
    cpu.eax = unit_ready(unit_list(stack_arg32(0))) ? 1 : 0;
    ret();
}

// (unit, index) -> 1 when the unit is listed and save index of it can be used.
GUEST_FUNCTION(IsSaveReadable, 0x0F5986) {
    constexpr GuestVa self = gva::IsSaveReadable;
    const uint32_t unit = stack_arg32(0), index = stack_arg32(1);
    if (call_cdecl(*this, gva::IsStorageUnitListed, self, {unit}) == 0) {
        cpu.eax = 0;
        return ret();
    }
    cpu.eax = save_readable(call_cdecl(*this, gva::GetUnitSave, self, {unit & 0xFF, index})) ? 1 : 0;
    ret();
}

// (start, step) -> the next usable save of the selected unit from start in the step's direction,
// the ends tested once and not passed; start when there is none.
GUEST_FUNCTION(StepToReadableSave, 0x0F5CD3) {
    constexpr GuestVa self = gva::StepToReadableSave;
    const int32_t start = static_cast<int32_t>(stack_arg32(0)), step = static_cast<int32_t>(stack_arg32(1));
    const int32_t last =
        static_cast<int32_t>(call_cdecl(*this, gva::CountUnitSaves, self, {load32(kSelectUnit) & 0xFF})) - 1;
    int32_t i = start;
    bool found = false, done = false;
    while (!done) {
        i += step;
        if (i > last) {
            i = last;
            done = true;
        }
        if (i < 0) {
            i = 0;
            done = true;
        }
        const GuestVa e =
            call_cdecl(*this, gva::GetUnitSave, self, {load32(kSelectUnit) & 0xFF, static_cast<uint32_t>(i)});
        if (save_readable(e)) found = done = true;
    }
    cpu.eax = static_cast<uint32_t>(found ? i : start);
    ret();
}

// () -> the number of content lines of the selected save, 0 when it cannot be used.
GUEST_FUNCTION(CountSaveContentLines, 0x0F582E) {
    constexpr GuestVa self = gva::CountSaveContentLines;
    const GuestVa d = selected_save(*this, self);
    if (!save_readable(d)) {
        cpu.eax = 0;
        return ret();
    }
    uint32_t n = call_cdecl(*this, gva::CountFilledEntry0, self, {d});
    n += call_cdecl(*this, gva::CountFilledEntry3, self, {d});
    n += call_cdecl(*this, gva::CountFilledEntry1, self, {d});
    n += call_cdecl(*this, gva::CountFilledEntry2, self, {d});
    n += call_cdecl(*this, gva::CountFilledEntries12, self, {d});
    for (uint32_t i = 0; i < kListEntries; ++i)
        if (list_a_line(load32(d + kListA + 4 * i))) ++n;
    for (uint32_t i = 0; i < kListEntries; ++i)
        if (load32(d + kListB + 4 * i) != 0) ++n;
    cpu.eax = n;
    ret();
}

// (line, text out, category out, index out): the text of content line `line` of the selected
// save with its category and element index; past the last line (or for a save that cannot be
// used) the empty text, the two words left alone.
GUEST_FUNCTION(DescribeSaveContentLine, 0x0F4B70) {
    constexpr GuestVa self = gva::DescribeSaveContentLine;
    LineWalk w{*this, static_cast<int32_t>(stack_arg32(0)), stack_arg32(1), stack_arg32(2), stack_arg32(3)};
    const GuestVa d = selected_save(*this, self);
    if (save_readable(d)) {
        if (w.part(gva::CountFilledEntry0, 0, kTextSettings, 1, d) ||
            w.part(gva::CountFilledEntry3, 1, kTextModeThree, 0, d) ||
            w.part(gva::CountFilledEntry1, 2, kTextModeOne, 0, d) || w.part(gva::CountFilledEntry2, 3, kTextCup, 0, d))
            return ret();
        const int32_t teams = static_cast<int32_t>(call_cdecl(*this, gva::CountFilledEntries12, self, {d}));
        for (int32_t k = 0; k < teams; ++k) {
            if (!w.take(kCategoryEntries, static_cast<uint32_t>(k))) continue;
            copy_line(w.text_out, header_slot(d, 4 + static_cast<uint32_t>(k)));
            return ret();
        }
        for (uint32_t i = 0; i < kListEntries; ++i) {
            const uint32_t code = load32(d + kListA + 4 * i);
            if (!list_a_line(code) || !w.take(kCategoryLists, i)) continue;
            if (code == kCodeFormatA)
                call_cdecl(*this, gva::CrtSprintf, self, {w.text_out, kFormatA, kFormatAText});
            else if (code == kCodeFormatB)
                call_cdecl(*this, gva::CrtSprintf, self, {w.text_out, kFormatB, kFormatBText});
            else
                w.format(call_cdecl(*this, gva::LookupTextByCode, self, {code}));
            return ret();
        }
        for (uint32_t i = 0; i < kListEntries; ++i) {
            const uint32_t id = load32(d + kListB + 4 * i);
            if (id == 0 || !w.take(kCategoryLists, i)) continue;
            copy_line(w.text_out, call_cdecl(*this, gva::GetNameText, self, {id}));
            return ret();
        }
    }
    call_cdecl(*this, gva::CrtStrcpy, self, {w.text_out, kEmptyText});
    ret();
}
