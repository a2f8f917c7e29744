// The save-signature key setting over arbitrary text (up to the input's first zero byte): a key
// is taken only from 2 to 128 hexadecimal digits of an even count, and then holds their bytes in
// order with zeros after; any other text leaves the key alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "title/console/system/system_names.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
int digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    using guest::system::kSignatureKeyBytes;
    uint8_t key[kSignatureKeyBytes];
    std::memset(key, 0xEE, sizeof key);
    const bool taken = guest::system::parse_signature_key(text.c_str(), key);
    bool digits = !text.empty() && text.size() % 2 == 0 && text.size() <= 2 * kSignatureKeyBytes;
    for (char c : text) digits = digits && digit(c) >= 0;
    check(taken == digits);
    for (uint32_t i = 0; i < kSignatureKeyBytes; ++i) {
        const int want = !taken ? 0xEE : 2 * i < text.size() ? digit(text[2 * i]) << 4 | digit(text[2 * i + 1]) : 0;
        check(key[i] == want);
    }
    return 0;
}
