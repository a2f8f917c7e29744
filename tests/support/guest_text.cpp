/*
 * Moves strings through guest memory byte by byte; a text with a 0 inside reads back only up to
 * it.
 */
#include "tests/support/guest_text.h"

#include "host/core/translated.h"

void put_text(GuestVa va, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) store8(va + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    store8(va + static_cast<uint32_t>(text.size()), 0);
}

std::string text_at(GuestVa va) {
    std::string s;
    for (uint8_t c; (c = load8(va)) != 0; ++va) s.push_back(static_cast<char>(c));
    return s;
}
