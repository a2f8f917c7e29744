#pragma once
// The one modal dialog box of the front-end screens: its title globals, the bits of its flags
// word and the keys of its own items, shared by the opener and drawing and by the input side.
#include <cstdint>

#include "host/core/translated.h"

namespace screens::dialog {
inline constexpr GuestVa kState = 0x36D0A8;  // 0 none, 1 opening, 2 open, 3 accepted, 4 cancelled
inline constexpr GuestVa kOpenTimer = 0x36CE58, kTitleText = 0x36D0A0, kBodyText = 0x36CE68;
inline constexpr GuestVa kValue0 = 0x36CF74, kValue1 = 0x36CF78, kCount0 = 0x36CE5C, kCount1 = 0x36CF94;
inline constexpr GuestVa kFlags = 0x36CE64, kRow = 0x36D0A4, kArrow0 = 0x36CF70, kArrow1 = 0x36CE6C;
inline constexpr GuestVa kEditText = 0x36CF7C, kEditMax = 0x36CE60, kEditWidth = 0x36CE54;
inline constexpr GuestVa kX = 0x36CE50, kY = 0x36D09C;
inline constexpr GuestVa kDialogOffset = 0x36CF80;  // {dx, dy, 0, 0}
inline constexpr GuestVa kNextTextScale = 0x2B3C58, kTextScale = 0x2B3C5C;
inline constexpr GuestVa kLastButtonPad = 0x36D098;

inline constexpr uint32_t kNone = 0, kOpening = 1, kOpen = 2, kAccepted = 3, kCancelled = 4;

inline constexpr uint32_t kMessage = 0x0001, kYesNo = 0x0002, kChooser = 0x0004, kNoTitle = 0x0008,
                          kBodyWhite = 0x0010, kSecondRow = 0x0020, kUnitSaves = 0x0040, kUnits = 0x0080,
                          kBodyForm1 = 0x0100, kKeepTransition = 0x0200, kWrap = 0x1000, kRepeatDelay = 0x2000,
                          kTextEntry = 0x4000, kButtonAlways = 0x8000;

// The box's own tables in the title image.
inline constexpr GuestVa kItems = 0x27FF30, kItemKeys = 0x2803D0, kStyles = 0x27CE10, kFrameGroup = 0x28B420;

// Button codes of the front end.
inline constexpr uint32_t kAccept = 0x41, kBack = 0x82, kLeft = 0x400, kRight = 0x800, kUp = 0x1000,
                          kDown = 0x2000;
// Menu sounds.
inline constexpr uint32_t kSfxMove = 5175, kSfxBack = 5178, kSfxAccept = 5180, kCueRefused = 5182;

// The screen manager's key-repeat countdowns, one per pad.
inline constexpr GuestVa kKeyRepeat = 0x34AE18;
}  // namespace screens::dialog
