// ras_fast_sse2.cpp: the fast spans compiled for SSE2 (every x86-64 processor), four pixels
// at a time: row blocks, packed blocks and cached rows (ras_rows_lanes.h,
// ras_packed_lanes.h, ras_cached_lanes.h) over ras_lanes_sse2.h.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "tessra/ras_internal.h"
#include "tessra/ras_lanes_sse2.h"
#include "tessra/ras_pixel.h"

namespace tessra {

RowsFn sse2::chooseSpan(const DrawState& ds, bool affine, bool cached, bool bilinear) {
    return pickSpan(ds, affine, cached, bilinear);
}

}  // namespace tessra
