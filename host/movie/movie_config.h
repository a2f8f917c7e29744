#pragma once
// The movie player's run-time switches, handed in by the program (app/host_config.h) before a
// movie plays; a test hands in its own.
#include <string>

struct MovieConfig {
    std::string fmv_dump;          // ZUZAZE_FMV_DUMP: a file prefix for the presented frames
    bool ps_text_cache = true;     // ZUZAZE_PS_TEXT_CACHE: off when beginning with '0'
};

void movie_configure(const MovieConfig& config);
const MovieConfig& movie_config();
