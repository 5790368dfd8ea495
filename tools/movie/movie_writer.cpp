// The movie writer over FFmpeg's MPEG-1 video and Layer II encoders and its MPEG system muxer.
#include "movie/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace velmora::movie_tool {
namespace {

// Generates flat colour pictures and a sine tone in memory, encodes them and interleaves the
// packets into one MPEG system stream. WriteMovie checks the spec, opens the encoders and then the
// file, and runs a loop that picks whichever stream is behind in time. Each generated frame goes
// through Writer::Encode, which moves all finished packets on to the muxer. The header must come
// before the first packet, and both encoders must be flushed before the trailer. Writer owns the
// FFmpeg objects that live through the whole run.
struct Yuv {
  uint8_t Y, U, V;
};

uint8_t Clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

// Studio-range BT.601, what MPEG-1 decoders expect.
Yuv ToYuv(uint32_t rgb) {
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // Pure red (255, 0, 0) gives Y = 16 + 65.738 * 255 / 256 = 81.5, which rounds to 81, then U = 90
  // and V = 240.
  return {Clamp8(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256),
          Clamp8(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256),
          Clamp8(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256)};
}

// Holds the FFmpeg objects so that any early return in WriteMovie releases them. Pointers still
// null are fine for the free calls. venc and vst stay null without video, aenc and ast without
// audio.
struct Writer {
  AVFormatContext* oc = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  std::string* error = nullptr;

  ~Writer() {
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (oc) {
      // The file handle hangs off oc, so it has to be closed before oc is freed.
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }

  // Returns 1 so that a caller can report and leave in one statement.
  int Fail(const std::string& text) {
    if (error) *error = text;
    return 1;
  }

  // Sends one frame (null flushes) and writes every packet that comes out.
  int Encode(AVCodecContext* enc, AVStream* st, AVFrame* f) {
    if (avcodec_send_frame(enc, f) < 0) return Fail("the encoder refused a frame");
    for (;;) {
      int r = avcodec_receive_packet(enc, pkt);
      // EAGAIN means the encoder wants another frame first, EOF that a flush has drained it. Both
      // are the normal end of this call.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return Fail("encoding failed");
      // The encoder counts in frames or samples, the muxer in the time base the stream has after
      // the header is written. With the 90 kHz clock of MPEG systems, frame 1 at 25 fps becomes
      // 3600.
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      // The muxer takes over the packet's data and leaves pkt blank, so the one packet can be
      // reused.
      if (av_interleaved_write_frame(oc, pkt) < 0) return Fail("writing a packet failed");
    }
  }
};

}  // namespace

int WriteMovie(const std::string& path, const MovieSpec& spec, std::string* error) {
  av_log_set_level(AV_LOG_ERROR);
  Writer w;
  w.error = error;
  // The size must be even because 4:2:0 chroma planes have half the width and half the height.
  if (spec.Width < 16 || spec.Height < 16 || spec.Width > 4096 || spec.Height > 4096 || (spec.Width & 1) ||
      (spec.Height & 1))
    return w.Fail("the size must be even, 16 to 4096");
  if (spec.Fps != 25 && spec.Fps != 30 && spec.Fps != 24 && spec.Fps != 50 && spec.Fps != 60)
    return w.Fail("the frame rate must be one MPEG-1 knows (24, 25, 30, 50, 60)");
  if (spec.Colours.empty() || spec.FramesPerColour < 1) return w.Fail("no frames");
  if (!spec.Video && !spec.Audio) return w.Fail("neither video nor audio");
  const int frames = static_cast<int>(spec.Colours.size()) * spec.FramesPerColour;

  // The muxer is asked for by name, so the extension of path does not choose the format.
  if (avformat_alloc_output_context2(&w.oc, nullptr, "mpeg", path.c_str()) < 0 || !w.oc)
    return w.Fail("no MPEG system muxer");

  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (!vcodec) return w.Fail("no MPEG-1 video encoder");
  if (spec.Video) {
    w.venc = avcodec_alloc_context3(vcodec);
    w.venc->width = spec.Width;
    w.venc->height = spec.Height;
    // One tick is one frame, which lets the loop use the frame number as pts.
    w.venc->time_base = AVRational{1, spec.Fps};
    w.venc->framerate = AVRational{spec.Fps, 1};
    w.venc->pix_fmt = AV_PIX_FMT_YUV420P;
    w.venc->gop_size = 12;
    w.venc->max_b_frames = 0;
    w.venc->bit_rate = 1500000;
    w.venc->rc_buffer_size = 224 * 1024 * 8;
    w.venc->rc_max_rate = w.venc->bit_rate;
    // A fixed fine quantiser keeps flat colours close to what was asked for.
    w.venc->flags |= AV_CODEC_FLAG_QSCALE;
    // global_quality is in lambda units, hence the factor; the quantiser itself is 2.
    w.venc->global_quality = FF_QP2LAMBDA * 2;
    if (w.oc->oformat->flags & AVFMT_GLOBALHEADER) w.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.venc, vcodec, nullptr) < 0) return w.Fail("the video encoder did not open");
    w.vst = avformat_new_stream(w.oc, nullptr);
    avcodec_parameters_from_context(w.vst->codecpar, w.venc);
    w.vst->time_base = w.venc->time_base;
  }

  if (spec.Audio) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!acodec) return w.Fail("no Layer II encoder");
    w.aenc = avcodec_alloc_context3(acodec);
    w.aenc->sample_fmt = AV_SAMPLE_FMT_S16;
    w.aenc->sample_rate = spec.AudioRate;
    av_channel_layout_default(&w.aenc->ch_layout, 2);
    w.aenc->bit_rate = 192000;
    w.aenc->time_base = AVRational{1, spec.AudioRate};
    if (avcodec_open2(w.aenc, acodec, nullptr) < 0) return w.Fail("the audio encoder did not open");
    w.ast = avformat_new_stream(w.oc, nullptr);
    avcodec_parameters_from_context(w.ast->codecpar, w.aenc);
    w.ast->time_base = w.aenc->time_base;
  }

  // The file is opened only after the encoders accepted their settings, so a refused spec does not
  // truncate an existing file.
  if (avio_open(&w.oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return w.Fail("cannot write " + path);
  if (avformat_write_header(w.oc, nullptr) < 0) return w.Fail("writing the header failed");

  w.frame = av_frame_alloc();
  w.pkt = av_packet_alloc();
  AVFrame* aframe = av_frame_alloc();
  // aframe is not part of Writer, so this owner frees it on the early returns below.
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> aframe_owner(aframe, [](AVFrame* f) { av_frame_free(&f); });

  // The default 30 frames at 25 fps give 30 * 44100 / 25 = 52920 samples. The product is taken in
  // 64 bits, before the division, to avoid overflow and lost precision.
  const int64_t audio_samples = spec.Audio ? static_cast<int64_t>(frames) * spec.AudioRate / spec.Fps : 0;
  // Without video the counter starts at its end, so the loop never takes the video branch or
  // touches the null venc.
  int64_t next_video = spec.Video ? 0 : frames;
  int64_t next_audio = 0;
  while (next_video < frames || next_audio < audio_samples) {
    // The stream that is behind goes next, and video wins a tie. With 1152-sample audio frames at
    // 44100 Hz and 25 fps the order is frame 0, audio at 0 and 26.1 ms, then frame 1 at 40 ms. The
    // audio test must precede av_compare_ts, because aenc is null without audio.
    bool video_next = next_video < frames &&
                      (next_audio >= audio_samples ||
                       av_compare_ts(next_video, w.venc->time_base, next_audio, w.aenc->time_base) <= 0);
    if (video_next) {
      // The encoder may still hold the previous buffer, so each picture gets a new one. The unref
      // also resets format and size, which are therefore set again.
      av_frame_unref(w.frame);
      w.frame->format = AV_PIX_FMT_YUV420P;
      w.frame->width = spec.Width;
      w.frame->height = spec.Height;
      if (av_frame_get_buffer(w.frame, 0) < 0) return w.Fail("no memory");
      const uint32_t top = spec.Colours[static_cast<size_t>(next_video / spec.FramesPerColour)];
      const uint32_t bottom = spec.BottomColour >= 0 ? static_cast<uint32_t>(spec.BottomColour) : top;
      const Yuv yt = ToYuv(top), yb = ToYuv(bottom);
      for (int y = 0; y < spec.Height; ++y) {
        const Yuv& c = y < spec.Height / 2 ? yt : yb;
        std::fill_n(w.frame->data[0] + y * w.frame->linesize[0], spec.Width, c.Y);
      }
      for (int y = 0; y < spec.Height / 2; ++y) {
        // A chroma row covers two luma rows, so the split is at a quarter of Height: for 120 rows,
        // luma changes at row 60 and chroma at row 30.
        const Yuv& c = y < spec.Height / 4 ? yt : yb;
        std::fill_n(w.frame->data[1] + y * w.frame->linesize[1], spec.Width / 2, c.U);
        std::fill_n(w.frame->data[2] + y * w.frame->linesize[2], spec.Width / 2, c.V);
      }
      w.frame->pts = next_video++;
      w.frame->quality = w.venc->global_quality;
      if (w.Encode(w.venc, w.vst, w.frame)) return 1;
    } else {
      av_frame_unref(aframe);
      const int n = w.aenc->frame_size;
      aframe->format = AV_SAMPLE_FMT_S16;
      aframe->sample_rate = spec.AudioRate;
      av_channel_layout_copy(&aframe->ch_layout, &w.aenc->ch_layout);
      aframe->nb_samples = n;
      if (av_frame_get_buffer(aframe, 0) < 0) return w.Fail("no memory");
      auto* s = reinterpret_cast<int16_t*>(aframe->data[0]);
      for (int i = 0; i < n; ++i) {
        // t counts from the start of the movie, not of this frame, which keeps the sine continuous
        // across frames.
        const int64_t t = next_audio + i;
        // The last frame is filled up with silence: 52920 samples need 46 frames of 1152, leaving
        // 72 zero samples.
        double v = t < audio_samples ? std::sin(2.0 * std::numbers::pi * spec.ToneHz * static_cast<double>(t) / spec.AudioRate) *
                                           spec.ToneAmplitude
                                     : 0.0;
        auto sample = static_cast<int16_t>(std::lround(v * 32767.0));
        s[2 * i] = sample;
        s[2 * i + 1] = sample;
      }
      aframe->pts = next_audio;
      next_audio += n;
      if (w.Encode(w.aenc, w.ast, aframe)) return 1;
    }
  }
  // A null frame makes the encoder give up the packets it still holds; the trailer has to come
  // after them.
  if (w.venc && w.Encode(w.venc, w.vst, nullptr)) return 1;
  if (w.aenc && w.Encode(w.aenc, w.ast, nullptr)) return 1;
  if (av_write_trailer(w.oc) < 0) return w.Fail("writing the trailer failed");
  return 0;
}

}  // namespace velmora::movie_tool
