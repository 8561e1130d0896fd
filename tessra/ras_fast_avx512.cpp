// ras_fast_avx512.cpp: the fast spans compiled for AVX-512, sixteen pixels at a time: the
// perspective triangles' packed blocks (ras_packed_lanes.h; a block's runs along rows are
// each read and written with one masked access) and the bilinear copy of a screen-aligned
// picture (ras_cached_lanes.h: the far-plane background, the largest single draw of a
// frame) over ras_lanes_avx512.h.
//
// Everything here is compiled for AVX-512 (the pragma below) and called only when the
// processor has it (ras_fast.cpp chooses).
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq")
// GCC 12 warns about the undefined first operand that its own AVX-512 headers pass to the
// unmasked conversions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "tessra/ras_lanes_avx512.h"

namespace tessra {

RowsFn avx512::chooseSpan(const DrawState& ds, bool affine, bool cached, bool bilinear) {
    if (!affine) return kPackedTable[ds.fastPath >> 1];
    return cached && bilinear && copiesTexels(ds) ? shadeRowsCached<true, true, true> : nullptr;
}

}  // namespace tessra

#pragma GCC diagnostic pop
#pragma GCC pop_options
