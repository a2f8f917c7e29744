#pragma once
// Names of the kelvin methods that reports and log lines mention.
#include <cstdint>

// The method's name, or "" for a method without one in the table.
const char* nv2a_method_label(uint32_t method);
