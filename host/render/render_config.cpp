#include "host/render/render_config.h"

namespace {
RenderConfig& g_config = *new RenderConfig;  // never destroyed: threads read it to the end
}

void render_configure(const RenderConfig& config) { g_config = config; }
const RenderConfig& render_config() { return g_config; }
