// The movie player: one AVI movie opened through the movie's file-function table, its header
// parsed, the 'MVDV' codec begun for top-down pictures of the display's format, the movie list
// streamed by the embedded reader, the sound track played by a SoundStream whose bytes played
// are the clock (the frame clock of the steps' times without one), and each picture decoded when
// it is due, at most one a step.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/loader_names.h"
#include "title/files/table_calls.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
constexpr uint32_t kOneSixtieth = 0x3C888889;  // 1/60 as a float
constexpr uint32_t kHeaderLocal = kAviHeaderBytes;
}  // namespace

namespace guest {
namespace {
// The sound stream stopped and deleted (freed), the field cleared.
void drop_sound_stream(Routine& rt, GuestVa player, GuestVa self) {
    const GuestVa stream = load32(player + kPlayerSoundStream);
    call_thiscall(rt, gva::SoundStreamStop, stream, self);
    call_thiscall(rt, gva::SoundStreamDelete, stream, self, {1});
    store32(player + kPlayerSoundStream, 0);
}
void close_file(Routine& rt, GuestVa player, GuestVa self) {
    call_slot(rt, kPlayerFuncs, loader::kFnClose, self, {load32(player + kPlayerFile)});
}
}  // namespace
}  // namespace guest

// MoviePlayerConstruct(): the base part, the player's vtable, the reader and the codec; no file,
// sound stream or extra block; the movie's file-function table filled. This.
GUEST_FUNCTION(MoviePlayerConstruct, 0x085410) {
    constexpr GuestVa self = gva::MoviePlayerConstruct;
    const GuestVa player = cpu.ecx;
    call_thiscall(*this, gva::MoviePlayerBaseConstruct, player, self);
    store32(player + kPlayerVtable, kPlayerVtableAddress);
    call_thiscall(*this, gva::AviReaderConstruct, player + kPlayerReader, self);
    call_thiscall(*this, gva::MvdvCodecConstruct, player + kPlayerCodec, self);
    store32(player + kPlayerFile, 0);
    store32(player + kPlayerSoundStream, 0);
    store32(player + kPlayerExtraBlock, 0);
    call_cdecl(*this, gva::FillFileFuncTable, self, {1, kPlayerFuncs});
    cpu.eax = player;
    ret();
}

// MoviePlayerDestruct(): the file closed, the sound stream and extra block freed, then the codec,
// the reader and the base part destroyed.
GUEST_FUNCTION(MoviePlayerDestruct, 0x0854A9) {
    constexpr GuestVa self = gva::MoviePlayerDestruct;
    const GuestVa player = cpu.ecx;
    store32(player + kPlayerVtable, kPlayerVtableAddress);
    if (load32(player + kPlayerFile) != 0) guest::close_file(*this, player, self);
    if (load32(player + kPlayerSoundStream) != 0) {
        call_thiscall(*this, gva::SoundStreamStop, load32(player + kPlayerSoundStream), self);
        call_thiscall(*this, gva::SoundStreamDelete, load32(player + kPlayerSoundStream), self, {1});
    }
    if (load32(player + kPlayerExtraBlock) != 0)
        call_cdecl(*this, gva::CrtOperatorDelete, self, {load32(player + kPlayerExtraBlock)});
    call_thiscall(*this, gva::MvdvCodecDestruct, player + kPlayerCodec, self);
    call_thiscall(*this, gva::AviReaderDestruct, player + kPlayerReader, self);
    call_thiscall(*this, gva::MoviePlayerBaseDestruct, player, self);
    ret();
}

// MoviePlayerOpen(path, format): the movie opened and set up for pictures of format 0 (24 bits)
// or 3 (16-bit 5-6-5), top-down. 1 ready; 0 when the file cannot be opened, its header is
// refused or the codec refuses its formats.
GUEST_FUNCTION(MoviePlayerOpen, 0x085BDE) {
    constexpr GuestVa self = gva::MoviePlayerOpen;
    frame_enter(kHeaderLocal + 8);
    const GuestVa player = cpu.ecx, header = cpu.ebp - kHeaderLocal, value = header - 8;
    const GuestVa codec = player + kPlayerCodec, reader = player + kPlayerReader, out = player + kPlayerOutputFormat;
    auto answer = [&](uint32_t v) {
        cpu.eax = v;
        frame_leave();
        ret(8);
    };
    storef32(player + kPlayerTime, 0.0f);
    store32(player + kPlayerFrameCounter, 0);
    if (load32(player + kPlayerFile) != 0) {
        guest::close_file(*this, player, self);
        store32(player + kPlayerFile, 0);
    }
    if (load32(player + kPlayerSoundStream) != 0) guest::drop_sound_stream(*this, player, self);
    store32(player + kPlayerFile, call_slot(*this, kPlayerFuncs, loader::kFnOpen, self, {arg32(0), kOpenMode}));
    if (load32(player + kPlayerFile) == 0) return answer(0);
    call_slot(*this, kPlayerFuncs, loader::kFnRead, self, {header, 1, kAviHeaderBytes, load32(player + kPlayerFile)});
    if ((call_thiscall(*this, gva::ReadAviHeader, player, self, {header}) & 0xFF) == 0) return answer(0);

    // frame rate = rate / scale (unsigned), frame duration = 1 / frame rate
    store32(value + 4, 0);
    store32(value, load32(player + kPlayerVideoRate));
    fild64(value);
    store32(value, load32(player + kPlayerVideoScale));
    fild64(value);
    fdivp(1);
    fstp_f32(player + kPlayerFrameRate);
    fld(K(kOne));
    fdiv(loadf32(player + kPlayerFrameRate));
    fstp_f32(player + kPlayerFrameDuration);

    uint32_t list = kListOffsetDefault;
    for (uint32_t offset = 0; offset < kAviHeaderBytes; offset += 4) {
        if (load32(header + offset) == kMovi) {
            list = offset + 4;
            break;
        }
    }
    store32(player + kPlayerListOffset, list);
    call_slot(*this, kPlayerFuncs, loader::kFnSeek, self, {load32(player + kPlayerFile), load32(player + kPlayerListOffset), 0});

    call_thiscall(*this, gva::MvdvGetOutputFormat, codec, self, {player + kPlayerInputFormat, out});
    const uint32_t format = arg32(1);
    store32(out + kBmpCompression, format);
    const uint32_t pixels = load32(out + kBmpWidth) * load32(out + kBmpHeight);
    if (format == kOutput24) {
        store16(out + kBmpBitCount, 24);
        store32(out + kBmpRedMask, 0xFF000000u);
        store32(out + kBmpGreenMask, 0x00FF0000u);
        store32(out + kBmpBlueMask, 0x0000FF00u);
        store32(out + kBmpSizeImage, pixels * 3);
    } else if (format == kOutput565) {
        store16(out + kBmpBitCount, 16);
        store32(out + kBmpCompression, kBiBitfields);
        store32(out + kBmpRedMask, 0xF800);
        store32(out + kBmpGreenMask, 0x07E0);
        store32(out + kBmpBlueMask, 0x001F);
        store32(out + kBmpSizeImage, pixels * 2);
    }
    store32(out + kBmpHeight, static_cast<uint32_t>(-load_s32(out + kBmpHeight)));
    const GuestVa record = player + kPlayerRecord;
    store32(record + kIcInputFormat, player + kPlayerInputFormat);
    store32(record + kIcOutputFormat, out);
    if (call_thiscall(*this, gva::QueryMvdvDecompress, codec, self, {record, 0}) != 0) return answer(0);
    call_thiscall_indirect(*this, load32(load32(codec + kCodecVtable) + kCodecSlotBeginRecord), codec, self, {record, 0});

    call_thiscall(*this, gva::AviReaderInit, reader, self, {kMovieBufferBytes, load8(player + kPlayerHasSound)});
    call_thiscall(*this, gva::AviReaderStart, reader, self, {load32(player + kPlayerFile), load32(player + kPlayerListOffset)});
    store32(reader + kReaderTotalPictures, load32(player + kPlayerVideoLength));
    store8(player + kPlayerFirstStep, 1);
    store8(player + kPlayerEnded, 0);
    store8(kSkipTime, 0);
    answer(1);
}

// MoviePlayerSetFrameRate(pictures a second): the rate and the duration of a picture.
GUEST_FUNCTION(MoviePlayerSetFrameRate, 0x08607F) {
    const GuestVa player = cpu.ecx;
    fld_f32(cpu.esp + 4);
    fstp_f32(player + kPlayerFrameRate);
    fld(K(kOne));
    fdiv(loadf32(cpu.esp + 4));
    fstp_f32(player + kPlayerFrameDuration);
    ret(4);
}

// MoviePlayerAudioAvailable(): the sound bytes the reader has queued.
GUEST_FUNCTION(MoviePlayerAudioAvailable, 0x0860A7) {
    call_thiscall(*this, gva::AviReaderAudioAvailable, cpu.ecx + kPlayerReader, gva::MoviePlayerAudioAvailable);
    ret();
}

// MoviePlayerReadAudio(destination, ignored, count): the reader's sound bytes; a short queue (the
// bytes zero-filled) ends the movie. 1 filled.
GUEST_FUNCTION(MoviePlayerReadAudio, 0x0860BD) {
    const GuestVa player = cpu.ecx;
    const uint32_t got = call_thiscall(*this, gva::AviReaderReadAudio, player + kPlayerReader, gva::MoviePlayerReadAudio,
                                       {stack_arg32(0), stack_arg32(1), stack_arg32(2)});
    if ((got & 0xFF) == 0) store8(player + kPlayerEnded, 1);
    cpu.eax = got;
    ret(12);
}

// MoviePlayerStep(seconds, pixels): the reader's step, the clock moved on (the sound stream's
// played time while it plays), and the next picture taken when it is due and decoded into the
// pixels (none for 0). 1 while the movie plays; 0 once it has ended or no file is open.
GUEST_FUNCTION(MoviePlayerStep, 0x0860F8) {
    constexpr GuestVa self = gva::MoviePlayerStep;
    const GuestVa player = cpu.ecx, dt = cpu.esp + 4;
    const GuestVa reader = player + kPlayerReader, codec = player + kPlayerCodec;
    auto answer = [&](uint32_t v) {
        cpu.eax = v;
        ret(8);
    };
    if (load32(player + kPlayerFile) == 0 || load8(player + kPlayerEnded) != 0) return answer(0);
    if (load8(kSkipTime) != 0) {
        storef32(dt, 0.0f);
        store8(kSkipTime, 0);
    }
    fld_f32(dt);
    if (fcomp(K(kLongStep)) & kAbove) store32(dt, kOneSixtieth);
    call_thiscall(*this, gva::ReadAviChunks, reader, self, {load32(player + kPlayerFile), kMovieReadBytes});
    if (load8(player + kPlayerFirstStep) != 0) {
        if (load8(player + kPlayerHasSound) != 0) {
            const GuestVa stream = call_cdecl(*this, gva::CrtOperatorNew, self, {kSoundStreamBytes});
            if (stream != 0) {
                store32(player + kPlayerSoundStream,
                        call_thiscall(*this, gva::SoundStreamCreate, stream, self,
                                      {player + kPlayerSoundFormat, load32(player + kPlayerExtraBlock),
                                       load32(player + kPlayerSoundLength) * load32(player + kPlayerSoundScale),
                                       gva::MovieAudioAvailableCallback, gva::MovieAudioFillCallback, player}));
                call_thiscall(*this, gva::SoundStreamStart, load32(player + kPlayerSoundStream), self);
            }
        }
        store8(player + kPlayerFirstStep, 0);
    } else {
        fld_f32(player + kPlayerTime);
        fadd(loadf32(dt));
        fstp_f32(player + kPlayerTime);
    }
    const GuestVa stream = load32(player + kPlayerSoundStream);
    if (stream != 0 && (call_thiscall(*this, gva::SoundStreamIsPlaying, stream, self) & 0xFF) != 0) {
        call_thiscall(*this, gva::SoundStreamPlayedSeconds, stream, self);
        fstp_f32(player + kPlayerTime);
    }
    fld_f32(player + kPlayerTime);
    fdiv(loadf32(player + kPlayerFrameDuration));
    call(gva::CrtFloatToInt, self);  // truncated toward zero
    const uint32_t due = cpu.eax;
    if (load32(player + kPlayerFrameCounter) >= due) return answer(1);
    store32(player + kPlayerFrameCounter, load32(player + kPlayerFrameCounter) + 1);
    GuestVa record = call_thiscall(*this, gva::AviReaderNextRecord, reader, self);
    while (record != 0 && load32(record + kRecordPictureData) == 0) {
        call_thiscall(*this, gva::AviReaderReleaseRecord, reader, self);
        record = call_thiscall(*this, gva::AviReaderNextRecord, reader, self);
    }
    if (record != 0) {
        const GuestVa pixels = stack_arg32(1);
        if (pixels != 0) {
            store32(player + kPlayerInputFormat + kBmpSizeImage, load32(record + kRecordPictureSize));
            store32(player + kPlayerRecord + kIcInput, load32(record + kRecordPictureData));
            store32(player + kPlayerRecord + kIcOutput, pixels);
            call_thiscall_indirect(*this, load32(load32(codec + kCodecVtable) + kCodecSlotDecompress), codec, self,
                                   {player + kPlayerRecord, 0});
        }
        call_thiscall(*this, gva::AviReaderReleaseRecord, reader, self);
        return answer(1);
    }
    if (load32(player + kPlayerFrameCounter) < load32(player + kPlayerVideoLength)) {
        store32(player + kPlayerFrameCounter, load32(player + kPlayerFrameCounter) - 1);  // not arrived yet
        return answer(1);
    }
    answer(0);
}

// MovieAudioAvailableCallback(player) and MovieAudioFillCallback(ignored, count, destination,
// player): the sound stream's two callbacks, served by the player.
GUEST_FUNCTION(MovieAudioAvailableCallback, 0x086373) {
    call_thiscall(*this, gva::MoviePlayerAudioAvailable, stack_arg32(0), gva::MovieAudioAvailableCallback);
    ret();
}
GUEST_FUNCTION(MovieAudioFillCallback, 0x086380) {
    call_thiscall(*this, gva::MoviePlayerReadAudio, stack_arg32(3), gva::MovieAudioFillCallback,
                  {stack_arg32(2), stack_arg32(0), stack_arg32(1)});
    ret();
}

// MoviePlayerClose(): the sound stream and extra block freed, the codec ended, the reader reset
// (waiting for its read when a file is open) and the file closed.
GUEST_FUNCTION(MoviePlayerClose, 0x086399) {
    constexpr GuestVa self = gva::MoviePlayerClose;
    const GuestVa player = cpu.ecx, codec = player + kPlayerCodec;
    if (load32(player + kPlayerSoundStream) != 0) guest::drop_sound_stream(*this, player, self);
    if (load32(player + kPlayerExtraBlock) != 0) {
        call_cdecl(*this, gva::CrtOperatorDelete, self, {load32(player + kPlayerExtraBlock)});
        store32(player + kPlayerExtraBlock, 0);
    }
    call_thiscall_indirect(*this, load32(load32(codec + kCodecVtable) + kCodecSlotEnd), codec, self);
    call_thiscall(*this, gva::AviReaderReset, player + kPlayerReader, self, {load32(player + kPlayerFile)});
    if (load32(player + kPlayerFile) != 0) guest::close_file(*this, player, self);
    store32(player + kPlayerFile, 0);
    ret();
}

// MoviePlayerGetFrame(): the pictures taken so far.
GUEST_FUNCTION(MoviePlayerGetFrame, 0x08646A) {
    cpu.eax = load32(cpu.ecx + kPlayerFrameCounter);
    ret();
}

// The base part: its vtable on construction and destruction; the deleting destructors free the
// object when bit 0 of their flags is set. This.
GUEST_FUNCTION(MoviePlayerBaseConstruct, 0x086480) {
    store32(cpu.ecx + kPlayerVtable, kPlayerBaseVtable);
    cpu.eax = cpu.ecx;
    ret();
}
GUEST_FUNCTION(MoviePlayerBaseDestruct, 0x0864A0) {
    store32(cpu.ecx + kPlayerVtable, kPlayerBaseVtable);
    ret();
}
GUEST_FUNCTION(MoviePlayerBaseDelete, 0x0864C0) {
    const GuestVa player = cpu.ecx;
    call_thiscall(*this, gva::MoviePlayerBaseDestruct, player, gva::MoviePlayerBaseDelete);
    if ((stack_arg32(0) & 1) != 0) call_cdecl(*this, gva::CrtOperatorDelete, gva::MoviePlayerBaseDelete, {player});
    cpu.eax = player;
    ret(4);
}
GUEST_FUNCTION(MoviePlayerDelete, 0x0864F0) {
    const GuestVa player = cpu.ecx;
    call_thiscall(*this, gva::MoviePlayerDestruct, player, gva::MoviePlayerDelete);
    if ((stack_arg32(0) & 1) != 0) call_cdecl(*this, gva::CrtOperatorDelete, gva::MoviePlayerDelete, {player});
    cpu.eax = player;
    ret(4);
}
