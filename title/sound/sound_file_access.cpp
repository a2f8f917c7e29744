// The sound engine's access to files: the loader's shared file-function table.
#include "host/core/translated.h"
#include "title/files/loader_names.h"
#include "title/sound/sound_names.h"

// SndLoaderTable(): the loader's shared file-function table.
GUEST_FUNCTION(SndLoaderTable, 0x022320) {
    cpu.eax = loader::kSharedFuncs;
    ret();
}
