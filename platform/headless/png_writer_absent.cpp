// png_writer_absent.cpp: the PNG writer of a build without libpng (the cross build for the
// tests): nothing is written, and the caller reports why.
#include <cerrno>

#include "platform/headless/png_writer.h"

int writePng565(const char*, const uint16_t*, int, int) {
    errno = ENOSYS;
    return 0;
}

const char* pngWriteError() {
    return "this build writes no PNG files (built without libpng)";
}
