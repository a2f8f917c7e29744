#pragma once
// The effect system's routines and records, named once for its code, the effect callbacks and
// their tests: the group and particle pools, the two effect lists and the group tick, the small
// operations on one effect object, and the effect code's random generator, sine table and vector
// helpers.
#include <cstdint>

#include "host/core/translated.h"

// Pools, effect lists and the group tick.
GUEST_EXTERN(InitEffectSystem, 0x079BC0)
GUEST_EXTERN(InitEffectGroupPool, 0x0799CA)
GUEST_EXTERN(TakeGroupObject, 0x079A17)        // (80) -> group or 0
GUEST_EXTERN(ReturnGroupObject, 0x079A3F)      // (group)
GUEST_EXTERN(TakePoolObjectOrSteal, 0x076F10)  // () -> child or 0
GUEST_EXTERN(CopyChildObject, 0x07703E)        // (dst, src)
GUEST_EXTERN(TakePoolObject, 0x0770FA)         // (template, kind)
GUEST_EXTERN(TakePoolObjectEx, 0x07717E)       // (template, kind, value)
GUEST_EXTERN(TakePoolObjects, 0x07720A)        // (template, kind, n)
GUEST_EXTERN(TakePoolObjectsEx, 0x077231)      // (template, kind, value, n)
GUEST_EXTERN(ReleaseChildObject, 0x07725C)     // (group, link); also at 0x07729A
GUEST_EXTERN(ReleaseObjectChain, 0x07A463)     // (link)
GUEST_EXTERN(LinkEffectGroup, 0x079F5F)        // (group)
GUEST_EXTERN(UpdateEffectGroup, 0x079056)      // (group, ticks)
GUEST_EXTERN(UpdateEffectLists, 0x07A52A)      // (ticks)
GUEST_EXTERN(UpdateEffectList0, 0x07A589)      // (ticks)
GUEST_EXTERN(UpdateEffectList1, 0x07A5BC)      // (ticks)
GUEST_EXTERN(StepEffectChild, 0x0794E0)        // (child, previous position)
GUEST_EXTERN(ChildStepMeasure, 0x079570)       // (child, previous position) -> st(0)
GUEST_EXTERN(StepEffectGroup, 0x0757FF)        // (group)
GUEST_EXTERN(EmitParticles, 0x07884B)          // (group): the default group routine

// Loading from effect files and descriptors, and destruction.
GUEST_EXTERN(LoadEffectGroup, 0x079C66)         // (name) -> group or 0
GUEST_EXTERN(CreateEffectGroup, 0x079FBD)       // (desc) -> group or 0
GUEST_EXTERN(CreateEffectDef, 0x07A6EF)         // (data) -> def
GUEST_EXTERN(ReleaseEffectDef, 0x07A3D0)        // (def)
GUEST_EXTERN(DestroyEffectGroup, 0x07A320)      // (group)
GUEST_EXTERN(DestroyAllEffectGroups, 0x07A4A0)  // ()
GUEST_EXTERN(ShutdownEffects, 0x07A4D8)         // ()

// The kind functions of file-loaded groups and their program interpreters.
GUEST_EXTERN(KindProgram, 0x0772D8)               // (child)
GUEST_EXTERN(RunEffectProgram, 0x077377)          // (obj, program, count) -> 1, or 0 when obj was marked
GUEST_EXTERN(ReverseKindProgram, 0x07834E)        // (child)
GUEST_EXTERN(RunEffectProgramReverse, 0x0783D4)   // (obj, program, count) -> 1

// The drawing pass, its work buffers and its primitive builders.
GUEST_EXTERN(DrawEffectList0, 0x07A605)             // ()
GUEST_EXTERN(DrawEffectList1, 0x07A647)             // ()
GUEST_EXTERN(DrawAllEffectLists, 0x07A689)          // ()
GUEST_EXTERN(BeginEffectDraw, 0x0755B0)             // ()
GUEST_EXTERN(EndEffectDraw, 0x075755)               // ()
GUEST_EXTERN(DrawEffectGroup, 0x075A74)             // (group)
GUEST_EXTERN(FillEffectPositions, 0x07587E)         // (group, n) -> buffer or 0
GUEST_EXTERN(FillWrappedEffectPositions, 0x07591F)  // (group, n) -> buffer or 0
GUEST_EXTERN(WrapPointInBox, 0x076D40)              // (out, point, centre, half)
GUEST_EXTERN(WrapPointInBoxXZ, 0x076DF0)            // (out, point, centre, half)
GUEST_EXTERN(DrawEffectQuads, 0x075D0D)             // (group, buffer) -> vertices written
GUEST_EXTERN(DrawEffectLines, 0x07609B)             // (group, buffer) -> vertices written
GUEST_EXTERN(DrawEffectPoints, 0x0763DC)            // (group, buffer) -> vertices written
GUEST_EXTERN(DrawScreenEffectQuads, 0x0765F0)       // (group, buffer) -> vertices written
GUEST_EXTERN(DrawScreenEffectLines, 0x0768FA)       // (group, buffer) -> vertices written
GUEST_EXTERN(DrawScreenEffectPoints, 0x076B43)      // (group, buffer) -> vertices written

// Operations on one effect object.
GUEST_EXTERN(SetPoolObjectFlag38, 0x0792C0)  // (obj); also at 0x12A5E0
GUEST_EXTERN(Vec4Zero, 0x0794A0)             // (v) -> v; also at 0x12A660
GUEST_EXTERN(GetEffectPos, 0x0795C0)         // (out, obj)
GUEST_EXTERN(GetEffectWorldPos, 0x079606)    // (pos, world, obj)
GUEST_EXTERN(TransformEffectPos, 0x079655)   // (obj, matrix)
GUEST_EXTERN(TransformEffectDir, 0x079A60)   // (out, in, matrix)
GUEST_EXTERN(AttachEffectToVec, 0x07A15B)    // (obj, vec)
GUEST_EXTERN(SetEffectPos, 0x07A19B)         // (obj, x, y, z)
GUEST_EXTERN(SetEffectActive, 0x07A1F5)      // (obj, on)
GUEST_EXTERN(IsEffectActive, 0x07A2D1)       // (obj) -> flags & 4
GUEST_EXTERN(StopEffect, 0x07A2E0)           // (obj)
GUEST_EXTERN(RequestEffectReset, 0x07A307)   // (obj)
GUEST_EXTERN(SetEffectFlags, 0x07A4E2)       // (obj, bits)
GUEST_EXTERN(SetEffectKeep, 0x07A4F8)        // (obj)
GUEST_EXTERN(SetEffectFlag0200, 0x07A511)    // (obj)
GUEST_EXTERN(SetEffectXY, 0x07A5EF)          // (obj, a, b)

// Random generator, sine table and vector helpers.
GUEST_EXTERN(NextRandom, 0x079B72)                  // () -> 0..32767
GUEST_EXTERN(NextRandomMod, 0x079BAA)               // (n) -> NextRandom() mod n
GUEST_EXTERN(RandomSpread, 0x079803)                // (x) -> st(0)
GUEST_EXTERN(RandomVec3, 0x07982C)                  // (v)
GUEST_EXTERN(RandomDirectionVector, 0x07988C)       // (v, angle)
GUEST_EXTERN(RandomCrossVec3, 0x079967)             // (v)
GUEST_EXTERN(RandomChancePercent, 0x079410)         // (p) -> 0 or 1
GUEST_EXTERN(CrtRandomBelow, 0x079B2F)              // (n) -> int
GUEST_EXTERN(ResetCrtRandom, 0x079B20)              // ()
GUEST_EXTERN(SinCosInt, 0x076E80)                   // (angle, &cos) -> st(0) sine
GUEST_EXTERN(SinScaled, 0x07968A)                   // (a) -> st(0)
GUEST_EXTERN(CosScaled, 0x0796EF)                   // (a) -> st(0)
GUEST_EXTERN(SinCosScaled, 0x079757)                // (a, &cos) -> st(0) sine
GUEST_EXTERN(SinCosScaledPair, 0x0797E9)            // (a, &sin, &cos)
GUEST_EXTERN(FloatToIntTrunc, 0x076E70)             // (f) -> int; also at 0x087E40
GUEST_EXTERN(TransformScaleVec3, 0x076CF0)          // (out, in, s)
GUEST_EXTERN(EffVec3Cross, 0x079AC0)                // (out, a, b)
GUEST_EXTERN(EffVec3CrossNormalize, 0x0792E0)       // (out, a, b)
GUEST_EXTERN(EffVec3CrossNormalizeScale, 0x079360)  // (out, a, b, s)
GUEST_EXTERN(IsVec3YBelowZero, 0x079470)            // (v) -> 0 or 1

// The effect table by id: the start-up that builds every effect, the lookup, the per-frame step
// and the halt and stop of all effects; the helpers the effect callbacks share; and the start of
// the task fibers, the title's first call. The game flow, the screens, the match, the cameras
// and the effect callbacks name these through this header.
GUEST_EXTERN(LoadEffectTable, 0x128E22)      // () -> al 1 when every entry with a source got its effect
GUEST_EXTERN(IsValidEffectId, 0x128F45)      // (id) -> the id's group, 0 outside 1..121
GUEST_EXTERN(EffectObjectsStep, 0x128F9D)    // (steps)
GUEST_EXTERN(StopAllEffects, 0x128FF6)       // ()
GUEST_EXTERN(EffectIdInRange, 0xFE146000)    // (id) -> 1 for 1..121, else 0
GUEST_EXTERN(HaltAllEffects, 0xFE146004)     // ()
GUEST_EXTERN(ChancePercent, 0x12A600)        // (p) -> 0 or 1
GUEST_EXTERN(Vec3SubNormalizeEng, 0x12A690)  // (out, a, b)
GUEST_EXTERN(Vec3SubScale, 0x12A6E0)         // (out, a, b, s)
GUEST_EXTERN(InitTasks, 0x12BBD0)            // ()

// Effect callbacks that files other than their own name: the overlay mark the ground-impact kinds
// stamp, and the starts that another effect's kit runs.
GUEST_EXTERN(FxStampOverlayMark, 0x1190B0)         // (point): a dark spot in the pitch overlay under it
GUEST_EXTERN(FxStillColourStart_11C699, 0x11C699)  // (child): stopped, with its colour word

// Starts of the four-fold kit's routines that serve kinds of the ground-impact kit.
GUEST_EXTERN(FxBiasTiltJitterStartA, 0x119A84)  // (child): turned, jittered, size 10.0
GUEST_EXTERN(FxBiasTiltDampStartA, 0x119C2E)    // (child): turned about its base, slowed, size 10.0

// Kit kinds of the still and flash callbacks, run by the kits' effects by address.
GUEST_EXTERN(FxColourTableResize_115959, 0x115959)  // (child): colour by age, size + F[0x23EDCC], to age 10
GUEST_EXTERN(FxColourTableResize_1162D9, 0x1162D9)  // (child): colour by age, size + F[0x23EDCC], to age 10
GUEST_EXTERN(FxColourTableResize_11720F, 0x11720F)  // (child): colour by age, size - F[0x231FC4], to age 20
GUEST_EXTERN(FxColourTableResize_118689, 0x118689)  // (child): colour by age, size - F[0x231FC4], to age 20
GUEST_EXTERN(FxSpawnClonesInit_115924, 0x115924)    // (child): record, colour, size 10.0, then 50 kind-2 clones
GUEST_EXTERN(FxSpawnClonesInit_1162A4, 0x1162A4)    // (child): record, colour, size 10.0, then 50 kind-2 clones
GUEST_EXTERN(FxSpawnClonesInit_1174EB, 0x1174EB)    // (child): record, colour, size 10.0, then 35 kind-2 clones
GUEST_EXTERN(FxDriftSpawnUpdate_115F35, 0x115F35)   // (child): colour by age, y drift, 50 percent kind-4 copy, to age 20

namespace effects {
// The pools: 125 group records of 80 bytes and 3,072 particle records of 64 bytes, each chained
// into its free list; the free-list heads and the effect-list heads start with the image's data.
inline constexpr GuestVa kGroupRecords = 0x33A000, kChildRecords = 0x3C1400;
inline constexpr uint32_t kGroupCount = 125, kChildCount = 3072, kGroupBytes = 80, kChildBytes = 64;
inline constexpr GuestVa kChildFreeHead = 0x26427C, kGroupFreeHead = 0x264278;
// The group whose routines run and to which every new particle is attached.
inline constexpr GuestVa kCurrentGroup = 0x339FF4;
// Effect list 0 holds the screen-space groups, list 1 the world-space ones.
inline constexpr GuestVa kList0 = 0x33C718, kList1 = 0x33C71C;
// The head of the list of effect definitions.
inline constexpr GuestVa kDefList = 0x33C714;
// The kind-function table of the groups loaded from effect files.
inline constexpr GuestVa kDefaultKindFuncs = 0x2641B8;
inline constexpr uint32_t kKindFuncBytes = 12, kKindFuncYoung = 0, kKindFuncOld = 4;

// The effect random generator's seed and the quarter-wave sine table (4 angle units an entry,
// 2,048 units a turn).
inline constexpr GuestVa kSeed = 0x33C710, kSineTable = 0x3F1400;
inline constexpr uint32_t kSineEntries = 128;

// Group record fields.
inline constexpr uint32_t kGroupPos = 0, kGroupCurrent = 16, kGroupDef = 32, kGroupMatrix = 36, kGroupTicks = 40,
                          kGroupCarry = 44, kGroupWord48 = 48, kGroupBalance = 50, kGroupChildren = 52,
                          kGroupFlags = 56, kGroupType = 58, kGroupBlend = 59, kGroupDrawKind = 60,
                          kGroupCursor = 64, kGroupFirst = 68, kGroupTexture = 72, kGroupNext = 76;
// Group flags (u16 +56).
inline constexpr uint32_t kFlagWrapXZ = 0x1, kFlagScreen = 0x2, kFlagActive = 0x4, kFlagType6Bit1 = 0x10,
                          kFlagKind3 = 0x20, kFlagDesc = 0x40, kFlagReset = 0x80, kFlagOwnPos = 0x100,
                          kFlag0200 = 0x200, kFlagKeep = 0x400;
// Group types (byte +58).
inline constexpr uint32_t kTypeWrapped = 6, kTypeScreen = 7;
// EffectGroupDesc: the group routine and the kind-function table.
inline constexpr uint32_t kDescRoutine = 0, kDescKindFuncs = 4;

// EffectGroupDesc: the group routine, the kind-function table, the texture name's address, the
// group type, blend mode, draw kind and the low byte of the flags.
inline constexpr uint32_t kDescTextureName = 8, kDescType = 12, kDescBlend = 14, kDescDrawKind = 15, kDescFlags = 16;
// The draw kind that loads a texture; with kFlagKind3 it becomes kDrawKindTextured3.
inline constexpr uint32_t kDrawKindTextured = 2, kDrawKindTextured3 = 3;
// Type-6 groups: the wrap box 710 ahead of the camera with half-size 600 (group +0, +4).
inline constexpr uint32_t kWrapDistanceBits = 0x44318000, kWrapHalfBits = 0x44160000;

// EffectDef (84 bytes a group): the file name, the EffectParams, the kind table (an
// EffectKindEntry a kind), the shared data block and the next def of the list.
inline constexpr uint32_t kDefBytes = 84, kDefName = 2, kDefParams = 68, kDefKinds = 72, kDefData = 76, kDefNext = 80;
inline constexpr uint32_t kDefNameRoom = kDefParams - kDefName;  // 65 characters and the terminator
// EffectKindEntry (12 bytes): command count, lifetime, a word, period, the program's address.
inline constexpr uint32_t kKindBytes = 12, kKindCount = 0, kKindLifetime = 2, kKindWord4 = 4, kKindPeriod = 6,
                          kKindProgram = 8;
// EffectDataBlock: the reference count, the entry count and the entry offsets (16-bit units
// from their own word); an entry's four head words, then its program.
inline constexpr uint32_t kDataRefs = 0, kDataEntries = 6, kDataOffsets = 8, kEntryHead = 8;

// EffectParams, the first command's operands of kind 0 (4 bytes into the command): the
// emitter's and the group's settings.
inline constexpr uint32_t kParamsInCommand = 4, kParamsBytes = 128;
inline constexpr uint32_t kParamOffset = 0, kParamInherit = 16, kParamSize = 24, kParamBlend = 28, kParamSpread = 29,
                          kParamShape = 30, kParamMode = 31, kParamDuration = 32, kParamDrawKind = 36,
                          kParamRate = 40, kParamTexture = 44, kParamAxis = 80, kParamVelocity = 96,
                          kParamShapeArgs = 112, kParamType6Flags = 116, kParamPointCount = 112,
                          kParamPoints = 116, kPointBytes = 8;

// The emitter's case tables in the image's code: one case address per shape (8) and per velocity
// mode (4); the point-list shape reads a list of points from the parameters.
inline constexpr GuestVa kShapeCases = 0x79026, kModeCases = 0x79046;
inline constexpr uint32_t kShapeCount = 8, kModeCount = 4;
inline constexpr GuestVa kPointListCase = 0x78B91;

// A program: count u16 command offsets (16-bit units from their own words); a command is a u32
// opcode and its operands from +16 on. The size and age commands 0xB10..0xB13 are chosen through
// a four-word case table in the image's code.
inline constexpr uint32_t kCommandOperands = 16;
inline constexpr GuestVa kSizeAgeCases = 0x07833E;

// EffectDrawState: what BeginEffectDraw caches for the pass (the nine saved render states, the
// view, its matrix and frame-buffer surface, the frame's size and the quads' size factors) and the
// pass's texture and blend caches.
inline constexpr GuestVa kDrawSaved20 = 0x339F88, kDrawScreenWidthFactor = 0x339F8C, kDrawBlendCache = 0x339F90,
                         kDrawSaved6 = 0x339F94, kDrawSaved12 = 0x339F98, kDrawViewMatrix = 0x339F9C,
                         kDrawView = 0x339FA0, kDrawWorldWidthFactor = 0x339FA4, kDrawSaved8 = 0x339FA8,
                         kDrawFrameWidth = 0x339FAC, kDrawTextureCache = 0x339FB0, kDrawWorldHeightFactor = 0x339FB4,
                         kDrawScreenHeightFactor = 0x339FB8, kDrawFrameHeight = 0x339FBC, kDrawSurface = 0x339FC0,
                         kDrawSaved10 = 0x339FCC, kDrawSaved11 = 0x339FD0, kDrawSaved1 = 0x339FD4,
                         kDrawSaved2 = 0x339FD8, kDrawSaved9 = 0x339FE0;
// The matrix of the view's frame that the wrapped groups follow (its row 2 the viewing direction,
// row 3 the camera position), and the frame-buffer surface's width and offsets in the frame.
inline constexpr uint32_t kFrameMatrix = 16, kFrameAt = kFrameMatrix + 32, kFramePos = kFrameMatrix + 48;
inline constexpr uint32_t kSurfaceWidth = 12, kSurfaceOffsetX = 28, kSurfaceOffsetY = 30;
// EffectVertex: x, y, depth, rhw, colour (alpha on top), u, v.
inline constexpr uint32_t kVertexBytes = 28, kVertexColour = 16, kVertexU = 20, kVertexV = 24;
// EffectTexCoords: the u of the left and right edges, the v of the top and bottom edges.
inline constexpr uint32_t kTexLeft = 0, kTexRight = 4, kTexTop = 8, kTexBottom = 12;

// The effect table: an entry an id 0..121 ({effect file name, descriptor, the group made for the
// id}); ids 1..121 are the ones a lookup answers. The effects' texture dictionary is read into
// object slot 20 from the file named by the word at kEffectDictName.
inline constexpr GuestVa kEffectTable = 0x2B67F0, kEffectDictName = 0x2B6DC0;
inline constexpr uint32_t kEffectEntries = 122, kEffectEntryBytes = 12, kEntryFile = 0, kEntryDesc = 4,
                          kEntryGroup = 8;
inline constexpr int32_t kFirstEffectId = 1, kLastEffectId = 121;
inline constexpr uint32_t kEffectDictSlot = 20, kEffectDictMode = 2;

// Particle record fields.
inline constexpr uint32_t kChildPos = 0, kChildVel = 16, kChildAngle = 32, kChildAngleStep = 34, kChildAge = 36,
                          kChildMark = 38, kChildKind = 39, kChildMeasure = 40, kChildSize = 44,
                          kChildColour = 48, kChildFrame = 52, kChildNext = 60;
}  // namespace effects
