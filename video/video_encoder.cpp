// video_encoder.cpp: H.264 in MP4 and VP9 in WebM through FFmpeg's libraries, on a thread
// of its own.
#include "video/video_encoder.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/staged_file.h"
#include "video/ffmpeg_library.h"

namespace {

const FfmpegLibrary* gFfmpeg;  // loaded by the first videoOpen

// Scaling a frame of another size (after a switch of modes) to the video's.
constexpr int kScaling = SWS_BILINEAR | SWS_ACCURATE_RND;

struct Container {
    const char* extension;
    const char* muxer;
    const char* encoder;
    int defaultQuality;
    int maxQuality;
    // The encoder's own options beside the rate factor, name and value, up to a null name.
    const char* options[8];
};
const Container kContainers[] = {
    // x264's speed that keeps up with the drawing (veryfast, the next slower, makes files
    // half the size but encodes 1024x768 at about the headless drawing's rate alone).
    {".mp4", "mp4", "libx264", kVideoDefaultH264Quality, 51, {"preset", "superfast"}},
    // libvpx: constant quality (no bit rate), its real-time speed, rows in parallel.
    {".webm",
     "webm",
     "libvpx-vp9",
     kVideoDefaultVp9Quality,
     63,
     {"b", "0", "deadline", "realtime", "cpu-used", "8", "row-mt", "1"}},
};

const Container* containerFor(const char* path) {
    const size_t length = std::strlen(path);
    for (const Container& c : kContainers) {
        const size_t n = std::strlen(c.extension);
        if (length > n && strcasecmp(path + length - n, c.extension) == 0) return &c;
    }
    return nullptr;
}

// The muxer writes and seeks on the staged file's descriptor, past its buffer (which the
// encoder leaves empty), so that the file still appears only when it is complete.
int writeToStaged(void* opaque, uint8_t* data, int size) {
    StagedFile& file = *static_cast<StagedFile*>(opaque);
    for (int done = 0; done < size;) {
        const ssize_t n = ::write(file.fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            stagedFail(file, n == 0 ? EIO : errno);
            return AVERROR(n == 0 ? EIO : errno);
        }
        done += static_cast<int>(n);
    }
    return size;
}

int64_t seekStaged(void* opaque, int64_t offset, int whence) {
    StagedFile& file = *static_cast<StagedFile*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat status;
        return fstat(file.fd, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(file.fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

void say(char* reason, int reasonSize, const char* what, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    if (error) gFfmpeg->av_strerror(error, text, sizeof text);
    std::snprintf(reason, static_cast<size_t>(reasonSize), "%s%s%s", what, error ? ": " : "", text);
}

}  // namespace

struct VideoEncoder {
    int width = 0, height = 0;
    StagedFile file;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;    // the frame being encoded; the last one sent, over gaps
    std::vector<uint8_t> scratch;  // a frame of another size, converted before it is scaled
    AVPacket* packet = nullptr;
    int64_t lastFrame = -1;

    // The queue: slots filled by videoPush, emptied by the encoding thread, in order.
    std::vector<uint16_t> slots[kVideoQueueFrames];
    int64_t slotFrames[kVideoQueueFrames] = {};
    int slotWidths[kVideoQueueFrames] = {}, slotHeights[kVideoQueueFrames] = {};
    int head = 0, count = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool finishing = false, abandoning = false;
    std::atomic<bool> failed{false};
    std::atomic<int64_t> encoded{0};
    char failure[256] = "";
    std::thread thread;
};

namespace {

void fail(VideoEncoder& e, const char* what, int error) {
    if (e.failed.load()) return;
    // A write error the muxer met is the one worth telling (a full disk, say).
    if (e.file.error != 0) {
        std::snprintf(e.failure, sizeof e.failure, "%s", stagedErrorText(e.file.error));
    } else {
        say(e.failure, sizeof e.failure, what, error);
    }
    e.failed.store(true);
}

// Sends one frame (null: the end of the stream) and writes the packets that come out.
bool encode(VideoEncoder& e, AVFrame* frame) {
    int status = gFfmpeg->avcodec_send_frame(e.codec, frame);
    if (status < 0) {
        fail(e, "the encoder failed", status);
        return false;
    }
    for (;;) {
        status = gFfmpeg->avcodec_receive_packet(e.codec, e.packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
        if (status < 0) {
            fail(e, "the encoder failed", status);
            return false;
        }
        gFfmpeg->av_packet_rescale_ts(e.packet, e.codec->time_base, e.stream->time_base);
        e.packet->stream_index = e.stream->index;
        status = gFfmpeg->av_interleaved_write_frame(e.format, e.packet);
        if (status < 0 || e.file.error != 0) {
            fail(e, "cannot write the video", status);
            return false;
        }
    }
}

// 5:6:5 pixels into 4:2:0 planes in BT.601's video range (the colours the stream says it
// has), each channel first widened by repeating its top bits, as the PNG shots widen them.
// The chroma of each 2x2 block is that of the block's mean colour. Plain loops without
// tables or branches, which the compiler turns into vector code.
inline unsigned wide5(unsigned c) {
    return (c << 3) | (c >> 2);
}
inline unsigned wide6(unsigned c) {
    return (c << 2) | (c >> 4);
}

void lumaRow(const uint16_t* pixels, int width, uint8_t* luma) {
    for (int x = 0; x < width; ++x) {
        const unsigned p = pixels[x];
        const unsigned r = wide5(p >> 11), g = wide6((p >> 5) & 63), b = wide5(p & 31);
        // At most 220 x 255 + 128: within 16 bits.
        luma[x] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    }
}

// The chroma of the pixels at x and x + step of both rows.
inline void chroma(const uint16_t* top, const uint16_t* bottom, int x, int step, uint8_t* u,
                   uint8_t* v) {
    int r = 0, g = 0, b = 0;
    for (const unsigned p : {top[x], top[x + step], bottom[x], bottom[x + step]}) {
        r += static_cast<int>(wide5(p >> 11));
        g += static_cast<int>(wide6((p >> 5) & 63));
        b += static_cast<int>(wide5(p & 31));
    }
    *u = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
    *v = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
}

void convert565(const uint16_t* pixels, int width, int height, uint8_t* const planes[],
                const int strides[]) {
    const int pairs = width / 2;  // an odd last column is a block of its own
    for (int y = 0; y < height; y += 2) {
        const uint16_t* top = pixels + static_cast<size_t>(y) * width;
        const uint16_t* bottom = y + 1 < height ? top + width : top;
        lumaRow(top, width, planes[0] + static_cast<size_t>(y) * strides[0]);
        if (y + 1 < height)
            lumaRow(bottom, width, planes[0] + static_cast<size_t>(y + 1) * strides[0]);
        uint8_t* u = planes[1] + static_cast<size_t>(y / 2) * strides[1];
        uint8_t* v = planes[2] + static_cast<size_t>(y / 2) * strides[2];
        for (int c = 0; c < pairs; ++c) chroma(top, bottom, 2 * c, 1, u + c, v + c);
        if (width % 2) chroma(top, bottom, width - 1, 0, u + pairs, v + pairs);
    }
}

bool encodeSlot(VideoEncoder& e, const uint16_t* pixels, int width, int height, int64_t frame) {
    if (frame <= e.lastFrame) return true;  // a frame out of order is not shown
    // Over a gap in the frame numbers the last picture stays on the screen: the frame still
    // holds it, and the encoder takes a reference or a copy of each frame it is sent.
    for (int64_t gap = e.lastFrame + 1; e.lastFrame >= 0 && gap < frame; ++gap) {
        e.picture->pts = gap;
        if (!encode(e, e.picture)) return false;
    }
    int status = gFfmpeg->av_frame_make_writable(e.picture);
    if (status < 0) {
        fail(e, "out of memory", status);
        return false;
    }
    if (width == e.width && height == e.height) {
        convert565(pixels, width, height, e.picture->data, e.picture->linesize);
    } else {
        // Another size (the surface switched modes): converted at its own, then scaled.
        const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
        const size_t lumaBytes = static_cast<size_t>(width) * height;
        const size_t chromaBytes = static_cast<size_t>(chromaWidth) * chromaHeight;
        if (e.scratch.size() < lumaBytes + 2 * chromaBytes)
            e.scratch.resize(lumaBytes + 2 * chromaBytes);
        uint8_t* planes[3] = {e.scratch.data(), e.scratch.data() + lumaBytes,
                              e.scratch.data() + lumaBytes + chromaBytes};
        const int strides[3] = {width, chromaWidth, chromaWidth};
        convert565(pixels, width, height, planes, strides);
        e.scaler = gFfmpeg->sws_getCachedContext(e.scaler, width, height, AV_PIX_FMT_YUV420P,
                                                 e.width, e.height, AV_PIX_FMT_YUV420P, kScaling,
                                                 nullptr, nullptr, nullptr);
        if (!e.scaler) {
            fail(e, "cannot make the conversion", 0);
            return false;
        }
        gFfmpeg->sws_scale(e.scaler, planes, strides, 0, height, e.picture->data,
                           e.picture->linesize);
    }
    e.picture->pts = frame;
    e.lastFrame = frame;
    return encode(e, e.picture);
}

void encodingThread(VideoEncoder* encoder) {
    VideoEncoder& e = *encoder;
    for (;;) {
        int slot;
        {
            std::unique_lock<std::mutex> lock(e.mutex);
            e.changed.wait(lock, [&] { return e.count > 0 || e.finishing || e.abandoning; });
            if (e.abandoning || (e.count == 0 && e.finishing)) break;
            slot = e.head;
        }
        if (!e.failed.load()) {
            encodeSlot(e, e.slots[slot].data(), e.slotWidths[slot], e.slotHeights[slot],
                       e.slotFrames[slot]);
        }
        {
            std::lock_guard<std::mutex> lock(e.mutex);
            e.head = (e.head + 1) % kVideoQueueFrames;
            --e.count;
        }
        e.encoded.fetch_add(1);
        e.changed.notify_all();
    }
    if (e.abandoning || e.failed.load()) return;
    if (!encode(e, nullptr)) return;
    const int status = gFfmpeg->av_write_trailer(e.format);
    gFfmpeg->avio_flush(e.io);
    if (status < 0 || e.io->error < 0 || e.file.error != 0) {
        fail(e, "cannot write the video", status < 0 ? status : e.io->error);
    }
}

void freeEncoder(VideoEncoder* e) {
    if (e->thread.joinable()) e->thread.join();
    gFfmpeg->sws_freeContext(e->scaler);
    gFfmpeg->av_frame_free(&e->picture);
    gFfmpeg->av_packet_free(&e->packet);
    gFfmpeg->avcodec_free_context(&e->codec);
    if (e->io) {
        gFfmpeg->av_freep(&e->io->buffer);
        gFfmpeg->avio_context_free(&e->io);
    }
    if (e->format) gFfmpeg->avformat_free_context(e->format);
    delete e;
}

// Everything but the thread; 0 with the reason.
int setUp(VideoEncoder& e, const VideoSettings& settings, const Container& container, char* reason,
          int reasonSize) {
    const AVCodec* codec = gFfmpeg->avcodec_find_encoder_by_name(container.encoder);
    if (!codec) {
        std::snprintf(reason, static_cast<size_t>(reasonSize),
                      "FFmpeg's libraries have no %s encoder", container.encoder);
        return 0;
    }
    const int quality =
        settings.quality == kVideoDefaultQuality ? container.defaultQuality : settings.quality;
    if (quality < 0 || quality > container.maxQuality) {
        std::snprintf(reason, static_cast<size_t>(reasonSize),
                      "the quality for %s is 0 to %d, not %d", container.extension + 1,
                      container.maxQuality, quality);
        return 0;
    }
    int status =
        gFfmpeg->avformat_alloc_output_context2(&e.format, nullptr, container.muxer, nullptr);
    if (status < 0) {
        say(reason, reasonSize, "cannot make the container", status);
        return 0;
    }
    e.codec = gFfmpeg->avcodec_alloc_context3(codec);
    e.picture = gFfmpeg->av_frame_alloc();
    e.packet = gFfmpeg->av_packet_alloc();
    if (!e.codec || !e.picture || !e.packet) {
        say(reason, reasonSize, "out of memory", 0);
        return 0;
    }
    AVCodecContext& c = *e.codec;
    c.width = settings.width;
    c.height = settings.height;
    c.time_base = AVRational{1, 60};
    c.framerate = AVRational{60, 1};
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    c.gop_size = 120;  // a key frame every two seconds, for seeking
    c.thread_count = 0;
    // The conversion below is BT.601's in the video range: say so in the stream.
    c.color_range = AVCOL_RANGE_MPEG;
    c.colorspace = AVCOL_SPC_SMPTE170M;
    c.color_primaries = AVCOL_PRI_SMPTE170M;
    c.color_trc = AVCOL_TRC_SMPTE170M;
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    gFfmpeg->av_dict_set_int(&options, "crf", quality, 0);
    for (int i = 0; i + 1 < 8 && container.options[i]; i += 2) {
        gFfmpeg->av_dict_set(&options, container.options[i], container.options[i + 1], 0);
    }
    status = gFfmpeg->avcodec_open2(e.codec, codec, &options);
    // An option the encoder did not take comes back: a setting silently lost.
    const AVDictionaryEntry* left =
        gFfmpeg->av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (status >= 0 && left) {
        std::snprintf(reason, static_cast<size_t>(reasonSize), "%s does not take the option %s",
                      container.encoder, left->key);
        gFfmpeg->av_dict_free(&options);
        return 0;
    }
    gFfmpeg->av_dict_free(&options);
    if (status < 0) {
        say(reason, reasonSize, "cannot start the encoder", status);
        return 0;
    }
    e.picture->format = c.pix_fmt;
    e.picture->width = c.width;
    e.picture->height = c.height;
    status = gFfmpeg->av_frame_get_buffer(e.picture, 0);
    if (status < 0) {
        say(reason, reasonSize, "cannot make the conversion", status);
        return 0;
    }
    e.stream = gFfmpeg->avformat_new_stream(e.format, nullptr);
    if (!e.stream || gFfmpeg->avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0) {
        say(reason, reasonSize, "cannot make the stream", 0);
        return 0;
    }
    e.stream->time_base = c.time_base;
    e.stream->avg_frame_rate = c.framerate;

    if (!stagedOpen(e.file, settings.path)) {
        std::snprintf(reason, static_cast<size_t>(reasonSize), "%s", stagedErrorText(e.file.error));
        return 0;
    }
    constexpr int kIoBuffer = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(gFfmpeg->av_malloc(kIoBuffer));
    e.io = buffer ? gFfmpeg->avio_alloc_context(buffer, kIoBuffer, 1, &e.file, nullptr,
                                                writeToStaged, seekStaged)
                  : nullptr;
    if (!e.io) {
        gFfmpeg->av_free(buffer);
        say(reason, reasonSize, "out of memory", 0);
        return 0;
    }
    e.format->pb = e.io;
    // No random identifiers or dates in the container: a script's video is the same file
    // at every run.
    e.format->flags |= AVFMT_FLAG_BITEXACT;
    status = gFfmpeg->avformat_write_header(e.format, nullptr);
    if (status < 0) {
        if (e.file.error != 0) {
            std::snprintf(reason, static_cast<size_t>(reasonSize), "%s",
                          stagedErrorText(e.file.error));
        } else {
            say(reason, reasonSize, "cannot write the video", status);
        }
        return 0;
    }
    for (auto& slot : e.slots) slot.resize(static_cast<size_t>(c.width) * c.height);
    return 1;
}

}  // namespace

int videoReservedCores() {
    return std::max(1u, std::thread::hardware_concurrency() / 2);
}

int videoKnownExtension(const char* path) {
    return containerFor(path) != nullptr;
}

VideoEncoder* videoOpen(const VideoSettings& settings, char* reason, int reasonSize) {
    const Container* container = containerFor(settings.path);
    if (!container) {
        std::snprintf(reason, static_cast<size_t>(reasonSize),
                      "the video's name ends in .mp4 (H.264) or .webm (VP9)");
        return nullptr;
    }
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2) {
        std::snprintf(reason, static_cast<size_t>(reasonSize),
                      "a video is an even number of pixels wide and high, not %dx%d",
                      settings.width, settings.height);
        return nullptr;
    }
    gFfmpeg = ffmpegLibrary(reason, reasonSize);
    if (!gFfmpeg) return nullptr;
    gFfmpeg->av_log_set_level(AV_LOG_ERROR);
    auto* encoder = new VideoEncoder;
    encoder->width = settings.width;
    encoder->height = settings.height;
    if (!setUp(*encoder, settings, *container, reason, reasonSize)) {
        stagedAbandon(encoder->file);
        freeEncoder(encoder);
        return nullptr;
    }
    encoder->thread = std::thread(encodingThread, encoder);
    return encoder;
}

int videoPush(VideoEncoder* e, const uint16_t* pixels, int width, int height, int64_t frame) {
    if (e->failed.load()) return 0;
    const size_t count = static_cast<size_t>(width) * height;
    int slot;
    {
        std::unique_lock<std::mutex> lock(e->mutex);
        // A larger frame than the slots hold: they are made anew once the queue is empty.
        const bool grow = count > e->slots[0].size();
        e->changed.wait(lock, [&] {
            return (grow ? e->count == 0 : e->count < kVideoQueueFrames) || e->failed.load();
        });
        if (e->failed.load()) return 0;
        if (grow) {
            for (auto& s : e->slots) s.resize(count);
        }
        slot = (e->head + e->count) % kVideoQueueFrames;
    }
    std::memcpy(e->slots[slot].data(), pixels, count * sizeof(uint16_t));
    e->slotFrames[slot] = frame;
    e->slotWidths[slot] = width;
    e->slotHeights[slot] = height;
    {
        std::lock_guard<std::mutex> lock(e->mutex);
        ++e->count;
    }
    e->changed.notify_all();
    return 1;
}

int64_t videoFramesEncoded(const VideoEncoder* encoder) {
    return encoder->encoded.load();
}

int videoFinish(VideoEncoder* e, char* reason, int reasonSize) {
    {
        std::lock_guard<std::mutex> lock(e->mutex);
        e->finishing = true;
    }
    e->changed.notify_all();
    e->thread.join();
    int ok = !e->failed.load();
    if (ok && !stagedCommit(e->file)) {
        std::snprintf(e->failure, sizeof e->failure, "%s", stagedErrorText(e->file.error));
        ok = 0;
    }
    if (!ok) {
        std::snprintf(reason, static_cast<size_t>(reasonSize), "%s", e->failure);
        stagedAbandon(e->file);
    }
    freeEncoder(e);
    return ok;
}

void videoAbandon(VideoEncoder* e) {
    if (!e) return;
    {
        std::lock_guard<std::mutex> lock(e->mutex);
        e->abandoning = true;
    }
    e->changed.notify_all();
    e->thread.join();
    stagedAbandon(e->file);
    freeEncoder(e);
}
