// The ring bursts and the chance cascades. Four ring sets lay still sprites at offsets about the
// group a few a step by the spawn counter; their sprites stand at angle 450 for life and play a
// colour table (three sets) or fade by an alpha table while they grow (the fourth). Four cascade
// sets of one design follow (a 24-entry trail one a step, then three rings two a step): a still
// sprite that copies itself into a drifter by chance at its start and every step, a drifter that
// may once copy itself into a spinning, shrinking, slowing flier and ends at age 2; the last set
// also hands every sprite over to a waiting sprite at age 20 and that one to a long-lived fading
// one at age 40. The 24-point set and two pair sets of the same design, the five-kind set of the
// same shape, and the twelve-sprite burst whose size follows a byte table close the run. Every
// group step is a member of the point group step; the kinds are members of the bodies of the
// callbacks' steps with their own data.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_kind_steps.h"
#include "title/effects/fx_steps.h"

using namespace effects;

// The first argument is an offset table of 8 bytes an entry: 74 entries take 592 bytes (0x250),
// from 0x23C758 to just before 0x23C9A8, where this set's sprite record starts. The 37 is 74
// entries at 2 a call. A larger count would read the record and colours as offsets, so the table,
// the count and the 37 have to change together.
GUEST_FUNCTION(FxPointSpawn_126928, 0x126928) {
    guest::fx::point_spawn(*this, {0x23C758, 74, 2, 37, true, true, 0.015f, false, true}, gva::FxPointSpawn_126928);
}
// The start gets the same colour table as the step below, 0x23C9B8, so the first colour and the
// later ones come from one place. Give both the new address if the table moves.
GUEST_FUNCTION(FxRingLookStart_126A24, 0x126A24) {
    guest::fx::ring_look_start(0x23C9A8, 0x23C9B8, false, 0);
}
// The table runs from 0x23C9B8 to 0x23C9F8, which is 64 bytes or sixteen colour words, one for
// each age from 0 to 15. A limit above 15 would run on into the offsets of the next set.
GUEST_FUNCTION(FxColourLifeStep_126A48, 0x126A48) {
    guest::fx::colour_life_step(*this, 0x23C9B8, 15, gva::FxColourLifeStep_126A48);
}
// This set differs from the one before only in its addresses. Each set has its own offsets, record
// and colours, so an edit to one table leaves the other rings as they are.
GUEST_FUNCTION(FxPointSpawn_126A7C, 0x126A7C) {
    guest::fx::point_spawn(*this, {0x23C9F8, 74, 2, 37, true, true, 0.015f, false, true}, gva::FxPointSpawn_126A7C);
}
GUEST_FUNCTION(FxRingLookStart_126B78, 0x126B78) {
    guest::fx::ring_look_start(0x23CC48, 0x23CC58, false, 0);
}
// The limit of 15 again matches sixteen colour words, here 0x23CC58 up to the next offset table at
// 0x23CC98.
GUEST_FUNCTION(FxColourLifeStep_126B9C, 0x126B9C) {
    guest::fx::colour_life_step(*this, 0x23CC58, 15, gva::FxColourLifeStep_126B9C);
}
GUEST_FUNCTION(FxPointSpawn_126BD0, 0x126BD0) {
    guest::fx::point_spawn(*this, {0x23CC98, 74, 2, 37, true, true, 0.015f, false, true}, gva::FxPointSpawn_126BD0);
}
GUEST_FUNCTION(FxRingLookStart_126CCC, 0x126CCC) {
    guest::fx::ring_look_start(0x23CEE8, 0x23CEF8, false, 0);
}
GUEST_FUNCTION(FxColourLifeStep_126CF0, 0x126CF0) {
    guest::fx::colour_life_step(*this, 0x23CEF8, 15, gva::FxColourLifeStep_126CF0);
}
// The offsets fill 1024 bytes (128 entries of 8), from 0x23CF38 to the record at 0x23D338. Unlike
// the three sets above, this one passes false and 0 where they pass true and 0.015.
GUEST_FUNCTION(FxPointSpawn_126D24, 0x126D24) {
    guest::fx::point_spawn(*this, {0x23CF38, 128, 4, 31, true, false, 0, false, true}, gva::FxPointSpawn_126D24);
}
// Only one word lies between 0x23D348 and the alpha table at 0x23D34C, so this kind has a single
// colour and no table of them. It is also the only ring start here that passes true and a value
// other than 0.
GUEST_FUNCTION(FxRingLookStart_126E10, 0x126E10) {
    guest::fx::ring_look_start(0x23D338, 0x23D348, true, 0.00926996f);
}
// The alpha byte of the age and a growth without bound until age 16.
GUEST_FUNCTION(FxAlphaGrowStep_126E3E, 0x126E3E) {
    using namespace guest;
    // The frame has to be set up before arg32 reads the sprite's address from it, and taken down
    // before ret() uses the return address.
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    // Alpha is looked up before the age test, so age 16 still reads its own byte, at 0x23D35C. The
    // next set's offsets start at 0x23D360, so a much later end would turn offset bytes into
    // alpha.
    fx::alpha_by_age(o, 0x23D34C, age);
    // The growth adds to the stored size and is not worked out from the age: after n calls the
    // size is the starting size plus n times the float at 0x23EF80. An extra call within one age
    // would therefore make the sprite larger for good.
    fx::add_title_float(*this, o + kChildSize, 0x23EF80);
    // The test is "at least" and not "equal", so a sprite whose age has already passed 16 is still
    // ended.
    if (age >= 16) fx::mark_dead(*this, o, gva::FxAlphaGrowStep_126E3E);
    frame_leave();
    ret();
}
// The trail takes 24 entries at 1 a call, hence the second 24. It passes false for the fifth
// value, where the two-a-step rings of this design pass true.
GUEST_FUNCTION(FxPointSpawn_126E83, 0x126E83) {
    guest::fx::point_spawn(*this, {0x23D360, 24, 1, 24, false, true, 0.01f, false, true}, gva::FxPointSpawn_126E83);
}
// The colours span 84 bytes, 0x23D430 to 0x23D484, which is 21 words for ages 0 to 20. The 50 is
// the copy chance used at the start; the step's own data is kept elsewhere, so a change here does
// not reach it.
GUEST_FUNCTION(FxChanceLookStart_126F56, 0x126F56) {
    guest::fx::chance_look_start(*this, {0x23D420, 0x23D430, 50.0f}, gva::FxChanceLookStart_126F56);
}
// The step's data is found in kChanceColourSteps under this function's own address. An entry for
// that address has to exist there, and retuning this kind means editing that table and not this
// call.
GUEST_FUNCTION(FxChanceColourStep_126F90, 0x126F90) {
    fx::chance_colour_step(*this, fx::member_at(fx::kChanceColourSteps, gva::FxChanceColourStep_126F90));
}
// The start and the step below are given the same five values, and nothing ties the two lists
// together, so a change to one has to be repeated in the other. The word at 0x23EF84 is shared by
// the drifters of all four sets in this run; changing it alters them all.
GUEST_FUNCTION(FxDriftLookStart_126FE3, 0x126FE3) {
    guest::fx::drift_look_start(*this, {0x23EF84, 0x23D484, 0x23D494, 0, 50.0f}, gva::FxDriftLookStart_126FE3);
}
GUEST_FUNCTION(FxDriftChanceStep_127021, 0x127021) {
    guest::fx::drift_chance_step(*this, {0x23EF84, 0x23D484, 0x23D494, 0, 50.0f}, gva::FxDriftChanceStep_127021);
}
// No chance is passed here, unlike the two kinds before it: a flier is given only its record and
// its colours.
GUEST_FUNCTION(FxFlightStart_12706A, 0x12706A) {
    guest::fx::flight_start(*this, 0x23D498, 0x23D4A8, gva::FxFlightStart_12706A);
}
GUEST_FUNCTION(FxShrinkColourStep_127152, 0x127152) {
    fx::shrink_colour_step(*this, fx::member_at(fx::kShrinkColourSteps, gva::FxShrinkColourStep_127152));
}
// The ring doubles the trail's entries but also its share per call, so 48 / 2 gives the same 24 as
// the trail's 24 / 1.
GUEST_FUNCTION(FxPointSpawn_1271D4, 0x1271D4) {
    guest::fx::point_spawn(*this, {0x23D500, 48, 2, 24, true, true, 0.01f, false, true}, gva::FxPointSpawn_1271D4);
}
// The chance drops from the trail's 50 to 46 here and to 40 in the next two rings. In each set the
// drifter's start and step carry the same figure as this start.
GUEST_FUNCTION(FxChanceLookStart_1272D0, 0x1272D0) {
    guest::fx::chance_look_start(*this, {0x23D680, 0x23D690, 46.0f}, gva::FxChanceLookStart_1272D0);
}
GUEST_FUNCTION(FxChanceColourStep_12730A, 0x12730A) {
    fx::chance_colour_step(*this, fx::member_at(fx::kChanceColourSteps, gva::FxChanceColourStep_12730A));
}
GUEST_FUNCTION(FxDriftLookStart_12735D, 0x12735D) {
    guest::fx::drift_look_start(*this, {0x23EF84, 0x23D6E4, 0x23D6F4, 0, 46.0f}, gva::FxDriftLookStart_12735D);
}
GUEST_FUNCTION(FxDriftChanceStep_12739B, 0x12739B) {
    guest::fx::drift_chance_step(*this, {0x23EF84, 0x23D6E4, 0x23D6F4, 0, 46.0f}, gva::FxDriftChanceStep_12739B);
}
GUEST_FUNCTION(FxFlightStart_1273E4, 0x1273E4) {
    guest::fx::flight_start(*this, 0x23D6F8, 0x23D708, gva::FxFlightStart_1273E4);
}
GUEST_FUNCTION(FxShrinkColourStep_1274CC, 0x1274CC) {
    fx::shrink_colour_step(*this, fx::member_at(fx::kShrinkColourSteps, gva::FxShrinkColourStep_1274CC));
}
// Here 72 entries at 2 a call give 36, half as long again as the ring before.
GUEST_FUNCTION(FxPointSpawn_12754E, 0x12754E) {
    guest::fx::point_spawn(*this, {0x23D760, 72, 2, 36, true, true, 0.01f, false, true}, gva::FxPointSpawn_12754E);
}
GUEST_FUNCTION(FxChanceLookStart_12764A, 0x12764A) {
    guest::fx::chance_look_start(*this, {0x23D9A0, 0x23D9B0, 40.0f}, gva::FxChanceLookStart_12764A);
}
GUEST_FUNCTION(FxChanceColourStep_127684, 0x127684) {
    fx::chance_colour_step(*this, fx::member_at(fx::kChanceColourSteps, gva::FxChanceColourStep_127684));
}
GUEST_FUNCTION(FxDriftLookStart_1276D7, 0x1276D7) {
    guest::fx::drift_look_start(*this, {0x23EF84, 0x23DA04, 0x23DA14, 0, 40.0f}, gva::FxDriftLookStart_1276D7);
}
GUEST_FUNCTION(FxDriftChanceStep_127715, 0x127715) {
    guest::fx::drift_chance_step(*this, {0x23EF84, 0x23DA04, 0x23DA14, 0, 40.0f}, gva::FxDriftChanceStep_127715);
}
GUEST_FUNCTION(FxFlightStart_12775E, 0x12775E) {
    guest::fx::flight_start(*this, 0x23DA18, 0x23DA28, gva::FxFlightStart_12775E);
}
GUEST_FUNCTION(FxShrinkColourStep_127846, 0x127846) {
    fx::shrink_colour_step(*this, fx::member_at(fx::kShrinkColourSteps, gva::FxShrinkColourStep_127846));
}
// The largest ring of the run: 96 entries at 2 a call give 48. Its seventh value is 0.0125, where
// the trail and the two smaller rings pass 0.01.
GUEST_FUNCTION(FxPointSpawn_1278C8, 0x1278C8) {
    guest::fx::point_spawn(*this, {0x23DA80, 96, 2, 48, true, true, 0.0125f, false, true}, gva::FxPointSpawn_1278C8);
}
GUEST_FUNCTION(FxChanceLookStart_1279C4, 0x1279C4) {
    guest::fx::chance_look_start(*this, {0x23DD80, 0x23DD90, 40.0f}, gva::FxChanceLookStart_1279C4);
}
GUEST_FUNCTION(FxChanceColourStep_1279FE, 0x1279FE) {
    fx::chance_colour_step(*this, fx::member_at(fx::kChanceColourSteps, gva::FxChanceColourStep_1279FE));
}
// The fourth value is the address 0x2312D4 here and 0 in the three sets before, so this drifter
// takes an extra title value that the others go without. The step below has to pass the same
// address.
GUEST_FUNCTION(FxDriftLookStart_127A65, 0x127A65) {
    guest::fx::drift_look_start(*this, {0x23EF84, 0x23DDE4, 0x23DDF4, 0x2312D4, 40.0f}, gva::FxDriftLookStart_127A65);
}
GUEST_FUNCTION(FxDriftChanceStep_127ADF, 0x127ADF) {
    guest::fx::drift_chance_step(*this, {0x23EF84, 0x23DDE4, 0x23DDF4, 0x2312D4, 40.0f}, gva::FxDriftChanceStep_127ADF);
}
// The colours have room for exactly 21 words, from 0x23DE08 up to 0x23DE5C, where the data of the
// next kind begins.
GUEST_FUNCTION(FxFlightStart_127B64, 0x127B64) {
    guest::fx::flight_start(*this, 0x23DDF8, 0x23DE08, gva::FxFlightStart_127B64);
}
GUEST_FUNCTION(FxShrinkColourStep_127C4C, 0x127C4C) {
    fx::shrink_colour_step(*this, fx::member_at(fx::kShrinkColourSteps, gva::FxShrinkColourStep_127C4C));
}
GUEST_FUNCTION(FxPlainStart_127CCE, 0x127CCE) {
    guest::fx::plain_start(*this, {0x23DE5C, 0x23DE70, 0.04f, false, 0, 0}, gva::FxPlainStart_127CCE);
}
// This kind uses the same step body and the same member table as the fliers; only the entry found
// under its address sets it apart. A change to the shared body therefore reaches both.
GUEST_FUNCTION(FxShrinkColourStep_127CF3, 0x127CF3) {
    fx::shrink_colour_step(*this, fx::member_at(fx::kShrinkColourSteps, gva::FxShrinkColourStep_127CF3));
}
GUEST_FUNCTION(FxStillLookStart_127D39, 0x127D39) {
    guest::fx::still_look_start(*this, 0x23DF50, 0x23DF60, gva::FxStillLookStart_127D39);
}
// No data is passed, so the age of the hand-over and the kind it makes are fixed in the shared
// body. Changing them there also changes the other waiting kind near the end of the run.
GUEST_FUNCTION(FxWaitHandOverStep_127D63, 0x127D63) {
    guest::fx::wait_hand_over_step(*this, gva::FxWaitHandOverStep_127D63);
}
// The list stops after the seventh value, so the last two members take the defaults of their
// struct, whereas the first run writes them out as false and true. A change to those defaults
// would affect this run and not the first.
GUEST_FUNCTION(FxPointSpawn_127D9B, 0x127D9B) {
    guest::fx::point_spawn(*this, {0x23DF68, 24, 1, 24, false, true, 0.01f}, gva::FxPointSpawn_127D9B);
}
GUEST_FUNCTION(FxChanceLookStart_127E6E, 0x127E6E) {
    guest::fx::chance_look_start(*this, {0x23E028, 0x23E038, 50.0f}, gva::FxChanceLookStart_127E6E);
}
GUEST_FUNCTION(FxChanceColourStep_127EA8, 0x127EA8) {
    fx::chance_colour_step(*this, fx::member_at(fx::kChanceColourSteps, gva::FxChanceColourStep_127EA8));
}
// The drifters of this run read 0x23EF2C in place of 0x23EF84, so the two runs can be tuned apart.
// The chances still follow the first run: 50, 46, 40 and 40.
GUEST_FUNCTION(FxDriftLookStart_127EFB, 0x127EFB) {
    guest::fx::drift_look_start(*this, {0x23EF2C, 0x23E08C, 0x23E09C, 0, 50.0f}, gva::FxDriftLookStart_127EFB);
}
GUEST_FUNCTION(FxDriftChanceStep_127F39, 0x127F39) {
    guest::fx::drift_chance_step(*this, {0x23EF2C, 0x23E08C, 0x23E09C, 0, 50.0f}, gva::FxDriftChanceStep_127F39);
}
GUEST_FUNCTION(FxFlightStart_127F82, 0x127F82) {
    guest::fx::flight_start(*this, 0x23E0A0, 0x23E0B0, gva::FxFlightStart_127F82);
}
GUEST_FUNCTION(FxShrinkColourStep_12806A, 0x12806A) {
    fx::shrink_colour_step(*this, fx::member_at(fx::kShrinkColourSteps, gva::FxShrinkColourStep_12806A));
}
GUEST_FUNCTION(FxPointSpawn_1280EC, 0x1280EC) {
    guest::fx::point_spawn(*this, {0x23E108, 48, 2, 24, true, true, 0.01f}, gva::FxPointSpawn_1280EC);
}
GUEST_FUNCTION(FxChanceLookStart_1281E8, 0x1281E8) {
    guest::fx::chance_look_start(*this, {0x23E288, 0x23E298, 46.0f}, gva::FxChanceLookStart_1281E8);
}
GUEST_FUNCTION(FxChanceColourStep_128222, 0x128222) {
    fx::chance_colour_step(*this, fx::member_at(fx::kChanceColourSteps, gva::FxChanceColourStep_128222));
}
GUEST_FUNCTION(FxDriftLookStart_128275, 0x128275) {
    guest::fx::drift_look_start(*this, {0x23EF2C, 0x23E2EC, 0x23E2FC, 0, 46.0f}, gva::FxDriftLookStart_128275);
}
GUEST_FUNCTION(FxDriftChanceStep_1282B3, 0x1282B3) {
    guest::fx::drift_chance_step(*this, {0x23EF2C, 0x23E2EC, 0x23E2FC, 0, 46.0f}, gva::FxDriftChanceStep_1282B3);
}
GUEST_FUNCTION(FxFlightStart_1282FC, 0x1282FC) {
    guest::fx::flight_start(*this, 0x23E300, 0x23E310, gva::FxFlightStart_1282FC);
}
GUEST_FUNCTION(FxShrinkColourStep_1283E4, 0x1283E4) {
    fx::shrink_colour_step(*this, fx::member_at(fx::kShrinkColourSteps, gva::FxShrinkColourStep_1283E4));
}
// The entries, shares and seventh values repeat the first run's ring of 72, but the offsets are a
// separate copy at 0x23E368. To keep the two rings alike, edit both tables.
GUEST_FUNCTION(FxPointSpawn_128466, 0x128466) {
    guest::fx::point_spawn(*this, {0x23E368, 72, 2, 36, true, true, 0.01f}, gva::FxPointSpawn_128466);
}
GUEST_FUNCTION(FxChanceLookStart_128562, 0x128562) {
    guest::fx::chance_look_start(*this, {0x23E5A8, 0x23E5B8, 40.0f}, gva::FxChanceLookStart_128562);
}
GUEST_FUNCTION(FxChanceColourStep_12859C, 0x12859C) {
    fx::chance_colour_step(*this, fx::member_at(fx::kChanceColourSteps, gva::FxChanceColourStep_12859C));
}
GUEST_FUNCTION(FxDriftLookStart_1285EF, 0x1285EF) {
    guest::fx::drift_look_start(*this, {0x23EF2C, 0x23E60C, 0x23E61C, 0, 40.0f}, gva::FxDriftLookStart_1285EF);
}
GUEST_FUNCTION(FxDriftChanceStep_12862D, 0x12862D) {
    guest::fx::drift_chance_step(*this, {0x23EF2C, 0x23E60C, 0x23E61C, 0, 40.0f}, gva::FxDriftChanceStep_12862D);
}
GUEST_FUNCTION(FxFlightStart_128676, 0x128676) {
    guest::fx::flight_start(*this, 0x23E620, 0x23E630, gva::FxFlightStart_128676);
}
GUEST_FUNCTION(FxShrinkColourStep_12875E, 0x12875E) {
    fx::shrink_colour_step(*this, fx::member_at(fx::kShrinkColourSteps, gva::FxShrinkColourStep_12875E));
}
GUEST_FUNCTION(FxPointSpawn_1287E0, 0x1287E0) {
    guest::fx::point_spawn(*this, {0x23E688, 96, 2, 48, true, true, 0.0125f}, gva::FxPointSpawn_1287E0);
}
GUEST_FUNCTION(FxChanceLookStart_1288DC, 0x1288DC) {
    guest::fx::chance_look_start(*this, {0x23E988, 0x23E998, 40.0f}, gva::FxChanceLookStart_1288DC);
}
GUEST_FUNCTION(FxChanceColourStep_128916, 0x128916) {
    fx::chance_colour_step(*this, fx::member_at(fx::kChanceColourSteps, gva::FxChanceColourStep_128916));
}
// The address 0x2312D4 is also used by the five-kind set of the first run, so changing the value
// there alters the drifters of both.
GUEST_FUNCTION(FxDriftLookStart_12897D, 0x12897D) {
    guest::fx::drift_look_start(*this, {0x23EF2C, 0x23E9EC, 0x23E9FC, 0x2312D4, 40.0f}, gva::FxDriftLookStart_12897D);
}
GUEST_FUNCTION(FxDriftChanceStep_1289F7, 0x1289F7) {
    guest::fx::drift_chance_step(*this, {0x23EF2C, 0x23E9EC, 0x23E9FC, 0x2312D4, 40.0f}, gva::FxDriftChanceStep_1289F7);
}
GUEST_FUNCTION(FxFlightStart_128A7C, 0x128A7C) {
    guest::fx::flight_start(*this, 0x23EA00, 0x23EA10, gva::FxFlightStart_128A7C);
}
GUEST_FUNCTION(FxShrinkColourStep_128B64, 0x128B64) {
    fx::shrink_colour_step(*this, fx::member_at(fx::kShrinkColourSteps, gva::FxShrinkColourStep_128B64));
}
// The numbers match the first run's plain start; only the two addresses differ.
GUEST_FUNCTION(FxPlainStart_128BE6, 0x128BE6) {
    guest::fx::plain_start(*this, {0x23EA64, 0x23EA78, 0.04f, false, 0, 0}, gva::FxPlainStart_128BE6);
}
GUEST_FUNCTION(FxShrinkColourStep_128C0B, 0x128C0B) {
    fx::shrink_colour_step(*this, fx::member_at(fx::kShrinkColourSteps, gva::FxShrinkColourStep_128C0B));
}
GUEST_FUNCTION(FxStillLookStart_128C51, 0x128C51) {
    guest::fx::still_look_start(*this, 0x23EB58, 0x23EB68, gva::FxStillLookStart_128C51);
}
GUEST_FUNCTION(FxWaitHandOverStep_128C7B, 0x128C7B) {
    guest::fx::wait_hand_over_step(*this, gva::FxWaitHandOverStep_128C7B);
}
// The count and the share per call are both 12, so one call covers the whole table, and the fourth
// value is 0 where the spread-out sets give their number of calls. The offsets fill 96 bytes, up
// to the sprite record at 0x23EBD0.
GUEST_FUNCTION(FxPointSpawn_128CB3, 0x128CB3) {
    guest::fx::point_spawn(*this, {0x23EB70, 12, 12, 0, true, false, 0}, gva::FxPointSpawn_128CB3);
}
// The size and angle of the twelve-sprite burst come from its start, in the same step.
GUEST_FUNCTION(FxBurstSpriteStart, 0x128D9C) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, 0x23EBD0);
    fx::colour_by_age(o, 0x23EBE0, 0);
    // The size is stored as the bit pattern of the float. Passing 0.01f straight to a 32-bit
    // integer store would convert it to 0. This size lasts only until the step below first works
    // out its own.
    store32(o + kChildSize, f32_bits(0.01f));
    // The angle is written as 16 bits; a 32-bit store would also overwrite the two bytes after it.
    store16(o + kChildAngle, 450);
    frame_leave();
    ret();
}
// The size from the byte of the age (read unsigned) and the colour of the age, both stored at age
// 30 before the mark.
GUEST_FUNCTION(FxByteSizeColourStep, 0x128DCA) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    // The colours hold 31 words for ages 0 to 30: age 30 reads 0x23EBE0 + 120 = 0x23EC58, the last
    // word before the size bytes at 0x23EC5C. At age 31 the first size bytes would be taken for a
    // colour, so the limit below and this table belong together.
    fx::colour_by_age(o, 0x23EBE0, age);
    // The size is looked up afresh from the age and does not build on the stored one, so a
    // repeated call at the same age gives the same size, unlike the growing ring sprites above.
    fx::size_by_age(*this, o, 0x2324AC, 0x23EF90, 0x23EC5C, age);
    if (age >= 30) fx::mark_dead(*this, o, gva::FxByteSizeColourStep);
    frame_leave();
    ret();
}
