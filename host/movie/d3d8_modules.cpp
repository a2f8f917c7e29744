// The resting form of the vertex-program module (see the header).
#include "host/movie/d3d8_modules.h"

namespace movie {

HRESULT vsh_init() { return S_OK; }
void vsh_shutdown() {}
int vsh_bind(uint32_t) { return 0; }
void vsh_set_constants(uint32_t, const void*, uint32_t) {}

}  // namespace movie
