#include "tests/support/switches.h"

#include <map>
#include <string>

#include "app/host_config.h"

namespace {

std::map<std::string, std::string>& set_switches() {
    static auto* m = new std::map<std::string, std::string>;
    return *m;
}

void hand_in() {
    const SwitchLookup lookup = [](const char* name) -> const char* {
        const auto it = set_switches().find(name);
        return it == set_switches().end() ? nullptr : it->second.c_str();
    };
    HostConfig config = host_config_from_switches(lookup);
    config.folders = user_folders();  // the test's own, handed in apart from the switches
    host_config_hand_in(config);
}

}  // namespace

void switch_set(const char* name, const char* value) {
    set_switches()[name] = value;
    hand_in();
}

void switch_unset(const char* name) {
    set_switches().erase(name);
    hand_in();
}

void switches_clear() {
    set_switches().clear();
    hand_in();
}
