// The title's one-call forwarders to the console sound library: each passes its caller's
// arguments on to the library entry once and leaves the library's answer in eax. The library
// entries remove their own arguments; the forwarders' callers remove theirs.
#include "host/core/translated.h"
#include "title/console/audio/audio_names.h"
#include "title/sound/sound_voice.h"

namespace guest {
namespace {
// The forwarder at entry: its `count` stack arguments handed to the library routine at target.
void forward(Routine& rt, GuestVa target, GuestVa entry, unsigned count) {
    frame_enter();
    for (unsigned i = count; i-- > 0;) push32(arg32(i));
    rt.call(target, entry);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(SndBufferGetStatus, 0x024F90) {
    guest::forward(*this, gva::SndLibGetStatus, gva::SndBufferGetStatus, 2);
}
GUEST_FUNCTION(SndBufferSetVolume, 0x024FB0) {
    guest::forward(*this, gva::SndLibSetVolume, gva::SndBufferSetVolume, 2);
}
GUEST_FUNCTION(SndBufferSetMixBinVolumes, 0x024FD0) {
    guest::forward(*this, gva::SndLibSetMixBinVolumes, gva::SndBufferSetMixBinVolumes, 2);
}
GUEST_FUNCTION(SndBufferSetFrequency, 0x024FF0) {
    guest::forward(*this, gva::SndLibSetFrequency, gva::SndBufferSetFrequency, 2);
}
GUEST_FUNCTION(SndBufferSetPosition, 0x025010) {
    guest::forward(*this, gva::SndLibSetPosition, gva::SndBufferSetPosition, 2);
}
GUEST_FUNCTION(SndBufferRelease, 0x025030) {
    guest::forward(*this, gva::SndLibReleaseBuffer, gva::SndBufferRelease, 1);
}
GUEST_FUNCTION(SndDeviceGetCaps, 0x0273F0) {
    guest::forward(*this, gva::SndLibGetDeviceCaps, gva::SndDeviceGetCaps, 2);
}
GUEST_FUNCTION(SndBufferStop, 0x027420) { guest::forward(*this, gva::SndLibStop, gva::SndBufferStop, 1); }
GUEST_FUNCTION(SndBufferLock, 0x027440) { guest::forward(*this, gva::SndLibLock, gva::SndBufferLock, 8); }
GUEST_FUNCTION(SndBufferUnlock, 0x027470) { guest::forward(*this, gva::SndLibUnlock, gva::SndBufferUnlock, 5); }
GUEST_FUNCTION(SndDeviceCreateBuffer, 0x027490) {
    guest::forward(*this, gva::SndLibCreateBuffer, gva::SndDeviceCreateBuffer, 4);
}
GUEST_FUNCTION(SndBufferSetMixBins, 0x0274B0) {
    guest::forward(*this, gva::SndLibSetMixBins, gva::SndBufferSetMixBins, 2);
}
GUEST_FUNCTION(SndBufferSetNotifications, 0x0274D0) {
    guest::forward(*this, gva::SndLibSetNotifications, gva::SndBufferSetNotifications, 3);
}
GUEST_FUNCTION(SndBufferGetPosition, 0x0274F0) {
    guest::forward(*this, gva::SndLibGetPosition, gva::SndBufferGetPosition, 3);
}
GUEST_FUNCTION(SndBufferPlay, 0x027510) { guest::forward(*this, gva::SndLibPlay, gva::SndBufferPlay, 4); }
GUEST_FUNCTION(SndDeviceDownloadEffects, 0x027570) {
    guest::forward(*this, gva::SndLibDownloadEffectsImage, gva::SndDeviceDownloadEffects, 5);
}
