#pragma once
// Pad scripts: timed presses of pad controls for unattended runs, from ZUZAZE_PAD_SCRIPT
// (inline, or "@file") and from lines appended at run time to the file named by
// ZUZAZE_PAD_LIVE. Every input report passes through pad_script_apply, which lays the steps
// active at that moment over it. Script time counts milliseconds from the first report.
//
// Entry syntax: <ms>:[Pn-]<button>[+<button>...][:<duration ms>], entries separated by commas
// or blanks; durations default to 150 ms.
#include <cstddef>
#include <cstdint>

struct PadScriptStep {
    uint32_t start;
    uint32_t duration;
    uint8_t digital;  // report byte 2 bits
    uint8_t analog;   // bit k: report byte 4 + k at 255
    uint8_t pad;      // 0-3
    uint8_t stick;    // lleft, lright, lup, ldown, rleft, rright, rup, rdown
    uint32_t announced;
};
static_assert(sizeof(PadScriptStep) == 16);

inline constexpr int kPadScriptMaxSteps = 256;
// The most of a script file that is read ("@file"), and the most of the live file read at one
// poll.
inline constexpr size_t kPadScriptFileMax = 16383;

// Appends the steps of a script text to the run's table (stops at the first malformed entry,
// or when the table is full).
void pad_script_parse(const char* text);
// The same on a table of the caller's: steps[0, count) are kept, new ones appended up to max;
// returns the new count.
int pad_script_parse_into(const char* text, PadScriptStep* steps, int count, int max);
// Overlays the active steps of pad on a 20-byte report (loads the script on the first call).
void pad_script_apply(int pad, uint8_t* report);
// Reads new complete lines of the live file and appends them as steps.
void pad_live_poll(uint32_t t);

// The step table, for inspection.
int pad_script_step_count();
const PadScriptStep& pad_script_step(int i);
