/*
 * Encodes small movies with FFmpeg and later recovers a picture's index from its converted pixels.
 * The writer paints each picture's luma, keeps chroma neutral, sends it to the encoder and drains
 * the finished packets into the container; a last null frame flushes what the encoder still holds
 * before the trailer is written. Painting and reading share one layout of eight equal bands, one
 * bit each, so the two must change together.
 */
#include "tests/movie/movie_file_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>

namespace movie_test {

namespace {

// Index 5 has bits 0 and 2 set, so at height 480 rows 0-59 and 120-179 are bright. Only the low
// eight bits fit: index 256 looks like 0.
void paint_bands(int index, uint8_t* luma, int pitch, uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t band = y * 8 / height;
        const uint8_t v = (index >> band) & 1 ? 235 : 16;
        for (uint32_t x = 0; x < width; ++x) luma[static_cast<size_t>(y) * pitch + x] = v;
    }
}

// Both "needs more input" and "fully flushed" count as success, so the same loop serves after each
// frame and after the flush.
bool drain(AVCodecContext* enc, AVFormatContext* out, AVStream* st, AVPacket* pkt) {
    for (;;) {
        const int r = avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // The muxer may replace the stream's time base when it writes the header, so timestamps
        // are converted from the encoder's.
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        if (av_interleaved_write_frame(out, pkt) < 0) return false;
    }
}

}  // namespace

bool write_movie(const std::string& path, const MovieShape& shape) {
    av_log_set_level(AV_LOG_ERROR);
    const bool wmv = shape.kind == MovieKind::WmvAsf;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, wmv ? "asf" : "avi", path.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(wmv ? AV_CODEC_ID_WMV2 : AV_CODEC_ID_MJPEG);
    AVStream* st = avformat_new_stream(out, nullptr);
    AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    // From here each step runs only while `ok` holds, and every failure falls through to the one
    // cleanup at the end.
    bool ok = codec && st && enc && frame && pkt;
    if (ok) {
        enc->width = static_cast<int>(shape.width);
        enc->height = static_cast<int>(shape.height);
        enc->time_base = AVRational{1, shape.fps};
        enc->framerate = AVRational{shape.fps, 1};
        enc->pix_fmt = wmv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUVJ420P;
        enc->bit_rate = 8'000'000;
        enc->gop_size = 12;
        enc->qmin = enc->qmax = 2;
        // Must be set before the encoder is opened, and the parameters are copied after it, so
        // that they include the header data the opening produces.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, enc) >= 0;
        st->time_base = enc->time_base;
        st->avg_frame_rate = enc->framerate;
    }
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(out, nullptr) >= 0;
    if (ok) {
        frame->format = enc->pix_fmt;
        frame->width = enc->width;
        frame->height = enc->height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    for (int i = 0; ok && i < shape.frames; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer; painting over
        // it would alter that picture.
        ok = av_frame_make_writable(frame) >= 0;
        if (!ok) break;
        (shape.paint ? shape.paint : paint_bands)(i, frame->data[0], frame->linesize[0], shape.width, shape.height);
        for (int p = 1; p < 3; ++p)
            for (uint32_t y = 0; y < (shape.height + 1) / 2; ++y)
                std::fill_n(frame->data[p] + static_cast<size_t>(y) * frame->linesize[p], (shape.width + 1) / 2, 128);
        frame->pts = i;
        ok = avcodec_send_frame(enc, frame) >= 0 && drain(enc, out, st, pkt);
    }
    ok = ok && avcodec_send_frame(enc, nullptr) >= 0 && drain(enc, out, st, pkt);
    ok = ok && av_write_trailer(out) >= 0;
    // Freeing the format context does not close its file, so this comes first.
    if (out && out->pb) avio_closep(&out->pb);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avformat_free_context(out);
    if (!ok) std::fprintf(stderr, "could not encode %s\n", path.c_str());
    return ok;
}

int band_index(const uint32_t* pixels, uint32_t width, uint32_t height) {
    int index = 0;
    for (uint32_t b = 0; b < 8; ++b) {
        // Samples the middle of each band, away from edges blurred by compression: rows 30, 90 and
        // so on to 450 at height 480.
        const uint32_t y = (2 * b + 1) * height / 16;
        const uint32_t p = pixels[static_cast<size_t>(y) * width + width / 2];
        if (((p >> 8) & 255) > 128) index |= 1 << b;
    }
    return index;
}

}  // namespace movie_test
