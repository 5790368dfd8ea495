// The movie player on generated MPEG-1 movies: frames and their colours, the row order, the
// sound in the mixer as the clock, the end event, and broken, truncated and failing streams.
#include "platform/movie_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_virtual.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// These tests play small movies from memory through the player and watch three ends: the byte
// stream it reads, the sink it draws to, and, in one test, a virtual audio device. Open reads the
// stream and gives the sink its picture size; Run or Pause then starts playback in the background,
// and the test polls for a single closing event. Because playback runs beside the test, what both
// touch is atomic or behind a mutex, and waits have a time limit.
std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(VELMORA_MOVIE_FIXTURES) + "/" + name, std::ios::binary);
  // A file that cannot be opened gives an empty vector, which then shows up as a failed Open in
  // the test.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A byte stream over memory that counts its lock depth and can fail its reads on demand.
class MemoryStream : public IMovieStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  int32_t SetPointer(int64_t position) override {
    // A position equal to the size is valid and means the end of the data; a refused position
    // leaves the old one in place.
    if (position < 0 || position > static_cast<int64_t>(data_.size())) return 1;
    position_ = position;
    return 0;
  }
  // A read past the end is cut short and still succeeds: with 100 bytes and the position at 90,
  // asking for 32 gives 10, and the next read gives 0. A forced failure returns before the
  // position or the count is touched.
  int32_t Read(uint8_t* buffer, int32_t bytes, bool, int32_t* read) override {
    EXPECT_GT(depth_.load(), 0) << "read outside the lock";
    if (fail_.load()) return 1;
    const int64_t left = static_cast<int64_t>(data_.size()) - position_;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(bytes, left));
    if (n > 0) std::copy_n(data_.data() + position_, n, buffer);
    position_ += n;
    *read = n;
    return 0;
  }
  int64_t Size(int64_t* available) override {
    *available = static_cast<int64_t>(data_.size());
    return *available;
  }
  int32_t Alignment() override { return 1; }
  // Locking only counts and blocks nobody; the depth lets Read notice a missing lock and lets
  // tests check that every lock was released.
  void Lock() override { ++depth_; }
  void Unlock() override { --depth_; }

  // Atomic because a test sets it while the player is reading.
  std::atomic<bool> fail_{false};
  std::atomic<int> depth_{0};

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

// Records the colour of the top and bottom rows of every frame (in picture order).
class RecordingSink : public IMovieVideoSink {
 public:
  struct Frame {
    uint32_t top;
    uint32_t bottom;
  };
  // The size kept here is what RenderSample uses to find its rows, so it has to arrive before the
  // first frame. A nonzero result refuses the format.
  int32_t SetMediaType(int32_t width, int32_t height) override {
    width_ = width;
    height_ = height;
    return refuse_ ? 1 : 0;
  }
  void RenderSample(const uint8_t* pixels, int32_t pitch) override {
    auto at = [&](int row) {
      // Takes the pixel in the middle column, four bytes each: for a width of 160 that is byte 320
      // of the row.
      const uint8_t* p = pixels + static_cast<size_t>(row) * pitch + static_cast<size_t>(width_ / 2) * 4;
      // Bytes lie in memory as blue, green, red, alpha; 00 00 FF FF becomes 0xFFFF0000, an opaque
      // red.
      return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    };
    std::lock_guard<std::mutex> lock(mutex_);
    // Rows come bottom-up: the last row in memory is the top of the picture.
    frames_.push_back({at(height_ - 1), at(0)});
  }
  std::vector<Frame> Frames() {
    // Returns a copy made under the lock, so the caller can inspect it while playback goes on
    // adding frames.
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool refuse_ = false;

 private:
  std::mutex mutex_;
  std::vector<Frame> frames_;
};

// Compares red, green and blue separately and ignores alpha. The tolerance absorbs the small
// shifts of lossy video: 0xFFF50408 still counts as 0xFFFF0000.
bool Near(uint32_t a, uint32_t b, int tolerance = 16) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// The colours in the order shown, runs of the same colour counted once.
std::vector<uint32_t> ColourRuns(const std::vector<RecordingSink::Frame>& frames) {
  // Each frame is compared with the colour that opened the current run. Red, red, green, red gives
  // three runs, and a skipped frame changes nothing as long as its run keeps one other.
  std::vector<uint32_t> runs;
  for (const auto& f : frames)
    if (runs.empty() || !Near(runs.back(), f.top)) runs.push_back(f.top);
  return runs;
}

// The bound of every wait for a movie's event: only a hang misses it, however busy the machine.
constexpr auto kHang = 60s;

// Takes the event out of the player, so a second call waits for the next one. None means the limit
// passed.
MovieEvent WaitEvent(MoviePlayer& player, std::chrono::milliseconds limit = kHang) {
  const auto end = std::chrono::steady_clock::now() + limit;
  MovieEvent e = MovieEvent::None;
  while (std::chrono::steady_clock::now() < end) {
    if (player.GetEvent(&e)) return e;
    std::this_thread::sleep_for(5ms);
  }
  return MovieEvent::None;
}

TEST(MoviePlayerTest, DecodesEveryFrameInOrderAtItsOwnPace) {
  // The stream and the sink are declared before the player, so they are destroyed after it and
  // outlast any playback that still uses them.
  MemoryStream stream(ReadFixture("rgb.mpg"));
  RecordingSink sink;
  MoviePlayer player;
  ASSERT_EQ(player.Open(&stream, MovieContainer::MpegSystem, &sink, nullptr), 0);
  EXPECT_TRUE(player.HasVideo());
  EXPECT_TRUE(player.HasAudio());
  EXPECT_EQ(sink.width_, 160);
  EXPECT_EQ(sink.height_, 120);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(player.Run(), 0);
  EXPECT_EQ(WaitEvent(player), MovieEvent::Complete);
  EXPECT_FALSE(player.EndedAtACut()) << "a whole movie ends at its end";
  const auto took = std::chrono::steady_clock::now() - start;
  // 30 frames at 25 per second: 1.2 s on the system clock (no sound device), never faster; a busy
  // machine may make it slower.
  EXPECT_GE(took, 1000ms);
  EXPECT_EQ(player.FramesDecoded(), 30);
  const auto frames = sink.Frames();
  // All 30 frames must be decoded, but fewer may be shown, which leaves room for a machine that
  // falls behind.
  EXPECT_GE(frames.size(), 20u);
  const std::vector<uint32_t> expected{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  const auto runs = ColourRuns(frames);
  // Stops the test on a wrong count, since the loop below indexes both vectors together.
  ASSERT_EQ(runs.size(), expected.size());
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_TRUE(Near(runs[i], expected[i])) << std::hex << runs[i];
  EXPECT_EQ(stream.depth_.load(), 0);
}

TEST(MoviePlayerTest, PauseShowsTheFirstFrameBottomRowFirstAndHoldsTheClock) {
  MemoryStream stream(ReadFixture("split.mpg"));
  RecordingSink sink;
  MoviePlayer player;
  ASSERT_EQ(player.Open(&stream, MovieContainer::MpegSystem, &sink, nullptr), 0);
  EXPECT_FALSE(player.HasAudio());
  EXPECT_EQ(player.SetVolume(-100), 2);  // no sound to set
  ASSERT_EQ(player.Pause(), 0);
  // 12000 waits of 5 ms give the same minute as kHang.
  for (int i = 0; i < 12000 && !player.FirstFrameShown(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(player.FirstFrameShown());
  std::this_thread::sleep_for(300ms);  // longer than the movie's five frames
  auto frames = sink.Frames();
  ASSERT_EQ(frames.size(), 1u) << "the clock ran while paused";
  // The picture is yellow above and blue below, so a flipped row order swaps the two and fails; a
  // picture of one colour could not show it.
  EXPECT_TRUE(Near(frames[0].top, 0xFFFFFF00u)) << std::hex << frames[0].top;
  EXPECT_TRUE(Near(frames[0].bottom, 0xFF0000FFu)) << std::hex << frames[0].bottom;
  // Near ignores alpha, so it is checked here.
  EXPECT_EQ(frames[0].top >> 24, 0xFFu);
  player.Run();
  EXPECT_EQ(WaitEvent(player), MovieEvent::Complete);
}

TEST(MoviePlayerTest, SoundGoesToTheMixerAndIsTheClock) {
  auto device = std::make_shared<VirtualAudioDevice>();
  ASSERT_EQ(device->Create(), 0);
  ASSERT_EQ(device->CreatePrimaryBuffer(), 0);
  ASSERT_EQ(device->SetPrimaryFormat(AudioFormat{44100, 2, 16}), 0);
  ASSERT_EQ(device->PlayPrimary(), 0);
  MemoryStream stream(ReadFixture("rgb.mpg"));
  RecordingSink sink;
  MoviePlayer player;
  ASSERT_EQ(player.Open(&stream, MovieContainer::MpegSystem, &sink, device), 0);
  ASSERT_EQ(player.SetVolume(0), 0);
  // Zero is the highest volume accepted; a value above it is refused with 3, unlike the 2 given
  // when there is no sound.
  EXPECT_EQ(player.SetVolume(1), 3);
  ASSERT_EQ(player.Run(), 0);
  // Nobody pulls the output yet: the clock stands after the first frame.
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(sink.Frames().size(), 2u);
  double energy = 0;
  uint64_t pulled = 0;
  MovieEvent event = MovieEvent::None;
  // The event is polled before each pull, so pulling stops once the movie is over. 400 rounds of
  // 10 ms allow at most 4 s of sound.
  for (int i = 0; i < 400 && !player.GetEvent(&event); ++i) {
    auto samples = device->PullS16(441);  // 10 ms
    // This counts frames of two samples each, hence the doubling in the mean below.
    pulled += 441;
    for (int16_t s : samples) energy += static_cast<double>(s) * s;
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(event, MovieEvent::Complete);
  // The tone at 0.3 of full scale was heard, and the end came after the sound had drained.
  EXPECT_GT(std::sqrt(energy / static_cast<double>(pulled * 2)), 3000.0);
  // 44100 * 11 / 10 is 48510 frames, or 1.1 s of sound, a little less than the 1.2 s of picture.
  EXPECT_GE(pulled, 44100u * 11 / 10);
  EXPECT_GT(player.AudioFramesWritten(), 44100 * 11 / 10);
  EXPECT_EQ(ColourRuns(sink.Frames()).size(), 3u);
  player.Stop();
  // Stopping must give the player's sound buffers back to the device, even while the player object
  // still exists.
  EXPECT_EQ(device->LiveBufferCount(), 0u);
}

TEST(MoviePlayerTest, BrokenMoviesFailToOpenAndTruncatedOnesEndEarly) {
  test::LogCapture log;
  const auto good = ReadFixture("rgb.mpg");
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int32_t open;
  };
  std::vector<uint8_t> garbage(20000);
  // A fixed pattern, the same on every run: the product is shifted and its low byte kept, so i = 1
  // gives 989 and stores 221.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7919u >> 3);
  const Case cases[] = {
      {"empty", {}, 1},
      {"garbage", garbage, 1},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 40), 1},
  };
  for (const Case& c : cases) {
    MemoryStream stream(c.data);
    RecordingSink sink;
    MoviePlayer player;
    const int32_t r = player.Open(&stream, MovieContainer::MpegSystem, &sink, nullptr);
    EXPECT_NE(r, 0) << c.name;
    EXPECT_FALSE(player.IsOpen()) << c.name;
    // Running a player whose Open failed returns 1 instead of starting anything.
    EXPECT_EQ(player.Run(), 1) << c.name;
    EXPECT_EQ(stream.depth_.load(), 0) << c.name;
  }
  // The first third plays to its cut and ends like a whole movie.
  const auto medium = ReadFixture("medium.mpg");
  MemoryStream stream(std::vector<uint8_t>(medium.begin(), medium.begin() + static_cast<long>(medium.size() / 3)));
  RecordingSink sink;
  MoviePlayer player;
  ASSERT_EQ(player.Open(&stream, MovieContainer::MpegSystem, &sink, nullptr), 0);
  player.Run();
  EXPECT_EQ(WaitEvent(player), MovieEvent::Complete);
  // The event is the same as for a whole movie, so this flag is the only thing here that tells a
  // cut from a real end.
  EXPECT_TRUE(player.EndedAtACut()) << "the cut is not told";
  EXPECT_GT(player.FramesDecoded(), 0);
  EXPECT_LT(player.FramesDecoded(), 60);
}

TEST(MoviePlayerTest, ARefusedSinkFailsTheOpen) {
  MemoryStream stream(ReadFixture("mute.mpg"));
  RecordingSink sink;
  sink.refuse_ = true;
  MoviePlayer player;
  // The sink is asked during Open, so its refusal is reported there, with its own code 3.
  EXPECT_EQ(player.Open(&stream, MovieContainer::MpegSystem, &sink, nullptr), 3);
}

TEST(MoviePlayerTest, AFailingReadAbortsWithAnErrorAndLeavesTheLock) {
  test::LogCapture log;
  MemoryStream stream(ReadFixture("long.mpg"));
  RecordingSink sink;
  MoviePlayer player;
  ASSERT_EQ(player.Open(&stream, MovieContainer::MpegSystem, &sink, nullptr), 0);
  player.Run();
  // Lets playback get under way first, so that the failure strikes a running movie and not its
  // opening.
  std::this_thread::sleep_for(200ms);
  stream.fail_ = true;
  EXPECT_EQ(WaitEvent(player), MovieEvent::ErrorAbort);
  EXPECT_TRUE(log.Contains(u"MoviePlayer >> ムービーの読み込みに失敗")) << log.Dump();
  // The failed read must still release the lock, or the depth would stay above 0.
  EXPECT_EQ(stream.depth_.load(), 0);
  MovieEvent extra;
  EXPECT_FALSE(player.GetEvent(&extra)) << "one event per run";
  player.Stop();
}

TEST(MoviePlayerTest, RewindPlaysFromTheFirstFrameAgain) {
  MemoryStream stream(ReadFixture("mute.mpg"));
  RecordingSink sink;
  MoviePlayer player;
  ASSERT_EQ(player.Open(&stream, MovieContainer::MpegSystem, &sink, nullptr), 0);
  player.Run();
  ASSERT_EQ(WaitEvent(player), MovieEvent::Complete);
  // Rewind alone starts playback again, without another Run, and the new pass gives its own
  // closing event.
  ASSERT_EQ(player.Rewind(), 0);
  ASSERT_EQ(WaitEvent(player), MovieEvent::Complete);
  const auto runs = ColourRuns(sink.Frames());
  // The sink keeps the frames of both passes: two colours played twice make four runs, and runs 2
  // and 3 belong to the second pass.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_TRUE(Near(runs[2], 0xFFFFFFFFu));
  EXPECT_TRUE(Near(runs[3], 0xFF000000u));
}

TEST(MoviePlayerTest, ExtensionsOfTheMediaTypeTable) {
  const struct {
    const char16_t* ext;
    bool known;
    MovieContainer container;
  } cases[] = {
      {u"mpg", true, MovieContainer::MpegSystem}, {u"mpa", true, MovieContainer::MpegAudio},
      {u"mpv", true, MovieContainer::MpegVideo},  {u"dat", true, MovieContainer::VideoCd},
      {u"avi", true, MovieContainer::Avi},        {u"mov", true, MovieContainer::QuickTime},
      {u"wav", true, MovieContainer::Wave},       {u"mp4", false, MovieContainer::Probe},
      {u"MPG", false, MovieContainer::Probe},     {u"", false, MovieContainer::Probe},
  };
  for (const auto& c : cases) {
    // Set before each call, so an unknown extension has to end as Probe and no result carries over
    // from the case before. The match is case-sensitive: mpg is known and MPG is not.
    MovieContainer got = MovieContainer::Probe;
    EXPECT_EQ(MovieContainerForExtension(c.ext, &got), c.known);
    EXPECT_EQ(got, c.container);
  }
}

}  // namespace
}  // namespace velmora
