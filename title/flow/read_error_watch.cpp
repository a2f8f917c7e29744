// The disc read-error watch: a cooperative task that notices the file loader's error word,
// raises a three-line message once, lets the loader retry until the word changes and then
// watches again; and the two routines that draw the message lines.
//
// The console's sprintf has no bound and the texts are the title's data, so the lines are
// formatted with the buffer's size: a longer line is cut to fit, terminator included.
#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
constexpr GuestVa kStopFlag = 0x338E7C;
constexpr GuestVa kTaskRecord = 0x338E80;
constexpr GuestVa kState = 0x338E84;    // 0 watching, 1 raising, 2 retrying, 3 back to watching
constexpr GuestVa kCounter = 0x338E90;  // signed: 1 at the first message, then up to 4
constexpr GuestVa kTaskLabel = 0x249114;
constexpr int32_t kTaskKey = 2;
constexpr uint32_t kTaskValue = 1;
constexpr GuestVa kFormats = 0x249124;
constexpr GuestVa kFormatsAlt = 0x249130;
constexpr uint32_t kFirstText = 568;
constexpr uint32_t kLineBytes = 256;
constexpr uint32_t kColour = 5;

// Frame of the drawing routines: the line buffer, the line number and sprintf's one argument.
constexpr uint32_t kDrawFrame = kLineBytes + 8;

inline void draw_lines(Routine& rt, GuestVa formats, GuestVa self) {
    frame_enter(kDrawFrame);
    const GuestVa line = cpu.ebp - kLineBytes, k = line - 4, text = line - 8;
    if (arg32(0) != 0) {
        static constexpr float kY[3] = {210.0f, 240.0f, 270.0f};
        for (store32(k, 0); load32(k) < 3; store32(k, load32(k) + 1)) {
            call_cdecl(rt, gva::GetTextForm1, self, {kFirstText + load32(k)});
            store32(text, cpu.eax);
            guest_barrier();
            guest_vsnprintf(line, kLineBytes, formats + 4 * load32(k), text);
            guest_barrier();
            push32(1);
            pushf32(1.5f);
            push32(kColour);
            push32(line);
            pushf32(kY[load32(k)]);
            pushf32(320.0f);
            rt.call(gva::DrawTextScaled, self);
            pop_args(24);
        }
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(StartReadErrorWatch, 0x06F1D0) {
    call_cdecl(*this, gva::TaskCreate, gva::StartReadErrorWatch,
               {kTaskLabel, static_cast<uint32_t>(kTaskKey), kTaskValue, gva::ReadErrorWatchTask, 0});
    store32(kTaskRecord, cpu.eax);
    store32(kStopFlag, 0);
    ret();
}

// The watch loop, tested against the stop flag before every pass. Once the counter reaches 2
// it never falls back, so the title's loop would stop waiting for good and hold the scheduler;
// a pass that ends back in state 0 waits its frame again.
GUEST_FUNCTION(ReadErrorWatchTask, 0x06F1FC) {
    frame_enter(4);
    const GuestVa saved = cpu.ebp - 4;
    while (load32(kStopFlag) == 0) {
        switch (load32(kState)) {
            case 0:
                call(gva::GetFileLoaderWord, gva::ReadErrorWatchTask);
                store32(saved, cpu.eax);
                if (load32(saved) != 0) {
                    call(gva::GetGameState, gva::ReadErrorWatchTask);
                    if (static_cast<int32_t>(cpu.eax) > 2) store32(kState, 1);
                }
                break;
            case 1:
                call_cdecl(*this, gva::DrawLoaderErrorTextAlt, gva::ReadErrorWatchTask, {load32(saved), 0});
                store32(kState, 2);
                store32(kCounter, 1);
                break;
            case 2:
                call(gva::GetFileLoaderWord, gva::ReadErrorWatchTask);
                if (cpu.eax != load32(saved)) store32(kState, 3);
                call(gva::RunFileRequests, gva::ReadErrorWatchTask);
                break;
            case 3:
                store32(kState, 0);
                break;
            default:
                break;
        }
        const int32_t counter = static_cast<int32_t>(load32(kCounter));
        if (counter > 0 && counter < 4) store32(kCounter, static_cast<uint32_t>(counter + 1));
        if (static_cast<int32_t>(load32(kCounter)) < 2 || load32(kState) == 0)
            call_cdecl(*this, gva::TaskWait, gva::ReadErrorWatchTask, {1});
    }
    store32(kTaskRecord, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(StopReadErrorWatch, 0x06F2EE) {
    if (load32(kTaskRecord) != 0) store32(kStopFlag, 1);
    ret();
}

GUEST_FUNCTION(DrawLoaderErrorText, 0x06F306) { draw_lines(*this, kFormats, gva::DrawLoaderErrorText); }
GUEST_FUNCTION(DrawLoaderErrorTextAlt, 0x06F3E9) { draw_lines(*this, kFormatsAlt, gva::DrawLoaderErrorTextAlt); }
