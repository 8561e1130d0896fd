// intro_draw.cpp: one intro frame: tinted emboss of the four images, border fade, light spot,
// pen or editor overlay, prompt and cursor.
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/settings.h"
#include "capture/capture.h"
#include "console/console.h"
#include "device/device.h"
#include "device/screen_vertex.h"
#include "intro/intro.h"
#include "math/vec.h"

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
constexpr float kEmbossShift = 2.0f;  // texels between an image and its shifted copy
constexpr float kFadeWidth = 40.0f;   // pixels of the darkened screen border
constexpr int kSpotSlot = 5;

constexpr uint32_t kBlack = 0x00000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kPathColor = 0xFFFF0000u;    // opaque blue
constexpr uint32_t kTickColor = 0x0000FF00u;    // green
constexpr uint32_t kPointColor = 0x000000FFu;   // red
constexpr uint32_t kCursorColor = 0x7F7F0000u;  // half-transparent dark blue

// The four corners that every quad of the frame reuses; each quad is the two triangles
// (TL, TR, BL) and (TR, BR, BL).
struct Quad {
    ScreenVertex tl{}, tr{}, bl{}, br{};

    Quad() { tl.q = tr.q = bl.q = br.q = 1.0f; }

    void place(float x0, float y0, float x1, float y1) {
        tl.x = x0, tl.y = y0;
        tr.x = x1, tr.y = y0;
        bl.x = x0, bl.y = y1;
        br.x = x1, br.y = y1;
    }
    // A whole image on unit 0 (s0, t0), moved by (ds, dt); row 0 lies at the bottom.
    void texture0(float ds, float dt) {
        tl.s0 = ds, tl.t0 = 256.0f + dt;
        tr.s0 = 256.0f + ds, tr.t0 = 256.0f + dt;
        bl.s0 = ds, bl.t0 = dt;
        br.s0 = 256.0f + ds, br.t0 = dt;
    }
    void texture1() {
        tl.s1 = 0.0f, tl.t1 = 256.0f;
        tr.s1 = 256.0f, tr.t1 = 256.0f;
        bl.s1 = 0.0f, bl.t1 = 0.0f;
        br.s1 = 256.0f, br.t1 = 0.0f;
    }
    void colors(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
        tl.color = c0, tr.color = c1, bl.color = c2, br.color = c3;
    }
    void draw() const {
        rasDrawTriangle(&tl, &tr, &bl);
        rasDrawTriangle(&tr, &br, &bl);
    }
};

struct PathPoint {
    float x, y;
};

PathPoint bezier(const float* p0, const float* p1, const float* p2, const float* p3, float u) {
    const float v = 1.0f - u;
    const float a = v * v * v, b = 3.0f * v * v * u, c = 3.0f * v * u * u, d = u * u * u;
    return {a * p0[X] + b * p1[X] + c * p2[X] + d * p3[X],
            a * p0[Y] + b * p1[Y] + c * p2[Y] + d * p3[Y]};
}

PathPoint bezierDerivative(const float* p0, const float* p1, const float* p2, const float* p3,
                           float u) {
    const float v = 1.0f - u;
    const float a = -3.0f * v * v, b = 3.0f - 12.0f * u + 9.0f * u * u;
    const float c = 6.0f * u - 9.0f * u * u, d = 3.0f * u * u;
    return {a * p0[X] + b * p1[X] + c * p2[X] + d * p3[X],
            a * p0[Y] + b * p1[Y] + c * p2[Y] + d * p3[Y]};
}

ScreenVertex vertexAt(float x, float y, uint32_t color) {
    ScreenVertex v{};
    v.x = x;
    v.y = y;
    v.q = 1.0f;
    v.color = color;
    return v;
}

void drawLine(float x0, float y0, float x1, float y1, uint32_t color) {
    const ScreenVertex a = vertexAt(x0, y0, color);
    const ScreenVertex b = vertexAt(x1, y1, color);
    rasDrawLine(&a, &b);
}

// Red and blue trade places in ramps of 256 phase steps (16.384 s); green stays full and
// alpha is 127, the weight of each emboss pass on one unit.
uint32_t tintColor(uint32_t phase) {
    const uint32_t f = phase & 255;
    if ((phase & 256) == 0) return 0x7F00FF00u | ((255 - f) << 16) | f;
    return 0x7F00FF00u | (f << 16) | (255 - f);
}

// Each image is drawn as itself minus a copy shifted by (ds, dt) toward the light, plus
// the texels' alpha of 127 as the middle grey.
void drawImages(Quad& quad, const IntroFrame& f, float ds, float dt) {
    const float w = f.width, h = f.height;
    quad.texture1();
    for (int i = 0; i < 4; ++i) {
        const float col = static_cast<float>(i & 1);
        const float row = static_cast<float>(i >> 1);  // images 2 and 3 are the top row
        quad.place(f.left + col * 0.5f * w, f.top + (1.0f - row) * 0.5f * h,
                   f.left + (col + 1.0f) * 0.5f * w, f.top + (2.0f - row) * 0.5f * h);
        const TextureDesc* image = &gIntroTextures[i];
        if (gNumTmusUsed > 1) {
            // Unit 1 passes the image through; unit 0 subtracts the shifted copy from it.
            rasBindTexture(0, introSlotAddress(0, i + 1), RAS_LEVELS_ALL, image);
            rasBindTexture(1, introSlotAddress(1, i + 1), RAS_LEVELS_ALL, image);
            rasSetTextureStage(0, RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA);
            rasSetTextureStage(1, RAS_TS_TEXEL);
            rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
            quad.texture0(ds, dt);
            quad.draw();
        } else {
            // Two passes at alpha 127/255: the image, then the inverted shifted copy added.
            rasBindTexture(0, introSlotAddress(0, i + 1), RAS_LEVELS_ALL, image);
            rasSetTextureStage(0, RAS_TS_TEXEL);
            rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
            quad.texture0(0.0f, 0.0f);
            quad.draw();
            rasSetTextureStage(0, RAS_TS_ONE_MINUS_TEXEL);
            rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
            rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_CONSTANT, RAS_CC_ADD_NOTHING);
            quad.texture0(ds, dt);
            quad.draw();
        }
    }
}

// The picture is multiplied by strips that run from black at the frame's edge to white
// kFadeWidth pixels in; corners are darkened twice.
void drawBorderFade(Quad& quad, const IntroFrame& frame) {
    const float l = frame.left, t = frame.top, f = kFadeWidth;
    const float r = frame.left + frame.width, b = frame.top + frame.height;
    rasSetColorStage(RAS_CC_VERTEX, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetBlend(RAS_BLEND_DST_COLOR, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    quad.place(l, t, l + f, b);
    quad.colors(kBlack, kWhite, kBlack, kWhite);
    quad.draw();
    quad.place(r - f, t, r, b);
    quad.colors(kWhite, kBlack, kWhite, kBlack);
    quad.draw();
    quad.place(l, t, r, t + f);
    quad.colors(kBlack, kBlack, kWhite, kWhite);
    quad.draw();
    quad.place(l, b - f, r, b);
    quad.colors(kWhite, kWhite, kBlack, kBlack);
    quad.draw();
}

// The frame under the spot is brightened by up to a factor of two: frame x (1 + spot).
void drawLightSpot(Quad& quad, float cx, float cy, float e) {
    rasSetConstantColor(kWhite);
    rasBindTexture(0, introSlotAddress(0, kSpotSlot), RAS_LEVELS_ALL, &gSpotTexture);
    rasSetTextureStage(0, RAS_TS_TEXEL);
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_CONSTANT, RAS_CC_ADD_NOTHING);
    rasSetBlend(RAS_BLEND_DST_COLOR, RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    quad.place(cx - e, cy - e, cx + e, cy + e);  // keeps the shifted coordinates of the images
    quad.draw();
}

// Beside a frame that does not fill the surface, the surface is black. The spot and the
// fade only darken or brighten what is there; the editor's cursor and path may draw
// anywhere, and are cleared away again every frame.
void clearOutsideFrame(const IntroFrame& f) {
    const int w = static_cast<int>(gSurfaceWidth), h = static_cast<int>(gSurfaceHeight);
    const int l = static_cast<int>(f.left), t = static_cast<int>(f.top);
    // The images cover the pixels whose centres lie inside the frame.
    const int r = static_cast<int>(std::lround(f.left + f.width));
    const int b = static_cast<int>(std::lround(f.top + f.height));
    if (l <= 0 && t <= 0 && r >= w && b >= h) return;
    const int bars[4][4] = {{0, 0, w, t}, {0, b, w, h}, {0, t, l, b}, {r, t, w, b}};
    for (const auto& bar : bars) {
        if (bar[0] >= bar[2] || bar[1] >= bar[3]) continue;
        rasSetClipRect(bar[0], bar[1], bar[2], bar[3]);
        rasClear(kBlack, 0, 0xFFFF);
    }
    rasSetClipRect(0, 0, w, h);
}

// A 16-pixel cross about the pointer, turning once every 360 x 4 ms = 1.44 s.
void drawCursor() {
    rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE_MINUS_SRC_ALPHA, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    rasSetColorStage(RAS_CC_CONSTANT, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetAlphaStage(RAS_AC_CONSTANT);
    rasSetConstantColor(kCursorColor);
    const float b = static_cast<float>(clockMillis() >> 2) * kDegreesToRadians;
    float sb, cb;
    sinCos(b, sb, cb);
    const float mx = static_cast<float>(gIntroMouseX), my = static_cast<float>(gIntroMouseY);
    drawLine(mx - 8.0f * cb, my - 8.0f * sb, mx + 8.0f * cb, my + 8.0f * sb, kCursorColor);
    drawLine(mx + 8.0f * sb, my - 8.0f * cb, mx - 8.0f * sb, my + 8.0f * cb, kCursorColor);
}

}  // namespace

void introDrawFrame() {
    const IntroFrame frame = introFrame();
    const float w = frame.width, h = frame.height;

    // The light turns one degree every 64 ms, once round the screen in 23.04 s.
    const uint32_t phase = clockMillis() >> 6;
    const float a = static_cast<float>(phase) * kDegreesToRadians;
    float sa, ca;
    sinCos(a, sa, ca);
    const float ds = kEmbossShift * ca, dt = -kEmbossShift * sa;
    const float cx = frame.left + (0.5f * w + 0.5f * h * ca);
    const float cy = frame.top + (0.5f * h + 0.5f * h * sa);
    clearOutsideFrame(frame);

    rasSetConstantColor(tintColor(phase));
    rasSetAlphaStage(RAS_AC_CONSTANT);
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_CONSTANT, RAS_CC_ADD_NOTHING);

    Quad quad;
    drawImages(quad, frame, ds, dt);
    drawBorderFade(quad, frame);
    drawLightSpot(quad, cx, cy, 0.25f * w);
    introPathStep();

    // The capture holds the scene without the prompt and the cursor.
    if (gCapturesLeft != 0) captureFrame("scrn%d.tga");

    // A capture that failed takes the prompt's one line for a while, as much as fits.
    consoleClear();
    if (const char* notice = captureNotice()) {
        consolePrintf("%.*s", kIntroPromptColumns, notice);
    } else {
        consolePrintf("press the space key to continue...");
    }
    consoleDraw();

    if (gIntroEditMode) drawCursor();
    rasPresent(1);
}

void introPathStep() {
    rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    rasSetColorStage(RAS_CC_VERTEX, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetAlphaStage(RAS_AC_VERTEX);
    if (!gIntroEditMode) {
        introMovePen();
        return;
    }
    const int segments = gNumPoints / 4;
    for (int k = 0; k < segments; ++k) {
        introDrawSegment(gPoints[4 * k], gPoints[4 * k + 1], gPoints[4 * k + 2],
                         gPoints[4 * k + 3]);
    }
    for (int i = 0; i < gNumPoints; ++i) {
        const float x = gPoints[i][X], y = gPoints[i][Y];
        drawLine(x - 3.0f, y - 3.0f, x + 3.0f, y + 3.0f, kPointColor);
        drawLine(x + 3.0f, y - 3.0f, x - 3.0f, y + 3.0f, kPointColor);
    }
}

void introDrawSegment(const float* p0, const float* p1, const float* p2, const float* p3) {
    ScreenVertex previous = vertexAt(p0[X], p0[Y], kPathColor);
    for (int i = 1; i <= 10; ++i) {
        const float u = static_cast<float>(i) / 10.0f;
        const PathPoint b = bezier(p0, p1, p2, p3, u);
        const ScreenVertex current = vertexAt(b.x, b.y, kPathColor);
        rasDrawLine(&previous, &current);
        // A tick of a tenth of the derivative shows the direction and parameter speed.
        const PathPoint d = bezierDerivative(p0, p1, p2, p3, u);
        drawLine(b.x, b.y, b.x + 0.1f * d.x, b.y + 0.1f * d.y, kTickColor);
        previous = current;
    }
}

void introUploadRows(int x0, int y0, int x1, int y1) {
    const int units = getNumTmus() > 1 ? 2 : 1;
    for (int i = 0; i < 4; ++i) {
        const int ox = (i & 1) * 256, oy = (i & 2) * 128;
        const int cx0 = std::clamp(x0, ox, ox + 255), cx1 = std::clamp(x1, ox, ox + 255);
        const int cy0 = std::clamp(y0, oy, oy + 255), cy1 = std::clamp(y1, oy, oy + 255);
        if (cx1 - cx0 == 0 && cy1 - cy0 == 0) continue;
        // Whole rows, from the first to the last row of the box (both included).
        const uint16_t* rows = gIntroTexels + i * kIntroImageTexels + (cy0 - oy) * 256;
        const TextureDesc* image = &gIntroTextures[i];
        for (int unit = 0; unit < units; ++unit) {
            rasUploadTextureRows(unit, introSlotAddress(unit, i + 1), image->largestLevel, image,
                                 cy0 - oy, cy1 - oy, rows);
        }
    }
}
