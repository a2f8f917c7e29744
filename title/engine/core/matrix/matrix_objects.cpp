// Free-standing matrices from the matrix module's free list, created as the identity.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"

using namespace guest::eng_matrix_steps;

// () -> a new identity matrix, or 0 when the take hook gives none.
GUEST_FUNCTION(EngMatrixCreate, 0x1A60A9) {
    const GuestVa m = eng_steps::call_slot1(*this, eng::kTakeHook, load32(part() + kFreeList), gva::EngMatrixCreate);
    if (m != 0) {
        set_identity_cells(m);
        store32(m + kFlags, eng_matrix::kKindBits);
    }
    cpu.eax = m;
    ret();
}

// (matrix) -> 1; the matrix goes back to the free list.
GUEST_FUNCTION(EngMatrixDestroy, 0x1A6085) {
    eng_steps::call_slot2(*this, eng::kReturnHook, load32(part() + kFreeList), stack_arg32(0), gva::EngMatrixDestroy);
    cpu.eax = 1;
    ret();
}
