// tga_fixture.cpp: TGA byte builders, the scratch folder and the log recorder.
#include "texture/tests/tga_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/log.h"
#include "texture/tga_writer.h"

namespace {

// Builds TGA files in memory, writes them to a temporary folder and captures log output for the
// texture tests. One builder writes the header fields unchecked, the other goes through encodeTga.
// The folder is made on first use and removed at exit. Log text collects in one buffer behind
// plain sink functions.
void putWord(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

std::string gLogText;

void recordLog(const char* text) {
    gLogText += text;
}

void swallowLog(const char*) {}

struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvan-texture-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string itself, so pattern holds the real name on
        // success.
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchDir() {
        // Given an error code, remove_all reports a failure there and does not throw it out of the
        // destructor.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

Bytes tgaFile(const TgaHeader& h, std::initializer_list<Bytes> parts) {
    Bytes out;
    out.push_back(0);  // no identification field
    out.push_back(h.colorMapType);
    out.push_back(h.imageType);
    putWord(out, h.colorMapFirst);
    putWord(out, h.colorMapLength);
    out.push_back(h.colorMapBits);
    putWord(out, h.xOrigin);
    putWord(out, h.yOrigin);
    putWord(out, h.width);
    putWord(out, h.height);
    out.push_back(h.depth);
    out.push_back(h.descriptor);
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes tgaFile32(int w, int h, const std::vector<uint32_t>& pixels) {
    TgaImage image{w, h, TgaKind::TRUE_32, false, {}, {}};
    for (uint32_t p : pixels) {
        // Lowest byte first turns 0xAARRGGBB into B, G, R, A: 0x12345678 gives 78 56 34 12.
        for (int c = 0; c < 4; ++c) image.pixels.push_back(uint8_t(p >> (8 * c)));
    }
    return encodeTga(image);
}

const std::string& scratchDir() {
    static ScratchDir dir;
    return dir.path;
}

std::string writeScratchFile(const std::string& name, const Bytes& bytes) {
    std::filesystem::path path = std::filesystem::path(scratchDir()) / name;
    std::filesystem::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path.string();
}

int openFileCount() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        // The iterator's own descriptor is counted too, so compare two counts rather than reading
        // one alone.
        ++count;
    }
    return count;
}

LogRecorder::LogRecorder() {
    // All recorders share the buffer, so a new one discards what an earlier one collected.
    gLogText.clear();
    logSetSink(LOG_SINK_FILE, swallowLog);
    logSetSink(LOG_SINK_STDOUT, recordLog);
    logEnableSink(LOG_SINK_STDOUT);
}

LogRecorder::~LogRecorder() {
    logSetSink(LOG_SINK_STDOUT, swallowLog);
}

const std::string& LogRecorder::text() const {
    return gLogText;
}

void LogRecorder::clear() {
    gLogText.clear();
}
