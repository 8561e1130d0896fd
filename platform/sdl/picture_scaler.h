// picture_scaler.h: a 5:6:5 picture converted to 32-bit pixels and scaled in one pass, for
// showing frames in a window without a graphics driver.
//
// Whole scales (1:1 included) repeat every pixel as a square block. Other scales either
// take the nearest pixel or filter linearly: each output pixel a blend of the 2 x 2
// source pixels around its centre, in fixed point, in two passes (across a source row once
// for all the output rows that use it, then down between two such rows). The scaler keeps
// the tables and rows it needs; they are sized when the geometry changes, never while a
// frame is scaled.
#pragma once

#include <cstdint>
#include <vector>

// Where each 8-bit channel of a 32-bit output pixel sits (a shift of 0, 8, 16 or 24), and
// the bits every pixel carries besides them (an opaque alpha channel).
struct PixelLayout {
    int redShift = 16, greenShift = 8, blueShift = 0;
    uint32_t opaque = 0;
    bool operator==(const PixelLayout&) const = default;
};

// The layout of a 32-bit format with 8-bit channels given by its masks; false for any other
// format (fewer bits a channel, channels not on byte boundaries).
bool pixelLayoutFromMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                          uint32_t alphaMask, PixelLayout* layout);

// A 5:6:5 pixel in the layout.
uint32_t pixelFrom565(uint16_t pixel, const PixelLayout& layout);

struct PictureScaler {
    // The geometry the tables were made for (prepareScaler).
    int sourceWidth = 0, sourceHeight = 0;
    int width = 0, height = 0;
    bool linear = false;
    PixelLayout layout;
    int wholeScale = 0;  // the whole scale, 0 when the scale is not whole
    // Per output column and row: the source column or row (the first of two when filtering)
    // and, when filtering, the second one's weight out of 256.
    std::vector<uint32_t> column, row;
    std::vector<uint16_t> columnWeight, rowWeight;
    // One source row as 32-bit pixels (nearest), or as four 16-bit lanes a pixel in the
    // output's byte order plus a copy of the last pixel (filtering).
    std::vector<uint32_t> sourcePixels;
    std::vector<uint64_t> sourceLanes;
    // Filtering: a 5:6:5 pixel's lanes by its high byte and by its low byte; two source
    // rows scaled across, four 16-bit lanes an output pixel, and the source rows they hold
    // (-1: none).
    uint64_t highLanes[256] = {}, lowLanes[256] = {};
    std::vector<uint16_t> across[2];
    int acrossRow[2] = {-1, -1};
    // Filtering with the processor's 256-bit vectors (where it has them): four output
    // pixels at a time, their left and right source pixels picked out of eight neighbours
    // that start at the group's first column; per group of four columns the eight picks
    // (the left ones' offsets, then the right ones'), and per column its weight in each of
    // the four lanes (512-bit vectors take two groups at once from the same tables). Empty
    // when the rows are filtered one pixel at a time.
    std::vector<uint32_t> groupPicks;
    std::vector<uint16_t> groupWeights;
    // Whether prepareScaler may choose the vector loops (tests compare both ways).
    bool vectors = true;
};

// Makes the scaler's tables for a source of sourceWidth x sourceHeight shown at width x
// height (linear: filter when the scale is not whole). Allocates only when the geometry
// differs from the one prepared before.
void prepareScaler(PictureScaler& scaler, int sourceWidth, int sourceHeight, int width, int height,
                   bool linear, const PixelLayout& layout);
// Writes the source (rows `sourcePitch` pixels apart) scaled into the output (rows
// `pitch` bytes apart, 4 bytes a pixel), as prepared.
void scalePicture(PictureScaler& scaler, const uint16_t* source, int sourcePitch, uint8_t* out,
                  int pitch);
// Fills width x height pixels of the output with opaque black.
void fillBlack(uint8_t* out, int pitch, int width, int height, const PixelLayout& layout);
