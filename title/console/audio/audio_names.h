#pragma once
// Every routine of the console's sound library that the title calls, by its guest address.
// Title code and tests include this header and call through gva::Name; the routines themselves
// are defined in this folder. Each routine removes its own arguments; negative results are
// failures. A device is the word the device creation stores, a buffer the word a buffer
// creation stores; both are opaque to the caller.
#include "host/core/translated.h"

// Device.
GUEST_EXTERN(SndLibCreateDevice, 0x209592)  // (0, device out, 0)
GUEST_EXTERN(SndLibReleaseDevice, 0x204DCB)  // (device) -> references left
GUEST_EXTERN(SndLibSetSpeakerConfig, 0x204EA3)  // (configuration: -1)
GUEST_EXTERN(SndLibSetModeConfig, 0x204E7B)  // ()
GUEST_EXTERN(SndLibDownloadEffectsImage, 0x20651E)  // (device, image, size, location record, descriptor out)
GUEST_EXTERN(SndLibGetDeviceCaps, 0x2064E6)  // (device, 16-byte record)
GUEST_EXTERN(SndLibDoWork, 0x2068C1)  // () the periodic work: notifications

// Buffers.
GUEST_EXTERN(SndLibCreateBuffer, 0x2093D8)  // (device, 24-byte description, buffer out, 0)
GUEST_EXTERN(SndLibCreateBufferNoDevice, 0x2095D9)  // (description, buffer out)
GUEST_EXTERN(SndLibReleaseBuffer, 0x204E01)  // (buffer)
GUEST_EXTERN(SndLibSetMixBins, 0x2066E0)  // (buffer, {count, pairs {bin, 1/100 dB}})
GUEST_EXTERN(SndLibSetMixBinVolumes, 0x2066FC)  // (buffer, {count, pairs {bin, 1/100 dB}})
GUEST_EXTERN(SndLibSetVolume, 0x206638)  // (buffer, 1/100 dB, -10000..0)
GUEST_EXTERN(SndLibSetFrequency, 0x20827C)  // (buffer, Hz, 188..191983)
GUEST_EXTERN(SndLibSetNotifications, 0x206844)  // (buffer, count, entries {offset, event})
GUEST_EXTERN(SndLibPlay, 0x206718)  // (buffer, 0, 0, flags: 1 loop)
GUEST_EXTERN(SndLibStop, 0x206760)  // (buffer)
GUEST_EXTERN(SndLibGetStatus, 0x2067BC)  // (buffer, status out: 1 playing, 4 looping)
GUEST_EXTERN(SndLibGetPosition, 0x2067D8)  // (buffer, play cursor out, write cursor out or 0)
GUEST_EXTERN(SndLibSetPosition, 0x2067F8)  // (buffer, byte offset)
GUEST_EXTERN(SndLibLock, 0x206814)  // (buffer, offset, bytes, region 1, length 1, region 2 or 0, length 2 or 0, 0)
GUEST_EXTERN(SndLibUnlock, 0x204DE1)  // (buffer, region 1, length 1, region 2, length 2)
GUEST_EXTERN(SndLibSetOutput, 0x2066C4)  // (buffer, 0): the buffer feeds its mix bins

// No piece of the title gives the interrupt routine an address: it sits in the library's
// synthetic block.
GUEST_EXTERN(SndLibInterrupt, 0xFE101000)  // the audio processor's interrupt routine (interrupt, context)
