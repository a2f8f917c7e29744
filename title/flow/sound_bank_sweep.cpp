// The one-pass preload of the title's sound banks: the stream file opened when sound is on,
// bank 282 loaded first, then every bank id the title's filter table lets through, counting
// the loads that succeed. A failed load only clears the result.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"
#include "title/soundcues/soundcues_names.h"

namespace guest {
namespace {
constexpr GuestVa kStreamIndex = 0x389AF0;   // signed index into the text table below
constexpr GuestVa kStreamTexts = 0x2B79FC;
constexpr GuestVa kStreamFormat = 0x2492A8;
constexpr GuestVa kSharedText = 0x34E138;
constexpr GuestVa kFirstBankFormat = 0x2492B8;
constexpr GuestVa kSummaryFormat = 0x2492E0;
constexpr GuestVa kSuffixOne = 0x339B2C;
constexpr GuestVa kSuffixMany = 0x2492DC;
constexpr uint32_t kFirstBank = 282;
constexpr uint32_t kBanks = 312;
constexpr uint32_t kFilteredFrom = 206;
// The title's switch over ids 206..311: a byte per id selects one of two case addresses.
constexpr GuestVa kCaseTable = 0x071B9C;
constexpr GuestVa kCaseIndex = 0x071BA4;
constexpr GuestVa kCaseSkip = 0x071B21;
constexpr GuestVa kCaseLoad = 0x071B23;

// Frame: result flag, id, count and the 256-byte wrapped file name.
constexpr uint32_t kNameBytes = 256;
constexpr uint32_t kFrame = kNameBytes + 12;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(PreloadSoundBanks, 0x071A42) {
    frame_enter(kFrame);
    const GuestVa result = cpu.ebp - 4, id = cpu.ebp - 8, count = cpu.ebp - 12, name = cpu.ebp - kFrame;
    const GuestVa self = gva::PreloadSoundBanks;
    store32(result, 1);
    call(gva::IsSoundOn, self);
    if (cpu.eax != 0) {
        call_cdecl(*this, gva::CrtSprintf, self,
                   {kSharedText, kStreamFormat, load32(kStreamTexts + 4 * load32(kStreamIndex))});
        call_cdecl(*this, gva::WrapString, self, {name, kSharedText});
        call_cdecl(*this, gva::SndOpenArchive, self, {name});
    }
    call_cdecl(*this, gva::SoundBankName, self, {kFirstBank});
    call_cdecl(*this, gva::DebugFormat, self, {kFirstBankFormat, cpu.eax});
    call_cdecl(*this, gva::SoundBankLoad, self, {kFirstBank});
    store32(count, 0);
    for (store32(id, 0); load32(id) < kBanks; store32(id, load32(id) + 1)) {
        if (load32(id) >= kFilteredFrom) {
            switch (GuestVa entry = jump_table_entry(kCaseTable, load8(kCaseIndex + load32(id) - kFilteredFrom))) {
                case kCaseSkip: continue;
                case kCaseLoad: break;
                default:
                    // Not a case of this switch: followed as an indirect jump, which ends the
                    // routine; the frame is left first so that its caller gets its stack back.
                    frame_leave();
                    return jump_indirect(entry);
            }
        }
        call_cdecl(*this, gva::SoundBankLoad, self, {load32(id)});
        if (cpu.eax != 0)
            store32(count, load32(count) + 1);
        else
            store32(result, 0);
    }
    call_cdecl(*this, gva::DebugFormat, self,
               {kSummaryFormat, load32(count), kBanks, load32(count) == 1 ? kSuffixOne : kSuffixMany});
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
