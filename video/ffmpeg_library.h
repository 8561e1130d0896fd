// ffmpeg_library.h: FFmpeg's libraries, loaded when the first video is opened.
//
// The program is not linked with them: they bring in dozens of codec libraries, which
// would make every run's start-up slower and its address space larger (a run under a
// memory limit could no longer start), while only a run with --video uses them. The
// encoder calls them through this table, loaded once from the libraries of the major
// versions it was compiled against.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Each function the encoder calls, with the library that has it.
#define ORVAN_FFMPEG_FUNCTIONS(X)               \
    X(avutil, av_dict_free)                     \
    X(avutil, av_dict_get)                      \
    X(avutil, av_dict_set)                      \
    X(avutil, av_dict_set_int)                  \
    X(avutil, av_frame_alloc)                   \
    X(avutil, av_frame_free)                    \
    X(avutil, av_frame_get_buffer)              \
    X(avutil, av_frame_make_writable)           \
    X(avutil, av_free)                          \
    X(avutil, av_freep)                         \
    X(avutil, av_log_set_level)                 \
    X(avutil, av_malloc)                        \
    X(avutil, av_strerror)                      \
    X(avcodec, av_packet_alloc)                 \
    X(avcodec, av_packet_free)                  \
    X(avcodec, av_packet_rescale_ts)            \
    X(avcodec, avcodec_alloc_context3)          \
    X(avcodec, avcodec_find_encoder_by_name)    \
    X(avcodec, avcodec_free_context)            \
    X(avcodec, avcodec_open2)                   \
    X(avcodec, avcodec_parameters_from_context) \
    X(avcodec, avcodec_receive_packet)          \
    X(avcodec, avcodec_send_frame)              \
    X(avformat, av_interleaved_write_frame)     \
    X(avformat, av_write_trailer)               \
    X(avformat, avformat_alloc_output_context2) \
    X(avformat, avformat_free_context)          \
    X(avformat, avformat_new_stream)            \
    X(avformat, avformat_write_header)          \
    X(avformat, avio_alloc_context)             \
    X(avformat, avio_context_free)              \
    X(avformat, avio_flush)                     \
    X(swscale, sws_freeContext)                 \
    X(swscale, sws_getCachedContext)            \
    X(swscale, sws_scale)

struct FfmpegLibrary {
#define ORVAN_FFMPEG_POINTER(library, name) decltype(&::name) name;
    ORVAN_FFMPEG_FUNCTIONS(ORVAN_FFMPEG_POINTER)
#undef ORVAN_FFMPEG_POINTER
};

// The table, loaded at the first call; null with the loader's reason in `reason` (at most
// reasonSize bytes) when a library or a function is missing. Call from one thread at a
// time.
const FfmpegLibrary* ffmpegLibrary(char* reason, int reasonSize);
