#pragma once
// NUL-terminated 8-bit texts in guest memory, for tests that place the title's strings and read
// back what a routine wrote.
#include <string>

#include "host/core/guest_types.h"

// Writes text and its terminating 0 at va.
void put_text(GuestVa va, const std::string& text);
// The text at va up to its terminating 0.
std::string text_at(GuestVa va);
