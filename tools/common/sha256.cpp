/*
 * Feeds bytes through one OpenSSL context per object, good for a single digest, where a null
 * context stands for failed setup.
 */
#include "tools/common/sha256.h"

#include <openssl/evp.h>

namespace tools {

Sha256::Sha256() {
    ctx_ = EVP_MD_CTX_new();
    if (ctx_ && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx_);
        ctx_ = nullptr;
    }
}

// Freeing null does nothing, so a failed setup needs no check here.
Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

bool Sha256::update(const void* data, size_t n) { return ctx_ && EVP_DigestUpdate(ctx_, data, n) == 1; }

bool Sha256::finish(uint8_t digest[32]) {
    unsigned int len = 0;
    return ctx_ && EVP_DigestFinal_ex(ctx_, digest, &len) == 1 && len == 32;
}

void digest_hex(const uint8_t digest[32], char out[65]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        // High half first: 0xA5 becomes "a5".
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[64] = 0;
}

}  // namespace tools
