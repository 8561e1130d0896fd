// overlays.cpp: background picture, fade and pointer marker, each a pass of its own.
#include "render/overlays.h"

#include "base/clock.h"
#include "device/device.h"
#include "device/screen_vertex.h"
#include "math/vec.h"
#include "tessra/tessra.h"

namespace {

// The full-screen quads lie on the far plane: w = 65535, the far end of the depth range, so that
// the object is drawn over them wherever it is.
constexpr float kFarQ = 1.0f / 65535.0f;
// A texture coordinate of 256 (the texture spanned once), premultiplied by q.
constexpr float kFarSpan = 256.0f / 65535.0f;

constexpr float kMarkerRadius = 12.0f;

// Upper-left, upper-right, lower-left, lower-right: front-facing under the scene's culling of
// negative area.
void farQuad(ScreenVertex quad[4], float width, float height) {
    for (int k = 0; k < 4; ++k) {
        quad[k] = ScreenVertex{};
        quad[k].x = (k & 1) ? width : 0.0f;
        quad[k].y = (k & 2) ? height : 0.0f;
        quad[k].q = kFarQ;
    }
}

void beginOverlay() {
    rasSaveState(gStateBuffer);
    rasDeclareVertexField(RAS_FIELD_ST1, kScreenVertexSt1Offset, 0);
}

void endOverlay() {
    rasRestoreState(gStateBuffer);
}

// Points of the marker's rim at k x 22.5 degrees, k = 0..15, measured from +x towards +y. The first
// quarter comes from three sines; the others are that quarter turned by swapping and negating, so
// the ring is exactly symmetric.
struct Ring {
    float x[16];
    float y[16];
    Ring() {
        const float pi = 3.14159265358979f;
        float s1, c1, h, c2;
        sinCos(pi / 8, s1, c1);
        sinCos(pi / 4, h, c2);
        const float qx[4] = {1.0f, c1, h, s1};
        const float qy[4] = {0.0f, s1, h, c1};
        for (int k = 0; k < 4; ++k) {
            x[k] = qx[k];
            y[k] = qy[k];
            x[k + 4] = -qy[k];
            y[k + 4] = qx[k];
            x[k + 8] = -qx[k];
            y[k + 8] = -qy[k];
            x[k + 12] = qy[k];
            y[k + 12] = -qx[k];
        }
    }
};
const Ring kRing;

}  // namespace

void drawBackground(float width, float height) {
    beginOverlay();
    rasSetTextureStage(0, RAS_TS_TEXEL);
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetAlphaStage(RAS_AC_VERTEX);
    rasSetAlphaTest(RAS_CMP_ALWAYS);
    rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    rasSetDepthTest(RAS_CMP_ALWAYS);
    rasSetDepthWrite(1);
    rasSetCulling(RAS_CULL_NEGATIVE);

    ScreenVertex quad[4];
    farQuad(quad, width, height);
    // t runs from 256 at the top to 0 at the bottom: texel row 0 of the picture lands on the bottom
    // edge, which shows bottom-up image files upright.
    quad[0].t0 = quad[1].t0 = kFarSpan;
    quad[1].s0 = quad[3].s0 = kFarSpan;
    rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, quad, sizeof(ScreenVertex));
    endOverlay();
}

void drawFade(float width, float height, float alpha) {
    beginOverlay();
    rasSetColorStage(RAS_CC_VERTEX, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetAlphaStage(RAS_AC_VERTEX);
    rasSetAlphaTest(RAS_CMP_ALWAYS);
    rasSetBlend(RAS_BLEND_ZERO, RAS_BLEND_ONE_MINUS_SRC_ALPHA, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    rasSetDepthTest(RAS_CMP_ALWAYS);
    rasSetDepthWrite(1);
    rasSetCulling(RAS_CULL_NEGATIVE);

    ScreenVertex quad[4];
    farQuad(quad, width, height);
    const uint32_t black = (static_cast<uint32_t>(static_cast<int>(alpha)) & 0xFFu) << 24;
    for (ScreenVertex& v : quad) v.color = black;
    rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, quad, sizeof(ScreenVertex));
    endOverlay();
}

uint32_t pointerMarkerColor(uint32_t ms) {
    const uint32_t m = ms >> 2;
    // A triangle wave 255 .. 0 .. 255 over 512 steps of 4 ms.
    const uint32_t h = (m & 0x100) ? (m & 0xFF) : 255 - (m & 0xFF);
    return (255 - h) | (0xFFu << 8) | (h << 16);
}

int pointerMarkerAlpha(uint32_t ms) {
    const uint32_t m = ms >> 2;
    // A triangle wave 127 .. 0 .. 127 over 256 steps of 4 ms, raised to 127..254.
    const uint32_t a = (m & 0x80) ? (m & 0x7F) : 127 - (m & 0x7F);
    return static_cast<int>(a) + 127;
}

void drawPointerMarker(int x, int y) {
    drawPointerMarkerAt(x, y, clockMillis());
}

void drawPointerMarkerAt(int x, int y, uint32_t ms) {
    beginOverlay();
    rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE_MINUS_SRC_ALPHA, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    rasSetColorStage(RAS_CC_CONSTANT, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetAlphaStage(RAS_AC_VERTEX);
    rasSetAlphaTest(RAS_CMP_ALWAYS);
    rasSetCulling(RAS_CULL_NEGATIVE);
    rasSetDepthWrite(0);
    rasSetDepthTest(RAS_CMP_ALWAYS);
    rasSetConstantColor(pointerMarkerColor(ms));

    // A fan: the centre nearly opaque, the rim (vertex 17 closing on vertex 1) transparent.
    ScreenVertex fan[18] = {};
    const float cx = static_cast<float>(x), cy = static_cast<float>(y);
    fan[0].x = cx;
    fan[0].y = cy;
    fan[0].color = static_cast<uint32_t>(pointerMarkerAlpha(ms)) << 24;
    for (int k = 0; k <= 16; ++k) {
        ScreenVertex& v = fan[k + 1];
        v.x = cx + kMarkerRadius * kRing.x[k & 15];
        v.y = cy + kMarkerRadius * kRing.y[k & 15];
    }
    for (ScreenVertex& v : fan) v.q = 1.0f;
    rasDrawVertexBlock(RAS_TRIANGLE_FAN, 18, fan, sizeof(ScreenVertex));
    endOverlay();
}
