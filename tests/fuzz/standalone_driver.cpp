// Runs a fuzz target without libFuzzer (compilers other than clang): over the files named on
// the command line (its seed corpus) and then over a fixed set of pseudo-random inputs, so the
// target is built and exercised by every test run.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    uint32_t x = 0x2545F491;
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> data(static_cast<size_t>(run) * 13 % 4096);
        for (uint8_t& b : data) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<uint8_t>(x % 7 == 0 ? 0 : x);
        }
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    return 0;
}
