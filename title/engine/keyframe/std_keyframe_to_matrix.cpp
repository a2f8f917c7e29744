// The standard scheme's key-to-matrix callback.
#include "host/core/translated.h"
#include "title/engine/keyframe/std_keyframe.h"
#include "title/engine/skeleton/eng_skeleton.h"

// (out matrix, key frame): the key frame's transform as the node's local matrix.
GUEST_FUNCTION(EngStdKeyFrameToMatrix, 0xFE111E00) {
    keyframe_steps::std_key_to_matrix(stack_arg32(0), stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}
