#pragma once
// The title's movie player: the byte readers and the sound byte ring, the AVI reader, named once
// for the movie code and its tests.
#include "host/core/translated.h"

// Little-endian readers of unaligned bytes (cdecl) and the byte ring (this in ecx, callee pops).
GUEST_EXTERN(ReadU32LE, 0x0823D0)  // (address) -> value; also at 0x0823FE
GUEST_EXTERN(ReadU16LE, 0x08242C)  // (address) -> value in ax
GUEST_EXTERN(ByteRingInit, 0x084950)
GUEST_EXTERN(ByteRingDestruct, 0x084985)
GUEST_EXTERN(ByteRingAllocate, 0x0849A6)  // (size)
GUEST_EXTERN(ByteRingUsed, 0x084A09)
GUEST_EXTERN(ByteRingFree, 0x084A44)
GUEST_EXTERN(ByteRingWrite, 0x084A64)  // (source, count) -> 1 written, 0 refused
GUEST_EXTERN(ByteRingRead, 0x084B26)   // (destination, count, consume) -> 1 read, 0 refused

// The AVI reader: the header parse on the player (this = the player) and the stream reader
// embedded in it (this = the reader; records in ecx for AviRecordNext).
GUEST_EXTERN(ReadAviHeader, 0x085591)  // (4,096-byte header) -> 1 accepted, 0 refused
GUEST_EXTERN(AviReaderSetFrameCount, 0x086550)  // (total pictures)
GUEST_EXTERN(AviReaderPollRead, 0x086570)       // -> 1 when no read is outstanding
GUEST_EXTERN(AviReaderWaitRead, 0x0865E5)
GUEST_EXTERN(AviReaderConstruct, 0x08660F)
GUEST_EXTERN(AviReaderDestruct, 0x0866B8)
GUEST_EXTERN(AviReaderReset, 0x086705)      // (wait)
GUEST_EXTERN(AviReaderLastRecord, 0x0867D8)
GUEST_EXTERN(AviReaderInit, 0x086810)       // (buffer size, has sound) -> 1 when the buffer exists
GUEST_EXTERN(AviReaderStart, 0x086928)      // (file, movie list offset)
GUEST_EXTERN(AviReaderFreeSpace, 0x086A7D)  // -> signed bytes the next read may fill
GUEST_EXTERN(ReadAviChunks, 0x086AD4)       // (file, most bytes to request)
GUEST_EXTERN(AviReaderNextRecord, 0x086F64)
GUEST_EXTERN(AviReaderAudioAvailable, 0x086FBC)
GUEST_EXTERN(AviReaderReadAudio, 0x086FF5)  // (destination, ignored, count) -> 1 copied, 0 underrun
GUEST_EXTERN(AviReaderReleaseRecord, 0x087058)
GUEST_EXTERN(AviRecordNext, 0x0870D0)  // and fourteen more entries of the one body
GUEST_EXTERN(ByteRingIsEmpty, 0x0870E0)

// The 'MVDV' codec (this in ecx, callee pops): the object, its format negotiation and decode.
GUEST_EXTERN(MvdvCodecBaseConstruct, 0x082449)
GUEST_EXTERN(MvdvCodecBaseDestruct, 0x082513)
GUEST_EXTERN(MvdvCodecBaseDelete, 0x082720)  // (flags) -> this
GUEST_EXTERN(MvdvGetOutputFormat, 0x08303F)  // (in, out) -> 0; 56 when out is 0
GUEST_EXTERN(QueryMvdvFormat, 0x0830AE)      // (in, out) -> 0 or -2
GUEST_EXTERN(QueryMvdvDecompress, 0x0831EF)  // (record, size) -> 0 or -2
GUEST_EXTERN(MvdvDecompressBegin, 0x08334C)  // (in, out) -> 0, -1 without a work buffer
GUEST_EXTERN(MvdvBeginFromRecord, 0x083556)  // (record, size)
GUEST_EXTERN(MvdvDecompress, 0x08358A)       // (record, size); and its copy MvdvDecompressEx 0x0835E1
GUEST_EXTERN(MvdvDecompressFrame, 0x08363F)  // (flags, in, data, out, dest) -> 0 or -1
GUEST_EXTERN(MvdvDecompressEnd, 0x0845BB)
GUEST_EXTERN(MvdvPackPayload, 0x084C60)      // (source, length, destination) -> packed length
GUEST_EXTERN(MvdvUnpackPayload, 0x0851FB)    // (source, length, destination) -> unpacked length
GUEST_EXTERN(MvdvCodecConstruct, 0x087100)
GUEST_EXTERN(MvdvCodecDestruct, 0x08717A)
GUEST_EXTERN(LowestSetBit, 0x0871E9)         // (mask) -> byte
GUEST_EXTERN(CountSetBits, 0x087229)         // (mask) -> byte
GUEST_EXTERN(MvdvCodecDelete, 0x087270)      // (flags) -> this

// Colour conversion (this = the codec) and the painters of an unpacked frame.
GUEST_EXTERN(RgbToYuvInPlace, 0x08254D)      // (pixel triple)
GUEST_EXTERN(YuvToRgbInPlace, 0x08264D)      // (pixel triple)
GUEST_EXTERN(RoundComponent, 0x082750)       // cdecl (float) -> clamp-table index
GUEST_EXTERN(WritePixelPair32, 0x082FE0)     // cdecl (destination, source, count)
GUEST_EXTERN(PaintKeyFrame32, 0x083864)      // (in, data, out, dest) -> 0
GUEST_EXTERN(PaintDeltaFrame32, 0x083B57)    // (in, data, out, dest) -> 0
GUEST_EXTERN(PaintKeyFrame16, 0x083F01)      // (in, data, mode, out, dest) -> 0 or -1
GUEST_EXTERN(PaintDeltaFrame16, 0x084208)    // (in, data, mode, out, dest) -> 0 or -1
GUEST_EXTERN(CodebookToUyvy, 0x0845F2)       // (codebook, entries)
GUEST_EXTERN(CodebookToYuy2, 0x084730)       // (codebook, entries)
GUEST_EXTERN(CodebookToRgb16, 0x08486E)      // (codebook, entries)

// LZRW1-A (cdecl): (source, length, destination, address of the length written).
GUEST_EXTERN(Lzrw1aCompress, 0x084C8A)
GUEST_EXTERN(Lzrw1aDecompress, 0x085225)

// The movie's sound stream (this = the SoundStream, callee pops).
GUEST_EXTERN(SoundStreamRelease, 0x082770)
GUEST_EXTERN(SilenceValue, 0x0827C5)              // (bits per sample) -> 16-bit silence byte
GUEST_EXTERN(SoundStreamCreate, 0x082809)         // (format, ignored, total bytes, available, fill, user) -> this
GUEST_EXTERN(SoundStreamClose, 0x082ACC)
GUEST_EXTERN(SoundStreamRefill, 0x082AEF)
GUEST_EXTERN(SoundStreamStart, 0x082DBC)          // -> byte: 1 when play started
GUEST_EXTERN(SoundStreamStop, 0x082EF0)
GUEST_EXTERN(SoundStreamMute, 0x082F1A)
GUEST_EXTERN(SoundStreamIsPlaying, 0x082F49)      // -> byte
GUEST_EXTERN(SoundStreamPlayedSeconds, 0x082F89)  // -> float on the x87 stack
GUEST_EXTERN(SoundDeviceReleaseThunk, 0x082FB0)   // (device), the library's release
GUEST_EXTERN(SoundBufferSettingThunk, 0x082FC0)   // (buffer, value), the library's output setting
GUEST_EXTERN(SoundStreamDelete, 0x086520)         // (flags) -> this

// The movie player (this = the player, callee pops) and its sound callbacks (cdecl).
GUEST_EXTERN(MoviePlayerConstruct, 0x085410)
GUEST_EXTERN(MoviePlayerDestruct, 0x0854A9)
GUEST_EXTERN(MoviePlayerOpen, 0x085BDE)             // (path, format) -> byte: 1 ready
GUEST_EXTERN(MoviePlayerSetFrameRate, 0x08607F)     // (pictures a second, float)
GUEST_EXTERN(MoviePlayerAudioAvailable, 0x0860A7)   // -> bytes of sound queued
GUEST_EXTERN(MoviePlayerReadAudio, 0x0860BD)        // (destination, ignored, count) -> byte: 1 filled
GUEST_EXTERN(MoviePlayerStep, 0x0860F8)             // (seconds, float; pixels) -> byte: 1 playing
GUEST_EXTERN(MovieAudioAvailableCallback, 0x086373)  // cdecl (player)
GUEST_EXTERN(MovieAudioFillCallback, 0x086380)       // cdecl (ignored, count, destination, player)
GUEST_EXTERN(MoviePlayerClose, 0x086399)
GUEST_EXTERN(MoviePlayerGetFrame, 0x08646A)         // -> frame counter
GUEST_EXTERN(MoviePlayerBaseConstruct, 0x086480)
GUEST_EXTERN(MoviePlayerBaseDestruct, 0x0864A0)
GUEST_EXTERN(MoviePlayerBaseDelete, 0x0864C0)       // (flags) -> this
GUEST_EXTERN(MoviePlayerDelete, 0x0864F0)           // (flags) -> this

// The playback control (cdecl): open, play and close a movie, the movie quad, view and texture.
GUEST_EXTERN(MovieOpenDefault, 0x0872A0)
GUEST_EXTERN(MovieSetupQuad, 0x08733A)           // (width, height)
GUEST_EXTERN(MovieScaleQuadTexCoords, 0x087606)
GUEST_EXTERN(CreateMoviePlayer, 0x08765E)        // (display width, height): the player made once
GUEST_EXTERN(DestroyMoviePlayer, 0x0876F2)
GUEST_EXTERN(RunMoviePlayer, 0x08773B)           // (path, skip test) -> 1 played, 0 not opened
GUEST_EXTERN(MovieCreateView, 0x087BFF)          // (ignored) -> view
GUEST_EXTERN(MovieDestroyView, 0x087C92)         // (view)
GUEST_EXTERN(MovieCreateTexture, 0x087CE9)       // (width, height) -> surface
GUEST_EXTERN(MovieUnscaleQuadTexCoords, 0x087DA0)
GUEST_EXTERN(MovieDestroyTexture, 0x087E24)      // (surface)
GUEST_EXTERN(MoviePlayerFeedSound, 0x087E50)     // this = the player
GUEST_EXTERN(MoviePlayerMuteSound, 0x087E70)     // this = the player
