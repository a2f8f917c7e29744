// The movie playback control end to end: the real player, reader, codec and loader under a
// recording model of the engine and the screen fade (a headless engine), with the sound stream
// faked as a clock that plays 1/60 s of the track per refill. Open, play and close; the loop's
// exits; the quad; the texture stages it sets every iteration.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/movie/mvdv_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/view/eng_view.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

GUEST_EXTERN(EngViewDestroy, 0x1ACC00)
GUEST_EXTERN(EngViewCreate, 0x1ACC40)
GUEST_EXTERN(EngViewSetNearPlane, 0x1AC87D)
GUEST_EXTERN(EngViewSetFarPlane, 0x1AC995)
GUEST_EXTERN(EngDraw2DTriangle, 0x1AFAE8)
GUEST_EXTERN(MovieSetTextureStageState, 0x087AFB)

using namespace movie;

namespace {
// Pictures paint the values 1 to 40, so a zero pixel can stand for a texture that nothing has
// painted yet.
constexpr uint32_t kWidth = 8, kHeight = 4, kPictures = 40;
constexpr GuestVa kPath = 0x00720000, kPixels = 0x00730000, kView = 0x00760000, kNode = 0x00761000,
                  kSurfaces = 0x00770000, kSkip = 0x0D7100;
// Insets from the right and bottom of the display: at 640 by 480 the quad ends at x 624 and y 456.
constexpr float kRight = 16.0f, kBottom = 24.0f;

// The log keeps arguments as raw words, so an expected float is compared through its bit pattern.
uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class MoviePlaybackTest : public MvdvTest {
protected:
    // One logged call. Arguments that the fake does not read stay 0, which lets a test compare the
    // whole array even for a routine with four arguments.
    struct Call {
        GuestVa va;
        std::array<uint32_t, 5> arg;
    };
    std::vector<Call> log;
    std::vector<std::unique_ptr<ScopedFake>> fakes;
    // Raised before it is handed out, so the first surface is kSurfaces + 0x100 and no two
    // surfaces share an address.
    uint32_t next_surface = kSurfaces;
    std::vector<uint8_t> shown_pictures;  // the picture in the texture at each unlock, when new
    bool pixels_ok = true;
    // Iterations are counted by texture unlocks. From the unlock numbered error_at the loader's
    // word reads 1; an error_at of 0 means no error at all.
    uint32_t iterations = 0, error_at = 0;
    // The sound stream as a clock: each refill plays 1/60 s of 22,050 Hz 16-bit stereo.
    uint32_t played_bytes = 0;
    bool sound_playing = false;

    void SetUp() override {
        MvdvTest::SetUp();
        player_data(kPath);
        storef32(kRightInset, kRight);
        storef32(kBottomInset, kBottom);
        // Each test starts without a player, so CreateMoviePlayer has to allocate one.
        store32(kMoviePlayerPointer, 0);
        // Turns the fade overlay on, which is why the tests expect a DrawScreenFade in each
        // iteration.
        store32(kFadeOverlay, 1);
        test_guest_clear(kPixels, 4 * kWidth * kHeight);
        const std::pair<uint32_t, GuestVa> slots[] = {{kPlayerSlotDelete, gva::MoviePlayerDelete},
                                                      {kPlayerSlotOpen, gva::MoviePlayerOpen},
                                                      {kPlayerSlotStep, gva::MoviePlayerStep},
                                                      {kPlayerSlotClose, gva::MoviePlayerClose}};
        // Fills the player's vtable in guest memory, so calls made through its slots reach the
        // real delete, open, step and close routines.
        for (const auto& [slot, routine] : slots) store32(kPlayerVtableAddress + slot, routine);

        // Builds a fake that records the call before working out its answer. The return address is
        // at esp, so argument i is at esp + 4 + 4 * i; args must not exceed the five words a Call
        // holds. The plain ret() leaves the arguments for the caller to remove.
        auto logged = [this](GuestVa va, unsigned args, std::function<uint32_t()> answer = nullptr) {
            fakes.push_back(std::make_unique<ScopedFake>(va, [this, va, args, answer] {
                Call c{va, {}};
                for (unsigned i = 0; i < args; ++i) c.arg[i] = load32(cpu.esp + 4 + 4 * i);
                log.push_back(c);
                answer_eax(answer ? answer() : 0);
                ret();
            }));
        };
        logged(gva::EngViewCreate, 0, [] { return kView; });
        logged(gva::EngViewDestroy, 1);
        logged(gva::EngNodeCreate, 0, [] { return kNode; });
        logged(gva::EngNodeDestroy, 1);
        logged(gva::EngObjectSetNode, 2);
        logged(gva::EngSurfaceCreate, 4, [this] { return next_surface += 0x100; });
        // Every lock returns the same buffer, so whatever the codec paints can be examined at the
        // unlock.
        logged(gva::EngSurfaceLock, 3, [] { return kPixels; });
        logged(gva::EngSurfaceUnlock, 1, [this] {
            ++iterations;
            const uint8_t picture = load8(kPixels);
            // A picture stays in the texture for several iterations and is noted only when its
            // value changes. A repeat of the picture just shown is therefore not noticed here, but
            // one that returns after another would appear twice.
            if (picture != 0 && (shown_pictures.empty() || shown_pictures.back() != picture)) {
                shown_pictures.push_back(picture);
                // Checks all 32 pixels against the first one: picture 5 must be 0xFF050505
                // throughout. One wrong pixel keeps pixels_ok false for the rest of the test.
                for (uint32_t i = 0; i < kWidth * kHeight; ++i)
                    pixels_ok = pixels_ok && load32(kPixels + 4 * i) == (0xFF000000u | picture * 0x010101u);
            }
            return 0u;
        });
        logged(gva::EngSurfaceDestroy, 1);
        logged(gva::EngViewSetNearPlane, 2);
        logged(gva::EngViewSetFarPlane, 2);
        logged(gva::EngViewClear, 3);
        logged(gva::EngViewBeginUpdate, 1);
        logged(gva::EngViewEndUpdate, 1);
        logged(gva::EngViewShow, 3, [] { return kView; });
        logged(gva::EngSetRenderState, 2);
        logged(gva::EngDraw2DTriangle, 5);
        logged(gva::FadeSetColor, 1);
        logged(gva::FadeSetTargetColor, 1);
        logged(gva::DrawScreenFade, 1);
        logged(gva::RecreateGfxResource, 0);
        logged(gva::MovieSetTextureStageState, 3);
        // Converts as the routine's name promises, toward zero, while the log keeps the bits of
        // the float it was given.
        logged(gva::FloatToIntTrunc, 1, [] { return static_cast<uint32_t>(static_cast<int32_t>(loadf32(cpu.esp + 4))); });
        // Floating-point answers go back on the x87 stack rather than in eax, as the played
        // seconds below also do.
        fakes.push_back(std::make_unique<ScopedFake>(gva::EngGetNearScreenZ, [] { fld(0.25), ret(); }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::GetFileLoaderWord, [this] {
            answer_eax(error_at != 0 && iterations >= error_at ? 1 : 0);
            ret();
        }));
        // The sound stream.
        fakes.push_back(std::make_unique<ScopedFake>(gva::SoundStreamCreate, [] { answer_eax(cpu.ecx), ret(24); }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SoundStreamStart, [this] {
            sound_playing = true, answer_eax(1), ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SoundStreamRefill, [this] {
            // Time passes only while the stream plays: 88,200 bytes are one second, so a refill
            // adds 1470 bytes, or 1/60 s. The movie's clock thus depends on the number of refills
            // and not on the host's speed.
            if (sound_playing) played_bytes += 88200 / 60;
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SoundStreamIsPlaying, [this] {
            answer_eax(sound_playing ? 1 : 0), ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SoundStreamPlayedSeconds, [this] {
            fld(played_bytes / 88200.0), ret();
        }));
    }
    void TearDown() override {
        // The player has to go while the fakes and the test heap still stand, because destroying
        // it calls into them. Only then are the fakes removed and the base fixture taken down.
        call_guest(gva::DestroyMoviePlayer, {});
        fakes.clear();
        MvdvTest::TearDown();
    }

    // A movie of solid pictures (picture i paints every pixel i + 1), packed.
    void write(uint32_t pictures, bool sound) {
        AviFormat f;
        f.width = kWidth, f.height = kHeight, f.length = pictures, f.sound = sound, f.sound_length = 1000000;
        write_movie("m.avi", avi_file(f, solid_pictures(pictures, kWidth, kHeight, sound ? 3528 : 0, true)).bytes);
    }
    // Runs the whole movie before returning. The second argument is the guest address of a skip
    // test, and 0 plays without one.
    uint32_t play(GuestVa skip = 0) { return call_guest(gva::RunMoviePlayer, {kPath, skip}); }
    unsigned count(GuestVa va) const {
        unsigned n = 0;
        // The comparison adds 1 for each matching call.
        for (const Call& c : log) n += c.va == va;
        return n;
    }
    std::vector<Call> calls_of(GuestVa va) const {
        std::vector<Call> v;
        for (const Call& c : log)
            if (c.va == va) v.push_back(c);
        return v;
    }
    uint32_t redraw_switch() { return call_guest(gva::IsDiscErrorScreenEnabled, {}); }
    // Reads the pointer afresh at each use, since tests destroy and recreate the player.
    GuestVa player() const { return load32(kMoviePlayerPointer); }
    uint32_t painted() const { return load32(player() + kPlayerCodec + kCodecFramesPainted); }
    GuestVa vertex(uint32_t i) const { return kQuad + kQuadVertices + i * kVertexBytes; }
};

TEST_F(MoviePlaybackTest, PlaysEveryPictureOnceToTheEndOnTheSoundOrTheFrameClock) {
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "sound clock" : "frame clock");
        // The second pass must not see the first one's calls, clock or pictures, as the counts
        // below are for a single play.
        log.clear(), shown_pictures.clear(), iterations = 0, played_bytes = 0, sound_playing = false;
        // Without this, picture 40 of the first pass would still be in the buffer and be noted as
        // the first picture of the second.
        test_guest_clear(kPixels, 4 * kWidth * kHeight);
        call_guest(gva::DestroyMoviePlayer, {});
        write(kPictures, sound);
        call_guest(gva::CreateMoviePlayer, {640, 480});
        call_guest(gva::SetDiscErrorScreenEnabled, {0});
        EXPECT_EQ(play(), 1u);
        std::vector<uint8_t> want;
        for (uint32_t i = 1; i <= kPictures; ++i) want.push_back(static_cast<uint8_t>(i));
        EXPECT_EQ(shown_pictures, want) << "each picture decoded once, in order";
        EXPECT_TRUE(pixels_ok) << "the pixels are the frame writer's";
        // 12.5 pictures a second at 60 iterations a second: about 4.8 iterations a picture.
        EXPECT_GE(iterations, kPictures * 4);
        // At 4.8 iterations a picture, 40 pictures take about 192, between the limits of 160 and
        // 208. The margin allows for rounding and for the iterations at either end.
        EXPECT_LE(iterations, kPictures * 5 + 8);
        EXPECT_EQ(count(gva::MovieSetTextureStageState), 6 * iterations) << "six stage states an iteration";
        // Pairs of state and value, in the order they are set, all on stage 0. The loop checks the
        // first iteration's six calls; the count above covers the others.
        const uint32_t stages[][2] = {{12, 4}, {14, 0}, {15, 2}, {16, 4}, {18, 0}, {19, 2}};
        const auto stage_calls = calls_of(gva::MovieSetTextureStageState);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(stage_calls[i].arg[0], 0u);
            EXPECT_EQ(stage_calls[i].arg[1], stages[i][0]);
            EXPECT_EQ(stage_calls[i].arg[2], stages[i][1]);
        }
        const auto triangles = calls_of(gva::EngDraw2DTriangle);
        ASSERT_EQ(triangles.size(), 2 * iterations);
        // The two triangles share the diagonal from vertex 0 to vertex 2 and together cover the
        // quad: 0, 1, 2 and then 2, 3, 0.
        EXPECT_EQ(triangles[0].arg, (std::array<uint32_t, 5>{kQuad + kQuadVertices, 4, 0, 1, 2}));
        EXPECT_EQ(triangles[1].arg, (std::array<uint32_t, 5>{kQuad + kQuadVertices, 4, 2, 3, 0}));
        EXPECT_EQ(count(gva::DrawScreenFade), iterations) << "the fade overlay switch is on";
        // The closing sequence: fade reset, one cleared frame shown, the player closed, the view
        // and the texture destroyed.
        std::vector<GuestVa> tail;
        // The closing sequence is the last 11 logged calls, so anything logged after it or in
        // between would shift the list and fail the comparison.
        for (size_t i = log.size() - 11; i < log.size(); ++i) tail.push_back(log[i].va);
        const std::vector<GuestVa> closing = {gva::FadeSetTargetColor, gva::FadeSetColor,      gva::EngViewBeginUpdate,
                                              gva::EngViewClear,       gva::EngViewEndUpdate,  gva::EngViewShow,
                                              gva::EngSurfaceDestroy,  gva::EngNodeDestroy,    gva::EngSurfaceDestroy,
                                              gva::EngViewDestroy,     gva::EngSurfaceDestroy};
        EXPECT_EQ(tail, closing);
        // The first of those calls is FadeSetTargetColor, and it has to set the target to 0.
        EXPECT_EQ(log[log.size() - 11].arg[0], 0u);
        EXPECT_EQ(load32(player() + kPlayerFile), 0u) << "the player closed";
        EXPECT_EQ(redraw_switch(), 0u) << "the redraw switch restored";
        // The frame buffer, the depth buffer and the movie texture, matching the three surfaces
        // destroyed in the closing sequence.
        EXPECT_EQ(count(gva::EngSurfaceCreate), 3u);
    }
}

TEST_F(MoviePlaybackTest, ASkipTestStopsTheMovieOnceASecondPictureIsShown) {
    write(kPictures, true);
    call_guest(gva::CreateMoviePlayer, {640, 480});
    unsigned asked = 0;
    // Answers yes at the first question. Being asked just once, with two pictures decoded by then,
    // shows that the skip test is not consulted while the first picture is still up.
    ScopedFake skip{kSkip, [&] { ++asked, answer_eax(1), ret(); }};
    EXPECT_EQ(play(kSkip), 1u);
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(painted(), 2u) << "two pictures decoded";
    EXPECT_EQ(shown_pictures, (std::vector<uint8_t>{1, 2}));
    // One call comes before the loop and one belongs to the closing sequence, so a count of 1
    // would mean that the sequence was left out.
    EXPECT_EQ(count(gva::FadeSetColor), 2u) << "the closing sequence ran";
}

TEST_F(MoviePlaybackTest, AFailedFileOperationLeavesAtTheNextIteration) {
    write(kPictures, true);
    call_guest(gva::CreateMoviePlayer, {640, 480});
    call_guest(gva::SetDiscErrorScreenEnabled, {0});
    // The word turns to 1 during the twentieth unlock. The next iteration must see it before it
    // reaches its own unlock, so the count stays at 20.
    error_at = 20;
    std::vector<uint32_t> switches;
    // Notes the argument and then runs the routine it covers, so the switch really changes and can
    // be read back afterwards. That routine does the return itself, which is why there is no ret()
    // here.
    ScopedFake set{gva::SetDiscErrorScreenEnabled, [&] {
                       switches.push_back(load32(cpu.esp + 4));
                       set.previous()();
                   }};
    EXPECT_EQ(play(), 1u);
    EXPECT_EQ(iterations, 20u) << "no iteration after the error";
    EXPECT_EQ(switches, (std::vector<uint32_t>{1, 0, 1, 0})) << "on for the open, restored, on at the error, restored";
    EXPECT_EQ(redraw_switch(), 0u);
    EXPECT_EQ(count(gva::FadeSetColor), 2u) << "the closing sequence still ran";
    EXPECT_EQ(load32(player() + kPlayerFile), 0u);
}

TEST_F(MoviePlaybackTest, AMissingFileOrNoPlayerPlaysNothing) {
    call_guest(gva::CreateMoviePlayer, {640, 480});
    call_guest(gva::SetDiscErrorScreenEnabled, {0});
    // Removes the file in case one is there, so the open must fail. The play then has to give up
    // before it creates a view or a surface, and still put the redraw switch back to 0.
    std::filesystem::remove(host_path("d:\\m.avi"));
    EXPECT_EQ(play(), 0u);
    EXPECT_EQ(count(gva::EngViewCreate), 0u);
    EXPECT_EQ(count(gva::EngSurfaceCreate), 0u);
    EXPECT_EQ(redraw_switch(), 0u);

    // The player's allocation failed: the play answers 0 without playing.
    call_guest(gva::DestroyMoviePlayer, {});
    // Refusal is limited to this one call, so the heap works again for the play. The movie written
    // below exists this time, which leaves the missing player as the only reason to answer 0.
    movie_heap->refuse = true;
    call_guest(gva::CreateMoviePlayer, {640, 480});
    movie_heap->refuse = false;
    EXPECT_EQ(player(), 0u);
    write(4, false);
    EXPECT_EQ(play(), 0u);
    EXPECT_EQ(count(gva::EngViewCreate), 0u);
}

TEST_F(MoviePlaybackTest, AMovieThatEndsAtOnceIsDrawnButNotShown) {
    write(4, false);
    call_guest(gva::CreateMoviePlayer, {640, 480});
    // Ends the movie at its first step. The fake sits at the address held in the vtable slot, so
    // the player's indirect call reaches it, and ret(8) removes the step's two arguments as the
    // routine would.
    ScopedFake step{gva::MoviePlayerStep, [] { answer_eax(0), ret(8); }};
    EXPECT_EQ(play(), 1u);
    EXPECT_EQ(iterations, 1u);
    EXPECT_EQ(count(gva::EngDraw2DTriangle), 2u) << "the picture drawn";
    EXPECT_EQ(count(gva::EngViewShow), 3u) << "two cleared frames before, one after, none of the picture";
}

TEST_F(MoviePlaybackTest, TheQuadCoversTheDisplayInTexelsOfTheMovie) {
    call_guest(gva::CreateMoviePlayer, {640, 480});
    ASSERT_NE(player(), 0u);
    // The first surface of the test, so its address is one step of 0x100 above kSurfaces.
    EXPECT_EQ(call_guest(gva::MovieCreateTexture, {320, 240}), kSurfaces + 0x100);
    // The vertices run from bottom left to bottom right, top right and top left. The left and top
    // edges are at 8 and 20, the others at 640 - 16 = 624 and 480 - 24 = 456.
    const float xs[] = {8, 640 - kRight, 640 - kRight, 8}, ys[] = {480 - kBottom, 480 - kBottom, 20, 20};
    // Texture coordinates count texels, not fractions: v is 240 at the bottom edge and 0 at the
    // top, so the picture stands upright.
    const float us[] = {0, 320, 320, 0}, vs[] = {240, 240, 0, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loadf32(vertex(i) + kVertexX), xs[i]);
        EXPECT_EQ(loadf32(vertex(i) + kVertexY), ys[i]);
        EXPECT_EQ(loadf32(vertex(i) + kVertexZ), 0.25f) << "the engine's near screen depth";
        EXPECT_EQ(loadf32(vertex(i) + kVertexRhw), 10.0f);
        EXPECT_EQ(load32(vertex(i) + kVertexColour), 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(loadf32(vertex(i) + kVertexU), us[i]) << "1 / (1 / 320) as floats";
        EXPECT_FLOAT_EQ(loadf32(vertex(i) + kVertexV), vs[i]);
    }
    EXPECT_EQ(load32(kQuad + kQuadUScale), bits_of(1.0f));
    EXPECT_EQ(load32(kQuad + kQuadVScale), bits_of(1.0f));
    const auto truncations = calls_of(gva::FloatToIntTrunc);
    // Four conversions for each of the four vertices; the first is given 255.0, in keeping with
    // the all-ones colour above.
    ASSERT_EQ(truncations.size(), 16u);
    EXPECT_EQ(truncations[0].arg[0], bits_of(255.0f));

    // A second open keeps the player and the quad; the next play rebuilds the quad for the new
    // display size.
    const GuestVa first = player();
    call_guest(gva::CreateMoviePlayer, {800, 600});
    EXPECT_EQ(player(), first);
    EXPECT_EQ(load32(kDisplayWidth), 800u);
    // Creating again updates the display size alone. The quad still has its old width here, so
    // code that reads both between this call and the next play sees them differ.
    EXPECT_EQ(load32(kQuad + kQuadWidth), 640u);
    EXPECT_EQ(loadf32(vertex(1) + kVertexX), 640 - kRight);
    write(4, false);
    EXPECT_EQ(play(), 1u);
    EXPECT_EQ(load32(kQuad + kQuadWidth), 800u);
    EXPECT_EQ(loadf32(vertex(1) + kVertexX), 800 - kRight);
    EXPECT_EQ(loadf32(vertex(1) + kVertexY), 600 - kBottom);
    // The play builds the quad for its own movie, so the coordinates now end at 8 and 4 instead of
    // 320 and 240.
    EXPECT_FLOAT_EQ(loadf32(vertex(1) + kVertexU), static_cast<float>(kWidth)) << "texels of the movie";
    EXPECT_FLOAT_EQ(loadf32(vertex(1) + kVertexV), static_cast<float>(kHeight));
    const auto surfaces = calls_of(gva::EngSurfaceCreate);
    // Surface 0 is the texture from the direct call above; the play made the other three, in the
    // order checked here.
    ASSERT_EQ(surfaces.size(), 4u);
    EXPECT_EQ(surfaces[1].arg, (std::array<uint32_t, 5>{800, 600, 0, 2, 0})) << "the frame buffer";
    EXPECT_EQ(surfaces[2].arg, (std::array<uint32_t, 5>{800, 600, 0, 1, 0})) << "the depth buffer";
    EXPECT_EQ(surfaces[3].arg, (std::array<uint32_t, 5>{kWidth, kHeight, 0, 0x500, 0})) << "the movie texture";
    const auto near = calls_of(gva::EngViewSetNearPlane), far = calls_of(gva::EngViewSetFarPlane);
    ASSERT_EQ(near.size(), 1u);
    // Argument 0 is not checked; argument 1 is the plane's distance, passed as a float and so
    // compared by its bits.
    EXPECT_EQ(near[0].arg[1], bits_of(0.1f));
    EXPECT_EQ(far[0].arg[1], bits_of(10.0f));
}
}  // namespace
