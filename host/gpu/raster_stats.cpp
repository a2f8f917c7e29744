/*
 * Keeps one counter block for the whole process, built on first call.
 */
#include "host/gpu/raster_stats.h"

RasterStats& raster_stats() {
    static RasterStats stats;
    return stats;
}
