#pragma once
// A small graphics device of our own, shaped like the Direct3D 11 calls the renderer makes,
// over OpenGL 4.5 core on a surfaceless EGL context: a device that creates textures, buffers,
// views, state objects, shaders, input layouts and queries, and an immediate context that
// binds, draws, clears, maps, copies and resolves. Calls answer HRESULT-style codes so the
// renderer's failure texts and codes stand as they are.
//
// Conventions kept from Direct3D: row 0 of every texture is the top row (clip control with an
// upper-left origin), depth runs 0..1, state descriptors are plain zero-filled structures that
// compare byte for byte, and out-of-range buffer reads give zero (a robust context).
// One thread owns a device: the one that created it (its context is current there). Another
// thread may compile shaders through it with a worker context of its own current.
#include <atomic>
#include <cstdint>

namespace gfx {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
inline bool failed(HRESULT hr) { return hr < 0; }

// Formats carry DXGI's numbers.
enum Format : uint32_t {
    FORMAT_UNKNOWN = 0,
    FORMAT_R32G32B32A32_FLOAT = 2,
    FORMAT_R32G32B32_FLOAT = 6,
    FORMAT_R32G32_FLOAT = 16,
    FORMAT_R8G8B8A8_UNORM = 28,
    FORMAT_R32_FLOAT = 41,
    FORMAT_R32_UINT = 42,
    FORMAT_D24_UNORM_S8_UINT = 45,
    FORMAT_D16_UNORM = 55,
    FORMAT_R16_UINT = 57,
    FORMAT_BC1_UNORM = 71,
    FORMAT_BC2_UNORM = 74,
    FORMAT_BC3_UNORM = 77,
    FORMAT_B8G8R8A8_UNORM = 87,
    FORMAT_B8G8R8X8_UNORM = 88,
    FORMAT_BC7_UNORM = 98,
};

enum Usage : uint32_t { USAGE_DEFAULT = 0, USAGE_IMMUTABLE = 1, USAGE_DYNAMIC = 2, USAGE_STAGING = 3 };
enum Bind : uint32_t {
    BIND_VERTEX_BUFFER = 0x1,
    BIND_INDEX_BUFFER = 0x2,
    BIND_CONSTANT_BUFFER = 0x4,
    BIND_SHADER_RESOURCE = 0x8,
    BIND_RENDER_TARGET = 0x20,
    BIND_DEPTH_STENCIL = 0x40,
};
enum MapType : uint32_t { MAP_READ = 1, MAP_WRITE_DISCARD = 4, MAP_WRITE_NO_OVERWRITE = 5 };
enum ClearFlag : uint32_t { CLEAR_DEPTH = 1, CLEAR_STENCIL = 2 };

enum Blend : uint32_t {
    BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRC_COLOR = 3, BLEND_INV_SRC_COLOR = 4, BLEND_SRC_ALPHA = 5,
    BLEND_INV_SRC_ALPHA = 6, BLEND_DEST_ALPHA = 7, BLEND_INV_DEST_ALPHA = 8, BLEND_DEST_COLOR = 9,
    BLEND_INV_DEST_COLOR = 10, BLEND_SRC_ALPHA_SAT = 11, BLEND_BLEND_FACTOR = 14, BLEND_INV_BLEND_FACTOR = 15,
    // Beyond Direct3D: the blend factor's alpha in every channel (OpenGL's constant alpha).
    BLEND_FACTOR_ALPHA = 0x100, BLEND_INV_FACTOR_ALPHA = 0x101,
};
enum BlendOp : uint32_t { BLEND_OP_ADD = 1, BLEND_OP_SUBTRACT = 2, BLEND_OP_REV_SUBTRACT = 3, BLEND_OP_MIN = 4, BLEND_OP_MAX = 5 };
enum WriteMask : uint8_t { WRITE_RED = 1, WRITE_GREEN = 2, WRITE_BLUE = 4, WRITE_ALPHA = 8, WRITE_ALL = 15 };
enum Comparison : uint32_t {
    COMPARISON_NEVER = 1, COMPARISON_LESS, COMPARISON_EQUAL, COMPARISON_LESS_EQUAL, COMPARISON_GREATER,
    COMPARISON_NOT_EQUAL, COMPARISON_GREATER_EQUAL, COMPARISON_ALWAYS,
};
enum StencilOp : uint32_t {
    STENCIL_OP_KEEP = 1, STENCIL_OP_ZERO, STENCIL_OP_REPLACE, STENCIL_OP_INCR_SAT, STENCIL_OP_DECR_SAT,
    STENCIL_OP_INVERT, STENCIL_OP_INCR, STENCIL_OP_DECR,
};
enum Cull : uint32_t { CULL_NONE = 1, CULL_FRONT = 2, CULL_BACK = 3 };
enum Fill : uint32_t { FILL_WIREFRAME = 2, FILL_SOLID = 3 };
// Direct3D's filter numbers: bit 0 linear mip, bit 2 linear magnification, bit 4 linear minification.
enum Filter : uint32_t {
    FILTER_MIN_MAG_MIP_POINT = 0, FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x04, FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
    FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14, FILTER_MIN_MAG_MIP_LINEAR = 0x15, FILTER_ANISOTROPIC = 0x55,
};
enum Address : uint32_t { ADDRESS_WRAP = 1, ADDRESS_MIRROR = 2, ADDRESS_CLAMP = 3, ADDRESS_BORDER = 4, ADDRESS_MIRROR_ONCE = 5 };

struct Texture2DDesc {
    uint32_t width = 0, height = 0;
    uint32_t mip_levels = 1;  // 0: a full chain
    Format format = FORMAT_UNKNOWN;
    uint32_t samples = 1;
    Usage usage = USAGE_DEFAULT;
    uint32_t bind = 0;
};
struct BufferDesc {
    uint32_t bytes = 0;
    Usage usage = USAGE_DEFAULT;
    uint32_t bind = 0;
};
// Initial data of one level: rows `row_pitch` bytes apart (of 4 x 4 blocks for the block-
// compressed formats), `level_bytes` in all (needed for those formats only).
// A rectangle of a view's pixels, [left, right) x [top, bottom), row 0 on top.
struct Rect {
    uint32_t left, top, right, bottom;
};

struct SubresourceData {
    const void* data = nullptr;
    uint32_t row_pitch = 0;
    uint32_t level_bytes = 0;
};
struct MappedSubresource {
    void* data = nullptr;
    uint32_t row_pitch = 0;
};

// State descriptors, laid out like Direct3D's so that equal states compare equal byte for byte.
struct RenderTargetBlendDesc {
    uint32_t blend_enable, src, dst, op, src_alpha, dst_alpha, op_alpha;
    uint8_t write_mask, pad[3];
};
struct BlendDesc {
    uint32_t alpha_to_coverage, independent_blend;
    RenderTargetBlendDesc rt[8];
};
struct DepthStencilOpDesc {
    uint32_t fail, depth_fail, pass, func;
};
struct DepthStencilDesc {
    uint32_t depth_enable, depth_write_all, depth_func, stencil_enable;
    uint8_t stencil_read_mask, stencil_write_mask, pad[2];
    DepthStencilOpDesc front, back;
};
struct RasterizerDesc {
    uint32_t fill, cull, front_counter_clockwise;
    int32_t depth_bias;
    float depth_bias_clamp, slope_scaled_depth_bias;
    uint32_t depth_clip_enable, scissor_enable, multisample_enable, antialiased_line_enable;
};
struct SamplerDesc {
    uint32_t filter, address_u, address_v, address_w;
    float mip_lod_bias;
    uint32_t max_anisotropy, comparison;
    float border[4];
    float min_lod, max_lod;
};
static_assert(sizeof(BlendDesc) == 264 && sizeof(DepthStencilDesc) == 52 && sizeof(RasterizerDesc) == 40 &&
              sizeof(SamplerDesc) == 52);

// One vertex element; elements take attribute locations 0, 1, ... in list order.
struct InputElement {
    const char* semantic;
    uint32_t semantic_index;
    Format format;
    uint32_t offset;
};

struct Object {
    // Unique for the life of the process, so a context never mistakes a new object at a
    // freed object's address for the one it has bound.
    const uint64_t id = next_id();
    virtual ~Object() = default;

private:
    static uint64_t next_id() {
        static std::atomic<uint64_t> n{0};
        return n.fetch_add(1, std::memory_order_relaxed) + 1;
    }
};
struct Resource : Object {};
struct Texture2D : Resource {
    Texture2DDesc desc;
};
struct Buffer : Resource {
    BufferDesc desc;
};
struct View : Object {};  // render-target, depth-stencil or shader-resource view
struct BlendState : Object {};
struct DepthStencilState : Object {};
struct RasterizerState : Object {};
struct SamplerState : Object {};
struct Shader : Object {};
struct InputLayout : Object {};
struct Query : Object {};

// Frees any object of the layer; null is allowed.
void release(Object* o);
template <typename T>
void safe_release(T*& o) {
    release(o);
    o = nullptr;
}

// An adapter is an EGL device. Tests replace the list through a source of their own.
struct AdapterDesc {
    char description[128];
    uint64_t video_memory;
    uint32_t vendor;
};
struct AdapterSource {
    uint32_t (*count)() = nullptr;
    bool (*describe)(uint32_t index, AdapterDesc* out) = nullptr;
};
// Null restores the EGL devices.
void set_adapter_source(const AdapterSource* source);
uint32_t adapter_count();
bool adapter_describe(uint32_t index, AdapterDesc* out);

class Device;
class Context;

// A context in a device's share group for another thread: shaders created there while it is
// current are usable by the device's own context once Finish has returned. Made and destroyed
// by that thread (the destructor releases it).
struct Worker {
    virtual ~Worker() = default;
    virtual bool MakeCurrent() = 0;
    // Returns once a fence placed after the work so far has signalled.
    virtual void Finish() = 0;
};

// Creates the device on the adapter of that index, or (-1) on the default display, and makes
// its context current on the calling thread. A 4.5 core context answers feature level 11_0.
HRESULT create_device(int adapter, Device** device, Context** context, uint32_t* feature_level);
constexpr uint32_t kFeatureLevel11_0 = 0xB000;

class Device {
public:
    virtual ~Device() = default;
    // `init`, when given, holds one entry per level (the first only for a full chain).
    virtual HRESULT CreateTexture2D(const Texture2DDesc& d, const SubresourceData* init, Texture2D** out) = 0;
    virtual HRESULT CreateBuffer(const BufferDesc& d, const void* init, Buffer** out) = 0;
    virtual HRESULT CreateRenderTargetView(Resource* r, View** out) = 0;
    virtual HRESULT CreateDepthStencilView(Resource* r, View** out) = 0;
    virtual HRESULT CreateShaderResourceView(Resource* r, View** out) = 0;
    virtual HRESULT CreateBlendState(const BlendDesc& d, BlendState** out) = 0;
    virtual HRESULT CreateDepthStencilState(const DepthStencilDesc& d, DepthStencilState** out) = 0;
    virtual HRESULT CreateRasterizerState(const RasterizerDesc& d, RasterizerState** out) = 0;
    virtual HRESULT CreateSamplerState(const SamplerDesc& d, SamplerState** out) = 0;
    // GLSL 4.50 source; the info log goes to `log` (may be null) on failure.
    virtual HRESULT CreateVertexShader(const char* glsl, Shader** out, char* log, uint32_t log_size) = 0;
    virtual HRESULT CreatePixelShader(const char* glsl, Shader** out, char* log, uint32_t log_size) = 0;
    virtual HRESULT CreateInputLayout(const InputElement* elements, uint32_t count, InputLayout** out) = 0;
    virtual HRESULT CreateQuery(Query** out) = 0;  // an event query
    // Quality levels of `samples` for `format`: 1 when supported, else 0.
    virtual HRESULT CheckMultisampleQualityLevels(Format format, uint32_t samples, uint32_t* levels) = 0;
    virtual const char* Description() const = 0;

    // The GPU vertex-program path. A vertex shader that also writes the outputs `varyings`
    // (interleaved, in that order) to the stream-output buffer; a query of the points written
    // there; a worker context for compiles on another thread (CreateVertexShader may then be
    // called on that thread).
    virtual HRESULT CreateStreamOutVertexShader(const char* glsl, const char* const* varyings, uint32_t count,
                                                Shader** out, char* log, uint32_t log_size) = 0;
    virtual HRESULT CreateStreamOutQuery(Query** out) = 0;
    virtual HRESULT CreateWorker(Worker** out) = 0;
};

class Context {
public:
    virtual ~Context() = default;
    virtual void OMSetRenderTargets(View* rtv, View* dsv) = 0;
    virtual void OMSetBlendState(BlendState* s, const float factor[4], uint32_t sample_mask) = 0;
    virtual void OMSetDepthStencilState(DepthStencilState* s, uint32_t stencil_ref) = 0;
    virtual void RSSetState(RasterizerState* s) = 0;
    virtual void RSSetViewport(float x, float y, float w, float h, float min_depth, float max_depth) = 0;
    virtual void IASetInputLayout(InputLayout* l) = 0;
    virtual void IASetVertexBuffer(Buffer* b, uint32_t stride, uint32_t offset) = 0;
    virtual void VSSetShader(Shader* s) = 0;
    virtual void PSSetShader(Shader* s) = 0;
    // Constant buffers are shared by the stages: slot n is uniform block binding n.
    virtual void SetConstantBuffer(uint32_t slot, Buffer* b) = 0;
    virtual void PSSetShaderResource(uint32_t slot, View* srv) = 0;
    virtual void PSSetSampler(uint32_t slot, SamplerState* s) = 0;
    virtual void Draw(uint32_t count, uint32_t first) = 0;  // a triangle list
    // Clears the whole view, or only `area` of it (as Direct3D 11.1's ClearView does).
    virtual void ClearRenderTargetView(View* rtv, const float rgba[4], const Rect* area = nullptr) = 0;
    virtual void ClearDepthStencilView(View* dsv, uint32_t flags, float depth, uint8_t stencil) = 0;
    virtual HRESULT Map(Resource* r, MapType type, MappedSubresource* out) = 0;
    virtual void Unmap(Resource* r) = 0;
    virtual void CopyResource(Resource* dst, Resource* src) = 0;
    // Replaces a level of a texture with rows of 32-bit texels `row_pitch` bytes apart.
    virtual void UpdateSubresource(Texture2D* dst, uint32_t level, const void* data, uint32_t row_pitch) = 0;
    virtual void ResolveSubresource(Resource* dst, Resource* src) = 0;
    virtual void GenerateMips(View* srv) = 0;
    virtual void End(Query* q) = 0;
    // S_OK once the work before End has finished, S_FALSE before.
    virtual HRESULT GetData(Query* q) = 0;
    virtual void Flush() = 0;

    // The GPU vertex-program path. A buffer the vertex stage reads as 32-bit words (storage
    // binding `slot`); `count` points drawn with the bound vertex shader into `target` at
    // offset 0 with nothing rasterised, counted by a stream-output query; its counts (S_FALSE
    // while not ready): points written and points the shader produced.
    virtual void VSSetStorageBuffer(uint32_t slot, Buffer* b) = 0;
    virtual void DrawStreamOut(uint32_t count, Buffer* target, Query* stats) = 0;
    virtual HRESULT GetStreamOutStatistics(Query* q, uint64_t* written, uint64_t* needed) = 0;

    // Direct3D's primitive topologies (1 points, 2 lines, 3 line strip, 4 triangles, 5 triangle
    // strip) and indexed draws; a context starts with triangle lists.
    virtual void IASetPrimitiveTopology(uint32_t topology) {}
    // `format` is FORMAT_R16_UINT or FORMAT_R32_UINT.
    virtual void IASetIndexBuffer(Buffer* b, Format format, uint32_t offset) {}
    virtual void DrawIndexed(uint32_t count, uint32_t first_index, int32_t base_vertex) {}
};

}  // namespace gfx
