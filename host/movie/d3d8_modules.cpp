// The resting forms of the combiner and vertex-program modules (see the header).
#include "host/movie/d3d8_modules.h"

namespace movie {

HRESULT combiner_init() { return S_OK; }
void combiner_shutdown() {}
void combiner_mark_dirty() {}
void combiner_set_pixel_shader(uint32_t) {}
void combiner_bind() {}

HRESULT vsh_init() { return S_OK; }
void vsh_shutdown() {}
int vsh_bind(uint32_t) { return 0; }
void vsh_set_constants(uint32_t, const void*, uint32_t) {}

}  // namespace movie
