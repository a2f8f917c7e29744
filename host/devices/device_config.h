#pragma once
// The device emulation's run-time switches (the USB host controllers and pads, the keyboard and
// mouse, the audio processor and its output), each in its own type. The program builds them once
// (app/host_config.h) and hands them in before the devices start; a test hands in its own.
// Every member starts at what the devices do when nothing is set.
#include <cstdint>
#include <string>

#include "host/platform/decided_per_generation.h"

struct DeviceConfig {
    // The USB host controllers and the pads.
    bool usb = false;              // ZUZAZE_USB: set at all
    bool usb_trace = false;        // ZUZAZE_USB_TRACE: set at all
    bool usb_stats = false;        // ZUZAZE_USB_STATS: set at all
    bool usb_hc_served = false;    // ZUZAZE_USB_HC=1
    int32_t usb_ndp = 0;           // ZUZAZE_USB_NDP, 1..4; 0 the default (4)
    int32_t usb_pads = 0;          // ZUZAZE_USB_PADS, 1..4; 0 the default (1)
    int32_t usb_port = -1;         // ZUZAZE_USB_PORT; -1 the default (2 of 4 ports, else 0)
    bool rumble = true;            // ZUZAZE_RUMBLE: off when beginning with '0'
    std::string pad_script;        // ZUZAZE_PAD_SCRIPT: the script, or @file
    std::string pad_live;          // ZUZAZE_PAD_LIVE: a file polled for live input
    std::string pad_press;         // ZUZAZE_PAD_PRESS: "mask[,period[,hold]]"
    bool pad_press_set = false;
    bool input_diag = false;       // ZUZAZE_INPUT_DIAG: set at all
    bool keyboard = false;         // ZUZAZE_KEYBOARD: set, not beginning with '0'

    // Mouse and keyboard as the right stick and buttons.
    bool mkb = false;              // ZUZAZE_MKB: set, not beginning with '0'
    std::string mkb_ini;           // ZUZAZE_MKB_INI: the settings file (else mkb.ini beside the program)
    // ZUZAZE_MKB_SENS, _DZ, _ACC, _FULL, _INVERT_Y, _SWAP_STICKS: values of the settings' own
    // words, applied before the file.
    std::string mkb_sens, mkb_dz, mkb_acc, mkb_full, mkb_invert_y, mkb_swap_sticks;

    // The audio processor and its output.
    bool audio_priority = true;    // ZUZAZE_AUDIO_PRIORITY: off when beginning with '0'
    std::string audio_wav;         // ZUZAZE_AUDIO_WAV: a WAV dump of the output
    double audio_wav_secs = 0.0;   // ZUZAZE_AUDIO_WAV_SECS: its length; 0 to the end
    bool apu_resample_linear = false;  // ZUZAZE_APU_RESAMPLE=linear
    int32_t apu_solo = -1;         // ZUZAZE_APU_SOLO: the one voice heard; -1 all
    bool apu_trace = false;        // ZUZAZE_APU_TRACE: set, not beginning with '0'
    bool audio_host = false;       // ZUZAZE_AUDIO_HOST: set, not beginning with '0'
    bool apu_hrtf = true;          // ZUZAZE_APU_HRTF: off when beginning with '0'
    bool apu_ring = false;         // ZUZAZE_APU_RING: set, not beginning with '0'
    std::string apu_voice_dump;    // ZUZAZE_APU_VOICE_DUMP: a voice number or "all"
    std::string apu_voice_dump_file;  // ZUZAZE_APU_VOICE_DUMP_FILE
    bool mixdown_all = true;       // ZUZAZE_APU_MIXDOWN_ALL: off when the number 0
    bool mixdown_legacy = false;   // ZUZAZE_APU_MIXDOWN=legacy
    float mixdown_gain = 1.0f;     // ZUZAZE_APU_MIXDOWN_GAIN, above 0 and at most 8
    std::string dsp_doorbell;      // ZUZAZE_APU_DSP_ACK: "auto" (or unset), "0"/"off", or addresses
};

// Takes the switches; the devices read them from here on.
void devices_configure(const DeviceConfig& config);
const DeviceConfig& device_config();
// Counts the hand-ins. What a device decides from the switches once (a settings file read, a
// script parsed) it decides again when this has moved on, so a new hand-in is never half seen.
uint32_t device_config_generation();

// State a device decides from the switches (and, through decide_per_generation, from another
// hand-in too: the sum of the generations it depends on moves whenever one of them does).
using DecidedPerConfig = DecidedPerGeneration;
template <class Decide>
void decide_per_config(DecidedPerConfig& d, Decide&& decide) {
    decide_per_generation(d, device_config_generation(), static_cast<Decide&&>(decide));
}
