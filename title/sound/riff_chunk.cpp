// RIFF chunks of a WAVE file: a chunk found by its id among its parent's chunks, and reads of
// its data either straight through the sound engine's stream functions or through the file
// loader with a wait loop. Chunks take their object in ecx and pop their own stack arguments.
#include "host/core/translated.h"
#include "title/files/loader_names.h"
#include "title/sound/sound_loads.h"
#include "title/sound/sound_names.h"
#include "title/sound/wave_support.h"

using namespace snd;

namespace {
constexpr uint32_t kHeaderBytes = 8;
}  // namespace

namespace guest {
namespace {
bool reads_through_loader(GuestVa chunk) {
    return load32(kYieldingFlag) != 0 || load32(chunk + kChunkUseLoader) != 0;
}
}  // namespace
}  // namespace guest

// RiffChunkConstruct(): clears every field but the owner. The chunk.
GUEST_FUNCTION(RiffChunkConstruct, 0x021840) {
    const GuestVa c = cpu.ecx;
    for (uint32_t field = kChunkId; field <= kChunkUseLoader; field += 4) store32(c + field, 0);
    cpu.eax = c;
    ret();
}

// RiffChunkSetup(id, parent, stream, use-loader): the stream is not kept.
GUEST_FUNCTION(RiffChunkSetup, 0x021889) {
    const GuestVa c = cpu.ecx;
    store32(c + kChunkId, stack_arg32(0));
    store32(c + kChunkParent, stack_arg32(1));
    store32(c + kChunkUseLoader, stack_arg32(3));
    store32(c + kChunkOwner, 0);
    ret(16);
}

// RiffChunkFind(): 1 when a chunk of the wanted id follows the parent's start (behind the form
// type of a RIFF parent), its data position and size noted; 0 at the end of the file or on a
// failed header read. Chunks are stepped over by their stored size without a pad byte. The walk
// also ends where the next header would not lie within the file or its position would pass
// 2^32, so a chunk size near 2^32 cannot make it run in a circle.
GUEST_FUNCTION(RiffChunkFind, 0x0218BA) {
    frame_enter(16);
    const GuestVa self = cpu.ebp - 4, pos = cpu.ebp - 8, header = cpu.ebp - 16;
    const GuestVa entry = gva::RiffChunkFind;
    store32(self, cpu.ecx);
    store32(pos, 0);
    if (load32(load32(self) + kChunkParent) != 0) {
        const GuestVa parent = load32(load32(self) + kChunkParent);
        store32(pos, load32(parent + kChunkPosition) + (load32(parent + kChunkId) == kIdRiff ? 4 : 0));
    }
    for (;;) {
        const WaveNotes* notes = find_wave_notes(load32(load32(self) + kChunkOwner));
        if (notes != nullptr && uint64_t{load32(pos)} + kHeaderBytes > notes->file_bytes) return guest::answer(0);
        const GuestVa stream = load32(load32(load32(self) + kChunkOwner) + kWaveStream);
        guest::call_stream(*this, kStreamSeek, entry, {stream, load32(pos), 0});
        if (guest::call_stream(*this, kStreamAtEnd, entry, {stream}) != 0) return guest::answer(0);
        const uint32_t got = guest::reads_through_loader(load32(self))
                                 ? guest::call_cdecl(*this, gva::SndFileRead, entry, {header, kHeaderBytes, 1, stream})
                                 : guest::call_stream(*this, kStreamRead, entry, {header, kHeaderBytes, 1, stream});
        if (got != 1) return guest::answer(0);
        if (load32(header) == load32(load32(self) + kChunkId)) {
            store32(load32(self) + kChunkPosition, load32(pos) + kHeaderBytes);
            store32(load32(self) + kChunkSize, load32(header + 4));
            store32(load32(self) + kChunkFlags, load32(load32(self) + kChunkFlags) | kChunkFound);
            return guest::answer(1);
        }
        const uint64_t next = uint64_t{load32(pos)} + load32(header + 4) + kHeaderBytes;
        if (next > 0xFFFFFFFFu) return guest::answer(0);
        store32(pos, static_cast<uint32_t>(next));
    }
}

// RiffChunkLoaderRead(offset, buffer, size): the bytes the loader read from the chunk's data at
// offset, 0 when no read could be queued or when the chunk changed owner while the read waited.
// The owner's pending request is set while the read waits.
GUEST_FUNCTION(RiffChunkLoaderRead, 0x0219D3) {
    frame_enter(16);
    const GuestVa self = cpu.ebp - 4, owner = cpu.ebp - 8, request = cpu.ebp - 12, n = cpu.ebp - 16;
    const GuestVa entry = gva::RiffChunkLoaderRead;
    store32(self, cpu.ecx);
    store32(owner, load32(load32(self) + kChunkOwner));
    const GuestVa stream = load32(load32(owner) + kWaveStream);
    guest::call_slot(*this, loader::kSharedFuncs, loader::kFnSeek, entry,
                     {stream, load32(load32(self) + kChunkPosition) + arg32(0), 0});
    store32(request, guest::call_slot(*this, loader::kSharedFuncs, loader::kFnQueueRead, entry,
                                      {arg32(1), 1, arg32(2), stream, kReadOrder, 0, 0}));
    guest::call_thiscall(*this, gva::WaveFileSetPending, load32(owner), entry, {load32(request)});
    if (load32(request) == 0) {
        frame_leave();
        cpu.eax = 0;
        ret(12);
        return;
    }
    guest::wait_for_sound_request(*this, load32(request), entry, true);
    store32(n, guest::finish_sound_request(*this, load32(request), entry));
    cpu.eax = 0;
    if (load32(load32(self) + kChunkOwner) == load32(owner)) {
        guest::call_thiscall(*this, gva::WaveFileSetPending, load32(owner), entry, {0});
        cpu.eax = load32(n);
    }
    frame_leave();
    ret(12);
}

// RiffChunkRead(offset, buffer, size): the bytes read from the chunk's data at offset, through
// the loader when loads yield or the chunk asks for it, else straight through the streams.
GUEST_FUNCTION(RiffChunkRead, 0x021B83) {
    frame_enter(4);
    const GuestVa self = cpu.ebp - 4;
    const GuestVa entry = gva::RiffChunkRead;
    store32(self, cpu.ecx);
    if (guest::reads_through_loader(load32(self))) {
        guest::call_thiscall(*this, gva::RiffChunkLoaderRead, load32(self), entry, {arg32(0), arg32(1), arg32(2)});
    } else {
        const GuestVa stream = load32(load32(load32(self) + kChunkOwner) + kWaveStream);
        guest::call_stream(*this, kStreamSeek, entry, {stream, load32(load32(self) + kChunkPosition) + arg32(0), 0});
        guest::call_stream(*this, kStreamRead, entry, {arg32(1), 1, arg32(2), stream});
    }
    frame_leave();
    ret(12);
}

// RiffChunkSetOwner(wave)
GUEST_FUNCTION(RiffChunkSetOwner, 0x022350) {
    store32(cpu.ecx + kChunkOwner, stack_arg32(0));
    ret(4);
}

// RiffChunkGetSize(): the chunk's data size.
GUEST_FUNCTION(RiffChunkGetSize, 0x022370) {
    cpu.eax = load32(cpu.ecx + kChunkSize);
    ret();
}
