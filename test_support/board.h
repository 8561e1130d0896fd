// board.h: helpers for tests that run on the real board.
#pragma once

#include <cstdint>
#include <vector>

// The board's whole render state as rasSaveState writes it, to compare before and after
// code that must leave the state as it found it.
std::vector<uint8_t> saveState();
