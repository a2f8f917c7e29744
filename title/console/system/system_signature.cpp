// The system library's save-signature service: a keyed SHA-1 (HMAC) of the data, made through
// the kernel's SHA-1 exports. The key is the setting ZUZAZE_SAVE_SIGNATURE_KEY (hexadecimal,
// at most 64 bytes); its default never changes, since every save written carries a signature
// made with it and is refused when the signature no longer matches.
#include <cstdint>
#include <cstring>

#include "host/core/core_config.h"
#include "host/core/guest_heap.h"
#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"
#include "title/console/system/system_names.h"

namespace guest::system {
namespace {
constexpr uint32_t kBlock = 64, kDigest = 20, kShaContext = 92;
// The signature context: the SHA-1 context, then the key block.
constexpr uint32_t kContextKey = kShaContext, kContextSize = kShaContext + kBlock;
static_assert(kBlock == kSignatureKeyBytes);
constexpr uint32_t kFailed = 0xFFFFFFFFu, kErrorInvalidParameter = 87;

// The key block, padded with zeros to 64 bytes.
struct SignatureKey {
    uint8_t bytes[kBlock] = {};
};

// Read from the configuration at each signature (a few bytes of text), so the key is always
// the one handed in last.
SignatureKey signature_key() {
    SignatureKey k;
    static constexpr uint8_t kDefault[16] = {0x54, 0x61, 0x6C, 0x76, 0x65, 0x72, 0x6F, 0x43,
                                             0x75, 0x70, 0x53, 0x61, 0x76, 0x65, 0x73, 0x31};
    std::memcpy(k.bytes, kDefault, sizeof kDefault);
    parse_signature_key(core_config().save_signature_key.c_str(), k.bytes);  // else the default stays
    return k;
}

int hex_digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

void sha_init(GuestVa context, GuestVa from) {
    push32(context);
    kernel_call_export(KernelExport::XcSHAInit, from);
}
void sha_update(GuestVa context, GuestVa data, uint32_t n, GuestVa from) {
    push32(n);
    push32(data);
    push32(context);
    kernel_call_export(KernelExport::XcSHAUpdate, from);
}
void sha_final(GuestVa context, GuestVa digest, GuestVa from) {
    push32(digest);
    push32(context);
    kernel_call_export(KernelExport::XcSHAFinal, from);
}

// The key block xored with pad, on the guest stack (64 bytes).
GuestVa push_padded_key(GuestVa context, uint8_t pad) {
    cpu.esp -= kBlock;
    for (uint32_t i = 0; i < kBlock; ++i) store8(cpu.esp + i, load8(context + kContextKey + i) ^ pad);
    return cpu.esp;
}
}  // namespace

// Only digits count: a sign, a blank or a "0x" is no part of a key, so a mistyped setting keeps
// the default rather than signing with another key.
bool parse_signature_key(const char* text, uint8_t key[kSignatureKeyBytes]) {
    uint8_t set[kSignatureKeyBytes] = {};
    uint32_t n = 0;
    for (; text[0] && n < kSignatureKeyBytes; text += 2, ++n) {
        const int high = hex_digit(text[0]), low = text[1] ? hex_digit(text[1]) : -1;
        if (high < 0 || low < 0) return false;
        set[n] = static_cast<uint8_t>(high << 4 | low);
    }
    if (n == 0 || *text) return false;
    std::memcpy(key, set, kSignatureKeyBytes);
    return true;
}
}  // namespace guest::system

using namespace guest::system;

// HANDLE XCalculateSignatureBegin(flags): a context, or -1.
GUEST_FUNCTION(SysSignatureBegin, 0xFE100468) {
    const GuestVa context = heap_alloc(kContextSize, 16);
    if (!context) {
        cpu.eax = kFailed;
        ret(4);
        return;
    }
    guest_write(context + kContextKey, signature_key().bytes, kBlock);
    sha_init(context, gva::SysSignatureBegin);
    const uint32_t esp0 = cpu.esp;
    sha_update(context, push_padded_key(context, 0x36), kBlock, gva::SysSignatureBegin);
    cpu.esp = esp0;
    cpu.eax = context;
    ret(4);
}

// DWORD XCalculateSignatureUpdate(context, data, size): 0.
GUEST_FUNCTION(SysSignatureAdd, 0xFE10046C) {
    const GuestVa context = stack_arg32(0), data = stack_arg32(1);
    const uint32_t size = stack_arg32(2);
    if (context == kFailed || !context) {
        cpu.eax = kErrorInvalidParameter;
        ret(12);
        return;
    }
    if (size) sha_update(context, data, size, gva::SysSignatureAdd);
    cpu.eax = 0;
    ret(12);
}

// DWORD XCalculateSignatureEnd(context, 20-byte signature): 0; the context is released.
GUEST_FUNCTION(SysSignatureEnd, 0xFE100470) {
    const GuestVa context = stack_arg32(0), out = stack_arg32(1);
    if (context == kFailed || !context) {
        cpu.eax = kErrorInvalidParameter;
        ret(8);
        return;
    }
    const uint32_t esp0 = cpu.esp;
    cpu.esp -= kDigest;
    const GuestVa inner = cpu.esp;
    sha_final(context, inner, gva::SysSignatureEnd);
    sha_init(context, gva::SysSignatureEnd);
    const uint32_t esp1 = cpu.esp;
    sha_update(context, push_padded_key(context, 0x5C), kBlock, gva::SysSignatureEnd);
    cpu.esp = esp1;
    sha_update(context, inner, kDigest, gva::SysSignatureEnd);
    sha_final(context, out, gva::SysSignatureEnd);
    cpu.esp = esp0;
    heap_free(context);
    cpu.eax = 0;
    ret(8);
}
