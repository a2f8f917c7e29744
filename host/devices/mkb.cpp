/*
 * Gathers mouse and key events of the game window and merges them into pad 0 at each poll.
 * mkb_raw_input adds motion and wheel counts and records held buttons and keys in one shared Mkb
 * object; mkb_pad_state drains the counts, reads the held state and shapes the sticks with
 * mkb_stick_curve. Nothing is merged unless the mode is on, a window is attached, capture is on
 * and the program has focus. The same checks decide whether the pointer is held. Settings are
 * decided through enabled(), at first use and again for a new configuration.
 */
#include "host/devices/device_config.h"
#include "host/devices/mkb.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/devices/device_env.h"
#include "host/platform/ini.h"
#include "host/platform/paths.h"
#include "host/platform/vk_keys.h"
#include "host/platform/log.h"

namespace {

enum MouseButton : uint8_t { kLeft = 1, kRight = 2, kMiddle = 4, kFourth = 8, kFifth = 16 };

// State shared by the event side and the poll side, which is why the input fields are atomic.
// captured is what the user wants, toggled by F9; cursor_held is what the window system was last
// asked to do, and it can lag behind.
struct Mkb {
    DecidedPerConfig decided;
    bool enabled = false;
    MkbSettings settings;
    std::atomic<SDL_Window*> window{nullptr};
    std::atomic<bool> captured{true};
    std::atomic<bool> cursor_held{false};
    uint64_t last_cursor_action = 0;
    bool cursor_acted = false;
    std::atomic<int32_t> dx{0}, dy{0}, wheel{0};
    std::atomic<uint8_t> buttons{0};
    std::atomic<uint8_t> keys[256] = {};
    std::atomic<uint32_t> packet{0};
};

// Never destroyed: the controller thread may still poll while the process exits.
Mkb& mkb() {
    static Mkb& m = *new Mkb;
    return m;
}

bool sdl_has_focus() { return SDL_GetKeyboardFocus() != nullptr; }
// Relative mode hides the cursor and reports motion without a screen edge; the grab confines the
// pointer and needs an attached window.
void sdl_grab(bool on) {
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    if (SDL_Window* w = mkb().window.load()) SDL_SetWindowGrab(w, on ? SDL_TRUE : SDL_FALSE);
}
constexpr MkbWindowSystem kSdlWindowSystem = {sdl_has_focus, sdl_grab};
std::atomic<const MkbWindowSystem*> g_ws{&kSdlWindowSystem};

// What the mouse and keys of one window gave: a new window, or new switches, start from none,
// with the pointer free and capture on as at start.
void forget_input(Mkb& m) {
    m.dx.store(0);
    m.dy.store(0);
    m.wheel.store(0);
    m.buttons.store(0);
    for (auto& k : m.keys) k.store(0);
    m.captured.store(true);
    m.cursor_held.store(false);
    m.cursor_acted = false;
    m.last_cursor_action = 0;
    m.packet.store(0);
}

void decide(Mkb& m) {
    forget_input(m);
    m.enabled = device_config().mkb;
    // Starts again from the defaults, so that no value of an earlier configuration survives.
    // mkb_settings_load writes to the shared settings directly and must not go through enabled(),
    // which is still deciding at this point.
    m.settings = MkbSettings{};
    if (m.enabled) mkb_settings_load();
}

bool enabled() {
    Mkb& m = mkb();
    decide_per_config(m.decided, [&m] { decide(m); });
    return m.enabled;
}

// Accepts a leading number and ignores what follows it, so "1.5x" reads as 1.5. On failure out
// keeps its value; infinity passes here and is refused by the callers' upper limits.
bool parse_real(const char* v, double* out) {
    char* end = nullptr;
    double d = std::strtod(v, &end);
    if (end == v || std::isnan(d)) return false;
    *out = d;
    return true;
}

int sign(int v) { return (v > 0) - (v < 0); }

// Limits before converting, because casting a double outside the int16_t range is undefined.
// Fractions are cut toward zero.
int16_t clamp16(double v) {
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(v);
}

}  // namespace

int mkb_enabled() { return enabled() ? 1 : 0; }

// Does not decide the mode, so the plain defaults come back until some call has gone through
// enabled().
const MkbSettings& mkb_settings() { return mkb().settings; }

// The result tells only whether the key is known: "sens" with the value 500 returns 1 and keeps
// the old setting.
int mkb_setting_apply(MkbSettings* s, const char* key, const char* value) {
    double d = 0;
    if (std::strcmp(key, "sens") == 0) {
        if (parse_real(value, &d) && d > 0 && d < 100) s->sens = d;
    } else if (std::strcmp(key, "dz") == 0) {
        if (parse_real(value, &d) && d >= 0 && d < 0.9) s->dz = d;
    } else if (std::strcmp(key, "acc") == 0) {
        if (parse_real(value, &d) && d > 0 && d < 10) s->acc = d;
    } else if (std::strcmp(key, "full") == 0) {
        char* end = nullptr;
        // Base 0 lets the number carry a C prefix: "0x10" is 16 and "010" is 8.
        long n = std::strtol(value, &end, 0);
        if (end != value && n >= 1 && n <= 999) s->full = n;
    } else if (std::strcmp(key, "invert_y") == 0) {
        // atoi gives 0 for text without a leading number, so "1" turns this on while "yes" turns
        // it off.
        s->invert_y = std::atoi(value) != 0;
    } else if (std::strcmp(key, "swap_sticks") == 0) {
        s->swap_sticks = std::atoi(value) != 0;
    } else {
        return 0;
    }
    return 1;
}

// Takes the first word on each side of the first '=', so "sens = 2.5 fast" sets sens to 2.5. A key
// with a comment sign in front matches no known name and changes nothing.
void mkb_settings_line(MkbSettings* s, const char* line) {
    const char* eq = std::strchr(line, '=');
    if (!eq) return;
    // A word: leading blanks skipped, cut at the first blank or line end.
    auto word = [](const char* from, const char* limit) {
        while (from < limit && (*from == ' ' || *from == '\t')) ++from;
        const char* end = from;
        while (end < limit && *end && !std::strchr(" \t\r\n", *end)) ++end;
        return std::string(from, end);
    };
    std::string key = word(line, eq);
    std::string value = word(eq + 1, eq + std::strlen(eq));
    if (!key.empty() && !value.empty()) mkb_setting_apply(s, key.c_str(), value.c_str());
}

void mkb_settings_load() {
    MkbSettings& s = mkb().settings;
    const DeviceConfig& c = device_config();
    const std::pair<const std::string*, const char*> switches[] = {
        {&c.mkb_sens, "sens"},         {&c.mkb_dz, "dz"},
        {&c.mkb_acc, "acc"},           {&c.mkb_full, "full"},
        {&c.mkb_invert_y, "invert_y"}, {&c.mkb_swap_sticks, "swap_sticks"},
    };
    // Applied before the file, so a valid value in the file replaces the one given here.
    for (const auto& [value, key] : switches)
        if (!value->empty()) mkb_setting_apply(&s, key, value->c_str());

    std::string path;
    if (const char* v = c.mkb_ini.c_str(); *v) {
        // A longer path leaves path empty, and no file is read at all; mkb.ini beside the program
        // is tried only when no path is set.
        if (std::strlen(v) <= 259) path = v;
    } else {
        std::string exe = program_path();
        size_t slash = exe.rfind('/');
        if (!exe.empty() && exe.size() <= 247 && slash != std::string::npos) path = exe.substr(0, slash + 1) + "mkb.ini";
    }
    if (path.empty()) return;
    // A pipe or device in the file's place would block the open or never end; a file far larger
    // than any settings file would cost its size.
    std::string text, too_large;
    if (!settings_file_read(path, &text, &too_large)) {
        // errno must be looked at before another call can change it. Other failures are silent and
        // leave the settings as the switches made them.
        if (errno == EFBIG) LOG_WARN(usb, "[MKB] %s", too_large.c_str());
        return;
    }
    mkb_settings_text(&s, text, path.c_str());
}

// Splits the text at newlines and counts lines from 1 for the log. A final carriage return does
// not count toward the limit, so 127 characters followed by one still pass.
void mkb_settings_text(MkbSettings* s, std::string_view text, const char* name) {
    int number = 0, skipped = 0, first_skipped = 0;
    while (!text.empty()) {
        // Without a newline find gives npos, and the minimum turns it into the rest of the text.
        // The one below keeps the last line from removing more than is left.
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        // A longer line is no setting: read in pieces, its tail would pass for a line of its own.
        if (line.size() - (!line.empty() && line.back() == '\r') > kMkbLineMax) {
            if (skipped++ == 0) first_skipped = number;
            continue;
        }
        // A view has no terminator, so the line is copied to a string for the parser.
        mkb_settings_line(s, std::string(line).c_str());
    }
    if (skipped)
        LOG_WARN(usb, "[MKB] %s: %d line(s) longer than %zu characters skipped, the first is line %d", name, skipped,
                 kMkbLineMax, first_skipped);
}

// Shapes the length of the deflection and keeps its direction, since both axes are scaled by the
// same m / r. With the default settings (0.5, 0) gives 0.5 * 0.82 + 0.18 = 0.59, which is 19332 on
// the x axis.
void mkb_stick_curve(const MkbSettings& s, double x, double y, int* out_x, int* out_y) {
    double r = std::sqrt(x * x + y * y);
    // No deflection has no direction, and dividing by r below would fail; the centre therefore
    // stays at 0 and not at the dead zone.
    if (!(r > 0)) {
        *out_x = *out_y = 0;
        return;
    }
    double m = std::pow(std::fmin(r, 1.0), s.acc);
    m = m * (1.0 - s.dz) + s.dz;
    m = m * s.sens;
    // A sens above 1 can push the length past full travel; the cap keeps it at 1 without bending
    // the direction.
    m = std::fmin(m, 1.0);
    *out_x = clamp16(m * x / r * 32767.0);
    *out_y = clamp16(m * y / r * 32767.0);
}

void mkb_cursor_capture(int on) {
    Mkb& m = mkb();
    uint64_t now = device_now_ms();
    bool held = m.cursor_held.load();
    // Within 500 ms of the last action only a change that matches the current state goes
    // through, so focus flapping cannot make the pointer flicker.
    if (m.cursor_acted && now - m.last_cursor_action < 500 && (on ? !held : held)) return;
    // Requests that match the current state get here too and restart the 500 ms. If the last hold
    // request came at 1000, a release asked for at 1010 is dropped, and the first one from 1500 on
    // goes through. Polls repeat the request, so a dropped one is made up for later.
    m.last_cursor_action = now;
    m.cursor_acted = true;
    if (on == held) return;
    m.cursor_held.store(on != 0);
    g_ws.load()->grab(on != 0);
}

// Records input whether or not capture is on; mkb_pad_state decides whether it counts.
void mkb_raw_input(const SDL_Event& e) {
    Mkb& m = mkb();
    auto button_bit = [](uint8_t b) -> uint8_t {
        switch (b) {
        case SDL_BUTTON_LEFT: return kLeft;
        case SDL_BUTTON_RIGHT: return kRight;
        case SDL_BUTTON_MIDDLE: return kMiddle;
        case SDL_BUTTON_X1: return kFourth;
        case SDL_BUTTON_X2: return kFifth;
        default: return 0;
        }
    };
    switch (e.type) {
    case SDL_MOUSEMOTION:
        m.dx.fetch_add(e.motion.xrel);
        m.dy.fetch_add(e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN: m.buttons.fetch_or(button_bit(e.button.button)); break;
    // An unknown button has bit 0, whose complement keeps all bits, so its release changes
    // nothing.
    case SDL_MOUSEBUTTONUP: m.buttons.fetch_and(static_cast<uint8_t>(~button_bit(e.button.button))); break;
    case SDL_MOUSEWHEEL: m.wheel.fetch_add(e.wheel.y); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        int sc = e.key.keysym.scancode;
        uint8_t vk = vk_from_sdl_scancode(sc);
        // SDL repeats key-down events while a key is held. The stored state is still 0 only at the
        // first one, so holding F9 toggles once; this test must stay ahead of the store below.
        if (vk == 0x78 && down && !m.keys[0x78].load()) {
            bool was = m.captured.exchange(!m.captured.load());
            LOG_INFO(usb, "[MKB] %s", was ? "released (F9)" : "captured");
        }
        if (vk) m.keys[vk].store(down ? 1 : 0);
        // mkb_pad_state reads 0xA0 and 0xA2, the left Shift and left Ctrl, so a key's side code is
        // kept along with its general one.
        if (uint8_t side = key_side_variant(sc)) m.keys[side].store(down ? 1 : 0);
        break;
    }
    default: break;
    }
}

void mkb_window_attach(SDL_Window* window) {
    Mkb& m = mkb();
    if (!window && m.window.load()) {
        // The pointer held in the closing window is given back before its input is forgotten.
        if (m.cursor_held.load()) g_ws.load()->grab(false);
        forget_input(m);
    }
    SDL_Window* before = m.window.exchange(window);
    // Logs only when a window appears where none was; the enabled() call also settles the mode and
    // settings before their values are printed.
    if (window && !before && enabled()) {
        const MkbSettings& s = m.settings;
        LOG_INFO(usb, "[MKB] mouse+keyboard captured (F9 releases; sens=%.2f dz=%.2f full=%ld)", s.sens,
                     s.dz, s.full);
    }
}

void mkb_window_system_override(const MkbWindowSystem* ws) { g_ws.store(ws ? ws : &kSdlWindowSystem); }

bool mkb_window_has_focus() { return g_ws.load()->has_focus(); }

// Merges into a state the caller has already filled and returns 1 only if something was added.
int mkb_pad_state(int flag, PadState* state) {
    if (flag != 0 || !state || !enabled()) return 0;
    Mkb& m = mkb();
    if (!m.window.load()) return 0;
    if (!m.captured.load()) {
        mkb_cursor_capture(0);
        return 0;
    }
    if (!g_ws.load()->has_focus()) {
        mkb_cursor_capture(0);
        // Motion gathered without focus is thrown away, so the stick does not jump when focus
        // returns.
        m.dx.store(0);
        m.dy.store(0);
        return 0;
    }
    mkb_cursor_capture(1);
    // The exchange reads and zeroes each count in one step; motion arriving in between is kept for
    // the next poll.
    int32_t dx = m.dx.exchange(0), dy = m.dy.exchange(0), wheel = m.wheel.exchange(0);
    uint8_t buttons = m.buttons.load();
    const MkbSettings& s = m.settings;
    auto key = [&](int vk) { return m.keys[vk].load() != 0; };

    // D minus A and W minus S, so opposite keys cancel.
    int x = key(0x44) - key(0x41), y = key(0x57) - key(0x53);
    // On a diagonal each part is 0.7, a length of about 0.99, so it travels about as far as a
    // straight push and not 1.41 times as far.
    int scale = x && y ? 70 : 100;
    x = sign(x) * scale;
    y = sign(y) * scale;
    int kx = 0, ky = 0, mx = 0, my = 0;
    if (x || y) mkb_stick_curve(s, x / 100.0, y / 100.0, &kx, &ky);
    if (dx || dy) {
        double full = static_cast<double>(s.full);
        // SDL counts y downward while the stick's y grows upward, hence the minus. With full at 8,
        // moving up 4 counts gives 0.5.
        mkb_stick_curve(s, dx / full, (s.invert_y ? dy : -dy) / full, &mx, &my);
    }

    uint8_t analog[8] = {};
    auto on = [](bool b) -> uint8_t { return b ? 255 : 0; };
    analog[kPadA] = on(key(0x20));
    analog[kPadB] = on(key(0x45));
    analog[kPadX] = on(key(0x52));
    // The wheel count was zeroed above, so a turn presses the button for one poll only.
    analog[kPadY] = on(wheel != 0 || (buttons & kMiddle));
    analog[kPadBlack] = on(key(0x46) || (buttons & kFifth));
    analog[kPadWhite] = on(key(0x51) || (buttons & kFourth));
    analog[kPadLeftTrigger] = on(buttons & kRight);
    analog[kPadRightTrigger] = on(buttons & kLeft);
    uint16_t digital = 0;
    if (key(0x0D) || key(0x1B)) digital |= kPadStart;
    if (key(0x09)) digital |= kPadBack;
    if (key(0xA0)) digital |= kPadLeftThumb;
    if (key(0xA2)) digital |= kPadRightThumb;
    if (key(0x26)) digital |= kPadDpadUp;
    if (key(0x28)) digital |= kPadDpadDown;
    if (key(0x25)) digital |= kPadDpadLeft;
    if (key(0x27)) digital |= kPadDpadRight;

    bool merged = digital != 0;
    state->buttons |= digital;
    for (int i = 0; i < 8; ++i)
        if (analog[i]) {
            // The stronger value wins, so a key or mouse button cannot weaken what another source
            // already pressed.
            if (state->analog[i] < analog[i]) state->analog[i] = analog[i];
            merged = true;
        }
    int mouse_stick = s.swap_sticks ? kPadLeftX : kPadRightX;
    int key_stick = s.swap_sticks ? kPadRightX : kPadLeftX;
    if (mx || my) {
        state->axis[mouse_stick] = static_cast<int16_t>(mx);
        // Relies on each stick's Y axis following its X axis in the array.
        state->axis[mouse_stick + 1] = static_cast<int16_t>(my);
        merged = true;
    }
    if (kx || ky) {
        state->axis[key_stick] = static_cast<int16_t>(kx);
        state->axis[key_stick + 1] = static_cast<int16_t>(ky);
        merged = true;
    }
    // With nothing added, the packet number set by the host pad or the keyboard stays.
    if (!merged) return 0;
    state->packet = m.packet.fetch_add(1) + 1;
    return 1;
}
