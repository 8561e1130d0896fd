// ras_fast_avx2.cpp: the fast spans compiled for AVX2, eight pixels at a time: row blocks,
// packed blocks and cached rows (ras_rows_lanes.h, ras_packed_lanes.h, ras_cached_lanes.h)
// over ras_lanes_avx2.h.
//
// Everything here is compiled for AVX2 (the pragma below) and called only after the
// processor has been found to have it (ras_fast.cpp chooses).
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

#pragma GCC push_options
#pragma GCC target("avx2")

#include "tessra/ras_lanes_avx2.h"

namespace tessra {

RowsFn avx2::chooseSpan(const DrawState& ds, bool affine, bool cached, bool bilinear) {
    return pickSpan(ds, affine, cached, bilinear);
}

}  // namespace tessra

#pragma GCC pop_options
