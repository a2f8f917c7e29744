// Animation controllers: one heap block per animated model in a list of all controllers, with
// one or two script channels, the script set they run and one blend record per part of the set;
// each frame the channels' state is copied into the records of the parts they drive.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)

using namespace anim;
using guest::anim_frame::leave;
using guest::anim_frame::leave_with;

namespace guest {
namespace {
constexpr uint32_t kMinus1 = 0xFFFFFFFFu;
GuestVa channel_at(GuestVa controller, uint32_t i) { return controller + kCtlChannels + kChannelBytes * i; }
uint32_t channel_count(GuestVa controller) { return load32(controller + kCtlChannelCount); }
}  // namespace
}  // namespace guest

// AnimControllerAlloc(): a new 192-byte controller (not cleared) at the front of the list; 0
// when the heap refuses it.
GUEST_FUNCTION(AnimControllerAlloc, 0x013511) {
    frame_enter();
    const GuestVa block = call_cdecl(*this, gva::TitleAlloc, gva::AnimControllerAlloc,
                                            {0, kControllerBytes, kCtlAllocKind, kCtlAllocTag, kCtlAllocFile, kCtlAllocLine});
    if (block == 0) return leave_with(0);
    store32(block + kCtlNext, load32(kControllerList));
    if (load32(kControllerList) != 0) store32(load32(kControllerList) + kCtlPrev, block);
    store32(block + kCtlPrev, 0);
    store32(kControllerList, block);
    leave_with(block);
}

// AnimControllerCreate(name): a controller running channel 0 on the set of that file, with one
// blend record per part of the set. Without a set (or without room for the records) it has no
// records and its channel does not run; 0 when the controller itself cannot be had.
GUEST_FUNCTION(AnimControllerCreate, 0x012EAC) {
    constexpr GuestVa self = gva::AnimControllerCreate;
    frame_enter();
    const GuestVa c = call_cdecl(*this, gva::AnimControllerAlloc, self);
    if (c == 0) return leave_with(0);
    store32(c + kCtlSet, call_cdecl(*this, gva::AnimSetAcquire, self, {arg32(0)}));
    store32(c + kCtlChannelCount, 0);
    const GuestVa channel = call_cdecl(*this, gva::AnimControllerNewChannel, self, {c, 1});
    store32(channel + kChAnim, guest::kMinus1);
    store32(channel + kChTargetAnim, guest::kMinus1);
    const GuestVa set = load32(c + kCtlSet);
    store32(channel + kChFlags, set != 0 ? kChRunning : 0);
    store32(c + kCtlRecordCount, set != 0 ? load32(set + kSetPartCount) : 0);
    store32(c + kCtlRecords, 0);
    if (set != 0) {
        store32(c + kCtlRecords, call_cdecl(*this, gva::TitleAlloc, self,
                                                   {0, kBlendBytes * load32(c + kCtlRecordCount), kCtlAllocKind,
                                                    kRecAllocTag, kRecAllocFile, kRecAllocLine}));
        if (load32(c + kCtlRecords) == 0) store32(c + kCtlRecordCount, 0);
    }
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(c + kCtlRecordCount); ++i) {
        const GuestVa r = load32(c + kCtlRecords) + kBlendBytes * i;
        store16(r + kBlFlags, 0);
        store16(r + kBlCachedMirror, 0);
        store16(r + kBlMask, 1);
        store32(r + kBlAnimA, 0);
        store32(r + kBlTimeA, 0);
        store32(r + kBlTrackA, 0);
        store32(r + kBlTrackAnimA, guest::kMinus1);
        store32(r + kBlAnimB, 0);
        store32(r + kBlTimeB, 0);
        store32(r + kBlTrackB, 0);
        store32(r + kBlTrackAnimB, guest::kMinus1);
        store32(r + kBlWeight, 0);
        const int16_t partner = static_cast<int16_t>(call_cdecl(*this, gva::AnimSetGetPartPartner, self, {set, i}));
        store32(r + kBlPartner,
                partner == -1 ? r : load32(c + kCtlRecords) + kBlendBytes * static_cast<uint32_t>(int32_t{partner}));
    }
    leave_with(c);
}

// AnimControllerRelease(controller): its set's reference dropped (when it has a set), then the
// controller freed.
GUEST_FUNCTION(AnimControllerRelease, 0x013585) {
    constexpr GuestVa self = gva::AnimControllerRelease;
    frame_enter();
    if (load32(arg32(0) + kCtlSet) != 0) call_cdecl(*this, gva::AnimSetRelease, self, {load32(arg32(0) + kCtlSet)});
    call_cdecl(*this, gva::AnimControllerFree, self, {arg32(0)});
    leave();
}

// AnimControllerFree(controller): unlinked from the list, its records and its block freed; the
// set is not released.
GUEST_FUNCTION(AnimControllerFree, 0x013605) {
    constexpr GuestVa self = gva::AnimControllerFree;
    frame_enter();
    const GuestVa c = arg32(0);
    const GuestVa next = load32(c + kCtlNext), prev = load32(c + kCtlPrev);
    if (load32(kControllerList) == c) {
        store32(kControllerList, next);
        if (next != 0) store32(next + kCtlPrev, 0);
    } else {
        store32(prev + kCtlNext, next);
        if (next != 0) store32(next + kCtlPrev, prev);
    }
    store32(c + kCtlNext, 0);
    store32(c + kCtlPrev, 0);
    if (load32(c + kCtlRecords) != 0) call_cdecl(*this, gva::TitleFree, self, {load32(c + kCtlRecords)});
    store32(c + kCtlRecords, 0);
    call_cdecl(*this, gva::TitleFree, self, {c});
    leave();
}

// AnimControllerNewChannel(controller, u16 mask): the next channel, cleared, with no pending
// selection, its controller and the part mask. The count is not tested.
GUEST_FUNCTION(AnimControllerNewChannel, 0x012BF0) {
    frame_enter();
    const GuestVa c = arg32(0);
    const GuestVa channel = guest::channel_at(c, guest::channel_count(c));
    store32(c + kCtlChannelCount, guest::channel_count(c) + 1);
    for (uint32_t at = 0; at < kChannelBytes; at += 4) store32(channel + at, 0);
    store16(channel + kChPendingBlend, 0xFFFF);
    store32(channel + kChController, c);
    store16(channel + kChMask, load16(arg_addr(1)));
    leave_with(channel);
}

// AnimControllerAddChannel(controller, u16 mask): a new channel (not running) that starts from
// channel 0's animation, time and rate.
GUEST_FUNCTION(AnimControllerAddChannel, 0x012CF1) {
    frame_enter();
    const GuestVa c = arg32(0);
    const GuestVa channel = call_cdecl(*this, gva::AnimControllerNewChannel, gva::AnimControllerAddChannel, {c, arg32(1)});
    const GuestVa first = guest::channel_at(c, 0);
    for (uint32_t field : {kChAnim, kChTime, kChRate}) store32(channel + field, load32(first + field));
    leave_with(channel);
}

// AnimControllerRemoveChannel(controller, unused): the last channel goes.
GUEST_FUNCTION(AnimControllerRemoveChannel, 0x012D3F) {
    frame_enter();
    store32(arg32(0) + kCtlChannelCount, guest::channel_count(arg32(0)) - 1);
    leave();
}

// AnimControllerFindChannel(controller, u16 mask): the first channel whose mask equals mask, or 0.
GUEST_FUNCTION(AnimControllerFindChannel, 0x0164E1) {
    frame_enter();
    const GuestVa c = arg32(0);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(c + kCtlChannelCount); ++i)
        if (load16(guest::channel_at(c, i) + kChMask) == load16(arg_addr(1))) return leave_with(guest::channel_at(c, i));
    leave_with(0);
}

// The plain accessors.
GUEST_FUNCTION(AnimControllerGetBlendRecord, 0x012E37) {
    frame_enter();
    leave_with(load32(arg32(0) + kCtlRecords) + kBlendBytes * arg32(1));
}
GUEST_FUNCTION(AnimControllerBlendRecords, 0x0164A6) {
    frame_enter();
    leave_with(load32(arg32(0) + kCtlRecords));
}
GUEST_FUNCTION(AnimControllerBlendCount, 0x0164B4, 0x016683) {
    frame_enter();
    leave_with(load32(arg32(0) + kCtlRecordCount));
}
GUEST_FUNCTION(AnimControllerGetSet, 0x016675) {
    frame_enter();
    leave_with(load32(arg32(0) + kCtlSet));
}
GUEST_FUNCTION(ObjSetSub184, 0x0164C2) {
    frame_enter();
    store32(arg32(0) + kCtlOwner, arg32(1));
    leave();
}
GUEST_FUNCTION(ObjGetSub184, 0x0164D3) {
    frame_enter();
    leave_with(load32(arg32(0) + kCtlOwner));
}

// AnimControllerFirstAnim(controller): the record index of the set's first animation.
GUEST_FUNCTION(AnimControllerFirstAnim, 0x01664D) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::AnimSetGetAnimId, gva::AnimControllerFirstAnim, {load32(arg32(0) + kCtlSet), 0}));
}

// AnimSetChannelFlag(controller, on, u16 mask): the mirrored flag of every channel whose mask
// meets mask set (on non-zero) or cleared.
GUEST_FUNCTION(AnimSetChannelFlag, 0x016355) {
    frame_enter();
    const GuestVa c = arg32(0);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(c + kCtlChannelCount); ++i) {
        const GuestVa channel = guest::channel_at(c, i);
        if ((load16(channel + kChMask) & load16(arg_addr(2))) == 0) continue;
        const uint32_t flags = load32(channel + kChFlags);
        store32(channel + kChFlags, arg32(1) != 0 ? flags | kChMirrored : flags & ~kChMirrored);
    }
    leave();
}

// AnimControllerApplyChannels(controller): each channel's animation, time and blend copied into
// the records whose mask meets the channel's (the weight cleared, the mirror bit A set from the
// channel's mirrored flag), channel by channel so the later one wins; the records.
GUEST_FUNCTION(AnimControllerApplyChannels, 0x016533) {
    frame_enter();
    const GuestVa c = arg32(0);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(c + kCtlChannelCount); ++i) {
        const GuestVa channel = guest::channel_at(c, i);
        for (uint32_t j = 0; static_cast<int32_t>(j) < load_s32(c + kCtlRecordCount); ++j) {
            const GuestVa r = load32(c + kCtlRecords) + kBlendBytes * j;
            if ((load16(r + kBlMask) & load16(channel + kChMask)) == 0) continue;
            store32(r + kBlAnimA, load32(channel + kChAnim));
            store32(r + kBlTimeA, load32(channel + kChTime));
            store32(r + kBlBlendLength, load32(channel + kChBlendLength));
            store32(r + kBlBlendStep, load32(channel + kChBlendStep));
            store32(r + kBlWeight, 0);
            const uint16_t flags = load16(r + kBlFlags);
            store16(r + kBlFlags, (load32(channel + kChFlags) & kChMirrored) ? flags | 1 : flags & ~1);
        }
    }
    leave_with(load32(c + kCtlRecords));
}
