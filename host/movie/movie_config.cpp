#include "host/movie/movie_config.h"

namespace {
MovieConfig& g_config = *new MovieConfig;  // never destroyed: threads read it to the end
}

void movie_configure(const MovieConfig& config) { g_config = config; }
const MovieConfig& movie_config() { return g_config; }
