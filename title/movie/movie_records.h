#pragma once
// Guest records of the movie player: the byte ring, the AVI stream reader and its records, the
// player's fields that the reader writes, the reader's globals and the fourccs it compares
// (read little-endian, so "RIFF" is 0x46464952).
#include <cstdint>

#include "host/core/translated.h"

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

namespace movie {
// BITMAPINFOHEADER fields and the masks of a BI_BITFIELDS format; the ICDECOMPRESS request.
inline constexpr uint32_t kBmpSize = 0, kBmpWidth = 4, kBmpHeight = 8, kBmpBitCount = 14, kBmpCompression = 16,
                          kBmpSizeImage = 20, kBmpRedMask = 40, kBmpGreenMask = 44, kBmpBlueMask = 48;
inline constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;
inline constexpr uint32_t kMvdv = fourcc("MVDV"), kYuy2 = fourcc("YUY2"), kUyvy = fourcc("UYVY");
inline constexpr uint32_t kIcFlags = 0, kIcInputFormat = 4, kIcInput = 8, kIcOutputFormat = 12, kIcOutput = 16;
// Video for Windows results.
inline constexpr uint32_t kIcOk = 0, kIcUnsupported = 0xFFFFFFFFu, kIcBadFormat = 0xFFFFFFFEu;
// The size MvdvGetOutputFormat answers for an output format, and the most it copies.
inline constexpr uint32_t kOutputFormatBytes = 56;

// MvdvCodec (64 bytes, embedded in the player at +0x170).
inline constexpr uint32_t kCodecVtable = 0, kCodecWidth = 8, kCodecHeight = 12, kCodecOutBits = 16,
                          kCodecWorkBuffer = 32, kCodecFramesPainted = 36, kCodecMapPitch = 40, kCodecMapSize = 44,
                          kCodecExtraBlock = 48, kCodecRedShift = 52, kCodecGreenShift = 53, kCodecBlueShift = 54,
                          kCodecRedBits = 55, kCodecBlueBits = 56, kCodecGreenBits = 57;
inline constexpr GuestVa kCodecVtableAddress = 0x231AB8, kCodecBaseVtable = 0x231A50;
// Slots of the codec's vtable that the title calls.
inline constexpr uint32_t kCodecSlotDelete = 0, kCodecSlotBegin = 4, kCodecSlotBeginRecord = 8,
                          kCodecSlotDecompress = 16, kCodecSlotEnd = 20;

// The shared tables: the clamp table (0, the identity, 255; read through the pointer at
// 0x264A44, which holds the identity section's address), the 5-to-8 and 8-to-5 bit tables, and
// the counts of the codecs' base and derived parts that keep them.
inline constexpr GuestVa kClampZeros = 0x33DDF0, kClampIdentity = 0x33DEF0, kClampFull = 0x33DFF0,
                         kClampPointer = 0x264A44, kFiveToEight = 0x33E0F0, kBaseCount = 0x33E110,
                         kEightToFive = 0x33E1E8, kDerivedCount = 0x33E2E8;
// The conversion constants (floats of the title image).
inline constexpr GuestVa kVFromB = 0x231A68, kVFromG = 0x231A6C, kUFromG = 0x231A70, kUFromR = 0x231A74,
                         kYFromB = 0x231A78, kYFromG = 0x231A7C, kYFromR = 0x231A80, kBFromU = 0x231A84,
                         kGFromV = 0x231A88, kGFromU = 0x231A8C, kRFromV = 0x231A90, kChromaOffset = 0x2311F4,
                         kHalfWeight = 0x23120C;
// Frames: up to 512 codebook entries of 12 bytes (four Y, U, V pixels); key frames carry N and
// a key flag, delta frames N, 0, the coded block count M and the change map.
inline constexpr uint32_t kMaxCodebook = 512, kEntryBytes = 12, kKeyHeader = 4, kDeltaHeader = 8;
}  // namespace movie

namespace movie {
// SoundStream (96 bytes): the movie's sound track as one looping buffer of the console sound
// library, with the copy of its WAVEFORMATEX packed at +1.
inline constexpr uint32_t kStreamActive = 0, kStreamFormatTag = 1, kStreamChannels = 3, kStreamSampleRate = 5,
                          kStreamBytesPerSecond = 9, kStreamBlockAlign = 13, kStreamBits = 15, kStreamCbSize = 17,
                          kStreamSamplesPerBlock = 19, kStreamTotalBytes = 24, kStreamDuration = 28,
                          kStreamDevice = 32, kStreamBuffer = 36, kStreamAvailable = 40, kStreamFill = 44,
                          kStreamUser = 48, kStreamBufferBytes = 52, kStreamWriteCursor = 56, kStreamRemaining = 60,
                          kStreamFlag64 = 64, kStreamStartTick = 68, kStreamLastPlay = 72, kStreamWritten = 76,
                          kStreamPlayed = 80, kStreamSamplesPerBlockF = 84, kStreamBlockAlignF = 88,
                          kStreamSampleRateF = 92;
inline constexpr uint32_t kSoundStreamBytes = 96;
// WAVEFORMATEX fields.
inline constexpr uint32_t kWaveTag = 0, kWaveChannels = 2, kWaveRate = 4, kWaveBytesPerSecond = 8,
                          kWaveBlockAlign = 12, kWaveBits = 14;
// The block-coded sound format of 64 samples a block.
inline constexpr uint32_t kWaveTagBlocks = 105, kBlockSamples = 64;
}  // namespace movie

namespace movie {
// MoviePlayer (488 bytes): the clock, the open file, the embedded reader and codec, the sound
// stream, the output and input formats and the decompress record handed to the codec.
inline constexpr uint32_t kPlayerVtable = 0x000, kPlayerTime = 0x004, kPlayerFrameDuration = 0x008,
                          kPlayerFrameRate = 0x00C, kPlayerFrameCounter = 0x010, kPlayerListOffset = 0x014,
                          kPlayerFirstStep = 0x019, kPlayerEnded = 0x01A, kPlayerFile = 0x01C,
                          kPlayerSoundStream = 0x07C, kPlayerOutputFormat = 0x080, kPlayerExtraBlock = 0x134,
                          kPlayerRecord = 0x138, kPlayerCodec = 0x170;
// Fields inside the copies of the stream headers ('strh').
inline constexpr uint32_t kPlayerVideoScale = 0x0E0, kPlayerVideoRate = 0x0E4, kPlayerVideoLength = 0x0EC,
                          kPlayerSoundScale = 0x114, kPlayerSoundLength = 0x120;
inline constexpr uint32_t kPlayerBytes = 488;
inline constexpr GuestVa kPlayerVtableAddress = 0x231A94, kPlayerBaseVtable = 0x231AA4;
// Slots of the player's vtable.
inline constexpr uint32_t kPlayerSlotDelete = 0, kPlayerSlotOpen = 4, kPlayerSlotStep = 8, kPlayerSlotClose = 12;
// The movie's file-function table, the open mode text, the title's 1.0, the clock's threshold
// for a step and the byte that asks the next step for no time.
inline constexpr GuestVa kPlayerFuncs = 0x33E130, kOpenMode = 0x264A48, kOne = 0x2311C8, kLongStep = 0x231AB4,
                         kSkipTime = 0x33E128;
// The reader's buffer and the output formats Open asks for.
inline constexpr uint32_t kMovieBufferBytes = 0x80000, kMovieReadBytes = 0xF000, kListOffsetDefault = 2048;
inline constexpr uint32_t kOutput24 = 0, kOutput565 = 3;
}  // namespace movie

namespace movie {
// The playback control's globals: the one player, the display size, the movie quad (the size
// it was built for, the texture-coordinate scales, four screen vertices), the clear colour and
// the fade overlay switch (title data), the quad's right and bottom insets (title floats).
inline constexpr GuestVa kMoviePlayerPointer = 0x33E370, kDisplayWidth = 0x264A50, kDisplayHeight = 0x264A54,
                         kQuad = 0x33E2F0, kClearColour = 0x33E374, kFadeOverlay = 0x264A4C,
                         kRightInset = 0x231AD0, kBottomInset = 0x231AD4;
inline constexpr uint32_t kQuadBytes = 128, kQuadWidth = 0, kQuadHeight = 4, kQuadUScale = 8, kQuadVScale = 12,
                          kQuadVertices = 16;
// MovieVertex (28 bytes): screen x, y, z, reciprocal w, colour, u, v.
inline constexpr uint32_t kVertexBytes = 28, kVertexX = 0, kVertexY = 4, kVertexZ = 8, kVertexRhw = 12,
                          kVertexColour = 16, kVertexU = 20, kVertexV = 24;
// The player's input picture size (the video 'strf').
inline constexpr uint32_t kPlayerPictureWidth = 0x1B4, kPlayerPictureHeight = 0x1B8;
// The engine view's node and its frame and depth surfaces.
inline constexpr uint32_t kViewNode = 4, kViewFrameBuffer = 0x60, kViewDepthBuffer = 0x64;
}  // namespace movie
