// The sound engine's access to files: reads through the file loader with a wait loop that
// either drives the loader itself or lets the other title tasks run, the switch between the
// two, and the one open sound archive.
#include "host/core/translated.h"
#include "title/console/audio/audio_names.h"
#include "title/console/crt/crt_names.h"
#include "title/files/loader_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_loads.h"
#include "title/sound/sound_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TaskWait, 0x12BD95)

using namespace snd;

namespace guest {
namespace {
uint32_t shared_slot(Routine& rt, uint32_t slot, GuestVa entry, std::initializer_list<uint32_t> args) {
    return call_slot(rt, loader::kSharedFuncs, slot, entry, args);
}
}  // namespace

void wait_for_sound_request(Routine& rt, GuestVa request, GuestVa entry, bool chunk_read) {
    while (shared_slot(rt, loader::kFnIsDone, entry, {request}) == 0) {
        rt.call(gva::SndLibDoWork, entry);
        const bool yielding = load32(kYieldingFlag) != 0;
        if (yielding) {
            store8(kLoadWaiting, 1);
            if (!chunk_read && load32(kLoadWaitHook) != 0) rt.call_indirect(load32(kLoadWaitHook), entry);
            call_cdecl(rt, gva::TaskWait, entry, {1});
        }
        if (chunk_read || !yielding) rt.call(gva::RunFileRequests, entry);
    }
}

uint32_t finish_sound_request(Routine& rt, GuestVa request, GuestVa entry) {
    const uint32_t n = shared_slot(rt, loader::kFnBytes, entry, {request});
    shared_slot(rt, loader::kFnRelease, entry, {request});
    store8(kLoadWaiting, 0);
    return n;
}
}  // namespace guest

// SndFileRead(buffer, size, count, stream): the whole elements the loader read from the
// stream's position; 0 when no read could be queued.
GUEST_FUNCTION(SndFileRead, 0x021AD1) {
    frame_enter(8);
    const GuestVa request = cpu.ebp - 4, n = cpu.ebp - 8;
    store32(request, guest::shared_slot(*this, loader::kFnQueueRead, gva::SndFileRead,
                                        {arg32(0), arg32(1), arg32(2), arg32(3), kReadOrder, 0, 0}));
    if (load32(request) == 0) return guest::answer(0);
    guest::wait_for_sound_request(*this, load32(request), gva::SndFileRead, false);
    store32(n, guest::finish_sound_request(*this, load32(request), gva::SndFileRead));
    // An element size of 0 answers 0 (the title divides by it; its callers never pass 0).
    guest::answer(arg32(1) != 0 ? load32(n) / arg32(1) : 0);
}

// SoundSetLoadFlag(on): switches yielding loads on (any non-zero) or off; the previous setting.
GUEST_FUNCTION(SoundSetLoadFlag, 0x022281) {
    frame_enter();
    const uint32_t old = load32(kYieldingFlag);
    store32(kYieldingFlag, arg32(0) != 0 ? 1 : 0);
    guest::answer(old);
}

// SndOpenArchive(name): closes the open sound archive and opens the named one, keeping its name;
// 1, or 0 with no archive open and the name empty. Names of 48 characters or more are refused,
// as the archive code refuses them: the kept name must stay terminated.
GUEST_FUNCTION(SndOpenArchive, 0x0222B0) {
    frame_enter();
    const GuestVa entry = gva::SndOpenArchive;
    if (load32(kArchiveHandle) != 0) {
        guest::call_cdecl(*this, gva::CloseArchive, entry, {load32(kArchiveHandle)});
        store32(kArchiveHandle, 0);
        store8(kArchiveNameBuf, 0);
    }
    if (guest::call_cdecl(*this, gva::CrtStrlen, entry, {arg32(0)}) >= kArchiveNameBytes) return guest::answer(0);
    store32(kArchiveHandle, guest::call_cdecl(*this, gva::OpenArchive, entry, {arg32(0)}));
    if (load32(kArchiveHandle) == 0) return guest::answer(0);
    guest::call_cdecl(*this, gva::CrtStrncpy, entry, {kArchiveNameBuf, arg32(0), kArchiveNameBytes});
    guest::answer(1);
}

// SndArchiveName(): the name buffer of the open sound archive.
GUEST_FUNCTION(SndArchiveName, 0x022313) {
    cpu.eax = kArchiveNameBuf;
    ret();
}

// SndLoaderTable(): the loader's shared file-function table.
GUEST_FUNCTION(SndLoaderTable, 0x022320) {
    cpu.eax = loader::kSharedFuncs;
    ret();
}
