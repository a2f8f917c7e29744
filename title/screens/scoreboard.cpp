// The match's score and clock board of game state 7: the two sides' score at the top left with
// the score quads, the clock's two fields and the period's name at the top right, each half
// switched by its option bit. Each call pushes the board's own entry as its return address.
//
// The console's sprintf has no bound and the period's formats and names are the title's data, so
// the period text is formatted with its buffer's size: a longer one is cut to fit, terminator
// included.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_d_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(UnpackFlowStamp, 0x0EA20C)
GUEST_EXTERN(GetText, 0x0F093B)
// Routines of other families named by no header of this one.
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextDefault, 0x0E369F)

namespace guest {
namespace {

constexpr GuestVa kOptionFlags = 0x389BD4, kTextBuffer = 0x34E138;
constexpr uint32_t kShowScore = 0x80, kShowClock = 0x40;
constexpr GuestVa kScoreFormat = 0x28C570, kNoScoreText = 0x28C578, kFirstFieldFormat = 0x28C57C,
                  kSecondFieldFormat = 0x28C584;
// The period text's formats by period (2 and 3 and the rest take a text), and its x.
constexpr GuestVa kPeriodFormats[] = {0x28C58C, 0x28C590, 0x28C594, 0x28C598};
constexpr GuestVa kOtherPeriodFormat = 0x28C59C, kPeriodX = 0x232334;
constexpr uint32_t kExtraTimeText = 539, kOtherPeriodText = 540;
constexpr uint32_t kPeriodTextBytes = 64;
constexpr uint32_t kLeft = 0, kCentred = 1, kEndsAt = 2;
constexpr uint32_t kClockQuad = 1, kScoreQuads[] = {1, 2, 3};
constexpr uint32_t kColourPlain = 0, kColourPeriod = 5;
}  // namespace
}  // namespace guest

// (): the score half with bit 0x80 of the options (else the fixed string at the origin), the
// clock half with bit 0x40; quad 1 keeps the last place given here for the next quad pass.
GUEST_FUNCTION(DrawScoreboard, 0x0C4ED4) {
    using namespace guest;
    constexpr GuestVa self = gva::DrawScoreboard;
    frame_enter(88);
    const GuestVa period = cpu.ebp - 4, first = cpu.ebp - 8, second = cpu.ebp - 12, third = cpu.ebp - 16;
    const GuestVa name = cpu.ebp - 20, shift = cpu.ebp - 24, text = cpu.ebp - 88;
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> args = {}) {
        return call_cdecl(*this, va, self, args);
    };
    store32(period, c(gva::GetMatchPeriod));

    if (load32(kOptionFlags) & kShowScore) {
        const uint32_t side0 = c(gva::GetSideScore, {0});
        const uint32_t side1 = c(gva::GetSideScore, {1});
        c(gva::CrtSprintf, {kTextBuffer, kScoreFormat, side0, side1});
        c(gva::DrawText, {float_arg(105.0f), float_arg(42.0f), kTextBuffer, kColourPlain, kCentred});
        c(gva::PlaceScreenQuadMirrored, {1, float_arg(-84.0f), float_arg(32.0f)});
        for (uint32_t q : kScoreQuads) c(gva::RenderScreenQuad, {screens::quad(q)});
    } else {
        c(gva::DrawTextDefault, {0, 0, kNoScoreText, kColourPeriod});
    }

    if (load32(kOptionFlags) & kShowClock) {
        c(gva::UnpackFlowStamp, {first, second, third});
        c(gva::CrtSprintf, {kTextBuffer, kFirstFieldFormat, load32(first)});
        c(gva::DrawText, {float_arg(552.0f), float_arg(42.0f), kTextBuffer, kColourPlain, kEndsAt});
        c(gva::CrtSprintf, {kTextBuffer, kSecondFieldFormat, load32(second)});
        c(gva::DrawTextDefault, {float_arg(552.0f), float_arg(42.0f), kTextBuffer, kColourPlain});

        const uint32_t p = load32(period);
        if (p >= 2) store32(name, c(gva::GetText, {p < 4 ? kExtraTimeText : kOtherPeriodText, 0}));
        const GuestVa format = p < 4 ? kPeriodFormats[p] : kOtherPeriodFormat;
        guest_barrier();
        guest_vsnprintf(text, kPeriodTextBytes, format, name);
        guest_barrier();

        store32(shift, c(gva::CrtStrlen, {text}) > 1 ? float_arg(5.0f) : float_arg(0.0f));
        fld(K(kPeriodX));
        fsub(loadf32(shift));
        const uint32_t x = f32_bits(static_cast<float>(st(0)));
        fpop();
        c(gva::DrawText, {x, float_arg(42.0f), text, kColourPeriod, kLeft});
        c(gva::PlaceScreenQuad, {kClockQuad, float_arg(469.0f), float_arg(32.0f)});
        c(gva::RenderScreenQuad, {screens::quad(kClockQuad)});
    }
    frame_leave();
    ret();
}
