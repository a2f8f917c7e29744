#pragma once
// What the host must know of this title to run it, in one place: where its code lies, its entry
// routine, the slot of its TLS index, its kernel import table, the words the development traces
// read, the library routines the host wraps with hooks, the guest addresses the host serves
// itself and the graphics library's fence words. The program hands it to the host at boot
// (app/connect.h); nothing under host/ holds an address of the title.
//
// This family stands above every other: it names their routines and data.
#include <cstdint>

#include "host/core/dispatch.h"
#include "host/core/title_hooks.h"
#include "title/common/title_code.h"

// The title's code (title/common/title_code.h, where every family can see it).
static_assert(kTitleCodeFirst >= kDispatchFirstVa && kTitleCodeLast <= kDispatchLastVa,
              "the title's code must lie where the dispatch table's flat array reaches");

// The dword that holds the title's TLS index (a negative index from fs:[4]).
inline constexpr GuestVa kTitleTlsIndexVa = 0x3BDCF0;
// Where the image keeps its kernel import table.
inline constexpr GuestVa kTitleImportTableVa = 0x36B7C0;
// The kernel exports the title imports, in the table's order; ends with 0.
extern const uint32_t kTitleImportOrdinals[];

// The graphics library's fence words: its device pointer, and in the device the issued fence and
// the address of the completion word, which the push-buffer poller keeps mirrored.
struct TitleFenceMirror {
    GuestVa device_pointer;
    uint32_t issued_offset;
    uint32_t completion_offset;
};

struct TitleDescription {
    GuestVa entry;  // the console run-time's start-up, called with nothing pushed
    GuestVa tls_index_slot;
    GuestVa import_table;
    const uint32_t* import_ordinals;
    TitleHookAddresses hooks;
    const SpecialCallTarget* special_targets;
    uint32_t special_target_count;
    TitleFenceMirror fence_mirror;
};

const TitleDescription& title_description();
