/*
 * Turns key and pad input into changes of one overlay state and paints that state into a bitmap on
 * demand. Keys and polled buttons share the handlers that change a setting, save it and pass it to
 * the renderer or window, then mark the bitmap dirty. Opening pauses the guest clock, mutes the
 * audio and blocks game input. Closing undoes the first two at once, but the block stays until
 * overlay_frame_hook sees the pad released or a time limit passes, so the hook must keep running
 * after a close.
 */
#include "host/render/overlay.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "host/core/guest_clock.h"
#include "host/devices/apu_thread.h"
#include "host/devices/key_state.h"
#include "host/devices/usb_pad.h"
#include "host/kernel/vblank.h"
#include "host/platform/fonts.h"
#include "host/render/d3d11_backend.h"
#include "host/render/present_gl.h"
#include "host/render/settings_ini.h"

namespace {

constexpr uint8_t kVkTab = 0x09, kVkEnter = 0x0D, kVkEsc = 0x1B, kVkSpace = 0x20, kVkLeft = 0x25, kVkUp = 0x26,
                  kVkRight = 0x27, kVkDown = 0x28, kVkA = 0x41, kVkD = 0x44, kVkN = 0x4E, kVkY = 0x59, kVkF1 = 0x70;
constexpr uint16_t kPadUp = 0x1, kPadDown = 0x2, kPadLeft = 0x4, kPadRight = 0x8, kPadStart = 0x10, kPadBack = 0x20,
                   kPadA = 0x1000, kPadB = 0x2000;
// Rows 0 to 6 are display settings, 7 to 9 the menu's own. move_selection holds kItems - 1 as a
// literal 9, so a change of the row count must reach it too.
constexpr int kItems = 10, kHiRes = 7, kCloseMenu = 8, kQuitGame = 9;

// The settings' rows are settings.ini's display settings (host/platform/settings_schema.h); the
// menu's own rows follow them.
static_assert(kHiRes == kDisplaySettingCount);
// A count of 0 marks a row that acts when confirmed instead of holding values.
struct Item {
    const char* label;
    int count;
    const char* values[6];
};
constexpr Item kMenuItems[kItems - kHiRes] = {
    {"Hi-res textures", 2, {kTextureSettings[kSettingHires].texts[0], kTextureSettings[kSettingHires].texts[1]}},
    {"Close menu", 0, {}},
    {"Quit game", 0, {}},
};

const char* item_label(int item) { return item < kHiRes ? kDisplaySettings[item].label : kMenuItems[item - kHiRes].label; }
const char* item_text(int item, int index) {
    return item < kHiRes ? kDisplaySettings[item].texts[index] : kMenuItems[item - kHiRes].values[index];
}
int item_rows(int item) { return item < kHiRes ? kDisplaySettings[item].count : kMenuItems[item - kHiRes].count; }

struct Overlay {
    OverlayWindowOps ops;
    // Set and cleared on the display thread; overlay_is_open may ask from any thread.
    std::atomic<bool> open{false};
    int settings_mode = 0;
    int selected = 0;
    // Set by the first confirm on the quit row; the second one ends the process. Moving, changing
    // a value or closing clears it.
    int quit_armed = 0;
    int quit_choice = 0;
    bool closing = false;
    uint64_t closing_ms = 0;
    // False from opening until the first pad poll has recorded what is already held.
    bool baseline = false;
    uint16_t previous = 0;
    // Time from which a held pad direction acts again.
    uint64_t next_repeat = 0;
    // The pad's buttons at the last frame hook that ran with the overlay closed; used to find a
    // new press of Start.
    uint16_t combo_previous = 0;
    OverlayBitmap bitmap;
    bool dirty = true;
};
// Never destroyed: the display thread may still draw while the process ends.
Overlay& g_o = *new Overlay;

bool read_pad(uint16_t* buttons, int16_t* lx, int16_t* ly) {
    *buttons = 0;
    *lx = *ly = 0;
    return g_o.ops.pad0 && g_o.ops.pad0(buttons, lx, ly);
}

// Without a clock callback time stands at 0, so the limit on the input block after a close does
// not run out.
uint64_t now_ms() { return g_o.ops.now_ms ? g_o.ops.now_ms() : 0; }

[[noreturn]] void end_process() {
    // The quit overlay ends the run at once, without the exit hooks.
    if (g_o.ops.exit_process) g_o.ops.exit_process(0);
    // Reached when there is no callback or it returns, which keeps the noreturn promise.
    std::_Exit(0);
}


// Without a texture pack the hi-res row counts no values, so change_item leaves its setting alone.
int item_count(int item) { return item == kHiRes && !texpack_available() ? 0 : item_rows(item); }

int current_index(int item) {
    const SettingsValues& s = settings_values();
    if (item == kHiRes) return kTextureSettings[kSettingHires].host_index(s.hires_textures);
    if (item > kHiRes) return 0;
    return kDisplaySettings[item].host_index(settings_value_of(s, static_cast<DisplaySettingRow>(item)));
}

// A step of -1 or 1 changes a row's value with wrap-around; 0 confirms a row without values. The
// new value is stored, saved and applied in one go, so it takes effect while the menu is open.
void change_item(int item, int step) {
    SettingsValues& s = settings_values_mut();
    const int n = item_count(item);
    if (n > 0) {
        // Adding n keeps the sum from going negative: index 0 of 3 values with step -1 gives (-1 +
        // 0 + 3) % 3 = 2, the last one.
        const int index = (step + current_index(item) + n) % n;
        switch (item) {
        case 0:
            s.resolution_scale = index + 1;
            settings_save_value("resolution_scale", s.resolution_scale);
            d3d11_set_render_scale(s.resolution_scale);
            break;
        case 1:  // any change toggles
            s.fullscreen = !s.fullscreen;
            settings_save_value("fullscreen", s.fullscreen);
            if (g_o.ops.toggle_fullscreen) g_o.ops.toggle_fullscreen();
            break;
        case 2:
            s.stretch = index;
            settings_save_value("stretch", index);
            if (g_o.ops.set_stretch) g_o.ops.set_stretch(index);
            break;
        case 3:
            s.vsync = index;
            settings_save_value("vsync", index);
            d3d_present_set_vsync(index);
            break;
        case 4:
            s.frame_rate_index = index;
            settings_save_value("frame_rate", kFrameRates[index]);
            vblank_set_rate(kFrameRates[index]);
            break;
        case 5:
            // The row's index is a power of two: index 2 stores 4. The anisotropy row works the
            // same way.
            s.msaa = 1 << index;
            settings_save_value("msaa", s.msaa);
            d3d11_set_msaa(s.msaa);
            break;
        case 6:
            s.anisotropy = 1 << index;
            settings_save_value("anisotropy", s.anisotropy);
            d3d11_set_anisotropy(s.anisotropy);
            break;
        case 7:
            s.hires_textures = index;
            settings_write_value("textures", "enabled", index);
            d3d11_set_hires_textures(index);
            break;
        }
        g_o.quit_armed = 0;
    } else if (step == 0) {
        // Only a step of 0 gets here, so Left and Right on the quit row can neither arm it nor
        // quit.
        if (item == kCloseMenu) overlay_close();
        else if (item == kQuitGame) {
            if (g_o.quit_armed) end_process();
            g_o.quit_armed = 1;
        }
    }
    g_o.dirty = true;
}

void move_selection(int delta) {
    // Adding 9 modulo 10 moves one row up, so row 0 goes to 9. The loop steps once more when it
    // lands on the hi-res row without a pack: down from 6 ends at 8.
    do g_o.selected = (g_o.selected + (delta < 0 ? 9 : 1)) % kItems;
    while (g_o.selected == kHiRes && !texpack_available());
    g_o.quit_armed = 0;
    g_o.dirty = true;
}

// Takes key presses from overlay_key_event and the pad's A button as Enter. In the settings menu
// auto-repeat may move and change values, but confirming and closing need a fresh press.
void handle_key(uint8_t vk, bool repeat) {
    if (g_o.settings_mode) {
        if (vk == kVkUp || vk == kVkDown) move_selection(vk == kVkUp ? -1 : 1);
        else if ((vk == kVkEnter || vk == kVkSpace) && !repeat)
            change_item(g_o.selected, item_count(g_o.selected) > 0 ? 1 : 0);
        else if (vk == kVkLeft || vk == kVkRight) change_item(g_o.selected, vk == kVkLeft ? -1 : 1);
        else if (vk == kVkEsc && !repeat) overlay_close();
        return;
    }
    if (vk == kVkEsc) {
        if (!repeat) overlay_close();
    } else if (vk == kVkTab) {
        g_o.quit_choice ^= 1;
    } else if (vk == kVkLeft || vk == kVkA) {
        g_o.quit_choice = 0;
    } else if (vk == kVkRight || vk == kVkD) {
        g_o.quit_choice = 1;
    } else if (repeat) {
        // A held key may move the choice above, but the answers below need a fresh press.
        return;
    } else if (vk == kVkEnter || vk == kVkSpace) {
        if (g_o.quit_choice) end_process();
        overlay_close();
    } else if (vk == kVkN) {
        overlay_close();
    } else if (vk == kVkY) {
        end_process();
    }
    g_o.dirty = true;
}

void open_settings() {
    // Reset here because overlay_open leaves the selected row and the armed quit as they are.
    g_o.selected = 0;
    g_o.quit_armed = 0;
    overlay_open(1);
}

// ---------------------------------------------------------------------------------------
// Drawing.

constexpr uint32_t kRed = 0xDC2828, kDark = 0x140C0E, kItem = 0x301C20, kItemText = 0xB4A0A5, kDim = 0x24161A,
                   kDimText = 0x6E5A5F, kSelText = 0x0A0A0E, kHelp = 0x8C787D, kWhite = 0xFFFFFF;

// Right and bottom edges are exclusive, and the rectangle is clipped to the bitmap. With alpha 255
// a colour equals its premultiplied form, so rgb can be stored as it is.
void fill(OverlayBitmap& b, int l, int t, int r, int btm, uint32_t rgb) {
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, b.w);
    btm = std::min(btm, b.h);
    for (int y = t; y < btm; ++y) std::fill(b.px.begin() + size_t(y) * b.w + l, b.px.begin() + size_t(y) * b.w + r, 0xFF000000u | rgb);
}

void text(OverlayBitmap& b, FontKind f, int height, const char* s, uint32_t rgb, TextRect r, unsigned align) {
    font_draw_text({b.px.data(), b.w, b.h}, f, height, s, rgb, r, align);
}

void draw_settings(OverlayBitmap& b) {
    const SettingsPanel p = settings_panel(b.w, b.h);
    const int a = p.a, L = p.left, T = p.top;
    fill(b, L, T, L + p.w, T + p.h, kRed);
    const int border = p.h / 40 + 2;
    fill(b, L + border, T + border, L + p.w - border, T + p.h - border, kDark);
    text(b, FontKind::Title, 80 * a / 100, "SETTINGS", kWhite, {L, T + a / 4, L + p.w, T + 13 * a / 10},
         kTextCenter | kTextVCenter);
    const bool pack = texpack_available();
    for (int i = 0; i < kItems; ++i) {
        // Rows are a apart and 82% of a high, which leaves a gap. With a = 75 and T = 45 the first
        // row runs from 150 to 211 and the next starts at 225.
        const int il = L + a / 3, ir = L + p.w - a / 3, it = T + 14 * a / 10 + a * i, ib = it + 82 * a / 100;
        uint32_t bg = kItem, fg = kItemText;
        if (i == g_o.selected) {
            bg = kRed;
            fg = kSelText;
        } else if (i == kHiRes && !pack) {
            bg = kDim;
            fg = kDimText;
        }
        fill(b, il, it, ir, ib, bg);
        const int h = 56 * a / 100;
        text(b, FontKind::Menu, h, item_label(i), fg, {il + a / 3, it, ir, ib}, kTextLeft | kTextVCenter);
        // Stays empty for an action row that has nothing to report, and then no value is drawn.
        char value[64] = "";
        if (item_count(i) > 0) std::snprintf(value, sizeof value, "<  %s  >", item_text(i, current_index(i)));
        else if (i == kQuitGame && g_o.quit_armed) std::snprintf(value, sizeof value, "press again to quit");
        else if (i == kHiRes && !pack) std::snprintf(value, sizeof value, "Not installed");
        if (value[0]) text(b, FontKind::Menu, h, value, fg, {il, it, ir - a / 3, ib}, kTextRight | kTextVCenter);
    }
    text(b, FontKind::Menu, 38 * a / 100,
         "Up/Down choose, Left/Right change, Enter or A confirms. Saved automatically. F1, Esc or B closes.", kHelp,
         {L + a / 3, T + a / 6 + 10 * a + 14 * a / 10, L + p.w - a / 3, T + p.h - a / 8}, kTextLeft | kTextWrap);
}

void draw_quit(OverlayBitmap& b) {
    const QuitPanel p = quit_panel(b.w, b.h);
    const int a = p.a, bh = p.b, L = p.left, T = p.top;
    fill(b, L, T, L + a, T + bh, kRed);
    const int border = 9 * a / 800 + 2;
    fill(b, L + border, T + border, L + a - border, T + bh - border, kDark);
    text(b, FontKind::Menu, 17 * bh / 100, "Do you want to quit?", kWhite, {L, T + 12 * bh / 100, L + a, T + 50 * bh / 100},
         kTextCenter | kTextVCenter);
    const int top = T + 58 * bh / 100, bottom = top + 28 * bh / 100, bw = 3 * a / 10;
    // The buttons sit a / 25 to either side of the centre. With a = 864 and left = 528, NO spans
    // 667 to 926 and YES starts at 994.
    const int no_l = L + a / 2 - a / 25 - bw, yes_l = L + a / 2 + a / 25;
    for (int choice = 0; choice < 2; ++choice) {
        const int l = choice ? yes_l : no_l;
        const bool chosen = g_o.quit_choice == choice;
        fill(b, l, top, l + bw, bottom, chosen ? kRed : kItem);
        text(b, FontKind::Menu, 15 * bh / 100, choice ? "YES" : "NO", chosen ? kSelText : kItemText,
             {l, top, l + bw, bottom}, kTextCenter | kTextVCenter);
    }
}

}  // namespace

void overlay_connect(const OverlayWindowOps& ops) { g_o.ops = ops; }
const OverlayWindowOps& overlay_ops() { return g_o.ops; }


SettingsPanel settings_panel(int W, int H) {
    // The row pitch is 7% of the height but at least 22, and the panel is 17 pitches wide. If that
    // exceeds 95% of the client's width, the pitch comes from the width instead: 400 x 480 gives
    // 380 < 17 * 33, so a = 22 and w = 380.
    const int m = std::max(7 * H / 100, 22);
    SettingsPanel p;
    if (95 * W / 100 < 17 * m) {
        p.a = 95 * W / 1700;
        p.w = 95 * W / 100;
    } else {
        p.a = m;
        p.w = 17 * m;
    }
    // 1.4 pitches for the title, 10 for the rows and 1.8 for the help text; draw_settings places
    // its parts by the same numbers.
    p.h = 14 * p.a / 10 + 18 * p.a / 10 + 10 * p.a;
    p.left = (W - p.w) / 2;
    p.top = (H - p.h) / 2;
    return p;
}

QuitPanel quit_panel(int W, int H) {
    QuitPanel p;
    // The width is also bound to the height, so a wide client does not make the panel too tall:
    // 1920 x 1080 gives a = 864 and b = 388.
    p.a = std::min(4 * H / 5, 9 * W / 10);
    p.b = 9 * p.a / 20;
    p.left = (W - p.a) / 2;
    p.top = (H - p.b) / 2;
    return p;
}

bool overlay_is_open() { return g_o.open.load(std::memory_order_acquire); }
int overlay_settings_mode() { return g_o.settings_mode; }
int overlay_selected() { return g_o.selected; }
int overlay_quit_choice() { return g_o.quit_choice; }
int overlay_item_index(int item) { return current_index(item); }
int overlay_quit_armed() { return g_o.quit_armed; }

void overlay_open(int settings_mode) {
    settings_reload();
    // Comes after the reload so that the window's real state wins; the fullscreen row toggles from
    // this value.
    if (g_o.ops.is_fullscreen) settings_values_mut().fullscreen = g_o.ops.is_fullscreen() != 0;
    // Key releases are swallowed while the overlay is open, so a key held now would otherwise stay
    // recorded as down.
    key_state_clear();
    overlay_input_block = true;
    // Cancels the release wait of an earlier close; otherwise the frame hook could lift the input
    // block under the open overlay.
    g_o.closing = false;
    g_o.baseline = false;
    g_o.quit_choice = 0;
    g_o.settings_mode = settings_mode;
    g_o.open = true;
    g_o.dirty = true;
    guest_clock_pause();
    audio_output_mute(1);
}

void overlay_close() {
    // A close without an open overlay must not resume the clock or restart the release wait.
    if (g_o.open) {
        audio_output_mute(0);
        guest_clock_resume();
        // The input block stays on, so the button that closed the overlay does not reach the game;
        // overlay_frame_hook lifts it.
        g_o.closing = true;
        g_o.closing_ms = now_ms();
    }
    g_o.open = false;
    g_o.settings_mode = 0;
    g_o.quit_armed = 0;
}

bool overlay_key_event(uint8_t vk, bool down, bool repeat) {
    if (vk == kVkF1) {
        if (down && !repeat) {
            if (!g_o.open) open_settings();
            else if (g_o.settings_mode) overlay_close();
        }
        // F1 is taken in both directions and in every state, though over the quit panel it does
        // nothing.
        return true;
    }
    if (g_o.open) {
        if (down) handle_key(vk, repeat);
        return true;
    }
    if (vk == kVkEsc) {
        if (down && !repeat) overlay_open(0);
        return true;
    }
    return false;
}

void overlay_focus_lost(bool to_own_window) {
    // Releases that happen after the focus has gone do not arrive here, so held keys are dropped.
    if (!to_own_window) key_state_clear();
}

void overlay_frame_hook() {
    uint16_t buttons;
    int16_t lx, ly;
    const bool connected = read_pad(&buttons, &lx, &ly);
    if (g_o.closing) {
        // Released means no button down and the stick within 16000 of its centre on both axes; a
        // missing pad counts as released.
        const bool released = !connected || (!buttons && lx > -16000 && lx < 16000 && ly > -16000 && ly < 16000);
        // The limit keeps a stuck button or an off-centre stick from blocking input for good.
        if (released || now_ms() - g_o.closing_ms > 2000) {
            overlay_input_block = false;
            g_o.closing = false;
        }
    }
    if (!g_o.open) {
        // Only Start has to be newly pressed: Back held and then Start opens the menu, while Start
        // held and then Back does not.
        if (connected && (buttons & kPadStart) && (buttons & kPadBack) && !(g_o.combo_previous & kPadStart))
            open_settings();
        g_o.combo_previous = connected ? buttons : 0;
    }
}

void overlay_poll_pad() {
    uint16_t buttons;
    int16_t lx, ly;
    if (!read_pad(&buttons, &lx, &ly)) {
        // With nothing recorded as held, buttons down on a pad that comes back count as new
        // presses.
        g_o.baseline = true;
        g_o.previous = 0;
        return;
    }
    // A stick pushed about halfway counts as the D-pad direction, so both go through the same
    // press and repeat logic.
    if (ly > 16000) buttons |= kPadUp;
    if (ly < -16000) buttons |= kPadDown;
    if (lx < -16000) buttons |= kPadLeft;
    if (lx > 16000) buttons |= kPadRight;
    // The first poll only records, so the buttons that opened the overlay do not act in it as
    // well.
    if (!g_o.baseline) {
        g_o.baseline = true;
        g_o.previous = buttons;
        return;
    }
    const uint16_t pressed = buttons & ~g_o.previous;
    if (pressed & kPadA) {
        if (g_o.settings_mode) handle_key(kVkEnter, false);
        else if (g_o.quit_choice) end_process();
        else overlay_close();
    }
    if (pressed & (kPadB | kPadStart)) {
        if (g_o.open) overlay_close();
        else overlay_open(0);
    }
    if (g_o.open) {
        // One direction acts per poll, the first in this order when several are down.
        const uint16_t dirs[4] = {kPadUp, kPadDown, kPadLeft, kPadRight};
        uint16_t act = 0;
        const uint64_t now = now_ms();
        for (uint16_t d : dirs)
            if (pressed & d) {
                act = d;
                // A press at 1000 ms acts at once, again from 1350 ms while held, and then every
                // 110 ms or so.
                g_o.next_repeat = now + 350;
                break;
            }
        if (!act && now >= g_o.next_repeat)
            for (uint16_t d : dirs)
                if (buttons & d) {
                    act = d;
                    g_o.next_repeat = now + 110;
                    break;
                }
        if (act == kPadUp || act == kPadDown) {
            if (g_o.settings_mode) move_selection(act == kPadUp ? -1 : 1);
        } else if (act == kPadLeft || act == kPadRight) {
            if (g_o.settings_mode) change_item(g_o.selected, act == kPadLeft ? -1 : 1);
            else g_o.quit_choice = act == kPadRight;
            g_o.dirty = true;
        }
    }
    g_o.previous = buttons;
}

const OverlayBitmap* overlay_bitmap() {
    if (!g_o.open) return nullptr;
    int W = 0, H = 0;
    if (g_o.ops.client_size) g_o.ops.client_size(&W, &H);
    if (W <= 0 || H <= 0) return nullptr;
    // The buffer is reused, so the returned pointer shows the overlay only until the next repaint.
    if (!g_o.dirty && g_o.bitmap.w == W && g_o.bitmap.h == H) return &g_o.bitmap;
    OverlayBitmap& b = g_o.bitmap;
    b.w = W;
    b.h = H;
    b.px.assign(size_t(W) * H, 0x96000000u);  // black at alpha 150, premultiplied
    if (g_o.settings_mode) draw_settings(b);
    else draw_quit(b);
    g_o.dirty = false;
    return &b;
}
