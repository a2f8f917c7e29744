/*
 * Describes by hand what C++ virtual calls would generate. A caller reads the table pointer from
 * the start of an object, picks a function by its fixed slot and passes the object back as the
 * first argument. Slot order is therefore the contract: moving an entry redirects calls without a
 * compile error at the caller. Resource tables share their first four slots, so any resource can
 * be retained or released the same way. Size assertions catch an added or lost slot, and the
 * record structs carry arguments and results between caller and methods.
 */
#pragma once
// The movie device's public shapes: result codes, the records its methods take (in Direct3D 8's
// layouts) and the method tables of the Direct3D object, the device and the resources. Every
// object holds its table first and a 32-bit reference count second.
#include <atomic>
#include <cstdint>

#include "host/platform/gfx_device.h"

namespace movie {

// The graphics layer's codes, and two of the Direct3D 8 interface's own.
using gfx::E_FAIL;
using gfx::E_INVALIDARG;
using gfx::E_OUTOFMEMORY;
using gfx::HRESULT;
using gfx::S_OK;
// The cast turns the code into a negative number, so tests such as `hr < 0` treat it as a failure.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

struct D3D8Matrix {
    float m[4][4];
};
struct D3D8Viewport {
    uint32_t x, y, width, height;
    float min_z, max_z;
};
// Seventeen floats without padding: 4 * 16 + 4 = 68 bytes.
struct D3D8Material {
    float diffuse[4], ambient[4], specular[4], emissive[4];
    float power;
};
// One type word and 25 floats make 104 bytes. The order differs from the material's: here specular
// comes before ambient.
struct D3D8Light {
    uint32_t type;  // 1 point, 2 spot, 3 directional
    float diffuse[4], specular[4], ambient[4];
    float position[3], direction[3];
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
// Catches a member added, removed or padded. Two members of equal size that trade places still
// pass.
static_assert(sizeof(D3D8Material) == 68 && sizeof(D3D8Light) == 104 && sizeof(D3D8Matrix) == 64);

// Six 32-bit members precede the pointer, which puts it at offset 24 with no padding for both
// 32-bit and 64-bit pointers.
struct D3D8PresentParameters {
    uint32_t width, height, format, count, multisample_type, swap_effect;
    void* window;
    uint32_t windowed, auto_depth_stencil;
    uint32_t depth_stencil_format, flags, refresh_rate, interval;
};

struct D3D8Rect {
    int32_t left, top, right, bottom;
};
// The depth range follows the four edges instead of being split between near and far corners, so
// positional initialisers must give front and back last.
struct D3D8Box {
    uint32_t left, top, right, bottom, front, back;
};
// lock_level fills this in. `pitch` is the byte step between stored rows, which for compressed
// formats are rows of blocks, and `bits` points at the first row of the level.
struct D3D8LockedRect {
    int32_t pitch;
    void* bits;
};
// Adds the step between slices: slice z starts z * slice_pitch bytes after `bits`.
struct D3D8LockedBox {
    int32_t row_pitch, slice_pitch;
    void* bits;
};
// cube_level_desc clears this and then fills it, giving `size` in bytes for a single face.
struct D3D8SurfaceDesc {
    uint32_t format, type, usage, pool, size, multisample_type, width, height;
};
// Has no multisample member, so width sits one place earlier than in D3D8SurfaceDesc and the two
// cannot stand in for each other.
struct D3D8VolumeDesc {
    uint32_t format, type, usage, pool, size, width, height, depth;
};

// Declarations are enough here because the tables only pass pointers to these types; the code that
// reads their members needs the full definitions.
struct D3D8Device;
struct D3D8Object;
struct D3D8Texture;  // 2D, cube and volume textures share the record
using D3D8CubeTexture = D3D8Texture;
using D3D8VolumeTexture = D3D8Texture;
struct D3D8Volume;
struct D3D8Surface;
struct D3D8Buffer;  // vertex and index buffers share the record
using D3D8VertexBuffer = D3D8Buffer;
using D3D8IndexBuffer = D3D8Buffer;

// Resource types answered by `GetType`.
enum : uint32_t { kTypeSurface = 1, kTypeTexture = 3, kTypeVolumeTexture = 4, kTypeCubeTexture = 5,
                  kTypeVertexBuffer = 6, kTypeIndexBuffer = 7 };

// The slots every resource table starts with; `T` is the resource record.
template <typename T>
struct ResourceSlots {
    // Slots 0 to 3, the same for each kind of resource. `T` changes only the pointer type, not the
    // layout.
    HRESULT (*QueryInterface)(T*, const void* iid, void** out);
    // AddRef and Release return a plain count, not a result code, so testing their value for
    // failure makes no sense.
    uint32_t (*AddRef)(T*);
    uint32_t (*Release)(T*);
    HRESULT (*GetDevice)(T*, D3D8Device** out);
};
// Slots 4-7 of buffers and textures.
template <typename T>
struct ResourceInfoSlots {
    // The private-data entries are declared with the object alone, so they cannot see a key or
    // data. The texture tables fill both with the same resource_ok function.
    HRESULT (*SetPrivateData)(T*);
    HRESULT (*GetPrivateData)(T*);
    void (*PreLoad)(T*);
    uint32_t (*GetType)(T*);
};

// Four base, four info and three own slots make 11. GetDesc has no output parameter here, unlike
// the surface and texture versions.
struct D3D8BufferTable {
    ResourceSlots<D3D8Buffer> base;
    ResourceInfoSlots<D3D8Buffer> info;
    HRESULT (*Lock)(D3D8Buffer*, uint32_t offset, uint32_t size, uint8_t** out, uint32_t flags);
    HRESULT (*Unlock)(D3D8Buffer*);
    HRESULT (*GetDesc)(D3D8Buffer*);
};
// Surfaces have no info slots, so slot 4 is GetDesc here but SetPrivateData on a texture. Code
// must know which kind it holds before calling anything past slot 3.
struct D3D8SurfaceTable {
    ResourceSlots<D3D8Surface> base;
    HRESULT (*GetDesc)(D3D8Surface*, D3D8SurfaceDesc* out);
    HRESULT (*LockRect)(D3D8Surface*, D3D8LockedRect* out, const D3D8Rect* rect, uint32_t flags);
    HRESULT (*UnlockRect)(D3D8Surface*);
};
// Own entries start at slot 8, after the four base and four info slots. kTextureTable is the
// instance for 2D textures.
struct D3D8TextureTable {
    ResourceSlots<D3D8Texture> base;
    ResourceInfoSlots<D3D8Texture> info;
    uint32_t (*GetLevelCount)(D3D8Texture*);
    HRESULT (*GetLevelDesc)(D3D8Texture*, uint32_t level, D3D8SurfaceDesc* out);
    HRESULT (*GetSurfaceLevel)(D3D8Texture*, uint32_t level, D3D8Surface** out);
    HRESULT (*LockRect)(D3D8Texture*, uint32_t level, D3D8LockedRect* out, const D3D8Rect* rect, uint32_t flags);
    HRESULT (*UnlockRect)(D3D8Texture*, uint32_t level);
};
// Same slot positions as the 2D table, but three entries take a face before the level. Calling one
// through the wrong table type would shift the arguments, so the texture's type must be known
// first.
struct D3D8CubeTextureTable {
    ResourceSlots<D3D8Texture> base;
    ResourceInfoSlots<D3D8Texture> info;
    uint32_t (*GetLevelCount)(D3D8Texture*);
    HRESULT (*GetLevelDesc)(D3D8Texture*, uint32_t level, D3D8SurfaceDesc* out);
    HRESULT (*GetCubeMapSurface)(D3D8Texture*, uint32_t face, uint32_t level, D3D8Surface** out);
    HRESULT (*LockRect)(D3D8Texture*, uint32_t face, uint32_t level, D3D8LockedRect* out, const D3D8Rect* rect,
                        uint32_t flags);
    HRESULT (*UnlockRect)(D3D8Texture*, uint32_t face, uint32_t level);
};
// Also 13 slots, with boxes in place of rectangles and volumes in place of surfaces.
struct D3D8VolumeTextureTable {
    ResourceSlots<D3D8VolumeTexture> base;
    ResourceInfoSlots<D3D8VolumeTexture> info;
    uint32_t (*GetLevelCount)(D3D8VolumeTexture*);
    HRESULT (*GetLevelDesc)(D3D8VolumeTexture*, uint32_t level, D3D8VolumeDesc* out);
    HRESULT (*GetVolumeLevel)(D3D8VolumeTexture*, uint32_t level, D3D8Volume** out);
    HRESULT (*LockBox)(D3D8VolumeTexture*, uint32_t level, D3D8LockedBox* out, const D3D8Box* box, uint32_t flags);
    HRESULT (*UnlockBox)(D3D8VolumeTexture*, uint32_t level);
};
// Like surfaces, single volume levels have no info slots: four base entries are followed directly
// by four of their own.
struct D3D8VolumeTable {
    ResourceSlots<D3D8Volume> base;
    HRESULT (*GetContainer)(D3D8Volume*);
    HRESULT (*GetDesc)(D3D8Volume*, D3D8VolumeDesc* out);
    HRESULT (*LockBox)(D3D8Volume*, D3D8LockedBox* out, const D3D8Box* box, uint32_t flags);
    HRESULT (*UnlockBox)(D3D8Volume*);
};
// Counts slots by size, which works because each entry is one function pointer, as wide as `void*`
// on the platforms this builds for. A swap of two entries is not caught.
static_assert(sizeof(D3D8BufferTable) == 11 * sizeof(void*) && sizeof(D3D8SurfaceTable) == 7 * sizeof(void*) &&
              sizeof(D3D8TextureTable) == 13 * sizeof(void*) && sizeof(D3D8CubeTextureTable) == 13 * sizeof(void*) &&
              sizeof(D3D8VolumeTextureTable) == 13 * sizeof(void*) && sizeof(D3D8VolumeTable) == 8 * sizeof(void*));

// Only four slots: the three lifetime entries, then CreateDevice at slot 3, where resources have
// GetDevice.
struct D3D8ObjectTable {
    HRESULT (*QueryInterface)(D3D8Object*, const void* iid, void** out);
    uint32_t (*AddRef)(D3D8Object*);
    uint32_t (*Release)(D3D8Object*);
    HRESULT (*CreateDevice)(D3D8Object*, uint32_t adapter, uint32_t type, void* focus_window, uint32_t flags,
                            D3D8PresentParameters* params, D3D8Device** out);
};
// The count is atomic, so references can be taken and dropped from several threads without losing
// an update.
struct D3D8Object {
    const D3D8ObjectTable* table;
    std::atomic<uint32_t> refs;
};

using D3D8Slot = HRESULT (*)(D3D8Device*);
// All 59 entries must keep their place, counted from 0. A new method can only take over an
// existing placeholder or go at the end, with the assertion below raised to match.
struct D3D8DeviceTable {
    HRESULT (*QueryInterface)(D3D8Device*, const void* iid, void** out);
    uint32_t (*AddRef)(D3D8Device*);
    uint32_t (*Release)(D3D8Device*);
    // Placeholders are named after their index, which makes them handy checkpoints: three entries
    // come before slot3, so Present falls on slot 8.
    D3D8Slot slot3, slot4, slot5, slot6, slot7;
    HRESULT (*Present)(D3D8Device*, const void* src, const void* dst, void* window, const void* dirty);
    HRESULT (*GetBackBuffer)(D3D8Device*, uint32_t index, uint32_t type, D3D8Surface** out);
    HRESULT (*BeginScene)(D3D8Device*);
    HRESULT (*EndScene)(D3D8Device*);
    // d3d8_clear has this signature and reads bits 1, 2 and 4 of `flags` as colour, depth and
    // stencil; of `stencil` it keeps the low 8 bits.
    HRESULT (*Clear)(D3D8Device*, uint32_t count, const D3D8Rect* rects, uint32_t flags, uint32_t colour, float z,
                     uint32_t stencil);
    HRESULT (*SetTransform)(D3D8Device*, uint32_t state, const D3D8Matrix* m);
    HRESULT (*GetTransform)(D3D8Device*, uint32_t state, D3D8Matrix* out);
    HRESULT (*SetRenderState)(D3D8Device*, uint32_t state, uint32_t value);
    HRESULT (*GetRenderState)(D3D8Device*, uint32_t state, uint32_t* out);
    HRESULT (*SetTextureStageState)(D3D8Device*, uint32_t stage, uint32_t type, uint32_t value);
    HRESULT (*GetTextureStageState)(D3D8Device*, uint32_t stage, uint32_t type, uint32_t* out);
    HRESULT (*SetTexture)(D3D8Device*, uint32_t stage, D3D8Texture* texture);
    HRESULT (*GetTexture)(D3D8Device*, uint32_t stage, D3D8Texture** out);
    HRESULT (*SetStreamSource)(D3D8Device*, uint32_t stream, D3D8Buffer* vb, uint32_t stride);
    HRESULT (*GetStreamSource)(D3D8Device*, uint32_t stream, D3D8Buffer** out, uint32_t* stride);
    // Direct3D 8 sets the base vertex together with the index buffer rather than per draw, so
    // DrawIndexedPrimitive below has no such parameter.
    HRESULT (*SetIndices)(D3D8Device*, D3D8Buffer* ib, uint32_t base_vertex);
    HRESULT (*GetIndices)(D3D8Device*, D3D8Buffer** out, uint32_t* base_vertex);
    HRESULT (*DrawPrimitive)(D3D8Device*, uint32_t type, uint32_t start, uint32_t count);
    HRESULT (*DrawIndexedPrimitive)(D3D8Device*, uint32_t type, uint32_t min_index, uint32_t vertices,
                                    uint32_t start_index, uint32_t count);
    // The UP draws take vertices straight from the caller's memory, `stride` bytes apart, instead
    // of from a bound buffer.
    HRESULT (*DrawPrimitiveUP)(D3D8Device*, uint32_t type, uint32_t count, const void* data, uint32_t stride);
    HRESULT (*DrawIndexedPrimitiveUP)(D3D8Device*, uint32_t type, uint32_t min_index, uint32_t vertices,
                                      uint32_t count, const void* indices, uint32_t index_format, const void* data,
                                      uint32_t stride);
    // The texture code treats `levels` of 0 as a request for the full chain down to one texel,
    // limited to 12 levels.
    HRESULT (*CreateTexture)(D3D8Device*, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, D3D8Texture** out);
    HRESULT (*CreateVertexBuffer)(D3D8Device*, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  D3D8Buffer** out);
    HRESULT (*CreateIndexBuffer)(D3D8Device*, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                 D3D8Buffer** out);
    // Takes a lockable argument that the depth-stencil entry below lacks;
    // d3d8_create_render_target ignores it.
    HRESULT (*CreateRenderTarget)(D3D8Device*, uint32_t w, uint32_t h, uint32_t format, uint32_t multisample,
                                  uint32_t lockable, D3D8Surface** out);
    HRESULT (*CreateDepthStencilSurface)(D3D8Device*, uint32_t w, uint32_t h, uint32_t format, uint32_t multisample,
                                         D3D8Surface** out);
    // Null for either surface selects the device's default, not an empty binding.
    HRESULT (*SetRenderTarget)(D3D8Device*, D3D8Surface* target, D3D8Surface* depth);
    HRESULT (*GetRenderTarget)(D3D8Device*, D3D8Surface** out);
    HRESULT (*GetDepthStencilSurface)(D3D8Device*, D3D8Surface** out);
    HRESULT (*SetViewport)(D3D8Device*, const D3D8Viewport* v);
    HRESULT (*GetViewport)(D3D8Device*, D3D8Viewport* out);
    HRESULT (*SetMaterial)(D3D8Device*, const D3D8Material* m);
    HRESULT (*GetMaterial)(D3D8Device*, D3D8Material* out);
    HRESULT (*SetLight)(D3D8Device*, uint32_t index, const D3D8Light* light);
    HRESULT (*GetLight)(D3D8Device*, uint32_t index, D3D8Light* out);
    HRESULT (*LightEnable)(D3D8Device*, uint32_t index, uint32_t enable);
    // In Direct3D 8 this one value is either a fixed vertex format code or the handle of a created
    // shader.
    HRESULT (*SetVertexShader)(D3D8Device*, uint32_t value);
    HRESULT (*GetVertexShader)(D3D8Device*, uint32_t* out);
    HRESULT (*SetVertexShaderConstant)(D3D8Device*, uint32_t first, const void* data, uint32_t count);
    HRESULT (*SetPixelShader)(D3D8Device*, uint32_t handle);
    HRESULT (*GetPixelShader)(D3D8Device*, uint32_t* out);
    // A checkpoint as above: GetPixelShader must be slot 48 and SetGammaRamp slot 50.
    D3D8Slot slot49;
    HRESULT (*SetGammaRamp)(D3D8Device*, uint32_t flags, const void* ramp);
    HRESULT (*GetGammaRamp)(D3D8Device*, void* out);
    HRESULT (*SetPaletteEntries)(D3D8Device*, uint32_t palette, const uint32_t* entries);
    D3D8Slot slot53, slot54;
    HRESULT (*PresentQuiet)(D3D8Device*);
    HRESULT (*CreateImageSurface)(D3D8Device*, uint32_t w, uint32_t h, uint32_t format, D3D8Surface** out);
    HRESULT (*CreateCubeTexture)(D3D8Device*, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                 uint32_t pool, D3D8Texture** out);
    HRESULT (*CreateVolumeTexture)(D3D8Device*, uint32_t w, uint32_t h, uint32_t d, uint32_t levels, uint32_t usage,
                                   uint32_t format, uint32_t pool, D3D8VolumeTexture** out);
};
// Fails the build when an entry is added or dropped, which would shift all the slots after it.
static_assert(sizeof(D3D8DeviceTable) == 59 * sizeof(void*));

// Holds nothing but the table. The render-target and clear methods ignore the device pointer they
// get and take their data from d3d8_state().
struct D3D8Device {
    const D3D8DeviceTable* table;
};

}  // namespace movie
