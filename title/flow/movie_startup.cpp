// Movie start-up: a movie found by id in the title's movie table, a skip routine chosen by a
// variant key, the file path built for the language (or one path for all languages), and the
// title's movie player run on it. Three skip routines read the pads, since the frame loop (and
// with it the pad update) stands still while a movie plays.
#include <cstdint>

#include "host/core/title_hooks.h"
#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/flow/game_flow_names.h"
#include "title/input/input_names.h"

namespace guest {
namespace {
constexpr GuestVa kMovieTable = 0x2B3F90;
constexpr uint32_t kMovieEntries = 14, kMovieEntrySize = 264, kMovieName = 4, kMovieOneFile = 260;
constexpr GuestVa kVariantTable = 0x2B4E00;
constexpr uint32_t kVariantEntries = 4, kVariantEntrySize = 8;
constexpr GuestVa kOneFileFormat = 0x2B4E58, kLanguageFormat = 0x2B4E48;
constexpr GuestVa kDefaultPart = 0x2B4E34, kLanguageLabels = 0x0FE05A;
constexpr GuestVa kTextLanguage = 0x389AD8;
constexpr uint32_t kPathBytes = 256;
constexpr uint32_t kSkipMask = 0xC3FF, kPressed = 2, kPads = 4;

// sprintf(buffer, format, arguments at args) bounded to the 256-byte buffer: a path that does
// not fit is left empty, so the player cannot open it and returns at once.
void format_path(GuestVa buffer, GuestVa format, GuestVa args) {
    const uint32_t n = guest_vsnprintf(buffer, kPathBytes + 1, format, args);
    if (n >= kPathBytes) store8(buffer, 0);
}

// 1 when a control of the skip mask of pad is pressed.
uint32_t pad_pressed(Routine& rt, uint32_t pad, GuestVa self) {
    return (call_cdecl(rt, gva::PadGetStateMask, self, {pad, kPressed}) & kSkipMask) != 0 ? 1 : 0;
}
}  // namespace
}  // namespace guest

// PlayMovie(movie id, variant key, unused)
GUEST_FUNCTION(PlayMovie, 0x0FDE20) {
    constexpr GuestVa self = gva::PlayMovie;
    if (hook_skip_publisher_logo()) return;
    frame_enter(kPathBytes + 16);
    const GuestVa path = cpu.ebp - kPathBytes, name = path - 4, skip = path - 8, one_file = path - 12, i = path - 16;
    store32(name, 0);
    store32(skip, 0);
    store32(one_file, 1);
    for (store32(i, 0); load32(i) < kMovieEntries; store32(i, load32(i) + 1)) {
        const GuestVa entry = kMovieTable + kMovieEntrySize * load32(i);
        if (load32(entry) == arg32(0)) {
            store32(name, entry + kMovieName);
            store32(one_file, load32(entry + kMovieOneFile));
            break;
        }
    }
    for (store32(i, 0); load32(i) < kVariantEntries; store32(i, load32(i) + 1)) {
        const GuestVa entry = kVariantTable + kVariantEntrySize * load32(i);
        if (load32(entry) == arg32(1)) {
            store32(skip, load32(entry + 4));
            break;
        }
    }
    if (load32(name) != 0) {
        const uint32_t width = call_cdecl(*this, gva::GetCameraBufferWidth, self);
        const uint32_t height = call_cdecl(*this, gva::GetCameraBufferHeight, self);
        call_cdecl(*this, gva::CreateMoviePlayer, self, {width, height});
        call_cdecl(*this, gva::FormatMoviePath, self, {load32(name), path, load32(one_file)});
        call_cdecl(*this, gva::RunMoviePlayer, self, {path, load32(skip)});
        call_cdecl(*this, gva::DestroyMoviePlayer, self);
    }
    frame_leave();
    ret();
}

// FormatMoviePath(name, out, language-independent flag): out = the wrapped path of the movie.
GUEST_FUNCTION(FormatMoviePath, 0x0FDF71) {
    frame_enter(kPathBytes + 4);
    const GuestVa buffer = cpu.ebp - kPathBytes - 4;  // one spare word lets the bound see an overflow
    if (arg32(0) != 0 && arg32(1) != 0) {
        if (arg32(2) != 0) {
            push32(arg32(0));
            format_path(buffer, kOneFileFormat, cpu.esp);
            pop_args(4);
        } else {
            GuestVa part = load32(kDefaultPart);
            const uint32_t index = load32(kTextLanguage) - 1;
            if (index <= 3) {
                switch (GuestVa entry = jump_table_entry(kLanguageLabels, index)) {
                case 0x0FDFD5: part = load32(0x2B4E38); break;
                case 0x0FDFE3: part = load32(0x2B4E3C); break;
                case 0x0FDFF1: part = load32(0x2B4E40); break;
                case 0x0FDFFE: part = load32(0x2B4E44); break;
                default:
                    frame_leave();
                    return jump_indirect(entry);
                }
            }
            push32(arg32(0));
            push32(part);
            format_path(buffer, kLanguageFormat, cpu.esp);
            pop_args(8);
        }
        call_cdecl(*this, gva::WrapString, gva::FormatMoviePath, {arg32(1), buffer});
    }
    frame_leave();
    ret();
}

// () -> 1 when pad 0 presses a control of the skip mask.
GUEST_FUNCTION(CheckMovieSkipPad0, 0x0FE06A) {
    call_cdecl(*this, gva::PadUpdate, gva::CheckMovieSkipPad0);
    cpu.eax = pad_pressed(*this, 0, gva::CheckMovieSkipPad0);
    ret();
}

// () -> 1 when pad 1 presses a control of the skip mask.
GUEST_FUNCTION(CheckMovieSkipPad1, 0x0FE096) {
    call_cdecl(*this, gva::PadUpdate, gva::CheckMovieSkipPad1);
    cpu.eax = pad_pressed(*this, 1, gva::CheckMovieSkipPad1);
    ret();
}

// () -> 1 at the first of pads 0..3 that presses a control of the skip mask.
GUEST_FUNCTION(CheckMovieSkipAnyPad, 0x0FE0C2) {
    call_cdecl(*this, gva::PadUpdate, gva::CheckMovieSkipAnyPad);
    uint32_t pressed = 0;
    for (uint32_t pad = 0; pad < kPads && pressed == 0; ++pad)
        pressed = pad_pressed(*this, pad, gva::CheckMovieSkipAnyPad);
    cpu.eax = pressed;
    ret();
}
