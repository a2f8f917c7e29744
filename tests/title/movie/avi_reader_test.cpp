// The movie reader streaming movie files through the real loader: records handed out in file
// order across the buffer's wraps, the sound bytes queued, the reads it makes, its free space,
// its reset, and how it ends a damaged or short movie list.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/title/movie/movie_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/files/loader_names.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
constexpr uint32_t kBufferBytes = 0x80000, kMaxRead = 0xF000;
constexpr GuestVa kQueueReadFake = 0x0D5000;  // a title address nothing else uses
constexpr GuestVa kSoundOut = 0x00600000;

// A movie and what the reader must hand out of it.
struct Movie {
    AviFile file;
    uint32_t pictures = 0;
    std::vector<std::string> picture_data;  // by picture number
    std::string sound;                      // the sound bytes of the list, in file order
    uint32_t other_records = 0;             // records without a picture
};

// A record of the movie list as the consumer took it.
struct Taken {
    bool picture;
    uint32_t number, size, junk;
};

class AviReaderTest : public MovieTest {
protected:
    GuestVa file = 0;
    std::vector<uint32_t> queued;      // sizes of the reads started through the reader's table
    std::vector<uint32_t> aux_copies;  // bytes copied out of the auxiliary buffer
    unsigned moves = 0;                // records moved to the front of the buffer
    unsigned refuse_reads = 0;         // read starts to answer with no request
    bool outstanding_seen = false;     // a read started while another was outstanding
    std::vector<Taken> taken;
    std::string sound;
    std::vector<std::unique_ptr<ScopedFake>> watches;

    void SetUp() override {
        MovieTest::SetUp();
        call_guest_thiscall(gva::AviReaderConstruct, kReader);
        // The reader's read starts, passed on to the loader's.
        store32(kReaderFuncs + loader::kFnQueueRead, kQueueReadFake);
        watches.push_back(std::make_unique<ScopedFake>(kQueueReadFake, [this] {
            if (load32(kReaderRequest) != 0) outstanding_seen = true;
            if (refuse_reads > 0) {
                --refuse_reads;
                answer_eax(0);
                ret();
                return;
            }
            queued.push_back(load32(cpu.esp + 8));
            jump(gva::QueueRead);
        }));
        watches.push_back(std::make_unique<ScopedFake>(gva::CrtMemcpy, [this] {
            const GuestVa dst = load32(cpu.esp + 4), src = load32(cpu.esp + 8);
            if (src == load32(kReader + kReaderAux) && src != 0 && load32(cpu.esp + 12) != 0)
                aux_copies.push_back(load32(cpu.esp + 12));
            if (dst == load32(kReader + kReaderBuffer) && dst != 0) ++moves;
            watches.at(1)->previous()();
        }));
    }
    void TearDown() override {
        watches.clear();
        MovieTest::TearDown();
    }

    void start(const Movie& m, uint32_t total, bool has_sound = true, const char* mode = nullptr) {
        movie_ = &m;
        write_movie("m.avi", m.file.bytes);
        file = open_file("m.avi", mode);
        ASSERT_NE(file, 0u);
        ASSERT_EQ(call_guest_thiscall(gva::AviReaderInit, kReader, {kBufferBytes, has_sound ? 1u : 0u}) & 0xFF, 1u);
        call_guest_thiscall(gva::AviReaderStart, kReader, {file, m.file.movie_list_offset});
        call_guest_thiscall(gva::AviReaderSetFrameCount, kReader, {total});
    }
    // One step as the player takes it: the loader pumped, the reader stepped, then up to
    // `pictures` picture records (and the records without one before them) taken and released,
    // and the sound the ring holds read out.
    void step(unsigned pictures) {
        call_guest(gva::RunFileRequests, {});
        call_guest_thiscall(gva::ReadAviChunks, kReader, {file, kMaxRead});
        const GuestVa buffer = load32(kReader + kReaderBuffer);
        unsigned got = 0;
        while (got < pictures) {
            const GuestVa r = call_guest_thiscall(gva::AviReaderNextRecord, kReader);
            if (r == 0) break;
            Taken t{load32(r + kRecordPictureData) != 0, load32(r + kRecordPictureNumber), load32(r + kRecordPictureSize),
                    load32(r + kRecordJunkSize)};
            if (t.picture) {
                ++got;
                EXPECT_GE(load32(r + kRecordPictureData), buffer);
                EXPECT_LE(uint64_t{load32(r + kRecordPictureData)} + t.size, uint64_t{buffer} + kBufferBytes);
                picture_ok.push_back(check_picture(load32(r + kRecordPictureData), t));
            }
            taken.push_back(t);
            call_guest_thiscall(gva::AviReaderReleaseRecord, kReader);
        }
        const uint32_t n = call_guest_thiscall(gva::AviReaderAudioAvailable, kReader);
        if (n != 0) {
            EXPECT_EQ(call_guest_thiscall(gva::AviReaderReadAudio, kReader, {kSoundOut, 0, n}) & 0xFF, 1u);
            sound.append(reinterpret_cast<const char*>(test_guest_window() + kSoundOut), n);
        }
    }
    bool check_picture(GuestVa data, const Taken& t) const {
        if (movie_ == nullptr || t.number >= movie_->picture_data.size()) return false;
        const std::string& want = movie_->picture_data[t.number];
        return t.size == want.size() && std::memcmp(test_guest_window() + data, want.data(), want.size()) == 0;
    }
    // Plays the movie to its end (every picture taken) with a consumer that takes a varying
    // number of pictures per step; false when it did not end within the steps allowed.
    bool play(const Movie& m, std::mt19937& rng, std::vector<double> per_step_weights = {1, 6, 2},
              unsigned max_steps = 20000) {
        movie_ = &m;
        std::discrete_distribution<unsigned> per_step(per_step_weights.begin(), per_step_weights.end());
        for (unsigned s = 0; s < max_steps; ++s) {
            step(per_step(rng));
            if (pictures_taken() == m.pictures && call_guest_thiscall(gva::AviReaderNextRecord, kReader) == 0)
                return true;
        }
        return false;
    }
    unsigned pictures_taken() const {
        unsigned n = 0;
        for (const Taken& t : taken) n += t.picture;
        return n;
    }
    uint32_t queue_length() const {
        uint32_t n = 0;
        for (GuestVa r = load32(kReader + kReaderHead); r != 0 && n <= kRecordCount; r = load32(r + kRecordNext)) ++n;
        return n;
    }

    const Movie* movie_ = nullptr;
    std::vector<bool> picture_ok;
};

// Sound bytes that name their place in the track.
std::string sound_bytes(uint32_t from, uint32_t n) {
    std::string s;
    for (uint32_t i = from; i < from + n; ++i) s += static_cast<char>(i * 13 + (i >> 9));
    return s;
}

// A movie of random picture and sound sizes, interleaved ('rec ' lists of sound and picture) or
// of bare chunks, with JUNK and (bare) an unknown chunk here and there.
Movie random_movie(std::mt19937& rng, uint32_t pictures, bool interleaved, AviFormat f = {}) {
    Movie m;
    std::uniform_int_distribution<uint32_t> picture_size(1, 24000), sound_size(0, 3500), odds(0, 15);
    std::vector<AviElement> list;
    for (uint32_t i = 0; i < pictures; ++i) {
        if (odds(rng) == 0) list.push_back({false, {{"JUNK", std::string(odds(rng) * 37 + 1, '\0')}}});
        if (!interleaved && odds(rng) == 1) {
            list.push_back({false, {{"ix00", std::string(24, 'x')}}});
            ++m.other_records;
        }
        const std::string picture = picture_bytes(i, picture_size(rng));
        const std::string s = sound_bytes(static_cast<uint32_t>(m.sound.size()), sound_size(rng));
        const AviChunk pc{i % 3 == 0 ? "00db" : "00dc", picture}, sc{"01wb", s};
        if (interleaved) {
            AviElement e{true, {}};
            if (!s.empty()) e.chunks.push_back(sc);
            e.chunks.push_back(pc);
            list.push_back(e);
        } else {
            if (!s.empty()) list.push_back({false, {sc}});
            list.push_back({false, {pc}});
            m.other_records += !s.empty();
        }
        m.picture_data.push_back(picture);
        m.sound += s;
    }
    m.other_records += std::count_if(list.begin(), list.end(), [](const AviElement& e) {
        return !e.list && e.chunks[0].fourcc == "JUNK";
    });
    f.length = pictures;
    m.pictures = pictures;
    m.file = avi_file(f, list);
    return m;
}

TEST_F(AviReaderTest, HandsOutEveryRecordOnceInFileOrderAcrossTheBuffersWraps) {
    struct Row {
        const char* what;
        bool interleaved;
        const char* mode;
        unsigned seed;
        std::vector<double> per_step;  // weights of taking 0, 1, 2 ... pictures in a step
    } rows[] = {{"interleaved", true, nullptr, 1, {1, 6, 2}},
                {"bare chunks", false, nullptr, 2, {1, 6, 2}},
                {"direct reads", true, "ru", 3, {1, 6, 2}},
                {"a consumer that catches up with the reads", false, nullptr, 4, {0, 0, 0, 0, 0, 0, 0, 0, 1}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::mt19937 rng(row.seed);
        const Movie m = random_movie(rng, 400, row.interleaved);
        start(m, m.pictures, true, row.mode);
        ASSERT_TRUE(play(m, rng, row.per_step)) << pictures_taken() << " of " << m.pictures << " pictures";
        uint32_t next = 0, others = 0;
        for (const Taken& t : taken) {
            if (t.picture) EXPECT_EQ(t.number, next++);
            else ++others;
        }
        EXPECT_EQ(next, m.pictures);
        EXPECT_EQ(others, m.other_records) << "records without a picture are handed out too";
        EXPECT_EQ(std::count(picture_ok.begin(), picture_ok.end(), false), 0) << "every picture's bytes";
        EXPECT_TRUE(sound == m.sound) << "the sound ring got " << sound.size() << " of " << m.sound.size()
                                      << " bytes, or not in file order";
        EXPECT_GE(moves, 5u) << "the movie wraps the buffer";
        // Reads after the first: whole sectors of at most 0xF000 (the last may be the file's
        // bytes after its last whole sector), one in flight at a time, each accounted once from
        // the auxiliary buffer.
        EXPECT_FALSE(outstanding_seen);
        for (size_t i = 0; i < queued.size(); ++i) {
            if (i + 1 < queued.size()) {
                EXPECT_EQ(queued[i] % 0x800, 0u) << "read " << i;
            }
            EXPECT_LE(queued[i], kMaxRead);
            EXPECT_GT(queued[i], 0u);
        }
        EXPECT_EQ(aux_copies, queued);
        EXPECT_LE(uint64_t{m.file.movie_list_offset} + 0x7E000 - 0x800 + [&] {
            uint64_t sum = 0;
            for (uint32_t n : queued) sum += n;
            return sum;
        }(), m.file.bytes.size()) << "nothing read past the file";
        call_guest_thiscall(gva::AviReaderReset, kReader, {file});
        taken.clear(), sound.clear(), queued.clear(), aux_copies.clear(), picture_ok.clear();
        moves = 0;
    }
}

TEST_F(AviReaderTest, HandsOutTheHeadOnlyOnceItsRecordIsComplete) {
    std::mt19937 rng(5);
    const Movie m = random_movie(rng, 20, true);
    start(m, m.pictures);
    EXPECT_EQ(call_guest_thiscall(gva::AviReaderNextRecord, kReader), 0u) << "the first read is not accounted yet";
    call_guest_thiscall(gva::ReadAviChunks, kReader, {file, kMaxRead});
    const GuestVa head = call_guest_thiscall(gva::AviReaderNextRecord, kReader);
    ASSERT_NE(head, 0u);
    EXPECT_EQ(load32(head + kRecordPictureNumber), 0u);
    EXPECT_EQ(load32(head + kRecordPictureSize), m.picture_data[0].size());
}

TEST_F(AviReaderTest, FreeSpaceStopsShortOfTheRecordsInUse) {
    struct Row {
        uint32_t fill, consume;
        int32_t free;
    } rows[] = {{0x7E000, 0, 0x1800}, {0x10000, 0x20000, 0xF800}, {0x30000, 0x20000, 0x50000}, {0x1F900, 0x20000, -0x100}};
    store32(kReader + kReaderSize, kBufferBytes);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "fill " << row.fill << " consume " << row.consume);
        store32(kReader + kReaderFill, row.fill);
        store32(kReader + kReaderConsume, row.consume);
        EXPECT_EQ(static_cast<int32_t>(call_guest_thiscall(gva::AviReaderFreeSpace, kReader)), row.free);
    }
}

TEST_F(AviReaderTest, ReadAudioCopiesOrZeroFillsAnUnderrun) {
    ASSERT_EQ(call_guest_thiscall(gva::AviReaderInit, kReader, {kBufferBytes, 1}) & 0xFF, 1u);
    const std::string bytes = sound_bytes(0, 100);
    std::memcpy(test_guest_window() + kSoundOut + 0x1000, bytes.data(), bytes.size());
    call_guest_thiscall(gva::ByteRingWrite, kReader + kReaderRing, {kSoundOut + 0x1000, 100});
    EXPECT_EQ(call_guest_thiscall(gva::AviReaderAudioAvailable, kReader), 100u);

    std::memset(test_guest_window() + kSoundOut, 0xEE, 200);
    EXPECT_EQ(call_guest_thiscall(gva::AviReaderReadAudio, kReader, {kSoundOut, 0, 101}) & 0xFF, 0u);
    for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(load8(kSoundOut + i), i < 101 ? 0 : 0xEE) << "byte " << i;
    EXPECT_EQ(load8(kReader + kReaderSoundStarted), 0u);
    EXPECT_EQ(call_guest_thiscall(gva::AviReaderAudioAvailable, kReader), 100u) << "an underrun takes nothing";

    EXPECT_EQ(call_guest_thiscall(gva::AviReaderReadAudio, kReader, {kSoundOut, 0, 60}) & 0xFF, 1u);
    EXPECT_EQ(std::memcmp(test_guest_window() + kSoundOut, bytes.data(), 60), 0);
    EXPECT_EQ(load8(kReader + kReaderSoundStarted), 1u);
    EXPECT_EQ(call_guest_thiscall(gva::AviReaderAudioAvailable, kReader), 40u);
    EXPECT_EQ(call_guest_thiscall(gva::AviReaderReadAudio, kReader, {kSoundOut, 0, 40}) & 0xFF, 1u);
    EXPECT_EQ(call_guest_thiscall(gva::AviReaderAudioAvailable, kReader), 0u);
}

TEST_F(AviReaderTest, ResetFreesTheBuffersAndRecordsAndWaitsForTheReadWithAFileOpen) {
    std::mt19937 rng(6);
    const Movie m = random_movie(rng, 100, true);
    for (uint32_t wait : {1u, 0u}) {
        SCOPED_TRACE(wait ? "with a file" : "without");
        start(m, m.pictures);
        const GuestVa ring = load32(kReader + kReaderRing + kRingData);
        call_guest_thiscall(gva::ReadAviChunks, kReader, {file, kMaxRead});
        const GuestVa request = load32(kReaderRequest);
        ASSERT_NE(request, 0u) << "a read is in flight";
        call_guest_thiscall(gva::AviReaderReset, kReader, {wait ? file : 0u});
        EXPECT_EQ(load32(kReaderRequest) == 0, wait != 0) << "the wait takes the finished read";
        if (wait) {
            EXPECT_NE(load32(request + loader::kReqFlags) & loader::kReqDone, 0u);
        }
        ASSERT_EQ(movie_heap->live.size(), 1u) << "only the ring's storage is left";
        EXPECT_EQ(movie_heap->live.count(ring), 1u);
        for (uint32_t f : {kReaderBuffer, kReaderBufferAlloc, kReaderAux, kReaderAuxAlloc, kReaderFill, kReaderConsume,
                           kReaderSize, kReaderHead, kReaderRecords, kReaderFree})
            EXPECT_EQ(load32(kReader + f), 0u) << "field +0x" << std::hex << f;
        EXPECT_EQ(load32(kReader + kReaderRing + kRingData), ring);
        if (!wait) {
            call_guest_thiscall(gva::AviReaderWaitRead, kReader);
            EXPECT_EQ(load32(kReaderRequest), 0u);
        }
    }
    call_guest_thiscall(gva::AviReaderDestruct, kReader);
    EXPECT_TRUE(movie_heap->live.empty());
}

TEST_F(AviReaderTest, WaitReadEndsOnceAFileOperationHasFailed) {
    std::mt19937 rng(7);
    const Movie m = random_movie(rng, 100, true);
    start(m, m.pictures);
    call_guest_thiscall(gva::ReadAviChunks, kReader, {file, kMaxRead});
    const GuestVa request = load32(kReaderRequest);
    ASSERT_NE(request, 0u) << "a read is queued";
    // An earlier read failed: the loader stops, and the queued read never finishes.
    store32(loader::kLoaderError, 1);
    call_guest_thiscall(gva::AviReaderWaitRead, kReader);
    EXPECT_EQ(load32(kReaderRequest), 0u) << "the read is cancelled and handed back";
    EXPECT_EQ(call_guest(gva::GetQueuedRequestCount, {}), 0u);
    call_guest_thiscall(gva::AviReaderReset, kReader, {file});  // returns as well
}

// The movie list made of elements; picture i's data from picture_bytes.
Movie movie_of(const std::vector<AviElement>& list, uint32_t pictures, AviFormat f = {}) {
    Movie m;
    for (const AviElement& e : list)
        for (const AviChunk& c : e.chunks)
            if (c.fourcc == "00dc") m.picture_data.push_back(c.data);
    m.pictures = pictures;
    f.length = pictures;
    m.file = avi_file(f, list);
    return m;
}

TEST_F(AviReaderTest, EndsTheMovieListAtAChunkOutsideItsRecordOrTheBuffer) {
    struct Row {
        const char* what;
        bool in_list;       // the damage is a chunk inside picture 10's 'rec ' list
        uint32_t declared;  // the size picture 10's first chunk claims
    } rows[] = {
        {"a chunk running past its record", true, 9000},
        {"a chunk of 2^32 - 16 bytes in a list", true, 0xFFFFFFF0u},
        {"a picture larger than the buffer", false, 0x100000},
        {"a picture of 2^32 - 7 bytes", false, 0xFFFFFFF9u},
        {"a picture of 2^32 - 8 bytes", false, 0xFFFFFFF8u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<AviElement> list;
        for (uint32_t i = 0; i < 40; ++i) {
            AviChunk picture{"00dc", picture_bytes(i, 30000 + 97 * i)};
            AviChunk s{"01wb", sound_bytes(i * 100, 100)};
            if (i == 10) (row.in_list ? s : picture).declared = row.declared;
            list.push_back(row.in_list ? AviElement{true, {s, picture}} : AviElement{false, {picture}});
        }
        const Movie m = movie_of(list, 40);
        std::mt19937 rng(8);
        start(m, m.pictures);
        Movie first10 = m;
        first10.pictures = 10;
        EXPECT_TRUE(play(first10, rng, {0, 1}, 400));
        for (int s = 0; s < 50; ++s) step(1);
        EXPECT_EQ(pictures_taken(), 10u) << "nothing after the damage is handed out";
        EXPECT_EQ(load32(kReader + kReaderTotalPictures), 10u) << "the list ends there";
        EXPECT_EQ(std::count(picture_ok.begin(), picture_ok.end(), false), 0);
        const size_t reads = queued.size();
        step(1);
        EXPECT_EQ(queued.size(), reads) << "no more reads";
        call_guest_thiscall(gva::AviReaderReset, kReader, {file});
        taken.clear(), sound.clear(), queued.clear(), aux_copies.clear(), picture_ok.clear();
    }
}

TEST_F(AviReaderTest, StartsNoRecordWhileAllRecordsWait) {
    std::vector<AviElement> list;
    std::string all_sound;
    for (uint32_t i = 0; i < 300; ++i) {
        const std::string s = sound_bytes(static_cast<uint32_t>(all_sound.size()), i % 7 + 1);
        list.push_back({false, {{"01wb", s}}});
        all_sound += s;
    }
    for (uint32_t i = 0; i < 5; ++i) list.push_back({false, {{"00dc", picture_bytes(i, 5000)}}});
    const Movie m = movie_of(list, 5);
    start(m, m.pictures);
    for (int s = 0; s < 10; ++s) step(0);
    EXPECT_EQ(queue_length(), kRecordCount) << "every record waits, none twice";
    EXPECT_EQ(load32(kReader + kReaderFree), 0u);
    std::mt19937 rng(9);
    ASSERT_TRUE(play(m, rng, {0, 1}));
    EXPECT_EQ(taken.size(), 305u);
    EXPECT_TRUE(sound == all_sound) << "each sound chunk queued once, in order";
    EXPECT_EQ(std::count(picture_ok.begin(), picture_ok.end(), false), 0);
}

TEST_F(AviReaderTest, ParsesTheLastBlockOfTheFileAndReadsNothingPastIt) {
    // Movies of 60 pictures without an index whose header claims 65, so the end of the file ends
    // the list.
    struct Row {
        const char* what;
        uint32_t last_ends;    // bytes into a sector where the last picture's chunk ends
        uint32_t past_sector;  // bytes of the file after the last picture (not a chunk)
        bool cut_last;         // the file ends inside the last picture
        uint32_t pictures;     // handed out
    } rows[] = {
        {"the file ends on a sector", 0, 0, false, 60},
        {"the last picture ends 1,000 bytes into the file's last sector", 1000, 0, false, 60},
        {"the last picture ends 6 bytes into the file's last sector", 6, 0, false, 60},
        {"1,000 bytes that are no chunk follow the last picture", 0, 1000, false, 60},
        {"the file ends inside its last picture", 0, 0, true, 59},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<AviElement> list;
        for (uint32_t i = 0; i < 60; ++i) list.push_back({false, {{"00dc", picture_bytes(i, 20000 + 13 * i)}}});
        AviFormat f;
        f.index = false;
        f.tail = 0;
        Movie m = movie_of(list, 60, f);
        uint32_t from_list = static_cast<uint32_t>(m.file.bytes.size()) - m.file.movie_list_offset;
        // Grow the last picture's chunk (its declared size too) to end where the row says, then
        // add the bytes past it, or cut the file inside the last picture. Every chunk before it
        // is padded to an even size, so an even size there ends it on an even offset.
        const uint32_t last = static_cast<uint32_t>(m.picture_data.back().size());
        const uint32_t before = from_list - (last + (last & 1));
        uint32_t last_size = last;
        while ((before + last_size) % 0x800 != row.last_ends) ++last_size;
        m.picture_data.back() = picture_bytes(59, last_size);
        list.back().chunks[0].data = m.picture_data.back();
        m = movie_of(list, 60, f);
        ASSERT_EQ((m.file.bytes.size() - m.file.movie_list_offset) % 0x800, row.last_ends);
        ASSERT_GT(m.file.bytes.size(), 0x7E000u + 0x800) << "the last sector comes after the first read";
        if (row.past_sector != 0) m.file.bytes += std::string(row.past_sector, 'z');
        if (row.cut_last) m.file.bytes.resize(m.file.bytes.size() - 0x2000);
        m.pictures = row.pictures;
        from_list = static_cast<uint32_t>(m.file.bytes.size()) - m.file.movie_list_offset;
        start(m, 65);
        std::mt19937 rng(10);
        ASSERT_TRUE(play(m, rng, {0, 1, 1}));
        for (int s = 0; s < 20; ++s) step(1);
        EXPECT_EQ(pictures_taken(), row.pictures);
        EXPECT_EQ(load32(kReader + kReaderTotalPictures), row.pictures) << "the list ended with the file";
        EXPECT_EQ(std::count(picture_ok.begin(), picture_ok.end(), false), 0);
        uint64_t read = 0x7E000 - m.file.movie_list_offset;  // the first read
        for (uint32_t n : queued) read += n;
        EXPECT_EQ(read, from_list) << "every byte of the file read, nothing past it";
        for (size_t i = 0; i + 1 < queued.size(); ++i) {
            EXPECT_EQ(queued[i] % 0x800, 0u) << "read " << i;
        }
        call_guest_thiscall(gva::AviReaderReset, kReader, {file});
        taken.clear(), sound.clear(), queued.clear(), aux_copies.clear(), picture_ok.clear();
    }
}

TEST_F(AviReaderTest, ReadsAgainWhenTheLoaderHadNoRequest) {
    std::mt19937 rng(11);
    const Movie m = random_movie(rng, 120, true);
    start(m, m.pictures);
    for (int s = 0; s < 20; ++s) step(1);
    refuse_reads = 3;
    ASSERT_TRUE(play(m, rng));
    EXPECT_EQ(refuse_reads, 0u);
    EXPECT_EQ(aux_copies, queued) << "a read that never started is not accounted";
    EXPECT_EQ(std::count(picture_ok.begin(), picture_ok.end(), false), 0);
    EXPECT_TRUE(sound == m.sound);
}

TEST_F(AviReaderTest, AccountsAShortFirstReadAsReadStraightIntoTheBuffer) {
    std::mt19937 rng(12);
    AviFormat f;
    f.movie_list_at = 0x6E000;  // the first read is 0x10000 bytes, no more than an auxiliary read
    const Movie m = random_movie(rng, 60, false, f);
    start(m, m.pictures);
    EXPECT_EQ(load32(kReader + kReaderPending), 0x10000u);
    ASSERT_TRUE(play(m, rng));
    EXPECT_EQ(aux_copies, queued) << "the first read is not copied from the auxiliary buffer";
    EXPECT_EQ(std::count(picture_ok.begin(), picture_ok.end(), false), 0);
}
}  // namespace

// A record that holds nothing (a chunk of an ignored kind, a JUNK chunk of size 0) is handed out
// once another follows it. The head leaves the queue only when the consumer releases it, and the
// player releases only a record it was handed: answered 0, such a head would hold back every
// picture behind it for good.
TEST_F(AviReaderTest, ARecordHoldingNothingIsHandedOutOnceAnotherFollows) {
    const Movie m = movie_of({{false, {{"ix00", std::string(24, 'x')}}},
                              {false, {{"JUNK", ""}}},
                              {false, {{"00dc", picture_bytes(0, 300)}}},
                              {false, {{"00dc", picture_bytes(1, 200)}}}},
                             2);
    start(m, m.pictures, false);
    call_guest_thiscall(gva::ReadAviChunks, kReader, {file, kMaxRead});
    for (const char* kind : {"ix00", "a JUNK of size 0"}) {
        SCOPED_TRACE(kind);
        const GuestVa r = call_guest_thiscall(gva::AviReaderNextRecord, kReader);
        ASSERT_NE(r, 0u);
        EXPECT_NE(load32(r + kRecordNext), 0u);
        EXPECT_EQ(load32(r + kRecordPictureData) | load32(r + kRecordSoundData) | load32(r + kRecordJunkSize), 0u);
        for (int s = 0; s < 3; ++s) {
            call_guest(gva::RunFileRequests, {});
            call_guest_thiscall(gva::ReadAviChunks, kReader, {file, kMaxRead});
        }
        EXPECT_EQ(load32(kReader + kReaderHead), r) << "only a release moves the head";
        EXPECT_EQ(call_guest_thiscall(gva::AviReaderNextRecord, kReader), r);
        call_guest_thiscall(gva::AviReaderReleaseRecord, kReader);
    }
    step(2);
    EXPECT_EQ(pictures_taken(), 2u);
    EXPECT_EQ(std::count(picture_ok.begin(), picture_ok.end(), false), 0);
}
