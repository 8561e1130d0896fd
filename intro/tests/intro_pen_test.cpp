// intro_pen_test.cpp: the engraving pen: dents, erasing, the picture's border, steps, uploads.
#include <vector>

#include "intro/tests/intro_fixture.h"

namespace {

using Pen = IntroPicture;

// A texel holds intensity in its low byte and alpha in its high byte. At (4, 4) d2 is 32, so 51150
// * 32 / 65536 = 24.97 rounds up to 25 and 100 + 25 - 50 gives 75. The offsets at exactly 8 check
// that the edge of the disc is excluded.
TEST_F(Pen, EngravesADentFiftyDeepThatFadesToNothingAtRadiusEight) {
    penAt(100, 100);
    introMovePen();
    // Intensity 100 becomes 100 + ceil(51150 d2 / 65536) - 50 where d2 < 64. (A squared
    // distance of 63 is no sum of two squares; 61 is the largest inside the disc.)
    struct Case {
        int dx, dy, intensity;
    };
    const Case cases[] = {
        {0, 0, 50},  {4, 4, 75},   {-4, 4, 75}, {5, -5, 90},  {7, 0, 89},  {7, 3, 96},   {6, 5, 98},
        {8, 0, 100}, {-8, 0, 100}, {0, 8, 100}, {0, -8, 100}, {6, 6, 100}, {20, 0, 100},
    };
    for (const Case& c : cases) {
        const uint16_t texel = picture(gIntroTexels, 100 + c.dx, 100 + c.dy);
        EXPECT_EQ(texel & 0xFF, c.intensity) << "dx " << c.dx << " dy " << c.dy;
        EXPECT_EQ(texel >> 8, 0x7F) << "alpha at dx " << c.dx << " dy " << c.dy;
    }
}

// The centre would come to 0 - 50 and (304, 304) to 0 + 25 - 50. Both must clamp at 0 without
// borrowing from the alpha byte above.
TEST_F(Pen, AnIntensityOfZeroStaysZero) {
    fill(0x7F00);
    penAt(300, 300);
    introMovePen();
    EXPECT_EQ(picture(gIntroTexels, 300, 300), 0x7F00);
    EXPECT_EQ(picture(gIntroTexels, 304, 304), 0x7F00);
}

TEST_F(Pen, ErasingCopiesTheUntouchedPictureBackExactly) {
    uint32_t seed = 12345;
    for (int i = 0; i < 4 * 65536; ++i) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every run. The
        // varied values make a copy from the wrong texel show up, which a flat fill would hide.
        seed = seed * 1664525u + 1013904223u;
        gIntroPristine[i] = static_cast<uint16_t>(seed >> 16);
        gIntroTexels[i] = 0x1234;
    }
    penAt(250, 260);  // the dent spans all four images
    // Odd passes erase, even ones engrave.
    gPenPass = 1;
    introMovePen();
    // The window reaches past the pen's box, columns 242 to 257 and rows 252 to 267, so texels
    // just outside the disc are checked as unchanged too.
    for (int y = 240; y < 280; ++y) {
        for (int x = 230; x < 270; ++x) {
            const int d2 = (x - 250) * (x - 250) + (y - 260) * (y - 260);
            const uint16_t expected = d2 < 64 ? picture(gIntroPristine, x, y) : 0x1234;
            ASSERT_EQ(picture(gIntroTexels, x, y), expected) << x << ", " << y;
        }
    }
}

TEST_F(Pen, NeverChangesColumnOrRow511) {
    for (const auto& c : {std::pair{511, 511}, std::pair{509, 300}, std::pair{300, 510}}) {
        // Each case needs a fresh picture, since the dent of the case before would still be there.
        fill(0x7F64);
        penAt(c.first, c.second);
        introMovePen();
        for (int i = 0; i < 512; ++i) {
            ASSERT_EQ(picture(gIntroTexels, 511, i), 0x7F64) << "column 511, row " << i;
            ASSERT_EQ(picture(gIntroTexels, i, 511), 0x7F64) << "row 511, column " << i;
        }
        // Proves that the pen did write, so the border checks do not pass just because nothing
        // happened. For (511, 511) the nearest writable texel is (510, 510), where d2 is 2 and the
        // intensity 100 + 2 - 50 = 52.
        EXPECT_LT(picture(gIntroTexels, std::min(c.first, 510), std::min(c.second, 510)) & 0xFF,
                  100);
    }
}

TEST_F(Pen, ABoxOutsideThePictureTouchesNothing) {
    for (const auto& c : {std::pair{600, 200}, std::pair{200, -40}, std::pair{-9, -9}}) {
        // Only the last position's uploads are left for the check below. The first two boxes are
        // empty in one direction only, which does not stop rows from being sent.
        ras_recorder::clear();
        penAt(c.first, c.second);
        introMovePen();
    }
    for (int i = 0; i < 4 * 65536; ++i) ASSERT_EQ(gIntroTexels[i], 0x7F64) << i;
    EXPECT_TRUE(ras_recorder::calls(RasCall::UPLOAD_ROWS)
                    .empty());  // the last box is empty in both directions
}

TEST_F(Pen, ACentreJustOutsideTheScreenDentsTheBorder) {
    penAt(-3, 4);
    introMovePen();
    EXPECT_EQ(picture(gIntroTexels, 0, 4) & 0xFF, 100 + 8 - 50);   // d2 9
    EXPECT_EQ(picture(gIntroTexels, 4, 4) & 0xFF, 100 + 39 - 50);  // d2 49
}

TEST_F(Pen, FewerThanFourPointsDoNothing) {
    penAt(100, 100);
    // Distance and pass start at values other than zero, so a reset would be noticed as well as a
    // step. Pass 2 engraves, so a pen that ran would also leave a dent.
    for (int n : {0, 1, 3}) {
        gNumPoints = n;
        gPenDistance = 1.5f;
        gPenPass = 2;
        introMovePen();
        EXPECT_EQ(gPenDistance, 1.5f);
        EXPECT_EQ(gPenPass, 2);
    }
    for (int i = 0; i < 4 * 65536; ++i) ASSERT_EQ(gIntroTexels[i], 0x7F64) << i;
    EXPECT_TRUE(ras_recorder::calls(RasCall::UPLOAD_ROWS).empty());
}

TEST_F(Pen, MovesFivePixelsAFrameOnAStraightEvenSegment) {
    gSurfaceWidth = 800.0f;
    gSurfaceHeight = 600.0f;
    // Evenly spaced points on a line give constant speed: 300 pixels in 60 steps of 5. The loop
    // stops at frame 59, x 395, before the pass can end and the distance return to 0.
    setSegment(0, {100, 300}, {200, 300}, {300, 300}, {400, 300});
    gNumPoints = 4;
    for (int frame = 1; frame <= 59; ++frame) {
        introMovePen();
        EXPECT_NEAR(penPoint(gPenDistance).x, 100.0 + 5.0 * frame, 1e-3) << frame;
    }
}

TEST_F(Pen, MovesAboutFivePixelsAFrameWhateverTheParameterSpeed) {
    gSurfaceWidth = 800.0f;
    gSurfaceHeight = 600.0f;
    // A wave whose parameter speed runs from about 140 to 420 pixels per segment.
    setSegment(0, {100, 300}, {200, 200}, {300, 400}, {400, 300});
    setSegment(1, {400, 300}, {500, 200}, {520, 250}, {560, 260});
    gNumPoints = 8;
    PathPoint previous = penPoint(0.0);
    while (true) {
        introMovePen();
        // The distance returns to 0 when the pass ends. That jump back to the start is no step, so
        // it is not measured.
        if (gPenDistance == 0.0f) break;
        const PathPoint pen = penPoint(gPenDistance);
        ASSERT_NEAR(distanceBetween(previous, pen), 5.0, 0.5) << "at " << gPenDistance;
        previous = pen;
    }
}

// Segments whose derivative vanishes where the pen stands: the pen still goes on about
// five pixels.
TEST_F(Pen, StepsOnWhereTheDerivativeIsZero) {
    gSurfaceWidth = 800.0f;
    gSurfaceHeight = 600.0f;
    struct Case {
        const char* name;
        PathPoint p[4];
    };
    // With three equal points only the cubic term is left: the pen is t^3 * 223.6 pixels from the
    // start, so 5 pixels need t = 0.28, about 11.3 of the segment's 40 units of distance. A step
    // taken from the first derivative alone would divide by zero here.
    const Case cases[] = {
        {"first two points equal", {{100, 100}, {100, 100}, {200, 150}, {300, 100}}},
        {"first three points equal", {{100, 100}, {100, 100}, {100, 100}, {300, 200}}},
        {"a cusp of a tight turn", {{100, 100}, {100, 100}, {110, 100}, {100, 300}}},
    };
    for (const Case& c : cases) {
        setSegment(0, c.p[0], c.p[1], c.p[2], c.p[3]);
        gNumPoints = 4;
        // The case before ends in pass 1, so both values must go back to the start.
        gPenDistance = 0.0f;
        gPenPass = 0;
        introMovePen();
        EXPECT_GT(gPenDistance, 0.0f) << c.name;
        EXPECT_LT(gPenDistance, 40.0f) << c.name;
        EXPECT_NEAR(distanceBetween(penPoint(0.0), penPoint(gPenDistance)), 5.0, 0.01) << c.name;
        // And on to the end of the pass, always forward.
        int frames = 1;
        // The frame limit turns a pen that is stuck into a failure instead of an endless loop.
        for (float before = gPenDistance; gPenPass == 0 && frames < 1000; ++frames) {
            introMovePen();
            // The distance may drop only on the frame that ends the pass.
            ASSERT_TRUE(gPenDistance > before || gPenPass == 1) << c.name;
            before = gPenDistance;
        }
        EXPECT_EQ(gPenPass, 1) << c.name;
    }
}

TEST_F(Pen, GoesStraightOnPastASegmentThatIsOnePoint) {
    gSurfaceWidth = 800.0f;
    gSurfaceHeight = 600.0f;
    setSegment(0, {300, 300}, {300, 300}, {300, 300}, {300, 300});
    setSegment(1, {300, 300}, {400, 300}, {500, 300}, {600, 300});
    gNumPoints = 8;
    introMovePen();
    // Each segment spans 40 units of distance, so 40 is the start of the second one.
    EXPECT_EQ(gPenDistance, 40.0f);
    EXPECT_EQ(gPenPass, 0);
    // Surface coordinates scale to the 512-texel picture with y flipped: (300, 300) on 800 x 600
    // lands on texel (192, 256), and 50 is the intensity at a dent's centre.
    EXPECT_EQ(picture(gIntroTexels, 300 * 512 / 800, (600 - 300) * 512 / 600) & 0xFF, 50);
}

TEST_F(Pen, PassesEngraveAndEraseInTurnAndCycleBackToEngraving) {
    penAt(100, 100);
    // Taken before the first pass, to compare with the whole picture after each erasing pass.
    const std::vector<uint16_t> clean(gIntroTexels, gIntroTexels + 4 * 65536);
    for (int pass = 0; pass < 4; ++pass) {
        ASSERT_EQ(gPenPass, pass);
        int passFrames = 0;
        do {
            introMovePen();
            ++passFrames;
        } while (gPenPass == pass && passFrames < 100);
        EXPECT_NEAR(passFrames, 18, 1) << "pass " << pass;  // 90 pixels, 5 a frame
        EXPECT_EQ(gPenDistance, 0.0f);
        const bool engraved = (picture(gIntroTexels, 150, 100) & 0xFF) < 100;
        EXPECT_EQ(engraved, pass % 2 == 0) << "after pass " << pass;
        // Erasing must cover every texel the engraving pass dented, so a pen that stepped
        // differently in the two passes would leave traces here.
        if (pass % 2 == 1) {
            EXPECT_TRUE(std::equal(clean.begin(), clean.end(), gIntroTexels)) << pass;
        }
    }
    EXPECT_EQ(gPenPass, 0);
}

TEST_F(Pen, SendsTheWholeRowsOfTheBoxToEveryImageItReaches) {
    // Image number and the first and last row sent, counted within that image. Images 0 and 1 are
    // the upper half, 2 and 3 the lower.
    struct Expected {
        int image, first, last;
    };
    struct Case {
        int tx, ty;
        std::vector<Expected> uploads;
    };
    // The box is [tx - 8, tx + 8) x [ty - 8, ty + 8), limited to each image; an image is
    // skipped only when the limited box is empty in both directions. The last row is
    // the box's exclusive end, limited to the image, and is sent too.
    const Case cases[] = {
        {100, 100, {{0, 92, 108}, {1, 92, 108}, {2, 0, 0}}},
        {255, 255, {{0, 247, 255}, {1, 247, 255}, {2, 0, 7}, {3, 0, 7}}},
        {400, 500, {{1, 255, 255}, {2, 236, 252}, {3, 236, 252}}},
    };
    for (int units : {1, 2}) {
        gNumTmus = units;
        for (const Case& c : cases) {
            ras_recorder::clear();
            penAt(c.tx, c.ty);
            introMovePen();
            // Must stop the test on a mismatch, because the loop below indexes the recorded calls
            // by n.
            ASSERT_EQ(ras_recorder::calls(RasCall::UPLOAD_ROWS).size(), c.uploads.size() * units)
                << c.tx << ", " << c.ty;
            size_t n = 0;
            for (const Expected& e : c.uploads) {
                // The order matters: an image goes to each unit in turn before the next image is
                // sent.
                for (int unit = 0; unit < units; ++unit, ++n) {
                    const RasCall r = ras_recorder::calls(RasCall::UPLOAD_ROWS)[n];
                    SCOPED_TRACE(::testing::Message() << "pen " << c.tx << ", " << c.ty << " image "
                                                      << e.image << " unit " << unit);
                    EXPECT_EQ(r.unit, unit);
                    EXPECT_EQ(r.address, introSlotAddress(unit, e.image + 1));
                    EXPECT_EQ(r.level, 8);
                    EXPECT_EQ(r.desc, &gIntroTextures[e.image]);
                    EXPECT_EQ(r.firstRow, e.first);
                    EXPECT_EQ(r.lastRow, e.last);
                    // The pointer is to the first row sent, not to the start of the image. For
                    // image 2 from row 236 that is 2 * 65536 + 236 * 256 = 191488 texels in.
                    EXPECT_EQ(r.rows, gIntroTexels + e.image * 65536 + e.first * 256);
                }
            }
        }
    }
}

TEST_F(Pen, TheBuiltInPathTakesItsLengthInPixelsOverFiveFramesToTraverse) {
    gSurfaceWidth = 800.0f;
    gSurfaceHeight = 600.0f;
    introResetPath();
    double length = 0.0;
    for (int k = 0; k < 25; ++k) {
        PathPoint previous = segmentPoint(k, 0.0);
        // Measures each segment as the sum of 1000 short chords, independently of the pen's own
        // stepping.
        for (int i = 1; i <= 1000; ++i) {
            const PathPoint p = segmentPoint(k, i / 1000.0);
            length += distanceBetween(previous, p);
            previous = p;
        }
    }
    int frames = 0;
    do {
        introMovePen();
        ++frames;
    } while (gPenPass == 0 && frames < 5000);
    EXPECT_EQ(gPenPass, 1);
    // Steps are only about 5 pixels on a curve, so the frame count may differ from the ideal by 3
    // percent.
    EXPECT_NEAR(frames, length / 5.0, 0.03 * length / 5.0);
}

}  // namespace
