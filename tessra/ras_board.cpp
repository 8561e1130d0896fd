// ras_board.cpp: library start-up and shutdown, the board's configuration and queries.
#include <cstdio>
#include <cstring>
#include <new>

#include "tessra/ras_internal.h"
#include "tessra/ras_settings.h"
#include "tessra/ras_texture.h"
#include "tessra/tessra.h"

namespace tessra {

Board gBoard;
RasPresentHook gPresentHook = nullptr;
int gReservedCores = 0;

}  // namespace tessra

using namespace tessra;

int rasInit() {
    // A second call succeeds without reading the settings again; they are read anew only after
    // rasShutdown.
    if (gBoard.initialised) return 1;
    textureTablesInit();
    readBoardSettings();
    gBoard.shortage[0] = '\0';
    try {
        // Units beyond numUnits get an empty vector, so a one-unit board pays for one texture
        // memory only.
        for (int u = 0; u < kMaxUnits; u++)
            gBoard.texMem[u].assign(u < gBoard.numUnits ? gBoard.texMemBytes + kTexMemSlack : 0, 0);
    } catch (const std::bad_alloc&) {
        // Swapping with an empty temporary gives the storage back, where clear() would keep the
        // capacity.
        for (auto& m : gBoard.texMem) std::vector<uint8_t>().swap(m);
        std::snprintf(gBoard.shortage, sizeof gBoard.shortage,
                      "the texture memory, %u KiB for each of %d units (TESSRA_TEXMEM_KB chooses "
                      "it)",
                      unsigned(gBoard.texMemBytes >> 10), int(gBoard.numUnits));
        return 0;
    }
    stateReset(gBoard.state);
    gBoard.stateDirty = 1;
    gBoard.selected = 0;
    // On failure the texture memory is released as well and initialised stays 0, so a caller can
    // try rasInit again.
    if (!batchesReserve()) {
        for (auto& m : gBoard.texMem) std::vector<uint8_t>().swap(m);
        std::snprintf(gBoard.shortage, sizeof gBoard.shortage, "the memory of the drawing batches");
        return 0;
    }
    // The count asked for is replaced by the one workersStart returns, which RAS_QUERY_THREADS
    // then reports.
    gBoard.threads = workersStart(gBoard.threads);
    gBoard.initialised = 1;
    return 1;
}

int rasSelectBoard(int board) {
    if (!gBoard.initialised || board != 0) return 0;
    gBoard.selected = 1;
    return 1;
}

void rasShutdown() {
    if (!gBoard.initialised) return;
    if (gBoard.surface.open) rasCloseSurface((RasSurface)&gBoard.surface);
    // The workers stop before the texture memory and batches are freed, so no thread can still be
    // using them.
    workersStop();
    for (auto& m : gBoard.texMem) std::vector<uint8_t>().swap(m);
    batchesFree();
    gBoard.initialised = 0;
    gBoard.selected = 0;
}

// Returns the bytes written, always 4 on success; 0 means no board, a null out, an unknown item or
// a buffer under 4 bytes. The memcpy lets out be unaligned.
int rasQuery(int item, int bytes, void* out) {
    if (!gBoard.initialised || !out) return 0;
    int32_t value;
    switch (item) {
        case RAS_QUERY_NUM_TMUS:
            value = gBoard.numUnits;
            break;
        case RAS_QUERY_STATE_SIZE:
            value = (int32_t)sizeof(RenderState);
            break;
        case RAS_QUERY_THREADS:
            value = gBoard.threads;
            break;
        default:
            return 0;
    }
    if (bytes < 4) return 0;
    std::memcpy(out, &value, 4);
    return 4;
}

const char* rasQueryString(int item) {
    switch (item) {
        case RAS_STRING_HARDWARE:
            return gBoard.name;
        case RAS_STRING_VERSION:
            return "Tessra 1.0";
        case RAS_STRING_THREADS:
            return gBoard.initialised ? gBoard.threadsChosen : "";
        case RAS_STRING_SHORTAGE:
            // Readable without an initialised board, since it explains a failed rasInit. The
            // pointer is into gBoard, and the next rasInit that does any work clears the text, so
            // copy it to keep it.
            return gBoard.shortage;
        default:
            return "";
    }
}

void rasSetPresentHook(RasPresentHook hook) {
    gPresentHook = hook;
}

void rasReserveCores(int cores) {
    gReservedCores = cores > 0 ? cores : 0;
}
