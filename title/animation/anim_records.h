#pragma once
// The animation family's records in guest memory: the table of animation records with its
// header and name pool, the four bank slots, and a loaded bank's blocks (bank, entries, tracks).
#include <cstdint>

#include "host/core/translated.h"

namespace anim {
// The 740 animation records; the index of a record is the animation id. Record 739 is the
// overflow record: once 739 names are registered, every further new name is written into it.
inline constexpr GuestVa kRecords = 0x336B80;
inline constexpr uint32_t kRecordTotal = 740, kRecordCountLimit = 739;
inline constexpr uint32_t kRecordBytes = 8;
inline constexpr uint32_t kRecordName = 0,   // the name's copy in the pool; 0 when never registered
    kRecordSlot = 4,                          // i16: the bank slot holding the animation, -1 none
    kRecordIndex = 6;                         // i16: its index in that bank's entries, -1 none

// The table's header, directly after the records.
inline constexpr GuestVa kHeader = 0x3382A0;
inline constexpr uint32_t kHeaderCount = 0, kHeaderPoolSize = 4, kHeaderPoolBase = 8, kHeaderPoolCursor = 12;

// The four bank slots: the file name's copy, the bank (0: free) and the slot's own number.
inline constexpr GuestVa kSlots = 0x3382B0;
inline constexpr uint32_t kSlotTotal = 4, kSlotBytes = 12;
inline constexpr uint32_t kSlotName = 0, kSlotBank = 4, kSlotNumber = 8;

// AnimBank: one heap block per loaded bank.
inline constexpr uint32_t kBankBytes = 20;
inline constexpr uint32_t kBankCount = 0,  // i32 N, the animations
    kBankNameCount = 4,                     // i32 M, the bank's name list
    kBankKeyStep = 8,                       // i32 key step of the compressed tracks, -1 none
    kBankNames = 12,                        // M name pointers, then the names, one block
    kBankEntries = 16;                      // N AnimEntry records, then their names, one block

// AnimEntry: what AnimGet answers.
inline constexpr uint32_t kEntryBytes = 16;
inline constexpr uint32_t kEntryName = 0, kEntryFrames = 4, kEntryTrackCount = 8, kEntryTracks = 12;

// AnimTrack. The track tables, key areas and extra areas of a bank share one block, which begins
// with the track table of animation 0.
inline constexpr uint32_t kTrackBytes = 24;
inline constexpr uint32_t kTrackPart = 0,  // the model part the track drives
    kTrackType = 4,                         // key type 1..6; another value: no key data
    kTrackNoExtra = 8,                      // 0 with an extra block, -1 without
    kTrackExtra = 16,                       // the extra area (its bytes, then the word -1), or 0
    kTrackKeys = 20;                        // the key area, or 0

// The ANI3 blob.
inline constexpr uint32_t kAni3Magic = 0x33494E41;  // "ANI3"
inline constexpr uint32_t kTypeKeyMask = 0x7F, kTypeExtraBit = 0x80;
// Key types whose key area starts with step offsets and scales.
inline constexpr int32_t kFirstStepType = 4, kRotPosStepType = 6;
inline constexpr uint32_t kStepParamBytes = 32, kRotPosParamBytes = 56;

// Title data.
inline constexpr GuestVa kKeyStepVersion = 0x2311D0;  // double: blobs above it carry a key step
inline constexpr GuestVa kUnit = 0x2311C8;            // float: one frame; the 60 Hz rate scale
inline constexpr GuestVa kRateNumerator = 0x230F1C, kRateDenominator = 0x230F20;  // floats
inline constexpr GuestVa kBankOpenMode = 0x243470;    // the mode text of the bank's file open

// AnimSet: four slots of loaded script sets, shared by reference count.
inline constexpr GuestVa kSets = 0x3382E0;
inline constexpr uint32_t kSetTotal = 4, kSetBytes = 168, kSetNameBytes = 128;
inline constexpr uint32_t kSetName = 0,  // the file name, at most 128 characters
    kSetData = 128,                        // the file's block (0: the slot is free)
    kSetSize = 132,                        // the file's size
    kSetStarts = 136,                      // the script start table
    kSetScriptCount = 140,                 // i32
    kSetCode = 144,                        // the script code
    kSetRefs = 148,                        // i16 reference count
    kSetAnims = 152,                       // the animation-name entries (8 bytes each)
    kSetAnimCount = 156,                   // i32
    kSetParts = 160,                       // the part entries (8 bytes each)
    kSetPartCount = 164;                   // i32
// The set file's header words: the start table, the script count, the code, the
// animation-name table and the part table.
inline constexpr uint32_t kFileStarts = 4, kFileScriptCount = 8, kFileCode = 12, kFileAnims = 16, kFileParts = 20;
inline constexpr uint32_t kFileHeaderBytes = 24, kSetEntryBytes = 8;
inline constexpr GuestVa kSetOpenMode = 0x243504;
inline constexpr GuestVa kSetAllocTag = 0x24352C, kSetAllocFile = 0x243508;
inline constexpr uint32_t kSetAllocKind = 6, kSetAllocLine = 426;

// AnimController: a list of every controller, one heap block each.
inline constexpr GuestVa kControllerList = 0x338580;
inline constexpr uint32_t kControllerBytes = 192;
inline constexpr uint32_t kCtlNext = 0, kCtlPrev = 4,
    kCtlChannels = 8,        // two AnimChannels of 80 bytes
    kCtlChannelCount = 168,  // i32, 1 or 2
    kCtlSet = 172, kCtlRecords = 176, kCtlRecordCount = 180,
    kCtlOwner = 184,         // the game object the scripts act on
    kCtlModel = 188;         // the ModelInstance that owns the controller
inline constexpr GuestVa kCtlAllocTag = 0x243564, kCtlAllocFile = 0x243540;
inline constexpr uint32_t kCtlAllocKind = 4, kCtlAllocLine = 548;
inline constexpr GuestVa kRecAllocTag = 0x24359C, kRecAllocFile = 0x243578;
inline constexpr uint32_t kRecAllocLine = 621;

// AnimChannel, 80 bytes inside its controller.
inline constexpr uint32_t kChannelBytes = 80;
inline constexpr uint32_t kChPendingFrame = 0,  // i16
    kChPendingBlend = 2,                         // i16, -1: no pending selection
    kChBlendLength = 4, kChBlendStep = 8, kChController = 12,
    kChFlags = 16,
    kChMask = 20,                                // u16 part mask
    kChAnim = 24, kChTime = 28, kChRate = 32, kChTargetAnim = 36, kChTargetTime = 40, kChRunWord = 44,
    kChSpare48 = 48,
    kChPosition = 52,                            // byte offset into the set's code
    kChDelay = 56,
    kChScript = 60,                              // i16
    kChState = 64, kChResume = 68, kChSpare72 = 72,
    kChLastOp = 76;                              // u8
inline constexpr uint32_t kChRunning = 0x1, kChStopped = 0x2, kChEarlyEnd = 0x4, kChMirrored = 0x10,
                          kChRunSetUp = 0x100, kChHold = 0x10000000;

// PartBlendRecord, 56 bytes per part.
inline constexpr uint32_t kBlendBytes = 56;
inline constexpr uint32_t kBlFlags = 0,  // u16: bit 0 mirror A, bit 1 mirror B
    kBlCachedMirror = 2,                  // u16
    kBlMask = 4,                          // u16
    kBlAnimA = 8, kBlTimeA = 12, kBlTrackA = 16, kBlTrackAnimA = 20,
    kBlAnimB = 24, kBlTimeB = 28, kBlTrackB = 32, kBlTrackAnimB = 36,
    kBlWeight = 40, kBlBlendLength = 44, kBlBlendStep = 48,
    kBlPartner = 52;                      // the partner's record, or the record itself

// The opcode table (0..159 built in, 160..255 custom), the global speed factor and the script
// callback.
inline constexpr GuestVa kOpcodeTable = 0x2435B0;
inline constexpr uint32_t kFirstCustomOpcode = 160, kLastClearedOpcode = 254, kMaxCustomArgs = 16;
inline constexpr GuestVa kSpeedScale = 0x243500;
inline constexpr GuestVa kScriptCallback = 0x338584;

// ModelInstance: a 248-byte header, then n PartRecords, n PartBlendRecords and n matrices.
inline constexpr uint32_t kModelHeaderBytes = 248;
inline constexpr uint32_t kMdlController = 0, kMdlPartCount = 4, kMdlSkeleton = 8,
    kMdlParts = 12,          // the PartRecords
    kMdlOwnRecords = 16,     // the model's own PartBlendRecords
    kMdlOverrideMask = 20,   // parts the controller's records do not pose in the next update
    kMdlMatrices = 24,       // the copy of the skeleton's node matrices
    kMdlFlags = 28, kMdlSpare32 = 32,
    kMdlRing = 36,           // 16 entries of 12 bytes
    kMdlRingRead = 228, kMdlRingWrite = 232,
    kMdlTransLength = 236, kMdlTransStep = 240, kMdlTransMask = 244;
inline constexpr uint32_t kRingEntryBytes = 12, kRingMask = 15;
inline constexpr uint32_t kMdlRootXY = 0x1, kMdlRootZ = 0x2, kMdlOverride = 0x4, kMdlOverrideSet = 0x8,
                          kMdlSuspended = 0x10;
inline constexpr uint32_t kMatrixBytes = 64;

// PartRecord, 120 bytes per part, with its two key caches.
inline constexpr uint32_t kPartBytes = 120;
inline constexpr uint32_t kPrRot = 0, kPrPos = 16, kPrRest = 28, kPrPartner = 40, kPrNode = 44, kPrCaches = 48;
inline constexpr uint32_t kCacheBytes = 36;
inline constexpr uint32_t kKcRot = 0, kKcPos = 16, kKcAnim = 28, kKcFrame = 32;

// EngSkeleton and its per-node key records.
inline constexpr uint32_t kSkNodeCount = 4, kSkMatrices = 40, kSkNodeInfo = 48, kSkNode = 52, kSkKeyStride = 60,
                          kSkKeys = 92;
inline constexpr uint32_t kKeyRot = 8, kKeyPos = 24;

// The rest positions of the parts (12 bytes each): the built-in table, the current one and its
// entry count; and the table of skeleton node ids by part (0: part i is node id i + 1).
inline constexpr GuestVa kBuiltinRestTable = 0x2439B0;
inline constexpr uint32_t kBuiltinRestEntries = 26, kRestEntryBytes = 12;
inline constexpr GuestVa kRestTable = 0x243AE8, kRestEntryCount = 0x243AEC, kNodeIdTable = 0x338588;
inline constexpr GuestVa kModelAllocTag = 0x243B1C, kModelAllocFile = 0x243AF0, kModelGrowTag = 0x243B5C,
                         kModelGrowFile = 0x243B30;
inline constexpr uint32_t kModelAllocLine = 415, kModelGrowLine = 458;
inline constexpr GuestVa kRangeReport = 0x243B80;  // the format of the time-range report
inline constexpr GuestVa kQuatScale = 0x2311DC;    // over a quaternion's squared length: its matrix's factor

// Title constants of the pose and track routines.
inline constexpr GuestVa kZero = 0x2311D8;           // the math core's zero
inline constexpr GuestVa kFractionThreshold = 0x2311E4;  // a fraction below it takes the key as it is
inline constexpr GuestVa kNearParallel = 0x2311E8;  // a dot product at or above it blends linearly
inline constexpr uint32_t kOneBits = 0x3F800000;     // 1.0f, the identity's w
}  // namespace anim
