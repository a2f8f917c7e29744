// Image files: readers and writers registered per file-name extension (the engine parses no
// format itself), a search path of ';'-separated prefixes tried in front of relative names, and
// reads of an image with a mask image that gives its alpha. Strings go through the engine's
// string table, file existence through slot 0 of the file table.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"

GUEST_EXTERN(EngPathIsAbsolute, 0x1C92E0)

using namespace eng_image;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::image_part;

constexpr GuestVa kFileExists = eng::kFileFuncs + 0 * 4;

// Room behind a candidate for its callback: an extension of five bytes when reading, a whole
// registered one when probing.
constexpr uint32_t kReadRoom = 5, kProbeRoom = 20;
// Extensions keep at most this many characters behind their dot.
constexpr uint32_t kExtensionChars = 18;

// The first format from `format` whose lower- or upper-case extension equals ext, or 0.
GuestVa find_format(Routine& rt, GuestVa format, GuestVa ext, GuestVa self) {
    for (; format != 0; format = load32(format + kNext)) {
        if (call_cdecl_indirect(rt, load32(eng::kStrCompare), self, {format + kLowerExtension, ext}) == 0) return format;
        if (call_cdecl_indirect(rt, load32(eng::kStrCompare), self, {format + kUpperExtension, ext}) == 0) return format;
    }
    return 0;
}
}  // namespace
}  // namespace guest

// (path) -> path, or 0 when the module's copy cannot grow; the copy never shrinks.
GUEST_FUNCTION(EngImageSetPath, 0x1B2ACB) {
    constexpr GuestVa self = gva::EngImageSetPath;
    frame_enter(12);
    const uint32_t n = call_cdecl_indirect(*this, load32(eng::kStrLength), self, {arg32(0)}) + 1;
    if (static_cast<int32_t>(load32(image_part() + kPathSize)) < static_cast<int32_t>(n)) {
        const GuestVa grown = call_cdecl_indirect(*this, load32(eng::kMemRealloc), self, {load32(image_part() + kPath), n});
        if (grown == 0) {
            eng_steps::record_error_with(*this, eng::kErrOutOfMemory, n, self);
            return leave_with(0);
        }
        store32(image_part() + kPath, grown);
        store32(image_part() + kPathSize, n);
    }
    call_cdecl(*this, gva::CrtMemcpy, self, {load32(image_part() + kPath), arg32(0), n});
    leave_with(arg32(0));
}

// () -> the module's search path.
GUEST_FUNCTION(EngImageGetPath, 0x1B2B89) {
    cpu.eax = load32(image_part() + kPath);
    ret();
}

// (size) -> the module's name buffer of at least size bytes, or 0; it never shrinks.
GUEST_FUNCTION(EngImageGetNameBuffer, 0x1B2E44) {
    constexpr GuestVa self = gva::EngImageGetNameBuffer;
    frame_enter(8);
    const int32_t size = static_cast<int32_t>(arg32(0));
    if (static_cast<int32_t>(load32(image_part() + kNameBufferSize)) < size) {
        const GuestVa old = load32(image_part() + kNameBuffer);
        const GuestVa grown = old != 0 ? call_cdecl_indirect(*this, load32(eng::kMemRealloc), self, {old, arg32(0)})
                                       : eng_steps::mem_alloc(*this, arg32(0), self);
        if (grown == 0) {
            eng_steps::record_error_with(*this, eng::kErrOutOfMemory, arg32(0), self);
            return leave_with(0);
        }
        store32(image_part() + kNameBuffer, grown);
        store32(image_part() + kNameBufferSize, arg32(0));
    }
    leave_with(load32(image_part() + kNameBuffer));
}

// (name, extra bytes, callback, data) -> name, or 0 when no name buffer can be had. A relative
// name is tried behind each path entry in turn until callback(candidate, data) gives 0; an
// absolute name, or any name under an empty path, is tried alone.
GUEST_FUNCTION(EngImageForEachPathCandidate, 0x1B2CD5) {
    constexpr GuestVa self = gva::EngImageForEachPathCandidate;
    frame_enter(8);
    const GuestVa name = arg32(0);
    GuestVa cur = load32(image_part() + kPath);
    const bool relative = call_cdecl(*this, gva::EngPathIsAbsolute, self, {name}) == 0;
    if (relative && cur != 0 && load8(cur) != 0) {
        for (;;) {
            if (cur == 0 || load8(cur) == 0) return leave_with(name);
            const GuestVa sep = call_cdecl_indirect(*this, load32(eng::kStrFindChar), self, {cur, ';'});
            uint32_t dir_length;
            GuestVa next;
            if (sep != 0) {
                dir_length = sep - cur;
                next = sep + 1;
            } else {
                dir_length = call_cdecl_indirect(*this, load32(eng::kStrLength), self, {cur});
                next = 0;
            }
            const uint32_t size = dir_length + call_cdecl_indirect(*this, load32(eng::kStrLength), self, {name}) + arg32(1);
            const GuestVa buffer = call_cdecl(*this, gva::EngImageGetNameBuffer, self, {size});
            if (buffer == 0) return leave_with(0);
            call_cdecl(*this, gva::CrtMemcpy, self, {buffer, cur, dir_length});
            call_cdecl_indirect(*this, load32(eng::kStrCopy), self, {buffer + dir_length, name});
            if (call_cdecl_indirect(*this, load32(arg_addr(2)), self, {buffer, arg32(3)}) == 0) return leave_with(name);
            cur = next;
        }
    }
    const GuestVa buffer = call_cdecl(*this, gva::EngImageGetNameBuffer, self, {call_cdecl_indirect(*this, load32(eng::kStrLength), self, {name}) + arg32(1)});
    if (buffer == 0) return leave_with(0);
    call_cdecl_indirect(*this, load32(eng::kStrCopy), self, {buffer, name});
    call_cdecl_indirect(*this, load32(arg_addr(2)), self, {buffer, arg32(3)});
    leave_with(name);
}

// (name) -> the image its format's reader makes from the first candidate file that exists and
// reads, or 0. The extension is looked for behind the last ':', '/' or '\'.
GUEST_FUNCTION(EngImageRead, 0x1B2B99) {
    constexpr GuestVa self = gva::EngImageRead;
    frame_enter(16);
    const GuestVa context = cpu.ebp - 16;  // {reader, image}
    GuestVa base = arg32(0);
    for (const uint32_t separator : {':', '/', '\\'})
        if (const GuestVa p = call_cdecl_indirect(*this, load32(eng::kStrFindLastChar), self, {base, separator})) base = p;
    const GuestVa ext = call_cdecl_indirect(*this, load32(eng::kStrFindLastChar), self, {base, '.'});
    if (ext == 0) return leave_with(0);
    const GuestVa format = find_format(*this, load32(image_part() + kFormats), ext, self);
    if (format == 0 || load32(format + kReader) == 0) return leave_with(0);
    store32(context + 0, load32(format + kReader));
    store32(context + 4, 0);
    call_cdecl(*this, gva::EngImageForEachPathCandidate, self, {arg32(0), kReadRoom, gva::EngImageReadCandidate, context});
    leave_with(load32(context + 4));
}

// (candidate, context {reader, image}) -> 0 once the file exists and its reader gave an image
// (kept in the context), else the candidate.
GUEST_FUNCTION(EngImageReadCandidate, 0x1B2F00) {
    constexpr GuestVa self = gva::EngImageReadCandidate;
    frame_enter();
    if (call_cdecl_indirect(*this, load32(kFileExists), self, {arg32(0)}) == 0) return leave_with(arg32(0));
    const GuestVa image = call_cdecl_indirect(*this, load32(arg32(1) + 0), self, {arg32(0)});
    store32(arg32(1) + 4, image);
    leave_with(image != 0 ? 0 : arg32(0));
}

// (name without extension) -> the registered extension under which the first candidate exists,
// or 0; the name buffer then holds the file's whole name.
GUEST_FUNCTION(EngImageFindFile, 0x1B2F41) {
    constexpr GuestVa self = gva::EngImageFindFile;
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4;
    store32(result, 0);
    call_cdecl(*this, gva::EngImageForEachPathCandidate, self, {arg32(0), kProbeRoom, gva::EngImageFindCandidate, result});
    leave_with(load32(result));
}

// (candidate, result*) -> 0 when the candidate exists with one of the registered extensions
// (lower case tried first) and its address is stored at result, else the candidate.
GUEST_FUNCTION(EngImageFindCandidate, 0x1B2F6A) {
    constexpr GuestVa self = gva::EngImageFindCandidate;
    frame_enter();
    const GuestVa end = arg32(0) + call_cdecl_indirect(*this, load32(eng::kStrLength), self, {arg32(0)});
    for (GuestVa format = load32(image_part() + kFormats); format != 0; format = load32(format + kNext)) {
        for (const uint32_t ext : {kLowerExtension, kUpperExtension}) {
            call_cdecl_indirect(*this, load32(eng::kStrCopy), self, {end, format + ext});
            if (call_cdecl_indirect(*this, load32(kFileExists), self, {arg32(0)}) != 0) {
                store32(arg32(1), format + ext);
                return leave_with(0);
            }
        }
    }
    leave_with(arg32(0));
}

// (extension without its dot, reader, writer) -> 1, or 0 when no record can be had. One record
// per extension (compared lower-cased); a reader or writer of 0 keeps the one registered.
GUEST_FUNCTION(EngImageRegisterFormat, 0x1B3013) {
    constexpr GuestVa self = gva::EngImageRegisterFormat;
    frame_enter(28);
    const GuestVa ext = cpu.ebp - 28;  // 20 bytes
    store8(ext, '.');
    call_cdecl_indirect(*this, load32(eng::kStrCopyBounded), self, {ext + 1, arg32(0), kExtensionChars});
    store8(ext + 19, 0);
    call_cdecl_indirect(*this, load32(eng::kStrToLower), self, {ext});
    GuestVa format = load32(image_part() + kFormats);
    for (; format != 0; format = load32(format + kNext))
        if (call_cdecl_indirect(*this, load32(eng::kStrCompare), self, {format + kLowerExtension, ext}) == 0) break;
    if (format == 0) {
        format = eng_steps::call_slot1(*this, eng::kTakeHook, load32(image_part() + kFormatFreeList), self);
        if (format == 0) return leave_with(0);
        call_cdecl(*this, gva::CrtMemcpy, self, {format + kLowerExtension, ext, 20});
        store8(format + kUpperExtension, '.');
        call_cdecl_indirect(*this, load32(eng::kStrCopyBounded), self, {format + kUpperExtension + 1, arg32(0), kExtensionChars});
        store8(format + kUpperExtension + 19, 0);
        call_cdecl_indirect(*this, load32(eng::kStrToUpper), self, {format + kUpperExtension});
        store32(format + kReader, 0);
        store32(format + kWriter, 0);
        store32(format + kNext, load32(image_part() + kFormats));
        store32(image_part() + kFormats, format);
    }
    if (arg32(1) != 0) store32(format + kReader, arg32(1));
    if (arg32(2) != 0) store32(format + kWriter, arg32(2));
    leave_with(1);
}

// (image, name) -> what the writer of the name's extension returns, or 0 when none is
// registered. The name is used as it stands.
GUEST_FUNCTION(EngImageWrite, 0x1B315B) {
    constexpr GuestVa self = gva::EngImageWrite;
    frame_enter();
    const GuestVa ext = call_cdecl_indirect(*this, load32(eng::kStrFindLastChar), self, {arg32(1), '.'});
    if (ext == 0) return leave_with(0);
    for (GuestVa format = find_format(*this, load32(image_part() + kFormats), ext, self); format != 0;
         format = find_format(*this, load32(format + kNext), ext, self)) {
        if (load32(format + kWriter) != 0) return leave_with(call_cdecl_indirect(*this, load32(format + kWriter), self, {arg32(0), arg32(1)}));
    }
    leave_with(0);
}

// (name, mask name or 0) -> the image with the mask's brightest channel as its alpha, or 0 with
// every image made here destroyed.
GUEST_FUNCTION(EngImageReadWithMask, 0x1B31EC) {
    constexpr GuestVa self = gva::EngImageReadWithMask;
    frame_enter(8);
    const GuestVa image = cpu.ebp - 4, mask = cpu.ebp - 8;
    store32(image, call_cdecl(*this, gva::EngImageRead, self, {arg32(0)}));
    if (load32(image) == 0) return leave_with(0);
    if (arg32(1) == 0 || load8(arg32(1)) == 0) return leave_with(load32(image));
    store32(mask, call_cdecl(*this, gva::EngImageRead, self, {arg32(1)}));
    if (load32(mask) == 0) {
        call_cdecl(*this, gva::EngImageDestroy, self, {load32(image)});
        return leave_with(0);
    }
    call_cdecl(*this, gva::EngImageSetAlphaFromColor, self, {load32(mask)});
    if (call_cdecl(*this, gva::EngImageCopyAlpha, self, {load32(image), load32(mask)}) != 0) {
        call_cdecl(*this, gva::EngImageDestroy, self, {load32(mask)});
        return leave_with(load32(image));
    }
    call_cdecl(*this, gva::EngImageDestroy, self, {load32(image)});
    call_cdecl(*this, gva::EngImageDestroy, self, {load32(mask)});
    leave_with(0);
}
