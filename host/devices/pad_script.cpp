/*
 * Turns timed text entries into button and stick presses laid over a pad's report. Entries come
 * from the configuration, inline or from a file named after '@', and from a live file whose
 * appended lines are queued as they are found. pad_script_apply drives this: it loads the script
 * on first use, starts the clock, polls the live file and overlays the steps in force for that
 * pad. The state sits in one Script, whose lock must be held around the _locked helpers, and a new
 * configuration generation starts it over.
 */
#include "host/devices/device_config.h"
#include "host/devices/pad_script.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/devices/device_env.h"
#include "host/platform/files.h"
#include "host/platform/log.h"

namespace {

// Names are in lower case because name_is folds only the input. Each table needs exactly eight
// entries for find_name's loop, and no bit may be 0, which means not found.
struct NameBit {
    const char* name;
    uint8_t bit;
};
constexpr NameBit kStickNames[] = {{"lleft", 0x01}, {"lright", 0x02}, {"lup", 0x04},   {"ldown", 0x08},
                                   {"rleft", 0x10}, {"rright", 0x20}, {"rup", 0x40},   {"rdown", 0x80}};
constexpr NameBit kDigitalNames[] = {{"up", 0x01},    {"down", 0x02}, {"left", 0x04},   {"right", 0x08},
                                     {"start", 0x10}, {"back", 0x20}, {"lthumb", 0x40}, {"rthumb", 0x80}};
// Bit k selects report byte 4 + k in pad_script_apply, so "y" (0x08) lands in byte 7.
constexpr NameBit kAnalogNames[] = {{"a", 0x01},     {"b", 0x02},     {"x", 0x04},  {"y", 0x08},
                                    {"black", 0x10}, {"white", 0x20}, {"lt", 0x40}, {"rt", 0x80}};

// Together with a start of up to 10 digits, a colon and the terminator this makes 523 bytes, which
// fits the 560-byte entry in live_line_done.
constexpr size_t kLiveLineMax = 511;

// Scripts come from files and a live pipe: a script of nothing but unknown names does not fill the log.
LogLimit g_unknown_button_lines{32};

struct Script {
    std::recursive_mutex lock;
    PadScriptStep steps[kPadScriptMaxSteps];
    // -1 means that the configured script is not loaded yet. Parsing any text first raises it to
    // 0, and pad_script_apply then no longer loads the configured one.
    int count = -1;
    bool have_origin = false;
    uint64_t origin = 0;
    // Live input.
    bool live_decided = false;
    std::string live_path;
    off_t live_offset = 0;
    std::string live_pending;
    char live_chunk[kPadScriptFileMax];
    bool live_polled = false;
    uint32_t live_last = 0;
    // Earliest start for the next live line of each pad, so lines that arrive together play one
    // after another.
    uint32_t live_next_start[4] = {};
    uint32_t config_seen = 0;
};

// Never destroyed: the controller thread may still poll while the process exits.
Script& script() {
    static Script& s = *new Script;
    return s;
}

bool is_separator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool ends_name(char c) { return c == '\0' || std::strchr("+:,\r\n ", c) != nullptr; }

bool name_is(const char* p, size_t n, const char* name) {
    if (std::strlen(name) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

uint8_t find_name(const NameBit* table, const char* p, size_t n) {
    for (int i = 0; i < 8; ++i)
        if (name_is(p, n, table[i].name)) return table[i].bit;
    return 0;
}

}  // namespace

// Appends to steps from index count and returns the new count, stopping when max is reached or an
// entry lacks its time. "1000:P2-a+start:200" becomes start 1000, pad 1, analog 0x01, digital
// 0x10, duration 200; without a prefix the step goes to pad 0.
int pad_script_parse_into(const char* text, PadScriptStep* steps, int count, int max) {
    const char* p = text;
    for (;;) {
        while (*p && is_separator(*p)) ++p;
        if (!*p || count >= max) return count;
        char* end = nullptr;
        // Base 0 accepts hexadecimal, and reads a leading zero as octal: "010" is 8 ms.
        unsigned long ms = std::strtoul(p, &end, 0);
        if (end == p || *end != ':') {
            LOG_WARN(usb, "PAD: script entry without <ms>: at \"%.20s\"", p);
            return count;
        }
        p = end + 1;
        PadScriptStep step{};
        step.start = static_cast<uint32_t>(ms);
        step.duration = 150;
        if ((p[0] == 'P' || p[0] == 'p') && p[1] >= '1' && p[1] <= '4' && p[2] == '-') {
            step.pad = static_cast<uint8_t>(p[1] - '1');
            p += 3;
        }
        for (;;) {
            const char* name = p;
            while (!ends_name(*p)) ++p;
            size_t n = static_cast<size_t>(p - name);
            if (uint8_t bit = find_name(kStickNames, name, n)) {
                step.stick |= bit;
            } else if (uint8_t dbit = find_name(kDigitalNames, name, n)) {
                step.digital |= dbit;
            } else if (uint8_t abit = find_name(kAnalogNames, name, n)) {
                step.analog |= abit;
            } else {
                // An unknown name is only skipped; the entry still takes its slot, with whatever
                // other buttons it names.
                LOG_LIMITED(g_unknown_button_lines, usb, kLogWarn, "PAD: unknown button \"%.*s\"", static_cast<int>(n), name);
            }
            if (*p != '+') break;
            ++p;
        }
        if (*p == ':') {
            const char* dur = p + 1;
            unsigned long d = std::strtoul(dur, &end, 0);
            if (end != dur) {
                step.duration = static_cast<uint32_t>(d);
                p = end;
            } else {
                // A colon with no number after it leaves the duration at 150 ms.
                p = dur;
            }
        }
        steps[count++] = step;
        if (!*p) return count;
    }
}

namespace {

// A new hand-in of the switches starts the script over: its steps, its clock and its live file.
void follow_config_locked(Script& s) {
    const uint32_t g = device_config_generation();
    if (s.config_seen == g) return;
    s.config_seen = g;
    s.count = -1;
    s.have_origin = false;
    s.origin = 0;
    s.live_decided = false;
    s.live_path.clear();
    s.live_offset = 0;
    s.live_pending.clear();
    s.live_polled = false;
    s.live_last = 0;
    for (uint32_t& start : s.live_next_start) start = 0;
    log_limit_reset(g_unknown_button_lines);
}

void parse_locked(Script& s, const char* text) {
    // Comes before the parse: a configuration change noticed later would discard the steps added
    // here.
    follow_config_locked(s);
    if (s.count < 0) s.count = 0;
    s.count = pad_script_parse_into(text, s.steps, s.count, kPadScriptMaxSteps);
}

void load_locked(Script& s) {
    // Set before anything can fail, so a missing script or an unreadable file is not tried again
    // on every report.
    s.count = 0;
    const char* v = device_config().pad_script.c_str();
    if (!v || !*v) return;
    if (v[0] == '@') {
        // Only a regular file is read: a pipe would hold the pad's poll until a writer came.
        std::string text;
        if (!platform::file_read_regular(v + 1, &text, kPadScriptFileMax)) {
            LOG_ERROR(usb, "PAD: cannot open script %s", v + 1);
            return;
        }
        parse_locked(s, text.c_str());
    } else {
        parse_locked(s, v);
    }
    LOG_INFO(usb, "  PAD: script of %d step(s)", s.count);
}

// A live line is an entry without its time, which is added here: the current time, or later if the
// pad's previous line is not done. "a" at t = 1000 runs to 1150 and sets the next start to 1350,
// so "b" arriving at 1100 waits until then.
void live_line_done(Script& s, uint32_t t) {
    const std::string& line = s.live_pending;
    int pad = 0;
    if ((line[0] == 'P' || line[0] == 'p') && line.size() >= 3 && line[1] >= '1' && line[1] <= '4' && line[2] == '-')
        pad = line[1] - '1';
    uint32_t start = t > s.live_next_start[pad] ? t : s.live_next_start[pad];
    char entry[560];
    std::snprintf(entry, sizeof entry, "%lu:%s", static_cast<unsigned long>(start), line.c_str());
    // With at most one slot left, steps already over at t are dropped and the running or future
    // ones move down in order.
    if (s.count >= kPadScriptMaxSteps - 1) {
        int kept = 0;
        for (int i = 0; i < s.count; ++i)
            if (t < s.steps[i].start + s.steps[i].duration) s.steps[kept++] = s.steps[i];
        s.count = kept;
    }
    parse_locked(s, entry);
    if (s.count > 0) {
        const PadScriptStep& last = s.steps[s.count - 1];
        s.live_next_start[pad] = last.duration + last.start + 200;
    }
    LOG_INFO(usb, "  PAD: live \"%s\" at t=%lu ms", line.c_str(), static_cast<unsigned long>(start));
    s.live_pending.clear();
}

void live_poll_locked(Script& s, uint32_t t) {
    follow_config_locked(s);
    if (!s.live_decided) {
        s.live_decided = true;
        if (const char* v = device_config().pad_live.c_str(); *v) {
            s.live_path = v;
            LOG_INFO(usb, "  PAD: live input from %s", v);
        }
    }
    if (s.live_path.empty()) return;
    // Without live_polled the first poll would be refused while t is below 50, because live_last
    // starts at 0.
    if (s.live_polled && t - s.live_last < 50) return;
    s.live_polled = true;
    s.live_last = t;
    // A pipe would hold the poll, a device (a link to /dev/zero) would never end.
    const int fd = platform::file_open_regular(s.live_path);
    // The path is kept, so a file that appears later is picked up by a later poll.
    if (fd < 0) return;
    // A poll reads at most what a script file may hold: what was appended since the last one
    // is far less, and a file far larger is read a piece a poll, never in one that holds the
    // lock (and the pad's report) for as long as the file is long.
    ssize_t n;
    do
        n = ::pread(fd, s.live_chunk, sizeof s.live_chunk, s.live_offset);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    for (ssize_t i = 0; i < n; ++i) {
        // The offset advances byte by byte as input is consumed, and an unfinished line waits in
        // live_pending until a later poll brings its line end. In "\r\n" the second character
        // finds nothing pending and does nothing.
        const char c = s.live_chunk[i];
        ++s.live_offset;
        if (c != '\n' && c != '\r') {
            // Characters past the limit are dropped, but the shortened line is still played at its
            // end.
            if (s.live_pending.size() < kLiveLineMax) s.live_pending.push_back(c);
        } else if (!s.live_pending.empty()) {
            live_line_done(s, t);
        }
    }
}

}  // namespace

void pad_script_parse(const char* text) {
    Script& s = script();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    parse_locked(s, text);
}

void pad_live_poll(uint32_t t) {
    Script& s = script();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    live_poll_locked(s, t);
}

int pad_script_step_count() {
    Script& s = script();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    follow_config_locked(s);  // the steps of the switches in force, not of a hand-in before
    return s.count < 0 ? 0 : s.count;
}
// i must be below pad_script_step_count(). The reference names a slot, not a fixed step: a live
// line may move the steps down, and a new configuration refills them.
const PadScriptStep& pad_script_step(int i) { return script().steps[i]; }

// report must hold at least 20 bytes, as the last axis ends at byte 19. Buttons already pressed
// stay pressed, since steps only add to them, while a scripted stick direction replaces its axis.
void pad_script_apply(int pad, uint8_t* report) {
    Script& s = script();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    follow_config_locked(s);
    if (s.count < 0) load_locked(s);
    uint64_t now = device_now_ms();
    // The clock starts at the first call for any pad, and all pads share it.
    if (!s.have_origin) {
        s.have_origin = true;
        s.origin = now;
    }
    uint32_t t = static_cast<uint32_t>(now - s.origin);
    live_poll_locked(s, t);
    for (int i = 0; i < s.count; ++i) {
        PadScriptStep& step = s.steps[i];
        // The end is exclusive: start 1000 with duration 150 covers t = 1000 to 1149.
        if (step.pad != pad || t < step.start || t >= step.start + step.duration) continue;
        if (!step.announced) {
            LOG_INFO(usb, "  PAD: t=%lu ms step %d (digital 0x%02X analog 0x%02X)",
                         static_cast<unsigned long>(t), i, step.digital, step.analog);
            step.announced = 1;
        }
        report[2] |= step.digital;
        for (int k = 0; k < 8; ++k)
            if (step.analog & (1u << k)) report[4 + k] = 255;
        // Axis values in bit order; a later bit on the same axis wins.
        static constexpr struct {
            int offset;
            int16_t value;
        } kStick[8] = {{12, -32767}, {12, 32767}, {14, 32767}, {14, -32767},
                       {16, -32767}, {16, 32767}, {18, 32767}, {18, -32767}};
        for (int k = 0; k < 8; ++k) {
            if (!(step.stick & (1u << k))) continue;
            // The axis is stored as two's complement, low byte first: -32767 is 0x8001, written as
            // 0x01 then 0x80.
            auto v = static_cast<uint16_t>(kStick[k].value);
            report[kStick[k].offset] = static_cast<uint8_t>(v);
            report[kStick[k].offset + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
}
