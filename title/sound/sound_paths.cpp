// The sound engine's path and string helpers: directory, name and extension of a path taken
// apart into a caller's buffer, and upper-casing in place. Separators are '\', '/' and ':'.
// The destinations are path-sized buffers of the callers.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_names.h"

namespace {
constexpr uint8_t kDot = '.';
bool is_separator(uint8_t c) { return c == '\\' || c == '/' || c == ':'; }
}  // namespace

namespace guest {
namespace {
// The first n bytes of src, terminated, in dst.
void copy_prefix(Routine& rt, GuestVa dst, GuestVa src, uint32_t n, GuestVa entry) {
    call_cdecl(rt, gva::CrtStrncpy, entry, {dst, src, n});
    store8(dst + n, 0);
}
// The offset just after the last byte of the path that `match` accepts; 0 when none does.
template <typename Match>
uint32_t after_last(GuestVa path, Match match) {
    uint32_t after = 0;
    for (uint32_t i = 0; load8(path + i) != 0; ++i)
        if (match(load8(path + i))) after = i + 1;
    return after;
}
}  // namespace
}  // namespace guest

// SndStrUpper(s): 'a' to 'z' become upper case; every other byte stays.
GUEST_FUNCTION(SndStrUpper, 0x024020) {
    frame_enter();
    for (GuestVa p = arg32(0); load8(p) != 0; ++p)
        if (load8(p) >= 'a' && load8(p) <= 'z') store8(p, load8(p) - 0x20);
    frame_leave();
    ret();
}

// SndPathGetDir(path, dst): the path up to and with its last separator; empty without one.
GUEST_FUNCTION(SndPathGetDir, 0x02422F) {
    frame_enter();
    const uint32_t after = guest::after_last(arg32(0), is_separator);
    if (after == 0)
        store8(arg32(1), 0);
    else
        guest::copy_prefix(*this, arg32(1), arg32(0), after, gva::SndPathGetDir);
    frame_leave();
    ret();
}

// SndPathGetExt(path, dst): what follows the path's last dot, wherever it is; empty without one.
GUEST_FUNCTION(SndPathGetExt, 0x0242A7) {
    frame_enter();
    const uint32_t after = guest::after_last(arg32(0), [](uint8_t c) { return c == kDot; });
    if (after == 0)
        store8(arg32(1), 0);
    else
        guest::call_cdecl(*this, gva::CrtStrcpy, gva::SndPathGetExt, {arg32(1), arg32(0) + after});
    frame_leave();
    ret();
}

// SndPathGetName(path, dst): what follows the last separator, or the whole path.
GUEST_FUNCTION(SndPathGetName, 0x024309) {
    frame_enter();
    guest::call_cdecl(*this, gva::CrtStrcpy, gva::SndPathGetName,
                     {arg32(1), arg32(0) + guest::after_last(arg32(0), is_separator)});
    frame_leave();
    ret();
}

// SndPathStripExt(path, dst): the path without the extension of its last part (a dot in a
// directory name does not count).
GUEST_FUNCTION(SndPathStripExt, 0x02435C) {
    frame_enter();
    uint32_t cut = 0;
    for (uint32_t i = 0; load8(arg32(0) + i) != 0; ++i) {
        if (load8(arg32(0) + i) == kDot) cut = i;
        if (is_separator(load8(arg32(0) + i))) cut = 0;
    }
    if (cut != 0)
        guest::copy_prefix(*this, arg32(1), arg32(0), cut, gva::SndPathStripExt);
    else
        guest::call_cdecl(*this, gva::CrtStrcpy, gva::SndPathStripExt, {arg32(1), arg32(0)});
    frame_leave();
    ret();
}
