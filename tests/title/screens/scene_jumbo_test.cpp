// The big screens: the name test, the registration of big-screen materials, the texture-
// coordinate fit against a reference that rounds as the routine does, its frame, and the six
// resume entries inside its loops, each run on a frame the test builds and compared with an
// uninterrupted run.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/title/screens/scene_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/screens/scene_names.h"

// Runs the big-screen routines on an emulated guest machine: a test writes materials, geometry and
// constants into guest memory, calls a routine by guest address, then reads memory, registers and
// stack back. Jumbo fakes the calls the fit makes and records their return addresses and the frame
// pointer, so the routine's locals can be read after it returns. JumboRegister swaps the fit for a
// recorder. JumboResume makes one full run, keeps its frame and results, then enters the loops
// from rebuilt frames. The fit rewrites coordinates in place, so geometry has to be written again
// before another run.
GUEST_EXTERN(GetAuxSurface, 0x07144F)

using namespace scene;

namespace {
// Guest addresses of the float constants the fit reads. Jumbo::SetUp writes their values, and
// Reference holds the same six numbers.
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8, kHalves = 0x2311DC, kMiddle = 0x23120C, kLowV = 0x23EE2C,
                  kHighV = 0x231FC0;
// The name test reaches its length function through a pointer stored in the slot. kStrlen has a
// fake behind it, while kNobody has none, which gives NameIndex its unresolved case.
constexpr GuestVa kStrlenSlot = 0x3F323C, kStrlen = 0xFE1F8000, kNobody = 0xFE1F8004;
// Scratch addresses for the geometry and its arrays. They lie inside the 0x20000 bytes from
// 0x440000 that SetUp clears, so a field a test does not write reads as zero.
constexpr GuestVa kGeometry = 0x440000, kMaterials = 0x440100, kTris = 0x441000, kTexCoords = 0x442000,
                  kPositionsVa = 0x443000, kColoursVa = 0x444000, kMorph = 0x440200, kSurface = 0x440300,
                  kColourArg = 0x440400, kRecords = 0x450000;
// An arbitrary mark returned by the unlock fake. JumboResume::enter looks for it in eax to prove
// that nothing after the unlock replaced the result.
constexpr uint32_t kUnlockAnswer = 0xAB00AB;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// 364 bytes of locals plus 4 for ebp, 4 for the return address and 4 * 4 for the arguments, which
// makes 388.
constexpr uint32_t kFrameBytes = 364 + 24;  // the locals, saved ebp, return, four arguments

struct UV {
    float u, v;
};
struct XYZ {
    float x, y, z;
};
// Comparing bit patterns catches a difference in the last place and tells -0 from +0, which a
// float comparison treats as equal.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The fit worked out in C++: every slot stored as a float, the arithmetic between at the
// precision control's width.
struct Reference {
    explicit Reference(bool single_precision) : single(single_precision) {}
    bool single;
    // These must stay equal to the values SetUp stores at kOne to kHighV. The window clamp in
    // run() also repeats 0, 1, 0.15 and 0.75 as literals, so a change has to be made there too.
    float C = 1.0f, Z = 0.0f, D = 2.0f, M = 0.5f, low_v = 0.15f, high_v = 0.75f;
    // Applied after each arithmetic step whose result stays on the x87 stack: it rounds to float
    // under single precision and leaves the double alone otherwise.
    double R(double x) const { return single ? static_cast<double>(static_cast<float>(x)) : x; }
    // A store to a float slot, which rounds whatever the precision control says. Dropping or
    // adding one of these changes the last bits of the result.
    static float f(double x) { return static_cast<float>(x); }

    float bounds[4] = {};  // min u, max u, min v, max v before the normalisation
    float window[4] = {};  // U0, U1, V0, V1
    float box[6] = {};     // min x, max x, min y, max y, min z, max z

    // Works on the whole of uv and pos and knows nothing of the routine's vertex list, so it is a
    // valid reference only for geometry whose vertices are all listed.
    void run(std::vector<UV>& uv, const std::vector<XYZ>& pos, int width, int height, float zoom_u, float zoom_v) {
        // Strict comparisons from +-1000 mean that the first of two equal values stays and a NaN
        // is passed over.
        float min_u = 1000, max_u = -1000, min_v = 1000, max_v = -1000;
        for (const UV& p : uv) {
            if (p.u < min_u) min_u = p.u;
            if (p.u > max_u) max_u = p.u;
            if (p.v < min_v) min_v = p.v;
            if (p.v > max_v) max_v = p.v;
        }
        // Kept before the normalisation below can overwrite the bounds with 0 and 1.
        bounds[0] = min_u, bounds[1] = max_u, bounds[2] = min_v, bounds[3] = max_v;
        // Scale and offset that would bring the bounds to 0..1. For u from -0.5 to 3.25, su = 1 /
        // 3.75 = 0.2667 and ou = 0.1333, so -0.5 goes to 0 and 3.25 to 1.
        const float su = f(R(C / R(double{max_u} - min_u))), sv = f(R(C / R(double{max_v} - min_v)));
        const float ou = f(R(-double{min_u} * su)), ov = f(R(-double{min_v} * sv));
        bool in_range = true;
        // The limits themselves count as inside: a bound of exactly 0 or 1 does not trigger the
        // normalisation.
        for (const float b : {min_u, max_u, min_v, max_v})
            if (b < Z || b > C) in_range = false;
        // One bound outside is enough to normalise both axes, including one that was in range.
        if (!in_range) {
            for (UV& p : uv) {
                p.u = f(R(R(double{su} * p.u) + ou));
                p.v = f(R(R(double{sv} * p.v) + ov));
            }
            min_u = 0, max_u = 1, min_v = 0, max_v = 1;
        }
        float eu = f(R(double{max_u} - min_u)), ev = f(R(double{max_v} - min_v));
        // Only v can really be narrowed here: u's bounds are already within 0..1, either from the
        // range check or from the normalisation, while v is held to 0.15..0.75.
        const float U0 = min_u < Z ? 0.0f : min_u, U1 = max_u > C ? 1.0f : max_u;
        const float V0 = min_v < low_v ? 0.15f : min_v, V1 = max_v > high_v ? 0.75f : max_v;
        window[0] = U0, window[1] = U1, window[2] = V0, window[3] = V1;
        // Maps the old bounds onto the window. With v from 0.05 to 0.95 the window is 0.15..0.75,
        // so scv = 0.6 / 0.9 = 0.667 and ofv = 0.15 - 0.05 * 0.667 = 0.117; 0.05 becomes 0.15 and
        // 0.95 becomes 0.75.
        const float scu = f(R(R(double{U1} - U0) / eu)), scv = f(R(R(double{V1} - V0) / ev));
        const float ofu = f(R(U0 - R(double{min_u} * scu))), ofv = f(R(V0 - R(double{min_v} * scv)));
        for (UV& p : uv) {
            p.u = f(R(R(double{scu} * p.u) + ofu));
            p.v = f(R(R(double{scv} * p.v) + ofv));
        }
        // From here the extents are those of the window, no longer those of the incoming
        // coordinates.
        eu = f(R(double{U1} - U0));
        ev = f(R(double{V1} - V0));
        const float W = static_cast<float>(width), H = static_cast<float>(height);
        float b[6] = {100000, -100000, 100000, -100000, 100000, -100000};
        for (const XYZ& p : pos) {
            const float c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                if (c[a] < b[2 * a]) b[2 * a] = c[a];
                if (c[a] > b[2 * a + 1]) b[2 * a + 1] = c[a];
            }
        }
        std::memcpy(box, b, sizeof box);
        const double dx = R(double{b[1]} - b[0]), dy = R(double{b[3]} - b[2]);
        // The mesh's width is the diagonal of its x-y box, so a screen standing at an angle to the
        // axes still gets its true width; z is the height.
        const float xy = f(std::sqrt(R(R(dx * dx) + R(dy * dy))));
        const float ez = f(R(double{b[5]} - b[4]));
        const float proportion = f(R(double{xy} / ez));
        // The window's width over height in texels. For the \"crop on u\" case this is 0.6 / 0.4 *
        // 640 / 480 = 2.
        const float wp = f(R(R(double{eu} / ev) * R(double{W} / H)));
        // Mesh proportion over window proportion. Below 1 the window is too wide and u is cropped
        // by r; otherwise v is cropped by 1 / r. A 2 by 5 mesh with wp = 2 gives r = 0.4 / 2 =
        // 0.2, so u keeps a fifth of its width.
        const float r = f(R(double{proportion} / wp));
        const bool crop_u = r < C;
        const float crop = crop_u ? r : f(R(C / double{r}));
        float& extent = crop_u ? eu : ev;
        // Half of what is cut off goes to each side. With r = 0.2 and eu = 0.6 the margin is 0.8 /
        // 2 * 0.6 = 0.24, so u from 0.1 to 0.7 becomes 0.34 to 0.46.
        const float margin = f(R(R(R(double{C} - crop) / D) * extent));
        // The margin has to be taken first, because the cropped axis's extent now holds the crop
        // factor, and the zoom margins below multiply by that value.
        extent = crop;
        // Moves a coordinate towards the middle by m, judging its side by its present value.
        // Exactly 0.5 counts as the upper side and goes down; a negative m moves both sides
        // outwards.
        const auto shift = [&](float c, float m) { return f(R(double{c} + (c < M ? m : -m))); };
        for (UV& p : uv) (crop_u ? p.u : p.v) = shift(crop_u ? p.u : p.v, margin);
        // A zoom of 1 gives no margin, 0.8 takes a tenth of the extent off each side, and 1.1
        // gives a negative margin that widens the picture.
        const float zu = f(R(R(R(double{C} - zoom_u) / D) * eu)), zv = f(R(R(R(double{C} - zoom_v) / D) * ev));
        for (UV& p : uv) {
            p.u = shift(p.u, zu);
            p.v = shift(p.v, zv);
            // The last step turns fractions of the surface into texels, so results run to 640 and
            // 480 rather than to 1.
            p.u = f(R(double{p.u} * W));
            p.v = f(R(double{p.v} * H));
        }
    }
};

// Shared ground for the tests: guest constants, fakes for the calls the routines make, and
// builders for materials and geometry. The fakes capture this, and they live in a member so that
// they last as long as the test.
class Jumbo : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        storef32(kOne, 1.0f);
        storef32(kZero, 0.0f);
        storef32(kHalves, 2.0f);
        storef32(kMiddle, 0.5f);
        storef32(kLowV, 0.15f);
        storef32(kHighV, 0.75f);
        test_guest_clear(0x440000, 0x20000);
        store32(kStrlenSlot, kStrlen);
        fakes.push_back(std::make_unique<ScopedFake>(kStrlen, [] {
            // On entry to a fake the return address is at esp and the first argument at esp + 4.
            answer_eax(static_cast<uint32_t>(text_at(load32(cpu.esp + 4)).size()));
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::GetAuxSurface, [this] {
            // Recording the word at esp identifies the call site, which lets tests check the order
            // of calls and not just their number.
            aux_returns.push_back(load32(cpu.esp));
            answer_eax(aux);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::CrtSqrt, [this] {
            sqrt_returns.push_back(load32(cpu.esp));
            // The argument is a double taking eight bytes of stack, and the result goes back on
            // the x87 stack rather than in eax.
            fld(std::sqrt(guest_load<double>(cpu.esp + 4)));
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::EngGeometryUnlock, [this] {
            unlock_returns.push_back(load32(cpu.esp));
            // ebp still belongs to the calling routine here. Tests read its locals through this
            // address once the call is over, so nothing may run on the guest stack in between.
            frame_at_unlock = cpu.ebp;
            answer_eax(kUnlockAnswer);
            ret();
        }));
        // The lock hands back its first argument, so the routine goes on with the geometry the
        // test built.
        log.fake(gva::EngGeometryLock, [](const CallLog::Call& c) { return c.arg[0]; });
        // The surface's width and height, the same 640 and 480 the tests pass to Reference::run.
        store32(kSurface + 12, 640);
        store32(kSurface + 16, 480);
        aux = kSurface;
        // Four different bytes, A0 to A3, which read as the little-endian word 0xA3A2A1A0; a
        // swapped channel would show.
        for (uint32_t b = 0; b < 4; ++b) store8(kColourArg + b, static_cast<uint8_t>(0xA0 + b));
    }

    // Hands out guest memory in steps of 16 bytes and never takes any back: 96 stays 96, and 20
    // would take 32. Records start out zero because SetUp cleared the area.
    GuestVa record(uint32_t bytes) {
        const GuestVa r = next_record;
        next_record += (bytes + 15) & ~15u;
        return r;
    }
    // A material whose texture has the given name (no texture for an empty name).
    GuestVa material(const std::string& name) {
        // Without a name the word at offset 0 is left at zero, which is the null texture pointer.
        const GuestVa m = record(16);
        if (!name.empty()) {
            const GuestVa t = record(96);
            put_text(t + 16, name);
            store32(m, t);
        }
        return m;
    }
    // The geometry: the materials, triangles (three vertices and a material), coordinates, positions.
    void put_geometry(const std::vector<GuestVa>& materials, const std::vector<std::array<uint16_t, 4>>& tris,
                      const std::vector<UV>& uv, const std::vector<XYZ>& pos, bool colours = true) {
        for (uint32_t m = 0; m < materials.size(); ++m) store32(kMaterials + 4 * m, materials[m]);
        // A triangle takes 8 bytes: three 16-bit vertex indices, then the 16-bit index of its
        // material.
        for (uint32_t t = 0; t < tris.size(); ++t)
            for (uint32_t k = 0; k < 4; ++k) store16(kTris + 8 * t + 2 * k, tris[t][k]);
        for (uint32_t v = 0; v < uv.size(); ++v) {
            guest_store<float>(kTexCoords + 8 * v, uv[v].u);
            guest_store<float>(kTexCoords + 8 * v + 4, uv[v].v);
            // A different starting colour per vertex, so a test can tell an untouched colour from
            // one written or copied from a neighbour.
            store32(kColoursVa + 4 * v, 0x01020304 + v);
        }
        for (uint32_t v = 0; v < pos.size(); ++v) put_floats(kPositionsVa + 12 * v, {pos[v].x, pos[v].y, pos[v].z});
        store32(kGeometry + 16, static_cast<uint32_t>(tris.size()));
        store32(kGeometry + 20, static_cast<uint32_t>(uv.size()));
        store32(kGeometry + 32, kMaterials);
        store32(kGeometry + 36, static_cast<uint32_t>(materials.size()));
        store32(kGeometry + 44, kTris);
        // The colour array is filled either way; a null pointer here is what tells the routine
        // that there are no colours.
        store32(kGeometry + 48, colours ? kColoursVa : 0);
        store32(kGeometry + 52, kTexCoords);
        store32(kGeometry + 104, kMorph);
        // Positions are reached through a second record, not directly from the geometry.
        store32(kMorph + 20, kPositionsVa);
    }
    void fit(float zoom_u = 1.0f, float zoom_v = 1.0f) {
        // Resetting esp puts the frame at the same address on each call, kSceneStackTop - 24,
        // which the frame tests and the resume entries depend on.
        cpu.esp = kSceneStackTop;
        call_guest_v(gva::FitJumboTexCoords, {kGeometry, bits(zoom_u), bits(zoom_v), kColourArg});
    }
    static UV uv_of(uint32_t v) {
        return {guest_load<float>(kTexCoords + 8 * v), guest_load<float>(kTexCoords + 8 * v + 4)};
    }

    std::vector<std::unique_ptr<ScopedFake>> fakes;
    std::vector<GuestVa> aux_returns, sqrt_returns, unlock_returns;
    GuestVa aux = 0, frame_at_unlock = 0, next_record = kRecords;
};

// A quad of two triangles (vertices 0..3) on material 0, standing in the x-z plane.
const std::vector<std::array<uint16_t, 4>> kQuadTris = {{{0, 1, 2, 0}}, {{2, 1, 3, 0}}};
// y is 0 throughout, so the x-y diagonal is simply the width. The vertex order matches the
// coordinates in kFitCases: low u, high u, then the same pair at the other v.
std::vector<XYZ> upright(float width, float height) { return {{0, 0, 0}, {width, 0, 0}, {0, 0, height}, {width, 0, height}}; }

TEST_F(Jumbo, NameIndex) {
    // The index is the digit minus one, and letter case is ignored. \"JUMBO0\" and \"JUMBO:\" sit
    // just either side of the digits 1 to 9, since ':' follows '9' in ASCII.
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {{"JUMBO1", 0}, {"jumbo1", 0}, {"JuMbO4", 3}, {"JUMBO9", 8}, {"JUMBO0", -1},
                 {"JUMBO", -1}, {"JUMBO12", -1}, {"JUMBOX", -1}, {"JUMBA1", -1}, {"JUMBO:", -1}};
    for (const auto& c : cases) {
        put_text(0x450000, c.name);
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::JumboNameIndex, {0x450000})), c.index) << c.name;
    }
    store32(kStrlenSlot, kNobody);  // the length slot does not resolve: eax 0
    put_text(0x450000, "JUMBO1");
    EXPECT_EQ(static_cast<int32_t>(call_guest(gva::JumboNameIndex, {0x450000})), -1);
}

// Tests registration apart from the fit: the fake notes the arguments and changes no coordinates,
// so a made-up geometry address will do.
class JumboRegister : public Jumbo {
protected:
    void SetUp() override {
        Jumbo::SetUp();
        fakes.push_back(std::make_unique<ScopedFake>(gva::FitJumboTexCoords, [this] {
            const GuestVa colour = load32(cpu.esp + 16);
            // The colour is read during the call because the pointer leads into the caller's
            // frame, which is gone by the time the test checks it.
            fits.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), colour, load32(colour)});
            colour_on_stack = colour > cpu.esp && colour < kSceneStackTop;
            ret();
        }));
    }
    GuestVa model_with(GuestVa geometry) {
        const GuestVa m = record(96);
        store32(m + kModelGeometry, geometry);
        return m;
    }
    GuestVa texture_of(GuestVa material) { return load32(material); }
    uint32_t register_material(GuestVa material, GuestVa model) {
        return call_guest(gva::RegisterJumboMaterial, {material, model});
    }
    std::vector<std::array<uint32_t, 5>> fits;
    bool colour_on_stack = false;
};

TEST_F(JumboRegister, ABigScreenFillsItsEntry) {
    const GuestVa m = material("JUMBO3"), model = model_with(0x448000);
    EXPECT_EQ(register_material(m, model), m);
    EXPECT_EQ(load32(kJumboCount), 1u);
    // JUMBO3 has index 2 and an entry takes 12 bytes, hence the offset 24. The checks at 0 and 12
    // show that the entries before it stay empty.
    EXPECT_EQ(load32(kJumboEntries + 24 + kJumboMaterial), m);
    EXPECT_EQ(load32(kJumboEntries + 24 + kJumboTexture), texture_of(m));
    EXPECT_EQ(load32(kJumboEntries + 0), 0u);
    EXPECT_EQ(load32(kJumboEntries + 12), 0u);
    EXPECT_EQ(load32(texture_of(m) + 88), 3u);
    EXPECT_EQ(load32(texture_of(m) + 92), 3u);
    ASSERT_EQ(fits.size(), 1u);
    // Both zooms are 1.0f (0x3F800000) and the colour is all ones. The colour's address is
    // compared with itself because its value is not fixed; colour_on_stack covers it instead.
    EXPECT_EQ(fits[0], (std::array<uint32_t, 5>{0x448000, 0x3F800000, 0x3F800000, fits[0][3], 0xFFFFFFFF}));
    EXPECT_TRUE(colour_on_stack);
}

TEST_F(JumboRegister, ScreensFiveToNineAndEmptyMaterialsAreLeft) {
    // The name test accepts JUMBO7 as index 6, so it is the registration that has to turn it away,
    // leaving the texture's fields at zero.
    const GuestVa seven = material("JUMBO7"), model = model_with(0x448000);
    EXPECT_EQ(register_material(seven, model), seven);
    EXPECT_EQ(load32(texture_of(seven) + 88), 0u);
    const GuestVa bare = material("");
    EXPECT_EQ(register_material(bare, model), bare);
    EXPECT_EQ(register_material(0, model), 0u);
    EXPECT_EQ(load32(kJumboCount), 0u);
    EXPECT_TRUE(fits.empty());
}

TEST_F(JumboRegister, ASecondScreenOfTheSameNumberIsStillFitted) {
    const GuestVa first = material("JUMBO1"), second = material("jumbo1");
    register_material(first, model_with(0x448000));
    register_material(second, model_with(0x449000));
    EXPECT_EQ(load32(kJumboCount), 1u);
    // The first material keeps the entry and the count stays at 1, yet the second one's texture is
    // still marked and its own geometry is still passed to the fit.
    EXPECT_EQ(load32(kJumboEntries + kJumboMaterial), first);
    EXPECT_EQ(load32(texture_of(second) + 88), 3u);
    EXPECT_EQ(load32(texture_of(second) + 92), 3u);
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_EQ(fits[1][0], 0x449000u);
}

TEST_F(JumboRegister, TheScanWalksTheGeometrysMaterials) {
    const GuestVa model = model_with(0x448000);
    log.fake(gva::EngGeometryForAllMaterials, [](const CallLog::Call& c) { return c.arg[0]; });
    EXPECT_EQ(call_guest(gva::ScanModelForJumbo, {model, 0}), model);
    const auto walk = log.calls_of(gva::EngGeometryForAllMaterials);
    ASSERT_EQ(walk.size(), 1u);
    EXPECT_EQ(walk[0].arg[0], 0x448000u);
    // The registration routine is the callback, and the model travels along as its extra argument,
    // matching the (material, model) order it is called with.
    EXPECT_EQ(walk[0].arg[1], gva::RegisterJumboMaterial);
    EXPECT_EQ(walk[0].arg[2], model);
    const GuestVa bare = model_with(0);
    EXPECT_EQ(call_guest(gva::ScanModelForJumbo, {bare, 0}), bare);
    // The count is still 1 from the first scan, so a model without geometry caused no walk.
    EXPECT_EQ(log.count(gva::EngGeometryForAllMaterials), 1u);
}

// ---------------------------------------------------------------------------------------
// The fit.

struct FitCase {
    const char* what;
    std::vector<UV> uv;
    std::vector<XYZ> pos;
    float zoom_u, zoom_v;
};
// Tests pick cases by position: 0 for zoom and colours, 3 for the frame, 4 for precision and the
// resume entries. Add new cases at the end.
const FitCase kFitCases[] = {
    {"inside the range, crop on v", {{0.1f, 0.2f}, {0.9f, 0.2f}, {0.1f, 0.8f}, {0.9f, 0.8f}}, upright(8, 3), 1, 1},
    {"inside the range, crop on u", {{0.1f, 0.3f}, {0.7f, 0.3f}, {0.1f, 0.7f}, {0.7f, 0.7f}}, upright(2, 5), 1, 1},
    {"one coordinate outside", {{-0.5f, 0.1f}, {3.25f, 0.1f}, {-0.5f, 0.9f}, {3.25f, 0.9f}}, upright(7, 3), 0.8f, 0.9f},
    {"window clamped", {{0.05f, 0.05f}, {0.95f, 0.05f}, {0.05f, 0.95f}, {0.95f, 0.95f}}, upright(3, 3), 0.7f, 1.1f},
    {"slanted mesh",
     {{0.249793857f, 0.0996621102f}, {0.833659053f, 0.798195064f}, {0.236047238f, 0.377363205f}, {0.876749814f, 0.931500494f}},
     {{0, 0, 0}, {4.65149498f, 1.70994699f, 0}, {0, 0, 1.26347876f}, {4.65149498f, 1.70994699f, 1.26347876f}},
     0.45706296f, 0.789317071f},
};

TEST_F(Jumbo, FitMatchesTheReference) {
    for (const uint16_t control : {kPcDouble, kPcSingle}) {
        for (const FitCase& c : kFitCases) {
            SCOPED_TRACE(std::string(c.what) + (control == kPcSingle ? ", single" : ", double"));
            // Written again on each pass, since the previous fit left texels in the coordinate
            // array.
            put_geometry({material("JUMBO2")}, kQuadTris, c.uv, c.pos);
            cpu.x87_control = control;
            fit(c.zoom_u, c.zoom_v);
            Reference ref{control == kPcSingle};
            std::vector<UV> expected = c.uv;
            ref.run(expected, c.pos, 640, 480, c.zoom_u, c.zoom_v);
            for (uint32_t v = 0; v < 4; ++v) {
                EXPECT_EQ(bits(uv_of(v).u), bits(expected[v].u)) << v << " " << uv_of(v).u << " " << expected[v].u;
                EXPECT_EQ(bits(uv_of(v).v), bits(expected[v].v)) << v << " " << uv_of(v).v << " " << expected[v].v;
                EXPECT_EQ(load32(kColoursVa + 4 * v), 0xA3A2A1A0u);
            }
        }
    }
}

// Guards the test above: if both precisions gave the same bits here, FitMatchesTheReference could
// not notice a routine that ignores the precision control.
TEST_F(Jumbo, ThePrecisionControlChangesTheResult) {
    std::vector<UV> a = kFitCases[4].uv, b = kFitCases[4].uv;
    Reference{false}.run(a, kFitCases[4].pos, 640, 480, kFitCases[4].zoom_u, kFitCases[4].zoom_v);
    Reference{true}.run(b, kFitCases[4].pos, 640, 480, kFitCases[4].zoom_u, kFitCases[4].zoom_v);
    bool differs = false;
    for (size_t v = 0; v < a.size(); ++v) differs |= bits(a[v].u) != bits(b[v].u) || bits(a[v].v) != bits(b[v].v);
    EXPECT_TRUE(differs);
}

TEST_F(Jumbo, FitNormalisesOnlyWhenABoundLeavesTheRange) {
    // Inside: the window is the bounds themselves (zoom 1, a mesh of the window's proportion
    // would leave them); outside: the bounds become 0 and 1 before the window.
    put_geometry({material("JUMBO1")}, kQuadTris, {{-0.5f, 0.2f}, {2.0f, 0.2f}, {-0.5f, 0.6f}, {2.0f, 0.6f}}, upright(4, 3));
    fit();
    const GuestVa bp = frame_at_unlock;
    EXPECT_EQ(guest_load<float>(bp - 164), 0.0f);  // min u
    EXPECT_EQ(guest_load<float>(bp - 28), 1.0f);   // max u
    // v was 0.2..0.6 and well inside, but is normalised along with u.
    EXPECT_EQ(guest_load<float>(bp - 12), 0.0f);   // min v
    EXPECT_EQ(guest_load<float>(bp - 160), 1.0f);  // max v
    // This local is 0 when a bound lay outside and 1 when the four were in range. The second
    // geometry has a max u of exactly 1 and still counts as in range.
    EXPECT_EQ(load32(bp - 176), 0u);
    put_geometry({material("JUMBO1")}, kQuadTris, {{0.25f, 0.2f}, {1.0f, 0.2f}, {0.25f, 0.6f}, {1.0f, 0.6f}}, upright(4, 3));
    fit();
    EXPECT_EQ(guest_load<float>(frame_at_unlock - 164), 0.25f);
    EXPECT_EQ(guest_load<float>(frame_at_unlock - 160), 0.6f);
    EXPECT_EQ(load32(frame_at_unlock - 176), 1u);
}

TEST_F(Jumbo, FitCallsAndFrame) {
    const FitCase& c = kFitCases[3];
    put_geometry({material("JUMBO2")}, kQuadTris, c.uv, c.pos);
    fit(c.zoom_u, c.zoom_v);
    // Pins the number and order of the surface calls by what lay on top of the stack at each one:
    // one entry before the lock, then two pairs.
    EXPECT_EQ(aux_returns, (std::vector<GuestVa>{gva::FitJumboTexCoords, 0x150422, 0x150430, 0x1508C3, 0x1508D1}));
    EXPECT_EQ(sqrt_returns, (std::vector<GuestVa>{0x1506E2}));
    EXPECT_EQ(unlock_returns, (std::vector<GuestVa>{0x150A63}));
    const auto lock = log.calls_of(gva::EngGeometryLock);
    ASSERT_EQ(lock.size(), 1u);
    EXPECT_EQ(lock[0].arg[0], kGeometry);
    EXPECT_EQ(lock[0].arg[1], 24u);

    // The frame at the unlock: the count, the list, the window and the staging slots.
    const GuestVa bp = frame_at_unlock;
    // Four arguments, the return address and the saved ebp take 24 bytes below the stack top.
    ASSERT_EQ(bp, kSceneStackTop - 24);
    EXPECT_EQ(load32(bp - 20), 4u);
    // The triangles name 0, 1, 2 and then 2, 1, 3; the list holds each vertex once, in the order
    // first met.
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(load16(bp - 104 + 2 * k), (std::array<uint16_t, 4>{0, 1, 2, 3})[k]);
    Reference ref{false};
    std::vector<UV> uv = c.uv;
    ref.run(uv, c.pos, 640, 480, c.zoom_u, c.zoom_v);
    EXPECT_EQ(ref.window[2], 0.15f);  // the window clamped on v
    EXPECT_EQ(ref.window[3], 0.75f);
    // Offsets of U0, U1, V0 and V1, which do not lie in order in the frame. The staging slots
    // checked below do, going down by 4 from bp - 296, bp - 312 and bp - 328.
    const int32_t window[4] = {-212, -220, -192, -208};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(guest_load<float>(bp + window[k]), ref.window[k]) << k;
        EXPECT_EQ(guest_load<float>(bp - 296 - 4 * k), ref.bounds[k]) << k;
        EXPECT_EQ(guest_load<float>(bp - 312 - 4 * k), ref.window[k]) << k;
    }
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(guest_load<float>(bp - 328 - 4 * k), ref.box[k]) << k;
}

TEST_F(Jumbo, ZoomOneLeavesNoMargin) {
    put_geometry({material("JUMBO2")}, kQuadTris, kFitCases[0].uv, kFitCases[0].pos);
    fit(1.0f, 1.0f);
    // The two zoom margins, both (1 - 1) / 2 times an extent.
    EXPECT_EQ(guest_load<float>(frame_at_unlock - 112), 0.0f);
    EXPECT_EQ(guest_load<float>(frame_at_unlock - 156), 0.0f);
    // The u axis was not cropped: U0 and U1 become texels of the 640 wide surface.
    EXPECT_EQ(uv_of(0).u, 0.1f * 640);
    EXPECT_EQ(uv_of(1).u, 0.9f * 640);
}

TEST_F(Jumbo, NoColoursWithoutAColourArray) {
    put_geometry({material("JUMBO2")}, kQuadTris, kFitCases[0].uv, kFitCases[0].pos, false);
    fit();
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(load32(kColoursVa + 4 * v), 0x01020304 + v);
    // The coordinates must still change, or the colours might be untouched merely because the fit
    // did not run.
    EXPECT_NE(uv_of(0).u, kFitCases[0].uv[0].u);
}

TEST_F(Jumbo, OnlyTheFirst32VerticesAreListed) {
    std::vector<std::array<uint16_t, 4>> tris;
    std::vector<UV> uv;
    std::vector<XYZ> pos;
    // Fourteen triangles that share no vertex give 42 different ones. The limit falls inside the
    // eleventh, whose vertices are 30, 31 and 32: the first two are fitted and the last is left.
    for (uint16_t v = 0; v < 42; v += 3) tris.push_back({{v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2), 0}});
    for (uint32_t v = 0; v < 42; ++v) {
        uv.push_back({0.1f + 0.02f * v, 0.2f + 0.01f * (v % 7)});
        pos.push_back({static_cast<float>(v % 5), 0.0f, static_cast<float>(v % 3)});
    }
    put_geometry({material("JUMBO2")}, tris, uv, pos);
    fit();
    EXPECT_EQ(load32(frame_at_unlock - 20), 32u);
    for (uint32_t v = 0; v < 42; ++v) {
        const bool listed = v < 32;
        // Checks both directions at once: listed vertices must change and the others must keep
        // their exact bits.
        EXPECT_EQ(bits(uv_of(v).u) != bits(uv[v].u), listed) << v;
        EXPECT_EQ(load32(kColoursVa + 4 * v) == 0xA3A2A1A0u, listed) << v;
    }
}

TEST_F(Jumbo, TheFirstBigScreenMaterialOfTheGeometryIsFitted) {
    // Registering JUMBO1 fits the vertices of the JUMBO5 material before it.
    const GuestVa five = material("JUMBO5"), one = material("JUMBO1");
    put_geometry({material(""), five, one}, {{{0, 1, 2, 2}}, {{2, 1, 3, 2}}, {{4, 5, 6, 1}}, {{6, 5, 7, 1}}},
                 {{0.1f, 0.2f}, {0.9f, 0.2f}, {0.1f, 0.8f}, {0.9f, 0.8f}, {0.1f, 0.2f}, {0.9f, 0.2f}, {0.1f, 0.8f}, {0.9f, 0.8f}},
                 {{0, 0, 0}, {4, 0, 0}, {0, 0, 3}, {4, 0, 3}, {0, 0, 0}, {4, 0, 0}, {0, 0, 3}, {4, 0, 3}});
    const GuestVa model = record(96);
    store32(model + kModelGeometry, kGeometry);
    // The fit is not faked in this fixture, so registration runs the real one on this geometry.
    call_guest(gva::RegisterJumboMaterial, {one, model});
    EXPECT_EQ(load32(kJumboEntries), one);
    // The triangles of JUMBO1 use vertices 0 to 3, which stay as written although JUMBO1 is the
    // material that gets the entry.
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(uv_of(v).u, (v % 2 ? 0.9f : 0.1f)) << v;
    for (uint32_t v = 4; v < 8; ++v) EXPECT_NE(uv_of(v).u, (v % 2 ? 0.9f : 0.1f)) << v;
}

TEST_F(Jumbo, NothingToFitLocksWithoutUnlocking) {
    for (const bool screen : {false, true}) {
        SCOPED_TRACE(screen ? "no triangle of the material" : "no big-screen material");
        log.clear();
        unlock_returns.clear();
        // The quad's triangles name material 0, which is PLAIN. In the second pass JUMBO1 is
        // present as material 1 but no triangle uses it, so the vertex list stays empty.
        put_geometry({material("PLAIN"), material(screen ? "JUMBO1" : "")}, kQuadTris, kFitCases[0].uv, kFitCases[0].pos);
        fit();
        EXPECT_EQ(log.count(gva::EngGeometryLock), 1u);
        EXPECT_TRUE(unlock_returns.empty());
        EXPECT_EQ(uv_of(1).u, 0.9f);
    }
}

TEST_F(Jumbo, NoAuxiliarySurfaceNoFit) {
    aux = 0;
    put_geometry({material("JUMBO1")}, kQuadTris, kFitCases[0].uv, kFitCases[0].pos);
    fit();
    // The routine asks for the surface once, gets null and returns before the lock, leaving
    // coordinates and colours alone.
    EXPECT_EQ(aux_returns.size(), 1u);
    EXPECT_EQ(log.count(gva::EngGeometryLock), 0u);
    EXPECT_EQ(uv_of(1).u, 0.9f);
    EXPECT_EQ(load32(kColoursVa), 0x01020304u);
}

TEST_F(Jumbo, EqualValuesAndNaNsNeverReplaceABound) {
    // min v meets +0 then -0, max u meets -0 then +0: the first stays; a NaN u or v changes nothing.
    put_geometry({material("JUMBO1")}, {{{0, 1, 2, 0}}, {{3, 1, 2, 0}}},
                 {{-0.0f, 0.0f}, {0.0f, -0.0f}, {kNaN, 0.5f}, {0.25f, kNaN}}, upright(4, 3));
    // The list order is 0, 1, 2, 3, so each zero is met in the order given above. The staging
    // slots are read because they hold the bounds as the loop left them.
    fit();
    const GuestVa bp = frame_at_unlock;
    EXPECT_EQ(bits(guest_load<float>(bp - 296)), bits(-0.0f));  // min u: -0 first, then +0 equal
    EXPECT_EQ(bits(guest_load<float>(bp - 300)), bits(0.25f));
    EXPECT_EQ(bits(guest_load<float>(bp - 304)), bits(0.0f));   // min v: +0 first, then -0 equal
    EXPECT_EQ(bits(guest_load<float>(bp - 308)), bits(0.5f));
}

// ---------------------------------------------------------------------------------------
// The resume entries: a frame as the routine's loops leave it, built from an uninterrupted run.

class JumboResume : public Jumbo {
protected:
    // Makes the uninterrupted run and keeps three things from it: the frame after the remap loop,
    // the coordinates at that moment, and the final coordinates and colours.
    void SetUp() override {
        Jumbo::SetUp();
        const FitCase& c = kFitCases[4];  // inside the range: the bounds loop is all that changes the bounds
        uv = c.uv;
        pos = c.pos;
        put_geometry({material("JUMBO3")}, kQuadTris, uv, pos);
        // The frame right after the remap loop, and the remapped coordinates.
        fakes.push_back(std::make_unique<ScopedFake>(gva::GetAuxSurface, [this] {
            aux_returns.push_back(load32(cpu.esp));
            // 0x150422 is the return address of the first surface call after the remap loop. The
            // empty check keeps the first capture, since resumed runs pass through here too and
            // must not replace it.
            if (load32(cpu.esp) == 0x150422 && captured.empty()) {
                for (uint32_t b = 0; b < kFrameBytes; ++b) captured.push_back(load8(cpu.ebp - 364 + b));
                for (uint32_t v = 0; v < 4; ++v) remapped.push_back(uv_of(v));
            }
            answer_eax(aux);
            ret();
        }));
        fit(c.zoom_u, c.zoom_v);
        for (uint32_t v = 0; v < 4; ++v) final_uv.push_back(uv_of(v));
        for (uint32_t v = 0; v < 4; ++v) final_colours.push_back(load32(kColoursVa + 4 * v));
        ASSERT_EQ(captured.size(), kFrameBytes);
        bp = frame_at_unlock;
        ASSERT_EQ(bp, kSceneStackTop - 24);
    }

    // The geometry's coordinates: the listed vertices before `remapped_up_to` remapped, the rest
    // as they were; colours as they were.
    void reset_geometry(uint32_t remapped_up_to = 0) {
        for (uint32_t v = 0; v < 4; ++v) {
            // Mixing the two states gives the coordinates as an interrupted remap loop leaves
            // them: with 2, vertices 0 and 1 are done and 2 and 3 are still original.
            const UV p = v < remapped_up_to ? remapped[v] : uv[v];
            guest_store<float>(kTexCoords + 8 * v, p.u);
            guest_store<float>(kTexCoords + 8 * v + 4, p.v);
            store32(kColoursVa + 4 * v, 0x01020304 + v);
        }
    }
    // The captured frame at the same place, as a direct call would have built it.
    void build_frame() {
        cpu.esp = kSceneStackTop;
        // Arguments, return address and saved ebp are pushed afresh; only the 364 bytes of locals
        // are replayed from the capture.
        guest::push_args({kGeometry, bits(kFitCases[4].zoom_u), bits(kFitCases[4].zoom_v), kColourArg});
        push32(kTestReturn);
        // A made-up ebp for the caller. enter() expects it back, which shows that the resumed code
        // unwinds the frame itself.
        push32(0xEBEB0000);
        ASSERT_EQ(cpu.esp, bp);
        // These locals date from after the remap loop, so a test entering earlier must then put
        // back the bounds and the counter for its own point of entry.
        for (uint32_t b = 0; b < 364; ++b) store8(bp - 364 + b, captured[b]);
        set_ebp(bp);
        cpu.esp = bp - 364;
    }
    // The running bounds over the first k listed vertices.
    void put_bounds_over(uint32_t k) {
        // Zero vertices leaves the +-1000 starting values, the state before the first pass of the
        // bounds loop.
        float b[4] = {1000, -1000, 1000, -1000};
        for (uint32_t v = 0; v < k; ++v) {
            if (uv[v].u < b[0]) b[0] = uv[v].u;
            if (uv[v].u > b[1]) b[1] = uv[v].u;
            if (uv[v].v < b[2]) b[2] = uv[v].v;
            if (uv[v].v > b[3]) b[3] = uv[v].v;
        }
        guest_store<float>(bp - 164, b[0]);
        guest_store<float>(bp - 28, b[1]);
        guest_store<float>(bp - 12, b[2]);
        guest_store<float>(bp - 160, b[3]);
    }
    // The loops share this counter, so it must be set to suit the loop being entered.
    void set_i(int32_t i) { store32(bp - 24, static_cast<uint32_t>(i)); }
    // Runs an entry and checks that it ends as the routine: the caller's frame back, the stack
    // above the return address, eax from the unlock, the x87 stack as it was.
    void enter(GuestVa entry) {
        const uint32_t top = cpu.x87_top;
        unlock_returns.clear();
        dispatch_lookup(entry)();
        // bp + 8 skips the saved ebp and the return address; the four arguments stay for the
        // caller to remove.
        EXPECT_EQ(cpu.esp, bp + 8);
        EXPECT_EQ(cpu.ebp, 0xEBEB0000u);
        EXPECT_EQ(cpu.eax, kUnlockAnswer);
        EXPECT_EQ(cpu.x87_top, top);
        EXPECT_EQ(unlock_returns, (std::vector<GuestVa>{0x150A63}));
    }
    void expect_as_uninterrupted() {
        for (uint32_t v = 0; v < 4; ++v) {
            EXPECT_EQ(bits(uv_of(v).u), bits(final_uv[v].u)) << v;
            EXPECT_EQ(bits(uv_of(v).v), bits(final_uv[v].v)) << v;
            EXPECT_EQ(load32(kColoursVa + 4 * v), final_colours[v]) << v;
        }
    }

    std::vector<UV> uv, remapped, final_uv;
    std::vector<XYZ> pos;
    std::vector<uint32_t> final_colours;
    std::vector<uint8_t> captured;
    GuestVa bp = 0;
};

TEST_F(JumboResume, BoundsStep) {
    for (const int32_t i : {-1, 0, 2, 3, 9}) {
        SCOPED_TRACE(i);
        reset_geometry();
        build_frame();
        // The step adds 1 to i before comparing it with the count, so vertices 0 to i must already
        // be in the bounds: none for -1, three for 2. For 3 and 9 the loop ends at once and the
        // bounds must be complete.
        put_bounds_over(i >= 3 ? 4 : static_cast<uint32_t>(i + 1));
        set_i(i);
        aux_returns.clear();
        enter(gva::FitJumboBoundsStep);
        expect_as_uninterrupted();
        // The call before the lock is missing because the entry lies beyond it.
        EXPECT_EQ(aux_returns, (std::vector<GuestVa>{0x150422, 0x150430, 0x1508C3, 0x1508D1}));
        EXPECT_EQ(load32(bp - 24 - 0), 4u);  // the last loop's counter ends at n
    }
}

TEST_F(JumboResume, BoundsStepAtTheEndKeepsTheBoundsAsTheyAre) {
    reset_geometry();
    build_frame();
    put_bounds_over(2);  // bounds of two vertices only: the remaining two are never met
    // The step makes i 6, past the count of 4, so the loop ends without looking at vertices 2 and
    // 3.
    set_i(5);
    enter(gva::FitJumboBoundsStep);
    EXPECT_EQ(guest_load<float>(bp - 212), uv[0].u);  // U0 = min u of the first two
    EXPECT_EQ(guest_load<float>(bp - 220), uv[1].u);
}

TEST_F(JumboResume, MinVJoins) {
    // At vertex k: u's bounds already include it, v's not yet; the candidate is the smaller v.
    for (uint32_t k = 0; k < 4; ++k) {
        // The three entries differ in where they expect the candidate: edx, the staging slot at bp
        // - 304, or eax.
        for (const GuestVa entry : {gva::FitJumboMinVFromEdx, gva::FitJumboMinVJoin, gva::FitJumboMinVFromEax}) {
            SCOPED_TRACE(std::to_string(k) + " " + std::to_string(entry));
            reset_geometry();
            build_frame();
            put_bounds_over(k);
            // v's bounds are saved as they stood before vertex k, u's are then advanced to include
            // k, and v's are put back. For k = 0 the old min v is 1000, so the candidate is the
            // vertex's own v.
            const float min_v = guest_load<float>(bp - 12), max_v = guest_load<float>(bp - 160);
            put_bounds_over(k + 1);
            guest_store<float>(bp - 160, max_v);
            const float candidate = uv[k].v < min_v ? uv[k].v : min_v;
            guest_store<float>(bp - 12, min_v);
            // The two places an entry should not read get filler values, so taking the candidate
            // from the wrong one would upset the final coordinates.
            store32(bp - 304, entry == gva::FitJumboMinVJoin ? bits(candidate) : 0x7F7F7F7F);
            cpu.edx = entry == gva::FitJumboMinVFromEdx ? bits(candidate) : 0x11111111;
            cpu.eax = entry == gva::FitJumboMinVFromEax ? bits(candidate) : 0x22222222;
            // The current vertex number, from which the code after the join finds the coordinates
            // for the max v comparison.
            store16(bp - 152, static_cast<uint16_t>(k));
            set_i(static_cast<int32_t>(k));
            enter(entry);
            expect_as_uninterrupted();
        }
    }
}

TEST_F(JumboResume, AJoinTakesTheStagedValueAsItIs) {
    reset_geometry();
    build_frame();
    put_bounds_over(4);
    store32(bp - 304, bits(0.05f));  // lower than any v
    store16(bp - 152, 3);
    set_i(3);
    enter(gva::FitJumboMinVJoin);
    // The join stores the candidate without comparing it again. This is the telling check: the
    // true minimum of about 0.0997 would also clamp V0 to 0.15.
    EXPECT_EQ(guest_load<float>(bp - 12), 0.05f);
    EXPECT_EQ(guest_load<float>(bp - 192), 0.15f);  // V0 clamped from the staged minimum
}

TEST_F(JumboResume, RemapEntries) {
    const struct {
        const char* what;
        GuestVa entry;
        uint32_t remapped_before;
        // The step entry moves on to i + 1, while the body entry works on i itself. Thus step with
        // i = 1 and body with i = 2 both continue at vertex 2, with two vertices already remapped.
        int32_t i;
    } cases[] = {{"step at the end", gva::FitJumboRemapStep, 4, 3},
                 {"step past the end", gva::FitJumboRemapStep, 4, 7},
                 {"step from the start", gva::FitJumboRemapStep, 0, -1},
                 {"step in the middle", gva::FitJumboRemapStep, 2, 1},
                 {"body in the middle", gva::FitJumboRemapBody, 2, 2},
                 {"body at the last", gva::FitJumboRemapBody, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The number of remapped vertices must agree with the entry and i; otherwise a vertex
        // would be remapped twice or skipped.
        reset_geometry(c.remapped_before);
        build_frame();
        set_i(c.i);
        enter(c.entry);
        expect_as_uninterrupted();
    }
}

TEST_F(JumboResume, TheRemapBodyDoesNotCompareWithTheCount) {
    // Slot n names vertex 5 (outside the list): the body remaps it once, then the step ends the loop.
    guest_store<float>(kTexCoords + 8 * 5, 0.4f);
    guest_store<float>(kTexCoords + 8 * 5 + 4, 0.6f);
    store32(kColoursVa + 20, 0x55);
    // Rewrites vertices 0 to 3 only, so the values just given to vertex 5 survive.
    reset_geometry(4);
    build_frame();
    // The list holds 16-bit indices from bp - 104, and slot 4 is the first one past the four
    // listed vertices.
    store16(bp - 104 + 2 * 4, 5);
    set_i(4);
    enter(gva::FitJumboRemapBody);
    expect_as_uninterrupted();
    // Scale and offset of the remap, read from the frame: su and ou for u, sv and ov for v.
    const double su = guest_load<float>(bp - 204), ou = guest_load<float>(bp - 196), sv = guest_load<float>(bp - 200),
                 ov = guest_load<float>(bp - 216);
    // One remap and nothing more: the crop, zoom, texel and colour loops go by the count of 4 and
    // do not reach vertex 5.
    EXPECT_EQ(uv_of(5).u, static_cast<float>(su * 0.4f + ou));
    EXPECT_EQ(uv_of(5).v, static_cast<float>(sv * 0.6f + ov));
    EXPECT_EQ(load32(kColoursVa + 20), 0x55u);
}

}  // namespace
