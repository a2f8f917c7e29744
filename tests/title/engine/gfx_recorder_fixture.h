#pragma once
// A recording fake of the console graphics library for the driver's tests: while a GfxRecorder
// lives, every library routine the driver calls (and the engine files' copies of the library
// state dispatch) is a fake that logs its name, entry and argument words, answers eax from the
// test's answer for that name (0 by default) and returns as the routine does (stdcall
// routines pop their arguments, the dispatch copies leave them to the caller, the simple-state
// writer takes ecx and edx).
//
//     GfxRecorder gfx;
//     gfx.answer("GfxCreateDevice", [](const GfxCall& c) { store32(c.args[5], 0x900000); return 0u; });
//     ... run driver code ...
//     EXPECT_EQ(gfx.named("GfxSetRenderTarget").size(), 1u);
//
// An answer runs at the moment of the call, so it may also read records the caller passes by
// address (a viewport, a matrix) before they change.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/core/guest_types.h"

struct GfxCall {
    std::string name;
    GuestVa entry;
    std::vector<uint32_t> args;
    bool operator==(const GfxCall&) const = default;
};
std::ostream& operator<<(std::ostream& os, const GfxCall& c);

class GfxRecorder {
public:
    using Answer = std::function<uint32_t(const GfxCall&)>;
    GfxRecorder();
    ~GfxRecorder();
    GfxRecorder(const GfxRecorder&) = delete;
    GfxRecorder& operator=(const GfxRecorder&) = delete;

    // Every call in order, and the calls of one routine.
    const std::vector<GfxCall>& log() const { return log_; }
    std::vector<GfxCall> named(const std::string& name) const;
    // Each call as "Name(a, b, ...)" with arguments in hex: easy to compare in order.
    std::vector<std::string> lines() const;
    void clear() { log_.clear(); }

    // eax for the calls of `name` (also may write through the arguments).
    void answer(const std::string& name, Answer a);

    // Called by the fakes.
    void record(unsigned row);

private:
    std::vector<GfxCall> log_;
    std::vector<Answer> answers_;
    std::vector<GuestFn> previous_;
};
