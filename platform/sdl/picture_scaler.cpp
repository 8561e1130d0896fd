// picture_scaler.cpp: 5:6:5 pictures converted and scaled into 32-bit pixels.
//
// Filtering works on four 16-bit lanes a pixel, one per output byte, in the output's byte
// order. A blend across weighs two neighbours out of 256 in one 64-bit number (at most
// 255 x 256 + 128 a lane with its rounding, so no lane spills into the next) and rounds
// back to 8 bits; the blend down runs over two such rows as plain 16-bit numbers and
// stores each as the output byte it stands for. The loops over whole rows (conversion,
// blend down) are written so that the compiler turns them into vector code.
#include "platform/sdl/picture_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Lane k of a filtered pixel is byte k of the 32-bit output pixel in memory.
static_assert(std::endian::native == std::endian::little, "output bytes are little-endian");

// The loops over whole rows also get an AVX2 version, taken where the processor has it
// (chosen once when the program is loaded). Integer arithmetic: the same bytes either way.
#if defined(__x86_64__)
#define ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define ROW_LOOP
#endif

namespace {

// A mask of 8 bits on a byte boundary: its shift, else -1.
int byteShift(uint32_t mask) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (mask == 0xFFu << shift) return shift;
    }
    return -1;
}

// The 8-bit value of a 5-bit or 6-bit channel (the top bits repeated below, so that full
// intensity stays full).
inline uint32_t expand5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
inline uint32_t expand6(uint32_t v) {
    return (v << 2) | (v >> 4);
}

ROW_LOOP void convertRow(const uint16_t* source, uint32_t* out, int count,
                         const PixelLayout& layout) {
    const int rs = layout.redShift, gs = layout.greenShift, bs = layout.blueShift;
    const uint32_t opaque = layout.opaque;
    for (int x = 0; x < count; ++x) {
        const uint32_t p = source[x];
        out[x] =
            expand5(p >> 11) << rs | expand6((p >> 5) & 63) << gs | expand5(p & 31) << bs | opaque;
    }
}

// One source row as lanes, with the last pixel repeated once more (the right neighbour of
// the last column). A 5:6:5 pixel's lanes are the sum of its high byte's and its low
// byte's: red lies in the high byte, blue in the low one, and green's expansion to 8 bits
// (its top bits repeated below) takes them from the high byte's three bits only.
void rowLanes(const PictureScaler& s, const uint16_t* source, uint64_t* lanes) {
    const int count = s.sourceWidth;
    for (int x = 0; x < count; ++x)
        lanes[x] = s.highLanes[source[x] >> 8] | s.lowLanes[source[x] & 255];
    lanes[count] = lanes[count - 1];
}

// The tables of rowLanes for the layout (a channel at byte shift b goes to the lane at bit
// 2 b).
void makeLaneTables(PictureScaler& s) {
    const PixelLayout& layout = s.layout;
    const int rs = 2 * layout.redShift, gs = 2 * layout.greenShift, bs = 2 * layout.blueShift;
    uint64_t opaque = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        if ((layout.opaque >> shift) & 0xFF) opaque |= uint64_t{0xFF} << (2 * shift);
    }
    for (uint32_t byte = 0; byte < 256; ++byte) {
        const uint32_t red = byte >> 3, greenHigh = byte & 7, greenLow = byte >> 5;
        s.highLanes[byte] = uint64_t{expand5(red)} << rs |
                            uint64_t{(greenHigh << 5) | (greenHigh >> 1)} << gs | opaque;
        s.lowLanes[byte] = uint64_t{greenLow << 2} << gs | uint64_t{expand5(byte & 31)} << bs;
    }
}

// The source row blended across into `out` (four lanes an output pixel). The four
// lanes of a pixel are blended at once in one 64-bit number.
void scaleAcross(const PictureScaler& s, const uint64_t* lanes, uint16_t* out) {
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull, kHalf = 0x0080008000800080ull;
    const uint32_t* column = s.column.data();
    const uint16_t* weight = s.columnWeight.data();
    for (int x = 0; x < s.width; ++x) {
        const uint64_t w = weight[x];
        const uint64_t blend =
            ((lanes[column[x]] * (256 - w) + lanes[column[x] + 1] * w + kHalf) >> 8) & kLow;
        std::memcpy(out + 4 * x, &blend, sizeof blend);
    }
}

// The across-blended source row, made when neither slot holds it; the slot holding `keep`
// is not reused.
const uint16_t* acrossRow(PictureScaler& s, const uint16_t* source, int sourcePitch, int row,
                          int keep) {
    for (int slot = 0; slot < 2; ++slot) {
        if (s.acrossRow[slot] == row) return s.across[slot].data();
    }
    const int slot = s.acrossRow[0] == keep ? 1 : 0;
    rowLanes(s, source + static_cast<size_t>(row) * sourcePitch, s.sourceLanes.data());
    scaleAcross(s, s.sourceLanes.data(), s.across[slot].data());
    s.acrossRow[slot] = row;
    return s.across[slot].data();
}

ROW_LOOP void blendDown(const uint16_t* upper, const uint16_t* lower, uint16_t weight, uint8_t* out,
                        int count) {
    const uint16_t upperWeight = static_cast<uint16_t>(256 - weight);
    for (int i = 0; i < count; ++i) {
        const uint16_t v = static_cast<uint16_t>(upper[i] * upperWeight + lower[i] * weight + 128);
        out[i] = static_cast<uint8_t>(v >> 8);
    }
}

ROW_LOOP void narrow(const uint16_t* lanes, uint8_t* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(lanes[i]);
}

void scaleWhole(PictureScaler& s, const uint16_t* source, int sourcePitch, uint8_t* out,
                int pitch) {
    const int k = s.wholeScale;
    const size_t rowBytes = static_cast<size_t>(s.width) * 4;
    for (int sy = 0; sy < s.sourceHeight; ++sy) {
        uint8_t* first = out + static_cast<size_t>(sy) * k * pitch;
        uint32_t* line = reinterpret_cast<uint32_t*>(first);
        const uint16_t* from = source + static_cast<size_t>(sy) * sourcePitch;
        if (k == 1) {
            convertRow(from, line, s.sourceWidth, s.layout);
            continue;
        }
        convertRow(from, s.sourcePixels.data(), s.sourceWidth, s.layout);
        for (int x = 0; x < s.sourceWidth; ++x) {
            for (int t = 0; t < k; ++t) line[x * k + t] = s.sourcePixels[x];
        }
        for (int r = 1; r < k; ++r)
            std::memcpy(first + static_cast<size_t>(r) * pitch, first, rowBytes);
    }
}

void scaleNearest(PictureScaler& s, const uint16_t* source, int sourcePitch, uint8_t* out,
                  int pitch) {
    const size_t rowBytes = static_cast<size_t>(s.width) * 4;
    const uint8_t* previous = nullptr;
    for (int y = 0; y < s.height; ++y) {
        uint8_t* line = out + static_cast<size_t>(y) * pitch;
        if (y > 0 && s.row[y] == s.row[y - 1]) {
            std::memcpy(line, previous, rowBytes);
            previous = line;
            continue;
        }
        convertRow(source + static_cast<size_t>(s.row[y]) * sourcePitch, s.sourcePixels.data(),
                   s.sourceWidth, s.layout);
        uint32_t* pixels = reinterpret_cast<uint32_t*>(line);
        for (int x = 0; x < s.width; ++x) pixels[x] = s.sourcePixels[s.column[x]];
        previous = line;
    }
}

void scaleLinear(PictureScaler& s, const uint16_t* source, int sourcePitch, uint8_t* out,
                 int pitch) {
    s.acrossRow[0] = s.acrossRow[1] = -1;  // a new picture
    const int count = 4 * s.width;
    for (int y = 0; y < s.height; ++y) {
        uint8_t* line = out + static_cast<size_t>(y) * pitch;
        const int upper = static_cast<int>(s.row[y]);
        const uint16_t* above = acrossRow(s, source, sourcePitch, upper, -1);
        if (s.rowWeight[y] == 0) {
            narrow(above, line, count);
            continue;
        }
        const int lower = std::min(upper + 1, s.sourceHeight - 1);
        const uint16_t* below = acrossRow(s, source, sourcePitch, lower, upper);
        blendDown(above, below, s.rowWeight[y], line, count);
    }
}

// Per output position: the source position under its centre, nearest or as a first
// position and the second one's weight out of 256 (clamped at both ends).
void makeTable(int sourceSize, int size, bool filter, std::vector<uint32_t>& at,
               std::vector<uint16_t>& weight) {
    at.assign(static_cast<size_t>(size), 0);
    weight.assign(filter ? static_cast<size_t>(size) : 0, 0);
    for (int i = 0; i < size; ++i) {
        // The centre of output position i is source position (i + 1/2) sourceSize / size.
        const int64_t centre2 = static_cast<int64_t>(2 * i + 1) * sourceSize;  // over 2 size
        if (!filter) {
            at[i] = static_cast<uint32_t>(centre2 / (2 * size));
            continue;
        }
        // Between the pixel centres: (centre - 1/2) to the nearest 1/256.
        const int64_t offset = (std::max<int64_t>(centre2 - size, 0) * 256 + size) / (2 * size);
        int64_t first = offset >> 8, fraction = offset & 255;
        if (first >= sourceSize - 1) first = sourceSize - 1, fraction = 0;
        at[i] = static_cast<uint32_t>(first);
        weight[i] = static_cast<uint16_t>(fraction);
    }
}

}  // namespace

bool pixelLayoutFromMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                          uint32_t alphaMask, PixelLayout* layout) {
    const int r = byteShift(redMask), g = byteShift(greenMask), b = byteShift(blueMask);
    if (r < 0 || g < 0 || b < 0 || r == g || g == b || r == b) return false;
    if (alphaMask && (byteShift(alphaMask) < 0 || (alphaMask & (redMask | greenMask | blueMask))))
        return false;
    *layout = PixelLayout{r, g, b, alphaMask};
    return true;
}

uint32_t pixelFrom565(uint16_t pixel, const PixelLayout& layout) {
    uint32_t out = 0;
    convertRow(&pixel, &out, 1, layout);
    return out;
}

void prepareScaler(PictureScaler& s, int sourceWidth, int sourceHeight, int width, int height,
                   bool linear, const PixelLayout& layout) {
    if (s.sourceWidth == sourceWidth && s.sourceHeight == sourceHeight && s.width == width &&
        s.height == height && s.linear == linear && s.layout == layout) {
        return;
    }
    s.sourceWidth = sourceWidth;
    s.sourceHeight = sourceHeight;
    s.width = width;
    s.height = height;
    s.linear = linear;
    s.layout = layout;
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) {
        s.wholeScale = 0;
        s.sourceLanes.clear();
        return;  // nothing to show: scalePicture writes nothing
    }
    const bool wholeAcross = width % sourceWidth == 0, wholeDown = height % sourceHeight == 0;
    s.wholeScale = wholeAcross && wholeDown && width / sourceWidth == height / sourceHeight
                       ? width / sourceWidth
                       : 0;
    // A whole scale keeps every pixel square and sharp; any other spreads pixels unevenly
    // (some columns wider than others) unless filtered.
    const bool filter = linear && !(wholeAcross && wholeDown);
    s.sourcePixels.assign(static_cast<size_t>(sourceWidth), 0);
    s.sourceLanes.assign(filter ? static_cast<size_t>(sourceWidth) + 1 : 0, 0);
    for (std::vector<uint16_t>& across : s.across)
        across.assign(filter ? static_cast<size_t>(width) * 4 : 0, 0);
    s.acrossRow[0] = s.acrossRow[1] = -1;
    makeTable(sourceWidth, width, filter, s.column, s.columnWeight);
    makeTable(sourceHeight, height, filter, s.row, s.rowWeight);
    if (filter) makeLaneTables(s);
}

void scalePicture(PictureScaler& s, const uint16_t* source, int sourcePitch, uint8_t* out,
                  int pitch) {
    if (s.width <= 0 || s.height <= 0 || s.sourceWidth <= 0 || s.sourceHeight <= 0) return;
    if (s.wholeScale) {
        scaleWhole(s, source, sourcePitch, out, pitch);
    } else if (!s.sourceLanes.empty()) {
        scaleLinear(s, source, sourcePitch, out, pitch);
    } else {
        scaleNearest(s, source, sourcePitch, out, pitch);
    }
}

void fillBlack(uint8_t* out, int pitch, int width, int height, const PixelLayout& layout) {
    for (int y = 0; y < height; ++y) {
        uint32_t* line = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * pitch);
        std::fill(line, line + width, layout.opaque);
    }
}
