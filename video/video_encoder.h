// video_encoder.h: shown frames encoded into a video file, beside the drawing.
//
// The container and codec follow the file's extension: ".mp4" H.264, ".webm" VP9, each at
// 60 frames a second, in 4:2:0 colour, at the size of the frames. Frames come as the
// surface shows them (16-bit 5:6:5 pixels, rows top first, no padding) and are copied into
// one of a few slots made when the encoder opens; a thread of the encoder's own converts
// and encodes them, so that pushing a frame allocates nothing and waits only while every
// slot is still being encoded. The file is staged (base/staged_file.h): it appears under its
// name only when videoFinish has written every frame and the container's index, and a
// failure or videoAbandon leaves nothing under the name.
#pragma once

#include <cstdint>

struct VideoEncoder;

struct VideoSettings {
    const char* path;  // ".mp4" or ".webm", in any case
    int width, height;
    int quality;  // the constant rate factor; kVideoDefaultQuality for the codec's default
};
inline constexpr int kVideoDefaultQuality = -1;
// The rate factors a codec takes: 0 (best) to 51 for H.264, to 63 for VP9.
inline constexpr int kVideoQualityMax = 63;
// The default rate factors: sharp text and the pointer marker, files of a few megabytes
// a minute at 1024x768.
inline constexpr int kVideoDefaultH264Quality = 20;
inline constexpr int kVideoDefaultVp9Quality = 31;
// How many frames may wait to be encoded.
inline constexpr int kVideoQueueFrames = 4;

// The cores the encoder's threads keep busy beside the drawing, for the drawing to leave
// them (rasReserveCores): half the processor's, at least one. Competing for every core,
// both went slower than either does on its share.
int videoReservedCores();

// 1 when the path names a container the encoder writes (by its extension).
int videoKnownExtension(const char* path);
// Opens the staged file and the encoder. Null with a reason in words (reason gets at most
// reasonSize bytes) when the codec is missing, the quality is out of its range or the
// file cannot be made.
VideoEncoder* videoOpen(const VideoSettings& settings, char* reason, int reasonSize);
// Queues a frame shown at `frame` (in 60ths of a second from the start; each more than the
// last, a frame that is not is left out). A frame that leaves a gap repeats the one before
// it over the gap. A frame of another size than the video's (the surface switched modes)
// is scaled to it; only a larger one than any before it makes the slots anew. 0 once the
// encoder has failed (videoFinish says why).
int videoPush(VideoEncoder* encoder, const uint16_t* pixels, int width, int height, int64_t frame);
// Frames the encoder has taken from the queue so far (read from any thread).
int64_t videoFramesEncoded(const VideoEncoder* encoder);
// Encodes what is queued, completes the file and frees the encoder. 1 when the file is
// complete under its name; 0 with the reason, nothing left under the name.
int videoFinish(VideoEncoder* encoder, char* reason, int reasonSize);
// Stops at once, removes the unfinished file and frees the encoder. Safe with null.
void videoAbandon(VideoEncoder* encoder);
