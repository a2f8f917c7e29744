// Archive streams: one entry of an open archive read as a file of its own. A stream starts as a
// byte copy of the archive's data LoaderFile whose size word ends at the entry's end, so the
// loader's plain file routines (the loader's own table) read the entry through it; the stream
// keeps its own position within the entry.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/file_names.h"
#include "title/files/loader_names.h"
#include "title/files/table_calls.h"

using namespace loader;

namespace {
constexpr uint32_t kNewline = 0x0A;
constexpr uint32_t kFailed = 0xFFFFFFFFu;
// The archive-name buffer of ArchiveEntryExists.
constexpr uint32_t kExistsArchiveBytes = 68;
// The buffer the open trace text is built in.
constexpr uint32_t kTraceBytes = 256;
}  // namespace

namespace guest {
namespace {
uint32_t string_length(Routine& rt, GuestVa s, GuestVa entry) { return call_cdecl(rt, gva::CrtStrlen, entry, {s}); }

// Splits "archive:entry" into the archive part (archive_bytes - 1 characters at most) and the
// entry part normalised like a loader file name (63 characters at most). Answers 1 when an
// archive part was given. A part that does not fit is refused, never cut: both buffers are
// then empty.
uint32_t split_archive_path(Routine& rt, GuestVa path, GuestVa archive, uint32_t archive_bytes, GuestVa entry_name,
                            GuestVa entry) {
    store8(archive, 0);
    store8(entry_name, 0);
    const GuestVa colon = call_cdecl(rt, gva::CrtStrchr, entry, {path, ':'});
    if (colon != 0) {
        if (colon - path >= archive_bytes) return 0;
        call_cdecl(rt, gva::CrtStrncpy, entry, {archive, path, colon - path});
        store8(archive + (colon - path), 0);
        path = colon + 1;
    }
    cpu.esp -= kFileNameWork;
    const GuestVa work = cpu.esp;
    const bool fits = normalise_file_name(rt, work, path, entry) != 0 && string_length(rt, work, entry) < kPathPartBytes;
    if (fits) call_cdecl(rt, gva::CrtStrcpy, entry, {entry_name, work});
    cpu.esp += kFileNameWork;
    if (!fits) {
        store8(archive, 0);
        return 0;
    }
    return load8(archive) != 0 ? 1 : 0;
}

// The open trace: while the trace word is set, the text archive name, separator, entry name is
// built for the title's trace routine, which does nothing with it.
void trace_open(Routine& rt, GuestVa s, GuestVa separator, GuestVa entry) {
    if (load32(kArchiveOpenTrace) == 0) return;
    const GuestVa archive_name = load32(load32(s + kStreamArchive) + kArcName), entry_name = s + kStreamName;
    if (string_length(rt, archive_name, entry) + string_length(rt, separator, entry) +
            string_length(rt, entry_name, entry) >=
        kTraceBytes)
        return;
    cpu.esp -= kTraceBytes;
    const GuestVa text = cpu.esp;
    call_cdecl(rt, gva::CrtStrcpy, entry, {text, archive_name});
    call_cdecl(rt, gva::CrtStrcat, entry, {text, separator});
    call_cdecl(rt, gva::CrtStrcat, entry, {text, entry_name});
    cpu.esp += kTraceBytes;
}

// The steps both opens share once the entry is known: the stream takes the entry, the archive
// and a copy of the archive's data file, and is marked a stream.
void fill_stream(Routine& rt, GuestVa s, GuestVa archive, GuestVa dir_entry, GuestVa entry) {
    store32(s + kStreamEntry, dir_entry);
    store32(s + kStreamArchive, archive);
    store32(s + kStreamPosition, 0);
    store32(s + kStreamEntrySize, load32(dir_entry + kDirSize));
    call_cdecl(rt, gva::CrtMemcpy, entry, {s, load32(archive + kArcData), kFileSize});
}
}  // namespace
}  // namespace guest

// SplitArchivePath(path, archive-name buffer, entry-name buffer): 1 when the path names an
// archive. Each buffer holds 64 bytes.
GUEST_FUNCTION(SplitArchivePath, 0x07D489) {
    frame_enter();
    cpu.eax = guest::split_archive_path(*this, arg32(0), arg32(1), kPathPartBytes, arg32(2), gva::SplitArchivePath);
    frame_leave();
    ret();
}

// ArchiveEntryExists(path): 1 when the named archive (or, without one or when it is not open,
// any open archive) holds the entry, else 0.
GUEST_FUNCTION(ArchiveEntryExists, 0x07D521) {
    frame_enter(4 + kExistsArchiveBytes + kPathPartBytes);
    const GuestVa archive = cpu.ebp - 4, archive_name = archive - kExistsArchiveBytes,
                  entry_name = archive_name - kPathPartBytes;
    const GuestVa entry = gva::ArchiveEntryExists;
    store32(archive, 0);
    guest::split_archive_path(*this, arg32(0), archive_name, kExistsArchiveBytes, entry_name, entry);
    if (load8(entry_name) == 0) return guest::answer(0);
    if (load8(archive_name) != 0) store32(archive, guest::call_cdecl(*this, gva::FindOpenArchive, entry, {archive_name}));
    guest::answer(guest::call_cdecl(*this, gva::FindArchiveEntry, entry, {archive, entry_name}) != 0 ? 1 : 0);
}

// ArchiveStreamOpen(path, mode): a stream over the entry the path names, or 0 when no open
// archive holds it or no stream is free. A path whose archive is not open, or that names none,
// takes the entry from the newest open archive that holds it. Direct reads follow a "u" in the
// mode.
GUEST_FUNCTION(ArchiveStreamOpen, 0x07D58B) {
    frame_enter(12 + 2 * kPathPartBytes);
    const GuestVa archive = cpu.ebp - 4, dir_entry = cpu.ebp - 8, s = cpu.ebp - 12,
                  archive_name = s - kPathPartBytes, entry_name = archive_name - kPathPartBytes;
    const GuestVa entry = gva::ArchiveStreamOpen;
    store32(archive, 0);
    guest::split_archive_path(*this, arg32(0), archive_name, kPathPartBytes, entry_name, entry);
    if (load8(entry_name) == 0) return guest::answer(0);
    if (load8(archive_name) != 0) store32(archive, guest::call_cdecl(*this, gva::FindOpenArchive, entry, {archive_name}));
    store32(dir_entry, guest::call_cdecl(*this, gva::FindArchiveEntry, entry, {archive, entry_name}));
    if (load32(dir_entry) == 0) return guest::answer(0);
    store32(s, guest::call_cdecl(*this, gva::TakeArchiveStream, entry));
    if (load32(s) == 0) return guest::answer(0);
    guest::fill_stream(*this, load32(s), load32(archive), load32(dir_entry), entry);
    guest::call_cdecl(*this, gva::CrtStrncpy, entry, {load32(s) + kStreamName, entry_name, kStreamNameBytes});
    store8(load32(s) + kStreamName + kStreamNameBytes - 1, 0);
    store32(load32(s) + kFileFlags, load32(load32(s) + kFileFlags) | kFileIsStream);
    if (arg32(1) != 0 && guest::call_cdecl(*this, gva::CrtStrchr, entry, {arg32(1), 'u'}) != 0)
        store32(load32(s) + kFileFlags, load32(load32(s) + kFileFlags) | kFileDirect);
    else
        store32(load32(s) + kFileFlags, load32(load32(s) + kFileFlags) & ~kFileDirect);
    store32(load32(s) + kFileLength, load32(load32(dir_entry) + kDirOffset) + load32(load32(dir_entry) + kDirSize));
    guest::trace_open(*this, load32(s), kTraceSeparator, entry);
    guest::answer(load32(s));
}

// ArchiveStreamClose(stream): returns the stream to its pool; the data file stays open. 0.
GUEST_FUNCTION(ArchiveStreamClose, 0x07D748) {
    frame_enter();
    if (arg32(0) != 0) guest::call_cdecl(*this, gva::FreeArchiveStream, gva::ArchiveStreamClose, {arg32(0)});
    guest::answer(0);
}

// ArchiveStreamRead(buffer, elementSize, elementCount, stream): the whole elements read from
// the position, which moves by the bytes read; 0 at the end, for size 0 and for a position
// left outside the entry by a refused seek.
GUEST_FUNCTION(ArchiveStreamRead, 0x07D761) {
    frame_enter(8);
    const GuestVa n = cpu.ebp - 4, got = cpu.ebp - 8;
    const GuestVa entry = gva::ArchiveStreamRead;
    const GuestVa s = arg32(3);
    store32(n, arg32(1) * arg32(2));
    if (arg32(1) == 0 || load_s32(s + kStreamPosition) < 0 || load32(s + kStreamPosition) > load32(s + kStreamEntrySize))
        return guest::answer(0);
    // Compared without wrapping: a count near 2^32 must not look like a short read.
    if (uint64_t{load32(s + kStreamPosition)} + load32(n) > load32(s + kStreamEntrySize))
        store32(n, (load32(s + kStreamEntrySize) - load32(s + kStreamPosition)) / arg32(1) * arg32(1));
    if (load32(n) == 0) return guest::answer(0);
    guest::call_own_slot(*this, kFnSeek, entry,
                         {s, load32(load32(s + kStreamEntry) + kDirOffset) + load32(s + kStreamPosition), 0});
    store32(got, guest::call_cdecl(*this, gva::TableReadBytes, entry, {arg32(3), arg32(0), load32(n)}));
    store32(arg32(3) + kStreamPosition, load32(arg32(3) + kStreamPosition) + load32(got));
    guest::answer(load32(got) / arg32(1));
}

// ArchiveStreamSeek(stream, offset, origin): 0 for a position inside the entry (the end flag
// tells whether it is the end), -1 for one outside it, which is kept until the next seek, and
// -1 with nothing changed for an unknown origin.
GUEST_FUNCTION(ArchiveStreamSeek, 0x07D810) {
    frame_enter();
    const GuestVa s = arg32(0);
    switch (arg32(2)) {
        case 0: store32(s + kStreamPosition, arg32(1)); break;
        case 1: store32(s + kStreamPosition, load32(s + kStreamPosition) + arg32(1)); break;
        case 2: store32(s + kStreamPosition, load32(s + kStreamEntrySize) - arg32(1)); break;
        default: return guest::answer(kFailed);
    }
    if (load_s32(s + kStreamPosition) < 0 || load32(s + kStreamPosition) > load32(s + kStreamEntrySize))
        return guest::answer(kFailed);
    if (load32(s + kStreamPosition) == load32(s + kStreamEntrySize))
        store32(s + kFileFlags, load32(s + kFileFlags) | kFileAtEnd);
    else
        store32(s + kFileFlags, load32(s + kFileFlags) & ~kFileAtEnd);
    guest::answer(0);
}

// ArchiveStreamTell(stream): the position within the entry.
GUEST_FUNCTION(ArchiveStreamTell, 0x07D8CA) {
    frame_enter();
    guest::answer(load32(arg32(0) + kStreamPosition));
}

// ArchiveStreamGets(buffer, n, stream): up to n bytes, cut before the first newline (the
// stream then stands just after it); the buffer, which holds n + 1 bytes, or 0 when nothing
// was read.
GUEST_FUNCTION(ArchiveStreamGets, 0x07D8D8) {
    frame_enter(8);
    const GuestVa got = cpu.ebp - 4, i = cpu.ebp - 8;
    const GuestVa entry = gva::ArchiveStreamGets;
    store32(got, guest::call_cdecl(*this, gva::ArchiveStreamRead, entry, {arg32(0), 1, arg32(1), arg32(2)}));
    if (load32(got) == 0) return guest::answer(0);
    for (store32(i, 0); load32(i) < load32(got); store32(i, load32(i) + 1)) {
        if (load8(arg32(0) + load32(i)) == kNewline) {
            guest::call_cdecl(*this, gva::ArchiveStreamSeek, entry, {arg32(2), load32(i) + 1 - load32(got), 1});
            break;
        }
    }
    store8(arg32(0) + load32(i), 0);
    guest::answer(arg32(0));
}

// ArchiveStreamHasData(stream): -1 while the position is below the entry size, else 0.
GUEST_FUNCTION(ArchiveStreamHasData, 0x07D964) {
    frame_enter();
    guest::answer(load32(arg32(0) + kStreamPosition) < load32(arg32(0) + kStreamEntrySize) ? kFailed : 0);
}

// ArchiveEntrySize(path): the size of the entry the path names, 0 when no open archive holds
// it.
GUEST_FUNCTION(ArchiveEntrySize, 0x07D97E) {
    frame_enter(8);
    const GuestVa s = cpu.ebp - 4, size = cpu.ebp - 8;
    const GuestVa entry = gva::ArchiveEntrySize;
    store32(s, guest::call_cdecl(*this, gva::ArchiveStreamOpen, entry, {arg32(0), kEntrySizeMode}));
    store32(size, 0);
    if (load32(s) != 0) {
        store32(size, load32(load32(s) + kStreamEntrySize));
        guest::call_cdecl(*this, gva::FreeArchiveStream, entry, {load32(s)});
    }
    guest::answer(load32(size));
}

// ArchiveStreamOpenEntry(archive, name): a stream over the first entry of that name (letter
// case ignored, not normalised), or 0. The copied data file keeps its name area, size word and
// direct-read bit.
GUEST_FUNCTION(ArchiveStreamOpenEntry, 0x07DABB) {
    frame_enter(8);
    const GuestVa i = cpu.ebp - 4, s = cpu.ebp - 8;
    const GuestVa entry = gva::ArchiveStreamOpenEntry;
    for (store32(i, 0);; store32(i, load32(i) + 1)) {
        if (load32(i) >= load32(arg32(0) + kArcCount)) return guest::answer(0);
        const GuestVa name = load32(load32(arg32(0) + kArcBlock) + load32(i) * kDirEntryBytes + kDirName);
        if (guest::call_cdecl(*this, gva::CrtStricmp, entry, {name, arg32(1)}) == 0) break;
    }
    store32(s, guest::call_cdecl(*this, gva::TakeArchiveStream, entry));
    if (load32(s) == 0) return guest::answer(0);
    const GuestVa dir_entry = guest::call_cdecl(*this, gva::GetArchiveEntry, entry, {arg32(0), load32(i)});
    if (dir_entry == 0) {
        guest::call_cdecl(*this, gva::FreeArchiveStream, entry, {load32(s)});
        return guest::answer(0);
    }
    guest::fill_stream(*this, load32(s), arg32(0), dir_entry, entry);
    store32(load32(s) + kFileFlags, load32(load32(s) + kFileFlags) | kFileIsStream);
    guest::trace_open(*this, load32(s), kTraceSeparatorEntry, entry);
    guest::answer(load32(s));
}

// QueueArchiveStreamRead(buffer, size, count, stream, priority, callback, argument): a read
// request of the loader over the stream's data-file copy, from the entry's position; the
// position moves by the whole request at once. The loader stops at the entry's end.
GUEST_FUNCTION(QueueArchiveStreamRead, 0x07DC84) {
    frame_enter();
    const GuestVa s = arg32(3);
    store32(s + kFilePosition, load32(load32(s + kStreamEntry) + kDirOffset) + load32(s + kStreamPosition));
    store32(s + kStreamPosition, load32(s + kStreamPosition) + arg32(1) * arg32(2));
    guest::call_own_slot(*this, kFnQueueRead, gva::QueueArchiveStreamRead,
                         {arg32(0), arg32(1), arg32(2), arg32(3), arg32(4), arg32(5), arg32(6)});
    frame_leave();
    ret();
}

namespace guest {
namespace {
// A request of the kind, finished at once with result, queued with the priority for the pump
// to complete; 0 without a current group or a free request.
template <typename Fill>
void queue_finished(Routine& rt, GuestVa entry, uint32_t kind, uint32_t priority, Fill fill) {
    frame_enter(4);
    const GuestVa r = cpu.ebp - 4;
    if (load32(kCurrentGroup) == 0) return answer(0);
    store32(r, call_cdecl(rt, gva::TakeRequest, entry));
    if (load32(r) == 0) return answer(0);
    fill(load32(r));
    store32(load32(r) + kReqKind, kind);
    store32(load32(r) + kReqState, kStateFinished);
    call_cdecl(rt, gva::QueueRequest, entry, {load32(r), priority});
    answer(load32(r));
}
}  // namespace
}  // namespace guest

// QueueArchiveStreamSeek(stream, offset, origin, priority, callback, argument): the seek done at
// once, its result in a finished seek request.
GUEST_FUNCTION(QueueArchiveStreamSeek, 0x07DCE2) {
    guest::queue_finished(*this, gva::QueueArchiveStreamSeek, kKindSeek, stack_arg32(3), [this](GuestVa r) {
        store32(r + kReqFile, arg32(0));
        store32(r + kReqArgA,
                guest::call_cdecl(*this, gva::ArchiveStreamSeek, gva::QueueArchiveStreamSeek, {arg32(0), arg32(1), arg32(2)}));
        store32(r + kReqCallback, arg32(4));
        store32(r + kReqCallbackArg, arg32(5));
    });
}

// QueueArchiveStreamOpen(path, mode): the stream opened at once, kept in the argument word of a
// finished open request without a callback.
GUEST_FUNCTION(QueueArchiveStreamOpen, 0x07DC22) {
    guest::queue_finished(*this, gva::QueueArchiveStreamOpen, kKindOpen, kDefaultPriority, [this](GuestVa r) {
        store32(r + kReqArgA, guest::call_cdecl(*this, gva::ArchiveStreamOpen, gva::QueueArchiveStreamOpen, {arg32(0), arg32(1)}));
    });
}
