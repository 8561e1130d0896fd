// frame_alloc_test.cpp: drawing a frame (passes and overlays) allocates nothing.
#include <gtest/gtest.h>

#include "base/settings.h"
#include "render/overlays.h"
#include "render/passes.h"
#include "render/tests/scene_fixture.h"
#include "tessra/tessra.h"
#include "test_support/counting_alloc.h"
#include "texture/scene_textures.h"

namespace {

void drawEveryKindOfFrame() {
    for (int units = 1; units <= 2; ++units) {
        for (int mode = 0; mode < 4; ++mode) {
            gNumTmusUsed = units;
            gRenderMode = mode;
            drawFade(kWidth, kHeight, 64);
            gTextureCaches[0]->bindTexture(gBaseTexture);
            drawBackground(kWidth, kHeight);
            composePasses();
            drawPointerMarkerAt(100, 100, 512u * mode);
            drawPointerMarker(200, 100);
        }
    }
}

TEST(FrameAllocation, PassesAndOverlaysAllocateNothing) {
    openTestDisplay();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    SolidTextures textures;
    textures.base(200, 160, 40);
    textures.env(0, 0, 15, 8);
    textures.bump(0, 100);
    applyAfterIntroSettings();
    gMeshMask = 3;
    setUpView(-0.9f, 0.3f);
    // The first round places the textures and lets the rasteriser settle.
    drawEveryKindOfFrame();

    // The counter sees the allocations it is meant to catch.
    const long probe = gAllocations.load();
    int* volatile block = new int(1);
    delete block;
    EXPECT_GT(gAllocations.load(), probe);

    const long before = gAllocations.load();
    drawEveryKindOfFrame();
    gWireframe = 1;
    gShowNormals = 1;
    drawEveryKindOfFrame();
    EXPECT_EQ(gAllocations.load(), before);
    gWireframe = 0;
    gShowNormals = 0;
    gMeshMask = 1;
    gNumTmusUsed = 1;
}

}  // namespace
