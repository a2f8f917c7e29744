#pragma once
// The runtime's run-time switches (guest memory, the heap, the diagnostics, the title's hooks),
// each in its own type. The program builds them once (app/host_config.h) and hands them in
// before it lays out guest memory; a test hands in its own. Every member starts at what the
// runtime does when nothing is set.
#include <string>

struct CoreConfig {
    // Guest memory.
    bool heap_reclaim = false;         // ZUZAZE_HEAP_RECLAIM: set at all, even to "0"
    bool contig_avoid_image = false;   // ZUZAZE_CONTIG_AVOID_IMAGE: a number other than 0
    bool ext_vma = false;              // ZUZAZE_EXT_VMA: set at all
    bool trap_null = false;            // ZUZAZE_TRAP_NULL: set at all
    bool apu_ready = false;            // ZUZAZE_AC97_READY: the audio apertures are trapped
    bool nv2a_trace = false;           // ZUZAZE_NV2A_TRACE: set at all
    bool pushbuffer_trace = false;     // ZUZAZE_NV2A_TRACE, ZUZAZE_PB_SCAN or ZUZAZE_PB_EXEC set

    // Diagnostics.
    std::string watch;                 // ZUZAZE_WATCH: the guest word whose writes are trapped
    bool watch_raw = false;            // ZUZAZE_WATCH_RAW: set at all
    std::string peek;                  // ZUZAZE_PEEK: the guest words the reports print

    // The console libraries.
    bool stub_log = false;             // ZUZAZE_STUB_LOG: set, not beginning with '0'
    std::string save_signature_key;    // ZUZAZE_SAVE_SIGNATURE_KEY: the saves' key, hexadecimal

    // The title's hooks.
    bool trace_boot = false;           // TALVERO_TRACE_BOOT: set at all
    bool skip_logos = false;           // TALVERO_SKIP_LOGOS: set at all
};

// Takes the switches; the runtime reads them from here on.
void core_configure(const CoreConfig& config);
const CoreConfig& core_config();
