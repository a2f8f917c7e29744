#pragma once
// The screen-item layer and what stands on it, by their guest addresses, named once for the
// files that call them.
#include "host/core/translated.h"

// Sprite quads, the single 2D submit point, the sprite pass and the screen title.
GUEST_EXTERN(Draw2DIndexed, 0x0CA7F0)
GUEST_EXTERN(DrawScreenQuad, 0x0C9D67)
GUEST_EXTERN(DrawScreenQuadAt, 0x0CA219)
GUEST_EXTERN(DrawScreenQuadColoured, 0x0C9807)
GUEST_EXTERN(DrawScreenSprites, 0x0C92D7)
GUEST_EXTERN(DrawScreenTitle, 0x0C8D9D)
GUEST_EXTERN(DrawTextAtScreenItem, 0x0C8ED4)

// Item texts and item groups.
GUEST_EXTERN(ClearScreenItemGroupFlags, 0x0CA4CA)
GUEST_EXTERN(DrawScreenItemGroup, 0x0CA3B0)
GUEST_EXTERN(DrawScreenItemGroupAt, 0x0CA26A)
GUEST_EXTERN(DrawScreenItemString, 0x0C9100)
GUEST_EXTERN(DrawScreenItemText, 0x0C8F1A)
GUEST_EXTERN(DrawScreenItemTextAt, 0x0CA52D)
GUEST_EXTERN(DrawScreenTexts, 0x0C8E71)
GUEST_EXTERN(SetScreenItemGroupFlags, 0x0CA46B)

// The screen quad pool, its per-frame pass, the texture slots' release and the overlay markers.
GUEST_EXTERN(AddScreenQuad, 0x0C721B)
GUEST_EXTERN(BindStyleTextures, 0x0C7AA7)
GUEST_EXTERN(DrawScreenQuads, 0x0C7343)
GUEST_EXTERN(HideScreenQuads, 0x0C7135)
GUEST_EXTERN(PlaceScreenQuad, 0x0C78D4)
GUEST_EXTERN(PlaceScreenQuadMirrored, 0x0C7764)
GUEST_EXTERN(PlaceScreenQuadMirroredSized, 0x0C77ED)
GUEST_EXTERN(PlaceScreenQuadSized, 0x0C786A)
GUEST_EXTERN(ReleaseFrontEnd, 0x0CA57E)
GUEST_EXTERN(ReleaseSlot3Model, 0x0CA59A)
GUEST_EXTERN(RenderScreenQuad, 0x0C7572)
GUEST_EXTERN(ResetScreenQuads, 0x0C75C7)
GUEST_EXTERN(RotateScreenQuad, 0x0C7963)
GUEST_EXTERN(ScrollScreenQuad, 0x0C7437)
GUEST_EXTERN(SetOverlayMarkerPosition, 0x0CA5CC)
GUEST_EXTERN(SetOverlayMarkerValues, 0x0CA683)
GUEST_EXTERN(SetScreenQuadColour, 0x0C70C3)
GUEST_EXTERN(ShowOnlyScreenQuads, 0x0C71C1)
GUEST_EXTERN(ShowScreenQuads, 0x0C717B)

// Option rows display and cursor effects, and the options screens' input.
GUEST_EXTERN(FindFirstActiveCameraView, 0x0C7FFD)
GUEST_EXTERN(HandleSettingsInput, 0x0C855C)
GUEST_EXTERN(HandleViewOptionsInput, 0x0C802D)
GUEST_EXTERN(ItemOffsetToEffectSpace, 0x0C8D6A)
GUEST_EXTERN(PlaceCursorEffects, 0x0C833A)
GUEST_EXTERN(ShowOptionToggle, 0x0C7F8A)
GUEST_EXTERN(ShowOptionValues, 0x0C7AE2)

// The player caption panels.
GUEST_EXTERN(DrawScorerCaption, 0x0C554C)
GUEST_EXTERN(DrawSlot10PlayerCaption, 0x0C5132)
GUEST_EXTERN(DrawSlot12PlayerCaption, 0x0C545B)
GUEST_EXTERN(DrawSlot13PlayerCaption, 0x0C52F9)

// The in-match overlay's pitch radar (a dot per player, the extra player and the ball) and its
// ten markers (pitch_radar.cpp).
GUEST_EXTERN(DrawPitchRadar, 0x0C6C81)
GUEST_EXTERN(DrawOverlayMarkers, 0x0CA6B5)

// The in-match side panels: featured player, set-up text, labels, meter bar and gauge
// (side_meter_panel.cpp).
GUEST_EXTERN(DrawSideMeterPanel, 0x0C5774)

// The in-match overlay's score and clock board and the attempt-tally panel of period 4.
GUEST_EXTERN(DrawScoreboard, 0x0C4ED4)
GUEST_EXTERN(DrawAttemptTallyPanel, 0x0C4C00)
