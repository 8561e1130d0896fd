// ras_lanes_contract.h: what a target of the fast spans defines, and the check that it has.
//
// The stages and spans (ras_stages_lanes.h) are written once over a register of kLanes
// pixels, one per 32-bit lane, and compiled once per target, each in its own file
// (ras_fast_<target>.cpp: SSE2, AVX2, AVX-512) inside its own namespace. A new target (Arm
// NEON, say) is one more such file, its chooseSpan (declared in ras_internal.h) called
// from chooseRows (ras_fast.cpp) and the file listed in CMakeLists.txt. It defines, in
// this order:
//
// 1. Its width, then the registers:
//      kLanes                      constexpr int: 4, 8 or 16 lanes of 32 bits
//    and includes ras_lanes_generic.h: the registers I (integers) and F (floats), their
//    other views (V8 ... U64), and what the compiler's vector extensions write alike for
//    every target (shuffles, lanes(), lanesOf, perLane, lookupLanes, gatherLoads, loadu,
//    toInt, toFloat, bitsOf, pairSums, splat64, min and max of 16 and 32 bits).
//
// 2. The operations it writes with its own instructions:
//      splat(int32_t) -> I         splat16(int16_t) -> I        splatf(float) -> F
//      widenLo8(I), widenHi8(I) -> I   the bytes of each 128-bit part's low (high) half
//                                      as 16-bit values
//      shl32n(I, int), sra32n(I, int) -> I   every lane by one count (logical left,
//                                            arithmetic right)
//      alpha16(I) -> I             a pixel's alpha over its four 16-bit channel lanes
//      minf(F, F), maxf(F, F) -> F   a < b ? a : b, a > b ? a : b
//      madd16(I, I) -> I           each pixel's two pairs of 16-bit products summed
//      pack16(I lo, I hi) -> I     16-bit lanes to bytes, unsigned saturation
//    The x86 targets include ras_lanes_x86.h for these, once RAS_MM(op) names their
//    intrinsics (_mm_op, _mm256_op, _mm512_op).
//
// 3. Lane masks:
//      M                           a lane mask (a vector of all ones or zero per lane, or
//                                  a mask register)
//      all(), none() -> M
//      cmpeq, cmpgt, cmple, cmpne (I, I) -> M     cmpgtf, cmpltf, cmpgef (F, F) -> M
//      maskAnd(M, M), maskAndNot(M a, M b) -> M   a & b, ~a & b
//      anyLane(M) -> bool          allLanes(M) -> bool
//      select(M, I a, I b) -> I    m ? a : b      selectf(M, F a, F b) -> F
//      keep(M, I a) -> I           m ? a : 0      decIf(M, I a) -> I   m ? a - 1 : a
//      firstLanes(int n) -> M      lanes 0 .. n - 1
//      laneRange(int from, int to) -> M   lanes from .. to - 1
//    ras_lanes_vector_masks.h gives them but anyLane, and narrowPixels, BlockIo and
//    PackedPixels of 4., for masks that are vectors, from the target's widen16, narrow16
//    and narrowMask (kLanes 16-bit values in the low lanes of an SSE register, to 32-bit
//    lanes and back).
//
// 4. Pixels and memory:
//      Out                         kLanes 5:6:5 pixels as the stores take them
//      pixelSums(I lo, I hi) -> Out   the two sums of each pixel's 64-bit lane (from
//                                     madd16 of the lo and hi channels), in order
//      narrowPixels(I) -> Out      a value per lane as the stores take it
//      BlockIo{uint16_t* p, int n} a block of one row from p, of which the first n
//                                  lanes lie in the surface: load() -> I, store(Out, M)
//      PackedPixels(const PackedRun* runs, int count, I x, I y, int width)
//                                  a packed block's pixels: load(const uint16_t*) -> I,
//                                  store(uint16_t*, Out, M)
//      gather(const uint8_t* p, I byteOffsets) -> I   32-bit loads at byte offsets
//      loadTexels(const uint8_t* q, int bppShift) -> I   kLanes raw texels in a row
//      gatherColumns(const uint32_t* table, I k) -> I   table[k] of each lane
//      columnPairs(const uint32_t* table, I k, I& left, I& right)   table[k], table[k + 1]
//      ditherThresholds(I x, I y) -> I   ditherThreshold of each lane's pixel
//      shlv32(I, I), srav32(I, I) -> I   each lane by its own count
//      LevelTable, levelTable(const TexView&) -> LevelTable,
//      levelBase(const LevelTable&, I level) -> I   the byte offsets of a texture's levels
//    ras_lanes_permutes.h gives loadTexels, columnPairs, ditherThresholds, shlv32, srav32
//    and the level table for targets that shift and permute each lane by its own count or
//    index.
//
// 5. Then it includes ras_stages_lanes.h, which checks everything above (LanesTarget,
//    below) before the first stage, and defines its chooseSpan, from pickSpan
//    (ras_cached_lanes.h) or its own choice among the tables of spans. ras_fast_sse2.cpp
//    is the shortest example.
//
// Included by ras_stages_lanes.h, inside the target's namespace: the names are found
// where the target defined them.

// Every name of 2. to 4., with its arguments and result: one static_assert below, whose
// notes name each expression that is missing or gives the wrong type. Count and Texture
// are int and TexView, parameters so that the calls that take no register are checked with
// the others; all() and none(), which take nothing, are looked up where the concept stands
// (a missing one is reported on its line here).
template <class Reg, class Float, class Mask, class Pixels, class Block, class Packed, class Levels,
          class Count, class Texture>
concept LanesTarget = requires(Reg i, Float f, Mask m, Pixels out, Reg& ref, Count n,
                               const uint8_t* bytes, const uint32_t* table, const uint16_t* src,
                               uint16_t* dst, const PackedRun* runs, const Texture& tex,
                               const Block& block, const Packed& packed, const Levels& levels) {
    requires sizeof(Reg) == 4 * kLanes && sizeof(Float) == 4 * kLanes;
    // 2. The operations of the target's own instructions.
    { splat(n) } -> std::same_as<Reg>;
    { splat16((int16_t)n) } -> std::same_as<Reg>;
    { splatf(0.0f) } -> std::same_as<Float>;
    { widenLo8(i) } -> std::same_as<Reg>;
    { widenHi8(i) } -> std::same_as<Reg>;
    { shl32n(i, n) } -> std::same_as<Reg>;
    { sra32n(i, n) } -> std::same_as<Reg>;
    { alpha16(i) } -> std::same_as<Reg>;
    { minf(f, f) } -> std::same_as<Float>;
    { maxf(f, f) } -> std::same_as<Float>;
    { madd16(i, i) } -> std::same_as<Reg>;
    { pack16(i, i) } -> std::same_as<Reg>;
    // 3. Lane masks.
    { all() } -> std::same_as<Mask>;
    { none() } -> std::same_as<Mask>;
    { cmpeq(i, i) } -> std::same_as<Mask>;
    { cmpgt(i, i) } -> std::same_as<Mask>;
    { cmple(i, i) } -> std::same_as<Mask>;
    { cmpne(i, i) } -> std::same_as<Mask>;
    { cmpgtf(f, f) } -> std::same_as<Mask>;
    { cmpltf(f, f) } -> std::same_as<Mask>;
    { cmpgef(f, f) } -> std::same_as<Mask>;
    { maskAnd(m, m) } -> std::same_as<Mask>;
    { maskAndNot(m, m) } -> std::same_as<Mask>;
    { anyLane(m) } -> std::same_as<bool>;
    { allLanes(m) } -> std::same_as<bool>;
    { select(m, i, i) } -> std::same_as<Reg>;
    { selectf(m, f, f) } -> std::same_as<Float>;
    { keep(m, i) } -> std::same_as<Reg>;
    { decIf(m, i) } -> std::same_as<Reg>;
    { firstLanes(n) } -> std::same_as<Mask>;
    { laneRange(n, n) } -> std::same_as<Mask>;
    // 4. Pixels and memory.
    { pixelSums(i, i) } -> std::same_as<Pixels>;
    { narrowPixels(i) } -> std::same_as<Pixels>;
    Block{dst, n};
    { block.load() } -> std::same_as<Reg>;
    block.store(out, m);
    Packed(runs, n, i, i, n);
    { packed.load(src) } -> std::same_as<Reg>;
    packed.store(dst, out, m);
    { gather(bytes, i) } -> std::same_as<Reg>;
    { loadTexels(bytes, n) } -> std::same_as<Reg>;
    { gatherColumns(table, i) } -> std::same_as<Reg>;
    columnPairs(table, i, ref, ref);
    { ditherThresholds(i, i) } -> std::same_as<Reg>;
    { shlv32(i, i) } -> std::same_as<Reg>;
    { srav32(i, i) } -> std::same_as<Reg>;
    { levelTable(tex) } -> std::same_as<Levels>;
    { levelBase(levels, i) } -> std::same_as<Reg>;
};
// (The registers' may_alias attribute, which template arguments drop, plays no part here.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
static_assert(LanesTarget<I, F, M, Out, BlockIo, PackedPixels, LevelTable, int, TexView>,
              "this target lacks names the lanes stages need (ras_lanes_contract.h lists "
              "them; the notes below name each one missing or of the wrong type)");
#pragma GCC diagnostic pop
