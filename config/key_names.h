#pragma once
// The names the key list shows for Windows virtual-key codes.
#include <string>

// "(none)" for 0, the key's name, or "Key %d" for a code without a name.
std::string key_display_name(int code);
