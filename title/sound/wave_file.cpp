// WAVE files: a WaveFile opens a file through the sound engine's stream functions, checks that
// it is a RIFF file of form WAVE with a format and a data chunk, and reads the format block and
// the sample data; a WaveHandle holds one with a copy of its format and a read position. The
// WaveFile routines take their object in ecx and pop their own stack arguments; the handle
// routines are caller-pops.
#include <unordered_map>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_names.h"
#include "title/sound/wave_support.h"

using namespace snd;

namespace snd {
namespace {
// The notes of the open WaveFiles. The sound engine runs on the title's main thread only.
std::unordered_map<GuestVa, WaveNotes>& notes_by_wave() {
    static std::unordered_map<GuestVa, WaveNotes> notes;
    return notes;
}
}  // namespace

WaveNotes& wave_notes(GuestVa wave) { return notes_by_wave()[wave]; }

const WaveNotes* find_wave_notes(GuestVa wave) {
    auto it = notes_by_wave().find(wave);
    return it == notes_by_wave().end() ? nullptr : &it->second;
}

void drop_wave_notes(GuestVa wave) { notes_by_wave().erase(wave); }
}  // namespace snd

namespace {
constexpr uint32_t kChunkFields[] = {kWaveRiff, kWaveFmt, kWaveData};
}  // namespace

// WaveFileConstruct(): no name, no stream, no chunk found. The wave.
GUEST_FUNCTION(WaveFileConstruct, 0x021BF4) {
    frame_enter(4);
    const GuestVa self = cpu.ebp - 4;
    store32(self, cpu.ecx);
    for (uint32_t chunk : kChunkFields) guest::call_thiscall(*this, gva::RiffChunkConstruct, load32(self) + chunk, gva::WaveFileConstruct);
    store8(load32(self) + kWaveName, 0);
    store32(load32(self) + kWaveStream, 0);
    for (uint32_t field = kWaveCues; field <= kWavePending; field += 4) store32(load32(self) + field, 0);
    guest::answer(load32(self));
}

// WaveFileDestruct(): closes the stream and deletes the cue and loop chunk objects.
GUEST_FUNCTION(WaveFileDestruct, 0x021C88) {
    frame_enter(4);
    const GuestVa self = cpu.ebp - 4;
    const GuestVa entry = gva::WaveFileDestruct;
    store32(self, cpu.ecx);
    guest::call_thiscall(*this, gva::WaveFileClose, load32(self), entry);
    for (uint32_t field : {kWaveCues, kWaveLoopChunk})
        if (load32(load32(self) + field) != 0) guest::call_cdecl(*this, gva::CrtOperatorDelete, entry, {load32(load32(self) + field)});
    drop_wave_notes(load32(self));
    frame_leave();
    ret();
}

// WaveParse(name): 1 when the named file opens and is a RIFF file of form "WAVE" with "fmt "
// and "data" chunks; 0 otherwise, the stream left open for the destructor. Names of 32
// characters or more are kept whole beside the record, whose field holds the first 31.
GUEST_FUNCTION(WaveParse, 0x021CD9) {
    frame_enter(8);
    const GuestVa self = cpu.ebp - 4, form = cpu.ebp - 8;
    const GuestVa entry = gva::WaveParse;
    store32(self, cpu.ecx);
    guest::call_thiscall(*this, gva::WaveFileClose, load32(self), entry);
    store32(load32(self) + kWaveStream, guest::call_stream(*this, kStreamOpen, entry, {arg32(0), kWaveOpenMode}));
    const GuestVa stream = load32(load32(self) + kWaveStream);
    if (stream == 0) {
        frame_leave();
        cpu.eax = 0;
        ret(4);
        return;
    }
    guest::call_cdecl(*this, gva::CrtStrncpy, entry, {load32(self) + kWaveName, arg32(0), kWaveNameBytes});
    store8(load32(self) + kWaveName + kWaveNameBytes - 1, 0);
    WaveNotes& notes = wave_notes(load32(self));
    notes.name.clear();
    for (GuestVa p = arg32(0); load8(p) != 0; ++p) notes.name += static_cast<char>(load8(p));
    wave_notes(load32(self)).file_bytes = guest::call_stream(*this, kStreamLength, entry, {arg32(0)});

    const uint32_t use_loader = load32(load32(self) + kWaveUseLoader);
    guest::call_thiscall(*this, gva::RiffChunkSetup, load32(self) + kWaveRiff, entry, {kIdRiff, 0, stream, use_loader});
    guest::call_thiscall(*this, gva::RiffChunkSetup, load32(self) + kWaveFmt, entry,
                     {kIdFmt, load32(self) + kWaveRiff, stream, use_loader});
    guest::call_thiscall(*this, gva::RiffChunkSetup, load32(self) + kWaveData, entry,
                     {kIdData, load32(self) + kWaveRiff, stream, use_loader});
    for (uint32_t chunk : kChunkFields) guest::call_thiscall(*this, gva::RiffChunkSetOwner, load32(self) + chunk, entry, {load32(self)});
    bool parsed = true;
    for (uint32_t chunk : kChunkFields) {
        if (guest::call_thiscall(*this, gva::RiffChunkFind, load32(self) + chunk, entry) == 0) {
            parsed = false;
            break;
        }
    }
    if (parsed) {
        store32(load32(self) + kWaveCues, 0);
        store32(load32(self) + kWaveLoopChunk, 0);
        parsed = guest::call_thiscall(*this, gva::RiffChunkRead, load32(self) + kWaveRiff, entry, {0, form, 4}) >= 4 &&
                 load32(form) == kFormWave;
        if (parsed) {
            guest::call_thiscall(*this, gva::WaveFileReadCues, load32(self), entry);
            guest::call_thiscall(*this, gva::WaveFileReadLoop, load32(self), entry);
        }
    }
    cpu.eax = parsed ? 1 : 0;
    frame_leave();
    ret(4);
}

// WaveFileReopen(): closes the stream and opens the kept name again. 1 when it opened or no name
// is kept, 0 when the open failed.
GUEST_FUNCTION(WaveFileReopen, 0x021E5C) {
    frame_enter(4);
    const GuestVa self = cpu.ebp - 4;
    const GuestVa entry = gva::WaveFileReopen;
    store32(self, cpu.ecx);
    guest::call_thiscall(*this, gva::WaveFileClose, load32(self), entry);
    if (load8(load32(self) + kWaveName) == 0) return guest::answer(1);
    // A name too long for the record is opened whole from the host's copy, put on the stack.
    GuestVa name = load32(self) + kWaveName;
    const WaveNotes* notes = find_wave_notes(load32(self));
    const uint32_t room = notes != nullptr ? (static_cast<uint32_t>(notes->name.size()) + 4) & ~3u : 0;
    if (notes != nullptr && notes->name.size() >= kWaveNameBytes) {
        cpu.esp -= room;
        name = cpu.esp;
        for (uint32_t i = 0; i < notes->name.size(); ++i) store8(name + i, static_cast<uint8_t>(notes->name[i]));
        store8(name + static_cast<uint32_t>(notes->name.size()), 0);
    }
    store32(load32(self) + kWaveStream, guest::call_stream(*this, kStreamOpen, entry, {name, kWaveReopenMode}));
    if (name != load32(self) + kWaveName) cpu.esp += room;
    guest::answer(load32(load32(self) + kWaveStream) != 0 ? 1 : 0);
}

// WaveFileReadFormat(buffer, buffer size): the start of the "fmt " chunk in the buffer, the
// rest of the buffer zero when the chunk is shorter. 1, or 0 for no buffer or a short read.
GUEST_FUNCTION(WaveFileReadFormat, 0x021EA3) {
    frame_enter(4);
    const GuestVa self = cpu.ebp - 4;
    const GuestVa entry = gva::WaveFileReadFormat;
    store32(self, cpu.ecx);
    bool read = false;
    if (arg32(0) != 0 && arg32(1) != 0) {
        const uint32_t chunk_bytes = load32(load32(self) + kWaveFmt + kChunkSize);
        const uint32_t n = arg32(1) < chunk_bytes ? arg32(1) : chunk_bytes;
        read = guest::call_thiscall(*this, gva::RiffChunkRead, load32(self) + kWaveFmt, entry, {0, arg32(0), n}) == n;
        if (read && chunk_bytes < arg32(1))
            guest::call_cdecl(*this, gva::CrtMemset, entry, {arg32(0) + chunk_bytes, 0, arg32(1) - chunk_bytes});
    }
    cpu.eax = read ? 1 : 0;
    frame_leave();
    ret(8);
}

// WaveFileReadData(offset, buffer, size, count out): up to size bytes of the data chunk from
// offset, their count stored when count out is not 0; 1 when all asked-for bytes were read. A
// read is cut at the end of the data, and an offset beyond it reads nothing.
GUEST_FUNCTION(WaveFileReadData, 0x021F3F) {
    frame_enter(12);
    const GuestVa self = cpu.ebp - 4, n = cpu.ebp - 8, size = cpu.ebp - 12;
    store32(self, cpu.ecx);
    const uint32_t data_bytes = load32(load32(self) + kWaveData + kChunkSize);
    store32(size, arg32(2));
    if (arg32(0) > data_bytes)
        store32(size, 0);
    else if (uint64_t{arg32(0)} + load32(size) > data_bytes)
        store32(size, data_bytes - arg32(0));
    bool whole = true;
    store32(n, 0);
    if (load32(size) != 0) {
        store32(n, guest::call_thiscall(*this, gva::RiffChunkRead, load32(self) + kWaveData, gva::WaveFileReadData,
                                    {arg32(0), arg32(1), load32(size)}));
        whole = load32(n) == load32(size);
    }
    if (arg32(3) != 0) store32(arg32(3), load32(n));
    cpu.eax = whole ? 1 : 0;
    frame_leave();
    ret(16);
}

// WaveFileClose(): closes the stream, if any.
GUEST_FUNCTION(WaveFileClose, 0x021FB4) {
    frame_enter(4);
    const GuestVa self = cpu.ebp - 4;
    store32(self, cpu.ecx);
    if (load32(load32(self) + kWaveStream) != 0) {
        guest::call_stream(*this, kStreamClose, gva::WaveFileClose, {load32(load32(self) + kWaveStream)});
        store32(load32(self) + kWaveStream, 0);
    }
    frame_leave();
    ret();
}

// WaveFileReadCues() and WaveFileReadLoop(): the parse never makes their chunk objects, so both
// answer 0 at once.
GUEST_FUNCTION(WaveFileReadCues, 0x021FE2) {
    cpu.eax = 0;
    ret();
}
GUEST_FUNCTION(WaveFileReadLoop, 0x022082) {
    cpu.eax = 0;
    ret();
}

// WaveOpen(name, use-loader): a WaveHandle over the parsed file with its format copied and the
// read position 0, or 0 with nothing left allocated.
GUEST_FUNCTION(WaveOpen, 0x02211F) {
    frame_enter(8);
    const GuestVa handle = cpu.ebp - 4, wave = cpu.ebp - 8;
    const GuestVa entry = gva::WaveOpen;
    store32(handle, guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kWaveHandleBytes}));
    if (load32(handle) == 0) return guest::answer(0);
    store32(wave, guest::call_cdecl(*this, gva::CrtOperatorNew, entry, {kWaveFileBytes}));
    if (load32(wave) != 0) store32(wave, guest::call_thiscall(*this, gva::WaveFileConstruct, load32(wave), entry));
    if (load32(wave) == 0) {
        guest::call_cdecl(*this, gva::SndFree, entry, {load32(handle)});
        return guest::answer(0);
    }
    store32(load32(handle) + kHandleWave, load32(wave));
    store32(load32(wave) + kWaveUseLoader, arg32(1));
    if (guest::call_thiscall(*this, gva::WaveParse, load32(wave), entry, {arg32(0)}) == 0) {
        guest::call_thiscall(*this, gva::WaveFileDelete, load32(wave), entry, {1});
        guest::call_cdecl(*this, gva::SndFree, entry, {load32(handle)});
        return guest::answer(0);
    }
    guest::call_thiscall(*this, gva::WaveFileReadFormat, load32(wave), entry, {load32(handle) + kHandleFormat, kHandleFormatBytes});
    store32(load32(handle) + kHandleLoopStart, guest::call_thiscall(*this, gva::WaveFileGetLoopStart, load32(wave), entry));
    store32(load32(handle) + kHandleLoopEnd, guest::call_thiscall(*this, gva::WaveFileGetLoopEnd, load32(wave), entry));
    store32(load32(handle) + kHandleLoopCount, guest::call_thiscall(*this, gva::WaveFileGetLoopCount, load32(wave), entry));
    store32(load32(handle) + kHandlePosition, 0);
    guest::answer(load32(handle));
}

// WaveRead(handle, buffer, size): the bytes read from the handle's position, which moves by
// them; 0 for a short read or at the end, the position kept.
GUEST_FUNCTION(WaveRead, 0x0221EF) {
    frame_enter(4);
    const GuestVa n = cpu.ebp - 4;
    const GuestVa h = arg32(0);
    if (guest::call_thiscall(*this, gva::WaveFileReadData, load32(h + kHandleWave), gva::WaveRead,
                         {load32(h + kHandlePosition), arg32(1), arg32(2), n}) == 0)
        return guest::answer(0);
    store32(arg32(0) + kHandlePosition, load32(arg32(0) + kHandlePosition) + load32(n));
    guest::answer(load32(n));
}

// WaveClose(handle): deletes the wave and frees the handle.
GUEST_FUNCTION(WaveClose, 0x02222E) {
    frame_enter();
    const GuestVa entry = gva::WaveClose;
    if (load32(arg32(0) + kHandleWave) != 0) {
        guest::call_thiscall(*this, gva::WaveFileDelete, load32(arg32(0) + kHandleWave), entry, {1});
        store32(arg32(0) + kHandleWave, 0);
    }
    guest::call_cdecl(*this, gva::SndFree, entry, {arg32(0)});
    frame_leave();
    ret();
}

// WaveFileSetPending(request)
GUEST_FUNCTION(WaveFileSetPending, 0x022330) {
    store32(cpu.ecx + kWavePending, stack_arg32(0));
    ret(4);
}

// WaveFileGetDataSize(out): the data chunk's size at out.
GUEST_FUNCTION(WaveFileGetDataSize, 0x022390) {
    store32(stack_arg32(0), load32(cpu.ecx + kWaveData + kChunkSize));
    ret(4);
}

GUEST_FUNCTION(WaveFileGetLoopStart, 0x0223B0) {
    cpu.eax = load32(cpu.ecx + kWaveLoopStart);
    ret();
}
GUEST_FUNCTION(WaveFileGetLoopEnd, 0x0223D0) {
    cpu.eax = load32(cpu.ecx + kWaveLoopEnd);
    ret();
}
GUEST_FUNCTION(WaveFileGetLoopCount, 0x0223F0) {
    cpu.eax = load32(cpu.ecx + kWaveLoopCount);
    ret();
}

// WaveFileSetUseLoader(flag)
GUEST_FUNCTION(WaveFileSetUseLoader, 0x022410) {
    store32(cpu.ecx + kWaveUseLoader, stack_arg32(0));
    ret(4);
}

// WaveFileDelete(flags): destroys the wave and, with flags bit 0, deletes it. The wave.
GUEST_FUNCTION(WaveFileDelete, 0x022430) {
    frame_enter(4);
    const GuestVa self = cpu.ebp - 4;
    store32(self, cpu.ecx);
    guest::call_thiscall(*this, gva::WaveFileDestruct, load32(self), gva::WaveFileDelete);
    if ((arg32(0) & 1) != 0) guest::call_cdecl(*this, gva::CrtOperatorDelete, gva::WaveFileDelete, {load32(self)});
    cpu.eax = load32(self);
    frame_leave();
    ret(4);
}
