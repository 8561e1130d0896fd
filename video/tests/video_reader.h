// video_reader.h: reading a written video back, for tests: its codec, size and frames as
// 8-bit RGB, and the PSNR of a frame against a 5:6:5 picture.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Decodes a whole video into memory and measures how close its frames are to the source pictures.
// decodeVideo opens the container, picks the video stream, feeds its packets to a decoder and
// stores each frame as tightly packed RGB. A test then passes one stored frame and the 5:6:5
// source to psnr565, which widens the source to the same layout and returns decibels. Failures to
// open, find a stream or start a decoder come back as text in the result.
struct DecodedVideo {
    std::string codec;  // "h264", "vp9"
    std::string container;
    int width = 0, height = 0;
    double frameRate = 0;
    std::vector<std::vector<uint8_t>> frames;  // RGB, 3 bytes a pixel, rows top first
    std::string error;                         // empty when the file read to its end
};

inline DecodedVideo decodeVideo(const char* path) {
    DecodedVideo video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0) {
        video.error = "cannot open";
        return video;
    }
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    // One packet may yield no frame or several, so this takes frames until the decoder has none
    // ready. The scaling context is reused while the frames keep their size and format.
    auto take = [&]() {
        while (avcodec_receive_frame(codec, frame) == 0) {
            scaler = sws_getCachedContext(
                scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND,
                nullptr, nullptr, nullptr);
            std::vector<uint8_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
            uint8_t* planes[1] = {rgb.data()};
            // Rows are packed without padding, so a frame's byte count equals the source's pixels
            // times three, as psnr requires.
            const int strides[1] = {frame->width * 3};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            video.frames.push_back(std::move(rgb));
        }
    };
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    if (index < 0) {
        video.error = "no video stream";
    } else {
        const AVStream* stream = format->streams[index];
        video.container = format->iformat->name;
        video.codec = avcodec_get_name(stream->codecpar->codec_id);
        video.width = stream->codecpar->width;
        video.height = stream->codecpar->height;
        video.frameRate = av_q2d(stream->avg_frame_rate);
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0 ||
            avcodec_open2(codec, decoder, nullptr) < 0) {
            video.error = "no decoder";
        } else {
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0) {
                    take();
                }
                av_packet_unref(packet);
            }
            // A null packet marks the end of the stream and releases the frames the decoder still
            // holds back for reordering; without it the last ones would be missing.
            avcodec_send_packet(codec, nullptr);
            take();
        }
    }
    // Reached from the failure branches too, where the scaler and the codec may still be null;
    // these calls accept that.
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return video;
}

// The 5:6:5 pixel as 8-bit RGB, each channel's high bits repeated into its low ones.
inline void expand565(uint16_t p, uint8_t rgb[3]) {
    const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    // Repeating the high bits maps the full range onto 0 to 255: 31 becomes 248 | 7 = 255, and 16
    // becomes 128 | 4 = 132.
    rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
    rgb[1] = static_cast<uint8_t>(g << 2 | g >> 4);
    rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}

// The peak signal-to-noise ratio in dB of an RGB frame against 8-bit RGB pixels.
inline double psnr(const std::vector<uint8_t>& frame, const uint8_t* rgb, size_t bytes) {
    // A frame of the wrong size scores 0 dB, which fails the minimum a test sets.
    if (frame.size() != bytes) return 0;
    double sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const double d = static_cast<double>(frame[i]) - rgb[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(bytes);
    // Identical pixels would divide by zero, so they score a fixed 99. An error of 4 in every byte
    // gives a mean square of 16, about 36 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

inline double psnr565(const std::vector<uint8_t>& frame, const uint16_t* pixels, size_t count) {
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) expand565(pixels[i], &rgb[i * 3]);
    return psnr(frame, rgb.data(), rgb.size());
}
