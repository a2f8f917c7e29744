// Effect definitions and dictionaries in the engine's chunked streams, and the one-definition
// files that the look-up by name loads and EngFxDefSave writes.
//
// Dictionary chunk (0x21): a type-1 chunk holding the definition count, then that many
// definition chunks, head first. Definition chunk (0x20): a type-1 chunk holding the type id,
// the name as a string chunk, and a type-3 chunk with the type's own payload.
#include "title/engine/fx/fx_def_steps.h"

namespace guest {
using namespace eng_fx;
using namespace fx_steps;

namespace {
constexpr uint32_t kWordRecordBytes = 4;

// The payload bytes of the definition's type; 0 for a type without a size callback.
uint32_t type_payload_size(Routine& rt, GuestVa def) {
    const GuestVa size = type_callback(load32(def + kDefType), kTypeSize);
    return size != 0 ? call_cdecl(rt, size, kHostCaller, {def}) : 0;
}

// The next type-1 chunk, which must hold exactly one word, and that word.
bool read_word_record(Routine& rt, GuestVa stream, uint32_t& value) {
    cpu.esp -= 4;
    const GuestVa length = cpu.esp;
    store32(length, 0);
    const bool found = call_cdecl(rt, gva::EngStreamFindChunk, kHostCaller, {stream, eng_stream::kChunkStruct, length, 0}) != 0;
    const bool ok = found && load32(length) == kWordRecordBytes && read_word(rt, stream, value);
    cpu.esp += 4;
    return ok;
}
bool write_word_record(Routine& rt, GuestVa stream, uint32_t value) {
    return write_header(rt, stream, eng_stream::kChunkStruct, kWordRecordBytes) &&
           write_word(rt, gva::EngStreamWrite, stream, value);
}
}  // namespace

namespace fx_steps {
bool read_name(Routine& rt, GuestVa buffer, GuestVa stream) {
    cpu.esp -= 12;
    const GuestVa type = cpu.esp, length = cpu.esp + 4, version = cpu.esp + 8;
    bool ok = false;
    for (;;) {
        if (call_cdecl(rt, gva::EngStreamReadChunkHeader, kHostCaller, {stream, type, length, version, 0}) == 0) break;
        if (load32(version) < eng_stream::kVersionMin || load32(version) > eng_stream::kVersionMax) {
            cpu.esp -= 8;
            eng_steps::report_error(rt, cpu.esp, 1, eng_stream::kErrBadVersion, 0, 0, kHostCaller);
            cpu.esp += 8;
            break;
        }
        const uint32_t t = load32(type), n = load32(length);
        if (t == eng_stream::kChunkString || t == eng_stream::kChunkWideString) {
            const uint32_t unit = t == eng_stream::kChunkString ? 1 : 2;
            if (n > kNameField * unit) break;
            const GuestVa reader = unit == 1 ? gva::EngStreamReadStringData : gva::EngStreamReadWideStringData;
            ok = call_cdecl(rt, reader, kHostCaller, {buffer, stream, n}) != 0;
            // A stored name of exactly 32 characters would leave the buffer unterminated.
            ok = ok && n / unit > 0 && load8(buffer + n / unit - 1) == 0;
            break;
        }
        if (call_cdecl(rt, gva::EngStreamSkip, kHostCaller, {stream, n}) == 0) break;
    }
    cpu.esp += 12;
    return ok;
}
}  // namespace fx_steps

uint32_t EngFxDefStreamGetSize(Routine& rt, GuestVa def) {
    const uint32_t name = call_cdecl(rt, gva::EngStreamStringSize, kHostCaller, {def + kDefName});
    return (name + 28) + (type_payload_size(rt, def) + 12);
}

uint32_t EngFxDefStreamWrite(Routine& rt, GuestVa def, GuestVa stream) {
    const uint32_t type = load32(def + kDefType);
    const GuestVa write = type_callback(type, kTypeWrite);
    // A definition whose type cannot write its payload is not written at all.
    if (type == 0 || write == 0) return 0;
    if (!write_header(rt, stream, kChunkDef, EngFxDefStreamGetSize(rt, def))) return 0;
    if (!write_word_record(rt, stream, type)) return 0;
    if (call_cdecl(rt, gva::EngStreamWriteString, kHostCaller, {def + kDefName, stream}) == 0) return 0;
    if (!write_header(rt, stream, eng_stream::kChunkExtension, type_payload_size(rt, def))) return 0;
    return call_cdecl(rt, write, kHostCaller, {def, stream});
}

GuestVa EngFxDefStreamRead(Routine& rt, GuestVa stream) {
    uint32_t type = 0;
    if (!read_word_record(rt, stream, type)) return 0;
    const GuestVa read = type != 0 ? type_callback(type, kTypeRead) : 0;
    if (read == 0) return 0;
    cpu.esp -= kNameField + 4;
    const GuestVa name = cpu.esp, length = cpu.esp + kNameField;
    store32(length, 0);
    GuestVa def = 0;
    if (read_name(rt, name, stream) &&
        call_cdecl(rt, gva::EngStreamFindChunk, kHostCaller, {stream, eng_stream::kChunkExtension, length, 0}) != 0) {
        def = call_cdecl(rt, read, kHostCaller, {stream, load32(length)});
        if (def != 0) EngFxDefSetName(rt, def, name);
    }
    cpu.esp += kNameField + 4;
    return def;
}

uint32_t EngFxDictStreamGetSize(Routine& rt, GuestVa dict) {
    uint32_t size = 16;
    list_walk(dict + kDictFirst, [&](GuestVa link) {
        size += EngFxDefStreamGetSize(rt, link - kDefLink) + 12;
        return true;
    });
    return size;
}

GuestVa EngFxDictStreamWrite(Routine& rt, GuestVa dict, GuestVa stream) {
    uint32_t count = 0;
    list_walk(dict + kDictFirst, [&](GuestVa) { return ++count, true; });
    if (!write_header(rt, stream, kChunkDict, EngFxDictStreamGetSize(rt, dict))) return 0;
    if (!write_word_record(rt, stream, count)) return 0;
    bool ok = true;
    list_walk(dict + kDictFirst,
              [&](GuestVa link) { return ok = EngFxDefStreamWrite(rt, link - kDefLink, stream) != 0; });
    return ok ? dict : 0;
}

GuestVa EngFxDictStreamRead(Routine& rt, GuestVa stream) {
    uint32_t count = 0;
    if (!read_word_record(rt, stream, count)) return 0;
    const GuestVa dict = EngFxDictCreate(rt);
    if (dict == 0) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa def =
            call_cdecl(rt, gva::EngStreamFindChunk, kHostCaller, {stream, kChunkDef, 0, 0}) != 0 ? EngFxDefStreamRead(rt, stream) : 0;
        if (def == 0) {
            EngFxDictDestroy(rt, dict);
            return 0;
        }
        // The definition joined the current dictionary when it was made: it moves, and the new
        // dictionary keeps its only reference. It goes behind those read before it, so that the
        // dictionary's order, and thus which of two like-named definitions is found, survives
        // the round trip.
        EngFxDictAddDef(rt, dict, def);
        EngFxDefRelease(rt, def);
        list_unlink(def + kDefLink);
        list_insert_last(dict + kDictFirst, def + kDefLink);
    }
    return dict;
}

uint32_t EngFxDefSave(Routine& rt, GuestVa def) {
    const GuestVa stream =
        call_cdecl(rt, gva::EngStreamOpen, kHostCaller, {eng_stream::kTypeFileName, eng_stream::kModeWrite, def + kDefName});
    if (stream == 0) return 0;
    const uint32_t result = EngFxDefStreamWrite(rt, def, stream);
    call_cdecl(rt, gva::EngStreamClose, kHostCaller, {stream, 0});
    return result;
}
}  // namespace guest
