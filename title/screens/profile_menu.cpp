// Screen 38, the profile menu: a cursor-list menu about the player's profile whose entries 1 and
// 2 lock while no profile is in use; accepting one asks a question naming the profile, and yes
// saves the whole profile (the save-all dialog) or resets it. A second set-up form installs
// another menu whose entry 1 the profile's unlock flag opens. Each call pushes the calling
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/storage_variant.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)

using namespace screens::profile;
namespace dialog = screens::dialog;

namespace guest {
namespace {
constexpr GuestVa kAction = 0x36D1C8, kCursor = 0x34AFCC, kEntryFlags = 0x34B244, kMessageText = 0x36CF98;
constexpr GuestVa kListA = 0x2B3C6C, kListB = 0x2B3CA8;
constexpr uint32_t kDisabled = 1;
constexpr uint32_t kActionSave = 0, kActionReset = 1;

void disable_entry(uint32_t entry) {
    const GuestVa flags = kEntryFlags + 4 * entry;
    store32(flags, load32(flags) | kDisabled);
}
// A cursor left on a disabled entry goes to entry 0.
void repair_cursor() {
    if ((load32(kEntryFlags + 4 * load32(kCursor)) & kDisabled) != 0) store32(kCursor, 0);
}

// The question of an entry: its text formatted with the profile's name.
void ask(Routine& rt, uint32_t title, uint32_t body, uint32_t action, GuestVa self) {
    const GuestVa format = call_cdecl(rt, gva::GetText, self, {body, 1});
    call_cdecl(rt, gva::CrtSprintf, self, {kMessageText, format, descriptor(0)});
    const GuestVa title_text = call_cdecl(rt, gva::GetText, self, {title, 0});
    call_cdecl(
        rt, gva::OpenScreenDialog, self,
        {title_text, kMessageText, 0, dialog::kYesNo, 0, 0, screens::variant::kEditMax, screens::variant::kEditWidth});
    store32(kAction, action);
}
}  // namespace
}  // namespace guest

// (): form A, entry 1 locked while the profile's unlock flag is clear.
GUEST_FUNCTION(ProfileMenuSetupA, 0x0F4897) {
    constexpr GuestVa self = gva::ProfileMenuSetupA;
    call_cdecl(*this, gva::SetCursorList, self, {kListA});
    call_cdecl(*this, gva::InitScreenItemEffects, self);
    call_cdecl(*this, gva::ProfileMenuLockEntriesA, self);
    ret();
}

GUEST_FUNCTION(ProfileMenuLockEntriesA, 0x0F48B3) {
    if (call_cdecl(*this, gva::TestProfileUnlockFlag, gva::ProfileMenuLockEntriesA) == 0) disable_entry(1);
    repair_cursor();
    ret();
}

// () -> 1: form B, screen 38's own.
GUEST_FUNCTION(ProfileMenuSetupB, 0x0F48EC) {
    constexpr GuestVa self = gva::ProfileMenuSetupB;
    call_cdecl(*this, gva::SetCursorList, self, {kListB});
    call_cdecl(*this, gva::InitScreenItemEffects, self);
    call_cdecl(*this, gva::ProfileMenuLockEntriesB, self);
    cpu.eax = 1;
    ret();
}

// (): entries 1 and 2 locked while profile 0 holds no save.
GUEST_FUNCTION(ProfileMenuLockEntriesB, 0x0F490D) {
    if (call_cdecl(*this, gva::IsProfileInUse, gva::ProfileMenuLockEntriesB, {0}) == 0) {
        disable_entry(1);
        disable_entry(2);
    }
    repair_cursor();
    ret();
}

// (code, pad) -> 0, so that the screen manager's own handling follows: accept on entry 1 or 2
// asks its question while the profile is in use.
GUEST_FUNCTION(ProfileMenuButton, 0x0F4961) {
    constexpr GuestVa self = gva::ProfileMenuButton;
    if ((stack_arg32(0) & dialog::kAccept) != 0 && call_cdecl(*this, gva::IsProfileInUse, self, {0}) != 0) {
        if (load32(kCursor) == 1)
            ask(*this, 530, 556, kActionSave, self);
        else if (load32(kCursor) == 2)
            ask(*this, 531, 490, kActionReset, self);
    }
    cpu.eax = 0;
    ret();
}

// () -> 1: the save-all dialog while it runs and nothing else; else the open question answered,
// then the locks again.
GUEST_FUNCTION(ProfileMenuFrame, 0x0F4A60) {
    constexpr GuestVa self = gva::ProfileMenuFrame;
    if (drive_screen_variant(*this, self)) {
        cpu.eax = 1;
        return ret();
    }
    if (load32(dialog::kState) != dialog::kNone) {
        call_cdecl(*this, gva::StorageScreenStep, self);
        const uint32_t action = load32(kAction);
        if (action == kActionSave || action == kActionReset) {
            if (load32(dialog::kState) == dialog::kAccepted) {
                call_cdecl(*this, gva::ScreenClearPending, self);
                if (load32(dialog::kValue0) == 1) {
                    if (action == kActionSave) {
                        call_cdecl(*this, gva::StartSaveAllDialog, self);
                    } else {
                        call_cdecl(*this, gva::ResetProfileAndPage, self, {0, 0xFFFFFFFF});
                        store32(kCursor, 0);
                    }
                }
            } else if (load32(dialog::kState) == dialog::kCancelled) {
                call_cdecl(*this, gva::ScreenClearPending, self);
            }
        }
    }
    call_cdecl(*this, gva::ProfileMenuLockEntriesB, self);
    cpu.eax = 1;
    ret();
}
