#pragma once
// The notice panels the game flow shows between game states: a picture of the current language
// from a dictionary loaded for the occasion, for some kinds followed by a text box of one or two
// pages closed with a button, named once for their code, their callers and their tests, with the
// panel's state.
#include <cstdint>

#include "host/core/translated.h"

// The sequence (notice_panel.cpp), run on the game-flow task.
GUEST_EXTERN(LoadNoticeDict, 0x132A40)      // (path) -> 1 when the dictionary loaded into slot 21
GUEST_EXTERN(ReleaseNoticeDict, 0x132A6C)   // (): slot 21 released
GUEST_EXTERN(ShowNoticeObject, 0x132A8A)    // (kind, seconds f32): the panel of the kind, run to its end
GUEST_EXTERN(SelectNoticeKind, 0x133099)    // (kind) -> the picture name of 6..19, else 0; the kind's row set
GUEST_EXTERN(NoticePanelLoop, 0x133381)     // (picture name, seconds f32): one cycle a frame until closed

// The drawing (notice_draw.cpp), each frame from the frame function.
GUEST_EXTERN(DrawNoticePanel, 0x132B0A)     // (): the running panel over the frame; the drawn flag

namespace notice {
// NoticePanelState: the drawn flag, the dictionary, the picture and icon words, the page flags,
// the offset, the text-box flag, the pages left, the cue, the countdown; the three quads and the
// text box rectangle; in the title's data the timed-phase flag, offset and scales, the colour
// records (the text box's alpha byte) and the three text ids.
inline constexpr GuestVa kDrawn = 0x3B3E28, kDict = 0x3B3E2C, kPicture = 0x3B3E30, kIcon = 0x3B3E34, kPage1 = 0x3B3E38,
                         kPage2 = 0x3B3E3C, kOffsetX = 0x3B3E40, kTextBox = 0x3B3E44, kPages = 0x3B3E48, kCue = 0x3B3E4C,
                         kCountdown = 0x3B3E50;
inline constexpr GuestVa kBoxQuad = 0x3B3CC8, kBoxRect = 0x3B3D38, kIconQuad = 0x3B3D48, kPictureQuad = 0x3B3DB8;
inline constexpr GuestVa kTimed = 0x2B7710, kOffsetY = 0x2B7714, kScaleX = 0x2B7718, kScaleY = 0x2B771C,
                         kColour = 0x2B7720, kBoxColour = 0x2B7724, kBoxAlpha = 0x2B7727, kTextA = 0x2B7728,
                         kTextB = 0x2B772C, kTextC = 0x2B7730;
inline constexpr uint32_t kNoText = 690, kSlot = 21;
// The kinds' rows through the 14-entry jump table, the picture names, the language folders, the
// path format, the icon's name and the language word.
inline constexpr GuestVa kKindTable = 0x133349, kPictureNames = 0x2B74D8, kFolders = 0x2B75B8, kPathFormat = 0x2B7738,
                         kIconName = 0x2B76F8, kLanguage = 0x389AD8, kVolume = 0x389AEC;
inline constexpr uint32_t kFirstKind = 6, kKinds = 14, kFolderBytes = 64;
}  // namespace notice
