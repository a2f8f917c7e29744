// Definitions and dictionaries in streams, and definition files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/fx/fx_def_fixture.h"
#include "tests/title/engine/refuse_nth_call.h"
#include "title/engine/core/stream/stream_names.h"

using namespace fx_test;
using namespace eng_fx;
using stream_test::append;
using stream_test::Bytes;
using stream_test::words;

namespace {
// A definition chunk of a type with a payload as given.
Bytes def_chunk(uint32_t type, const std::string& name, const Bytes& payload) {
    // A definition is three chunks inside one: type 1 with the definition's type, the name, and
    // type 3 with the payload. The writers' output is compared with this byte for byte.
    Bytes body = chunk(1, words({type}));
    append(body, string_chunk(name));
    append(body, chunk(3, payload));
    return chunk(kChunkDef, body);
}
// The payload of a state list without records: count 0, the setting pair, the setting word.
Bytes empty_list_payload(uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) { return words({0, a, b, c}); }
}  // namespace

TEST_F(FxTest, AnEmptyDictionaryWritesA28ByteChunk) {
    guest::HostRoutine rt;
    const GuestVa dict = guest::EngFxDictCreate(rt);
    // The size leaves out the dictionary's own 12-byte header: 16 is the count chunk, 12 + 4, and
    // the header brings the stream to 28.
    EXPECT_EQ(guest::EngFxDictStreamGetSize(rt, dict), 16u);
    const GuestVa out = open_write();
    EXPECT_EQ(guest::EngFxDictStreamWrite(rt, dict, out), dict);
    Bytes expected = header(kChunkDict, 16);
    append(expected, chunk(1, words({0})));
    EXPECT_EQ(close_written(out), expected);
    guest::EngFxDictDestroy(rt, dict);
}

TEST_F(FxTest, DefinitionChunkSizesCountThePaddedNameAndThePayload) {
    guest::HostRoutine rt;
    const GuestVa short_name = make_state_list("abc"), long_name = make_state_list(std::string(31, 'l'));
    // 16 for the type chunk, 12 + 4 for "abc" with its terminator and 12 + 16 for a payload
    // without records make 60. The 31-character name fills 32 bytes with its terminator, giving
    // 88.
    EXPECT_EQ(guest::EngFxDefStreamGetSize(rt, short_name), 60u);
    EXPECT_EQ(guest::EngFxDefStreamGetSize(rt, long_name), 32u + 28 + 16 + 12);
    storef32(short_name + kSlSettingPair, 1.5f);
    store32(short_name + kSlSetting, 7);
    const GuestVa out = open_write();
    EXPECT_NE(guest::EngFxDefStreamWrite(rt, short_name, out), 0u);
    // 0x3FC00000 is 1.5f as stored bits.
    EXPECT_EQ(close_written(out), def_chunk(5, "abc", empty_list_payload(0x3FC00000, 0, 7)));
    guest::EngFxDefRelease(rt, short_name);
    guest::EngFxDefRelease(rt, long_name);
}

TEST_F(FxTest, ADictionaryOfTwoRoundTripsHeadFirst) {
    guest::HostRoutine rt;
    const GuestVa dict = guest::EngFxDictCreate(rt);
    // New definitions join the current dictionary, so it must be set before they are made. Each
    // goes in at the head, which is why "two" is written before "one".
    guest::EngFxDictSetCurrent(dict);
    const GuestVa one = make_state_list("one", 1), two = make_state_list("two");
    // After these releases the dictionary holds the only reference to each definition, and
    // destroying it frees them.
    guest::EngFxDefRelease(rt, one);
    guest::EngFxDefRelease(rt, two);
    const GuestVa out = open_write();
    EXPECT_EQ(guest::EngFxDictStreamWrite(rt, dict, out), dict);
    const Bytes written = close_written(out);
    EXPECT_EQ(written.size(), 12 + guest::EngFxDictStreamGetSize(rt, dict));
    Bytes expected = header(kChunkDict, guest::EngFxDictStreamGetSize(rt, dict));
    append(expected, chunk(1, words({2})));
    append(expected, def_chunk(5, "two", empty_list_payload()));
    // One record is 136 bytes, each set to 1 for index 0, so this payload is 4 + 136 + 12 = 152
    // bytes.
    Bytes records(136, 1);
    Bytes one_payload = words({1});
    append(one_payload, records);
    append(one_payload, words({0, 0, 0}));
    append(expected, def_chunk(5, "one", one_payload));
    EXPECT_EQ(written, expected);

    // Read back while another dictionary is current: the definitions move into the new one.
    const GuestVa other = guest::EngFxDictCreate(rt);
    guest::EngFxDictSetCurrent(other);
    const GuestVa in = open_read(written);
    // The dictionary reader expects the stream just past the dictionary's chunk header, so the
    // chunk has to be found first.
    ASSERT_NE(call_guest(gva::EngStreamFindChunk, {in, kChunkDict, 0, 0}), 0u);
    const GuestVa copy = guest::EngFxDictStreamRead(rt, in);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(names_in(copy), (std::vector<std::string>{"two", "one"}));
    EXPECT_TRUE(names_in(other).empty());
    EXPECT_EQ(guest::EngFxDictGetCurrent(), other) << "the new dictionary is not made current";
    const GuestVa read_one = guest::EngFxDictFindDef(rt, copy, name("one"));
    // Finding by name in a dictionary adds no reference: the one counted is the dictionary's, and
    // nothing is released here.
    EXPECT_EQ(def_refs(read_one), 1);
    EXPECT_EQ(guest_bytes(load32(read_one + kSlRecords), 136), records);
    call_guest(gva::EngStreamClose, {in, 0});
    for (GuestVa d : {dict, other, copy}) guest::EngFxDictDestroy(rt, d);
}

TEST_F(FxTest, DictionaryAndDefinitionReadersRefuseWhatTheFormatCannotHold) {
    guest::HostRoutine rt;
    // A definition that reads correctly, so a row built from it fails because of its count chunk
    // alone.
    const Bytes good = def_chunk(5, "ok", empty_list_payload());
    Bytes long_name_body = chunk(1, words({5}));
    // A 31-character name and its zero fill a 32-byte body. This body is 36 bytes, and the one
    // further down is 32 bytes without a zero at the end.
    append(long_name_body, chunk(2, Bytes(36, 'x')));
    append(long_name_body, chunk(3, empty_list_payload()));
    Bytes unterminated_body = chunk(1, words({5}));
    append(unterminated_body, chunk(2, Bytes(32, 'x')));
    append(unterminated_body, chunk(3, empty_list_payload()));
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"count above the chunks present",
         [&] {
             // Two definitions are there to be read before the third is found missing, so whatever
             // was built for them has to be released.
             Bytes b = chunk(1, words({3}));
             append(b, good);
             append(b, good);
             return chunk(kChunkDict, b);
         }()},
        {"count record of 8 bytes",
         [&] {
             Bytes b = chunk(1, words({1, 0}));
             append(b, good);
             return chunk(kChunkDict, b);
         }()},
        {"unregistered type", chunk(kChunkDict,
                                    [&] {
                                        Bytes b = chunk(1, words({1}));
                                        append(b, def_chunk(3, "t3", empty_list_payload()));
                                        return b;
                                    }())},
        {"type past the table", chunk(kChunkDict,
                                      [&] {
                                          Bytes b = chunk(1, words({1}));
                                          append(b, def_chunk(9, "t9", empty_list_payload()));
                                          return b;
                                      }())},
        {"name longer than the buffer", chunk(kChunkDict,
                                              [&] {
                                                  Bytes b = chunk(1, words({1}));
                                                  append(b, chunk(kChunkDef, long_name_body));
                                                  return b;
                                              }())},
        {"name without its terminator", chunk(kChunkDict,
                                              [&] {
                                                  Bytes b = chunk(1, words({1}));
                                                  append(b, chunk(kChunkDef, unterminated_body));
                                                  return b;
                                              }())},
    };
    for (const auto& c : cases) {
        // Reading creates a dictionary and definitions as it goes, and new definitions can join
        // the current dictionary. The module's dictionaries, the current one's names and the live
        // blocks therefore all have to be as before.
        const std::vector<GuestVa> before = dictionaries();
        const uint32_t blocks = live_blocks();
        const GuestVa in = open_read(c.bytes);
        ASSERT_NE(call_guest(gva::EngStreamFindChunk, {in, kChunkDict, 0, 0}), 0u) << c.what;
        EXPECT_EQ(guest::EngFxDictStreamRead(rt, in), 0u) << c.what;
        call_guest(gva::EngStreamClose, {in, 0});
        EXPECT_EQ(dictionaries(), before) << c.what;
        EXPECT_TRUE(names_in(guest::EngFxDictGetCurrent()).empty()) << c.what;
        EXPECT_EQ(live_blocks(), blocks) << c.what;
        take_error();
    }
}

TEST_F(FxTest, WritersStopAtTheFirstRefusedWrite) {
    guest::HostRoutine rt;
    const GuestVa dict = guest::EngFxDictCreate(rt);
    guest::EngFxDictSetCurrent(dict);
    const GuestVa def = make_state_list("w", 2);
    guest::EngFxDefRelease(rt, def);
    // Every header and every plain write in turn, until a write of the whole runs past them all.
    for (GuestVa routine : {gva::EngStreamWriteChunkHeader, gva::EngStreamWrite}) {
        for (unsigned nth = 1;; ++nth) {
            // The refusal is set up afresh for each round. When a round makes fewer than nth
            // calls, nothing was refused and the write completed, which ends the loop. The check
            // that nth is above 4 makes sure at least four calls were refused in turn before that.
            RefuseNthCall refuse(routine, nth);
            const GuestVa out = open_write();
            const GuestVa result = guest::EngFxDictStreamWrite(rt, dict, out);
            close_written(out);
            if (refuse.calls() < nth) {
                EXPECT_EQ(result, dict);
                EXPECT_GT(nth, 4u);
                break;
            }
            EXPECT_EQ(result, 0u) << nth;
        }
    }
    take_error();
    guest::EngFxDictDestroy(rt, dict);
}

TEST_F(FxTest, ASavedDefinitionIsFoundAgainThroughTheSearchPath) {
    guest::HostRoutine rt;
    const GuestVa def = make_state_list("saved", 1);
    store32(def + kSlSetting, 0xABCD);
    EXPECT_NE(guest::EngFxDefSave(rt, def), 0u);
    // The file is named after the definition and holds its chunk: a 12-byte header and the size
    // reported.
    EXPECT_EQ(file_bytes("saved").size(), 12 + guest::EngFxDefStreamGetSize(rt, def));
    // Removing gives up the dictionary's reference and the release gives up the caller's, so the
    // next find has to go to a file.
    guest::EngFxDictRemoveDef(rt, def);
    guest::EngFxDefRelease(rt, def);

    std::filesystem::create_directory(folder() / "fx");
    // Moved into a subfolder, so that the search path is needed to reach it.
    std::filesystem::rename(folder() / "saved", folder() / "fx" / "saved");
    guest::EngFxSetSearchPath(rt, name("fx/"));
    const GuestVa found = guest::EngFxDefFind(rt, name("saved"));
    ASSERT_NE(found, 0u);
    EXPECT_EQ(def_name(found), "saved");
    EXPECT_EQ(load32(found + kSlSetting), 0xABCDu);
    EXPECT_EQ(def_refs(found), 2) << "the caller's and the current dictionary's";
    EXPECT_EQ(guest::EngFxDefFind(rt, name("saved")), found) << "now found in the dictionary";
    // Two finds each gave the caller a reference. The dictionary's own stays until the module
    // closes.
    guest::EngFxDefRelease(rt, found);
    guest::EngFxDefRelease(rt, found);

    // A dictionary at the top of a file is skipped whole; the definition after it is read.
    Bytes file = chunk(kChunkDict, [&] {
        Bytes b = chunk(1, words({1}));
        append(b, def_chunk(5, "inner", empty_list_payload()));
        return b;
    }());
    append(file, def_chunk(5, "outer", empty_list_payload()));
    write_file("fx/mixed", file);
    // The name asked for is the file's. The definition that comes back keeps the name stored in
    // its chunk, which need not match.
    const GuestVa outer = guest::EngFxDefFind(rt, name("mixed"));
    ASSERT_NE(outer, 0u);
    EXPECT_EQ(def_name(outer), "outer");
    guest::EngFxDefRelease(rt, outer);
}
