// The movie reader on FFmpeg: the first video stream of the file, decoded picture by picture,
// converted through swscale into BGRA, NV12 or YUY2 (the first the chain accepts) and from
// there into the 32-bit frame buffer that the movie texture is filled from. The demuxer reads the
// movie's own descriptor and nothing else: only ASF and AVI containers are taken, and no file
// that a movie names is ever opened.
#include "host/movie/movie_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/gpu/bmp.h"
#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_resources.h"
#include "host/movie/movie_convert.h"
#include "host/platform/files.h"
#include "host/platform/log.h"

namespace movie {

namespace {

// What a refused output type answers (the media layer's "invalid media type").
constexpr uint32_t kInvalidMediaType = 0xC00D36B4u;

struct MovieReaderState {
    bool media_started;
    AVFormatContext* format;
    AVCodecContext* codec;
    AVFrame* picture;
    AVPacket* packet;
    SwsContext* scaler;
    int stream;
    bool draining;
    uint32_t width, height;
    float duration, frame_duration;
    float clock, next_sample;
    int at_end, frame_ready;
    MovieOutputMode mode;
    AVPixelFormat out_format;  // AV_PIX_FMT_NONE: the decoder's own pictures, copied as they come
    uint32_t* frame;
    uint8_t* sample;
    size_t sample_bytes;
    uint32_t sample_pitch;
    bool bottom_up;
    D3D8Texture* texture;
    uint32_t texture_width, texture_height;
    int fd = -1;       // the movie file, read by the demuxer through `io` alone
    AVIOContext* io;
};

MovieReaderState g;
// The row-order probe runs for the first picture the process reads.
bool g_rows_probed = false;
uint32_t g_refused_modes = 0;

const AVPixelFormat kModeFormats[3] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_NV12, AV_PIX_FMT_YUYV422};

unsigned long hr_of(int averror) { return static_cast<unsigned long>(static_cast<uint32_t>(averror)); }

uint64_t next_pow2(uint64_t v) {
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

uint32_t align64(uint64_t v) { return static_cast<uint32_t>((v + 63) & ~uint64_t{63}); }

bool mode_accepted(uint32_t mode, AVPixelFormat decoded) {
    if (g_refused_modes & (1u << mode)) return false;
    return decoded != AV_PIX_FMT_NONE && sws_isSupportedInput(decoded) && sws_isSupportedOutput(kModeFormats[mode]);
}

// The output-type chain: RGB32, NV12, YUY2, else the decoder's own pictures.
bool choose_output_mode() {
    const AVPixelFormat decoded = g.codec->pix_fmt;
    static const char* const kFallbacks[2] = {"[VIDEO] RGB32 failed (0x%08lX), trying NV12...",
                                              "[VIDEO] NV12 failed (0x%08lX), trying YUY2..."};
    int chosen = -1;
    for (uint32_t m = 0; m < 3 && chosen < 0; ++m) {
        if (mode_accepted(m, decoded)) {
            chosen = static_cast<int>(m);
        } else if (m < 2) {
            LOG_INFO(movie, kFallbacks[m], static_cast<unsigned long>(kInvalidMediaType));
        } else {
            LOG_ERROR(movie, "[VIDEO] All formats failed, using decoder default (hr=0x%08lX)",
                         static_cast<unsigned long>(kInvalidMediaType));
        }
    }
    if (chosen >= 0) {
        g.mode = static_cast<MovieOutputMode>(chosen);
        g.out_format = kModeFormats[chosen];
    } else {
        if (decoded == AV_PIX_FMT_NONE) return false;
        g.out_format = AV_PIX_FMT_NONE;
        chosen = decoded == AV_PIX_FMT_BGRA ? 0 : decoded == AV_PIX_FMT_YUYV422 ? 2 : 1;
        g.mode = static_cast<MovieOutputMode>(chosen);
        if (decoded != AV_PIX_FMT_BGRA && decoded != AV_PIX_FMT_NV12 && decoded != AV_PIX_FMT_YUYV422) {
            LOG_INFO(movie, "[VIDEO] Output format: unknown GUID, assuming NV12");
            return true;
        }
    }
    static const char* const kNames[3] = {"RGB32", "NV12", "YUY2"};
    LOG_INFO(movie, "[VIDEO] Output format: %s", kNames[g.mode]);
    return true;
}

// The converted sample's layout for the chosen mode: rows padded to 64 bytes, as a decoder's
// buffers are, so the conversions see a real pitch.
bool allocate_sample() {
    const uint64_t w = g.width, h = g.height;
    uint64_t bytes = 0;
    switch (g.out_format) {
        case AV_PIX_FMT_BGRA: g.sample_pitch = align64(w * 4); bytes = uint64_t{g.sample_pitch} * h; break;
        case AV_PIX_FMT_NV12: g.sample_pitch = align64(w + 1); bytes = uint64_t{g.sample_pitch} * (h + (h + 1) / 2); break;
        case AV_PIX_FMT_YUYV422: g.sample_pitch = align64((w + 1) / 2 * 4); bytes = uint64_t{g.sample_pitch} * h; break;
        default: return true;  // the decoder's pictures are copied at their own size
    }
    g.sample = static_cast<uint8_t*>(std::malloc(bytes));
    g.sample_bytes = bytes;
    return g.sample != nullptr;
}

// The demuxer's only source of bytes: the movie file's descriptor, read and sought directly.
int read_movie_file(void* opaque, uint8_t* buf, int size) {
    const int fd = static_cast<const MovieReaderState*>(opaque)->fd;
    for (;;) {
        const ssize_t n = ::read(fd, buf, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t seek_movie_file(void* opaque, int64_t offset, int whence) {
    const int fd = static_cast<const MovieReaderState*>(opaque)->fd;
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// Playlists and list files name further files, and their demuxers open them through this: a
// movie is its one file, so every such open is refused (a FIFO named there would hold the
// movie thread, any other file would be read on the movie's behalf).
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// The containers of the title's movies (.wmv, .avi); no other demuxer ever sees a movie's bytes,
// so none that builds readers of its own for the files a list names (concat) can run.
constexpr const char* kMovieContainers = "asf,avi";
constexpr int kMovieReadBuffer = 32768;

int open_container(const char* path) {
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kMovieReadBuffer));
    if (buffer) g.io = avio_alloc_context(buffer, kMovieReadBuffer, 0, &g, read_movie_file, nullptr, seek_movie_file);
    if (!g.io) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    g.format = avformat_alloc_context();
    if (!g.format) return AVERROR(ENOMEM);
    g.format->pb = g.io;  // custom I/O: FFmpeg never opens the path itself
    g.format->io_open = refuse_nested_open;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kMovieContainers, 0);
    int r = avformat_open_input(&g.format, path, nullptr, &options);
    av_dict_free(&options);
    if (r >= 0) r = avformat_find_stream_info(g.format, nullptr);
    return r;
}

int open_fail() {
    movie_close();
    return -1;
}

// The first video stream's decoder; false when there is none that FFmpeg can decode.
int open_decoder() {
    g.stream = -1;
    for (unsigned i = 0; i < g.format->nb_streams; ++i)
        if (g.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            g.stream = static_cast<int>(i);
            break;
        }
    if (g.stream < 0) return AVERROR_STREAM_NOT_FOUND;
    const AVCodecParameters* par = g.format->streams[g.stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return AVERROR_DECODER_NOT_FOUND;
    g.codec = avcodec_alloc_context3(decoder);
    if (!g.codec) return AVERROR(ENOMEM);
    if (const int r = avcodec_parameters_to_context(g.codec, par); r < 0) return r;
    return avcodec_open2(g.codec, decoder, nullptr);
}

void read_timing(const AVStream* st) {
    AVRational rate = st->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
    g.frame_duration = rate.num > 0 && rate.den > 0 ? static_cast<float>(rate.den) / static_cast<float>(rate.num)
                                                    : 1.0f / 30.0f;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        g.duration = static_cast<float>(st->duration * av_q2d(st->time_base));
    else if (g.format->duration != AV_NOPTS_VALUE && g.format->duration > 0)
        g.duration = static_cast<float>(g.format->duration) / AV_TIME_BASE;
    else
        g.duration = 60.0f;
}

// The next decoded picture of the stream: 1, or -1 at its end or on a read error. Packets the
// decoder refuses are skipped, as a damaged stretch of the file would be.
int decode_next() {
    for (;;) {
        int r = avcodec_receive_frame(g.codec, g.picture);
        if (r == 0) return 1;
        if (r != AVERROR(EAGAIN)) return -1;
        r = av_read_frame(g.format, g.packet);
        if (r < 0) {
            if (g.draining) return -1;
            g.draining = true;
            avcodec_send_packet(g.codec, nullptr);
            continue;
        }
        if (g.packet->stream_index == g.stream) avcodec_send_packet(g.codec, g.packet);
        av_packet_unref(g.packet);
    }
}

// Converts the decoded picture into the sample buffer; false when it cannot be had.
bool picture_to_sample() {
    AVFrame* p = g.picture;
    if (p->width <= 0 || p->height <= 0) return false;
    if (g.out_format == AV_PIX_FMT_NONE) {
        const AVPixelFormat f = static_cast<AVPixelFormat>(p->format);
        const int bytes = av_image_get_buffer_size(f, p->width, p->height, 1);
        if (bytes <= 0) return false;
        if (static_cast<size_t>(bytes) > g.sample_bytes) {
            std::free(g.sample);
            g.sample = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
            g.sample_bytes = g.sample ? static_cast<size_t>(bytes) : 0;
            if (!g.sample) return false;
        }
        if (av_image_copy_to_buffer(g.sample, bytes, p->data, p->linesize, f, p->width, p->height, 1) < 0) return false;
        const uint32_t pw = static_cast<uint32_t>(p->width);
        g.sample_pitch = g.mode == MOVIE_RGB32 ? pw * 4 : g.mode == MOVIE_YUY2 ? (pw + 1) / 2 * 4 : pw;
        return true;
    }
    // Pictures of another size than the stream's are scaled to it, so the buffers always fit.
    g.scaler = sws_getCachedContext(g.scaler, p->width, p->height, static_cast<AVPixelFormat>(p->format),
                                    static_cast<int>(g.width), static_cast<int>(g.height), g.out_format,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!g.scaler) return false;
    uint8_t* planes[4] = {g.sample, nullptr, nullptr, nullptr};
    int pitches[4] = {static_cast<int>(g.sample_pitch), 0, 0, 0};
    if (g.out_format == AV_PIX_FMT_NV12) {
        planes[1] = g.sample + size_t{g.sample_pitch} * g.height;
        pitches[1] = static_cast<int>(g.sample_pitch);
    }
    return sws_scale(g.scaler, p->data, p->linesize, 0, p->height, planes, pitches) > 0;
}

void convert_sample() {
    const size_t length = g.out_format == AV_PIX_FMT_NONE
                              ? static_cast<size_t>(av_image_get_buffer_size(static_cast<AVPixelFormat>(g.picture->format),
                                                                             g.picture->width, g.picture->height, 1))
                              : g.sample_bytes;
    switch (g.mode) {
        case MOVIE_RGB32:
            movie_convert_rgb32(g.sample, length, g.sample_pitch, g.width, g.height, g.bottom_up, g.frame);
            break;
        case MOVIE_NV12: movie_convert_nv12(g.sample, length, g.sample_pitch, g.width, g.height, g.frame); break;
        case MOVIE_YUY2: movie_convert_yuy2(g.sample, length, g.sample_pitch, g.width, g.height, g.frame); break;
    }
}

}  // namespace

int movie_media_startup() {
    if (g.media_started) return 0;
    // Damaged files are reported by the reader's own lines; FFmpeg's are left out.
    av_log_set_level(AV_LOG_QUIET);
    g.media_started = true;
    LOG_INFO(movie, "[VIDEO] Media Foundation initialized");
    return 0;
}

int movie_open(const char* path) {
    if (!g.media_started && movie_media_startup() < 0) return -1;
    movie_close();
    // Only a regular file is opened, never waiting: a pipe in the movie's place would otherwise
    // hold the open, a device would feed the demuxer without end.
    const int fd = platform::file_open_regular(path);
    if (fd < 0) {
        LOG_INFO(movie, "[VIDEO] File not found: %s", path);
        return -1;
    }
    g.fd = fd;
    int r = open_container(path);
    if (r < 0) {
        LOG_ERROR(movie, "[VIDEO] Failed to open: %s (hr=0x%08lX)", path, hr_of(r));
        return open_fail();
    }
    if ((r = open_decoder()) < 0) {
        LOG_INFO(movie, "[VIDEO] No video stream found (hr=0x%08lX)", hr_of(r));
        return open_fail();
    }
    const AVStream* st = g.format->streams[g.stream];
    const int w = g.codec->width > 0 ? g.codec->width : st->codecpar->width;
    const int h = g.codec->height > 0 ? g.codec->height : st->codecpar->height;
    read_timing(st);
    if (!choose_output_mode()) return open_fail();
    g.bottom_up = false;  // FFmpeg's pictures are top row first

    // Sizes come from the file: they must fit the device's textures before anything is sized
    // from them, and every size is computed in 64 bits.
    const uint64_t tw = next_pow2(w > 0 ? static_cast<uint64_t>(w) : 1);
    const uint64_t th = next_pow2(h > 0 ? static_cast<uint64_t>(h) : 1);
    if (w <= 0 || h <= 0 || tw > kTextureMaxEdge || th > kTextureMaxEdge) {
        LOG_ERROR(movie, "[VIDEO] Failed to create texture %llux%llu (hr=0x%08lX)",
                     static_cast<unsigned long long>(tw), static_cast<unsigned long long>(th),
                     static_cast<unsigned long>(static_cast<uint32_t>(E_INVALIDARG)));
        return open_fail();
    }
    g.width = static_cast<uint32_t>(w);
    g.height = static_cast<uint32_t>(h);
    g.frame = static_cast<uint32_t*>(std::calloc(size_t{g.width} * g.height, 4));
    g.picture = av_frame_alloc();
    g.packet = av_packet_alloc();
    if (!g.frame || !g.picture || !g.packet || !allocate_sample()) return open_fail();

    g.texture_width = static_cast<uint32_t>(tw);
    g.texture_height = static_cast<uint32_t>(th);
    if (const HRESULT hr = create_texture(g.texture_width, g.texture_height, 1, 0, 18, &g.texture); hr < 0) {
        LOG_ERROR(movie, "[VIDEO] Failed to create texture %ux%u (hr=0x%08lX)", g.texture_width,
                     g.texture_height, static_cast<unsigned long>(static_cast<uint32_t>(hr)));
        g.texture = nullptr;
        return open_fail();
    }
    g.clock = g.next_sample = 0.0f;
    g.at_end = g.frame_ready = 0;
    LOG_INFO(movie, "[VIDEO] Opened: %s (%dx%d, %.1fs, %.1f fps)", path, w, h, g.duration,
                 1.0 / g.frame_duration);
    return 0;
}

int movie_read_frame() {
    if (decode_next() < 0) {
        g.at_end = 1;
        return -1;
    }
    if (!g_rows_probed) {
        g_rows_probed = true;
        g.bottom_up = false;
        LOG_INFO(movie, "[VIDEO] source rows are %s", g.bottom_up ? "bottom-up" : "top-down");
    }
    const bool ok = picture_to_sample();
    if (ok) {
        convert_sample();
        g.frame_ready = 1;
    }
    av_frame_unref(g.picture);
    return ok ? 1 : 0;
}

int movie_advance(float elapsed) {
    if (!g.codec || g.at_end) return -1;
    g.clock += elapsed;
    while (g.clock >= g.next_sample && !g.at_end) {
        if (movie_read_frame() < 0) {
            g.at_end = 1;
            return -1;
        }
        g.next_sample += g.frame_duration;
    }
    if (!g.frame_ready) return 0;
    if (g.texture && g.frame) {
        D3D8LockedRect r{};
        if (texture_table(g.texture)->LockRect(g.texture, 0, &r, nullptr, 0) >= 0) {
            for (uint32_t y = 0; y < g.height; ++y)
                std::memcpy(static_cast<uint8_t*>(r.bits) + size_t{y} * static_cast<uint32_t>(r.pitch),
                            g.frame + size_t{y} * g.width, size_t{g.width} * 4);
            texture_table(g.texture)->UnlockRect(g.texture, 0);
        }
    }
    return 1;
}

int movie_at_end() { return g.at_end; }

void movie_draw_quad(D3D8Device* dev, D3D8Texture* texture, float u_max, float v_max) {
    const float w = static_cast<float>(d3d8_backbuffer_width()), h = static_cast<float>(d3d8_backbuffer_height());
    const float quad[4][6] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                              {w - 0.5f, -0.5f, 0, 1, u_max, 0},
                              {-0.5f, h - 0.5f, 0, 1, 0, v_max},
                              {w - 0.5f, h - 0.5f, 0, 1, u_max, v_max}};
    const D3D8DeviceTable* d = dev->table;
    d->SetTexture(dev, 0, texture);
    d->SetRenderState(dev, 137, 0);
    d->SetRenderState(dev, 7, 0);
    d->SetRenderState(dev, 27, 0);
    d->SetTextureStageState(dev, 0, 1, 2);
    d->SetTextureStageState(dev, 0, 2, 2);
    d->SetTextureStageState(dev, 0, 4, 2);
    d->SetTextureStageState(dev, 0, 5, 2);
    d->SetTextureStageState(dev, 1, 1, 1);
    d->SetVertexShader(dev, 0x104);
    d->DrawPrimitiveUP(dev, 5, 2, quad, 24);
    d->SetTexture(dev, 0, nullptr);
}

void movie_draw_frame() {
    if (!g.texture || !g.frame_ready) return;
    if (D3D8Device* dev = d3d8_device())
        movie_draw_quad(dev, g.texture, static_cast<float>(g.width) / static_cast<float>(g.texture_width),
                        static_cast<float>(g.height) / static_cast<float>(g.texture_height));
}

void movie_close() {
    sws_freeContext(g.scaler);
    av_frame_free(&g.picture);
    av_packet_free(&g.packet);
    avcodec_free_context(&g.codec);
    avformat_close_input(&g.format);
    if (g.io) av_freep(&g.io->buffer);
    avio_context_free(&g.io);
    if (g.fd >= 0) ::close(g.fd);
    if (g.texture) texture_table(g.texture)->base.Release(g.texture);
    std::free(g.frame);
    std::free(g.sample);
    const bool started = g.media_started;
    g = MovieReaderState{};
    g.media_started = started;
}

void movie_media_shutdown() {
    movie_close();
    g.media_started = false;
}

int movie_dump_bmp(const char* path) {
    if (!g.frame_ready || !g.frame || g.width == 0 || g.height == 0) return -1;
    std::vector<uint8_t> bytes = bmp_encode_24(g.width, g.height, g.frame);
    if (bytes.empty()) return -1;
    const uint32_t image = static_cast<uint32_t>(bytes.size() - 54);  // the image size field
    for (int i = 0; i < 4; ++i) bytes[34 + i] = static_cast<uint8_t>(image >> (8 * i));
    if (!bmp_write_file(path, bytes)) return -1;
    LOG_INFO(movie, "[VIDEO] wrote %s (%ux%u)", path, g.width, g.height);
    return 0;
}

MovieInfo movie_info() {
    return {g.width, g.height, g.texture_width, g.texture_height, g.duration, g.frame_duration, g.mode, g.frame_ready};
}

const uint32_t* movie_frame_buffer() { return g.frame; }

void movie_refuse_output_modes(uint32_t mask) { g_refused_modes = mask; }

}  // namespace movie
