#pragma once
// The records and globals of the screen-item layer: the 28-byte item that places a sprite and a
// text on the 2D screen, the 44-byte style of one rectangle of a sprite, the 28-byte 2D vertex
// and the one quad buffer that every sprite drawer fills.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/screens_a_names.h"

namespace screens {
// ScreenItem: one element of an item array, ended by an item whose style index is -1.
inline constexpr uint32_t kItemBytes = 28;
inline constexpr uint32_t kItemFlags = 0, kItemStyle = 4, kItemX = 8, kItemY = 12, kItemScaleX = 20,
                          kItemScaleY = 24;
inline constexpr int32_t kEndOfItems = -1;
// Flag bits of an item: shown, placed relative to the screen offset, and the bits that keep an
// item out of the sprite pass (kept apart, an aligned text, a screen title).
inline constexpr uint32_t kShown = 0x0001, kOffset = 0x0004, kNotSprite = 0x0008 | 0x0010 | 0x0020 | 0x0080;

// ScreenItemStyle: entry i of a style table lies at table + 44 * i; +40 chains the next style of
// the same sprite (negative ends it).
inline constexpr uint32_t kStyleBytes = 44;
inline constexpr uint32_t kStyleTexture = 4, kStyleX = 8, kStyleY = 12, kStyleWidth = 16, kStyleHeight = 20,
                          kStyleULeft = 24, kStyleURight = 28, kStyleVTop = 32, kStyleVBottom = 36,
                          kStyleNext = 40;

// ScreenVertex, and the quad buffer of four of them (top-left, top-right, bottom-left,
// bottom-right) drawn as a triangle strip through the indices 0, 1, 2, 3.
inline constexpr uint32_t kVertexBytes = 28;
inline constexpr uint32_t kVertexX = 0, kVertexY = 4, kVertexColour = 16, kVertexU = 20, kVertexV = 24;
inline constexpr GuestVa kQuadBuffer = 0x34E078;
inline constexpr GuestVa vertex(uint32_t k) { return kQuadBuffer + kVertexBytes * k; }
inline constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// The current screen's tables, installed together by the screen set-up.
inline constexpr GuestVa kCurrentItems = 0x34B500;
inline constexpr GuestVa kCurrentTextPairs = 0x34B5C0;
inline constexpr GuestVa kCurrentStyles = 0x34B5C4;
inline constexpr GuestVa kCurrentKeyPairs = 0x36CF90;
// Integer pixel offsets of items placed relative to the screen.
inline constexpr GuestVa kOffsetX = 0x34E118, kOffsetY = 0x34E11C;
// The shared items of the screen title: its panel (key 0x3000) and its text item (key 19).
inline constexpr GuestVa kSharedItems = 0x275AB8, kSharedStyles = 0x275170, kSharedKeyPairs = 0x275DB0;

// The text bits of an item: alignment (0x20 centred, else 0x10 ending at the point), raised by
// the text height times the scale, a screen title, the colour field, the scale and the shadow.
inline constexpr uint32_t kTextCentred = 0x0020, kTextEnds = 0x0010, kTextRaised = 0x0040, kTextTitle = 0x0080,
                          kTextColour = 0x0F00, kTextScale15 = 0x1000, kTextScale2 = 0x2000, kTextShadow = 0x8000;
// The text layer's character height at scale 1.
inline constexpr GuestVa kTextHeight = 0x359550;

// The divisors that turn screen pixels into effect space, the same for every effect placed on
// screen items.
inline constexpr GuestVa kEffectDivisorX = 0x2313C4, kEffectDivisorY = 0x232248;

// FindScreenItem's answer for a key its table lacks.
inline constexpr uint32_t kNoItem = 0xFFFFFFFF;

// The item of `key` in the array `items`, by FindScreenItem(key, keys) (keys 0: the current
// screen's table), as the title reaches it: a key the table lacks gives the slot before the array.
inline GuestVa item_for_key(guest::Routine& rt, GuestVa items, uint32_t key, GuestVa keys, GuestVa self) {
    return items + kItemBytes * guest::call_cdecl(rt, gva::FindScreenItem, self, {key, keys});
}
// The same, or 0 when the table lacks the key (for callers that skip such a key).
inline GuestVa find_item(guest::Routine& rt, GuestVa items, uint32_t key, GuestVa keys, GuestVa self) {
    const uint32_t index = guest::call_cdecl(rt, gva::FindScreenItem, self, {key, keys});
    return index == kNoItem ? 0 : items + kItemBytes * index;
}

// The title constants that choose the placement case of an axis: below c1 mirrored, exactly c2
// unscaled, else scaled.
inline constexpr GuestVa kMirroredBelow = 0x2311D8, kUnscaledAt = 0x2311C8;

// The cursor list of a menu: 12-byte entries (header first, each +0 a text id, -1 ending the
// list), the cursor's row and six per-row flag words (bit 0: the row cannot be chosen).
inline constexpr GuestVa kCurrentCursorList = 0x34B234, kCursorIndex = 0x34AFCC, kCursorEntryFlags = 0x34B244;
inline constexpr uint32_t kCursorEntryBytes = 12, kCursorRows = 6;
inline constexpr uint32_t kRowUnavailable = 1;
}  // namespace screens
