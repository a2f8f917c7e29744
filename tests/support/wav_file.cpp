/*
 * Loads a whole dump into memory and returns everything after its fixed-size header as 16-bit
 * samples.
 */
#include "tests/support/wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "host/devices/wav_dump.h"

std::vector<int16_t> wav_file_frames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kWavHeaderBytes) return {};
    // Integer division drops an odd last byte: 49 bytes give (49 - 44) / 2 = 2 samples.
    std::vector<int16_t> frames((bytes.size() - kWavHeaderBytes) / 2);
    std::memcpy(frames.data(), bytes.data() + kWavHeaderBytes, frames.size() * 2);
    return frames;
}
