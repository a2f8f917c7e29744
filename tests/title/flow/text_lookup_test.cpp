/*
 * Tests the guest routines that turn a text id into a string pointer and draw or overwrite that
 * text, by calling them over tables the fixture writes into guest memory. Each table slot holds a
 * value that encodes its own id, language and form, so one comparison shows which slot a lookup
 * read. The two video checks are faked to answer from ntsc and ntsc_j, which a test sets before
 * its call. Draw routines are faked too and only record what they receive.
 */
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/text/text_names.h"

GUEST_EXTERN(IsVideoNtscJ, 0x136C64)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextDefault, 0x0E369F)
GUEST_EXTERN(DrawTextScaledDefault, 0x0E36E4)

namespace {
// The text table has ten words per id: five languages with two forms each. Language 3, form 1 of
// id 45 is word 45 * 10 + 3 * 2 + 1 = 457.
constexpr GuestVa kTextTable = 0x2AC888, kLanguage = 0x389AD8, kScratchText = 0x34E138;
// The remap goes through two tables: the byte at kRemapBytes + id - 78 picks one of five words at
// kRemapLabels, whose 20 bytes end where the byte table begins.
constexpr GuestVa kRemapBytes = 0x0F083F, kRemapLabels = 0x0F082B;
constexpr std::array<GuestVa, 5> kLabels = {0x0F0772, 0x0F077B, 0x0F0784, 0x0F078D, 0x0F0794};

// Stand-in text pointers that name their own id, language and form.
uint32_t slot_value(uint32_t id, uint32_t language, uint32_t form) { return 0x01000000 | id << 8 | language << 4 | form; }

class TextLookupTest : public FlowTest {
protected:
    CallLog log;
    uint32_t ntsc = 0, ntsc_j = 0;

    void SetUp() override {
        FlowTest::SetUp();
        for (uint32_t id = 0; id <= 690; ++id)
            for (uint32_t language = 0; language < 5; ++language)
                for (uint32_t form = 0; form < 2; ++form)
                    store32(kTextTable + 4 * (id * 10 + language * 2 + form), slot_value(id, language, form));
        for (uint32_t i = 0; i < 5; ++i) store32(kRemapLabels + 4 * i, kLabels[i]);
        // Byte 4 is the neutral start for ids 78 to 329; the four stores after the loop override
        // single ids, so they have to stay below it.
        for (uint32_t id = 78; id <= 329; ++id) store8(kRemapBytes + id - 78, 4);  // unchanged
        store8(kRemapBytes + 100 - 78, 0);                                           // 113
        store8(kRemapBytes + 150 - 78, 1);                                           // 544
        store8(kRemapBytes + 200 - 78, 2);                                           // 247
        store8(kRemapBytes + 250 - 78, 3);                                           // 358
        store32(kLanguage, 3);
        log.fake(gva::IsVideoNtsc, [this](const CallLog::Call&) { return ntsc; });
        log.fake(gva::IsVideoNtscJ, [this](const CallLog::Call&) { return ntsc_j; });
    }
};

TEST_F(TextLookupTest, RemapFollowsTheStandardTheTablesAndTheForm) {
    struct Case {
        uint32_t ntsc;
        int32_t id;
        uint32_t form;
        int32_t expected;
    };
    // 45 changes with form 1 alone, while 100 changes through the byte table with form 0. 77 and
    // 330 sit just outside the table's range of 78 to 329, and -3 shows that a negative id comes
    // back unchanged: clamping is left to the lookups.
    const Case cases[] = {
        {1, 45, 1, 45},    {1, 100, 0, 100}, {1, 323, 1, 323},                       // 60 Hz: unchanged
        {0, 45, 1, 77},    {0, 45, 0, 45},   {0, 69, 1, 76},   {0, 72, 1, 75},
        {0, 323, 1, 359},  {0, 363, 1, 563}, {0, 364, 1, 546}, {0, 405, 1, 545},
        {0, 100, 0, 113},  {0, 150, 0, 544}, {0, 200, 0, 247}, {0, 250, 0, 358},
        {0, 77, 0, 77},    {0, 330, 0, 330}, {0, 101, 1, 101}, {0, -3, 0, -3},
    };
    for (const Case& c : cases) {
        ntsc = c.ntsc;
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::RemapTextId, {static_cast<uint32_t>(c.id), c.form})), c.expected)
            << "ntsc " << c.ntsc << " id " << c.id << " form " << c.form;
    }
    // 323 reaches its form-1 variant only when the first stage leaves it at 323.
    store8(kRemapBytes + 323 - 78, 1);
    EXPECT_EQ(call_guest(gva::RemapTextId, {323, 1}), 544u);
    // The labels are read from the table: pointing byte 0 at the label of 358 changes id 100.
    store32(kRemapLabels, kLabels[3]);
    EXPECT_EQ(call_guest(gva::RemapTextId, {100, 0}), 358u);
}

TEST_F(TextLookupTest, LookupsReadTheirFormAndClampToTheLastId) {
    // GetText hands its form to the remap, so 45 becomes 77 here; GetTextForm1 reads the form-1
    // slot yet leaves 45 alone.
    EXPECT_EQ(call_guest(gva::GetText, {45, 1}), slot_value(77, 3, 1));
    EXPECT_EQ(call_guest(gva::GetText, {45, 0}), slot_value(45, 3, 0));
    EXPECT_EQ(call_guest(gva::GetTextForm1, {45}), slot_value(45, 3, 1));
    EXPECT_EQ(call_guest(gva::GetTextForm0, {100}), slot_value(113, 3, 0));
    EXPECT_EQ(call_guest(gva::GetTextForm0, {700}), slot_value(690, 3, 0));
    EXPECT_EQ(call_guest(gva::GetTextForm1, {691}), slot_value(690, 3, 1));
    // Out-of-range ids, negative ones too, read id 690 in every lookup.
    EXPECT_EQ(call_guest(gva::GetText, {700, 0}), slot_value(690, 3, 0));
    EXPECT_EQ(call_guest(gva::GetText, {static_cast<uint32_t>(-1), 1}), slot_value(690, 3, 1));
    EXPECT_EQ(call_guest(gva::GetTextForm0, {static_cast<uint32_t>(-20)}), slot_value(690, 3, 0));
    store32(kLanguage, 0);
    EXPECT_EQ(call_guest(gva::GetText, {690, 1}), slot_value(690, 0, 1));
}

// The draw wrappers hand on their arguments in order with the looked-up text in third place.
TEST_F(TextLookupTest, DrawWrappersPassTheirArgumentsOn) {
    std::vector<std::vector<uint32_t>> seen;
    // The inner lambda copies n, because record's parameter is gone by the time the fake runs. At
    // entry esp points at the return address, so argument i lies at esp + 4 + 4 * i.
    auto record = [&](unsigned n) {
        return [&seen, n](const CallLog::Call&) {
            std::vector<uint32_t> args;
            for (unsigned i = 0; i < n; ++i) args.push_back(load32(cpu.esp + 4 + 4 * i));
            seen.push_back(args);
            return 0u;
        };
    };
    log.fake(gva::DrawText, record(5));
    log.fake(gva::DrawTextDefault, record(4));
    log.fake(gva::DrawTextScaled, record(6));
    log.fake(gva::DrawTextScaledDefault, record(5));
    log.fake(gva::LayoutText, record(8));
    const uint32_t x = f32_bits(12.5f), y = f32_bits(40.0f), scale = f32_bits(0.75f), width = f32_bits(300.0f);
    const uint32_t text = slot_value(113, 3, 0);  // id 100 on 50 Hz
    struct Case {
        GuestVa routine;
        std::vector<uint32_t> args, expected;
    };
    // The layout wrapper is the one that adds an argument: it puts 1.0f after the fourth, so seven
    // go in and eight come out. The last case has an id past 690 and gets the text of 690.
    const Case cases[] = {
        {gva::DrawTextById, {x, y, 100, 7, 2}, {x, y, text, 7, 2}},
        {gva::DrawTextByIdDefault, {x, y, 100, 7}, {x, y, text, 7}},
        {gva::DrawTextByIdScaled, {x, y, 100, 7, scale, 1}, {x, y, text, 7, scale, 1}},
        {gva::DrawTextByIdScaledDefault, {x, y, 100, 7, scale}, {x, y, text, 7, scale}},
        {gva::LayoutTextById, {x, y, 100, 7, 1, 2, width}, {x, y, text, 7, f32_bits(1.0f), 1, 2, width}},
        {gva::DrawTextById, {x, y, 900, 7, 0}, {x, y, slot_value(690, 3, 0), 7, 0}},
    };
    for (const Case& c : cases) {
        seen.clear();
        // A braced list has a fixed length, so each argument count needs its own call. The default
        // branch reads seven arguments; a case with another count needs a new branch.
        switch (c.args.size()) {
        case 4: call_guest_v(c.routine, {c.args[0], c.args[1], c.args[2], c.args[3]}); break;
        case 5: call_guest_v(c.routine, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]}); break;
        case 6: call_guest_v(c.routine, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]}); break;
        default:
            call_guest_v(c.routine, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], c.args[6]});
        }
        ASSERT_EQ(seen.size(), 1u) << std::hex << c.routine;
        EXPECT_EQ(seen[0], c.expected) << std::hex << c.routine;
    }
}

TEST_F(TextLookupTest, FindLineBreakSeesSpacesInTheFirst52Characters) {
    auto with_spaces = [](size_t length, std::vector<size_t> spaces) {
        std::string s(length, 'x');
        for (size_t p : spaces) s[p] = ' ';
        return s;
    };
    // The answer is the index of the last space among indexes 0 to 51, or -1 when the text ends
    // within them or has no space to cut at. With spaces at 10 and 51 the later one wins.
    const std::pair<std::string, int32_t> cases[] = {
        {with_spaces(52, {5, 30}), -1},        // ends within its 52 characters
        {with_spaces(60, {10, 51}), 51},
        {with_spaces(60, {10, 52}), 10},       // a space at 52 is not seen
        {with_spaces(60, {}), -1},             // no space: the rest is one line
        {"ab cd", -1},
        {"", -1},
    };
    for (const auto& [text, expected] : cases) {
        put_text(kScratch, text);
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::FindLineBreak, {kScratch})), expected) << '"' << text << '"';
    }
}

TEST_F(TextLookupTest, VideoStandardTextIsDrawnInLinesCutAtSpaces) {
    std::vector<std::pair<float, std::string>> lines;
    // esp + 20 and esp + 24 are the fifth and sixth arguments. The text is copied during the call,
    // so the record does not depend on what the guest buffer holds later.
    log.fake(gva::DrawTextScaled, [&](const CallLog::Call& c) {
        EXPECT_EQ(f32_from_bits(c.arg[0]), 320.0f);
        EXPECT_EQ(c.arg[3], 0u);
        EXPECT_EQ(f32_from_bits(load32(cpu.esp + 20)), 1.0f);
        EXPECT_EQ(load32(cpu.esp + 24), 1u);
        lines.push_back({f32_from_bits(c.arg[1]), text_at(c.arg[2])});
        return 0u;
    });
    storef32(0x23229C, 18.3f);
    const std::string first = "The quick brown fox jumps over the lazy dog and then";  // 52
    // Index 47 holds the last space in the first 52 characters, so the first line has 47
    // characters and the cut space is dropped. The rest starts at "then" and has a space at index
    // 51, which leaves only "it" for the third line.
    const std::string long_text = first + " runs far away into the night where nobody sees it";
    put_text(kScratch, "japan");
    put_text(kScratch + 0x100, first);
    put_text(kScratch + 0x200, long_text);
    // These three words lie past the text table, which ends at 0x2B3480 after 691 ids of 40 bytes,
    // so SetUp has not filled them. They serve NTSC-J, other 60 Hz and 50 Hz, in that order.
    store32(0x2B3634, kScratch);
    store32(0x2B3804, kScratch + 0x100);
    store32(0x2B39C0, kScratch + 0x200);

    ntsc = 1;
    ntsc_j = 1;
    call_guest_v(gva::DrawVideoStandardText, {});
    ntsc_j = 0;
    call_guest_v(gva::DrawVideoStandardText, {});
    ntsc = 0;
    call_guest_v(gva::DrawVideoStandardText, {});
    // The 50 Hz text goes on past its 52nd character, so its first line ends at the last space
    // before it; y advances by the constant as a 32-bit float.
    const float second_y = 170.0f + 18.3f, third_y = second_y + 18.3f;
    const std::vector<std::pair<float, std::string>> expected = {
        {147.0f, "japan"},
        {147.0f, first},
        {170.0f, "The quick brown fox jumps over the lazy dog and"},
        {second_y, "then runs far away into the night where nobody sees"},
        {third_y, "it"},
    };
    EXPECT_EQ(lines, expected);
    // Three draws but two queries: with ntsc at 0 the NTSC-J check is not asked.
    EXPECT_EQ(log.count(gva::IsVideoNtscJ), 2u);
}

TEST_F(TextLookupTest, SetTextAllLanguagesKeeps32CharactersInFormZero) {
    constexpr uint32_t kId = 683;
    for (uint32_t language = 0; language < 5; ++language)
        for (uint32_t form = 0; form < 2; ++form) {
            // The strings are overwritten in place through the table's pointers, so each of the
            // ten slots needs its own buffer; 0x80 bytes leave room for 32 characters and the
            // terminator.
            const GuestVa text = kScratch + 0x80 * (language * 2 + form);
            put_text(text, "old");
            store32(kTextTable + 4 * (kId * 10 + language * 2 + form), text);
        }
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40
    put_text(kScratch + 0x1000, name);
    call_guest_v(gva::SetTextAllLanguages, {kScratch + 0x1000, kId});
    for (uint32_t language = 0; language < 5; ++language) {
        EXPECT_EQ(text_at(kScratch + 0x80 * (language * 2)), name.substr(0, 32)) << language;
        EXPECT_EQ(text_at(kScratch + 0x80 * (language * 2 + 1)), "old") << language;
    }

    // Ids that remap to 691 or more, or below 0, change nothing.
    put_text(kScratchText, "kept");
    for (uint32_t id : {691u, 5000u, static_cast<uint32_t>(-1)}) {
        call_guest_v(gva::SetTextAllLanguages, {kScratch + 0x1000, id});
        EXPECT_EQ(text_at(kScratchText), "kept") << id;
    }
}
}  // namespace
