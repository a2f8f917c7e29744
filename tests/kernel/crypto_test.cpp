/*
 * Checks SHA-1, HMAC-SHA1 and RC4 against known results, first through the host functions and then
 * through the kernel ordinals working on guest memory. Results are compared as lower-case hex
 * text. Both hash and cipher keep running state between calls, so several tests split the input to
 * show that the pieces join up. The kernel calls are also checked for leaving the guest stack
 * balanced.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/core/guest_memory.h"
#include "host/kernel/crypto.h"
#include "tests/kernel/kernel_fixture.h"

using namespace kernel_test;

namespace {

// Writes the high half of each byte first, so 0xA9 becomes "a9", in the digit order of the
// expected strings.
std::string hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// The pointer is good only while the string lives unchanged, which holds for the uses here within
// one call.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string sha1_hex(const std::string& msg) {
    Sha1State st;
    uint8_t d[20];
    sha1_init(st);
    sha1_update(st, bytes(msg), msg.size());
    sha1_final(st, d);
    return hex(d, 20);
}

}  // namespace

// FIPS 180-1 appendix vectors and the empty message.
TEST(Crypto, Sha1PublishedVectors) {
    EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // These 56 bytes leave no room in the 64-byte block for the 0x80 marker and the 8-byte length,
    // so the padding spills into a second block.
    EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes is exactly 15625 blocks, so the padding gets a block of its own.
    EXPECT_EQ(sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Crypto, Sha1UpdatesInPiecesMatchOneUpdate) {
    std::string msg;
    for (int i = 0; i < 300; ++i) msg += static_cast<char>(i * 7 + 3);
    const std::string whole = sha1_hex(msg);
    // The sizes sit around the 64-byte block, so partial blocks must be carried over between
    // updates.
    for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}}) {
        Sha1State st;
        uint8_t d[20];
        sha1_init(st);
        // The last piece is cut to what remains: in pieces of 64, the 300 bytes end with one of
        // 44.
        for (size_t at = 0; at < msg.size(); at += piece)
            sha1_update(st, bytes(msg) + at, std::min(piece, msg.size() - at));
        sha1_final(st, d);
        EXPECT_EQ(hex(d, 20), whole) << "pieces of " << piece;
    }
}

// RFC 2202 test cases 1, 2, 6 (key longer than a block) and 7.
TEST(Crypto, HmacSha1PublishedVectors) {
    struct Case {
        std::string key, data, digest;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case& c : cases) {
        uint8_t d[20];
        // The message may come in two parts; an absent part is passed as null with length 0.
        hmac_sha1(bytes(c.key), c.key.size(), bytes(c.data), c.data.size(), nullptr, 0, d);
        EXPECT_EQ(hex(d, 20), c.digest) << c.data;
        // Split into two parts, or given as the second part alone: the same digest.
        hmac_sha1(bytes(c.key), c.key.size(), bytes(c.data), 3, bytes(c.data) + 3, c.data.size() - 3, d);
        EXPECT_EQ(hex(d, 20), c.digest);
        hmac_sha1(bytes(c.key), c.key.size(), nullptr, 0, bytes(c.data), c.data.size(), d);
        EXPECT_EQ(hex(d, 20), c.digest);
    }
}

TEST(Crypto, Rc4PublishedVectors) {
    struct Case {
        std::string key, plain, cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases) {
        Rc4State st;
        rc4_key(st, bytes(c.key), c.key.size());
        // The cipher works in place, so it gets a copy and the case keeps its plain text.
        std::string buf = c.plain;
        // Two calls continue the same key stream.
        rc4_crypt(st, reinterpret_cast<uint8_t*>(buf.data()), 2);
        rc4_crypt(st, reinterpret_cast<uint8_t*>(buf.data()) + 2, buf.size() - 2);
        EXPECT_EQ(hex(bytes(buf), buf.size()), c.cipher) << c.key;
    }
}

// The exports work on the title's structures in guest memory.
// A stack and the import table of its own, whatever a test before left.
class CryptoExports : public ::testing::Test {
protected:
    void SetUp() override { install_all_imports(); }
};

TEST_F(CryptoExports, HashAndCipherThroughKernelCalls) {
    GuestVa ctx = guest_scratch(92);
    GuestVa digest = guest_scratch(20);
    GuestVa abc = guest_string("abc");
    // The three ordinals follow the same order as the host functions: initialise, add data,
    // finish. All of them share the context in guest memory.
    EXPECT_TRUE(call_ordinal(335, {ctx}).balanced());
    EXPECT_TRUE(call_ordinal(336, {ctx, abc, 3}).balanced());
    EXPECT_TRUE(call_ordinal(337, {ctx, digest}).balanced());
    EXPECT_EQ(hex(guest_ptr(digest), 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Three message bytes are 24 bits, and the count can still be read after the digest is
    // finished.
    EXPECT_EQ(load32(ctx + 20), 24u) << "bit length low word";

    GuestVa key = guest_string("Jefe");
    GuestVa data = guest_string("what do ya want for nothing?");
    GuestVa mac = guest_scratch(20);
    // The first part is null with length 0 and the 28 bytes go in as the second.
    CallResult r = call_ordinal(340, {key, 4, 0, 0, data, 28, mac});
    EXPECT_TRUE(r.balanced());
    EXPECT_EQ(hex(guest_ptr(mac), 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");

    // Two structures from one key: encrypting twice restores the text.
    GuestVa k1 = guest_scratch(258), k2 = guest_scratch(258);
    GuestVa rc4key = guest_string("Secret");
    GuestVa text = guest_string("Attack at dawn");
    call_ordinal(338, {k1, 6, rc4key});
    // A second structure is needed because the first one's key stream has moved on 14 bytes after
    // encrypting, while decryption must start from the beginning.
    call_ordinal(338, {k2, 6, rc4key});
    EXPECT_TRUE(call_ordinal(339, {k1, 14, text}).balanced());
    EXPECT_EQ(hex(guest_ptr(text), 14), "4543cb48deea40ac797757fb1333");
    call_ordinal(339, {k2, 14, text});
    // Reading it as a C string works because only the 14 characters were ciphered and the
    // terminating zero was left alone.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(text))), "Attack at dawn");

    // Absent structures do nothing; a zero-length key leaves the structure as it was.
    store8(k1, 0x5A);
    call_ordinal(338, {k1, 0, rc4key});
    EXPECT_EQ(load8(k1), 0x5A);
    EXPECT_EQ(call_ordinal(336, {0, abc, 3}).eax, 0u);
    EXPECT_EQ(call_ordinal(344, {1, 2, 3}).eax, 1u) << "every signature is accepted";
}
