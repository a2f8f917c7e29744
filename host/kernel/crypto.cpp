/*
 * Implements SHA-1, HMAC-SHA1 and RC4 on byte buffers. A hash runs as sha1_init, sha1_update calls
 * and one sha1_final on the caller's Sha1State; hmac_sha1 does this twice on a state of its own.
 * RC4 needs rc4_key before rc4_crypt.
 */
#include "host/kernel/crypto.h"

#include <cstring>

namespace {

// n must lie in 1 to 31, as a shift by 32 is undefined; the callers here pass 1, 5 and 30.
inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

inline uint32_t load_be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void sha1_block(uint32_t h[5], const uint8_t* p) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = load_be32(p + 4 * t);
    for (int t = 16; t < 80; ++t) w[t] = rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t temp = rol(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = temp;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    secure_clear(w, sizeof w);
}

}  // namespace

// Writing through a volatile pointer keeps the compiler from dropping the clear as a dead store.
void secure_clear(void* p, size_t n) {
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--) *v++ = 0;
}

void sha1_init(Sha1State& st) {
    st.h[0] = 0x67452301;
    st.h[1] = 0xEFCDAB89;
    st.h[2] = 0x98BADCFE;
    st.h[3] = 0x10325476;
    st.h[4] = 0xC3D2E1F0;
    st.bits_lo = st.bits_hi = 0;
    std::memset(st.block, 0, sizeof st.block);
}

void sha1_update(Sha1State& st, const uint8_t* data, size_t len) {
    while (len) {
        // The bit count also tells how full the block is: after 100 bytes it is 800, and 800 / 8
        // modulo 64 is 36.
        uint32_t used = (st.bits_lo >> 3) & 63;
        uint32_t take = 64 - used;
        if (take > len) take = static_cast<uint32_t>(len);
        std::memcpy(st.block + used, data, take);
        uint32_t lo = st.bits_lo + (take << 3);
        // A sum smaller than before means the low word wrapped, so the carry goes into the high
        // word.
        if (lo < st.bits_lo) ++st.bits_hi;
        st.bits_lo = lo;
        data += take;
        len -= take;
        if (used + take == 64) sha1_block(st.h, st.block);
    }
}

void sha1_final(Sha1State& st, uint8_t digest[kSha1DigestSize]) {
    const uint32_t lo = st.bits_lo, hi = st.bits_hi;
    uint32_t used = (lo >> 3) & 63;
    st.block[used++] = 0x80;
    // The length takes bytes 56 to 63. A 55-byte message and its 0x80 just fit in one block; a
    // 56-byte one makes used 57 and needs a second.
    if (used > 56) {
        std::memset(st.block + used, 0, 64 - used);
        sha1_block(st.h, st.block);
        used = 0;
    }
    std::memset(st.block + used, 0, 56 - used);
    for (int i = 0; i < 4; ++i) {
        st.block[56 + i] = static_cast<uint8_t>(hi >> (24 - 8 * i));
        st.block[60 + i] = static_cast<uint8_t>(lo >> (24 - 8 * i));
    }
    sha1_block(st.h, st.block);
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(st.h[i] >> (24 - 8 * b));
}

void hmac_sha1(const uint8_t* key, size_t key_len, const uint8_t* data1, size_t len1, const uint8_t* data2,
               size_t len2, uint8_t digest[kSha1DigestSize]) {
    uint8_t k[64] = {};
    Sha1State st;
    // A long key is replaced by its 20-byte digest; a short one is padded by the zeros already in
    // k.
    if (key_len > 64) {
        sha1_init(st);
        sha1_update(st, key, key_len);
        sha1_final(st, k);
    } else {
        std::memcpy(k, key, key_len);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x36;
    uint8_t inner[kSha1DigestSize];
    sha1_init(st);
    sha1_update(st, pad, 64);
    if (data1 && len1) sha1_update(st, data1, len1);
    if (data2 && len2) sha1_update(st, data2, len2);
    sha1_final(st, inner);
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x5C;
    sha1_init(st);
    sha1_update(st, pad, 64);
    sha1_update(st, inner, sizeof inner);
    sha1_final(st, digest);
    secure_clear(k, sizeof k);
    secure_clear(pad, sizeof pad);
    secure_clear(inner, sizeof inner);
    secure_clear(&st, sizeof st);
}

// key_len must not be 0: it is the divisor that repeats the key over the 256 swaps.
void rc4_key(Rc4State& st, const uint8_t* key, size_t key_len) {
    for (int n = 0; n < 256; ++n) st.s[n] = static_cast<uint8_t>(n);
    uint8_t j = 0;
    for (int n = 0; n < 256; ++n) {
        j = static_cast<uint8_t>(j + st.s[n] + key[n % key_len]);
        uint8_t t = st.s[n];
        st.s[n] = st.s[j];
        st.s[j] = t;
    }
    st.i = st.j = 0;
}

// Works in place, and the same operation encrypts and decrypts. Saving i and j lets a stream be
// split over several calls with the same result as one.
void rc4_crypt(Rc4State& st, uint8_t* data, size_t len) {
    uint8_t i = st.i, j = st.j;
    for (size_t n = 0; n < len; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + st.s[i]);
        uint8_t t = st.s[i];
        st.s[i] = st.s[j];
        st.s[j] = t;
        data[n] ^= st.s[static_cast<uint8_t>(st.s[i] + st.s[j])];
    }
    st.i = i;
    st.j = j;
}
