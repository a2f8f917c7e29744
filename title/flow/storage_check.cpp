// The start-up check that storage unit 0 has room for the title's saves: a monitor task
// measures the unit's free space once a frame; the screen routine shows a notice with the free
// and needed blocks for as long as the space is too small, and lets the player continue or
// leave for the system's storage management with a launch record asking for the missing
// blocks. A block is 16,384 bytes.
//
// The notice's formatted lines are the title's texts: they are formatted with the line
// buffer's size and cut to fit.
#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/console/system/system_names.h"
#include "title/files/save_names.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"
#include "title/text/text_names.h"

// The screens' routine this file calls: the screens stand beside the flow in the layer order.
GUEST_EXTERN(OpenScreen, 0x0AF318)

namespace guest {
namespace {
constexpr GuestVa kLine = 0x338E98;
constexpr uint32_t kLineBytes = 256;
constexpr GuestVa kBytesNeeded = 0x338F98;
constexpr GuestVa kBlocksNeeded = 0x338F9C;
constexpr GuestVa kStatus = 0x338FA0;
constexpr GuestVa kLastUsable = 0x338FA4;
constexpr GuestVa kFreeBytes = 0x338FA8;   // + 8u
constexpr GuestVa kFreeBlocks = 0x338FAC;  // + 8u
constexpr GuestVa kMonitorTask = 0x338FB0;
constexpr uint32_t kSweepDone = 1, kSweepEnd = 2, kEnoughSpace = 4;
constexpr uint32_t kNeeded = 11;
constexpr uint32_t kBlockShift = 14;
constexpr uint32_t kUnits = 1;  // only unit 0 is measured
constexpr uint32_t kUsable = 2;

constexpr GuestVa kTaskLabel = 0x24913C;
constexpr uint32_t kTaskKey = 91;
constexpr uint32_t kScreen = 3;
constexpr uint32_t kContinueBits = 0x41, kLaunchBits = 0x82;
constexpr uint32_t kLaunchManage = 2;

// The screen's frame: the 3,072-byte launch record and below it the routine's words.
constexpr uint32_t kRecordBytes = 3072;
constexpr uint32_t kDone = 4, kOpened = 8, kPad = 12, kShown = 16, kInfo = 20, kArg = 24;
constexpr uint32_t kScreenFrame = kRecordBytes + kArg;

inline GuestVa free_bytes(uint32_t u) { return kFreeBytes + 8 * u; }
inline GuestVa free_blocks(uint32_t u) { return kFreeBlocks + 8 * u; }
inline GuestVa local(uint32_t offset) { return cpu.ebp - offset; }

// One line of the notice at (320, y), placement 3 and a line width of 580.
inline void notice_line(Routine& rt, float y, GuestVa text) {
    pushf32(580.0f);
    push32(3);
    push32(1);
    pushf32(1.0f);
    push32(0);
    push32(text);
    pushf32(y);
    pushf32(320.0f);
    rt.call(gva::LayoutText, gva::StorageSpaceScreen);
    pop_args(32);
}

inline void text_line(Routine& rt, float y, uint32_t id) {
    call_cdecl(rt, gva::GetTextForm1, gva::StorageSpaceScreen, {id});
    notice_line(rt, y, cpu.eax);
}

// A text formatted with one number into the shared line.
inline void number_line(Routine& rt, float y, uint32_t id, uint32_t value) {
    call_cdecl(rt, gva::GetTextForm1, gva::StorageSpaceScreen, {id});
    store32(local(kArg), value);
    guest_barrier();
    guest_vsnprintf(kLine, kLineBytes, cpu.eax, local(kArg));
    guest_barrier();
    notice_line(rt, y, kLine);
}

inline void draw_notice(Routine& rt) {
    const uint32_t shown = load32(local(kShown));
    text_line(rt, 200.0f, 308);
    text_line(rt, 215.0f, 309);
    number_line(rt, 265.0f, 310, load32(free_blocks(shown)));
    rt.call(gva::IsVideoNtsc, gva::StorageSpaceScreen);
    number_line(rt, 310.0f, cpu.eax != 0 ? 319 : 320, load32(kBlocksNeeded));
    text_line(rt, 380.0f, 316);
    text_line(rt, 395.0f, 317);
}

// The launch record asks the system's storage management for the missing blocks.
inline void launch_storage_management(Routine& rt) {
    const GuestVa record = local(kScreenFrame);
    store32(record + 0, kLaunchManage);
    store32(record + 4, 0);
    call_cdecl(rt, gva::GetStorageUnitFlag, gva::StorageSpaceScreen, {0});
    store32(record + 8, static_cast<uint32_t>(static_cast<int8_t>(cpu.eax)));
    call_cdecl(rt, gva::GetStorageUnitInfo, gva::StorageSpaceScreen, {0, local(kInfo)});
    store32(record + 12, kNeeded - load32(local(kInfo)));
    push32(record);
    push32(0);
    rt.call(gva::SysLaunch, gva::StorageSpaceScreen);  // stdcall; on this host it ends the title
}

// The pads in turn: continue on any of 0x41, otherwise launch on any of 0x82.
inline void read_pads(Routine& rt) {
    for (store32(local(kPad), 0); load32(local(kPad)) < 4; store32(local(kPad), load32(local(kPad)) + 1)) {
        call_cdecl(rt, gva::PadGetButtonMask, gva::StorageSpaceScreen, {load32(local(kPad))});
        if ((cpu.eax & kContinueBits) != 0) {
            store32(local(kDone), 1);
            break;
        }
        call_cdecl(rt, gva::PadGetButtonMask, gva::StorageSpaceScreen, {load32(local(kPad))});
        if ((cpu.eax & kLaunchBits) != 0) launch_storage_management(rt);
    }
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(StorageSpaceTask, 0x06F842) {
    frame_enter(4);
    const GuestVa u = cpu.ebp - 4;
    const GuestVa self = gva::StorageSpaceTask;
    store32(kBlocksNeeded, kNeeded);
    store32(kBytesNeeded, kNeeded << kBlockShift);
    store32(kLastUsable, 1);
    store32(kStatus, 0);
    store32(free_bytes(0), 0xFFFFFFFF);
    call_cdecl(*this, gva::ClearUnitChangeFlag, self, {0});
    store32(u, 0);
    for (;;) {
        if (load32(u) == 0) store32(kStatus, load32(kStatus) & ~(kSweepEnd | kEnoughSpace));
        call_cdecl(*this, gva::GetUnitChangeFlag, self, {load32(u)});
        if (cpu.eax == 1 || (load32(kStatus) & kSweepDone) == 0) {
            call_cdecl(*this, gva::UnitReadyCode, self, {load32(u)});
            if (cpu.eax == kUsable) {
                store32(kLastUsable, load32(u));
                call_cdecl(*this, gva::GetUnitFreeBytes, self, {load32(u)});
                store32(free_bytes(load32(u)), cpu.eax);
                store32(free_blocks(load32(u)), load32(free_bytes(load32(u))) >> kBlockShift);
                if (load32(free_blocks(load32(u))) >= load32(kBlocksNeeded))
                    store32(kStatus, load32(kStatus) | kEnoughSpace);
            } else {
                store32(free_bytes(load32(u)), 0xFFFFFFFF);
            }
            call_cdecl(*this, gva::ClearUnitChangeFlag, self, {load32(u)});
        }
        store32(u, load32(u) + 1);
        if (load32(u) == kUnits) {
            store32(u, 0);
            store32(kStatus, load32(kStatus) | kSweepDone | kSweepEnd);
        }
        call_cdecl(*this, gva::TaskWait, self, {1});
    }
}

// Returns once the space suffices or the player chose to continue. Without its monitor task
// the status would never show a sweep and the screen would wait for ever: it then leaves at
// once, as if the space sufficed.
GUEST_FUNCTION(StorageSpaceScreen, 0x06F4F0) {
    frame_enter(kScreenFrame);
    const GuestVa self = gva::StorageSpaceScreen;
    store32(local(kDone), 0);
    store32(local(kOpened), 0);
    store32(local(kShown), 0);
    call(gva::RequestStorageRescan, self);
    call_cdecl(*this, gva::TaskCreate, self, {kTaskLabel, kTaskKey, 0, gva::StorageSpaceTask, 0});
    store32(kMonitorTask, cpu.eax);
    if (load32(kMonitorTask) != 0) {
        while (load32(local(kDone)) == 0) {
            if ((load32(kStatus) & kSweepDone) != 0) {
                if ((load32(kStatus) & kSweepEnd) != 0) store32(local(kShown), 0);
                if (load32(free_blocks(load32(local(kShown)))) > load32(kBlocksNeeded)) break;
                if (load32(local(kOpened)) == 0) {
                    store32(local(kOpened), 1);
                    call_cdecl(*this, gva::OpenScreen, self, {kScreen});
                }
                draw_notice(*this);
                read_pads(*this);
            }
            call_cdecl(*this, gva::TaskWait, self, {1});
        }
    }
    call_cdecl(*this, gva::TaskKillByKey, self, {kTaskKey});
    store32(kMonitorTask, 0);
    call(gva::RescanStorageDevices, self);
    frame_leave();
    ret();
}
