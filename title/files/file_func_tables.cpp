// File-function tables: 84-byte records of routine addresses through which the sound engine,
// the movie reader and the archive code reach files. Kind 1 routes every slot to the loader's
// plain files; kind 2 routes eight of them to archive streams.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/loader_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(SndAlloc, 0x022460)
GUEST_EXTERN(SndFree, 0x0224CB)
GUEST_EXTERN(SndLoaderTable, 0x022320)
GUEST_EXTERN(SndReallocTagged, 0x0224A4)

using namespace loader;

namespace {
struct Slot {
    uint32_t offset;
    GuestVa routine;
};
// Slots +4 to +80 of a kind-1 table; the last two hold no routine.
constexpr Slot kPlainSlots[] = {
    {kFnExists, gva::LoaderExists},    {kFnOpen, gva::LoaderOpen},
    {kFnClose, gva::LoaderClose},      {kFnRead, gva::LoaderRead},
    {kFnSeek, gva::LoaderSeek},        {kFnTell, gva::LoaderTell},
    {kFnReadLine, gva::LoaderReadLine}, {kFnAtEnd, gva::LoaderAtEnd},
    {kFnSize, gva::LoaderFileSize},    {kFnQueueRead, gva::QueueRead},
    {kFnQueueSeek, gva::QueueSeek},    {kFnCancel, gva::CancelRequest},
    {kFnIsDone, gva::IsRequestDone},   {kFnBytes, gva::GetRequestBytes},
    {kFnRelease, gva::ReleaseRequest}, {kFnAlloc, gva::SndAlloc},
    {kFnRealloc, gva::SndReallocTagged}, {kFnFree, gva::SndFree},
    {76, 0},                           {80, 0},
};
// The slots a kind-2 table gives to archive streams.
constexpr Slot kStreamSlots[] = {
    {kFnOpen, gva::ArchiveStreamOpen},        {kFnClose, gva::ArchiveStreamClose},
    {kFnRead, gva::ArchiveStreamRead},        {kFnSeek, gva::ArchiveStreamSeek},
    {kFnTell, gva::ArchiveStreamTell},        {kFnSize, gva::ArchiveEntrySize},
    {kFnQueueRead, gva::QueueArchiveStreamRead}, {kFnQueueSeek, gva::QueueArchiveStreamSeek},
};
constexpr uint32_t kPlain = 1, kStreams = 2;
}  // namespace

// FillFileFuncTableBody(kind, table): kind 0 clears only the kind word, kind 1 writes the plain
// routines, kind 2 the plain routines (unless the table already holds kind 1) with the stream
// routines over them; any other kind changes no slot. The kind word is set last.
GUEST_FUNCTION(FillFileFuncTableBody, 0x07DD86) {
    frame_enter();
    const GuestVa table = arg32(1);
    switch (arg32(0)) {
        case 0:
            push32(4);
            push32(0);
            push32(table);
            call(gva::CrtMemset, gva::FillFileFuncTableBody);
            pop_args(12);
            break;
        case kPlain:
            for (const Slot& s : kPlainSlots) store32(table + s.offset, s.routine);
            break;
        case kStreams:
            if (load32(table + kFnKind) != kPlain) {
                push32(table);
                push32(kPlain);
                call(gva::FillFileFuncTableBody, gva::FillFileFuncTableBody);
                pop_args(8);
            }
            for (const Slot& s : kStreamSlots) store32(arg32(1) + s.offset, s.routine);
            break;
        default:
            break;
    }
    store32(arg32(1) + kFnKind, arg32(0));
    frame_leave();
    ret();
}

// FillFileFuncTable(kind, table)
GUEST_FUNCTION(FillFileFuncTable, 0x07DEFC) {
    frame_enter();
    push32(arg32(1));
    push32(arg32(0));
    call(gva::FillFileFuncTableBody, gva::FillFileFuncTable);
    pop_args(8);
    frame_leave();
    ret();
}

// FillSharedFileFuncs(kind): fills the shared table.
GUEST_FUNCTION(FillSharedFileFuncs, 0x07DD70) {
    frame_enter();
    push32(kSharedFuncs);
    push32(arg32(0));
    call(gva::FillFileFuncTableBody, gva::FillSharedFileFuncs);
    pop_args(8);
    frame_leave();
    ret();
}

// EnableArchiveFiles(): the loader's own table becomes a kind-1 copy of the shared table, and
// the shared table becomes kind 2, so streams read their entries through plain files.
GUEST_FUNCTION(EnableArchiveFiles, 0x07CDA0) {
    push32(kPlain);
    call(gva::FillSharedFileFuncs, gva::EnableArchiveFiles);
    pop_args(4);
    call(gva::SndLoaderTable, gva::EnableArchiveFiles);
    push32(kFuncTableBytes);
    push32(cpu.eax);
    push32(kOwnFuncs);
    call(gva::CrtMemcpy, gva::EnableArchiveFiles);
    pop_args(12);
    push32(kStreams);
    call(gva::FillSharedFileFuncs, gva::EnableArchiveFiles);
    pop_args(4);
    ret();
}

// DisableArchiveFiles(): the loader's own table cleared, the shared table kind 1.
GUEST_FUNCTION(DisableArchiveFiles, 0x07CDD0) {
    push32(kFuncTableBytes);
    push32(0);
    push32(kOwnFuncs);
    call(gva::CrtMemset, gva::DisableArchiveFiles);
    pop_args(12);
    push32(kPlain);
    call(gva::FillSharedFileFuncs, gva::DisableArchiveFiles);
    pop_args(4);
    ret();
}
