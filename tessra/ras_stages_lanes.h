// ras_stages_lanes.h: the stages and spans written once over a register of pixels, in the
// order they build on each other.
//
// Included by each ras_fast_<target>.cpp inside its namespace, after its lane operations
// and memory access: the names ras_lanes_contract.h lists, checked here first.
#include "tessra/ras_lanes_contract.h"

// Interpolation and level choice,
#include "tessra/ras_interp_lanes.h"
// the combine stages,
#include "tessra/ras_combine_lanes.h"
// blending and packing,
#include "tessra/ras_blend_lanes.h"
// texel addressing, expansion and filtering,
#include "tessra/ras_texel_lanes.h"
// sampling with a level per lane,
#include "tessra/ras_sample_lanes.h"
// what the spans share: their fixed state and the work on one block,
#include "tessra/ras_span_lanes.h"
// then the spans: row blocks,
#include "tessra/ras_rows_lanes.h"
// packed blocks,
#include "tessra/ras_packed_lanes.h"
// and cached rows (after the row blocks, whose parts they use).
#include "tessra/ras_cached_lanes.h"
