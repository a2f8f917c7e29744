// The engine's file functions over the title's file-request loader: twenty open-file records
// whose addresses are the file handles, stream wrappers that turn the loader's blocking answers
// into the C stdio conventions, and the eleven functions the engine's file table holds from
// graphics start-up on. Every call blocks in the loader's front door until its request is done.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/files/loader_names.h"
#include "title/files/table_calls.h"
#include "title/flow/file_names.h"

using namespace titlefiles;

namespace guest {
namespace {
constexpr uint32_t kInvalidFile = 0xFFFFFFFFu;
constexpr uint32_t kLoaderNoRequest = 0xFFFFFFFFu;

// File argument n when TitleFileValid accepts it, else 0.
uint32_t valid_file_arg(Routine& rt, unsigned n, GuestVa entry) { return call_cdecl(rt, gva::TitleFileValid, entry, {arg32(n)}); }
uint32_t valid_file(Routine& rt, GuestVa entry) { return valid_file_arg(rt, 0, entry); }

// The stream handle a handle reference points to.
uint32_t handle_at(unsigned n) { return load32(arg32(n)); }
}  // namespace
}  // namespace guest

// () -> the first free record, taken; 0 when all twenty are in use.
GUEST_FUNCTION(TitleFileTake, 0x0751B5) {
    cpu.eax = 0;
    for (uint32_t i = 0; i < kFileCount; ++i) {
        const GuestVa record = kFileTable + i * kFileBytes;
        if (load32(record + kFileInUse) == 0) {
            store32(record + kFileInUse, 1);
            cpu.eax = record;
            break;
        }
    }
    ret();
}

// (file): frees the record when it is one of the twenty.
GUEST_FUNCTION(TitleFileRelease, 0x075212) {
    frame_enter();
    if (valid_file(*this, gva::TitleFileRelease) != 0) store32(arg32(0) + kFileInUse, 0);
    frame_leave();
    ret();
}

// (file) -> file when it is the address of one of the twenty records, else 0. The in-use word
// is not looked at.
GUEST_FUNCTION(TitleFileValid, 0x075230) {
    const GuestVa file = stack_arg32(0);
    cpu.eax = 0;
    for (uint32_t i = 0; i < kFileCount; ++i)
        if (file == kFileTable + i * kFileBytes) cpu.eax = file;
    ret();
}

// (name, mode, handleRef) -> handleRef when the loader opened the file (its handle stored
// there), else 0.
GUEST_FUNCTION(LoaderOpenStream, 0x074CF1) {
    frame_enter();
    store32(arg32(2), call_cdecl(*this, gva::LoaderOpen, gva::LoaderOpenStream, {arg32(0), arg32(1)}));
    answer(load32(arg32(2)) != 0 ? arg32(2) : 0);
}

// (handleRef) -> 0 when the loader closed the stream, 1 when no close request could be made.
GUEST_FUNCTION(LoaderCloseStream, 0x074D17) {
    frame_enter();
    answer(call_cdecl(*this, gva::LoaderClose, gva::LoaderCloseStream, {handle_at(0)}) != 0 ? 0 : 1);
}

// (buffer, size, count, handleRef) -> whole items read, -1 when no request could be made.
GUEST_FUNCTION(LoaderReadStream, 0x074D2F) {
    frame_enter();
    answer(call_cdecl(*this, gva::LoaderRead, gva::LoaderReadStream, {arg32(0), arg32(1), arg32(2), handle_at(3)}));
}

// (buffer, size, handleRef) -> buffer, or 0 when nothing was read.
GUEST_FUNCTION(LoaderReadLineStream, 0x074D55) {
    frame_enter();
    answer(call_cdecl(*this, gva::LoaderReadLine, gva::LoaderReadLineStream, {arg32(0), arg32(1), handle_at(2)}));
}

// (handleRef) -> 1 at or past the end, 0 before it, -1 when no request could be made.
GUEST_FUNCTION(LoaderEofStream, 0x074D7A) {
    frame_enter();
    answer(call_cdecl(*this, gva::LoaderAtEnd, gva::LoaderEofStream, {handle_at(0)}));
}

// (handleRef, offset, origin) -> 0 when the seek succeeded, else 1. An origin other than the
// start, the position or the end is refused, and so is a seek no request could be made for:
// the loader's -1 would otherwise read as a seek that took place.
GUEST_FUNCTION(LoaderSeekStream, 0x074D8D) {
    frame_enter();
    if (arg32(2) > 2) return answer(1);
    const uint32_t r = call_cdecl(*this, gva::LoaderSeek, gva::LoaderSeekStream, {handle_at(0), arg32(1), arg32(2)});
    answer(r != 0 && r != kLoaderNoRequest ? 0 : 1);
}

// (handleRef) -> the stream position.
GUEST_FUNCTION(LoaderTellStream, 0x074DEF) {
    frame_enter();
    answer(call_cdecl(*this, gva::LoaderTell, gva::LoaderTellStream, {handle_at(0)}));
}

// (name) -> the loader's answer about the name, -1 when no request could be made.
GUEST_FUNCTION(LoaderNameQuery, 0x074CE0) {
    frame_enter();
    answer(call_cdecl(*this, gva::LoaderExists, gva::LoaderNameQuery, {arg32(0)}));
}

// (name) -> 1 when the file opens (it is closed again at once), else 0.
GUEST_FUNCTION(TitleFileExists, 0x075126) {
    frame_enter();
    const uint32_t file = call_cdecl(*this, gva::TitleFileOpen, gva::TitleFileExists, {arg32(0), kExistsMode});
    if (file == 0) return answer(0);
    call_cdecl(*this, gva::TitleFileClose, gva::TitleFileExists, {file});
    answer(1);
}

// (name, mode) -> a record holding the opened stream, or 0 (no record free, or the open failed
// and the record was given back).
GUEST_FUNCTION(TitleFileOpen, 0x075167) {
    frame_enter();
    const uint32_t file = call_cdecl(*this, gva::TitleFileTake, gva::TitleFileOpen);
    if (file == 0) return answer(0);
    if (call_cdecl(*this, gva::LoaderOpenStream, gva::TitleFileOpen, {arg32(0), arg32(1), file + kFileHandle}) == 0) {
        call_cdecl(*this, gva::TitleFileRelease, gva::TitleFileOpen, {file});
        return answer(0);
    }
    answer(file);
}

// (file) -> 0 closed, 1 no close request could be made; the record is freed either way. -1 for
// an invalid file.
GUEST_FUNCTION(TitleFileClose, 0x075272) {
    frame_enter();
    if (valid_file(*this, gva::TitleFileClose) == 0) return answer(kInvalidFile);
    const uint32_t result = call_cdecl(*this, gva::LoaderCloseStream, gva::TitleFileClose, {arg32(0) + kFileHandle});
    call_cdecl(*this, gva::TitleFileRelease, gva::TitleFileClose, {arg32(0)});
    answer(result);
}

// (buffer, size, count, file) -> whole items read; 0 for an invalid file. Items of 0 bytes are
// answered 0 without a request: the loader counts items by dividing by the size.
GUEST_FUNCTION(TitleFileRead, 0x0752C0) {
    frame_enter();
    if (valid_file_arg(*this, 3, gva::TitleFileRead) == 0 || arg32(1) == 0) return answer(0);
    answer(call_cdecl(*this, gva::LoaderReadStream, gva::TitleFileRead, {arg32(0), arg32(1), arg32(2), arg32(3) + kFileHandle}));
}

// (buffer, size, count, file) -> 0: nothing is written through the loader.
GUEST_FUNCTION(TitleFileWrite, 0x07530E) {
    frame_enter();
    valid_file_arg(*this, 3, gva::TitleFileWrite);
    answer(0);
}

// (buffer, size, file) -> buffer, or 0 when nothing was read or the file is invalid.
GUEST_FUNCTION(TitleFileGets, 0x07535C) {
    frame_enter();
    if (valid_file_arg(*this, 2, gva::TitleFileGets) == 0) return answer(0);
    answer(call_cdecl(*this, gva::LoaderReadLineStream, gva::TitleFileGets, {arg32(0), arg32(1), arg32(2) + kFileHandle}));
}

// (text, file) -> 1, nothing written; -1 for an invalid file.
GUEST_FUNCTION(TitleFilePuts, 0x0753A6) {
    frame_enter();
    answer(valid_file_arg(*this, 1, gva::TitleFilePuts) == 0 ? kInvalidFile : 1);
}

// (file) -> 1 at or past the end, 0 before it, -1 when no request could be made; 0 for an
// invalid file.
GUEST_FUNCTION(TitleFileEof, 0x0753EC) {
    frame_enter();
    if (valid_file(*this, gva::TitleFileEof) == 0) return answer(0);
    answer(call_cdecl(*this, gva::LoaderEofStream, gva::TitleFileEof, {arg32(0) + kFileHandle}));
}

// (file, offset, origin) -> 0 on success, 1 on failure or for an invalid file.
GUEST_FUNCTION(TitleFileSeek, 0x07542E) {
    frame_enter();
    if (valid_file(*this, gva::TitleFileSeek) == 0) return answer(1);
    answer(call_cdecl(*this, gva::LoaderSeekStream, gva::TitleFileSeek, {arg32(0) + kFileHandle, arg32(1), arg32(2)}));
}

// (file) -> 1, nothing done; -1 for an invalid file.
GUEST_FUNCTION(TitleFileFlush, 0x0754D1) {
    frame_enter();
    answer(valid_file(*this, gva::TitleFileFlush) == 0 ? kInvalidFile : 1);
}

// (file) -> the stream position; -1 for an invalid file.
GUEST_FUNCTION(TitleFileTell, 0x075513) {
    frame_enter();
    if (valid_file(*this, gva::TitleFileTell) == 0) return answer(kInvalidFile);
    answer(call_cdecl(*this, gva::LoaderTellStream, gva::TitleFileTell, {arg32(0) + kFileHandle}));
}

// (name) -> the file's length, found by a seek to its end; 0 when it does not open.
GUEST_FUNCTION(TitleFileSize, 0x075478) {
    frame_enter();
    const uint32_t file = call_cdecl(*this, gva::TitleFileOpen, gva::TitleFileSize, {arg32(0), kSizeMode});
    if (file == 0) return answer(0);
    call_cdecl(*this, gva::TitleFileSeek, gva::TitleFileSize, {file, 0, 2});
    const uint32_t length = call_cdecl(*this, gva::TitleFileTell, gva::TitleFileSize, {file});
    call_cdecl(*this, gva::TitleFileClose, gva::TitleFileSize, {file});
    answer(length);
}

// () -> 1; puts the eleven functions above into the engine's file table, slot 0 first.
GUEST_FUNCTION(InstallLoaderFileFuncs, 0x075090) {
    frame_enter();
    const GuestVa table = call_cdecl(*this, gva::EngGetFileFuncs, gva::InstallLoaderFileFuncs);
    const GuestVa funcs[11] = {gva::TitleFileExists, gva::TitleFileOpen, gva::TitleFileClose, gva::TitleFileRead,
                               gva::TitleFileWrite,  gva::TitleFileGets, gva::TitleFilePuts,  gva::TitleFileEof,
                               gva::TitleFileSeek,   gva::TitleFileFlush, gva::TitleFileTell};
    for (uint32_t i = 0; i < 11; ++i) store32(table + 4 * i, funcs[i]);
    answer(1);
}
