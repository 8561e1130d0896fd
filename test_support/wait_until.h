// wait_until.h: a test's wait for something another process does (a file appears, a
// process ends or starts a child, a window shows a picture): the condition is asked again
// and again until it holds or the limit has passed. Limits are generous: they catch a
// hang, not a slow machine, and a condition that holds early ends the wait at once.
#pragma once

#include <chrono>
#include <thread>

// Whether `holds()` became true within `limit`, asked every `interval` (once at least).
template <typename Condition>
bool waitUntil(Condition holds, std::chrono::milliseconds limit,
               std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}
