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

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Lane k of a filtered pixel is byte k of the 32-bit output pixel in memory.
static_assert(std::endian::native == std::endian::little, "output bytes are little-endian");

// The loops over whole rows also get an AVX2 version and a 512-bit one (x86-64-v4: AVX-512
// with byte and word lanes), the widest the processor has taken (chosen once when the
// program is loaded). Integer arithmetic: the same bytes every way.
#if defined(__x86_64__)
#define ROW_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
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

// The columns a vector group covers: four output pixels, their left and right source pixels
// among the eight that start at the group's first column.
constexpr int kGroup = 4, kGroupReach = 8;

#if defined(__x86_64__)
// convertRow on 256-bit vectors, sixteen pixels at a time: each channel expanded to 8 bits
// in a 16-bit lane (the same expansion), the four bytes of each output pixel placed by the
// layout, and the lanes interleaved into 32-bit pixels.
__attribute__((target("avx2"))) void convertRowVectors(const uint16_t* source, uint32_t* out,
                                                       int count, const PixelLayout& layout) {
    const __m256i low8 = _mm256_set1_epi16(0xF8), low6 = _mm256_set1_epi16(0xFC);
    const __m256i three = _mm256_set1_epi16(3), seven = _mm256_set1_epi16(7);
    // Per output byte: the channel it holds (red, green, blue, or the opaque alpha's bits).
    __m256i bytes[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                        _mm256_setzero_si256()};
    for (int shift = 0; shift < 32; shift += 8) {
        if ((layout.opaque >> shift) & 0xFF)
            bytes[shift / 8] =
                _mm256_set1_epi16(static_cast<short>((layout.opaque >> shift) & 0xFF));
    }
    // Read once: the stores below could change the layout as far as the compiler knows.
    const int redByte = layout.redShift / 8, greenByte = layout.greenShift / 8;
    const int blueByte = layout.blueShift / 8;
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x));
        const __m256i red = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(p, 8), low8),
                                            _mm256_srli_epi16(p, 13));
        const __m256i green = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(p, 3), low6),
                                              _mm256_and_si256(_mm256_srli_epi16(p, 9), three));
        const __m256i blue = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(p, 3), low8),
                                             _mm256_and_si256(_mm256_srli_epi16(p, 2), seven));
        bytes[redByte] = red;
        bytes[greenByte] = green;
        bytes[blueByte] = blue;
        const __m256i lower = _mm256_or_si256(bytes[0], _mm256_slli_epi16(bytes[1], 8));
        const __m256i upper = _mm256_or_si256(bytes[2], _mm256_slli_epi16(bytes[3], 8));
        // Pixels 0-3 and 8-11, then 4-7 and 12-15 (the interleaves stay within each half).
        const __m256i first = _mm256_unpacklo_epi16(lower, upper);
        const __m256i second = _mm256_unpackhi_epi16(lower, upper);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8),
                            _mm256_permute2x128_si256(first, second, 0x31));
    }
    convertRow(source + x, out + x, count - x, layout);
}

bool haveWideVectors() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

// GCC 12 warns about the undefined first operand that its own AVX-512 headers pass to the
// unmasked permutations, insertions and extractions.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The groups of scaleAcrossVectors two at a time on 512-bit vectors (eight output pixels):
// the two groups' eight source pixels side by side, and their picks reordered so that one
// permutation gives both groups' left pixels in the lower half and their right ones in the
// upper half (the second group's picks reaching into the upper eight pixels). The same
// lanes and weights as below, twice as many at once. The groups done.
__attribute__((target("avx512f,avx512bw"))) int scaleAcrossWide(const PictureScaler& s,
                                                                const uint32_t* pixels,
                                                                uint16_t* out) {
    const __m512i full = _mm512_set1_epi16(256), half = _mm512_set1_epi16(128);
    const __m512i order = _mm512_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m512i upper = _mm512_setr_epi32(0, 0, 0, 0, 8, 8, 8, 8, 0, 0, 0, 0, 8, 8, 8, 8);
    const int pairs = s.width / kGroup / 2;
    const uint32_t* column = s.column.data();
    const uint32_t* picks = s.groupPicks.data();
    const uint16_t* weights = s.groupWeights.data();
    for (int g = 0; g < 2 * pairs; g += 2) {
        const __m256i first = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(pixels + column[static_cast<size_t>(g) * kGroup]));
        const __m256i second = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(pixels + column[static_cast<size_t>(g + 1) * kGroup]));
        const __m512i sixteen = _mm512_inserti64x4(_mm512_castsi256_si512(first), second, 1);
        const __m512i pick = _mm512_add_epi32(
            _mm512_permutexvar_epi32(order, _mm512_loadu_si512(picks + 8 * g)), upper);
        const __m512i both = _mm512_permutexvar_epi32(pick, sixteen);
        const __m512i left = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(both));
        const __m512i right = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(both, 1));
        const __m512i w = _mm512_loadu_si512(weights + 16 * g);
        const __m512i sum =
            _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(left, _mm512_sub_epi16(full, w)),
                                              _mm512_mullo_epi16(right, w)),
                             half);
        _mm512_storeu_si512(out + 16 * g, _mm512_srli_epi16(sum, 8));
    }
    return 2 * pairs;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// scaleAcross on 256-bit vectors, four output pixels at a time: the source row as 32-bit
// pixels (convertRow, padded with kGroupReach copies of its last pixel), the group's left
// and right pixels picked out of eight in one permutation, widened to 16-bit lanes and
// weighed as scaleAcross weighs them (every sum below 2^16, so 16-bit lanes hold it). Where
// the processor has 512-bit vectors, all but an odd last group go through scaleAcrossWide.
__attribute__((target("avx2"))) void scaleAcrossVectors(const PictureScaler& s,
                                                        const uint32_t* pixels, uint16_t* out) {
    const __m256i full = _mm256_set1_epi16(256), half = _mm256_set1_epi16(128);
    const int groups = s.width / kGroup;
    const uint32_t* picks = s.groupPicks.data();
    const uint16_t* weights = s.groupWeights.data();
    static const bool wide = haveWideVectors();
    for (int g = wide ? scaleAcrossWide(s, pixels, out) : 0; g < groups; ++g) {
        const __m256i eight = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(pixels + s.column[static_cast<size_t>(g) * kGroup]));
        const __m256i pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picks + 8 * g));
        const __m256i both = _mm256_permutevar8x32_epi32(eight, pick);
        const __m256i left = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(both));
        const __m256i right = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(both, 1));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 16 * g));
        const __m256i sum =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(left, _mm256_sub_epi16(full, w)),
                                              _mm256_mullo_epi16(right, w)),
                             half);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * g), _mm256_srli_epi16(sum, 8));
    }
    for (int x = groups * kGroup; x < s.width; ++x) {
        const uint32_t w = s.columnWeight[x], l = pixels[s.column[x]], r = pixels[s.column[x] + 1];
        for (int k = 0; k < 4; ++k) {
            const uint32_t a = (l >> (8 * k)) & 255, b = (r >> (8 * k)) & 255;
            out[4 * x + k] = static_cast<uint16_t>((a * (256 - w) + b * w + 128) >> 8);
        }
    }
}

bool haveVectors() {
    return __builtin_cpu_supports("avx2");
}
#else
void convertRowVectors(const uint16_t* source, uint32_t* out, int count,
                       const PixelLayout& layout) {
    convertRow(source, out, count, layout);
}
void scaleAcrossVectors(const PictureScaler&, const uint32_t*, uint16_t*) {}
bool haveVectors() {
    return false;
}
#endif

// A source row as 32-bit pixels, on vectors where the scaler may take them.
void convert(const PictureScaler& s, const uint16_t* source, uint32_t* out, int count) {
    if (s.vectors && haveVectors()) {
        convertRowVectors(source, out, count, s.layout);
    } else {
        convertRow(source, out, count, s.layout);
    }
}

// The vector groups' tables, when every group's pixels lie within its reach (the scale
// does not shrink too far); else none, and the rows are filtered a pixel at a time.
void makeGroupTables(PictureScaler& s) {
    s.groupPicks.clear();
    s.groupWeights.clear();
    const int groups = s.width / kGroup;
    for (int g = 0; g < groups; ++g) {
        const uint32_t first = s.column[static_cast<size_t>(g) * kGroup];
        if (s.column[static_cast<size_t>(g) * kGroup + kGroup - 1] + 1 - first >= kGroupReach)
            return;
    }
    s.groupPicks.resize(static_cast<size_t>(groups) * 8);
    s.groupWeights.resize(static_cast<size_t>(groups) * 16);
    for (int g = 0; g < groups; ++g) {
        const uint32_t first = s.column[static_cast<size_t>(g) * kGroup];
        for (int i = 0; i < kGroup; ++i) {
            const size_t x = static_cast<size_t>(g) * kGroup + i;
            s.groupPicks[8 * g + i] = s.column[x] - first;
            s.groupPicks[8 * g + kGroup + i] = s.column[x] + 1 - first;
            for (int k = 0; k < 4; ++k) s.groupWeights[16 * g + 4 * i + k] = s.columnWeight[x];
        }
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
    const uint16_t* from = source + static_cast<size_t>(row) * sourcePitch;
    if (!s.groupPicks.empty()) {
        uint32_t* pixels = s.sourcePixels.data();
        convert(s, from, pixels, s.sourceWidth);
        std::fill(pixels + s.sourceWidth, pixels + s.sourceWidth + kGroupReach,
                  pixels[s.sourceWidth - 1]);
        scaleAcrossVectors(s, pixels, s.across[slot].data());
    } else {
        rowLanes(s, from, s.sourceLanes.data());
        scaleAcross(s, s.sourceLanes.data(), s.across[slot].data());
    }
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
            convert(s, from, line, s.sourceWidth);
            continue;
        }
        convert(s, from, s.sourcePixels.data(), s.sourceWidth);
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
        convert(s, source + static_cast<size_t>(s.row[y]) * sourcePitch, s.sourcePixels.data(),
                s.sourceWidth);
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
    s.sourcePixels.assign(static_cast<size_t>(sourceWidth) + kGroupReach, 0);
    s.sourceLanes.assign(filter ? static_cast<size_t>(sourceWidth) + 1 : 0, 0);
    for (std::vector<uint16_t>& across : s.across)
        across.assign(filter ? static_cast<size_t>(width) * 4 : 0, 0);
    s.acrossRow[0] = s.acrossRow[1] = -1;
    makeTable(sourceWidth, width, filter, s.column, s.columnWeight);
    makeTable(sourceHeight, height, filter, s.row, s.rowWeight);
    if (filter) makeLaneTables(s);
    s.groupPicks.clear();
    s.groupWeights.clear();
    if (filter && s.vectors && haveVectors()) makeGroupTables(s);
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
