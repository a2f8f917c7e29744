#pragma once
// Steps of the texture code: the module's part, the circular lists of textures and
// dictionaries, errors with several details, and bounded name copies.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/texture/texture_names.h"

namespace guest::eng_steps {
// The member whose {next, previous} link is at `link` taken out of its circular list.
inline void list_unlink(GuestVa link) {
    const GuestVa next = load32(link + 0), previous = load32(link + 4);
    store32(previous + 0, next);
    store32(next + 4, previous);
}
// The member whose link is at `link` put directly behind the list head at `head`.
inline void list_insert_behind(GuestVa head, GuestVa link) {
    store32(link + 0, load32(head + 0));
    store32(link + 4, head);
    store32(load32(head + 0) + 4, link);
    store32(head + 0, link);
}

inline GuestVa texture_part() { return eng::kGlobals + load32(eng_texture::kPartOffset); }

// An error {1, EngErrorCode(code, details...)} through the record at `record`.
inline void report_error_with(Routine& rt, GuestVa record, uint32_t code, std::initializer_list<uint32_t> details,
                              GuestVa self) {
    store32(record, 1);
    push_args(details);
    push32(code);
    rt.call(gva::EngErrorCode, self);
    pop_args(4 + 4 * static_cast<uint32_t>(details.size()));
    store32(record + 4, cpu.eax);
    push32(record);
    rt.call(gva::EngErrorSet, self);
    pop_args(4);
}

// The string table's concatenation slot.
inline constexpr GuestVa kStrConcat = eng::kStringFuncs + 4 * 4;

// `name` copied into the `size`-byte buffer by the string table's bounded copy; a name of `size`
// characters or more records 0x8000001E (with the name, the size, the last index and the
// character there) through `record` and keeps size - 1 characters.
inline void copy_bounded_name(Routine& rt, GuestVa buffer, GuestVa name, uint32_t size, GuestVa record, GuestVa self) {
    call_cdecl_indirect(rt, load32(eng::kStrCopyBounded), self, {buffer, name, size});
    if (call_cdecl_indirect(rt, load32(eng::kStrLength), self, {name}) >= size) {
        report_error_with(rt, record, eng_texture::kErrNameTooLong,
                          {name, size, size - 1, static_cast<uint32_t>(static_cast<int32_t>(load_s8(name + size - 1)))},
                          self);
        store8(buffer + size - 1, 0);
    }
}
}  // namespace guest::eng_steps
