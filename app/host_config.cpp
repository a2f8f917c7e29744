/*
 * Turns named text switches and the values of settings.ini into one HostConfig and hands its parts
 * to the subsystems. A SwitchLookup supplies the text of each switch or null, Switches parses it,
 * and one read function per subsystem fills that subsystem's struct. host_config_from_environment
 * joins the environment, the built-in defaults and settings.ini; host_config_from_switches leaves
 * settings.ini out. host_config_hand_in then keeps a copy, which host_config returns, and
 * configures the subsystems from what it was given. Before that call host_config returns a
 * default-constructed configuration.
 */
#include "app/host_config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/settings_startup.h"
#include "host/platform/log.h"
#include "host/platform/message_box.h"
#include "host/render/settings_ini.h"

namespace {

// The switches' kinds of reading. Each says, when a value does not parse, which switch and
// what it keeps, so a mistyped switch never passes unnoticed.
class Switches {
public:
    // Holds no values of its own: each reader asks the lookup again, so a switch read twice is
    // looked up twice.
    explicit Switches(const SwitchLookup& lookup) : lookup_(lookup) {}

    // Null means unset and "" means set but empty. The readers below differ mainly in how they
    // treat these two cases, so exchanging one reader for another can change what an empty switch
    // does.
    const char* text(const char* name) const { return lookup_(name); }
    // Set at all, whatever its value (even empty or "0").
    bool present(const char* name) const { return text(name) != nullptr; }
    // Set, not empty and not beginning with '0'.
    bool on(const char* name) const {
        // Only the first character counts: "0", "00" and "0x1" are off, while "no" and "false" are
        // on.
        const char* v = text(name);
        return v && *v && *v != '0';
    }
    // On unless it begins with '0'.
    bool on_unless_zero(const char* name, bool fallback = true) const {
        // An empty value is on, unlike in on(), and fallback applies only when the switch is
        // unset.
        const char* v = text(name);
        return v ? v[0] != '0' : fallback;
    }
    // Set and not "0".
    bool set_not_zero(const char* name) const {
        // Compares the whole text, so "" and "00" count as set here although on() calls both off.
        const char* v = text(name);
        return v && std::strcmp(v, "0") != 0;
    }
    // Set and a number other than 0 (as atoi reads it: "2x" is 2, "x" is 0).
    bool number_on(const char* name) const {
        const char* v = text(name);
        return v && std::atoi(v) != 0;
    }
    // Beginning with '1'.
    bool one(const char* name) const {
        // "1" and "10" pass; "2" and "true" do not.
        const char* v = text(name);
        return v && v[0] == '1';
    }
    // A decimal fraction; unset or empty keeps fallback, and so does a text that is none.
    double decimal(const char* name, double fallback) const {
        const char* v = text(name);
        if (!v || !*v) return fallback;
        char* end = nullptr;
        const double d = std::strtod(v, &end);
        // end == v means that no digits were read; a character left at end means trailing text.
        // "2.5" passes, "2.5s" is refused as a whole rather than read as 2.5.
        if (end == v || *end != 0) {
            LOG_WARN(app, "[CONFIG] %s=\"%s\" is not a number; keeping %g", name, v, fallback);
            return fallback;
        }
        return d;
    }
    std::string string(const char* name) const {
        // Merges unset with empty. Where the difference matters, the read functions also store
        // present() or use optional_text.
        const char* v = text(name);
        return v ? v : "";
    }
    // A whole number (decimal, or 0x.. hexadecimal where base is 0) limited to [lo, hi];
    // unset or empty keeps fallback, and so does a text that is not a number.
    long number(const char* name, long fallback, long lo, long hi, int base = 0) const {
        const char* v = text(name);
        if (!v || !*v) return fallback;
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so an ERANGE left by an earlier call
        // would make a good number look refused.
        errno = 0;
        const long n = std::strtol(v, &end, base);
        // With base 0, "0x10" is 16 and "010" is octal 8; with base 10, "0x10" stops at the x and
        // is refused. A number too large for long is refused too and keeps fallback, rather than
        // being limited to hi.
        if (end == v || *end != 0 || errno == ERANGE) {
            LOG_WARN(app, "[CONFIG] %s=\"%s\" is not a number; keeping %ld", name, v, fallback);
            return fallback;
        }
        // A readable number outside the range moves to the nearer limit: with the range 1 to 33,
        // "50" gives 33 and "0" gives 1. The fallback returned above is not limited this way.
        return n < lo ? lo : n > hi ? hi : n;
    }
private:
    // Only a reference, so the lookup must outlive this object; a Switches kept beyond the
    // statement that made a temporary lookup would read a dead one.
    const SwitchLookup& lookup_;
};

// Gives 0 alike for unset, empty, unreadable and "0". Hexadecimal needs its 0x: "80010000" without
// it is read as decimal.
GuestVa address(const Switches& s, const char* name) {
    return static_cast<GuestVa>(s.number(name, 0, 0, 0xFFFFFFFFL));
}

void read_kernel(const Switches& s, KernelConfig& k) {
    const char* gate = s.text("ZUZAZE_DISPATCH_GATE");
    k.dispatch_gate = gate && *gate && std::atoi(gate) != 0;
    // On by default, and off when atoi reads 0, which takes in words: "off" and "no" turn it off
    // just as "0" does, while an empty value leaves it on. ZUZAZE_DPC_ON_RAISE below follows the
    // same rule; the gate above is the reverse, off unless a nonzero number is given.
    const char* points = s.text("ZUZAZE_IRQ_SAFE_POINTS");
    k.irq_safe_points = !(points && *points && std::atoi(points) == 0);
    k.irq_safe_force = s.on("ZUZAZE_IRQ_SAFE_FORCE");
    k.irq_safe_ms = static_cast<uint64_t>(s.number("ZUZAZE_IRQ_SAFE_MS", 250, 0, LONG_MAX));
    const char* raise = s.text("ZUZAZE_DPC_ON_RAISE");
    k.dpc_on_raise = !(raise && *raise && std::atoi(raise) == 0);
    k.irql_trace = s.present("ZUZAZE_IRQL_TRACE");

    const char* vblank = s.text("ZUZAZE_VBLANK");
    // 0 for unset, empty or "0", 2 for "paced", 1 for other text. Through
    // host_switches_from_environment an unset switch arrives as "paced" and so gives 2, while one
    // set to empty gives 0.
    k.vblank = !vblank || !*vblank || std::strcmp(vblank, "0") == 0 ? 0 : std::strcmp(vblank, "paced") == 0 ? 2 : 1;
    k.flip_pacing_set = s.present("ZUZAZE_FLIP_PACING");
    // Passing the field as its own fallback keeps the struct's default when the switch is unset.
    // host_config_build replaces the result with the rate from settings.ini.
    k.vblank_hz = static_cast<uint32_t>(s.number("ZUZAZE_VBLANK_HZ", k.vblank_hz, 0, 1000, 10));

    k.guest_lock = s.one("ZUZAZE_GUEST_LOCK");
    // The lower limit is LONG_MIN so that a negative number reaches the next line and becomes 4;
    // with a limit of 0, "-5" would turn into 0. A given "0" stays 0.
    const long quantum = s.number("ZUZAZE_GUEST_QUANTUM", 4, LONG_MIN, UINT32_MAX);
    k.guest_quantum_ms = static_cast<uint32_t>(quantum < 0 ? 4 : quantum);
    // Unset leaves the struct's default. A switch set to empty or to text that is no number gives
    // 1, and "0" gives 0.
    if (const char* v = s.text("ZUZAZE_GUEST_CPU_TRACE"))
        k.guest_cpu_trace_ms = *v ? static_cast<uint32_t>(s.number("ZUZAZE_GUEST_CPU_TRACE", 1, 0, UINT32_MAX)) : 1;
    k.workers_inline = s.string("ZUZAZE_WORKERS") == "inline";
    k.guest_cpus = s.string("ZUZAZE_GUEST_CPUS");
    k.title_kevents = s.one("ZUZAZE_TITLE_KEVENTS");
    const char* wait_log = s.text("ZUZAZE_WAIT_LOG");
    k.wait_log = wait_log && std::strcmp(wait_log, "0") != 0;
    // Being set is enough: even "0" gives on, and only the exact word "all" gives all.
    if (s.present("ZUZAZE_CS_TRACE_CRT"))
        k.cs_trace = s.string("ZUZAZE_CS_TRACE_CRT") == "all" ? CritSecTrace::all : CritSecTrace::on;
    k.cs_watch = address(s, "ZUZAZE_CS_WATCH");
    k.cs_mode = s.string("ZUZAZE_CS_MODE");
    // The check only adds a warning; cs_mode keeps the text as typed. Empty means no choice was
    // made and passes without one.
    if (!k.cs_mode.empty() && k.cs_mode != "single" && k.cs_mode != "guest" && k.cs_mode != "table")
        LOG_WARN(app, "[CONFIG] ZUZAZE_CS_MODE=\"%s\" is none of single, guest, table; keeping table",
                 k.cs_mode.c_str());

    // Unset leaves the struct's default; other text, the empty one included, gives on.
    if (const char* v = s.text("ZUZAZE_MISSING_FILES"))
        k.missing_files = std::strcmp(v, "0") == 0     ? MissingFilesMode::off
                          : std::strcmp(v, "all") == 0 ? MissingFilesMode::all
                                                       : MissingFilesMode::on;
    k.missing_files_list = s.string("ZUZAZE_MISSING_FILES_LIST");
    const char* async = s.text("ZUZAZE_ASYNC_IO");
    k.async_io = !(async && std::strcmp(async, "0") == 0);
    k.save_dir = s.string("ZUZAZE_SAVE_DIR");
    k.fmv_host = s.present("ZUZAZE_FMV_HOST");
    k.cmdline = s.string("ZUZAZE_CMDLINE");

    k.log_level = static_cast<int32_t>(s.number("XBOX_LOG_LEVEL", k.log_level, 0, 4, 10));
    k.log_budget = static_cast<int32_t>(s.number("ZUZAZE_KERNEL_LOG_BUDGET", 200, 0, INT32_MAX));
    k.kernel_watch = address(s, "ZUZAZE_KERNEL_WATCH");
    k.kernel_watch_all = s.present("ZUZAZE_KERNEL_WATCH_ALL");
}

void read_core(const Switches& s, CoreConfig& c) {
    c.heap_reclaim = s.present("ZUZAZE_HEAP_RECLAIM");
    c.contig_avoid_image = s.number("ZUZAZE_CONTIG_AVOID_IMAGE", 0, LONG_MIN, LONG_MAX, 10) != 0;
    c.ext_vma = s.present("ZUZAZE_EXT_VMA");
    c.trap_null = s.present("ZUZAZE_TRAP_NULL");
    c.apu_ready = s.present("ZUZAZE_AC97_READY");
    c.nv2a_trace = s.present("ZUZAZE_NV2A_TRACE");
    c.pushbuffer_trace = c.nv2a_trace || s.present("ZUZAZE_PB_SCAN") || s.present("ZUZAZE_PB_EXEC");
    c.watch = s.string("ZUZAZE_WATCH");
    c.watch_raw = s.present("ZUZAZE_WATCH_RAW");
    c.peek = s.string("ZUZAZE_PEEK");
    c.stub_log = s.on("ZUZAZE_STUB_LOG");
    c.save_signature_key = s.string("ZUZAZE_SAVE_SIGNATURE_KEY");
    c.trace_boot = s.present("TALVERO_TRACE_BOOT");
    c.skip_logos = s.present("TALVERO_SKIP_LOGOS");
}

// Several switches are read here and in another read function as well, among them
// ZUZAZE_NV2A_TRACE, ZUZAZE_PB_EXEC and ZUZAZE_PEEK in read_core and ZUZAZE_FLIP_PACING in
// read_kernel. A change to how one is parsed has to be made in both, or two subsystems will
// disagree about the same switch.
void read_gpu(const Switches& s, GpuConfig& g) {
    g.pb_exec = s.present("ZUZAZE_PB_EXEC");
    g.pb_scan = s.present("ZUZAZE_PB_SCAN");
    g.walk_dma = s.string("ZUZAZE_PB_WALK") == "dma";
    g.const_fast = s.on_unless_zero("ZUZAZE_PB_CONST_FAST");
    g.fence_exec = s.present("ZUZAZE_FENCE_EXEC");
    g.exec_verbose = s.present("ZUZAZE_PB_EXEC_VERBOSE");
    g.nv2a_trace = s.present("ZUZAZE_NV2A_TRACE");
    g.flip_pacing_set = s.present("ZUZAZE_FLIP_PACING");
    g.flip_pacing = s.string("ZUZAZE_FLIP_PACING");
    // The lower limit of 100 means that "0" gives a report interval of 100, not none.
    g.report_ms = static_cast<uint32_t>(s.number("ZUZAZE_PB_REPORT_MS", 10000, 100, UINT32_MAX, 10));
    g.scanout_stall_ms = static_cast<uint64_t>(s.number("ZUZAZE_SCANOUT_STALL_MS", 250, 0, 1L << 30, 10));
    g.scanout_idle_ms = static_cast<uint64_t>(s.number("ZUZAZE_SCANOUT_IDLE_MS", 3, 1, 33, 10));
    g.scanout_flip_gate_ms = static_cast<uint64_t>(s.number("ZUZAZE_SCANOUT_FLIP_GATE_MS", 100, 0, 500, 10));
    g.raster_test = s.present("ZUZAZE_RASTER_TEST");
    g.swizzled_rt = s.on_unless_zero("ZUZAZE_SWIZZLED_RT");
    g.dsp_ack = s.string("ZUZAZE_DSP_ACK");
    g.poke = s.string("ZUZAZE_POKE");

    g.peek = s.string("ZUZAZE_PEEK");
    g.peek_chain = s.string("ZUZAZE_PEEK_CHAIN");
    g.fb_dump = s.string("ZUZAZE_FB_DUMP");
    g.fb_dump_flips = s.string("ZUZAZE_FB_DUMP_FLIPS");
    g.tex_dump = s.string("ZUZAZE_TEX_DUMP");
    g.tex_dump_every = static_cast<uint32_t>(s.number("ZUZAZE_TEX_DUMP_EVERY", 0, 0, UINT32_MAX, 10));
    g.frame_trace = s.string("ZUZAZE_FRAME_TRACE");
    g.frame_trace_methods = s.present("ZUZAZE_FRAME_TRACE_METHODS");
    g.find_nan = s.present("ZUZAZE_FIND_NAN");
    g.find_quad = s.present("ZUZAZE_FIND_QUAD");
    g.tex_state = s.present("ZUZAZE_TEX_STATE");
    g.unhandled_all = s.present("ZUZAZE_PB_UNHANDLED_ALL");

    // The guard keeps the struct's default when the switch is unset. Once it is set, text that is
    // no number gives 0, not that default.
    if (s.present("ZUZAZE_RASTER_THREADS"))
        g.raster_threads = static_cast<int32_t>(s.number("ZUZAZE_RASTER_THREADS", 0, INT32_MIN, INT32_MAX, 10));
    g.no_vsh = s.present("ZUZAZE_NO_VSH");
    g.no_combiners = s.present("ZUZAZE_NO_COMBINERS");
    g.ffp_inline = s.on_unless_zero("ZUZAZE_FFP_INLINE");
    g.ffp_trace = s.present("ZUZAZE_FFP_TRACE");
    g.ffp_flip_normals = s.present("ZUZAZE_FFP_FLIP_NORMALS");
    g.strip_alt_winding = s.set_not_zero("ZUZAZE_STRIP_ALT_WINDING");
    g.vsh_traces = static_cast<int32_t>(s.number("ZUZAZE_VSH_TRACE", 0, INT32_MIN, INT32_MAX, 10));
    g.vsh_check = s.one("ZUZAZE_VSH_CHECK");
    const char* decoded = s.text("ZUZAZE_VSH_DECODED");
    g.vsh_decoded_off = decoded && decoded[0] == '0';
    g.vsh_dump = s.present("ZUZAZE_VSH_DUMP");
    g.clip_near_z = s.on_unless_zero("ZUZAZE_CLIP_NEAR_Z");
    g.tex_bilinear = s.set_not_zero("ZUZAZE_TEX_BILINEAR");
    g.tex_aniso = s.string("ZUZAZE_TEX_ANISO");

    // Two fields for one switch: an empty value or "0" gives gpuvs false with gpuvs_set true,
    // which stays distinct from unset, where both are false. read_render keeps the raw text of the
    // same switch.
    g.gpuvs = s.number_on("ZUZAZE_D3D11_GPUVS");
    g.gpuvs_set = s.present("ZUZAZE_D3D11_GPUVS");
    g.gvs_ffp = s.on("ZUZAZE_GVS_FFP");
    g.gvs_verify = s.number_on("ZUZAZE_GPUVS_VERIFY");
    g.gvs_stats = s.on("ZUZAZE_GVS_STATS");
}

void read_devices(const Switches& s, DeviceConfig& d) {
    d.usb = s.present("ZUZAZE_USB");
    d.usb_trace = s.present("ZUZAZE_USB_TRACE");
    d.usb_stats = s.present("ZUZAZE_USB_STATS");
    // Exactly 1 is asked for, so "2" does not count, unlike with number_on.
    d.usb_hc_served = s.number("ZUZAZE_USB_HC", 0, LONG_MIN, LONG_MAX, 10) == 1;
    // A count outside 1 to 4 becomes 0 instead of moving to the nearest limit: "5" gives 0, not 4.
    // That is why number() gets the whole range of long here and the test comes after it.
    const auto count = [&s](const char* name) {
        const long n = s.number(name, 0, LONG_MIN, LONG_MAX, 10);
        return static_cast<int32_t>(n >= 1 && n <= 4 ? n : 0);
    };
    d.usb_ndp = count("ZUZAZE_USB_NDP");
    d.usb_pads = count("ZUZAZE_USB_PADS");
    if (s.present("ZUZAZE_USB_PORT")) d.usb_port = static_cast<int32_t>(s.number("ZUZAZE_USB_PORT", 0, 0, 255, 10));
    d.rumble = s.on_unless_zero("ZUZAZE_RUMBLE");
    d.pad_script = s.string("ZUZAZE_PAD_SCRIPT");
    d.pad_live = s.string("ZUZAZE_PAD_LIVE");
    // Stored apart from the text because string() gives "" for both unset and empty.
    d.pad_press_set = s.present("ZUZAZE_PAD_PRESS");
    d.pad_press = s.string("ZUZAZE_PAD_PRESS");
    d.input_diag = s.present("ZUZAZE_INPUT_DIAG");
    d.keyboard = s.on("ZUZAZE_KEYBOARD");

    d.mkb = s.on("ZUZAZE_MKB");
    d.mkb_ini = s.string("ZUZAZE_MKB_INI");
    d.mkb_sens = s.string("ZUZAZE_MKB_SENS");
    d.mkb_dz = s.string("ZUZAZE_MKB_DZ");
    d.mkb_acc = s.string("ZUZAZE_MKB_ACC");
    d.mkb_full = s.string("ZUZAZE_MKB_FULL");
    d.mkb_invert_y = s.string("ZUZAZE_MKB_INVERT_Y");
    d.mkb_swap_sticks = s.string("ZUZAZE_MKB_SWAP_STICKS");

    d.audio_priority = s.on_unless_zero("ZUZAZE_AUDIO_PRIORITY");
    d.audio_wav = s.string("ZUZAZE_AUDIO_WAV");
    d.audio_wav_secs = s.decimal("ZUZAZE_AUDIO_WAV_SECS", 0.0);
    d.apu_resample_linear = s.string("ZUZAZE_APU_RESAMPLE") == "linear";
    // Unset gives -1, so it stays distinct from a given "0".
    d.apu_solo = static_cast<int32_t>(s.number("ZUZAZE_APU_SOLO", -1, INT32_MIN, INT32_MAX, 10));
    d.apu_trace = s.on("ZUZAZE_APU_TRACE");
    d.audio_host = s.on("ZUZAZE_AUDIO_HOST");
    d.apu_hrtf = s.on_unless_zero("ZUZAZE_APU_HRTF");
    d.apu_ring = s.on("ZUZAZE_APU_RING");
    d.apu_voice_dump = s.string("ZUZAZE_APU_VOICE_DUMP");
    d.apu_voice_dump_file = s.string("ZUZAZE_APU_VOICE_DUMP_FILE");
    const char* all = s.text("ZUZAZE_APU_MIXDOWN_ALL");
    d.mixdown_all = !(all && all[0] && std::atoi(all) == 0);
    d.mixdown_legacy = s.string("ZUZAZE_APU_MIXDOWN") == "legacy";
    if (s.present("ZUZAZE_APU_MIXDOWN_GAIN")) {
        const double gain = s.decimal("ZUZAZE_APU_MIXDOWN_GAIN", 1.0);
        // A gain outside the range falls back to 1 instead of being limited: "9" gives 1, not 8.
        // strtod also accepts "nan", which fails the first comparison and gives 1 too.
        d.mixdown_gain = gain > 0.0 && gain <= 8.0 ? static_cast<float>(gain) : 1.0f;
    }
    d.dsp_doorbell = s.string("ZUZAZE_APU_DSP_ACK");
}

// A switch set at all, with its text.
std::optional<std::string> optional_text(const Switches& s, const char* name) {
    // nullopt for unset and an empty string for set but empty, the two cases that Switches::string
    // merges.
    const char* v = s.text(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void read_render(const Switches& s, RenderConfig& r) {
    const char* d3d11 = s.text("ZUZAZE_D3D11");
    r.d3d11 = !(d3d11 && std::strcmp(d3d11, "0") == 0);
    // In host_config_build the settings later replace scale, msaa, anisotropy, vsync, stretch and
    // fullscreen, so what is read for them here lasts only in host_config_from_switches.
    r.scale = static_cast<int32_t>(s.number("ZUZAZE_D3D11_SCALE", r.scale, 1, 4, 10));
    r.msaa = static_cast<int32_t>(s.number("ZUZAZE_D3D11_MSAA", r.msaa, 1, 8, 10));
    r.anisotropy = static_cast<int32_t>(s.number("ZUZAZE_D3D11_ANISO", r.anisotropy, 1, 16, 10));
    r.adapter = s.string("ZUZAZE_D3D11_ADAPTER");
    r.d3d_present = optional_text(s, "ZUZAZE_D3D_PRESENT");
    r.gpuvs = optional_text(s, "ZUZAZE_D3D11_GPUVS");
    r.gpuvs_async = optional_text(s, "ZUZAZE_D3D11_GPUVS_ASYNC");
    r.gpuvs_farclip = s.one("ZUZAZE_D3D11_GPUVS_FARCLIP");
    r.gpuvs_dump = s.string("ZUZAZE_GPUVS_DUMP");
    r.log = s.present("ZUZAZE_D3D11_LOG");
    r.vb_ring = s.on_unless_zero("ZUZAZE_VB_RING");
    r.sync_pipeline = s.on_unless_zero("ZUZAZE_SYNC_PIPELINE");
    r.render_csv = s.string("ZUZAZE_RENDER_CSV");
    // Base 16 takes the digits with or without 0x: "1F" and "0x1F" are both 31.
    r.trace_texture = static_cast<uint32_t>(s.number("TL_TRACE_TEX", 0, 0, 0xFFFFFFFFL, 16));
    r.texpack = s.string("ZUZAZE_TEXPACK");
    r.texpack_diag = s.on("ZUZAZE_TEXPACK_DIAG");

    r.vsync = s.on_unless_zero("ZUZAZE_PRESENT_VSYNC", r.vsync);
    const char* filter = s.text("ZUZAZE_PRESENT_FILTER");
    r.point_filter = filter && (filter[0] == 'P' || filter[0] == 'p');
    r.present_csv = s.string("ZUZAZE_PRESENT_CSV");
    // Unset keeps the struct's default, but a switch set to empty turns stretching off, since on()
    // needs a character. Full screen follows the same rule.
    if (s.present("ZUZAZE_STRETCH")) r.stretch = s.on("ZUZAZE_STRETCH");
    if (s.present("ZUZAZE_FULLSCREEN")) r.fullscreen = s.on("ZUZAZE_FULLSCREEN");
    r.fb_window = s.present("ZUZAZE_FB_WINDOW");
    const long scale = s.number("ZUZAZE_WINDOW_SCALE", 2, LONG_MIN, LONG_MAX, 10);
    // Outside 1 to 8 the scale returns to 2 rather than to the nearer limit: "9" gives 2, not 8.
    r.window_scale = static_cast<int32_t>(scale >= 1 && scale <= 8 ? scale : 2);
    r.keyboard = s.on("ZUZAZE_KEYBOARD");
    r.key_trace = s.present("ZUZAZE_KEY_TRACE");
    r.close_keeps_running = s.present("ZUZAZE_CLOSE_KEEPS_RUNNING");
    r.fb_dump = s.string("ZUZAZE_FB_DUMP");
    r.fb_dump_every = s.number("ZUZAZE_FB_WINDOW_DUMP_EVERY", 0, LONG_MIN, LONG_MAX, 10);
    if (s.present("ZUZAZE_FB_VA")) r.fb_va = static_cast<uint32_t>(s.number("ZUZAZE_FB_VA", 0, 0, 0xFFFFFFFFL));
}

void read_movie(const Switches& s, MovieConfig& m) {
    m.fmv_dump = s.string("ZUZAZE_FMV_DUMP");
    m.ps_text_cache = s.on_unless_zero("ZUZAZE_PS_TEXT_CACHE");
}

void read_app(const Switches& s, AppConfig& a) {
    a.log = s.on_unless_zero("ZUZAZE_LOG");
    a.watchdog_secs = static_cast<uint32_t>(s.number("ZUZAZE_WATCHDOG_SECS", 0, 0, UINT32_MAX));
    a.launched = s.present("GATEWHEEL_VERSION");
    a.launcher_version = s.string("GATEWHEEL_VERSION");
    a.launcher_mode = s.string("GATEWHEEL_MODE");
    // One non-empty variable of the two is enough. host_config_hand_in passes the answer to the
    // message boxes.
    a.display = !s.string("DISPLAY").empty() || !s.string("WAYLAND_DISPLAY").empty();
}

void read_audio_out(const Switches& s, AudioOutConfig& o) {
    o.buffer_samples = static_cast<int>(s.number("ZUZAZE_AUDIO_BUF_SAMPLES", 512, 128, 4096, 10));
    // The default is also the upper limit, so this switch can only lower the count.
    o.buffer_count = static_cast<int>(s.number("ZUZAZE_AUDIO_BUF_COUNT", 8, 2, 8, 10));
}

// The seven values of settings.ini that the host's subsystems read beside their switches. They
// win over ZUZAZE_VBLANK_HZ, ZUZAZE_D3D11_SCALE, _MSAA and _ANISO, ZUZAZE_PRESENT_VSYNC,
// ZUZAZE_STRETCH and ZUZAZE_FULLSCREEN: the file (or its defaults, without one) is what the
// user chose in the settings application or the overlay.
void apply_settings(const SettingsValues& v, HostConfig& c) {
    // frame_rate_index is used as it comes, so whoever fills SettingsValues must keep it inside
    // kFrameRates.
    c.kernel.vblank_hz = static_cast<uint32_t>(kFrameRates[v.frame_rate_index]);
    c.render.scale = v.resolution_scale;
    c.render.msaa = v.msaa;
    c.render.anisotropy = v.anisotropy;
    c.render.vsync = v.vsync != 0;
    c.render.stretch = v.stretch != 0;
    c.render.fullscreen = v.fullscreen != 0;
}

// A switch listed in the table below is not absent when read through
// host_switches_from_environment, so present() holds for it without the user setting anything;
// ZUZAZE_AC97_READY set to "0" is the one exception.
struct SwitchDefault {
    const char* name;
    const char* value;
};

// What the program runs with where the environment leaves a switch unset.
constexpr SwitchDefault kSwitchDefaults[] = {
    {"ZUZAZE_PB_EXEC", "1"},       {"ZUZAZE_PB_WALK", "dma"},       {"ZUZAZE_FB_WINDOW", "1"},
    {"ZUZAZE_KEYBOARD", "1"},      {"ZUZAZE_USB", "1"},             {"ZUZAZE_FENCE_EXEC", "1"},
    {"ZUZAZE_TITLE_KEVENTS", "1"}, {"ZUZAZE_VBLANK", "paced"},      {"ZUZAZE_DISPATCH_GATE", "1"},
    {"ZUZAZE_FLIP_PACING", "edge"}, {"ZUZAZE_HEAP_RECLAIM", "1"},   {"ZUZAZE_AC97_READY", "1"},
};

// Shared with user_folders_from_environment, so the folders boot_main sets first and those
// host_config_hand_in sets again come from the same reading.
void read_folders(const Switches& s, UserFolders& f) {
    const auto folder = [&s](const char* name) {
        const char* v = s.text(name);
        return std::string(v ? v : "");
    };
    f.local_app_data = folder("LOCALAPPDATA");
    f.xdg_data_home = folder("XDG_DATA_HOME");
    f.home = folder("HOME");
}

// Expects a freshly made HostConfig, because several readers leave a field alone when its switch
// is unset. Each reader fills only its own part, so their order affects the order of the warnings
// but not the values.
void read_switches(const SwitchLookup& lookup, HostConfig& c) {
    const Switches s(lookup);
    read_folders(s, c.folders);
    read_app(s, c.app);
    read_audio_out(s, c.audio_out);
    read_core(s, c.core);
    read_kernel(s, c.kernel);
    read_devices(s, c.devices);
    read_gpu(s, c.gpu);
    read_movie(s, c.movie);
    read_render(s, c.render);
}

}  // namespace

HostConfig host_config_build(const SettingsValues& settings, const SwitchLookup& lookup) {
    HostConfig c;
    read_switches(lookup, c);
    // Comes last so that the settings win: with ZUZAZE_D3D11_SCALE=4 and a resolution scale of 2
    // in the settings, the result is 2. Applied first, they would serve only as fallbacks for the
    // switches.
    apply_settings(settings, c);
    return c;
}

HostConfig host_config_from_switches(const SwitchLookup& lookup) {
    HostConfig c;
    read_switches(lookup, c);
    return c;
}

namespace {

HostConfig& kept() {
    // Made at the first call, with the defaults of HostConfig until a configuration is handed in.
    static auto* c = new HostConfig;  // never destroyed: threads read it to the end
    return *c;
}

}  // namespace

void host_config_hand_in(const HostConfig& config) {
    // Stored before the configure calls, so one that asks host_config() already gets the new
    // values. It is a plain assignment without a lock and therefore belongs before the threads
    // that read it; boot_main does it before the memory layout and the devices start.
    kept() = config;
    user_folders_configure(config.folders);
    message_box_set_display(config.app.display);
    audio_out_configure(config.audio_out);
    core_configure(config.core);
    kernel_configure(config.kernel);
    devices_configure(config.devices);
    gpu_configure(config.gpu);
    movie_configure(config.movie);
    render_configure(config.render);
}

// Returns a reference to the kept object, not a snapshot: a later hand-in shows through references
// taken earlier.
const HostConfig& host_config() { return kept(); }

UserFolders user_folders_from_environment() {
    UserFolders f;
    // The temporary lookup lives until the end of this statement, which covers the whole read.
    read_folders(Switches(host_switches_from_environment()), f);
    return f;
}

HostConfig host_config_from_environment() {
    const SwitchLookup env = host_switches_from_environment();
    // Needed before the configuration exists, because load_settings_ini takes the mode; unset is
    // passed as "".
    const char* mode = env("GATEWHEEL_MODE");
    HostConfig c = host_config_build(load_settings_ini(mode ? mode : ""), env);
    // Asks the environment directly, since env would answer with the table's "1" and hide that the
    // user left the switch unset. host_configure logs a line when this is true.
    c.app.heap_reclaim_by_default = std::getenv("ZUZAZE_HEAP_RECLAIM") == nullptr;
    return c;
}

SwitchLookup host_switches_from_environment() {
    return [](const char* name) -> const char* {
        const char* v = std::getenv(name);
        // read_core takes this switch as on whenever it is present, so "0" is reported as unset to
        // let it turn the audio processor off. Returning here also keeps the table's "1" from
        // applying.
        if (v && std::strcmp(name, "ZUZAZE_AC97_READY") == 0 && std::strcmp(v, "0") == 0) return nullptr;
        // An empty value in the environment still counts as set and wins over the table's default.
        if (v) return v;
        for (const SwitchDefault& d : kSwitchDefaults)
            if (std::strcmp(d.name, name) == 0) return d.value;
        return nullptr;
    };
}
