// fault.cpp: failure injection by name from ORVAN_FAULT.
#include "base/fault.h"

#include <cstdlib>
#include <cstring>

// Answers whether a name stands in a comma-separated environment list, read afresh on each call.
int faultInjected(const char* name) {
    const char* list = std::getenv("ORVAN_FAULT");
    if (!list || !*list) return 0;
    const size_t length = std::strlen(name);
    for (const char* p = list; *p;) {
        const char* end = std::strchr(p, ',');
        const size_t itemLength = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // The lengths must agree first, or "surface" would also match the item "surface3".
        if (itemLength == length && std::strncmp(p, name, length) == 0) return 1;
        if (!end) break;
        p = end + 1;
    }
    return 0;
}
