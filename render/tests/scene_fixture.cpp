// scene_fixture.cpp: the shared headless display and scene of the drawing tests.
#include "render/tests/scene_fixture.h"

#include "base/settings.h"
#include "device/tests/test_board.h"
#include "math/cpu.h"
#include "math/light.h"
#include "math/mat.h"
#include "math/trackball.h"
#include "render/mesh.h"
#include "render/shade.h"
#include "tessra/tessra.h"
#include "texture/scene_textures.h"

namespace {

// Goes up as the last step of a successful start, so a start that fails half way leaves it false
// and TearDown then has nothing to stop.
bool gDisplayOpen = false;

class Display : public ::testing::Environment {
  public:
    // Runs once, after the last test. A run that never opened the display returns at once;
    // otherwise the textures go while the board is still up.
    void TearDown() override {
        if (!gDisplayOpen) return;
        releaseSceneTextures();  // those the picture tests loaded
        stopTestBoard();
        gDisplayOpen = false;
    }
};
// Registered during static initialisation, before the tests run; GoogleTest owns the object and
// deletes it.
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new Display);

TextureImage* sceneRecord(int k) {
    TextureImage* records[8] = {&gBaseTexture, &gEnvMap,      &gBumpMaps[0], &gBumpMaps[1],
                                &gBumpMaps[2], &gBumpMaps[3], &gBumpMaps[4], &gBumpMaps[5]};
    return records[k];
}

void forget(TextureImage& record) {
    for (TextureCache* cache : gTextureCaches)
        if (cache) cache->evictTexture(record);
}

}  // namespace

void openTestDisplay() {
    static std::vector<uint8_t> opened;  // the board's render state once the display opened
    // A fatal failure in the start returns from this function with the flag still false, so the
    // next test's call tries again.
    if (!gDisplayOpen) {
        // Pictures are compared exactly: no dither, and both units so that both recipes run.
        ASSERT_NO_FATAL_FAILURE(startTestBoard({RAS_RES_512x384, kWidth, kHeight, 2}));
        installProjection(CpuFeatures{});
        opened = saveState();
        gDisplayOpen = true;
    }
    // Every test starts from the same scene, whatever the tests before it left: the render
    // state, the settings and both meshes (which the mesh tests build at other sizes).
    rasRestoreState(opened.data());
    applyProgramStartSettings();
    applyAfterIntroSettings();
    buildTorus(gDetail, gDetail, gInnerRadius, 1.0f);
    buildSphere(gDetail, gDetail, gInnerRadius);
    trackballReset(gObjectTrackball);
}

void setUpView(float angleX, float angleY) {
    Mat4 rx, ry;
    matRotation(rx, angleX, 1, 0, 0);
    matRotation(ry, angleY, 0, 1, 0);
    // The right-hand factor acts first: the turn about x, then the one about y.
    matMultiply(gObjectTrackball.rotation, ry, rx);
    gObjectTrackball.scale = 1.0f;
    updateObjectLighting(gObjectTrackball.rotation, gLightVector);

    const float aspect = static_cast<float>(kWidth) / kHeight;
    Mat4 viewport, frustum, translate, scale, m;
    matViewport(viewport, 0, kWidth, 0, kHeight, 1, 65536);
    // With aspect 512 / 384 = 1.333 pixels stay square: at depth 2, the object's centre, one unit
    // covers 512 / 2.667 / 2 = 96 pixels both ways.
    matFrustum(frustum, -aspect, aspect, -1, 1, 1, 11);
    matTranslate(translate, 0, 0, -2);
    matScale(scale, 1, 1, 1);
    matMultiply(m, viewport, frustum);
    // The result overwrites the left operand here and below, so matMultiply has to allow its
    // output to be an input.
    matMultiply(m, m, translate);
    matMultiply(m, m, gObjectTrackball.rotation);
    matMultiply(gScreenTransform, m, scale);
}

std::vector<uint16_t> readBackBuffer() {
    std::vector<uint16_t> pixels(kWidth * kHeight);
    // The row stride is in bytes, 2 x 512 = 1024. A failed read marks the test as failed but still
    // returns the buffer.
    EXPECT_NE(rasReadPixels(RAS_BUFFER_BACK, 0, 0, kWidth, kHeight, 2 * kWidth, pixels.data()), 0);
    return pixels;
}

uint16_t nearest565(int r, int g, int b) {
    // Adding 127 before the division rounds to the nearest level: 128 gives (3968 + 127) / 255 =
    // 16 of 31.
    const auto level = [](int c, int top) { return (c * top + 127) / 255; };
    return static_cast<uint16_t>((level(r, 31) << 11) | (level(g, 63) << 5) | level(b, 31));
}

int expand5(int level) {
    return (level << 3) | (level >> 2);
}
int expand6(int level) {
    return (level << 2) | (level >> 4);
}

SolidTextures::SolidTextures() {
    for (int k = 0; k < 8; ++k) {
        // Eviction precedes the copy, so the saved record is one that no cache holds.
        forget(*sceneRecord(k));
        saved_[k] = *sceneRecord(k);
    }
}

SolidTextures::~SolidTextures() {
    for (int k = 0; k < 8; ++k) {
        // Evict while the record still describes the solid texture. Its texel lives in this
        // object, so the record must be restored before the object is gone.
        forget(*sceneRecord(k));
        *sceneRecord(k) = saved_[k];
    }
}

void SolidTextures::use(TextureImage& record, int format, uint16_t* texel) {
    forget(record);
    record.desc = TextureDesc{0, 0, 0, format, texel};
}

void SolidTextures::base(int r, int g, int b) {
    // Low bits are cut off, not rounded as in nearest565: red 5 becomes level 0 here but 1 there.
    texels_[0] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    use(gBaseTexture, RAS_TEXFMT_RGB_565, &texels_[0]);
}

void SolidTextures::env(int r, int g, int b, int a) {
    texels_[1] = static_cast<uint16_t>((a << 12) | (r << 8) | (g << 4) | b);
    use(gEnvMap, RAS_TEXFMT_ARGB_4444, &texels_[1]);
}

void SolidTextures::bump(int index, int height) {
    // Slots 0 and 1 belong to base and env, so index runs 0..5. A height above 255 would spill
    // into the alpha byte.
    texels_[2 + index] = static_cast<uint16_t>((127 << 8) | height);
    use(gBumpMaps[index], RAS_TEXFMT_ALPHA_INTENSITY_88, &texels_[2 + index]);
}

int torusQuadsFacing() {
    int facing = 0;
    const int stride = gDetail + 1;
    for (int i = 0; i < gDetail; ++i)
        for (int j = 1; j <= gDetail; ++j) {
            const ScreenVertex& p0 = gTorusMesh[i * stride + j - 1].screen;
            const ScreenVertex& p1 = gTorusMesh[(i + 1) * stride + j - 1].screen;
            const ScreenVertex& p2 = gTorusMesh[i * stride + j].screen;
            // Three corners decide for the whole quad, and zero area counts as facing. The
            // positions are those of the last shading, so the mesh must be shaded for the current
            // view first.
            if (signedArea2(p0, p1, p2) >= 0.0f) ++facing;
        }
    return facing;
}
