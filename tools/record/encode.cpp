// The file a recording writes, through FFmpeg's libraries: each frame converted from the window's
// pixels (libswscale), encoded (libavcodec) and put into its container (libavformat), or for a
// .png the one frame's encoded image as the file. demo_record.cpp drives it a frame at a time.
#include "record.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sched.h>
#include <thread>

namespace {

std::string av_reason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(error, text, sizeof text);
    std::string why = text;
    if (!why.empty())
        why[0] = char(tolower(static_cast<unsigned char>(why[0])));
    return why;
}

// Threads for the encoders and the conversion: the processors the program may run on (its
// affinity, as taskset sets it, and a container's quota), within what each encoder can use.
int threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int affinity = sched_getaffinity(0, sizeof set, &set) == 0
                             ? CPU_COUNT(&set)
                             : int(std::thread::hardware_concurrency());
    std::string cgroups;
    if (FILE* f = fopen("/proc/self/cgroup", "re")) {
        char buffer[4096];
        const size_t n = fread(buffer, 1, sizeof buffer, f);
        cgroups.assign(buffer, n);
        fclose(f);
    }
    return std::clamp(processors_in_cgroups(affinity, cgroups, "/sys/fs/cgroup"), 1, 16);
}

} // namespace

void quiet_ffmpeg() {
    av_log_set_level(AV_LOG_QUIET);
}

std::string missing_encoder(record_kind kind) {
    const encoder_name name = encoder_of(kind);
    if (avcodec_find_encoder_by_name(name.ffmpeg) != nullptr)
        return "";
    return "this system's FFmpeg has no " + std::string(name.shown) + ", which " + kind_text(kind) +
           " needs";
}

struct recording::state {
    record_kind kind = record_kind::none;
    std::string path;    // the file written
    std::string shown;   // and the name the user knows it by
    std::string encoder; // as the user knows it
    AVFormatContext* out = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* convert = nullptr;
    AVFrame* window = nullptr; // the window's pixels, as FFmpeg sees them
    AVFrame* frame = nullptr;  // the encoder's
    AVPacket* packet = nullptr;
    int64_t next_pts = 0;
    FILE* image = nullptr; // a .png's file
    bool header_written = false;

    ~state() {
        if (out != nullptr) {
            if (out->pb != nullptr)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
        avcodec_free_context(&codec);
        sws_freeContext(convert);
        av_frame_free(&window);
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (image != nullptr)
            fclose(image);
    }

    std::string failed(const char* doing, int error) const {
        return encoder + " " + doing + ": " + av_reason(error);
    }
    std::string write_failed(int error) const {
        return "cannot write " + shown + ": " +
               (error == AVERROR(ENOSPC) ? "no space left on the device" : av_reason(error));
    }

    // What the encoder has ready goes into the file.
    std::string drain() {
        for (;;) {
            int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return "";
            if (got < 0)
                return failed("failed", got);
            if (kind == record_kind::png) {
                const size_t n = size_t(packet->size);
                const bool wrote = fwrite(packet->data, 1, n, image) == n;
                av_packet_unref(packet);
                if (!wrote)
                    return "cannot write " + shown + ": " + system_reason(errno);
                continue;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            got = av_interleaved_write_frame(out, packet);
            if (got < 0)
                return write_failed(got);
            if (out->pb->error < 0)
                return write_failed(out->pb->error);
        }
    }
};

recording::recording() : s_(new state) {}
recording::~recording() = default;

std::string recording::open(record_kind kind, const std::string& path, const std::string& shown,
                            const stage& size, const frame_rate& rate, bool alpha) {
    state& s = *s_;
    s.kind = kind;
    s.path = path;
    s.shown = shown;
    const encoder_name name = encoder_of(kind);
    s.encoder = std::string("the ") + name.shown;
    const AVCodec* codec = avcodec_find_encoder_by_name(name.ffmpeg);
    if (codec == nullptr)
        return missing_encoder(kind);
    s.codec = avcodec_alloc_context3(codec);
    s.packet = av_packet_alloc();
    s.window = av_frame_alloc();
    s.frame = av_frame_alloc();
    if (s.codec == nullptr || s.packet == nullptr || s.window == nullptr || s.frame == nullptr)
        return "out of memory";

    AVCodecContext& c = *s.codec;
    c.width = size.w;
    c.height = size.h;
    c.time_base = AVRational{int(rate.den), int(rate.num)};
    c.framerate = AVRational{int(rate.num), int(rate.den)};
    c.sample_aspect_ratio = AVRational{1, 1};
    c.thread_count = threads();
    // The colours the frames are in, with BT.709's primaries, which sRGB shares.
    const auto tag = [&c](AVColorRange range, AVColorSpace space,
                          AVColorTransferCharacteristic transfer) {
        c.color_range = range;
        c.colorspace = space;
        c.color_primaries = AVCOL_PRI_BT709;
        c.color_trc = transfer;
    };
    AVDictionary* options = nullptr;
    const char* container = nullptr;
    switch (kind) {
    case record_kind::mp4:
    case record_kind::webm:
        // 4:2:0 in studio range with the HD colours, tagged so, which every player and browser
        // takes and shows as the window's colours.
        // With alpha, VP9's own alpha plane, which browsers and OBS's media source play.
        c.pix_fmt = alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
        tag(AVCOL_RANGE_MPEG, AVCOL_SPC_BT709, AVCOL_TRC_BT709);
        // A key frame every two seconds, so that a player seeks and loops without a wait.
        c.gop_size = int(std::max<int64_t>(1, 2 * rate.num / rate.den));
        if (kind == record_kind::mp4) {
            container = "mp4";
            av_dict_set(&options, "crf", "18", 0);
            av_dict_set(&options, "preset", "veryfast", 0);
            av_dict_set(&options, "profile", "high", 0);
        } else {
            container = "webm";
            c.bit_rate = 0;
            av_dict_set(&options, "crf", "30", 0);
            av_dict_set(&options, "deadline", "realtime", 0);
            av_dict_set(&options, "cpu-used", "8", 0);
            av_dict_set(&options, "row-mt", "1", 0);
            av_dict_set(&options, "tile-columns", "2", 0);
        }
        break;
    case record_kind::mkv:
        // The window's own pixels, losslessly, in slices the encoder's threads share; tagged
        // as what they are, full-range RGB with sRGB's primaries and transfer.
        container = "matroska";
        c.pix_fmt = AV_PIX_FMT_0RGB32;
        tag(AVCOL_RANGE_JPEG, AVCOL_SPC_RGB, AVCOL_TRC_IEC61966_2_1);
        c.gop_size = 1;
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slices", "16", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
        break;
    case record_kind::mov:
        // ProRes 4444, which every editor opens: 10-bit 4:4:4 in studio range with the HD
        // colours, every frame a key frame.
        container = "mov";
        c.pix_fmt = alpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE;
        tag(AVCOL_RANGE_MPEG, AVCOL_SPC_BT709, AVCOL_TRC_BT709);
        av_dict_set(&options, "profile", "4444", 0);
        av_dict_set(&options, "vendor", "apl0", 0);
        break;
    case record_kind::png:
        c.pix_fmt = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
        break;
    case record_kind::none:
        return "no kind of file";
    }

    if (container != nullptr) {
        // The path is a file's whatever it looks like: FFmpeg would take "rtmp:..." as an
        // address, so it is named as a file, and FFmpeg opens nothing but files for it (the
        // faststart pass opens the file again to read it).
        const std::string url = "file:" + path;
        int got = avformat_alloc_output_context2(&s.out, nullptr, container, url.c_str());
        if (got < 0 || s.out == nullptr)
            return "FFmpeg cannot write " + kind_text(kind) + ": " + av_reason(got);
        if (s.out->oformat->flags & AVFMT_GLOBALHEADER)
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int got = avcodec_open2(s.codec, codec, &options);
    av_dict_free(&options);
    if (got < 0)
        return s.failed("cannot start", got);

    if (container != nullptr) {
        s.stream = avformat_new_stream(s.out, nullptr);
        if (s.stream == nullptr)
            return "out of memory";
        s.stream->time_base = c.time_base;
        s.stream->avg_frame_rate = c.framerate;
        got = avcodec_parameters_from_context(s.stream->codecpar, s.codec);
        if (got < 0)
            return s.failed("cannot start", got);
        AVDictionary* io = nullptr;
        av_dict_set(&io, "protocol_whitelist", "file", 0);
        got = avio_open2(&s.out->pb, s.out->url, AVIO_FLAG_WRITE, nullptr, &io);
        av_dict_free(&io);
        if (got < 0)
            return s.write_failed(got);
        AVDictionary* mux = nullptr;
        if (kind == record_kind::mp4)
            av_dict_set(&mux, "movflags", "+faststart", 0);
        // No encoder's version in the file: the same frames make the same file.
        s.out->flags |= AVFMT_FLAG_BITEXACT;
        got = avformat_write_header(s.out, &mux);
        av_dict_free(&mux);
        if (got < 0)
            return s.write_failed(got);
        s.header_written = true;
    } else {
        s.image = fopen(path.c_str(), "wb");
        if (s.image == nullptr)
            return "cannot write " + shown + ": " + system_reason(errno);
    }

    s.frame->format = c.pix_fmt;
    s.frame->width = c.width;
    s.frame->height = c.height;
    s.frame->color_range = c.color_range;
    s.frame->colorspace = c.colorspace;
    s.frame->color_primaries = c.color_primaries;
    s.frame->color_trc = c.color_trc;
    got = av_frame_get_buffer(s.frame, 0);
    if (got < 0)
        return "out of memory";

    // Red in bits 16 to 23 of a little-endian word, and with alpha the opacity above it.
    const AVPixelFormat window_format = alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
    s.window->format = window_format;
    s.window->width = c.width;
    s.window->height = c.height;
    s.window->color_range = AVCOL_RANGE_JPEG;
    if (c.pix_fmt != AV_PIX_FMT_0RGB32) {
        s.convert = sws_alloc_context();
        if (s.convert == nullptr)
            return "out of memory";
        av_opt_set_int(s.convert, "srcw", c.width, 0);
        av_opt_set_int(s.convert, "srch", c.height, 0);
        av_opt_set_int(s.convert, "src_format", window_format, 0);
        av_opt_set_int(s.convert, "dstw", c.width, 0);
        av_opt_set_int(s.convert, "dsth", c.height, 0);
        av_opt_set_int(s.convert, "dst_format", c.pix_fmt, 0);
        av_opt_set_int(s.convert, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(s.convert, "threads", threads(), 0);
        if (sws_init_context(s.convert, nullptr, nullptr) < 0)
            return "FFmpeg cannot convert the frames for " + kind_text(kind);
        // From the window's full-range RGB to the video's studio-range BT.709.
        sws_setColorspaceDetails(s.convert, sws_getCoefficients(SWS_CS_ITU709), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    return "";
}

std::string recording::add(const SDL_Surface* surface) {
    state& s = *s_;
    int got = av_frame_make_writable(s.frame);
    if (got < 0)
        return "out of memory";
    if (s.convert == nullptr) {
        // The encoder takes the window's own layout: the rows are copied as they are.
        av_image_copy_plane(s.frame->data[0], s.frame->linesize[0],
                            static_cast<const uint8_t*>(surface->pixels), surface->pitch,
                            surface->w * 4, surface->h);
    } else {
        s.window->data[0] = static_cast<uint8_t*>(surface->pixels);
        s.window->linesize[0] = surface->pitch;
        got = sws_scale_frame(s.convert, s.frame, s.window);
        if (got < 0)
            return "FFmpeg cannot convert a frame: " + av_reason(got);
    }
    s.frame->pts = s.next_pts++;
    got = avcodec_send_frame(s.codec, s.frame);
    if (got < 0)
        return s.failed("failed", got);
    return s.drain();
}

std::string recording::finish() {
    state& s = *s_;
    int got = avcodec_send_frame(s.codec, nullptr);
    if (got < 0)
        return s.failed("failed", got);
    std::string why = s.drain();
    if (!why.empty())
        return why;
    if (s.image != nullptr) {
        const bool flushed = fflush(s.image) == 0;
        const int error = errno;
        const bool closed = fclose(s.image) == 0;
        s.image = nullptr;
        if (!flushed || !closed)
            return "cannot write " + s.shown + ": " + system_reason(flushed ? errno : error);
        return "";
    }
    got = av_write_trailer(s.out);
    if (got < 0)
        return s.write_failed(got);
    avio_flush(s.out->pb);
    if (s.out->pb->error < 0)
        return s.write_failed(s.out->pb->error);
    got = avio_closep(&s.out->pb);
    if (got < 0)
        return s.write_failed(got);
    return "";
}
