/* For the recorder's tests, loaded ahead of FFmpeg's libraries (LD_PRELOAD): an FFmpeg that lacks
 * the encoder DEMO_SEAM_NO_ENCODER names, and an encoder that fails on frame DEMO_SEAM_FAIL_AT
 * (from 0). Without them set, every call is FFmpeg's own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <libavcodec/avcodec.h>

const AVCodec* avcodec_find_encoder_by_name(const char* name) {
    static const AVCodec* (*real)(const char*);
    const char* gone = getenv("DEMO_SEAM_NO_ENCODER");
    if (gone != NULL && name != NULL && strcmp(gone, name) == 0)
        return NULL;
    if (real == NULL)
        real = (const AVCodec* (*)(const char*))dlsym(RTLD_NEXT, "avcodec_find_encoder_by_name");
    return real(name);
}

int avcodec_send_frame(AVCodecContext* codec, const AVFrame* frame) {
    static int (*real)(AVCodecContext*, const AVFrame*);
    static long frames;
    const char* at = getenv("DEMO_SEAM_FAIL_AT");
    if (frame != NULL && at != NULL && frames++ == atol(at))
        return AVERROR_EXTERNAL;
    if (real == NULL)
        real = (int (*)(AVCodecContext*, const AVFrame*))dlsym(RTLD_NEXT, "avcodec_send_frame");
    return real(codec, frame);
}
