#pragma once
// Streaming SHA-256 over OpenSSL's EVP interface, for the tools' archive and title-image checks.
#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st;

namespace tools {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // False when the hash could not be set up (then update and finish fail too).
    bool ok() const { return ctx_ != nullptr; }
    bool update(const void* data, size_t n);
    bool finish(uint8_t digest[32]);

private:
    evp_md_ctx_st* ctx_ = nullptr;
};

// The 64 lower-case hexadecimal digits of a digest.
void digest_hex(const uint8_t digest[32], char out[65]);

}  // namespace tools
