// The loader's only executor: whoever waits for the loader calls RunFileRequests, which lets
// pending read completions run, completes finished requests and starts the head of the queue.
// A disc read error stops the loader for good and, with its switch on, shows the error screen.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/engine/view/eng_view.h"
#include "title/files/file_requests.h"
#include "title/files/loader_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(UpdateTimedSlots, 0x0E44F4)
GUEST_EXTERN(DrawLoaderErrorText, 0x06F306)
GUEST_EXTERN(DrawLoaderErrorTextAlt, 0x06F3E9)
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)

using namespace loader;

namespace guest {
namespace {
// A routine that answers a word of the loader.
void answer_word(GuestVa word) {
    frame_enter();
    cpu.eax = load32(word);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// RunFileRequests(): 1 while the loader is stopped by a read error (nothing runs then), else 0.
// One call starts at most one request.
GUEST_FUNCTION(RunFileRequests, 0x07BB20) {
    frame_enter(4);
    const GuestVa head = cpu.ebp - 4;
    push32(1);
    push32(0);
    call(gva::SysSleep, gva::RunFileRequests);  // alertable: read completions run here
    if (load32(kLoaderError) != 0) {
        if (load32(kErrorScreenSwitch) != 0) call(gva::ShowDiscErrorOnCamera, gva::RunFileRequests);
        cpu.eax = 1;
        frame_leave();
        ret();
        return;
    }
    call(gva::GetQueueHead, gva::RunFileRequests);
    store32(head, cpu.eax);
    while (load32(head) != 0 && load32(load32(head) + kReqState) == kStateFinished) {
        call(gva::CompleteHeadRequest, gva::RunFileRequests);
        call(gva::GetQueueHead, gva::RunFileRequests);
        store32(head, cpu.eax);
    }
    if (load32(head) != 0) {
        const GuestVa r = load32(head);
        if (load32(r + kReqState) >= kStateInProgress) {
            // Started earlier: a read's progress for callers that poll it.
            if (load32(r + kReqKind) == kKindRead) {
                push32(load32(r + kReqFile));
                call(gva::GetFileBytesDone, gva::RunFileRequests);
                pop_args(4);
                store32(r + kReqTransferred, cpu.eax);
            }
        } else {
            if (load32(r + kReqKind) - 1 <= 7) {
                switch (GuestVa entry = jump_table_entry(kPumpCases, load32(r + kReqKind) - 1)) {
                    case 0x07BC2B:  // exists
                        push32(load32(r + kReqArgA));
                        call(gva::FileExistsNow, gva::RunFileRequests);
                        pop_args(4);
                        store32(r + kReqArgA, cpu.eax);
                        store32(r + kReqState, kStateFinished);
                        break;
                    case 0x07BBD8:  // open
                        push32(load32(r + kReqArgB));
                        push32(load32(r + kReqArgA));
                        call(gva::OpenLoaderFile, gva::RunFileRequests);
                        pop_args(8);
                        store32(r + kReqFile, cpu.eax);
                        store32(r + kReqState, kStateFinished);
                        break;
                    case 0x07BC03:  // close
                        push32(load32(r + kReqFile));
                        call(gva::CloseLoaderFile, gva::RunFileRequests);
                        pop_args(4);
                        store32(r + kReqFile, 0);
                        store32(r + kReqState, kStateFinished);
                        break;
                    case 0x07BCC7:  // read: finished at once, or pending until its completion
                        store32(r + kReqFlags, load32(r + kReqFlags) & ~kReqDone);
                        push32(load32(r + kReqFile));
                        push32(load32(r + kReqElementCount));
                        push32(load32(r + kReqElementSize));
                        push32(load32(r + kReqArgA));
                        call(gva::StartFileRead, gva::RunFileRequests);
                        pop_args(16);
                        if (cpu.eax == 0) {
                            store32(r + kReqTransferred, load32(load32(r + kReqFile) + kFileDelivered));
                            store32(r + kReqState, kStateFinished);
                        }
                        break;
                    case 0x07BD11:  // no builder makes this kind
                        break;
                    case 0x07BC70:  // seek
                        push32(load16(r + kReqArgB));
                        push32(load32(r + kReqArgA));
                        push32(load32(r + kReqFile));
                        call(gva::SeekLoaderFile, gva::RunFileRequests);
                        pop_args(12);
                        store32(r + kReqArgA, cpu.eax);
                        store32(r + kReqState, kStateFinished);
                        break;
                    case 0x07BC9D:  // position and size
                        store32(r + kReqArgA, load32(load32(r + kReqFile) + kFilePosition));
                        store32(r + kReqArgB, load32(load32(r + kReqFile) + kFileLength));
                        store32(r + kReqState, kStateFinished);
                        break;
                    case 0x07BC4F:  // end-of-file flag
                        store32(r + kReqArgA, (load32(load32(r + kReqFile) + kFileFlags) >> 3) & 1);
                        store32(r + kReqState, kStateFinished);
                        break;
                    default:
                        jump_indirect(entry);
                        return;
                }
            }
            if (load32(r + kReqState) != kStateFinished) store32(r + kReqState, kStateInProgress);
            call(gva::CompleteHeadRequest, gva::RunFileRequests);
        }
    }
    call(gva::FreeFinishedRequests, gva::RunFileRequests);
    cpu.eax = 0;
    frame_leave();
    ret();
}

// CompleteHeadRequest(): completes a finished head request: 1 when it did, else 0.
GUEST_FUNCTION(CompleteHeadRequest, 0x07BA99) {
    frame_enter(4);
    const GuestVa head = cpu.ebp - 4;
    call(gva::GetQueueHead, gva::CompleteHeadRequest);
    store32(head, cpu.eax);
    if (load32(head) == 0 || load32(load32(head) + kReqState) != kStateFinished) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    const GuestVa r = load32(head);
    if (load32(r + kReqKind) == kKindRead) store32(r + kReqTransferred, load32(load32(r + kReqFile) + kFileDelivered));
    call(gva::PopQueueHead, gva::CompleteHeadRequest);
    guest::finish_request(*this, r, gva::CompleteHeadRequest);
    cpu.eax = 1;
    frame_leave();
    ret();
}

GUEST_FUNCTION(IsFileLoaderOk, 0x07B3FB) {
    frame_enter();
    cpu.eax = load32(kLoaderError) == 0 ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetFileLoaderError, 0x07B4B9) { guest::answer_word(kLoaderError); }

GUEST_FUNCTION(GetFileLoaderWord, 0x07C386) {
    call(gva::GetFileLoaderError, gva::GetFileLoaderWord);
    ret();
}

// ShowDiscErrorScreen(view): draws the error message on the view frame after frame for as long
// as the loader's error word is set; nothing in the title clears it.
GUEST_FUNCTION(ShowDiscErrorScreen, 0x07B412) {
    frame_enter();
    push32(1);
    push32(load32(kLoaderError));
    call(gva::DrawLoaderErrorTextAlt, gva::ShowDiscErrorScreen);
    pop_args(8);
    while (load32(kLoaderError) != 0) {
        push32(3);
        push32(kErrorClearColour);
        push32(arg32(0));
        call(gva::EngViewClear, gva::ShowDiscErrorScreen);
        pop_args(12);
        push32(arg32(0));
        call(gva::EngViewBeginUpdate, gva::ShowDiscErrorScreen);
        pop_args(4);
        if (cpu.eax != 0) {
            push32(1);
            push32(load32(kLoaderError));
            call(gva::DrawLoaderErrorText, gva::ShowDiscErrorScreen);
            pop_args(8);
            call(gva::UpdateTimedSlots, gva::ShowDiscErrorScreen);
            push32(arg32(0));
            call(gva::EngViewEndUpdate, gva::ShowDiscErrorScreen);
            pop_args(4);
        }
        push32(1);
        push32(0);
        push32(arg32(0));
        call(gva::EngViewShow, gva::ShowDiscErrorScreen);
        pop_args(12);
    }
    frame_leave();
    ret();
}

// ShowDiscErrorOnCamera(): the error screen on the title camera's view, when there is one.
GUEST_FUNCTION(ShowDiscErrorOnCamera, 0x07B497) {
    frame_enter();
    call(gva::GetCurrentCamera, gva::ShowDiscErrorOnCamera);
    if (cpu.eax != 0) {
        push32(cpu.eax);
        call(gva::ShowDiscErrorScreen, gva::ShowDiscErrorOnCamera);
        pop_args(4);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(SetDiscErrorScreenEnabled, 0x07C365) {
    frame_enter();
    store32(kErrorScreenSwitch, arg32(0));
    frame_leave();
    ret();
}

GUEST_FUNCTION(IsDiscErrorScreenEnabled, 0x07C372) { guest::answer_word(kErrorScreenSwitch); }

// SetArchiveOpenTrace(text): an empty (or no) text turns the trace off and answers 0; the
// reset text clears the read statistics and leaves the trace as it is; any other turns it on.
GUEST_FUNCTION(SetArchiveOpenTrace, 0x07C30D) {
    frame_enter();
    if (arg32(0) == 0 || load8(arg32(0)) == 0) {
        store32(kArchiveOpenTrace, 0);
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    push32(kTraceResetText);
    push32(arg32(0));
    call(gva::CrtStrcmp, gva::SetArchiveOpenTrace);
    pop_args(8);
    if (cpu.eax == 0)
        call(gva::ResetReadStatsIfAny, gva::SetArchiveOpenTrace);
    else
        store32(kArchiveOpenTrace, 1);
    cpu.eax = 1;
    frame_leave();
    ret();
}
