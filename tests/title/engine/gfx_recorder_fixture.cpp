/*
 * Replaces a table of guest library routines with fakes that log their calls and give the answers
 * a test has chosen. The constructor installs one fake for each row of kRows and keeps the
 * previous entries; the destructor puts them back. A guest call lands in fake<I>, which passes its
 * row number through g_recorder to record(), where the arguments are read, logged and answered.
 * The row number ties together kRows, answers_ and previous_, so the three must stay in the same
 * order.
 */
#include "tests/title/engine/gfx_recorder_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <utility>

#include "host/core/dispatch.h"
#include "tests/support/scoped_fake.h"
#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/driver/driver_lib_states.h"

// The draw node's copies of the library-state dispatch.
GUEST_EXTERN(EngDrawNodeSetRenderState, 0x1CD593)
GUEST_EXTERN(EngDrawNodeSetTextureStageState, 0x1CD856)

namespace {
// Decides where record() finds the arguments and how much stack the return pops: Callee removes 4
// bytes an argument, the other two remove none.
enum class Pops { Callee, Caller, Registers };
struct Row {
    GuestVa va;
    const char* name;
    // Used both to read the stack and, for Callee rows, to pop it: GfxClear with 6 removes 24
    // bytes. A wrong count would leave the guest's stack pointer off after the call.
    unsigned args;
    Pops pops;
};
// The stringised name is what tests pass to answer() and named(), so it matches the identifier
// exactly.
#define STD(n, a) {gva::n, #n, a, Pops::Callee}
#define CDECL(n, a) {gva::n, #n, a, Pops::Caller}
constexpr Row kRows[] = {
    STD(GfxGetAdapterCount, 1), STD(GfxGetAdapterModeCount, 1), STD(GfxEnumAdapterModes, 3),
    STD(GfxCreateDevice, 6), STD(GfxResetDevice, 1), STD(GfxReleaseDevice, 0),
    STD(GfxGetRenderTarget, 1), STD(GfxGetDepthStencilSurface, 1), STD(GfxSetRenderTarget, 2),
    STD(GfxSetViewport, 1), STD(GfxClear, 6), STD(GfxSwapBuffers, 1),
    STD(GfxCreateTexture, 7), STD(GfxCreatePalette, 2), STD(GfxCreateDepthStencilSurface, 5),
    STD(GfxGetSurfaceLevel, 3), STD(GfxGetLevelCount, 1), STD(GfxTextureLockRect, 5),
    STD(GfxSurfaceLockRect, 4), STD(GfxPaletteLock, 3), STD(GfxResourceRelease, 1),
    STD(GfxSurfaceGetDesc, 2), STD(GfxPaletteUnlock, 1),
    STD(GfxSetTransform, 2), STD(GfxSetVertexShader, 1), STD(GfxSetPixelShader, 1),
    STD(GfxSetTexture, 2), STD(GfxSetPalette, 2), STD(GfxDrawVertices, 4), STD(GfxDrawIndexedVertices, 5),
    {gva::GfxPushSimpleState, "GfxPushSimpleState", 2, Pops::Registers},
    STD(GfxSetTextureStageState22To27, 3), STD(GfxSetTextureStageState28, 2),
    STD(GfxSetTextureStageState29, 2), STD(GfxSetTextureStageState30, 2),
    STD(GfxSetRenderState118, 1), STD(GfxSetRenderState119, 1), STD(GfxSetRenderState120, 1),
    STD(GfxSetRenderState121, 1), STD(GfxSetRenderState122, 1), STD(GfxSetRenderState123, 1),
    STD(GfxSetRenderState124, 1), STD(GfxSetRenderState125, 1), STD(GfxSetRenderState126, 1),
    STD(GfxSetRenderState127, 1), STD(GfxSetRenderState128, 1), STD(GfxSetRenderState129, 1),
    STD(GfxSetRenderState130, 1), STD(GfxSetRenderState131, 1), STD(GfxSetRenderState132, 1),
    STD(GfxSetRenderState133, 1), STD(GfxSetRenderState134, 1), STD(GfxSetRenderState135, 1),
    STD(GfxSetRenderState136, 1), STD(GfxSetRenderState137, 1), STD(GfxSetRenderState138, 1),
    STD(GfxSetRenderState139, 1), STD(GfxSetRenderState140, 1), STD(GfxSetRenderState141, 1),
    STD(GfxSetRenderState142, 1), STD(GfxSetRenderState143, 1), STD(GfxSetRenderState144, 1),
    STD(GfxSetRenderState145, 1), STD(GfxSetRenderState146, 1),
    CDECL(EngApplyLibRenderState, 2), CDECL(EngApplyLibTextureStageState, 3),
    CDECL(EngApplyLibRenderState2D, 2), CDECL(EngApplyLibTextureStageState2D, 3),
    CDECL(EngApplyLibRenderStateSurface, 2), CDECL(EngApplyLibTextureStageStateSurface, 3),
    CDECL(EngApplyLibTextureStageStateView, 3),
    CDECL(EngDrawNodeSetRenderState, 2), CDECL(EngDrawNodeSetTextureStageState, 3),
};
#undef STD
#undef CDECL
constexpr unsigned kRowCount = sizeof kRows / sizeof kRows[0];

// The fakes are plain functions with no room for context, so they find the live recorder here.
GfxRecorder* g_recorder = nullptr;

// Each row needs a function of its own, because the row number is the one thing that tells the
// fakes apart.
template <unsigned I>
void fake() {
    run_as_fake([] { g_recorder->record(I); });
}
// The comma fold runs from left to right, so previous_[i] is the entry that row i replaced.
template <unsigned... I>
void install(std::vector<GuestFn>& previous, std::integer_sequence<unsigned, I...>) {
    ((previous.push_back(dispatch_replace(kRows[I].va, fake<I>))), ...);
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const GfxCall& c) {
    os << c.name << "(";
    // The longest piece is ", 0xFFFFFFFF", 12 characters and the terminator, which fits in 16.
    char buf[16];
    for (size_t i = 0; i < c.args.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s0x%X", i ? ", " : "", c.args[i]);
        os << buf;
    }
    return os << ")";
}

// Answers start as empty functions, which record() treats as 0. g_recorder is set before the fakes
// go in, so none can run without a recorder.
GfxRecorder::GfxRecorder() : answers_(kRowCount) {
    if (g_recorder != nullptr) ADD_FAILURE() << "one GfxRecorder at a time";
    g_recorder = this;
    install(previous_, std::make_integer_sequence<unsigned, kRowCount>{});
}

GfxRecorder::~GfxRecorder() {
    // Undone in reverse order, so that the entry saved first would be restored last if an address
    // were listed twice.
    for (unsigned i = kRowCount; i-- > 0;) dispatch_replace(kRows[i].va, previous_[i]);
    g_recorder = nullptr;
}

void GfxRecorder::record(unsigned row) {
    const Row& r = kRows[row];
    GfxCall c{r.name, r.va, {}};
    if (r.pops == Pops::Registers) {
        c.args = {cpu.ecx, cpu.edx};
    } else {
        for (unsigned i = 0; i < r.args; ++i) c.args.push_back(stack_arg32(i));
    }
    // Logged before the answer runs, so the call is on record even while its answer looks at the
    // log.
    log_.push_back(c);
    // An empty function must not be called, as std::function would throw. The arguments were read
    // above, before the return moves the stack.
    answer_eax(answers_[row] ? answers_[row](c) : 0);
    if (r.pops == Pops::Callee)
        ret(4 * r.args);
    else
        ret();
}

std::vector<GfxCall> GfxRecorder::named(const std::string& name) const {
    std::vector<GfxCall> out;
    for (const GfxCall& c : log_)
        if (c.name == name) out.push_back(c);
    return out;
}

std::vector<std::string> GfxRecorder::lines() const {
    std::vector<std::string> out;
    for (const GfxCall& c : log_) {
        std::ostringstream s;
        s << c;
        out.push_back(s.str());
    }
    return out;
}

// Replaces an earlier answer for the same name. An unknown name fails the test, so a misspelling
// cannot pass unnoticed as the default 0.
void GfxRecorder::answer(const std::string& name, Answer a) {
    for (unsigned i = 0; i < kRowCount; ++i)
        if (name == kRows[i].name) return void(answers_[i] = std::move(a));
    ADD_FAILURE() << "no library routine " << name << " in the recorder";
}
