#pragma once
// The file loader's routines and guest words, named once for the loader's code and its tests.
#include "host/core/translated.h"

// Pools and request groups.
GUEST_EXTERN(SizeLoaderPools, 0x07C390)
GUEST_EXTERN(TakeLoaderFile, 0x07C5DE)
GUEST_EXTERN(TakeNextFree, 0x07C63B)
GUEST_EXTERN(IsLoaderFileFree, 0x07C6FC)
GUEST_EXTERN(FreeLoaderFile, 0x07C70E)
GUEST_EXTERN(TakeArchiveRecord, 0x07C72A)
GUEST_EXTERN(IsArchiveRecordFree, 0x07C783)
GUEST_EXTERN(FreeArchiveRecord, 0x07C796)
GUEST_EXTERN(TakeArchiveStream, 0x07C7B4)
GUEST_EXTERN(IsArchiveStreamFree, 0x07C811)
GUEST_EXTERN(FreeArchiveStream, 0x07C823)
GUEST_EXTERN(TakeRequest, 0x07C83F)
GUEST_EXTERN(IsRequestFree, 0x07C898)
GUEST_EXTERN(FreeRequest, 0x07C8AB)
GUEST_EXTERN(FreeFinishedRequests, 0x07C8C9)
GUEST_EXTERN(TakeRequestGroup, 0x07C943)
GUEST_EXTERN(IsRequestGroupFree, 0x07C99F)
GUEST_EXTERN(FreeRequestGroup, 0x07C9B7)
GUEST_EXTERN(CreateRequestGroup, 0x07C9E0)
GUEST_EXTERN(DestroyRequestGroup, 0x07CA27)
GUEST_EXTERN(SetCurrentRequestGroup, 0x07CA7E)
GUEST_EXTERN(GetCurrentRequestGroup, 0x07CA9A)
GUEST_EXTERN(GetQueuedRequestCount, 0x07CAA4)
GUEST_EXTERN(QueueRequest, 0x07CAC0)
GUEST_EXTERN(GetQueueHead, 0x07CBD3)
GUEST_EXTERN(GetQueueTail, 0x07CBFA)
GUEST_EXTERN(PopQueueHead, 0x07CC22)
GUEST_EXTERN(RemoveQueuedRequest, 0x07CCB4)
GUEST_EXTERN(IsRequestQueued, 0x07CD55)

// File names and loader files.
GUEST_EXTERN(TrimFileName, 0x07A860)
GUEST_EXTERN(BlankToUnderscore, 0x07A91C)
GUEST_EXTERN(FixFileName, 0x07A951)
GUEST_EXTERN(FileExistsNow, 0x07AA6F)
GUEST_EXTERN(OpenLoaderFile, 0x07AAE4)
GUEST_EXTERN(CloseLoaderFile, 0x07ACE6)
GUEST_EXTERN(SeekLoaderFile, 0x07B16C)
GUEST_EXTERN(GetFilePosition, 0x07B208)
GUEST_EXTERN(IsFileAtEnd, 0x07B213)

namespace loader {
// Pool cursors (the element the next take returns, 0 when none is known) and bases.
inline constexpr GuestVa kGroupCursor = 0x33C740, kRequestCursor = 0x33C744, kArchiveCursor = 0x33C748,
                         kFileCursor = 0x33C74C, kStreamCursor = 0x33C750;
inline constexpr GuestVa kFileBase = 0x33C754, kArchiveBase = 0x33C758, kStreamBase = 0x33C75C,
                         kRequestBase = 0x33C760, kGroupBase = 0x33C764;
// The request group every queue routine works on (0 = none), and the loader's default group.
inline constexpr GuestVa kCurrentGroup = 0x33C768, kDefaultGroup = 0x33C73C;

// Element counts and sizes of the pools.
inline constexpr uint32_t kFileCount = 8, kFileSize = 32892;
inline constexpr uint32_t kArchiveCount = 8, kArchiveSize = 24;
inline constexpr uint32_t kStreamCount = 50, kStreamSize = 32908;
inline constexpr uint32_t kRequestCount = 16, kRequestSize = 108;
inline constexpr uint32_t kGroupCount = 1, kGroupSize = 12;

// RequestGroup fields.
inline constexpr uint32_t kGroupHead = 0, kGroupTail = 4, kGroupCount16 = 8, kGroupFlags16 = 10;
// FileRequest fields used by the queue.
inline constexpr uint32_t kReqPrev = 0, kReqNext = 4, kReqPriority = 8, kReqFlags = 12;

// LoaderFile fields.
inline constexpr uint32_t kFileFlags = 0, kFileHandle = 52, kFileLength = 56, kFilePosition = 60,
                          kFileBlockValid = 64, kFileTransferred = 96, kFileCachedBlock = 120;
// LoaderFile flag bits.
inline constexpr uint32_t kFileOpen = 0x1, kFileHandleOpen = 0x4, kFileAtEnd = 0x8, kFileOpenCleared = 0x10,
                          kFileDirect = 0x20;
}  // namespace loader
