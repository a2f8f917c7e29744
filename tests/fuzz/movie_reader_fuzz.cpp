// The movie reader on arbitrary files: each one fails to open with its line or plays to its
// end, never reading outside its buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/movie/d3d8_device.h"
#include "host/movie/movie_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/movie_reader_fuzz." + std::to_string(getpid()) + ".avi";
    // The reader's texture needs the movie device: made once, kept for every input.
    static movie::D3D8Device* dev = [] {
        movie::D3D8Object* d3d = movie::Direct3DCreate8(0x78);
        movie::D3D8PresentParameters pp{};
        movie::D3D8Device* d = nullptr;
        if (d3d->table->CreateDevice(d3d, 0, 1, nullptr, 0, &pp, &d) < 0) std::abort();
        return d;
    }();
    (void)dev;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size != 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (movie::movie_open(path.c_str()) == 0) {
        for (int pass = 0; pass < 400 && movie::movie_advance(0.05f) >= 0; ++pass) {
        }
        movie::movie_close();
    }
    std::remove(path.c_str());
    return 0;
}
