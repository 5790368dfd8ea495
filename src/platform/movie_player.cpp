// The movie player over FFmpeg: an AVIO source over the program's byte stream, a demux thread
// feeding two packet queues, a video thread that converts and hands out due frames, and an audio
// thread that resamples into a looping mixer buffer whose play cursor is the clock.
// The FFmpeg libraries are loaded at the first movie, not at program start: linked into the
// program they would bring a hundred more libraries to every start-up.
#include "platform/movie_player.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace velmora {
namespace {

// Every FFmpeg function the player calls, with the library that holds it.
#define VELMORA_FFMPEG_FUNCTIONS(X)                                                                    \
  X(avutil, av_channel_layout_copy) X(avutil, av_channel_layout_default) X(avutil, av_channel_layout_uninit) \
  X(avutil, av_frame_alloc) X(avutil, av_frame_free) X(avutil, av_frame_unref) X(avutil, av_free)              \
  X(avutil, av_freep) X(avutil, av_log_set_level) X(avutil, av_malloc)                                          \
  X(avcodec, av_packet_alloc) X(avcodec, av_packet_free) X(avcodec, av_packet_move_ref)                         \
  X(avcodec, av_packet_unref) X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_find_decoder)               \
  X(avcodec, avcodec_free_context) X(avcodec, avcodec_open2) X(avcodec, avcodec_parameters_to_context)          \
  X(avcodec, avcodec_receive_frame) X(avcodec, avcodec_send_packet)                                             \
  X(avformat, av_find_best_stream) X(avformat, av_find_input_format) X(avformat, av_read_frame)                 \
  X(avformat, avformat_alloc_context) X(avformat, avformat_close_input) X(avformat, avformat_find_stream_info)  \
  X(avformat, avformat_open_input) X(avformat, avio_alloc_context) X(avformat, avio_context_free)               \
  X(swresample, swr_alloc_set_opts2) X(swresample, swr_convert) X(swresample, swr_free)                        \
  X(swresample, swr_get_out_samples) X(swresample, swr_init)                                                    \
  X(swscale, sws_freeContext) X(swscale, sws_getCachedContext) X(swscale, sws_scale)

// The functions' own attributes (av_malloc's allocation ones) do not go with their pointer types.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

// What a function does before the libraries are loaded (or when they could not be): nothing,
// returning zero or null, so that freeing what was never made stays harmless.
template <typename F>
struct Unloaded;
template <typename R, typename... A>
struct Unloaded<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// The player's calls by their FFmpeg names find these pointers first.
#define VELMORA_FFMPEG_POINTER(lib, name) decltype(&::name) name = &Unloaded<decltype(&::name)>::Call;
// Unqualified calls in this namespace reach these pointers instead of FFmpeg's global functions.
// The declarations use just the functions' types, so the program does not need the libraries at
// link time.
VELMORA_FFMPEG_FUNCTIONS(VELMORA_FFMPEG_POINTER)
#undef VELMORA_FFMPEG_POINTER
#pragma GCC diagnostic pop

// Loads the libraries once and points every function at them; false (logged) when a library or a
// function is missing, and then the pointers stay as they were.
bool LoadLibraries() {
  // The static is set once, even with several callers at a time. A failure is kept as well, so
  // later movies fail without another attempt.
  static const bool loaded = [] {
    struct Library {
      const char* file;
      void* handle;
    };
    // The libraries of the major versions the player was built against.
    Library avutil{"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), nullptr};
    Library avcodec{"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), nullptr};
    Library avformat{"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), nullptr};
    Library swresample{"libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), nullptr};
    Library swscale{"libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), nullptr};
    for (Library* l : {&avutil, &avcodec, &avformat, &swresample, &swscale}) {
      // RTLD_NOW resolves all symbols here, so a missing dependency shows at loading instead of in
      // the middle of a movie. RTLD_LOCAL keeps the names out of the global scope, hence the
      // lookups through each handle.
      l->handle = dlopen(l->file, RTLD_NOW | RTLD_LOCAL);
      if (!l->handle) {
        const char* why = dlerror();
        Log(u"MoviePlayer >> %s cannot be loaded: %s", l->file, why ? why : "");
        return false;
      }
    }
    struct Found {
#define VELMORA_FFMPEG_FOUND(lib, name) void* name = nullptr;
      VELMORA_FFMPEG_FUNCTIONS(VELMORA_FFMPEG_FOUND)
#undef VELMORA_FFMPEG_FOUND
    } found;
#define VELMORA_FFMPEG_FIND(lib, name)                                  \
  found.name = dlsym(lib.handle, #name);                                \
  if (!found.name) {                                                    \
    Log(u"MoviePlayer >> %s has no %s", lib.file, #name);               \
    return false;                                                       \
  }
    VELMORA_FFMPEG_FUNCTIONS(VELMORA_FFMPEG_FIND)
#undef VELMORA_FFMPEG_FIND
#define VELMORA_FFMPEG_SET(lib, name) name = reinterpret_cast<decltype(name)>(found.name);
    VELMORA_FFMPEG_FUNCTIONS(VELMORA_FFMPEG_SET)
#undef VELMORA_FFMPEG_SET
    av_log_set_level(AV_LOG_FATAL);
    return true;
  }();
  return loaded;
}

using SteadyClock = std::chrono::steady_clock;

constexpr int kAvioBufferSize = 32768;
// The demux thread stops reading once every queue holds this many packets, or all of them hold
// this many bytes; a queue running empty always lets it read on, so neither decoder starves.
constexpr size_t kQueueEnoughPackets = 64;
constexpr size_t kQueueMaxBytes = size_t{32} << 20;
// The mixer buffer holds half a second; the thread keeps at least 60 ms ahead of the cursor.
constexpr double kAudioBufferSeconds = 0.5;
constexpr double kAudioMinAhead = 0.06;
// More invalid packets in a row than this is a broken stream, not a damaged packet.
constexpr int kMaxInvalidPackets = 16;
constexpr auto kPoll = std::chrono::milliseconds(10);

// Every seek and read of the stream happens between its Lock and Unlock, released on every path.
class StreamLock {
 public:
  explicit StreamLock(IMovieStream* stream) : stream_(stream) { stream_->Lock(); }
  ~StreamLock() { stream_->Unlock(); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  IMovieStream* stream_;
};

// Passes packets from the demux thread to one decoding thread and owns them while they wait.
// `bytes_` follows the payload sizes for the demux thread's limit.
class PacketQueue {
 public:
  enum class Result { Packet, Empty, End };

  ~PacketQueue() { Clear(); }

  // Takes ownership of the packet.
  void Push(AVPacket* packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_ += static_cast<size_t>(packet->size > 0 ? packet->size : 0);
    queue_.push_back(packet);
    cv_.notify_all();
  }
  void SetEnd() {
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = true;
    cv_.notify_all();
  }
  void Wake() { cv_.notify_all(); }
  // Waits up to `wait` for a packet (owned by the caller then).
  Result Pop(std::chrono::milliseconds wait, const std::atomic<bool>& quit, AVPacket** out) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With a wait of 0 this just looks, which is how the audio thread calls it. A raised `quit`
    // ends the wait early.
    cv_.wait_for(lock, wait, [&] { return !queue_.empty() || end_ || quit.load(); });
    // Packets go before the end mark, so what was queued before SetEnd is still delivered.
    if (!queue_.empty()) {
      *out = queue_.front();
      queue_.pop_front();
      bytes_ -= static_cast<size_t>((*out)->size > 0 ? (*out)->size : 0);
      return Result::Packet;
    }
    return end_ ? Result::End : Result::Empty;
  }
  // Also takes back the end mark, so the queue can serve the next start. StopThreads calls it
  // after the threads have been joined.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (AVPacket* p : queue_) av_packet_free(&p);
    queue_.clear();
    bytes_ = 0;
    end_ = false;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }
  size_t Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<AVPacket*> queue_;
  size_t bytes_ = 0;
  bool end_ = false;
};

const char* ContainerName(MovieContainer container) {
  switch (container) {
    case MovieContainer::MpegSystem: return "mpeg";
    case MovieContainer::MpegAudio: return "mp3";
    case MovieContainer::MpegVideo: return "mpegvideo";
    case MovieContainer::Avi: return "avi";
    case MovieContainer::QuickTime: return "mov";
    case MovieContainer::Wave: return "wav";
    case MovieContainer::VideoCd:
    case MovieContainer::Probe: break;
  }
  // Null makes OpenMedia leave the format to FFmpeg's own probing.
  return nullptr;
}

}  // namespace

// The state shared by the caller and up to three threads. The calling thread opens the media
// before the threads start and closes it after they are joined, so the threads use the FFmpeg
// objects without locks. While they run, the demux thread owns `fmt` reading, and the video and
// audio threads use their own decoder and converter. What crosses between threads goes through the
// queues, the atomics or a mutex.
struct MoviePlayer::Impl {
  // The threads use the media, so they have to be joined before it is freed.
  ~Impl() {
    StopThreads();
    CloseMedia();
  }

  // --- set by Open ---
  IMovieStream* stream = nullptr;
  // Not owned. SetMediaType is called on the thread that opens the movie, RenderSample on the
  // video thread.
  IMovieVideoSink* sink = nullptr;
  std::shared_ptr<IAudioDevice> audio_device;
  MovieContainer container = MovieContainer::Probe;

  // --- media, made by OpenMedia on the calling thread, used by the threads ---
  AVFormatContext* fmt = nullptr;
  AVIOContext* avio = nullptr;
  int64_t position = 0;  // the reader's position in the stream
  std::atomic<bool> read_failed{false};
  // The file ended inside a packet: the movie is cut short.
  std::atomic<bool> cut{false};
  // -1 when the movie has no such stream or no decoder opened for it; no packet matches it then.
  int video_index = -1;
  int audio_index = -1;
  AVCodecContext* video_decoder = nullptr;
  AVCodecContext* audio_decoder = nullptr;
  // Stays true when the audio decoder is dropped for want of an output, so HasAudio and SetVolume
  // go by the movie and not by the device.
  bool has_audio_stream = false;
  int32_t width = 0;
  int32_t height = 0;
  // Seconds for each frame; 0.04, which is 25 frames a second, stays when the stream gives no
  // rate.
  double frame_duration = 0.04;
  int64_t duration_ms = 0;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  std::shared_ptr<IAudioBuffer> buffer;
  AudioFormat out_format;

  // --- threads ---
  std::thread demux_thread;
  std::thread video_thread;
  std::thread audio_thread;
  bool threads_started = false;
  std::atomic<bool> quit{false};
  PacketQueue video_queue;
  PacketQueue audio_queue;
  std::mutex wake_mutex;
  std::condition_variable wake_cv;  // running, quit, queue space

  // --- clock ---
  std::mutex clock_mutex;
  bool running = false;
  SteadyClock::time_point run_start;
  // The distance the play cursor has covered over all laps of the buffer; Clock turns it into
  // seconds.
  std::atomic<int64_t> played_bytes{0};
  double audio_first_time = 0;
  // Set when the sound has ended. From then on the clock runs on steady time from
  // `audio_end_clock`, so a picture that outlasts the sound goes on.
  bool audio_done_clock = false;
  double audio_end_clock = 0;
  SteadyClock::time_point audio_done_at;

  // --- completion ---
  std::atomic<bool> video_done{false};
  std::atomic<bool> audio_done{false};
  // Cleared by StopThreads, so a rewound movie sends its first frame out at once again;
  // `first_shown` is cleared by Open.
  std::atomic<bool> first_frame_this_open{false};
  std::mutex event_mutex;
  std::deque<MovieEvent> events;
  bool finished = false;  // complete or error posted for this run

  // --- counters and settings ---
  std::atomic<int64_t> decoded{0};
  std::atomic<int64_t> shown{0};
  // Counts sample frames, not bytes, and leaves out the silence used as filler.
  std::atomic<int64_t> audio_written{0};
  std::atomic<bool> first_shown{false};
  std::atomic<int32_t> volume{0};

  // AVIO callbacks on the reader's position.
  static int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<Impl*>(opaque);
    StreamLock lock(self->stream);
    // The lock is given up between calls, so the stream's own pointer is not relied on; each read
    // goes back to `position` first.
    if (self->stream->SetPointer(self->position) != 0) return AVERROR_EOF;
    int32_t got = 0;
    if (self->stream->Read(buffer, size, false, &got) != 0) {
      // FFmpeg's result alone does not tell a broken read from the end of the movie, so the
      // failure is recorded for OpenMedia and DemuxLoop.
      self->read_failed = true;
      return AVERROR(EIO);
    }
    // An AVIO read callback must report the end as AVERROR_EOF, not as 0 bytes.
    if (got <= 0) return AVERROR_EOF;
    if (got > size) got = size;
    self->position += got;
    return got;
  }

  static int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Impl*>(opaque);
    StreamLock lock(self->stream);
    int64_t available = 0;
    const int64_t size = self->stream->Size(&available);
    // This request asks for the stream's size and moves nothing.
    if (whence & AVSEEK_SIZE) return size;
    int64_t target = -1;
    // AVSEEK_FORCE is a flag that can be added to the origin, so it is masked off. From the end of
    // a 1000-byte stream, offset -128 leads to 872.
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = self->position + offset; break;
      case SEEK_END: target = size + offset; break;
      default: return -1;
    }
    // The position just past the last byte is allowed; the next read there reports the end.
    if (target < 0 || target > size || self->stream->SetPointer(target) != 0) return -1;
    self->position = target;
    return target;
  }

  // Returns an opened decoder that the caller owns, or null with nothing left allocated.
  AVCodecContext* OpenDecoder(int index) {
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    // One thread keeps the decoding on the player's own video or audio thread.
    ctx->thread_count = 1;
    if (avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar) < 0 ||
        avcodec_open2(ctx, codec, nullptr) < 0) {
      avcodec_free_context(&ctx);
      return nullptr;
    }
    return ctx;
  }

  // Returns 0 when ready, 1 for a container that cannot be read, 2 when nothing in it can be
  // decoded or the picture size is out of range, 3 when the sink refuses the size, and 4 when
  // memory runs out. A failure leaves what was made so far in the members, so the caller has to
  // call CloseMedia.
  int32_t OpenMedia(bool tell_sink) {
    position = 0;
    read_failed = false;
    auto* io_buffer = static_cast<uint8_t*>(av_malloc(kAvioBufferSize));
    if (!io_buffer) return 4;
    // From here on the buffer belongs to the context, and FFmpeg may replace it. That is why
    // CloseMedia frees `avio->buffer` instead of this pointer.
    avio = avio_alloc_context(io_buffer, kAvioBufferSize, 0, this, &Impl::ReadPacket, nullptr, &Impl::SeekPacket);
    if (!avio) {
      av_free(io_buffer);
      return 4;
    }
    fmt = avformat_alloc_context();
    if (!fmt) return 4;
    fmt->pb = avio;
    // Tells FFmpeg that the I/O context is ours, so closing the input leaves it for CloseMedia to
    // free.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    const char* name = ContainerName(container);
    const AVInputFormat* input = name ? av_find_input_format(name) : nullptr;
    if (avformat_open_input(&fmt, nullptr, input, nullptr) < 0) {
      fmt = nullptr;  // freed by the failed open
      return 1;
    }
    // The stream info can succeed on partial data, so a failed read is checked for separately.
    if (avformat_find_stream_info(fmt, nullptr) < 0 || read_failed) return 1;

    video_index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audio_index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video_index >= 0) video_decoder = OpenDecoder(video_index);
    // A stream without a decoder is treated as absent, and the movie plays with the other one.
    if (!video_decoder) video_index = -1;
    if (audio_index >= 0) audio_decoder = OpenDecoder(audio_index);
    if (!audio_decoder) audio_index = -1;
    if (!video_decoder && !audio_decoder) return 2;
    has_audio_stream = audio_decoder != nullptr;

    if (video_decoder) {
      width = video_decoder->width;
      height = video_decoder->height;
      // At the limit a BGRA picture takes 8192 * 4 * 8192 = 268435456 bytes, which still fits the
      // int arithmetic of pitches and sizes.
      if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return 2;
      AVStream* st = fmt->streams[video_index];
      AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
      // The rate is turned over into seconds per frame: 30000/1001 becomes about 0.0334.
      if (rate.num > 0 && rate.den > 0) frame_duration = av_q2d(av_inv_q(rate));
      // Rewind passes false, since the sink has already been told the size.
      if (tell_sink && sink && sink->SetMediaType(width, height) != 0) return 3;
    }
    // FFmpeg counts in microseconds, so 5000000 gives 5000 ms. An unknown duration is negative
    // there and becomes 0.
    duration_ms = fmt->duration > 0 ? fmt->duration / (AV_TIME_BASE / 1000) : 0;

    if (audio_decoder && audio_device) OpenAudioOutput();
    if (!buffer && audio_decoder) avcodec_free_context(&audio_decoder);  // no output: the sound is not decoded
    if (!audio_decoder) audio_index = -1;
    return 0;
  }

  // Makes the resampler and the mixer buffer. It reports no error: `buffer` left null tells
  // OpenMedia to play the movie without sound.
  void OpenAudioOutput() {
    AudioFormat device = audio_device->OutputFormat();
    out_format.Rate = device.Rate >= 8000 && device.Rate <= 192000 ? device.Rate : 44100;
    // A device with more than two channels gets stereo.
    out_format.Channels = device.Channels == 1 ? 1 : 2;
    out_format.Bits = 16;
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, static_cast<int>(out_format.Channels));
    AVChannelLayout in_layout;
    if (audio_decoder->ch_layout.nb_channels > 0) {
      av_channel_layout_copy(&in_layout, &audio_decoder->ch_layout);
    } else {
      av_channel_layout_default(&in_layout, 2);
    }
    int r = swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_S16, static_cast<int>(out_format.Rate), &in_layout,
                                audio_decoder->sample_fmt, audio_decoder->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (r < 0 || !swr || swr_init(swr) < 0) {
      swr_free(&swr);
      return;
    }
    AudioBufferDesc desc;
    desc.Format = out_format;
    // Rounded down to whole sample frames, so the end of the ring never splits one. At 44100 bytes
    // a second and 4-byte frames, half a second is 22050 bytes and becomes 22048.
    desc.Bytes = static_cast<uint32_t>(out_format.BytesPerSecond() * kAudioBufferSeconds) / out_format.BlockAlign() *
                 out_format.BlockAlign();
    desc.Flags = kAudioBufferVolume | kAudioBufferGlobalFocus;
    buffer = audio_device->CreateBuffer(desc);
    if (!buffer) {
      swr_free(&swr);
      return;
    }
    // Applies a volume that was set before this buffer existed, for instance before a rewind.
    buffer->SetVolume(volume.load());
  }

  // Frees whatever OpenMedia made and copes with media that was opened halfway. The threads must
  // have been joined. The picture size is left alone, since Rewind compares it.
  void CloseMedia() {
    if (buffer) buffer->Stop();
    buffer.reset();
    swr_free(&swr);
    sws_freeContext(sws);
    sws = nullptr;
    avcodec_free_context(&video_decoder);
    avcodec_free_context(&audio_decoder);
    // The input goes before the I/O context that it reads through.
    if (fmt) avformat_close_input(&fmt);
    if (avio) {
      // Freeing the context does not free its buffer, so the buffer goes first.
      av_freep(&avio->buffer);
      avio_context_free(&avio);
    }
    video_index = audio_index = -1;
  }

  // --- clock ---
  double Clock() {
    std::lock_guard<std::mutex> lock(clock_mutex);
    // Time stands at 0 until Run, so frames after the first wait for it.
    if (!running) return 0;
    const auto now = SteadyClock::now();
    // With sound, the play cursor sets the time and the picture follows it. For example, a first
    // sound at 0.1 s and 88200 bytes played at 176400 a second give 0.6 s.
    if (buffer) {
      if (audio_done_clock) return audio_end_clock + std::chrono::duration<double>(now - audio_done_at).count();
      return audio_first_time +
             static_cast<double>(played_bytes.load()) / static_cast<double>(out_format.BytesPerSecond());
    }
    return std::chrono::duration<double>(now - run_start).count();
  }

  bool IsRunning() {
    std::lock_guard<std::mutex> lock(clock_mutex);
    return running;
  }

  // Can return early, so callers loop and test their condition again. The time limit also bounds
  // the delay when a notice is missed.
  void Wait(std::chrono::milliseconds ms) {
    std::unique_lock<std::mutex> lock(wake_mutex);
    wake_cv.wait_for(lock, ms);
  }

  void WakeAll() {
    { std::lock_guard<std::mutex> lock(wake_mutex); }
    // Reaches threads in Wait, while the two calls below reach those waiting for a packet.
    wake_cv.notify_all();
    video_queue.Wake();
    audio_queue.Wake();
  }

  // --- events ---
  void Post(MovieEvent event) {
    std::lock_guard<std::mutex> lock(event_mutex);
    // The first ending wins: a run posts either Complete or ErrorAbort, and once. StopThreads
    // opens the way for the next run.
    if (finished) return;
    finished = true;
    events.push_back(event);
  }

  void PostError(const char16_t* what) {
    Log(u"MoviePlayer >> %s", what);
    // The error is posted before the threads are told to quit, so a Complete from another thread
    // can no longer follow it.
    Post(MovieEvent::ErrorAbort);
    quit = true;
    WakeAll();
  }

  // Both decoding threads call this when they finish, and the later one finds both parts done. A
  // part without a decoder counts as done. A stop in progress is not a completion.
  void MaybeComplete() {
    const bool video = !video_decoder || video_done.load();
    const bool audio = !audio_decoder || audio_done.load();
    if (video && audio && !quit.load()) Post(MovieEvent::Complete);
  }

  // --- demux ---
  bool QueuesFull() {
    const size_t vb = video_decoder ? video_queue.Bytes() : 0;
    const size_t ab = audio_decoder ? audio_queue.Bytes() : 0;
    // Tested first and over the sum of both queues, so it holds whatever the packet counts are.
    if (vb + ab >= kQueueMaxBytes) return true;
    const bool v = !video_decoder || video_queue.Count() >= kQueueEnoughPackets;
    const bool a = !audio_decoder || audio_queue.Count() >= kQueueEnoughPackets;
    // With 64 video packets and no audio packets the answer is no, and reading goes on until the
    // audio queue fills as well.
    return v && a;
  }

  // Reads packets and sorts them into the two queues until the movie ends, a read fails or the
  // player quits.
  void DemuxLoop() {
    AVPacket* packet = av_packet_alloc();
    while (packet && !quit) {
      if (QueuesFull()) {
        Wait(kPoll);
        continue;
      }
      if (av_read_frame(fmt, packet) < 0) {
        if (read_failed) PostError(u"ムービーの読み込みに失敗");
        break;  // the end, or a rest that cannot be read: the movie ends there
      }
      // A packet the file ended in the middle of (the demuxer marks it).
      if (packet->flags & AV_PKT_FLAG_CORRUPT) cut = true;
      // Packets of other streams, such as subtitles or a second sound track, match neither index
      // and are dropped.
      PacketQueue* queue = packet->stream_index == video_index   ? &video_queue
                           : packet->stream_index == audio_index ? &audio_queue
                                                                 : nullptr;
      if (queue) {
        AVPacket* owned = av_packet_alloc();
        if (!owned) break;
        // Moves the data into a packet for the queue and leaves the loop's own packet blank for
        // the next read.
        av_packet_move_ref(owned, packet);
        queue->Push(owned);
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Set on every way out of the loop, so the decoders can play what is queued and then finish.
    video_queue.SetEnd();
    audio_queue.SetEnd();
  }

  // --- video ---
  void ConvertAndRender(AVFrame* frame, std::vector<uint8_t>& top_down, std::vector<uint8_t>& bottom_up) {
    const int pitch = width * 4;
    // The scaler is reused while the frame's size and format stay the same. A frame that changes
    // size in mid-stream is still scaled to the size the sink was told.
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                               height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return;
    // The buffers come from VideoLoop and keep their size, so memory is allocated for the first
    // frame and then reused.
    top_down.resize(static_cast<size_t>(pitch) * static_cast<size_t>(height));
    bottom_up.resize(top_down.size());
    uint8_t* dst[4] = {top_down.data(), nullptr, nullptr, nullptr};
    int dst_stride[4] = {pitch, 0, 0, 0};
    if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride) <= 0) return;
    // The sink gets the bottom row first: with height 480, row 0 goes to row 479.
    for (int y = 0; y < height; ++y)
      std::memcpy(bottom_up.data() + static_cast<size_t>(height - 1 - y) * pitch,
                  top_down.data() + static_cast<size_t>(y) * pitch, static_cast<size_t>(pitch));
    // The next frame overwrites this memory, so the pixels hold just for the duration of the call.
    if (sink) sink->RenderSample(bottom_up.data(), pitch);
    shown++;
    first_shown = true;
  }

  // Holds a decoded frame until the clock reaches it; a frame already two frames late is dropped.
  void Present(AVFrame* frame, double& last_time, std::vector<uint8_t>& a, std::vector<uint8_t>& b) {
    AVStream* st = fmt->streams[video_index];
    // A frame without a timestamp follows its predecessor by one frame's time. VideoLoop starts
    // one frame below zero, so such a first frame falls on 0.
    double t = last_time + frame_duration;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
      int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
      // Times count from the stream's own start: timestamp 93600 with start 90000 in units of
      // 1/90000 gives 0.04 s.
      t = static_cast<double>(frame->best_effort_timestamp - start) * av_q2d(st->time_base);
    }
    last_time = t;
    if (!first_frame_this_open) {
      // The first frame goes out at once, even before the clock runs.
      first_frame_this_open = true;
      ConvertAndRender(frame, a, b);
      while (!quit && !IsRunning()) Wait(kPoll);
      return;
    }
    for (;;) {
      if (quit) return;
      const double now = Clock();
      if (t <= now) {
        // At 0.04 s a frame, one due at 1.00 is still shown when the clock says 1.05 but dropped
        // at 1.09. Dropping lets the picture catch up.
        if (now - t > 2 * frame_duration) return;  // late: dropped
        break;
      }
      const double left = t - now;
      // With 4.5 ms left the wait is 5 ms; the added one keeps a short rest from becoming a wait
      // of 0. Longer rests go in steps, since the sound clock has to be read again.
      Wait(left < 0.01 ? std::chrono::milliseconds(static_cast<int>(left * 1000) + 1) : kPoll);
    }
    ConvertAndRender(frame, a, b);
  }

  // Decodes one packet at a time and presents its frames. Present blocks until a frame is due, so
  // the decoder stays just ahead of the clock and the packets wait in the queue.
  void VideoLoop() {
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> top_down, bottom_up;
    double last_time = -frame_duration;
    int invalid = 0;
    bool flushed = false;
    bool drained = false;
    while (frame && !quit && !drained) {
      AVPacket* packet = nullptr;
      auto got = video_queue.Pop(kPoll, quit, &packet);
      if (got == PacketQueue::Result::Empty) continue;
      // The packet is null here, and sending null makes the decoder give out the frames it still
      // holds.
      if (got == PacketQueue::Result::End) flushed = true;
      wake_cv.notify_all();  // room in the queue for the demux thread
      int r = avcodec_send_packet(video_decoder, packet);
      av_packet_free(&packet);
      if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
        // Sixteen damaged packets in a row are skipped and the seventeenth ends the movie. A
        // packet that the decoder accepts starts the count again.
        if (r == AVERROR_INVALIDDATA && ++invalid <= kMaxInvalidPackets) continue;
        PostError(u"ムービーのデコードに失敗");
        break;
      }
      if (r >= 0) invalid = 0;
      // One packet can yield no frame or several, so the decoder is emptied before the next packet
      // goes in.
      for (;;) {
        r = avcodec_receive_frame(video_decoder, frame);
        if (r == AVERROR(EAGAIN)) break;
        if (r == AVERROR_EOF) {
          drained = true;
          break;
        }
        if (r < 0) {
          PostError(u"ムービーのデコードに失敗");
          drained = true;
          break;
        }
        decoded++;
        Present(frame, last_time, top_down, bottom_up);
        av_frame_unref(frame);
        if (quit) break;
      }
      // After the end mark one pass is enough, because the loop above has emptied the decoder.
      if (flushed) drained = true;
    }
    av_frame_free(&frame);
    // When the player is stopping, the video is not marked as done and no completion is posted.
    if (!quit) {
      video_done = true;
      MaybeComplete();
    }
  }

  // --- audio ---
  uint32_t WriteRing(int64_t& written, const uint8_t* data, uint32_t bytes) {
    const uint32_t size = buffer->Size();
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // A write across the end of the ring comes back in two pieces: 400 bytes at offset 88000 of
    // 88200 become 200 and 200. On failure 0 tells the caller that nothing was written.
    if (bytes == 0 || buffer->Lock(static_cast<uint32_t>(written % size), bytes, &p1, &n1, &p2, &n2) != 0) return 0;
    // Null data writes silence.
    if (data) {
      std::memcpy(p1, data, n1);
      if (p2) std::memcpy(p2, data + n1, n2);
    } else {
      std::memset(p1, 0, n1);
      if (p2) std::memset(p2, 0, n2);
    }
    buffer->Unlock();
    // `written` counts silence too, since it takes up playing time like sound.
    written += n1 + n2;
    return n1 + n2;
  }

  // Decodes one packet (null: the end) into `pending`; false on a fatal error.
  bool DecodeAudio(AVPacket* packet, AVFrame* frame, std::vector<uint8_t>& pending, int& invalid, bool& drained) {
    int r = avcodec_send_packet(audio_decoder, packet);
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
      // The damaged packet is skipped and the sound goes on with the next one.
      if (r == AVERROR_INVALIDDATA && ++invalid <= kMaxInvalidPackets) return true;
      return false;
    }
    if (r >= 0) invalid = 0;
    const uint32_t block = out_format.BlockAlign();
    for (;;) {
      r = avcodec_receive_frame(audio_decoder, frame);
      if (r == AVERROR(EAGAIN)) break;
      if (r == AVERROR_EOF) {
        drained = true;
        break;
      }
      if (r < 0) return false;
      if (audio_written.load() == 0 && pending.empty() && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        AVStream* st = fmt->streams[audio_index];
        int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        std::lock_guard<std::mutex> lock(clock_mutex);
        audio_first_time = static_cast<double>(frame->best_effort_timestamp - start) * av_q2d(st->time_base);
        if (audio_first_time < 0) audio_first_time = 0;
      }
      // This is an upper bound. `pending` grows by that much and is cut back to what the resampler
      // really produced.
      const int out_samples = swr_get_out_samples(swr, frame->nb_samples);
      if (out_samples > 0) {
        const size_t old = pending.size();
        pending.resize(old + static_cast<size_t>(out_samples) * block);
        uint8_t* out = pending.data() + old;
        int n = swr_convert(swr, &out, out_samples, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
        pending.resize(old + static_cast<size_t>(n > 0 ? n : 0) * block);
      }
      av_frame_unref(frame);
    }
    if (drained) {
      // What the resampler still holds.
      const int out_samples = swr_get_out_samples(swr, 0);
      if (out_samples > 0) {
        const size_t old = pending.size();
        pending.resize(old + static_cast<size_t>(out_samples) * block);
        uint8_t* out = pending.data() + old;
        int n = swr_convert(swr, &out, out_samples, nullptr, 0);
        pending.resize(old + static_cast<size_t>(n > 0 ? n : 0) * block);
      }
    }
    return true;
  }

  // Keeps the ring filled ahead of the play cursor. `written` and `played` are running totals that
  // never wrap, so their difference is the sound not yet heard and `written` modulo the size is
  // the place to write.
  void AudioLoop() {
    AVFrame* frame = av_frame_alloc();
    const uint32_t size = buffer->Size();
    const uint32_t block = out_format.BlockAlign();
    const auto min_ahead =
        static_cast<int64_t>(out_format.BytesPerSecond() * kAudioMinAhead) / block * static_cast<int64_t>(block);
    std::vector<uint8_t> pending;
    size_t pending_offset = 0;
    int64_t written = 0;
    int64_t real_end = -1;  // bytes of sound written when the decoder ran dry
    uint32_t last_cursor = 0;
    bool playing = false;
    bool drained = false;
    int invalid = 0;
    while (frame && !quit) {
      // The cursor starts once there is sound to play, so the clock does not run ahead of it.
      if (!playing && IsRunning() && (written > 0 || drained)) {
        // Writing began at offset 0 and `last_cursor` is 0, so the cursor has to start there as
        // well.
        buffer->SetCurrentPosition(0);
        buffer->Play(true);
        playing = true;
      }
      if (playing) {
        const uint32_t cursor = buffer->GetCurrentPosition();
        // The added size handles the wrap: from 900 to 50 in a ring of 1000 is 150 bytes. The
        // cursor must be read at least once a lap, or a whole lap goes uncounted.
        played_bytes += (static_cast<int64_t>(cursor) - last_cursor + size) % size;
        last_cursor = cursor;
      }
      const int64_t played = played_bytes.load();
      // Measured against the end of the real sound, so the silence written behind it does not
      // delay the ending.
      if (real_end >= 0 && played >= real_end) {
        buffer->Stop();
        {
          // The clock is handed to steady time in one step under the lock, so Clock cannot see a
          // half-made change.
          std::lock_guard<std::mutex> lock(clock_mutex);
          audio_end_clock = audio_first_time + static_cast<double>(real_end) / out_format.BytesPerSecond();
          audio_done_at = SteadyClock::now();
          audio_done_clock = true;
        }
        audio_done = true;
        MaybeComplete();
        break;
      }
      // Fill what the cursor has freed (one block kept apart so a full ring is not an empty one).
      int64_t room = static_cast<int64_t>(size) - (written - played) - block;
      bool starving = false;
      // With a ring of 88200, 100000 written, 40000 played and a block of 4, there is room for
      // 28196 bytes.
      while (room >= block && !quit) {
        if (pending_offset < pending.size()) {
          auto n = static_cast<uint32_t>(std::min<int64_t>(room, static_cast<int64_t>(pending.size() - pending_offset)));
          // Whole sample frames only, so the channels stay aligned.
          n -= n % block;
          if (n == 0) break;
          uint32_t w = WriteRing(written, pending.data() + pending_offset, n);
          if (w == 0) break;
          pending_offset += w;
          audio_written += w / block;
          room -= w;
          // New packets are decoded once all of `pending` is in the ring, which keeps it small.
          if (pending_offset >= pending.size()) {
            pending.clear();
            pending_offset = 0;
          }
          continue;
        }
        if (drained) {
          // Fixed before the silence below moves `written` on, and not touched on later passes.
          if (real_end < 0) real_end = written;
          // Silence after the end, so the looping ring does not play old sound again.
          WriteRing(written, nullptr, static_cast<uint32_t>(room - room % block));
          break;
        }
        AVPacket* packet = nullptr;
        // No waiting here: this thread has to keep following the cursor even when no packet is
        // ready.
        auto got = audio_queue.Pop(std::chrono::milliseconds(0), quit, &packet);
        if (got == PacketQueue::Result::Empty) {
          starving = true;
          break;
        }
        wake_cv.notify_all();
        const bool ok = DecodeAudio(packet, frame, pending, invalid, drained);
        av_packet_free(&packet);
        if (!ok) {
          PostError(u"ムービーのデコードに失敗");
          break;
        }
        // The decoder has been flushed by the null packet, so no more sound will come.
        if (got == PacketQueue::Result::End) drained = true;
      }
      // Before playing starts nothing is heard, so an empty queue needs no filler. With 10584
      // bytes wanted ahead and 4000 there, 6584 bytes of silence are added.
      if (starving && playing && written - played < min_ahead) {
        // The decoder is behind: silence rather than the ring's old sound.
        WriteRing(written, nullptr, static_cast<uint32_t>(min_ahead - (written - played)));
      }
      Wait(kPoll);
    }
    av_frame_free(&frame);
  }

  // Does nothing when the threads already run, so Pause and Run can both call it in either order.
  void StartThreads() {
    if (threads_started) return;
    threads_started = true;
    quit = false;
    demux_thread = std::thread([this] { DemuxLoop(); });
    if (video_decoder) video_thread = std::thread([this] { VideoLoop(); });
    if (audio_decoder) audio_thread = std::thread([this] { AudioLoop(); });
  }

  // Joins the threads and resets the state of the run; it also works when none were started. It
  // must not be called from the sink's RenderSample, because the video thread cannot join itself.
  void StopThreads() {
    quit = true;
    WakeAll();
    if (demux_thread.joinable()) demux_thread.join();
    if (video_thread.joinable()) video_thread.join();
    if (audio_thread.joinable()) audio_thread.join();
    threads_started = false;
    // Cleared after the joins; earlier, a thread could miss it and go on.
    quit = false;
    video_queue.Clear();
    audio_queue.Clear();
    {
      std::lock_guard<std::mutex> lock(clock_mutex);
      running = false;
      audio_done_clock = false;
      audio_first_time = 0;
    }
    played_bytes = 0;
    video_done = false;
    audio_done = false;
    first_frame_this_open = false;
    std::lock_guard<std::mutex> lock(event_mutex);
    finished = false;
  }

  void StartRunning() {
    {
      std::lock_guard<std::mutex> lock(clock_mutex);
      // A second call keeps the start time, so running again does not set the clock back.
      if (!running) {
        running = true;
        run_start = SteadyClock::now();
      }
    }
    WakeAll();
  }
};

MoviePlayer::MoviePlayer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as the unique_ptr needs; Impl's own destructor stops the
// threads.
MoviePlayer::~MoviePlayer() = default;

// Ends any earlier movie and opens this one without starting it. Returns 1 for no stream or no
// libraries, otherwise OpenMedia's result. `stream` and `sink` are kept as plain pointers, so they
// must stay valid until Stop or destruction.
int32_t MoviePlayer::Open(IMovieStream* stream, MovieContainer container, IMovieVideoSink* sink,
                          std::shared_ptr<IAudioDevice> audio) {
  Stop();
  if (!stream) return 1;
  // Without the libraries no container can be read (the cause is logged once).
  if (!LoadLibraries()) return 1;
  Impl& p = *impl_;
  p.stream = stream;
  p.sink = sink;
  p.audio_device = std::move(audio);
  p.container = container;
  p.decoded = 0;
  p.shown = 0;
  p.audio_written = 0;
  p.first_shown = false;
  {
    std::lock_guard<std::mutex> lock(p.event_mutex);
    p.events.clear();
  }
  const int32_t result = p.OpenMedia(true);
  // Closing leaves `fmt` null, so IsOpen says no and Run refuses.
  if (result != 0) p.CloseMedia();
  return result;
}

// Starts the threads without starting the clock: the queues fill and the first frame is shown. On
// a movie that already runs it changes nothing.
int32_t MoviePlayer::Pause() {
  if (!impl_->fmt) return 1;
  impl_->StartThreads();
  return 0;
}

// After Pause this just starts the clock. Without it the clock is started before the threads, so
// the video thread need not wait after the first frame.
int32_t MoviePlayer::Run() {
  if (!impl_->fmt) return 1;
  impl_->StartRunning();
  impl_->StartThreads();
  return 0;
}

// Opens the stream again from its beginning instead of seeking, then runs it. The sink is not told
// the size again, so a different size counts as a failure and leaves the movie closed.
int32_t MoviePlayer::Rewind() {
  Impl& p = *impl_;
  if (!p.fmt) return 1;
  p.StopThreads();
  p.CloseMedia();
  {
    std::lock_guard<std::mutex> lock(p.event_mutex);
    p.events.clear();
  }
  // Copied first because OpenMedia overwrites both.
  const int32_t width = p.width, height = p.height;
  if (p.OpenMedia(false) != 0 || p.width != width || p.height != height) {
    p.CloseMedia();
    return 1;
  }
  return Run();
}

void MoviePlayer::Stop() {
  impl_->StopThreads();
  impl_->CloseMedia();
}

// Takes the oldest event; with a null pointer the event is still removed.
bool MoviePlayer::GetEvent(MovieEvent* event) {
  std::lock_guard<std::mutex> lock(impl_->event_mutex);
  if (impl_->events.empty()) return false;
  if (event) *event = impl_->events.front();
  impl_->events.pop_front();
  return true;
}

// Returns 2 when the movie has no sound and 3 when the value is out of range. The value is kept
// even without a buffer, and OpenAudioOutput applies it to the next one.
int32_t MoviePlayer::SetVolume(int32_t millibels) {
  if (!impl_->has_audio_stream) return 2;
  if (millibels < kAudioVolumeMin || millibels > kAudioVolumeMax) return 3;
  impl_->volume = millibels;
  if (impl_->buffer) impl_->buffer->SetVolume(millibels);
  return 0;
}

bool MoviePlayer::IsOpen() const { return impl_->fmt != nullptr; }
bool MoviePlayer::HasVideo() const { return impl_->video_decoder != nullptr; }
bool MoviePlayer::HasAudio() const { return impl_->has_audio_stream; }
int32_t MoviePlayer::Width() const { return impl_->width; }
int32_t MoviePlayer::Height() const { return impl_->height; }
int64_t MoviePlayer::DurationMs() const { return impl_->duration_ms; }
int64_t MoviePlayer::FramesDecoded() const { return impl_->decoded.load(); }
int64_t MoviePlayer::FramesShown() const { return impl_->shown.load(); }
int64_t MoviePlayer::AudioFramesWritten() const { return impl_->audio_written.load(); }
bool MoviePlayer::FirstFrameShown() const { return impl_->first_shown.load(); }
// A movie without a picture counts as cued, and so does one whose video ended without showing a
// frame, so a caller waiting for this does not wait forever.
bool MoviePlayer::Cued() const {
  return !impl_->video_decoder || impl_->first_shown.load() || impl_->video_done.load();
}
bool MoviePlayer::EndedAtACut() const { return impl_->cut.load(); }

// Compares exactly, so the extension must be in lower case and without its dot. An unknown one
// returns false and leaves `out` as it was.
bool MovieContainerForExtension(const std::u16string& extension, MovieContainer* out) {
  static const struct {
    const char16_t* ext;
    MovieContainer container;
  } kTable[] = {
      {u"mpg", MovieContainer::MpegSystem}, {u"mpa", MovieContainer::MpegAudio}, {u"mpv", MovieContainer::MpegVideo},
      {u"dat", MovieContainer::VideoCd},    {u"avi", MovieContainer::Avi},       {u"mov", MovieContainer::QuickTime},
      {u"wav", MovieContainer::Wave},
  };
  for (const auto& e : kTable) {
    if (extension == e.ext) {
      if (out) *out = e.container;
      return true;
    }
  }
  return false;
}

}  // namespace velmora
