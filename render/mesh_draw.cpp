// mesh_draw.cpp: one pass over a shaded mesh: texture coordinates, alpha, quads, normals.
#include "render/mesh_draw.h"

#include "base/settings.h"
#include "device/screen_vertex.h"
#include "math/light.h"
#include "math/mat.h"
#include "math/vec.h"
#include "render/mesh.h"
#include "render/shade.h"
#include "tessra/tessra.h"

namespace {

// Normal lines are an eighth of the torus's outer radius long, and pure blue (0xAABBGGRR).
constexpr float kNormalLength = 0.125f;
constexpr uint32_t kNormalColor = 0xFFFF0000u;

// What one pass asks of every vertex, fixed for the whole mesh.
struct PassSetup {
    uint32_t alphaAdd;  // already shifted into the alpha byte
    float depth;
    int flags;
    bool twoUnits;
    Vec3 light;
    const Mat4* rotation;
};

// Copies the vertex's screen data into a working record and gives it the pass's texture
// coordinates. (s, t) are the vertex's grid coordinates, before the 1/w factor.
void fillSlot(ScreenVertex& slot, const MeshVertex& v, float s, float t, const PassSetup& pass) {
    const ScreenVertex& screen = v.screen;
    slot.x = screen.x;
    slot.y = screen.y;
    slot.q = screen.q;
    slot.color = screen.color + pass.alphaAdd;
    const float q = screen.q;

    if (!pass.twoUnits && (pass.flags & PASS_BASE)) {
        slot.s0 = s * q;
        slot.t0 = t * q;
        return;
    }
    if (pass.twoUnits) {
        // The plain coordinates go to unit 1 whenever unit 0 needs others.
        if (pass.flags & (PASS_ENV | PASS_BUMP)) {
            slot.s1 = s * q;
            slot.t1 = t * q;
        } else {
            slot.s0 = s * q;
            slot.t0 = t * q;
        }
    }
    if (pass.flags & PASS_BUMP) {
        // The tangent runs along increasing s and the binormal along decreasing t, so (T.L, -B.L)
        // is the light direction projected into texture space.
        slot.s0 = (s + pass.depth * vecDot(v.tangent, pass.light)) * q;
        slot.t0 = (t - pass.depth * vecDot(v.binormal, pass.light)) * q;
    } else if (pass.flags & PASS_ENV) {
        // Sphere map: the eye-space normal's x and y from -1..1 onto the texture, spanned once (256
        // units).
        float e[2];
        matRotateXY(e, *pass.rotation, v.normal);
        slot.s0 = (e[0] + 1.0f) * 0.5f * q * 256.0f;
        slot.t0 = (e[1] + 1.0f) * 0.5f * q * 256.0f;
    }
}

void drawNormal(const ScreenVertex& from, const MeshVertex& v, ScreenVertex& end) {
    const Vec3 tip = {v.position.x + kNormalLength * v.normal.x,
                      v.position.y + kNormalLength * v.normal.y,
                      v.position.z + kNormalLength * v.normal.z};
    gProjectVertex(end, tip);
    end.color = kNormalColor;
    end.s0 = end.t0 = end.s1 = end.t1 = 0.0f;
    rasDrawLine(&from, &end);
}

PassSetup makeSetup(float alphaAdd, float bumpDepth, int flags) {
    return {static_cast<uint32_t>(static_cast<int>(alphaAdd)) << 24,
            bumpDepth,
            flags,
            gNumTmusUsed >= 2,
            {gLightDir.x, gLightDir.y, gLightDir.z},
            &gObjectTrackball.rotation};
}

int drawMesh(const MeshVertex* mesh, int rings, int sides, float alphaAdd, float bumpDepth,
             int flags, bool skipBackFacing) {
    if (rings < 1) return 0;
    const PassSetup pass = makeSetup(alphaAdd, bumpDepth, flags);
    const bool wireframe = gWireframe != 0;
    const bool normals = gShowNormals != 0;

    // The grid coordinates repeat the textures four times around each direction: 1024 units are
    // four spans of 256.
    const float sStep = 1024.0f / static_cast<float>(rings);
    const float tStep = 1024.0f / static_cast<float>(sides);

    // Four working records for the current quad, P0 P1 (previous column, rows i and i + 1) and P2
    // P3 (this column), and one for the end of a normal line.
    ScreenVertex slots[4] = {};
    ScreenVertex normalEnd = {};
    ScreenVertex* quad[4] = {&slots[0], &slots[1], &slots[2], &slots[3]};

    int polygons = 0;
    float s = 0.0f;
    for (int i = 0; i < rings; ++i) {
        const MeshVertex* row = mesh + i * (sides + 1);
        const MeshVertex* nextRow = row + (sides + 1);
        float t = 0.0f;
        for (int j = 0; j <= sides; ++j) {
            fillSlot(*quad[2], row[j], s, t + tStep, pass);
            fillSlot(*quad[3], nextRow[j], s + sStep, t + tStep, pass);
            t += tStep;
            if (j > 0) {
                if (wireframe) {
                    rasDrawLine(quad[0], quad[1]);
                    rasDrawLine(quad[0], quad[2]);
                    rasDrawLine(quad[1], quad[2]);
                    polygons += 1;
                } else if (!skipBackFacing || signedArea2(*quad[0], *quad[1], *quad[2]) >= 0.0f) {
                    const void* strip[4] = {quad[0], quad[1], quad[2], quad[3]};
                    rasDrawVertexList(RAS_TRIANGLE_STRIP, 4, strip);
                    polygons += 2;
                }
                if (normals) drawNormal(*quad[2], row[j], normalEnd);
            }
            // This column becomes the next quad's previous column.
            ScreenVertex* p0 = quad[0];
            ScreenVertex* p1 = quad[1];
            quad[0] = quad[2];
            quad[1] = quad[3];
            quad[2] = p0;
            quad[3] = p1;
        }
        s += sStep;
    }
    return polygons;
}

}  // namespace

void preparePassVertex(ScreenVertex& out, const MeshVertex& v, float s, float t, float alphaAdd,
                       float bumpDepth, int flags) {
    fillSlot(out, v, s, t, makeSetup(alphaAdd, bumpDepth, flags));
}

int drawTorus(int rings, int sides, float alphaAdd, float bumpDepth, int flags) {
    return drawMesh(gTorusMesh, rings, sides, alphaAdd, bumpDepth, flags, true);
}

int drawSphere(int rings, int sides, float alphaAdd, float bumpDepth, int flags) {
    return drawMesh(gSphereMesh, rings, sides, alphaAdd, bumpDepth, flags, false);
}
