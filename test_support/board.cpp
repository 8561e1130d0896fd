// board.cpp: helpers for tests that run on the real board.
#include "test_support/board.h"

#include "tessra/tessra.h"

std::vector<uint8_t> saveState() {
    int size = 0;
    rasQuery(RAS_QUERY_STATE_SIZE, 4, &size);
    std::vector<uint8_t> state(size);
    rasSaveState(state.data());
    return state;
}
