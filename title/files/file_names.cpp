// The loader's file-name normalisation: the name a title module asks for becomes the console
// path the system library is given: trimmed, white space replaced by "_", lower case, then the
// drive prefix and the suffix rules of the title image applied.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/file_names.h"
#include "title/files/loader_names.h"

namespace {
// Rule strings of the title image.
constexpr GuestVa kMarker1 = 0x26452C, kMarker2 = 0x264534, kPrefixFormat = 0x26453C;
struct SuffixRule {
    GuestVa trigger, delimiters, suffix;
};
constexpr SuffixRule kRules[] = {
    {0x264544, 0x26454C, 0x264550},
    {0x264558, 0x264560, 0x264564},
    {0x26456C, 0x264574, 0x264578},
};
// FixFileName formats the prefixed name in a local buffer of this size; with one string
// conversion the result is never longer than the format and the name together.
constexpr uint32_t kFormatBuffer = 512;
}  // namespace

namespace guest {
namespace {
uint32_t is_space(Routine& rt, uint8_t c, GuestVa entry) {
    push32(c);
    rt.call(gva::CrtIsSpace, entry);
    pop_args(4);
    return cpu.eax;
}
uint32_t string_length(Routine& rt, GuestVa s, GuestVa entry) {
    push32(s);
    rt.call(gva::CrtStrlen, entry);
    pop_args(4);
    return cpu.eax;
}
}  // namespace

uint32_t normalise_file_name(Routine& rt, GuestVa work, GuestVa name, GuestVa entry) {
    if (name == 0 || string_length(rt, name, entry) >= kFileNameWork) return 0;
    push32(name);
    push32(work);
    rt.call(gva::TrimFileName, entry);
    pop_args(8);
    push32(work);
    rt.call(gva::BlankToUnderscore, entry);
    pop_args(4);
    push32(work);
    rt.call(gva::CrtStrlwr, entry);
    pop_args(4);
    push32(work);
    rt.call(gva::FixFileName, entry);
    pop_args(4);
    return cpu.eax;
}
}  // namespace guest

// TrimFileName(destination, source): the source without leading and trailing white space.
GUEST_FUNCTION(TrimFileName, 0x07A860) {
    frame_enter(8);
    const GuestVa first = cpu.ebp - 4, last = cpu.ebp - 8;
    if (arg32(0) != 0 && arg32(1) != 0) {
        store32(first, arg32(1));
        while (load8(load32(first)) != 0 && guest::is_space(*this, load8(load32(first)), gva::TrimFileName) != 0)
            store32(first, load32(first) + 1);
        if (load8(load32(first)) == 0) {
            store8(arg32(0), 0);
        } else {
            store32(last, load32(first) + guest::string_length(*this, load32(first), gva::TrimFileName) - 1);
            while (load32(last) > load32(first) && guest::is_space(*this, load8(load32(last)), gva::TrimFileName) != 0)
                store32(last, load32(last) - 1);
            push32(load32(last) - load32(first) + 1);
            push32(load32(first));
            push32(arg32(0));
            call(gva::CrtStrncpy, gva::TrimFileName);
            pop_args(12);
            store8(arg32(0) + (load32(last) - load32(first) + 1), 0);
        }
    }
    frame_leave();
    ret();
}

// BlankToUnderscore(name): every white-space character becomes "_".
GUEST_FUNCTION(BlankToUnderscore, 0x07A91C) {
    frame_enter(4);
    const GuestVa p = cpu.ebp - 4;
    for (store32(p, arg32(0)); load8(load32(p)) != 0; store32(p, load32(p) + 1)) {
        if (guest::is_space(*this, load8(load32(p)), gva::BlankToUnderscore) != 0) store8(load32(p), '_');
    }
    frame_leave();
    ret();
}

// FixFileName(name): a name holding a marker stays as it is; a name without ":" gets the drive
// prefix; then each suffix rule whose trigger the name holds cuts the name after its first token
// and appends the rule's suffix. The name lives in a 256-byte buffer: a step whose result would
// not fit is refused (eax 0, the name as the earlier steps left it) instead of writing past it;
// eax is 1 otherwise.
GUEST_FUNCTION(FixFileName, 0x07A951) {
    frame_enter(kFormatBuffer);
    const GuestVa local = cpu.ebp - kFormatBuffer;
    auto contains = [this](GuestVa needle) {
        push32(needle);
        push32(arg32(0));
        call(gva::CrtStrstr, gva::FixFileName);
        pop_args(8);
        return cpu.eax != 0;
    };
    auto done = [](uint32_t result) {
        cpu.eax = result;
        frame_leave();
        ret();
    };
    if (contains(kMarker1) || contains(kMarker2)) return done(1);
    push32(':');
    push32(arg32(0));
    call(gva::CrtStrchr, gva::FixFileName);
    pop_args(8);
    if (cpu.eax == 0) {
        if (guest::string_length(*this, kPrefixFormat, gva::FixFileName) +
                guest::string_length(*this, arg32(0), gva::FixFileName) >=
            kFormatBuffer)
            return done(0);
        push32(arg32(0));
        push32(kPrefixFormat);
        push32(local);
        call(gva::CrtSprintf, gva::FixFileName);
        pop_args(12);
        if (guest::string_length(*this, local, gva::FixFileName) >= kFileNameWork) return done(0);
        push32(local);
        push32(arg32(0));
        call(gva::CrtStrcpy, gva::FixFileName);
        pop_args(8);
    }
    for (const SuffixRule& r : kRules) {
        if (!contains(r.trigger)) continue;
        push32(r.delimiters);
        push32(arg32(0));
        call(gva::CrtStrtok, gva::FixFileName);
        pop_args(8);
        if (guest::string_length(*this, arg32(0), gva::FixFileName) +
                guest::string_length(*this, r.suffix, gva::FixFileName) >=
            kFileNameWork)
            return done(0);
        push32(r.suffix);
        push32(arg32(0));
        call(gva::CrtStrcat, gva::FixFileName);
        pop_args(8);
    }
    done(1);
}
