#pragma once
// SHA-1 (FIPS 180-1), HMAC-SHA1 (RFC 2104) and RC4, on structures laid out exactly as the
// title keeps them in guest memory (so the exports copy them in and out whole).
#include <cstddef>
#include <cstdint>

// 92 bytes: chaining words, message length in bits (low, high), the block not yet hashed.
struct Sha1State {
    uint32_t h[5];
    uint32_t bits_lo, bits_hi;
    uint8_t block[64];
};
static_assert(sizeof(Sha1State) == 92, "the console's SHA-1 context is 92 bytes");

// 258 bytes: the permutation, then i and j.
struct Rc4State {
    uint8_t s[256];
    uint8_t i, j;
};
static_assert(sizeof(Rc4State) == 258, "the console's RC4 key structure is 258 bytes");

inline constexpr size_t kSha1DigestSize = 20;

void sha1_init(Sha1State& st);
void sha1_update(Sha1State& st, const uint8_t* data, size_t len);
// Pads, hashes the last block(s) and writes the digest; the state keeps its final words.
void sha1_final(Sha1State& st, uint8_t digest[kSha1DigestSize]);

// HMAC-SHA1 of data1 followed by data2 (either may be null or empty).
void hmac_sha1(const uint8_t* key, size_t key_len, const uint8_t* data1, size_t len1, const uint8_t* data2,
               size_t len2, uint8_t digest[kSha1DigestSize]);

void rc4_key(Rc4State& st, const uint8_t* key, size_t key_len);  // key_len > 0
void rc4_crypt(Rc4State& st, uint8_t* data, size_t len);

// Clears key material so the compiler cannot drop the stores.
void secure_clear(void* p, size_t n);
