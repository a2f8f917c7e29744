// Text lookups by id, language and form: the 50 Hz variants of a few ids, the form-0 and form-1
// readers, the draw wrappers that look a text up and draw it, the fixed video-standard message
// drawn in lines, and the copy of a name into the five languages of an id.
// Ids outside 0..690, negative ones too, read id 690: an id from title data that lies outside
// the table would otherwise read a pointer from before or after it.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/app_shell_names.h"
#include "title/common/case_labels.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/text/text_names.h"

GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextDefault, 0x0E369F)
GUEST_EXTERN(DrawTextScaledDefault, 0x0E36E4)

namespace guest {
namespace {
constexpr GuestVa kTextTable = 0x2AC888, kTextLanguage = 0x389AD8, kScratchText = 0x34E138;
constexpr uint32_t kLastId = 690, kNameCut = 32, kLineChars = 52;
// The first stage's byte table (one byte per id 78..329) and its five labels.
constexpr GuestVa kRemapBytes = 0x0F083F, kRemapLabels = 0x0F082B;
constexpr int32_t kFirstRemapped = 78, kRemapSpan = 251;
// The first four labels set an id; the fifth leaves it.
constexpr GuestVa kRemapCases[4] = {0x0F0772, 0x0F077B, 0x0F0784, 0x0F078D};
constexpr int32_t kRemapIds[4] = {113, 544, 247, 358};
// The fixed message of each video standard and the line step.
constexpr GuestVa kNtscJMessage = 0x2B3634, kNtscMessage = 0x2B3804, kPalMessage = 0x2B39C0;
constexpr GuestVa kLineStep = 0x23229C;
constexpr float kNtscTop = 147.0f, kPalTop = 170.0f, kCentreX = 320.0f;

uint32_t remap(Routine& rt, uint32_t id, uint32_t form, GuestVa self) {
    call_cdecl(rt, gva::RemapTextId, self, {id, form});
    return cpu.eax;
}

// The id to read: remapped with form 0, then 690 for anything outside 0..690.
uint32_t clamped_form0_id(Routine& rt, uint32_t id, GuestVa self) {
    id = remap(rt, id, 0, self);
    return id > kLastId ? kLastId : id;
}

GuestVa text_slot(uint32_t id, uint32_t form) { return kTextTable + 4 * (id * 10 + load32(kTextLanguage) * 2 + form); }
}  // namespace
}  // namespace guest

// (id, form): the id to look up; on 50 Hz some ids have variants of their own.
GUEST_FUNCTION(RemapTextId, 0x0F0736) {
    call(gva::IsVideoNtsc, gva::RemapTextId);
    int32_t id = static_cast<int32_t>(stack_arg32(0));
    if (cpu.eax == 0) {
        if (static_cast<uint32_t>(id - kFirstRemapped) <= static_cast<uint32_t>(kRemapSpan)) {
            const GuestVa label = load32(kRemapLabels + 4 * load8(kRemapBytes + (id - kFirstRemapped)));
            const int remapped = case_index(label, kRemapCases);
            if (remapped >= 0) id = kRemapIds[remapped];
        }
        if (stack_arg32(1) == 1) {
            switch (id) {
            case 45: id = 77; break;
            case 69: id = 76; break;
            case 72: id = 75; break;
            case 323: id = 359; break;
            case 363: id = 563; break;
            case 364: id = 546; break;
            case 405: id = 545; break;
            default: break;
            }
        }
    }
    cpu.eax = static_cast<uint32_t>(id);
    ret();
}

// (id, form): the text of the id and form in the current language.
GUEST_FUNCTION(GetText, 0x0F093B) {
    uint32_t id = remap(*this, stack_arg32(0), stack_arg32(1), gva::GetText);
    if (id > kLastId) id = kLastId;
    cpu.eax = load32(text_slot(id, stack_arg32(1)));
    ret();
}

// (id): form 0 of the id.
GUEST_FUNCTION(GetTextForm0, 0x0F0B1C) {
    cpu.eax = load32(text_slot(clamped_form0_id(*this, stack_arg32(0), gva::GetTextForm0), 0));
    ret();
}

// (id): form 1 of the id, remapped as form 0.
GUEST_FUNCTION(GetTextForm1, 0x0F0B69) {
    cpu.eax = load32(text_slot(clamped_form0_id(*this, stack_arg32(0), gva::GetTextForm1), 1));
    ret();
}

// (x, y, id, colour, alignment)
GUEST_FUNCTION(DrawTextById, 0x0F09D9) {
    const GuestVa text = load32(text_slot(clamped_form0_id(*this, stack_arg32(2), gva::DrawTextById), 0));
    call_cdecl(*this, gva::DrawText, gva::DrawTextById,
               {stack_arg32(0), stack_arg32(1), text, stack_arg32(3), stack_arg32(4)});
    ret();
}

// (x, y, id, colour)
GUEST_FUNCTION(DrawTextByIdDefault, 0x0F0977) {
    const GuestVa text = load32(text_slot(clamped_form0_id(*this, stack_arg32(2), gva::DrawTextByIdDefault), 0));
    call_cdecl(*this, gva::DrawTextDefault, gva::DrawTextByIdDefault,
               {stack_arg32(0), stack_arg32(1), text, stack_arg32(3)});
    ret();
}

// (x, y, id, colour, scale, alignment)
GUEST_FUNCTION(DrawTextByIdScaled, 0x0F0AB2) {
    const GuestVa text = load32(text_slot(clamped_form0_id(*this, stack_arg32(2), gva::DrawTextByIdScaled), 0));
    call_cdecl(*this, gva::DrawTextScaled, gva::DrawTextByIdScaled,
               {stack_arg32(0), stack_arg32(1), text, stack_arg32(3), stack_arg32(4), stack_arg32(5)});
    ret();
}

// (x, y, id, colour, scale)
GUEST_FUNCTION(DrawTextByIdScaledDefault, 0x0F06D0) {
    const GuestVa text = load32(text_slot(clamped_form0_id(*this, stack_arg32(2), gva::DrawTextByIdScaledDefault), 0));
    call_cdecl(*this, gva::DrawTextScaledDefault, gva::DrawTextByIdScaledDefault,
               {stack_arg32(0), stack_arg32(1), text, stack_arg32(3), stack_arg32(4)});
    ret();
}

// (x, y, id, colour, alignment, vertical mode, width): laid out at scale 1.0.
GUEST_FUNCTION(LayoutTextById, 0x0F0A3F) {
    const GuestVa text = load32(text_slot(clamped_form0_id(*this, stack_arg32(2), gva::LayoutTextById), 0));
    call_cdecl(*this, gva::LayoutText, gva::LayoutTextById,
               {stack_arg32(0), stack_arg32(1), text, stack_arg32(3), f32_bits(1.0f), stack_arg32(4), stack_arg32(5),
                stack_arg32(6)});
    ret();
}

// (text): the last space among the first 52 characters when the text goes on past them, else
// -1 (also when those characters hold no space: the rest is then one line).
GUEST_FUNCTION(FindLineBreak, 0x0F0BB7) {
    const GuestVa text = stack_arg32(0);
    int32_t last_space = -1;
    uint32_t i = 0;
    for (; i < kLineChars; ++i) {
        const int8_t c = static_cast<int8_t>(load8(text + i));
        if (c == ' ') last_space = static_cast<int32_t>(i);
        if (c == 0) break;
    }
    cpu.eax = load8(text + i) == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(last_space);
    ret();
}

// (): the fixed message of the video standard, centred, in lines cut at spaces.
GUEST_FUNCTION(DrawVideoStandardText, 0x0F0C17) {
    constexpr GuestVa self = gva::DrawVideoStandardText;
    frame_enter(8);
    const GuestVa y = cpu.ebp - 4, text = cpu.ebp - 8;
    call(gva::IsVideoNtsc, self);
    if (cpu.eax != 0) {
        storef32(y, kNtscTop);
        call(gva::IsVideoNtscJ, self);
        store32(text, load32(cpu.eax != 0 ? kNtscJMessage : kNtscMessage));
    } else {
        storef32(y, kPalTop);
        store32(text, load32(kPalMessage));
    }
    for (;;) {
        call_cdecl(*this, gva::CrtStrcpy, self, {kScratchText, load32(text)});
        const uint32_t cut = call_cdecl(*this, gva::FindLineBreak, self, {kScratchText});
        if (static_cast<int32_t>(cut) >= 0) store8(kScratchText + cut, 0);
        call_cdecl(*this, gva::DrawTextScaled, self,
                   {f32_bits(kCentreX), load32(y), kScratchText, 0, f32_bits(1.0f), 1});
        if (cut == 0xFFFFFFFFu) break;
        store32(text, load32(text) + cut + 1);
        fld_f32(y);
        fadd(K(kLineStep));
        fstp_f32(y);
    }
    frame_leave();
    ret();
}

// (source, id): the first 32 characters of the source into form 0 of the five languages; an id
// that remaps outside 0..690 changes nothing.
GUEST_FUNCTION(SetTextAllLanguages, 0x0F0CCC) {
    constexpr GuestVa self = gva::SetTextAllLanguages;
    const uint32_t id = remap(*this, stack_arg32(1), 0, self);
    if (id <= kLastId) {
        call_cdecl(*this, gva::CrtStrcpy, self, {kScratchText, stack_arg32(0)});
        store8(kScratchText + kNameCut, 0);
        for (uint32_t language = 0; language < 5; ++language)
            call_cdecl(*this, gva::CrtStrcpy, self, {load32(kTextTable + 4 * (id * 10 + 2 * language)), kScratchText});
    }
    ret();
}
