#pragma once
// The knockout cup's bracket chart (screen 30): its cells, built once from the screen's
// templates, and the words of the shown round, page and scroll, shared by its input and drawing.
#include <cstdint>

#include "host/core/translated.h"

namespace screens::bracket {
// BracketCells: 16 rows of two columns of four 16-byte cells (goals, label, name, row
// background); a cell holds x and y, and the goals cell a blank flag and the line's running
// number (side n mod 2 of match n / 2 of the column's round).
inline constexpr GuestVa kCells = 0x36DD30;
inline constexpr uint32_t kRows = 16, kColumns = 2, kSlots = 4;
inline constexpr uint32_t kGoals = 0, kLabel = 1, kName = 2, kBackground = 3;
inline constexpr uint32_t kCellX = 0, kCellY = 4, kCellBlank = 8, kCellNumber = 12;
inline constexpr GuestVa cell(uint32_t r, uint32_t c, uint32_t s) { return kCells + 128 * r + 64 * c + 16 * s; }

inline constexpr GuestVa kLayoutBuilt = 0x36D28C, kGroupOffsetY = 0x36E548;
inline constexpr GuestVa kFirstRound = 0x36D260, kFirstMatch = 0x36D280, kRound = 0x36E534, kPageCount = 0x2B3F1C,
                         kPage = 0x36E53C, kScrollOffset = 0x36D2B8, kScrollRest = 0x36E530;
inline constexpr uint32_t kLastRound = 2;

// Item keys: the two round titles, the scroll marker at rest and moving, the scroll thumb, the
// markers of due matches.
inline constexpr uint32_t kLeftTitle = 0x10, kRightTitle = 0x11, kMarkerRest = 0x30, kMarkerForward = 0x31,
                          kMarkerBack = 0x32, kThumb = 0x33;
inline constexpr uint32_t marker(uint32_t g, uint32_t c, uint32_t l) { return 0xB0A + 0x10 * g + 4 * c + l; }
}  // namespace screens::bracket
