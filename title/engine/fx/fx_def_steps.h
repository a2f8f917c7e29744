#pragma once
// Steps the effect-definition module's routines share: calls by guest address and through the
// engine's tables, its out-of-memory report, its circular lists, and 32-bit words moved through
// the guest stack.
#include <cstdint>
#include <initializer_list>

#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/fx/fx_def_names.h"

namespace guest::fx_steps {
// The module's routines without a guest entry of their own push 0 as their return address.
inline constexpr GuestVa kHostCaller = 0;
// The string table's bounded append (destination, source, n).
inline constexpr GuestVa kStrAppendBounded = eng::kStringFuncs + 5 * 4;


// {0x120, EngErrorCode(0x80000013, bytes)} through a record on the guest stack.
inline void report_out_of_memory(Routine& rt, uint32_t bytes) {
    cpu.esp -= 8;
    eng_steps::report_error(rt, cpu.esp, eng_fx::kErrorClass, eng::kErrOutOfMemory, 1, bytes, kHostCaller);
    cpu.esp += 8;
}
// A block from the memory table; a refusal is reported.
inline GuestVa alloc_block(Routine& rt, uint32_t bytes) {
    const GuestVa block = eng_steps::mem_alloc(rt, bytes, kHostCaller);
    if (block == 0) report_out_of_memory(rt, bytes);
    return block;
}
inline void free_block(Routine& rt, GuestVa block) { eng_steps::mem_free(rt, block, kHostCaller); }
inline void clear(GuestVa block, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) store32(block + i, 0);
}

// Circular lists whose heads and link fields both hold {next, previous}.
inline void list_make_empty(GuestVa head) {
    store32(head + 0, head);
    store32(head + 4, head);
}
inline void list_insert_first(GuestVa head, GuestVa link) {
    const GuestVa first = load32(head + 0);
    store32(link + 0, first);
    store32(link + 4, head);
    store32(first + 4, link);
    store32(head + 0, link);
}
inline void list_insert_last(GuestVa head, GuestVa link) {
    const GuestVa last = load32(head + 4);
    store32(link + 0, head);
    store32(link + 4, last);
    store32(last + 0, link);
    store32(head + 4, link);
}
inline void list_unlink(GuestVa link) {
    const GuestVa next = load32(link + 0), previous = load32(link + 4);
    store32(previous + 0, next);
    store32(next + 4, previous);
}
// Calls visit(link) from the head on, reading each next link before the visit; stops at a visit
// answering false. A head never linked (0) holds nothing.
template <typename Visit>
inline void list_walk(GuestVa head, Visit visit) {
    for (GuestVa link = load32(head + 0); link != head && link != 0;) {
        const GuestVa next = load32(link + 0);
        if (!visit(link)) return;
        link = next;
    }
}

// A 32-bit word written from, or read into, the guest stack with a stream routine taking
// (stream, buffer, bytes). A read succeeds only with all four bytes.
inline bool write_word(Routine& rt, GuestVa routine, GuestVa stream, uint32_t value) {
    cpu.esp -= 4;
    store32(cpu.esp, value);
    const bool ok = call_cdecl(rt, routine, kHostCaller, {stream, cpu.esp, 4}) != 0;
    cpu.esp += 4;
    return ok;
}
inline bool read_word(Routine& rt, GuestVa stream, uint32_t& value) {
    cpu.esp -= 4;
    store32(cpu.esp, 0);
    const bool ok = call_cdecl(rt, gva::EngStreamRead, kHostCaller, {stream, cpu.esp, 4}) == 4;
    value = load32(cpu.esp);
    cpu.esp += 4;
    return ok;
}
inline bool write_header(Routine& rt, GuestVa stream, uint32_t type, uint32_t length) {
    return call_cdecl(rt, gva::EngStreamWriteChunkHeader, kHostCaller, {stream, type, length, eng_stream::kChunkVersion, eng_stream::kChunkBuild}) != 0;
}

// The type's callback word, 0 for a type outside the table.
inline GuestVa type_callback(uint32_t type, uint32_t slot) {
    return type < eng_fx::kTypeCount ? load32(eng_fx::type_entry(type) + slot) : 0;
}

// Reads the next name (a string chunk, 8- or 16-bit, chunks of other types before it skipped)
// into a 32-byte buffer; a name that does not fit is refused.
bool read_name(Routine& rt, GuestVa buffer, GuestVa stream);
}  // namespace guest::fx_steps
