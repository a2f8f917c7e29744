#include "tests/support/switches.h"

#include <map>
#include <string>

#include "app/host_config.h"
#include "host/gpu/nv2a_report.h"
#include "host/kernel/kernel_log.h"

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

// What a subsystem derived from the switches at its start and keeps until it is started again:
// each derives it anew from the configuration now in force. (The kernel's other parts, the GPU's
// and the devices decide again by themselves after every hand-in; the render back end's
// choices go with d3d11_backend_reset, the guest layout's with its process.)
void derive_again() {
    kernel_log_start();  // the kernel's threshold and its channel's level
    nv2a_report_reset();  // the report's switches, with what it gathered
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
    derive_again();
}
