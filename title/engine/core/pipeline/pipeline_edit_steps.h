#pragma once
// Steps that the routines locking, building, ordering and editing a pipeline repeat: the node
// limit, node and output-slot addresses, word copies inside the work buffer, and the reporting
// of a build or edit error.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"

namespace guest::pipe_edit {
using namespace eng::pipe;

// Error codes of the build and the editing (class 1).
inline constexpr uint32_t kErrCycle = 28, kErrUnlinked = 34, kErrBadStart = 36, kErrTooManyDecls = 40,
                          kErrTooManyOutputs = 41, kErrNodeLimit = 42, kErrNotLocked = 52;

// An output slot without a target; NodeIndex's answer for a record that is not a node.
inline constexpr uint32_t kUnlinked = 0xFFFFFFFF;

// M: every pipeline's node limit, taken from the module's part.
inline uint32_t node_limit() { return load32(eng::kGlobals + load32(kPartOffset) + kPartCapacity); }

inline GuestVa node_at(GuestVa pipeline, uint32_t index) { return load32(pipeline + kFirst) + kNodeSize * index; }
inline GuestVa def_of(GuestVa node) { return load32(node + kNodeDef); }
inline uint32_t out_count(GuestVa node) { return load32(node + kNodeOutCount); }
inline GuestVa out_slot(GuestVa node, uint32_t k) { return load32(node + kNodeSucc) + 4 * k; }

// The fixed storage of position i in the locked layout.
inline GuestVa locked_block(GuestVa base, uint32_t limit, uint32_t i) {
    return base + kNodeSize * limit + kSuccBlock * i;
}
inline GuestVa locked_triple(GuestVa base, uint32_t limit, uint32_t i) {
    return base + (kNodeSize + kSuccBlock) * limit + kWorkRec * i;
}

inline void copy_words(GuestVa to, GuestVa from, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) store32(to + i, load32(from + i));
}
inline void clear_words(GuestVa to, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) store32(to + i, 0);
}

// Records {1, code} through the frame's 8-byte local at ebp - 8.
inline void report(Routine& rt, uint32_t code, GuestVa self) {
    eng_steps::report_error(rt, cpu.ebp - 8, 1, code, 0, 0, self);
}
inline void report_out_of_memory(Routine& rt, uint32_t bytes, GuestVa self) {
    eng_steps::report_error(rt, cpu.ebp - 8, 1, eng::kErrOutOfMemory, 1, bytes, self);
}

// Reports why a pipeline cannot be edited or built (0, or not locked) and says whether it can.
inline bool editable(Routine& rt, GuestVa pipeline, GuestVa self) {
    if (pipeline == 0) {
        report(rt, eng::kErrBadParameter, self);
        return false;
    }
    if (load32(pipeline + kLocked) == 0) {
        report(rt, kErrNotLocked, self);
        return false;
    }
    return true;
}

}  // namespace guest::pipe_edit
