/*
 * Scales one frame of 32-bit pixels into SDL's window surface, blends the overlay over the result
 * in place, copies the finished rows out when a picture is asked for, and then shows the surface.
 * Blend and copy read the pixels the blit has just written, so this order has to stay. The
 * caller's SurfacePresenter carries the client size from one call to the next.
 */
#include "host/render/present_surface.h"

#include <cstring>

#include "host/render/fb_frames.h"
#include "host/render/present_geometry.h"

int surface_present(SurfacePresenter& p, SDL_Window* window, const uint32_t* display, const OverlayBitmap* overlay,
                    bool stretch, PresentedPicture* shot) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target || target->w <= 0 || target->h <= 0) return 0;
    const int W = target->w, H = target->h;
    // The stored size starts at -1 and a usable one is at least 1, so the first present always
    // clears.
    if (W != p.last_w || H != p.last_h) {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        p.last_w = W;
        p.last_h = H;
    }
    // The surface wraps the caller's pixels without copying them, so display must stay valid until
    // SDL_FreeSurface.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(display), kScanWidth, kScanHeight,
                                                             32, kScanWidth * 4, SDL_PIXELFORMAT_RGB888);
    if (!source) return 0;
    const PresentRect r = present_dest_rect(W, H, stretch);
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(source, nullptr, target, &dst);
    SDL_FreeSurface(source);
    // The loop below treats a pixel as one 32-bit XRGB word. In another format neither overlay nor
    // shot is touched.
    const bool direct = target->format->format == SDL_PIXELFORMAT_RGB888 ||
                        target->format->format == SDL_PIXELFORMAT_ARGB8888;
    if ((overlay && overlay->w == W && overlay->h == H) || shot) {
        if (direct && SDL_LockSurface(target) == 0) {
            for (int y = 0; y < H; ++y) {
                // The pitch counts bytes and may exceed W * 4, so the row offset is added before
                // the cast.
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) + size_t(y) * target->pitch);
                if (overlay && overlay->w == W && overlay->h == H) {
                    const uint32_t* src = overlay->px.data() + size_t(y) * W;
                    for (int x = 0; x < W; ++x) row[x] = blend_premultiplied(src[x], row[x]);
                }
                if (shot) shot->px.insert(shot->px.end(), row, row + W);
            }
            SDL_UnlockSurface(target);
            if (shot) {
                shot->w = W;
                shot->h = H;
            }
        }
    }
    SDL_UpdateWindowSurface(window);
    return 0;
}
