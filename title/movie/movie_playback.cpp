// The title's full-screen movie path: the game flow opens the one player, plays a movie through
// it and closes it. Playing is a loop that yields, pumps the loader, refills the sound, steps the
// player into the locked movie texture and draws that texture as a screen quad through the
// engine, until the player reports the end, the skip test fires or a file operation fails.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/view/eng_view.h"
#include "title/files/loader_names.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"
#include "title/sound/sound_voice.h"

// Engine routines no header names.
GUEST_EXTERN(EngViewDestroy, 0x1ACC00)
GUEST_EXTERN(EngViewCreate, 0x1ACC40)
GUEST_EXTERN(EngViewSetNearPlane, 0x1AC87D)
GUEST_EXTERN(EngViewSetFarPlane, 0x1AC995)
GUEST_EXTERN(EngDraw2DTriangle, 0x1AFAE8)
// The movie code's entry of the engine's texture-stage setter (the graphics library's inline
// setter compiled into the title).
GUEST_EXTERN(MovieSetTextureStageState, 0x087AFB)
// Routines of families above this one.
GUEST_EXTERN(RecreateGfxResource, 0x071321)
GUEST_EXTERN(FadeSetColor, 0x135FAD)
GUEST_EXTERN(FadeSetTargetColor, 0x13605A)
GUEST_EXTERN(DrawScreenFade, 0x136081)

using namespace movie;

namespace {
constexpr uint32_t kOneBits = 0x3F800000, kOneSixtieth = 0x3C888889;
constexpr uint32_t kDefaultWidth = 640, kDefaultHeight = 480;
// The quad's fixed left and top edges, its vertices' reciprocal w and the view's planes.
constexpr float kLeft = 8.0f, kTop = 20.0f, kRhw = 10.0f, kNearPlane = 0.1f, kFarPlane = 10.0f, kOpaque = 255.0f;
// Surface flags: frame buffer, depth buffer, movie texture; the texture's lock flags.
constexpr uint32_t kFrameBuffer = 2, kDepthBuffer = 1, kMovieTexture = 0x500, kLockFlags = 13, kClearAll = 7;
// The fade colour while the movie plays: white at alpha 75.
constexpr uint32_t kFadeWhite = 0x4BFFFFFF;
constexpr int32_t kVolumeSilent = -10000;
// Stage 0 as the movie draws it: colour and alpha modulate, diffuse and texture.
constexpr uint32_t kStageStates[][2] = {{12, 4}, {14, 0}, {15, 2}, {16, 4}, {18, 0}, {19, 2}};

GuestVa vertex(uint32_t i) { return kQuad + kQuadVertices + i * kVertexBytes; }
}  // namespace

namespace guest {
namespace {
bool scaled() { return load32(kQuad + kQuadUScale) != kOneBits || load32(kQuad + kQuadVScale) != kOneBits; }
}  // namespace
}  // namespace guest

// MovieOpenDefault(): MovieOpen for a 640 x 480 display.
GUEST_FUNCTION(MovieOpenDefault, 0x0872A0) {
    call_cdecl(*this, gva::CreateMoviePlayer, gva::MovieOpenDefault, {kDefaultWidth, kDefaultHeight});
    ret();
}

// MovieSetupQuad(width, height): the quad over a display of that size, unless it was built for
// it: corners (8, 20) and (width - right inset, height - bottom inset), the engine's near depth,
// opaque white, texture coordinates 0 and 1 (then scaled when the scales say so).
GUEST_FUNCTION(MovieSetupQuad, 0x08733A) {
    constexpr GuestVa self = gva::MovieSetupQuad;
    frame_enter(4);
    const GuestVa value = cpu.ebp - 4;
    if (arg32(0) == load32(kQuad + kQuadWidth) && arg32(1) == load32(kQuad + kQuadHeight)) {
        frame_leave();
        ret();
        return;
    }
    store32(kQuad + kQuadWidth, arg32(0));
    store32(kQuad + kQuadHeight, arg32(1));
    auto edge = [&](uint32_t size_arg, GuestVa inset, GuestVa to) {
        store32(value, arg32(size_arg)), fild32(value), fsub(K(inset)), fstp_f32(to);
    };
    struct Corner {
        bool right, bottom;
        float u, v;
    } const corners[] = {{false, true, 0, 1}, {true, true, 1, 1}, {true, false, 1, 0}, {false, false, 0, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        const GuestVa v = vertex(i);
        const Corner& c = corners[i];
        if (c.right) edge(0, kRightInset, v + kVertexX);
        else storef32(v + kVertexX, kLeft);
        if (c.bottom) edge(1, kBottomInset, v + kVertexY);
        else storef32(v + kVertexY, kTop);
        call(gva::EngGetNearScreenZ, self);
        fstp_f32(v + kVertexZ);
        storef32(v + kVertexRhw, kRhw);
        uint32_t colour = 0;
        for (int b = 0; b < 4; ++b)
            colour = colour << 8 | (call_cdecl(*this, gva::FloatToIntTrunc, self, {float_arg(kOpaque)}) & 0xFF);
        store32(v + kVertexColour, colour);
        storef32(v + kVertexU, c.u);
        storef32(v + kVertexV, c.v);
    }
    if (guest::scaled()) call_cdecl(*this, gva::MovieScaleQuadTexCoords, self);
    frame_leave();
    ret();
}

// MovieScaleQuadTexCoords(): every vertex's u and v times the scales.
GUEST_FUNCTION(MovieScaleQuadTexCoords, 0x087606) {
    for (uint32_t i = 0; i < 4; ++i) {
        fld_f32(vertex(i) + kVertexU), fmul(loadf32(kQuad + kQuadUScale)), fstp_f32(vertex(i) + kVertexU);
        fld_f32(vertex(i) + kVertexV), fmul(loadf32(kQuad + kQuadVScale)), fstp_f32(vertex(i) + kVertexV);
    }
    ret();
}

// MovieUnscaleQuadTexCoords(): every vertex's u and v times the scales' reciprocals (as floats);
// the scales back to 1.
GUEST_FUNCTION(MovieUnscaleQuadTexCoords, 0x087DA0) {
    frame_enter(8);
    const GuestVa ru = cpu.ebp - 4, rv = cpu.ebp - 8;
    for (uint32_t i = 0; i < 4; ++i) {
        fld1(), fdiv(loadf32(kQuad + kQuadUScale)), fstp_f32(ru);
        fld_f32(vertex(i) + kVertexU), fmul(loadf32(ru)), fstp_f32(vertex(i) + kVertexU);
        fld1(), fdiv(loadf32(kQuad + kQuadVScale)), fstp_f32(rv);
        fld_f32(vertex(i) + kVertexV), fmul(loadf32(rv)), fstp_f32(vertex(i) + kVertexV);
    }
    store32(kQuad + kQuadUScale, kOneBits);
    store32(kQuad + kQuadVScale, kOneBits);
    frame_leave();
    ret();
}

// CreateMoviePlayer(width, height), the title's MovieOpen: the display size kept; the player made
// once (0 when it cannot be allocated), the quad block cleared with scales 1 and built.
GUEST_FUNCTION(CreateMoviePlayer, 0x08765E) {
    constexpr GuestVa self = gva::CreateMoviePlayer;
    frame_enter();
    store32(kDisplayWidth, arg32(0));
    store32(kDisplayHeight, arg32(1));
    if (load32(kMoviePlayerPointer) == 0) {
        const GuestVa block = call_cdecl(*this, gva::CrtOperatorNew, self, {kPlayerBytes});
        store32(kMoviePlayerPointer, block != 0 ? call_thiscall(*this, gva::MoviePlayerConstruct, block, self) : 0);
        call_cdecl(*this, gva::CrtMemset, self, {kQuad, 0, kQuadBytes});
        store32(kQuad + kQuadUScale, kOneBits);
        store32(kQuad + kQuadVScale, kOneBits);
        call_cdecl(*this, gva::MovieSetupQuad, self, {arg32(0), arg32(1)});
    }
    frame_leave();
    ret();
}

// DestroyMoviePlayer(), the title's MovieClose: the player deleted through its vtable.
GUEST_FUNCTION(DestroyMoviePlayer, 0x0876F2) {
    const GuestVa player = load32(kMoviePlayerPointer);
    if (player != 0) {
        call_thiscall_indirect(*this, load32(load32(player + kPlayerVtable) + kPlayerSlotDelete), player,
                               gva::DestroyMoviePlayer, {1});
        store32(kMoviePlayerPointer, 0);
    }
    ret();
}

// RunMoviePlayer(path, skip test), the title's MoviePlay: the movie opened (with the loader's
// redraw switch on), then played frame by frame into the movie texture drawn as the screen quad,
// until the player ends it, the skip test (polled once a second picture is shown) fires or a
// file operation fails; then one cleared frame shown and the player closed. 1 played; 0 when the
// file could not be opened, or there is no player (its allocation failed).
GUEST_FUNCTION(RunMoviePlayer, 0x08773B) {
    constexpr GuestVa self = gva::RunMoviePlayer;
    frame_enter();
    const GuestVa player = load32(kMoviePlayerPointer);
    if (player == 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    const GuestVa vtable = load32(player + kPlayerVtable);
    auto yield = [&] { call_stdcall(*this, gva::SysSleep, self, {0, 1}); };
    auto clear = [&](GuestVa view) { call_cdecl(*this, gva::EngViewClear, self, {view, kClearColour, kClearAll}); };
    auto show = [&](GuestVa view) { call_cdecl(*this, gva::EngViewShow, self, {view, 0, 1}); };
    auto texture_states = [&](GuestVa texture) {
        call_cdecl(*this, gva::EngSetRenderState, self, {1, texture});
        call_cdecl(*this, gva::EngSetRenderState, self, {2, 3});
        call_cdecl(*this, gva::EngSetRenderState, self, {9, 2});
    };
    auto mute = [&] { call_thiscall(*this, gva::MoviePlayerMuteSound, player, self); };

    const uint32_t saved = call_cdecl(*this, gva::IsDiscErrorScreenEnabled, self);
    call_cdecl(*this, gva::SetDiscErrorScreenEnabled, self, {1});
    const uint32_t opened =
        call_thiscall_indirect(*this, load32(vtable + kPlayerSlotOpen), player, self, {arg32(0), kOutput24}) & 0xFF;
    call_cdecl(*this, gva::SetDiscErrorScreenEnabled, self, {saved});
    if (opened == 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    const uint32_t width = load32(player + kPlayerPictureWidth), height = load32(player + kPlayerPictureHeight);
    call_cdecl(*this, gva::MovieSetupQuad, self, {load32(kDisplayWidth), load32(kDisplayHeight)});
    const GuestVa view = call_cdecl(*this, gva::MovieCreateView, self, {kQuad});
    const GuestVa texture = call_cdecl(*this, gva::MovieCreateTexture, self, {width, height});
    for (int i = 0; i < 2; ++i) clear(view), show(view);
    call_cdecl(*this, gva::EngViewBeginUpdate, self, {view});
    texture_states(texture);
    call_cdecl(*this, gva::EngViewEndUpdate, self, {view});
    call_cdecl(*this, gva::FadeSetTargetColor, self, {kFadeWhite});
    call_cdecl(*this, gva::FadeSetColor, self, {kFadeWhite});

    for (;;) {
        yield();
        if (call_cdecl(*this, gva::GetFileLoaderWord, self) != 0) {
            call_cdecl(*this, gva::SetDiscErrorScreenEnabled, self, {1});
            break;
        }
        call_cdecl(*this, gva::RunFileRequests, self);
        if (load32(player + kPlayerSoundStream) != 0)  // MoviePlayerFeedSound, inlined
            call_thiscall(*this, gva::SoundStreamRefill, load32(player + kPlayerSoundStream), self);
        const GuestVa pixels = call_cdecl(*this, gva::EngSurfaceLock, self, {texture, 0, kLockFlags});
        uint32_t going =
            call_thiscall_indirect(*this, load32(vtable + kPlayerSlotStep), player, self, {kOneSixtieth, pixels}) & 0xFF;
        if (going == 0) mute();
        call_cdecl(*this, gva::EngSurfaceUnlock, self, {texture});
        yield();
        call_cdecl(*this, gva::EngViewBeginUpdate, self, {view});
        clear(view);
        const GuestVa vertices = kQuad + kQuadVertices;
        call_cdecl(*this, gva::EngDraw2DTriangle, self, {vertices, 4, 0, 1, 2});
        call_cdecl(*this, gva::EngDraw2DTriangle, self, {vertices, 4, 2, 3, 0});
        call_cdecl(*this, gva::RecreateGfxResource, self);
        if (load32(kFadeOverlay) != 0) call_cdecl(*this, gva::DrawScreenFade, self, {0});
        for (const auto& [state, value] : kStageStates)
            call_cdecl(*this, gva::MovieSetTextureStageState, self, {0, state, value});
        texture_states(texture);
        call_cdecl(*this, gva::EngViewEndUpdate, self, {view});
        yield();
        if (load32(player + kPlayerFrameCounter) > 1) {  // MoviePlayerGetFrame, inlined
            show(view);
            yield();
            if (arg32(1) != 0 && call_cdecl_indirect(*this, arg32(1), self) != 0) {
                mute();
                going = 0;
            }
        }
        yield();
        if (going == 0) break;
    }

    call_cdecl(*this, gva::FadeSetTargetColor, self, {0});
    call_cdecl(*this, gva::FadeSetColor, self, {0});
    call_cdecl(*this, gva::EngViewBeginUpdate, self, {view});
    clear(view);
    call_cdecl(*this, gva::EngViewEndUpdate, self, {view});
    show(view);
    call_thiscall_indirect(*this, load32(vtable + kPlayerSlotClose), player, self);
    call_cdecl(*this, gva::MovieDestroyView, self, {view});
    call_cdecl(*this, gva::EngSurfaceDestroy, self, {texture});  // MovieDestroyTexture, inlined
    call_cdecl(*this, gva::SetDiscErrorScreenEnabled, self, {saved});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// MovieCreateView(ignored): an engine view on a node of its own, with frame and depth buffers of
// the display's size, near plane 0.1 and far plane 10.
GUEST_FUNCTION(MovieCreateView, 0x087BFF) {
    constexpr GuestVa self = gva::MovieCreateView;
    const GuestVa view = call_cdecl(*this, gva::EngViewCreate, self);
    const GuestVa node = call_cdecl(*this, gva::EngNodeCreate, self);
    const GuestVa frame =
        call_cdecl(*this, gva::EngSurfaceCreate, self, {load32(kDisplayWidth), load32(kDisplayHeight), 0, kFrameBuffer});
    call_cdecl(*this, gva::EngObjectSetNode, self, {view, node});
    store32(view + kViewFrameBuffer, frame);
    store32(view + kViewDepthBuffer,
            call_cdecl(*this, gva::EngSurfaceCreate, self, {load32(kDisplayWidth), load32(kDisplayHeight), 0, kDepthBuffer}));
    call_cdecl(*this, gva::EngViewSetNearPlane, self, {view, float_arg(kNearPlane)});
    call_cdecl(*this, gva::EngViewSetFarPlane, self, {view, float_arg(kFarPlane)});
    cpu.eax = view;
    ret();
}

// MovieDestroyView(view): its depth buffer, node, frame buffer and the view itself.
GUEST_FUNCTION(MovieDestroyView, 0x087C92) {
    constexpr GuestVa self = gva::MovieDestroyView;
    const GuestVa view = stack_arg32(0);
    if (load32(view + kViewDepthBuffer) != 0) {
        call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(view + kViewDepthBuffer)});
        store32(view + kViewDepthBuffer, 0);
    }
    call_cdecl(*this, gva::EngNodeDestroy, self, {load32(view + kViewNode)});
    call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(view + kViewFrameBuffer)});
    call_cdecl(*this, gva::EngViewDestroy, self, {view});
    ret();
}

// MovieCreateTexture(width, height): the movie texture, the quad's texture coordinates turned
// into texels of its size (scales 1 / width and 1 / height, then unscaled).
GUEST_FUNCTION(MovieCreateTexture, 0x087CE9) {
    constexpr GuestVa self = gva::MovieCreateTexture;
    frame_enter(8);
    const GuestVa value = cpu.ebp - 8;
    if (guest::scaled()) call_cdecl(*this, gva::MovieUnscaleQuadTexCoords, self);
    auto reciprocal = [&](uint32_t size, GuestVa to) {
        store32(value, size), store32(value + 4, 0);
        fld1(), fild64(value), fdivp(1), fstp_f32(to);
    };
    reciprocal(arg32(0), kQuad + kQuadUScale);
    reciprocal(arg32(1), kQuad + kQuadVScale);
    const GuestVa surface = call_cdecl(*this, gva::EngSurfaceCreate, self, {arg32(0), arg32(1), 0, kMovieTexture});
    if (guest::scaled()) call_cdecl(*this, gva::MovieUnscaleQuadTexCoords, self);
    cpu.eax = surface;
    frame_leave();
    ret();
}

// MovieDestroyTexture(surface)
GUEST_FUNCTION(MovieDestroyTexture, 0x087E24) {
    call_cdecl(*this, gva::EngSurfaceDestroy, gva::MovieDestroyTexture, {stack_arg32(0)});
    ret();
}

// MoviePlayerFeedSound(): the sound stream refilled. MoviePlayerMuteSound(): set silent.
GUEST_FUNCTION(MoviePlayerFeedSound, 0x087E50) {
    const GuestVa stream = load32(cpu.ecx + kPlayerSoundStream);
    if (stream != 0) call_thiscall(*this, gva::SoundStreamRefill, stream, gva::MoviePlayerFeedSound);
    ret();
}
GUEST_FUNCTION(MoviePlayerMuteSound, 0x087E70) {
    const GuestVa stream = load32(cpu.ecx + kPlayerSoundStream);
    if (stream != 0 && load8(stream + kStreamActive) != 0 && load32(stream + kStreamBuffer) != 0)
        call_cdecl(*this, gva::SndBufferSetVolume, gva::MoviePlayerMuteSound,
                   {load32(stream + kStreamBuffer), static_cast<uint32_t>(kVolumeSilent)});
    ret();
}
