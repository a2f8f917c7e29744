// Accessors of six words of the 4,848-byte records of an array in the title's data. Nothing in
// the title calls them directly; they are reached through the title's data or not at all. The
// record index is taken unchecked, as the title takes it.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
namespace {
constexpr GuestVa kWideRecords = 0x369584;
constexpr uint32_t kWideRecordSize = 4848;

GuestVa word_of(uint32_t k) { return kWideRecords + 4 * k + kWideRecordSize * stack_arg32(0); }
// (i, value)
void set_word_k(uint32_t k) {
    store32(word_of(k), stack_arg32(1));
    ret();
}
// (i, out)
void get_word_k(uint32_t k) {
    store32(stack_arg32(1), load32(word_of(k)));
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(SetWideRecordWord0, 0x0F1DAB) { set_word_k(0); }
GUEST_FUNCTION(GetWideRecordWord0, 0x0F1DC2) { get_word_k(0); }
GUEST_FUNCTION(SetWideRecordWord2, 0x0F1DDB) { set_word_k(2); }
GUEST_FUNCTION(GetWideRecordWord2, 0x0F1DF2) { get_word_k(2); }
GUEST_FUNCTION(SetWideRecordWord5, 0x0F1E09) { set_word_k(5); }
GUEST_FUNCTION(GetWideRecordWord5, 0x0F1E20) { get_word_k(5); }
GUEST_FUNCTION(SetWideRecordWord4, 0x0F1E39) { set_word_k(4); }
GUEST_FUNCTION(GetWideRecordWord4, 0x0F1E50) { get_word_k(4); }
GUEST_FUNCTION(SetWideRecordWord1, 0x0F1E67) { set_word_k(1); }
GUEST_FUNCTION(GetWideRecordWord1, 0x0F1E7E) { get_word_k(1); }
GUEST_FUNCTION(SetWideRecordWord3, 0x0F1E97) { set_word_k(3); }
GUEST_FUNCTION(GetWideRecordWord3, 0x0F1EAE) { get_word_k(3); }
