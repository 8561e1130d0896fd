// texture_cache_test.cpp: placement, replacement, eviction, gap counting and packing of
// one unit's texture memory, checked against the recording texture-memory stand-in.
#include "texture/texture_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <string>

#include "test_support/ras_standin.h"
#include "texture/tests/tga_fixture.h"

namespace {

// An offset from a unit's memory base, not an absolute address: with the base at 0x10000 the line
// that no texture may cross lies at 0x210000.
constexpr uint32_t kBoundary = 0x200000;

class TextureCacheTest : public testing::Test {
  protected:
    void SetUp() override { ras_standin::reset(); }
    // Some tests point these globals at caches that are local to the test body, so they have to be
    // cleared before the next test or they would dangle.
    void TearDown() override { gTextureCaches[0] = gTextureCaches[1] = nullptr; }

    // A texture whose size in texture memory is `bytes` (no texels needed).
    TextureImage& texture(uint32_t bytes) {
        TextureImage& t = textures.emplace_back();
        t.desc = TextureDesc{8, 8, 0, RAS_TEXFMT_RGB_565, nullptr};
        // The size override is keyed by the address of desc. Later code may assign new contents to
        // desc, but the record itself must not move or be copied elsewhere, or the override no
        // longer applies to it.
        ras_standin::setSize(&t.desc, bytes);
        return t;
    }

    std::vector<RasCall>& calls() { return ras_recorder::calls(); }

    // Stable addresses matter twice: the size overrides are looked up by &desc, and the cache
    // lists link the records by pointer. Growing a vector would break both.
    std::deque<TextureImage> textures;  // a deque keeps addresses stable
};

uint32_t addressOf(const TextureImage& t, int unit = 0) {
    // An address alone does not show that a texture is placed: eviction leaves kNotPlaced here,
    // but a release leaves 0, which is also a valid place. Check resident as well.
    return t.residency[unit].address;
}

// The list is sorted, linked both ways, ends at tail, and its ranges lie inside the
// memory without overlapping or straddling the 2 MiB boundary.
void expectConsistent(const TextureCache& cache) {
    int unit = cache.unit;
    uint64_t base = rasTextureMemoryBase(unit);
    // The limit is taken as the address of the last 16-bit texel, so adding 2 gives the exclusive
    // end. The sums are 64-bit so that they cannot wrap.
    uint64_t top = uint64_t{rasTextureMemoryLimit(unit)} + 2;
    const TextureImage* prev = nullptr;
    uint64_t end = base;
    int count = 0;
    for (const TextureImage* t = cache.head; t; t = t->residency[unit].next) {
        // Stops a list that has become circular. A fatal assertion leaves only this helper, not
        // the calling test, so a caller that loops has to look at HasFailure itself.
        ASSERT_LT(++count, 100000) << "list does not end";
        const TextureResidency& r = t->residency[unit];
        EXPECT_EQ(r.resident, 1);
        EXPECT_EQ(r.prev, prev);
        // Checks order and overlap at once, since end is where the previous texture stopped. Holes
        // are allowed.
        EXPECT_GE(r.address, end);
        uint64_t start = r.address;
        EXPECT_LE(start + t->memorySize, top);
        // Both comparisons are strict, so a texture may end exactly at the boundary or start
        // exactly on it. With base 0, 0x80000 bytes at 0x180000 pass, while 0x90000 bytes there
        // fail.
        EXPECT_FALSE(start < base + kBoundary && base + kBoundary < start + t->memorySize)
            << "straddles the boundary at " << start;
        end = start + t->memorySize;
        prev = t;
    }
    // For an empty list prev is still null, so this also demands a null tail.
    EXPECT_EQ(cache.tail, prev);
}

TEST_F(TextureCacheTest, FirstAtBaseNextRightAfter) {
    ras_standin::setMemory(0, 0x10000, 1 << 20);
    TextureCache cache(0);
    TextureImage& a = texture(1000);
    TextureImage& b = texture(500);
    cache.makeResident(a);
    cache.makeResident(b);
    EXPECT_EQ(addressOf(a), 0x10000u);
    EXPECT_EQ(addressOf(b), 0x10000u + 1000);
    EXPECT_EQ(a.memorySize, 1000u);
    EXPECT_EQ(cache.head, &a);
    EXPECT_EQ(cache.tail, &b);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1].kind, RasCall::UPLOAD);
    EXPECT_EQ(calls()[1].address, 0x10000u + 1000);
    EXPECT_EQ(calls()[1].desc, &b.desc);
    expectConsistent(cache);
}

TEST_F(TextureCacheTest, TextureAcrossTheBoundaryStartsAtIt) {
    ras_standin::setMemory(0, 0x10000, 4 << 20);
    TextureCache cache(0);
    // Fills 0x10000 to 0x200000. The next 0x20000 bytes would run to 0x220000, across the line at
    // 0x210000, so b skips ahead and 0x10000 bytes stay unused below it.
    TextureImage& a = texture(0x1F0000);
    TextureImage& b = texture(0x20000);
    cache.makeResident(a);
    cache.makeResident(b);
    EXPECT_EQ(addressOf(b), 0x10000u + kBoundary);
    EXPECT_EQ(cache.gapCount, 0);  // appending does not recount
    expectConsistent(cache);
}

TEST_F(TextureCacheTest, BindingResidentAndNewTextures) {
    TextureCache cache(0);
    TextureImage& a = texture(1000);
    TextureImage& b = texture(1000);
    cache.makeResident(a);
    calls().clear();
    uint32_t clock = cache.useClock;

    // bindTexture returns 0 when the texture was already resident and 1 when it was not.
    EXPECT_EQ(cache.bindTexture(a), 0);
    ASSERT_EQ(calls().size(), 1u);  // no texels sent
    EXPECT_EQ(calls()[0].kind, RasCall::BIND);
    EXPECT_EQ(calls()[0].address, addressOf(a));
    EXPECT_EQ(cache.useClock, clock + 1);
    // The stamp is the clock's value before it advances, so a later bind gets a larger stamp.
    EXPECT_EQ(a.residency[0].lastUse, clock);

    calls().clear();
    EXPECT_EQ(cache.bindTexture(b), 1);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].kind, RasCall::UPLOAD);
    EXPECT_EQ(calls()[1].kind, RasCall::BIND);
    EXPECT_EQ(calls()[0].address, addressOf(b));
    EXPECT_EQ(calls()[1].address, addressOf(b));
    EXPECT_EQ(b.residency[0].resident, 1);
}

TEST_F(TextureCacheTest, FullMemoryReplacesLeastRecentlyUsedThatIsLargeEnough) {
    // Exactly the sum of a, b and c, so d can be neither appended nor put in a hole and something
    // has to be replaced.
    ras_standin::setMemory(0, 0, 2500);
    TextureCache cache(0);
    TextureImage& a = texture(500);  // oldest, but too small for what comes
    TextureImage& b = texture(1000);
    TextureImage& c = texture(1000);
    for (TextureImage* t : {&a, &b, &c}) cache.makeResident(*t);
    TextureImage& d = texture(1000);

    EXPECT_EQ(cache.bindTexture(d), 1);
    EXPECT_EQ(addressOf(d), 500u);  // b's place
    EXPECT_EQ(b.residency[0].resident, 0);
    // Eviction resets the place and the links but keeps memorySize, unlike a release, which clears
    // the whole record.
    EXPECT_EQ(addressOf(b), kNotPlaced);
    EXPECT_EQ(b.residency[0].prev, nullptr);
    EXPECT_EQ(b.memorySize, 1000u);
    EXPECT_EQ(a.residency[0].next, &d);
    EXPECT_EQ(c.residency[0].prev, &d);
    expectConsistent(cache);

    // Binding b again replaces the oldest large-enough texture, now c.
    EXPECT_EQ(cache.bindTexture(b), 1);
    // The order of use is now a, c, d. The oldest, a, has only 500 bytes, so c at 1500 gives way.
    EXPECT_EQ(addressOf(b), 1500u);
    EXPECT_EQ(c.residency[0].resident, 0);
    EXPECT_EQ(cache.tail, &b);
    expectConsistent(cache);
}

TEST_F(TextureCacheTest, SmallerReplacementLeavesAHoleThatIsCountedAndFilled) {
    ras_standin::setMemory(0, 0, 3000);
    TextureCache cache(0);
    TextureImage& a = texture(1000);
    TextureImage& b = texture(1000);
    TextureImage& c = texture(1000);
    for (TextureImage* t : {&a, &b, &c}) cache.makeResident(*t);
    // Using a and c again leaves b as the least recently used, so the replacement falls on the
    // middle texture and the hole opens between two residents.
    cache.bindTexture(a);
    cache.bindTexture(c);

    TextureImage& d = texture(600);
    cache.bindTexture(d);
    EXPECT_EQ(addressOf(d), 1000u);
    // d takes 1000 to 1600 of b's old range, which leaves the 400 bytes up to c at 2000 as the one
    // hole.
    EXPECT_EQ(cache.gapCount, 1);

    TextureImage& e = texture(400);  // first fit: the hole above d
    cache.bindTexture(e);
    EXPECT_EQ(addressOf(e), 1600u);
    EXPECT_EQ(cache.gapCount, 0);
    EXPECT_EQ(a.residency[0].resident + c.residency[0].resident, 2);
    expectConsistent(cache);
}

TEST_F(TextureCacheTest, HoleAcrossTheBoundaryPlacesAtTheBoundary) {
    ras_standin::setMemory(0, 0, 4 << 20);
    TextureCache cache(0);
    TextureImage& a = texture(0x180000);
    TextureImage& h1 = texture(0x80000);   // ends exactly at the boundary
    TextureImage& h2 = texture(0x100000);  // starts at it
    TextureImage& c = texture(0x100000);   // up to the top
    for (TextureImage* t : {&a, &h1, &h2, &c}) cache.makeResident(*t);
    cache.releaseTexture(h1);
    // h1 and h2 are neighbours, so their ranges count as a single hole, although the boundary runs
    // through it.
    cache.releaseTexture(h2);
    ASSERT_EQ(cache.gapCount, 1);  // one hole, 0x180000 to 0x300000

    TextureImage& d = texture(0x90000);  // from 0x180000 it would cross 0x200000
    cache.makeResident(d);
    EXPECT_EQ(addressOf(d), kBoundary);
    // d covers 0x200000 to 0x290000 and splits the hole in two: 0x180000 to 0x200000 below it and
    // 0x290000 to 0x300000 above.
    EXPECT_EQ(cache.gapCount, 2);
    EXPECT_EQ(a.residency[0].next, &d);
    expectConsistent(cache);
}

TEST_F(TextureCacheTest, EvictsFromTheBottomWhenNoTextureIsLargeEnough) {
    ras_standin::setMemory(0, 0, 3000);
    TextureCache cache(0);
    TextureImage& a = texture(1000);
    TextureImage& b = texture(500);
    TextureImage& c = texture(500);
    TextureImage& d = texture(1000);
    for (TextureImage* t : {&a, &b, &c, &d}) cache.makeResident(*t);

    // No single resident has 1500 bytes, so replacement is impossible. Evicting a and then b from
    // the bottom frees exactly 0 to 1500, and c stays at 1500.
    TextureImage& x = texture(1500);
    cache.bindTexture(x);
    EXPECT_EQ(addressOf(x), 0u);
    EXPECT_EQ(a.residency[0].resident, 0);
    EXPECT_EQ(b.residency[0].resident, 0);
    EXPECT_EQ(cache.head, &x);
    EXPECT_EQ(x.residency[0].next, &c);
    EXPECT_EQ(cache.tail, &d);
    EXPECT_EQ(cache.gapCount, 0);
    expectConsistent(cache);
}

TEST_F(TextureCacheTest, ReleasingTheOnlyTextureEmptiesTheCache) {
    TextureCache cache(0);
    TextureImage& a = texture(1000);
    a.desc.texels = std::malloc(64);  // freed by the release (the sanitizer build checks)
    cache.makeResident(a);
    cache.releaseTexture(a);
    EXPECT_EQ(cache.head, nullptr);
    EXPECT_EQ(cache.tail, nullptr);
    EXPECT_EQ(cache.gapCount, 0);
    EXPECT_EQ(a.desc.texels, nullptr);
    EXPECT_EQ(a.desc.largestLevel, 0);
    EXPECT_EQ(a.memorySize, 0u);
    // A release through one unit's cache clears the residency of both units, not just its own.
    for (const TextureResidency& r : a.residency) {
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.resident, 0);
    }
    cache.releaseTexture(a);  // a second release only recounts
    EXPECT_EQ(cache.gapCount, 0);
}

TEST_F(TextureCacheTest, ReleaseTakesTheTextureOutOfTheOtherUnitToo) {
    TextureCache unit0(0), unit1(1);
    // The release finds the other unit's list through these globals, so they must be set before it
    // is called.
    gTextureCaches[0] = &unit0;
    gTextureCaches[1] = &unit1;
    TextureImage& a = texture(100);
    TextureImage& b = texture(100);
    TextureImage& c = texture(100);
    for (TextureImage* t : {&a, &b, &c}) {
        unit0.makeResident(*t);
        unit1.makeResident(*t);
    }
    // This call already clears b's links for both units, so it must also unlink b from unit 1's
    // list; otherwise a and c there would still point at a cleared record.
    unit0.releaseTexture(b);
    // b is already out of unit 1's list; this call brings that unit's gapCount up to date.
    unit1.releaseTexture(b);
    EXPECT_EQ(a.residency[1].next, &c);
    EXPECT_EQ(c.residency[1].prev, &a);
    EXPECT_EQ(unit1.gapCount, 1);
    expectConsistent(unit0);
    expectConsistent(unit1);
}

// 2h + 1 textures of 16 bytes fill the memory; releasing every second one leaves h holes
// of 16 bytes. A 32-byte texture then finds no room.
struct DefragCase {
    int holes;
    bool packs;
};

class DefragmentThreshold : public TextureCacheTest,
                            public testing::WithParamInterface<DefragCase> {};

TEST_P(DefragmentThreshold, PacksOnlyAt666Holes) {
    int holes = GetParam().holes;
    // The odd count puts a kept texture at both ends, so each released one leaves a separate hole
    // between two neighbours. For 666 holes that is 1333 textures in 21328 bytes.
    int count = 2 * holes + 1;
    ras_standin::setMemory(0, 0, uint32_t(count) * 16);
    TextureCache cache(0);
    std::vector<TextureImage*> kept;
    for (int i = 0; i < count; ++i) {
        TextureImage& t = texture(16);
        cache.makeResident(t);
        if (i % 2 == 0) kept.push_back(&t);
    }
    for (int i = 1; i < count; i += 2) cache.releaseTexture(textures[size_t(i)]);
    ASSERT_EQ(cache.gapCount, holes);

    LogRecorder log;
    calls().clear();
    TextureImage& x = texture(32);
    cache.bindTexture(x);
    EXPECT_EQ(addressOf(x), 0u);

    if (GetParam().packs) {
        EXPECT_EQ(log.text(), "DEFRAGMENTING texture cache....\n");
        // Packed back to back in their old order, each sent again, before x came.
        EXPECT_EQ(calls().size(), kept.size() + 2);
        // x then evicted the two lowest (0 and 16), and the rest lies from 32 upward.
        EXPECT_EQ(kept[0]->residency[0].resident, 0);
        EXPECT_EQ(kept[1]->residency[0].resident, 0);
        // Packing put kept[i] at 16 * i, and x took 0 to 32 from the first two. x goes to the
        // bottom by eviction even though the packed textures end well below the top of memory.
        for (size_t i = 2; i < kept.size(); ++i) ASSERT_EQ(addressOf(*kept[i]), 16 * i) << i;
        EXPECT_EQ(cache.gapCount, 0);
    } else {
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(calls().size(), 2u);  // x's upload and bind only
        EXPECT_EQ(kept[0]->residency[0].resident, 0);
        // Without packing only kept[0] has to go: its 16 bytes and the hole above it make the 32
        // that x needs, so kept[1] stays at 32 and one hole fewer remains.
        EXPECT_EQ(addressOf(*kept[1]), 32u);
        EXPECT_EQ(cache.gapCount, holes - 1);
    }
    expectConsistent(cache);
}

// The two values lie directly on either side of the threshold, so a shift by one in either
// direction fails a case.
INSTANTIATE_TEST_SUITE_P(TextureCache, DefragmentThreshold,
                         testing::Values(DefragCase{665, false}, DefragCase{666, true}));

TEST_F(TextureCacheTest, DefragmentKeepsOrderAndStampsAndHonoursTheBoundary) {
    ras_standin::setMemory(0, 0, 4 << 20);
    TextureCache cache(0);
    TextureImage& a = texture(0x100000);
    TextureImage& b = texture(0x100000);
    TextureImage& c = texture(0x80000);
    for (TextureImage* t : {&a, &b, &c}) cache.makeResident(*t);
    cache.releaseTexture(b);
    // Too large for b's hole of 0x100000 bytes, so it goes after c, from 0x280000 exactly to the
    // top at 0x400000.
    TextureImage& d = texture(0x180000);
    cache.makeResident(d);
    uint32_t clock = cache.useClock, stampC = c.residency[0].lastUse;

    cache.defragment();
    EXPECT_EQ(addressOf(a), 0u);
    EXPECT_EQ(addressOf(c), 0x100000u);
    EXPECT_EQ(addressOf(d), kBoundary);  // 0x180000 + 0x180000 would cross it
    // c now ends at 0x180000 and d starts at 0x200000; the space between them is the one gap that
    // packing cannot close in this order.
    EXPECT_EQ(cache.gapCount, 1);
    // Packing is not a use: if it advanced the clock or renewed stamps, the choice of the next
    // texture to replace would change.
    EXPECT_EQ(cache.useClock, clock);
    EXPECT_EQ(c.residency[0].lastUse, stampC);
    EXPECT_EQ(cache.head, &a);
    EXPECT_EQ(cache.tail, &d);
    expectConsistent(cache);
}

TEST_F(TextureCacheTest, TextureLargerThanTheWholeMemoryIsRefused) {
    // 100 KiB of memory; a 256 x 256 texture with its mip chain needs 174762 bytes.
    ras_standin::setMemory(0, 0, 100 * 1024);
    TextureCache cache(0);
    TextureImage& small = texture(4096);
    cache.makeResident(small);
    TextureImage& big = textures.emplace_back();
    // No size override here, so the size follows from the description: levels 256 x 256 down to 1
    // x 1 hold 87381 texels of 2 bytes, 174762 bytes.
    big.desc = TextureDesc{0, 8, 0, RAS_TEXFMT_RGB_565, nullptr};
    calls().clear();

    LogRecorder log;
    // A refused texture also returns 1, so that result does not prove the texture is resident. The
    // repeated calls check that the message appears only once.
    EXPECT_EQ(cache.bindTexture(big), 1);
    EXPECT_EQ(cache.bindTexture(big), 1);
    cache.uploadTexture(big);
    EXPECT_EQ(big.memorySize, 174762u);
    EXPECT_EQ(big.residency[0].resident, 0);
    EXPECT_EQ(small.residency[0].resident, 1);  // nothing evicted for it
    EXPECT_TRUE(calls().empty());               // nothing sent, nothing bound
    EXPECT_EQ(log.text(), "texture of 174762 bytes is larger than texture memory (102400 bytes)\n");
    expectConsistent(cache);
}

// A texture the board has no size for (a shape it cannot hold) is never placed or bound,
// and is said once.
TEST_F(TextureCacheTest, TextureTheBoardCannotHoldIsRefused) {
    TextureCache cache(0);
    TextureImage& small = texture(4096);
    cache.makeResident(small);
    TextureImage& odd = texture(0);
    // With largestLevel 8 the longer side is 256, and aspect 4 makes the other side 256 >> 4 = 16,
    // the size the message reports.
    odd.desc.aspect = 4;  // 256 x 16
    ras_standin::setSize(&odd.desc, 0);
    calls().clear();

    LogRecorder log;
    EXPECT_EQ(cache.bindTexture(odd), 1);
    EXPECT_EQ(cache.bindTexture(odd), 1);
    cache.uploadTexture(odd);
    EXPECT_EQ(odd.residency[0].resident, 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(cache.head, &small);
    EXPECT_EQ(cache.tail, &small);
    EXPECT_EQ(log.text(), "texture 256x16 cannot be held by the board\n");
    expectConsistent(cache);
}

TEST_F(TextureCacheTest, UploadSendsResidentTexturesInPlaceAndPlacesOthers) {
    TextureCache cache(0);
    TextureImage& a = texture(100);
    TextureImage& b = texture(100);
    cache.makeResident(a);
    uint32_t clock = cache.useClock;
    calls().clear();
    cache.uploadTexture(a);
    // Sending a resident texture again does not count as a use, so it does not protect the texture
    // from replacement.
    EXPECT_EQ(cache.useClock, clock);  // no stamp
    cache.uploadTexture(b);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].address, 0u);
    EXPECT_EQ(calls()[1].address, 100u);
    EXPECT_EQ(b.residency[0].resident, 1);
}

// Random binds, evictions and releases of textures of many sizes on two small units: the
// lists stay consistent and every bound texture is resident where it was bound.
TEST_F(TextureCacheTest, RandomTrafficKeepsTheListsConsistent) {
    // The units differ in base and size, so code that mixes them up is likely to fail. Both reach
    // past their 2 MiB boundary, which here lies at 0x200400 on unit 0.
    ras_standin::setMemory(0, 0x400, 3 << 20);
    ras_standin::setMemory(1, 0, 2600 * 1024);
    TextureCache unit0(0), unit1(1);
    gTextureCaches[0] = &unit0;
    gTextureCaches[1] = &unit1;
    TextureCache* caches[2] = {&unit0, &unit1};
    // The fixed seed makes a run repeatable, so a reported step number can be reached again.
    std::mt19937 random(1234);
    for (int i = 0; i < 40; ++i)
        texture(uint32_t(std::uniform_int_distribution<>(1, 600)(random)) * 512);

    for (int step = 0; step < 20000; ++step) {
        TextureImage& t = textures[random() % textures.size()];
        TextureCache& cache = *caches[random() % 2];
        switch (random() % 8) {
            case 0:
                // The texture may not be resident on this unit, in which case the eviction must
                // leave the list intact.
                cache.evictTexture(t);
                break;
            case 1:
                cache.releaseTexture(t);  // cleared record: restore its size for later use
                t.desc = TextureDesc{8, 8, 0, RAS_TEXFMT_RGB_565, nullptr};
                // The release left both addresses at 0; kNotPlaced marks the record as unplaced
                // again. The size override survives because desc kept its address.
                t.residency[0].address = t.residency[1].address = kNotPlaced;
                break;
            default:
                cache.bindTexture(t);
                // Holds for each bind because the largest texture, 600 * 512 = 307200 bytes, fits
                // in either unit once enough others are evicted.
                ASSERT_EQ(t.residency[cache.unit].resident, 1) << "step " << step;
                ASSERT_EQ(calls().back().kind, RasCall::BIND);
                ASSERT_EQ(calls().back().address, t.residency[cache.unit].address);
        }
        expectConsistent(unit0);
        expectConsistent(unit1);
        // Ends the run at the first bad step, since assertions inside expectConsistent do not stop
        // this loop.
        if (HasFailure()) FAIL() << "step " << step;
    }
}

}  // namespace
