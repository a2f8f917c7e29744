/*
 * Spells out the 32-bit codes in ascending order, so a new one has a clear place. The top two bits
 * grade the result: 0x0 is success, 0x8 a warning and 0xC an error. NTSTATUS is unsigned here, so
 * a "status < 0" test can never be true; failure has to be told from the top bit.
 */
#pragma once
// Console status values (NTSTATUS) that the kernel replacement and the guest allocators return.
#include <cstdint>

using NTSTATUS = uint32_t;

inline constexpr NTSTATUS kStatusSuccess = 0x00000000;
// This and the next four are nonzero yet not errors, so comparing with kStatusSuccess alone would
// take them for failures.
inline constexpr NTSTATUS kStatusAbandonedWait0 = 0x00000080;
inline constexpr NTSTATUS kStatusUserApc = 0x000000C0;
inline constexpr NTSTATUS kStatusAlerted = 0x00000101;
inline constexpr NTSTATUS kStatusTimeout = 0x00000102;
inline constexpr NTSTATUS kStatusPending = 0x00000103;
// A warning, not an error, though its top bit is set as well.
inline constexpr NTSTATUS kStatusNoMoreFiles = 0x80000006;
inline constexpr NTSTATUS kStatusUnsuccessful = 0xC0000001;
inline constexpr NTSTATUS kStatusNotImplemented = 0xC0000002;
inline constexpr NTSTATUS kStatusInvalidInfoClass = 0xC0000003;
inline constexpr NTSTATUS kStatusInfoLengthMismatch = 0xC0000004;
inline constexpr NTSTATUS kStatusAccessViolation = 0xC0000005;
inline constexpr NTSTATUS kStatusInvalidHandle = 0xC0000008;
inline constexpr NTSTATUS kStatusInvalidParameter = 0xC000000D;
inline constexpr NTSTATUS kStatusEndOfFile = 0xC0000011;
inline constexpr NTSTATUS kStatusNoMemory = 0xC0000017;
inline constexpr NTSTATUS kStatusConflictingAddresses = 0xC0000018;
inline constexpr NTSTATUS kStatusAccessDenied = 0xC0000022;
inline constexpr NTSTATUS kStatusBufferTooSmall = 0xC0000023;
inline constexpr NTSTATUS kStatusUnwind = 0xC0000027;
inline constexpr NTSTATUS kStatusObjectNameInvalid = 0xC0000033;
// The last part of the name is missing, while kStatusObjectPathNotFound means a directory on the
// way to it is.
inline constexpr NTSTATUS kStatusObjectNameNotFound = 0xC0000034;
inline constexpr NTSTATUS kStatusObjectNameCollision = 0xC0000035;
inline constexpr NTSTATUS kStatusObjectPathNotFound = 0xC000003A;
inline constexpr NTSTATUS kStatusInvalidPageProtection = 0xC0000045;
inline constexpr NTSTATUS kStatusMutantNotOwned = 0xC0000046;
inline constexpr NTSTATUS kStatusDiskFull = 0xC000007F;
inline constexpr NTSTATUS kStatusInsufficientResources = 0xC000009A;
inline constexpr NTSTATUS kStatusFreeVmNotAtBase = 0xC000009F;
inline constexpr NTSTATUS kStatusMemoryNotAllocated = 0xC00000A0;
inline constexpr NTSTATUS kStatusNotSupported = 0xC00000BB;
// Blames the second argument; kStatusInvalidParameter does not say which.
inline constexpr NTSTATUS kStatusInvalidParameter2 = 0xC00000F0;
inline constexpr NTSTATUS kStatusDirectoryNotEmpty = 0xC0000101;
inline constexpr NTSTATUS kStatusNotADirectory = 0xC0000103;
inline constexpr NTSTATUS kStatusTooManyOpenedFiles = 0xC000011F;
