// `vs_ffp`: the fixed-function vertex stage in GLSL. Matrices reach it as the device stores
// them (row-major, used with row vectors: a point p becomes p x M, written `p * M`).
#include "host/movie/ffp.h"
#include "host/movie/ffp_internal.h"

namespace movie {

// Returns the complete GLSL text of the vertex stage, whose `main` takes one of two paths.
// Vertices flagged pretransformed go straight from pixel coordinates to clip space with their own
// texture coordinates and colours, and return with fog at 1.0 and the default view position. The
// others are multiplied by the matrices in TransformCB, get four texture coordinates from
// `gen_tex`, are lit from LightingCB when both the lighting and the normal flag are set, and last
// take fog from the world distance to EyePos. Both uniform blocks are std140, so whatever fills
// them must match their member order and padding byte for byte.
const char* ffp_vertex_source() {
    // Adjacent literals join here, so FFP_FOG_FUNCTION must expand to a string literal.
    // Pretransformed x = 319.5 on a 640 wide screen gives 320 / 640 * 2 - 1 = 0, the middle; y is
    // flipped. Dividing by in_pos.w = 0.5 makes gl_Position.w 2: the position survives the
    // perspective divide, while varyings interpolate perspective-correctly. A light range of 0
    // means no limit. Atten (1, 0, 0.25) at distance 2 gives 1 / (1 + 0 + 1) = 0.5. Spot cosines
    // 0.9 and 0.7 with rho 0.8 give f = 0.5; f = 0 skips `pow`, which GLSL leaves undefined for 0
    // raised to 0.
    return R"(#version 450
layout(std140, binding = 0) uniform TransformCB {
    mat4 WorldViewProj;
    mat4 World;
    mat4 WorldInvTranspose;
    vec2 ScreenSize;
    uint Flags;
    float _pad0;
    vec4 EyePos;
    vec4 FogParams;
    mat4 WorldView;
    mat4 WorldViewInvTranspose;
    mat4 TexMat[4];
    uvec4 TexCoordIndex;
};
struct Light {
    vec4 PosType, DirRange, Diffuse, Ambient, Specular, Atten, Spot;
};
layout(std140, binding = 1) uniform LightingCB {
    vec4 GlobalAmbient;
    vec4 MatDiffuse;
    vec4 MatAmbient;
    vec4 MatSpecular;
    vec4 MatEmissive;
    float MatPower;
    uint NumLights;
    vec2 _lpad0;
    Light Lights[8];
};
const uint FLAG_PRETRANSFORMED = 0x01u, FLAG_HAS_DIFFUSE = 0x02u, FLAG_HAS_SPECULAR = 0x04u,
           FLAG_HAS_NORMAL = 0x08u, FLAG_LIGHTING = 0x10u;

layout(location = 0) in vec4 in_pos;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec4 in_diffuse;
layout(location = 3) in vec4 in_specular;
layout(location = 4) in vec4 in_tex0;
layout(location = 5) in vec4 in_tex1;
layout(location = 6) in vec4 in_tex2;
layout(location = 7) in vec4 in_tex3;

out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec4 v_diffuse;
layout(location = 1) out vec4 v_specular;
layout(location = 2) out vec3 v_tex0;
layout(location = 3) out vec3 v_tex1;
layout(location = 4) out vec3 v_tex2;
layout(location = 5) out vec3 v_tex3;
layout(location = 6) out float v_fog;
layout(location = 7) out vec4 v_viewpos;

)" FFP_FOG_FUNCTION("compute_fog") R"(
vec3 gen_tex(uint s, vec3 cam_pos, vec3 cam_normal) {
    uint t = TexCoordIndex[s];
    uint mode = t & 0x000F0000u, source = t & 0x0000FFFFu;
    vec4 c;
    if (mode == 0x00010000u) {
        c = vec4(cam_normal, 1.0);
    } else if (mode == 0x00020000u) {
        c = vec4(cam_pos, 1.0);
    } else if (mode == 0x00030000u) {
        c = vec4(reflect(normalize(-cam_pos), normalize(cam_normal)), 1.0);
    } else if (mode == 0x00040000u) {
        vec3 n = normalize(cam_normal);
        float m = 2.0 * sqrt(n.x * n.x + n.y * n.y + (n.z + 1.0) * (n.z + 1.0));
        c = vec4(n.x / m + 0.5, n.y / m + 0.5, 0.0, 1.0);
    } else {
        c = source == 1u ? in_tex1 : source == 2u ? in_tex2 : source == 3u ? in_tex3 : in_tex0;
    }
    return (c * TexMat[s]).xyz;
}

void main() {
    v_fog = 1.0;
    v_specular = vec4(0.0);
    v_viewpos = vec4(0.0, 0.0, 0.0, 1.0);
    vec4 diffuse = (Flags & FLAG_HAS_DIFFUSE) != 0u ? in_diffuse.bgra : vec4(1.0);
    vec4 specular = (Flags & FLAG_HAS_SPECULAR) != 0u ? in_specular.bgra : vec4(0.0);
    if ((Flags & FLAG_PRETRANSFORMED) != 0u) {
        // Direct3D 8 puts pixel centres on integer coordinates: half a pixel moves them onto
        // the centres of this pipeline's pixels.
        vec4 p = vec4((in_pos.x + 0.5) / ScreenSize.x * 2.0 - 1.0, 1.0 - (in_pos.y + 0.5) / ScreenSize.y * 2.0,
                      in_pos.z, 1.0);
        if (in_pos.w != 0.0) p /= in_pos.w;
        gl_Position = p;
        v_tex0 = in_tex0.xyz;
        v_tex1 = in_tex1.xyz;
        v_tex2 = in_tex2.xyz;
        v_tex3 = in_tex3.xyz;
        v_diffuse = diffuse;
        v_specular = specular;
        return;
    }
    vec4 pos = vec4(in_pos.xyz, 1.0);
    gl_Position = pos * WorldViewProj;
    v_viewpos = pos * WorldView;
    vec3 cam_pos = v_viewpos.xyz;
    vec3 cam_normal = vec3(0.0, 0.0, 1.0);
    vec3 world_normal = vec3(0.0, 0.0, 1.0);
    if ((Flags & FLAG_HAS_NORMAL) != 0u) {
        world_normal = normalize(in_normal * mat3(WorldInvTranspose));
        cam_normal = normalize(in_normal * mat3(WorldViewInvTranspose));
    }
    v_tex0 = gen_tex(0u, cam_pos, cam_normal);
    v_tex1 = gen_tex(1u, cam_pos, cam_normal);
    v_tex2 = gen_tex(2u, cam_pos, cam_normal);
    v_tex3 = gen_tex(3u, cam_pos, cam_normal);
    vec3 world_pos = (pos * World).xyz;
    if ((Flags & FLAG_LIGHTING) != 0u && (Flags & FLAG_HAS_NORMAL) != 0u) {
        vec3 view_dir = normalize(EyePos.xyz - world_pos);
        vec4 dsum = MatEmissive + MatAmbient * GlobalAmbient;
        vec4 ssum = vec4(0.0);
        for (uint i = 0u; i < NumLights && i < 8u; ++i) {
            uint type = uint(Lights[i].PosType.w);
            vec3 L;
            float atten = 1.0, spot = 1.0;
            if (type == 3u) {
                L = -normalize(Lights[i].DirRange.xyz);
            } else {
                float d = distance(world_pos, Lights[i].PosType.xyz);
                if (d > Lights[i].DirRange.w && Lights[i].DirRange.w > 0.0) continue;
                L = (Lights[i].PosType.xyz - world_pos) / max(d, 0.0001);
                atten = 1.0 / (Lights[i].Atten.x + Lights[i].Atten.y * d + Lights[i].Atten.z * d * d);
                if (type == 2u) {
                    float rho = dot(-L, normalize(Lights[i].DirRange.xyz));
                    float f = clamp((rho - Lights[i].Spot.y) / max(Lights[i].Spot.x - Lights[i].Spot.y, 0.0001), 0.0, 1.0);
                    spot = f > 0.0 ? pow(f, Lights[i].Atten.w) : 0.0;
                }
            }
            float ndotl = max(dot(world_normal, L), 0.0);
            dsum += atten * spot * (Lights[i].Ambient * MatAmbient + ndotl * Lights[i].Diffuse * MatDiffuse);
            if (ndotl > 0.0 && MatPower > 0.0) {
                vec3 h = normalize(L + view_dir);
                ssum += atten * spot * pow(max(dot(world_normal, h), 0.0), MatPower) * Lights[i].Specular * MatSpecular;
            }
        }
        diffuse = vec4(clamp(dsum.rgb, 0.0, 1.0), MatDiffuse.a);
        specular = clamp(ssum, 0.0, 1.0);
    }
    v_diffuse = diffuse;
    v_specular = specular;
    uint fog_mode = uint(FogParams.w);
    if (fog_mode != 0u) v_fog = compute_fog(fog_mode, length(EyePos.xyz - world_pos));
}
)";
}

}  // namespace movie
