#pragma once
// Guest records of the movie player: the byte ring, the AVI stream reader and its records, the
// player's fields that the reader writes, the reader's globals and the fourccs it compares
// (read little-endian, so "RIFF" is 0x46464952).
#include <cstdint>

#include "host/core/guest_types.h"

namespace movie {
constexpr uint32_t fourcc(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}
inline constexpr uint32_t kRiff = fourcc("RIFF"), kAvi = fourcc("AVI "), kList = fourcc("LIST"),
                          kVids = fourcc("vids"), kAuds = fourcc("auds"), kStrf = fourcc("strf"),
                          kMovi = fourcc("movi"), kJunk = fourcc("JUNK"), kPictureDc = fourcc("00dc"),
                          kPictureDb = fourcc("00db"), kSound = fourcc("01wb");

// ByteRing (16 bytes): storage, its size, the next byte to write and to read.
inline constexpr uint32_t kRingData = 0, kRingCapacity = 4, kRingWrite = 8, kRingRead = 12;

// The player's fields that the header parse fills, and the reader inside the player.
inline constexpr uint32_t kPlayerHasSound = 0x18, kPlayerReader = 0x20, kPlayerSoundFormat = 0xB8,
                          kPlayerVideoHeader = 0xCC, kPlayerSoundHeader = 0x100, kPlayerInputFormat = 0x1B0;
// The header parse reads the first 4,096 bytes of the file.
inline constexpr uint32_t kAviHeaderBytes = 4096;

// AviStreamReader (92 bytes). Buffer and auxiliary buffer are 32-byte-aligned addresses inside
// their allocations. Fill is the end of the file data in the buffer, consume the start of the
// oldest record in use; pending the size of the read in flight or just finished. The word at
// +0x20 is 1 while the first read, made straight into the buffer, waits to be accounted.
inline constexpr uint32_t kReaderBuffer = 0x00, kReaderBufferAlloc = 0x04, kReaderAux = 0x08,
                          kReaderAuxAlloc = 0x0C, kReaderFill = 0x10, kReaderConsume = 0x14, kReaderSize = 0x18,
                          kReaderPending = 0x1C, kReaderDirectRead = 0x20, kReaderSpare = 0x24,
                          kReaderPosition = 0x28, kReaderFileSize = 0x2C, kReaderTotalPictures = 0x30,
                          kReaderPictures = 0x34, kReaderSoundBytes = 0x38, kReaderRing = 0x3C,
                          kReaderSoundStarted = 0x4C, kReaderHead = 0x50, kReaderRecords = 0x54, kReaderFree = 0x58;
inline constexpr uint32_t kReaderBytes = 92;
// The auxiliary buffer takes every read after the first; the sound ring holds 256 KB.
inline constexpr uint32_t kAuxBytes = 0x10000, kSoundRingBytes = 0x40000;

// AviRecord (40 bytes): one element of the movie list, kept in the buffer until released.
inline constexpr uint32_t kRecordNext = 0x00, kRecordLength = 0x04, kRecordStart = 0x08,
                          kRecordPictureNumber = 0x0C, kRecordPictureSize = 0x10, kRecordSoundSize = 0x14,
                          kRecordJunkSize = 0x18, kRecordSoundPosition = 0x1C, kRecordPictureData = 0x20,
                          kRecordSoundData = 0x24;
inline constexpr uint32_t kRecordBytes = 40, kRecordCount = 256;

// The reader's outstanding asynchronous read (0 when none) and its file-function table.
inline constexpr GuestVa kReaderRequest = 0x33E188, kReaderFuncs = 0x33E190;
}  // namespace movie
