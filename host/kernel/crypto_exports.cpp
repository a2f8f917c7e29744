// The crypto exports over the title's structures in guest memory. The public-key exports
// have no host counterpart: they log and answer 0, and every signature is accepted.
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/kernel/crypto.h"
#include "host/kernel/export_table.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_log.h"

namespace {

// Guest ranges the exports read or write; an unmapped one makes the export do nothing.
bool usable(GuestVa va, uint32_t length, const char* caller) { return va && guest_buffer_check(va, length, caller); }

uint32_t xc_sha_init(GuestVa context) {
    if (!usable(context, sizeof(Sha1State), "XcSHAInit")) return 0;
    Sha1State st;
    sha1_init(st);
    guest_write(context, &st, sizeof st);
    return 0;
}

uint32_t xc_sha_update(GuestVa context, GuestVa input, uint32_t length) {
    if (!length || !usable(context, sizeof(Sha1State), "XcSHAUpdate") || !usable(input, length, "XcSHAUpdate"))
        return 0;
    Sha1State st;
    guest_read(context, &st, sizeof st);
    sha1_update(st, guest_ptr(input), length);
    guest_write(context, &st, sizeof st);
    return 0;
}

uint32_t xc_sha_final(GuestVa context, GuestVa digest) {
    if (!usable(context, sizeof(Sha1State), "XcSHAFinal") || !usable(digest, kSha1DigestSize, "XcSHAFinal")) return 0;
    Sha1State st;
    uint8_t out[kSha1DigestSize];
    guest_read(context, &st, sizeof st);
    sha1_final(st, out);
    guest_write(context, &st, sizeof st);
    guest_write(digest, out, sizeof out);
    return 0;
}

uint32_t xc_rc4_key(GuestVa key_struct, uint32_t key_length, GuestVa key) {
    if (!key_length || !usable(key_struct, sizeof(Rc4State), "XcRC4Key") || !usable(key, key_length, "XcRC4Key"))
        return 0;
    Rc4State st;
    rc4_key(st, guest_ptr(key), key_length);
    guest_write(key_struct, &st, sizeof st);
    secure_clear(&st, sizeof st);
    return 0;
}

uint32_t xc_rc4_crypt(GuestVa key_struct, uint32_t length, GuestVa buffer) {
    if (!usable(key_struct, sizeof(Rc4State), "XcRC4Crypt") || !usable(buffer, length, "XcRC4Crypt")) return 0;
    Rc4State st;
    guest_read(key_struct, &st, sizeof st);
    rc4_crypt(st, guest_ptr(buffer), length);
    guest_write(key_struct, &st, sizeof st);
    secure_clear(&st, sizeof st);
    return 0;
}

uint32_t xc_hmac(GuestVa key, uint32_t key_length, GuestVa data1, uint32_t length1, GuestVa data2, uint32_t length2,
                 GuestVa digest) {
    if (!usable(key, key_length, "XcHMAC") || !usable(digest, kSha1DigestSize, "XcHMAC")) return 0;
    // An absent or unusable data part counts as empty.
    const uint8_t* d1 = data1 && length1 && guest_buffer_check(data1, length1, "XcHMAC") ? guest_ptr(data1) : nullptr;
    const uint8_t* d2 = data2 && length2 && guest_buffer_check(data2, length2, "XcHMAC") ? guest_ptr(data2) : nullptr;
    uint8_t out[kSha1DigestSize];
    hmac_sha1(guest_ptr(key), key_length, d1, d1 ? length1 : 0, d2, d2 ? length2 : 0, out);
    guest_write(digest, out, sizeof out);
    secure_clear(out, sizeof out);
    return 0;
}

uint32_t xc_pk_enc_public(uint32_t, uint32_t, uint32_t) {
    kernel_log(kLogWarn, "CRYPTO", "XcPKEncPublic: stubbed (no Xbox Live)");
    return 0;
}
uint32_t xc_pk_dec_private(uint32_t, uint32_t, uint32_t) {
    kernel_log(kLogWarn, "CRYPTO", "XcPKDecPrivate: stubbed (no Xbox Live)");
    return 0;
}
uint32_t xc_mod_exp(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    kernel_log(kLogWarn, "CRYPTO", "XcModExp: stubbed");
    return 0;
}
// The host holds no public key to check against; the title's own data is trusted.
uint32_t xc_verify_pkcs1_signature(GuestVa, GuestVa, GuestVa) { return 1; }

constexpr KernelBridgeRow kRows[] = {
    KERNEL_BRIDGE(335, xc_sha_init),
    KERNEL_BRIDGE(336, xc_sha_update),
    KERNEL_BRIDGE(337, xc_sha_final),
    KERNEL_BRIDGE(338, xc_rc4_key),
    KERNEL_BRIDGE(339, xc_rc4_crypt),
    KERNEL_BRIDGE(340, xc_hmac),
    KERNEL_BRIDGE(341, xc_pk_enc_public),
    KERNEL_BRIDGE(342, xc_pk_dec_private),
    KERNEL_BRIDGE(344, xc_verify_pkcs1_signature),
    KERNEL_BRIDGE(345, xc_mod_exp),
    // XcKeyTable, XcBlockCrypt, XcBlockCryptCBC, XcCryptService, XcUpdateCrypto: nothing.
    KERNEL_STUB_ZERO(347, 3),
    KERNEL_STUB_ZERO(348, 5),
    KERNEL_STUB_ZERO(349, 7),
    KERNEL_STUB_ZERO(350, 2),
    KERNEL_STUB_ZERO(351, 2),
    // XcDESKeyParity shares its routine with IoStartNextPacket: two arguments, answer 0.
    KERNEL_STUB_ZERO(346, 2),
};

}  // namespace

std::span<const KernelBridgeRow> kernel_exports_crypto() { return kRows; }
