// The texture pack.
#include "host/render/texpack.h"

int texpack_replacement_for(const TextureStageDesc&, const uint32_t*, TexPackReplacement*) { return 0; }
void texpack_reset_misses() {}
