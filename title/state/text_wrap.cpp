// Name wrapping and the debug prints. WrapString puts a name between a prefix and a suffix
// through the C run-time's string routines, BuildNamePath the same through the engine's string
// functions; their allocating twins make a block of the right size first (measuring affix texts
// of their own, see name_wrap.h). All the debug prints but DebugPrintfCounted print nothing.
//
// The console's vsprintf has no bound, so a long message would run over the guest stack above
// the 516-byte buffer. The prints use the kernel's bounded formatter with the buffer's size
// instead: a longer text is cut to fit, terminator included.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/state/name_wrap.h"
#include "title/state/state_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)  // (tag, size, tag2, source texts and line) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)   // (block)

using namespace name_wrap;

namespace {
constexpr uint32_t kMessageBytes = 516;
// The line DebugPrintfCounted prints its message with.
constexpr GuestVa kPrintFormat = 0x2FBD18;
// The engine's strcat slot.
constexpr GuestVa kEngStrCat = eng::kStringFuncs + 4 * 4;
// The title heap's tags and the source texts and lines of the two allocations (never read).
constexpr uint32_t kAllocTag = 0, kAllocTag2 = 4;
constexpr GuestVa kWrapSourceA = 0x2FBD40, kWrapSourceB = 0x2FBD1C, kEngSourceA = 0x2FBD74, kEngSourceB = 0x2FBD50;
constexpr uint32_t kWrapLine = 809, kEngLine = 865;
}  // namespace

namespace guest {
namespace {
// The message of the format in argument slot `format_slot` with the arguments after it, into the
// routine's buffer at ebp - 516.
GuestVa format_message(unsigned format_slot) {
    const GuestVa buffer = cpu.ebp - kMessageBytes;
    guest_barrier();
    guest_vsnprintf(buffer, kMessageBytes, arg32(format_slot), arg_addr(format_slot + 1));
    guest_barrier();
    return buffer;
}

// The string routines a pair of wrapping routines uses: the C run-time's, called directly, or
// the engine's, called through the slots of its string table.
struct StringCalls {
    bool through_slots;
    GuestVa copy, cat, length;
};
constexpr StringCalls kCrtStrings{false, gva::CrtStrcpy, gva::CrtStrcat, gva::CrtStrlen};
constexpr StringCalls kEngStrings{true, eng::kStrCopy, kEngStrCat, eng::kStrLength};

uint32_t string_call(Routine& rt, bool through_slot, GuestVa which, GuestVa self, std::initializer_list<uint32_t> args) {
    return through_slot ? call_cdecl_indirect(rt, load32(which), self, args) : call_cdecl(rt, which, self, args);
}

// (destination, name): destination = prefix + name + suffix; nothing when either is 0.
void wrap_name(Routine& rt, const StringCalls& s, GuestVa prefix, GuestVa suffix, GuestVa self) {
    frame_enter();
    if (arg32(0) != 0 && arg32(1) != 0) {
        string_call(rt, s.through_slots, s.copy, self, {arg32(0), prefix});
        string_call(rt, s.through_slots, s.cat, self, {arg32(0), arg32(1)});
        string_call(rt, s.through_slots, s.cat, self, {arg32(0), suffix});
    }
    frame_leave();
    ret();
}

// The source tag of an allocation: two texts and a line, which the heap never reads.
struct SourceTag {
    GuestVa text, text2;
    uint32_t line;
};

// (name) -> a block of the lengths of prefix, name and suffix (measured in that order) plus the
// terminator, filled by the wrapping routine `wrap`; 0 when the heap has none. The name is
// measured before any test.
void alloc_wrapped(Routine& rt, const StringCalls& s, GuestVa prefix, GuestVa suffix, SourceTag tag, GuestVa wrap,
                   GuestVa self) {
    frame_enter(8);
    const GuestVa size = cpu.ebp - 4, block = cpu.ebp - 8;
    store32(size, string_call(rt, s.through_slots, s.length, self, {prefix}));
    store32(size, load32(size) + string_call(rt, s.through_slots, s.length, self, {arg32(0)}));
    store32(size, load32(size) + string_call(rt, s.through_slots, s.length, self, {suffix}) + 1);
    store32(block,
            call_cdecl(rt, gva::TitleAlloc, self, {kAllocTag, load32(size), kAllocTag2, tag.text, tag.text2, tag.line}));
    call_cdecl(rt, wrap, self, {load32(block), arg32(0)});
    cpu.eax = load32(block);
    frame_leave();
    ret();
}

// The block handed back when it is not 0.
void free_text(Routine& rt, GuestVa self) {
    frame_enter();
    if (arg32(0) != 0) call_cdecl(rt, gva::TitleFree, self, {arg32(0)});
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (flag, format, ...): with flag 0 the message is formatted and dropped; otherwise not even
// formatted. The title carries the routine twice.
GUEST_FUNCTION(DebugPrintMuted, 0x161204, 0x161280) {
    frame_enter(kMessageBytes);
    if (arg32(0) == 0) format_message(1);
    frame_leave();
    ret();
}

// (format, ...) -> what printf answers for the message printed through the line at 0x2FBD18.
GUEST_FUNCTION(DebugPrintfCounted, 0x16123B) {
    frame_enter(kMessageBytes);
    const GuestVa message = format_message(0);
    call_cdecl(*this, gva::CrtPrintf, gva::DebugPrintfCounted, {kPrintFormat, message});
    frame_leave();
    ret();
}

// (name) -> the wrapped name in a block of its own, or 0.
GUEST_FUNCTION(AllocWrappedString, 0x1612B7) {
    alloc_wrapped(*this, kCrtStrings, kAllocPrefix, kAllocSuffix, {kWrapSourceA, kWrapSourceB, kWrapLine},
                  gva::WrapString, gva::AllocWrappedString);
}

// (destination, name)
GUEST_FUNCTION(WrapString, 0x161328) { wrap_name(*this, kCrtStrings, kWrapPrefix, kWrapSuffix, gva::WrapString); }

GUEST_FUNCTION(FreeWrappedString, 0x16136B) { free_text(*this, gva::FreeWrappedString); }

GUEST_FUNCTION(GetEmptyText, 0x161382) {
    cpu.eax = kEmptyText;
    ret();
}

// AllocWrappedString through the engine's strlen and BuildNamePath.
GUEST_FUNCTION(AllocWrappedStringEng, 0x16138C) {
    alloc_wrapped(*this, kEngStrings, kAllocEngPrefix, kAllocEngSuffix, {kEngSourceA, kEngSourceB, kEngLine},
                  gva::BuildNamePath, gva::AllocWrappedStringEng);
}

// WrapString through the engine's strcpy and strcat, with affixes of its own.
GUEST_FUNCTION(BuildNamePath, 0x161400) {
    wrap_name(*this, kEngStrings, kEngPrefix, kEngSuffix, gva::BuildNamePath);
}

GUEST_FUNCTION(FreeWrappedStringEng, 0x161446) { free_text(*this, gva::FreeWrappedStringEng); }
