// The texture pack: the folder scan, the texture key against zlib, DDS loading and its
// refusals, replacements drawn in place of decoded textures, the switches and the miss pause.
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "host/render/d3d11_textures.h"
#include "host/render/texpack.h"
#include "tests/support/child_process.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/switches.h"
#include "tests/render/gl_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

namespace {

namespace fs = std::filesystem;
// Builds texture packs in a temporary folder and checks which files are indexed, which DDS files
// load and when a replacement is drawn. The path under test runs from a guest texture through its
// decoded texels to a 64-bit key, then to the index entry with that key and the file it names.
// Index, miss counts and clock are shared by the whole process, so SetUp and TearDown reset them,
// and a test that changes the pack or the switch calls texpack_reset before asking again. Scans
// over looping links run in a child process.
constexpr uint32_t kTexture = 0x00400000;

// A DDS file: the 128-byte header (and the DX10 extension when `dx10_format`), then `data`.
struct Dds {
    uint32_t width = 8, height = 8, mips = 1, caps2 = 0;
    // A nonzero dx10_format takes precedence over this code in bytes().
    const char* fourcc = nullptr;  // else 32-bit B8G8R8A8
    uint32_t dx10_format = 0, dx10_dimension = 3, dx10_misc = 0, dx10_array = 1;
    std::vector<uint8_t> bytes(const std::vector<uint8_t>& data) const {
        std::vector<uint8_t> h(128, 0);
        // Stores a little-endian word and grows the header when needed: the five DX10 words at 128
        // to 144 take it from 128 to 148 bytes.
        auto put = [&](size_t at, uint32_t v) {
            if (h.size() < at + 4) h.resize(at + 4);
            for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        std::memcpy(h.data(), "DDS ", 4);
        // Offsets count from the start of the file, so they include the four magic bytes. The size
        // field leaves those out: 128 - 4 = 124.
        put(4, 124);
        put(12, height);
        put(16, width);
        put(28, mips);
        put(76, 32);
        if (fourcc || dx10_format) {
            put(80, 0x4);
            std::memcpy(h.data() + 84, dx10_format ? "DX10" : fourcc, 4);
        } else {
            // Without a four-character code the format is given by bit count and channel masks.
            // Blue is the lowest byte, which matches the words texels() writes.
            put(80, 0x41);
            put(88, 32);
            put(92, 0xFF0000);
            put(96, 0xFF00);
            put(100, 0xFF);
            put(104, 0xFF000000u);
        }
        put(112, caps2);
        if (dx10_format) {
            put(128, dx10_format);
            put(132, dx10_dimension);
            put(136, dx10_misc);
            put(140, dx10_array);
            put(144, 0);
        }
        h.insert(h.end(), data.begin(), data.end());
        return h;
    }
};

class TexturePackTest : public GlBackendTest {
protected:
    // Switches and user folders are set before the base class starts, so a pack named in the
    // caller's environment cannot get in. The final reset drops an index left by an earlier test.
    void SetUp() override {
        root_ = folder_.path();
        for (const char* v : {"ZUZAZE_TEXPACK", "ZUZAZE_TEXPACK_DIAG"}) switch_unset(v);
        user_folders_point_at((root_ / "appdata").string());
        GlBackendTest::SetUp();
        texpack_reset();
    }
    // The backend goes down first; then the real clock returns, since a fake one would stay in
    // force for later tests.
    void TearDown() override {
        GlBackendTest::TearDown();
        texpack_set_clock(nullptr);
        user_folders_configure({});
        switch_unset("ZUZAZE_TEXPACK");
    }
    fs::path appdata_pack() const { return root_ / "appdata" / "TalveroCup" / "texture_pack"; }
    static void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so the file is closed, and its bytes written out, when the
        // statement ends.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Returns null when the key is not in the index.
    static const TexturePackEntry* find(uint64_t key) {
        uint32_t n = 0;
        const TexturePackEntry* e = texpack_entries(&n);
        for (uint32_t i = 0; i < n; ++i)
            if (e[i].key == key) return &e[i];
        return nullptr;
    }
    static std::vector<uint8_t> texels(uint32_t count, uint32_t argb) {
        std::vector<uint8_t> out(size_t{count} * 4);
        for (uint32_t i = 0; i < count; ++i) std::memcpy(&out[4 * i], &argb, 4);
        return out;
    }
    const TempFolder folder_{"texpack_"};
    fs::path root_;
};

TEST_F(TexturePackTest, TheScanKeysFilesByNameAndCategoriesByFirstFolder) {
    const fs::path pack = appdata_pack();
    const std::vector<uint8_t> any = {0};
    // The digits are lower case here and the extension is upper case two files further down; both
    // must be accepted.
    write(pack / "teams" / "0123456789abcdef_crowd.dds", any);
    write(pack / "teams" / "0123456789abcdee.dds", any);  // 20 characters
    write(pack / "Stadiums" / "night" / "00000000000000A1_pitch.DDS", any);
    write(pack / "00000000000000A2_loose.dds", any);
    write(pack / "misc" / "00000000000000A3_misc.dds", any);
    write(pack / "teams" / "00000000000000A4_notdds.png", any);
    write(pack / ".hidden" / "00000000000000A5_hidden.dds", any);
    write(pack / "0000000000000XA6_nothex.dds", any);
    fs::path deep = pack / "crowd";
    // "crowd" is depth 1 and the loop adds seven folders, which gives depth 8, the last one
    // scanned.
    for (int depth = 2; depth <= 8; ++depth) deep /= "d";
    write(deep / "00000000000000B8_deepest.dds", any);      // in a folder of depth 8
    write(deep / "d" / "00000000000000B9_toodeep.dds", any);  // depth 9
    fs::path longer = pack / "images";  // a path past 259 bytes is kept whole, as any the system takes
    while (longer.string().size() < 250) longer /= std::string(60, 'f');  // within the depth
    write(longer / "00000000000000C1_long_path.dds", any);
    // Nothing has called texpack_init since the reset, so this question has to trigger the scan
    // itself.
    EXPECT_EQ(texpack_available(), 1);

    struct Want {
        uint64_t key;
        int category;  // -1: not in the index
    };
    // The first folder decides, in either letter case: crowd is 0, images 1, stadiums 3, teams 4.
    // Loose files and unknown folders such as misc get 5.
    const Want wants[] = {{0x0123456789ABCDEFull, 4}, {0x0123456789ABCDEEull, -1}, {0xA1, 3}, {0xA2, 5}, {0xA3, 5},
                          {0xA4, -1}, {0xA5, -1}, {0xB8, 0}, {0xB9, -1}, {0xC1, 1}};
    for (const Want& w : wants) {
        SCOPED_TRACE(testing::Message() << std::hex << w.key);
        const TexturePackEntry* e = find(w.key);
        if (w.category < 0) {
            EXPECT_EQ(e, nullptr);
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->category, w.category);
        }
    }
    EXPECT_EQ(find(0xA2)->path, (pack / "00000000000000A2_loose.dds").string());
    EXPECT_EQ(find(0xC1)->path, (longer / "00000000000000C1_long_path.dds").string());
}

TEST_F(TexturePackTest, TheFirstPackFoundKeepsASharedKeyAndAnEmptySwitchActsAsUnset) {
    write(appdata_pack() / "teams" / "00000000000000D1_first.dds", {0});
    write(root_ / "other" / "crowd" / "00000000000000D1_second.dds", {0});
    switch_set("ZUZAZE_TEXPACK", "");
    texpack_init();
    // Both files carry key D1. The second scan must leave the entry alone, so category 4 and the
    // "first" path survive.
    texpack_scan_folder((root_ / "other").string(), 0, 5);  // the pack beside the program comes second
    ASSERT_NE(find(0xD1), nullptr);
    EXPECT_EQ(find(0xD1)->category, 4);
    EXPECT_NE(std::string(find(0xD1)->path).find("first"), std::string::npos);

    // The index is dropped before the switch changes; otherwise the entry from the first scan
    // would still hold D1.
    texpack_reset();
    // With the switch set, the other folder supplies D1, so its category turns from teams (4) to
    // crowd (0).
    switch_set("ZUZAZE_TEXPACK", (root_ / "other").c_str());
    texpack_init();
    ASSERT_NE(find(0xD1), nullptr);
    EXPECT_EQ(find(0xD1)->category, 0);
    EXPECT_EQ(texpack_available(), 1);
}

// The scan runs in a child, so a walk that does not end fails by the child's timeout instead of
// holding the suite: it prints the index it built.
std::string g_scanned_pack;
void scan_and_print_index() {
    // The child may start with an index taken over from the parent, so it is emptied first.
    texpack_reset();
    if (g_scanned_pack.empty()) {
        texpack_init();
    } else {
        texpack_scan_folder(g_scanned_pack, 0, 5);
    }
    uint32_t n = 0;
    const TexturePackEntry* e = texpack_entries(&n);
    for (uint32_t i = 0; i < n; ++i)
        std::printf("%llX %u %s\n", static_cast<unsigned long long>(e[i].key), e[i].category, e[i].path.c_str());
    // This last line tells an empty index from a child that stopped before it had printed
    // everything.
    std::printf("end of index\n");
}

// Links in any layout end the scan at once, each file indexed once: links to the pack folder
// itself, one to the folder above it and one to "/". A category folder that is a link to
// another disk is scanned under its own name, and a pack folder that is a link is scanned too.
TEST_F(TexturePackTest, LinksNeverHoldTheScanAndLinkedPackFoldersAreStillFound) {
    const fs::path disk = root_ / "disk";
    write(disk / "pack" / "teams" / "00000000000000A1_kit.dds", {0});
    write(disk / "pack" / "00000000000000A2_loose.dds", {0});
    write(disk / "crowd_elsewhere" / "deeper" / "00000000000000B1_fans.dds", {0});
    const fs::path pack = disk / "pack";
    ASSERT_TRUE(place_link(disk / "crowd_elsewhere", pack / "crowd"));
    // Six links back to the same folder multiply at each level: followed blindly down to depth 8
    // they would give 6^8 = 1679616 paths at the last level alone.
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) ASSERT_TRUE(place_link(".", pack / name));
    // Through this link the fans file can also be reached as up/crowd_elsewhere, yet it must
    // appear once, under crowd.
    ASSERT_TRUE(place_link("..", pack / "up"));
    ASSERT_TRUE(place_link("/", pack / "top"));

    g_scanned_pack = pack.string();
    const ChildResult scan = run_in_child(scan_and_print_index, 15);
    EXPECT_TRUE(scan.exited(0)) << scan.output;
    // The comparison is exact, so it fixes the order as well: the loose file comes before those in
    // subfolders, and crowd before teams. No path may run through one of the looping links.
    EXPECT_EQ(scan.output, "A2 5 " + pack.string() + "/00000000000000A2_loose.dds\n" +
                               "B1 0 " + pack.string() + "/crowd/deeper/00000000000000B1_fans.dds\n" +
                               "A1 4 " + pack.string() + "/teams/00000000000000A1_kit.dds\nend of index\n");

    fs::create_directories(appdata_pack().parent_path());
    // The pack folder itself must not exist yet, only its parent, because the link takes its
    // place.
    ASSERT_TRUE(place_link(pack, appdata_pack()));
    g_scanned_pack.clear();
    const ChildResult start = run_in_child(scan_and_print_index, 15);
    EXPECT_TRUE(start.exited(0)) << start.output;
    // The indexed path keeps the name of the link and not that of the folder it leads to.
    EXPECT_NE(start.output.find("A1 4 " + appdata_pack().string() + "/teams/00000000000000A1_kit.dds\n"), std::string::npos)
        << start.output;
    EXPECT_NE(start.output.find("B1 0 " + appdata_pack().string() + "/crowd/deeper/"), std::string::npos) << start.output;
}

TEST_F(TexturePackTest, AnEmptyOrMissingPackIsNotAvailable) {
    EXPECT_EQ(texpack_available(), 0);
    texpack_reset();
    fs::create_directories(appdata_pack());
    EXPECT_EQ(texpack_available(), 0);
}

TEST_F(TexturePackTest, TheKeyIsZlibsCrc32AndAdler32OverSizeAndTexels) {
    const uint32_t zero = 0;
    // The bytes are 1, 0, 0, 0, 1 and seven zeros. Adler's low sum is 1 + 1 + 1 = 3 and its high
    // sum 2 * 4 + 3 * 8 = 32, hence 0x00200003 in the lower half; the CRC fills the upper half.
    EXPECT_EQ(texpack_hash(1, 1, &zero), 0x2CDA8A9E00200003ull);
    std::mt19937 rng(7);
    // The inputs are 12008 to 16392 bytes long, beyond the 5552 after which Adler sums in 32 bits
    // have to be reduced, so a reduction left out would show.
    for (auto [w, h] : {std::pair{64u, 64u}, std::pair{100u, 37u}, std::pair{1u, 3000u}}) {
        std::vector<uint32_t> t(size_t{w} * h);
        for (uint32_t& v : t) v = rng();
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &w, 4);
        std::memcpy(bytes.data() + 4, &h, 4);
        bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(t.data()), reinterpret_cast<uint8_t*>(t.data() + t.size()));
        // Held in 64 bits, so that the shift by 32 below keeps the CRC.
        const uint64_t crc = crc32(0, bytes.data(), static_cast<uInt>(bytes.size()));
        const uint64_t adler = adler32(1, bytes.data(), static_cast<uInt>(bytes.size()));
        EXPECT_EQ(texpack_hash(w, h, t.data()), crc << 32 | adler);
    }
}

TEST_F(TexturePackTest, DdsFilesOfKindsTheBackEndCannotTakeAreRefused) {
    gpu_on();
    d3d11_device_init();
    struct Case {
        const char* name;
        Dds dds;
        size_t data_bytes;
        bool loads;
    };
    Dds cube, volume, dxt1_small, mips16, bc7, other, dxt5_mips, bgra, dxt1_short;
    cube.caps2 = 0x200;
    volume.caps2 = 0x200000;
    dxt1_small.fourcc = "DXT1";
    // Eight bytes would hold one DXT1 block, so it is the size below 4 x 4 that gets this file
    // refused.
    dxt1_small.width = dxt1_small.height = 2;
    // 16384 is 2^14, which gives 15 levels down to 1 x 1; a sixteenth cannot exist.
    mips16.width = mips16.height = 16384;
    mips16.mips = 16;
    bc7.dx10_format = 98;
    bc7.width = bc7.height = 4;
    other.fourcc = "ATI2";
    dxt5_mips.fourcc = "DXT5";
    dxt5_mips.mips = 4;  // 8x8, 4x4, 2x2, 1x1: four blocks of 16 bytes
    dxt1_short.fourcc = "DXT1";
    // Sizes are exact where a load is expected: 8 x 8 at four bytes is 256, and DXT5 with mips is
    // 64 + 16 + 16 + 16 = 112. DXT1 needs four blocks of 8 bytes, so 31 is one short.
    const Case cases[] = {
        {"cube map", cube, 256, false},
        {"volume", volume, 256, false},
        {"2 x 2 DXT1", dxt1_small, 8, false},
        {"16 mip levels", mips16, 64, false},
        {"DX10 BC7", bc7, 16, true},
        {"four-character code ATI2", other, 256, false},
        {"DXT5 with its mips", dxt5_mips, 4 * 16 + 16 + 16 + 16, true},
        {"B8G8R8A8", bgra, 256, true},
        {"DXT1 one byte short", dxt1_short, 4 * 8 - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = root_ / "file.dds";
        write(p, c.dds.bytes(std::vector<uint8_t>(c.data_bytes, 0x5A)));
        gfx::Texture2D* tex = nullptr;
        gfx::View* srv = nullptr;
        EXPECT_EQ(texpack_load_dds(p.c_str(), &tex, &srv), c.loads ? 1 : 0);
        EXPECT_EQ(tex != nullptr, c.loads);
        EXPECT_EQ(srv != nullptr, c.loads);
        // A refused file leaves both pointers null, and they are released all the same.
        gfx::release(srv);
        gfx::release(tex);
    }
    gfx::Texture2D* tex = nullptr;
    gfx::View* srv = nullptr;
    EXPECT_EQ(texpack_load_dds((root_ / "missing.dds").c_str(), &tex, &srv), 0);
    // 100 bytes end inside the 128-byte header.
    write(root_ / "short.dds", std::vector<uint8_t>(100, 0));
    EXPECT_EQ(texpack_load_dds((root_ / "short.dds").c_str(), &tex, &srv), 0);
    // A pipe under a replacement's name would hold the drawing until a writer came.
    const std::string pipe = (root_ / "pipe.dds").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // -1 is neither result of the loader, so the 0 expected below proves that the call returned.
    int loaded = -1;
    EXPECT_TRUE(ends_without_waiting_on(pipe, [&] { loaded = texpack_load_dds(pipe.c_str(), &tex, &srv); }))
        << "the replacement's load waited on the pipe " << pipe;
    EXPECT_EQ(loaded, 0);
}

// Every header and size a reader may meet: each is refused or accepted without reading past
// the bytes (under the sanitizers), and accepted ones fit the bytes they were given.
TEST_F(TexturePackTest, RandomDdsHeadersAndSizesAreReadSafely) {
    std::mt19937 rng(11);
    const Dds bases[] = {Dds{}, Dds{8, 8, 1, 0, "DXT1"}, Dds{4, 4, 1, 0, nullptr, 98}};
    uint32_t accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> bytes = bases[round % 3].bytes(std::vector<uint8_t>(rng() % 600, 0));
        // Up to five bytes change within the first 160, which covers the header and its DX10
        // extension (148 bytes). The vector still has at least 128 bytes here, so the modulus is
        // not zero.
        for (int flips = rng() % 6; flips > 0; --flips) bytes[rng() % std::min<size_t>(bytes.size(), 160)] = static_cast<uint8_t>(rng());
        // The cut can fall anywhere, down to an empty file.
        bytes.resize(rng() % (bytes.size() + 1));
        // A heap block of exactly the file's size lets the sanitizer catch a read one byte past
        // the end, which spare capacity in the vector would hide.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        DdsLayout l{};
        if (texpack_parse_dds(exact.get(), bytes.size(), &l)) {
            ++accepted;
            EXPECT_LE(l.data_start + l.data_bytes, bytes.size());
        }
    }
    // Keeps the test from passing with a parser that refuses everything.
    EXPECT_GT(accepted, 0u);
}

TEST_F(TexturePackTest, AReplacementIsDrawnInPlaceOfTheDecodedTextureWhileItsSwitchesAreOn) {
    // The guest texture: 8 x 8 swizzled, one colour; the pack's file: 8 x 8 of another.
    for (uint32_t i = 0; i < 64; ++i) store32(kTexture + 4 * i, 0xFF102030u);
    const std::vector<uint32_t> decoded(64, 0xFF102030u);
    const uint64_t key = texpack_hash(8, 8, decoded.data());
    char name[64];
    std::snprintf(name, sizeof name, "%016llX_ball.dds", static_cast<unsigned long long>(key));
    write(appdata_pack() / "teams" / name, Dds{}.bytes(texels(64, 0xFFC08040u)));
    const TextureStageDesc d{kTexture, 8, 8, 0, 6, 1, 1, 1, 0x01010000u, 0};

    struct Case {
        const char* name;
        const char* ini;
        int hires;
        bool replaced;
    };
    // Only the value 0 turns a category off, and only for its own files: teams=-1 and crowd=0 both
    // leave this replacement on.
    const Case cases[] = {{"switches on", "", 1, true},
                          {"category off", "[textures]\nteams=0\n", 1, false},
                          {"category on unless 0", "[textures]\nteams=-1\n", 1, true},
                          {"other category off", "[textures]\ncrowd=0\n", 1, true},
                          {"hi-res off", "", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3d11_backend_reset();
        const std::string ini = c.ini;
        // Written between the reset and the start, so the backend comes up with this case's
        // settings.
        write(root_ / "appdata" / "TalveroCup" / "settings.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
        gpu_on();
        d3d11_device_init();
        d3d11_set_hires_textures(c.hires);
        // The setter only records the value; it has to be applied before the lookup.
        d3d11_apply_pending();
        const TextureCacheEntry* e = tex_lookup(d);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->replacement, c.replaced);
        // One lookup and one hit per case, so the count must also start from 0 after each reset.
        EXPECT_EQ(texpack_category_hits(4), c.replaced ? 1u : 0u);

        // Drawn: texel coordinates equal to pixel coordinates.
        const RenderTargetState t = target(8, 8);
        const RenderRasterState r = raster();
        std::vector<BatchVertex> v = quad(0, 0, 8, 8, 0.5f, 0xFFFFFFFFu);
        // The picture then maps one texel to one pixel, and (3, 3) shows the texture's own colour.
        for (BatchVertex& x : v) x.s = x.x, x.t = x.y;
        draw_batch(t, r, v, &d);
        rt_readback_all();
        EXPECT_EQ(word(3, 3, 8), c.replaced ? 0xFFC08040u : 0xFF102030u);
    }
}

TEST_F(TexturePackTest, AMalformedReplacementFallsBackToTheDecodedTextureWithoutAMiss) {
    for (uint32_t i = 0; i < 64; ++i) store32(kTexture + 4 * i, 0xFF405060u);
    const std::vector<uint32_t> decoded(64, 0xFF405060u);
    char name[64];
    std::snprintf(name, sizeof name, "%016llX_bad.dds", static_cast<unsigned long long>(texpack_hash(8, 8, decoded.data())));
    std::vector<uint8_t> bad = Dds{}.bytes(texels(64, 0));
    bad.resize(bad.size() - 1);  // one byte short
    write(appdata_pack() / name, bad);
    gpu_on();
    d3d11_device_init();
    const TextureStageDesc d{kTexture, 8, 8, 0, 6, 1, 1, 1, 0x01010000u, 0};
    const TextureCacheEntry* e = tex_lookup(d);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->replacement);
    EXPECT_EQ(texpack_category_hits(5), 0u);
    // Found in the index, so never a miss: every re-decode looks it up again.
    for (uint32_t i = 0; i < 10; ++i) {
        store32(kTexture, 0xFF405060u + ((i + 1) & 1));  // the other content misses, five times
        tex_lookup(d);
    }
    // One lookup before the loop and ten inside it.
    EXPECT_EQ(texpack_lookups(), 11u);
}

// Milliseconds. The clock is passed as a plain function, so the time it returns has to be a
// global.
uint64_t g_now = 0;
uint64_t fake_now() { return g_now; }

TEST_F(TexturePackTest, ATextureThatMissesEightTimesWithinThreeSecondsIsNotLookedUpForTenSeconds) {
    // A file with some other key is enough: an empty pack would not be available, and nothing
    // would be looked up.
    write(appdata_pack() / "00000000000000E1_other.dds", Dds{}.bytes(texels(64, 0)));
    texpack_set_clock(fake_now);
    gpu_on();
    d3d11_device_init();
    const TextureStageDesc d{kTexture, 8, 8, 0, 6, 1, 1, 1, 0x01010000u, 0};
    // The title rewrites the texture before every draw: each lookup decodes it afresh.
    auto draw_changed = [&](uint64_t at) {
        g_now = at;
        // The time goes into the first texel, so no two calls in this test give the same content.
        store32(kTexture, static_cast<uint32_t>(at) + 1);
        ASSERT_NE(tex_lookup(d), nullptr);
    };
    // Misses at 1000, 1300 and so on to 3100: eight within 2100 ms. The pause then lasts until
    // 13100, so the draws at 4000 and 13000 are decoded without a lookup.
    for (uint64_t i = 0; i < 8; ++i) draw_changed(1000 + 300 * i);
    EXPECT_EQ(texpack_lookups(), 8u);
    draw_changed(4000);
    draw_changed(13000);
    EXPECT_EQ(texpack_lookups(), 8u);
    draw_changed(13200);  // ten seconds after the eighth miss
    EXPECT_EQ(texpack_lookups(), 9u);

    // Misses spread wider than three seconds never pause.
    texpack_reset_misses();
    // 3500 ms between misses is more than the window, so all twelve are looked up: 9 + 12 = 21.
    for (uint64_t i = 0; i < 12; ++i) draw_changed(20000 + 3500 * i);
    EXPECT_EQ(texpack_lookups(), 21u);
}

TEST_F(TexturePackTest, LargeLinearTexturesAreNeverLookedUp) {
    write(appdata_pack() / "00000000000000E1_other.dds", Dds{}.bytes(texels(64, 0)));
    gpu_on();
    d3d11_device_init();
    // A linear texture with a pitch of 640 * 4 bytes, where the swizzled ones above give 0.
    const TextureStageDesc d{kTexture, 640, 480, 640 * 4, 30, 3, 3, 1, 0x01010000u, 0};
    const TextureCacheEntry* e = tex_lookup(d);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->replacement);
    // The pack has a file, so a count of 0 means that the size and layout kept the texture out,
    // not an empty index.
    EXPECT_EQ(texpack_lookups(), 0u);
}

}  // namespace
