// The movie service: a player that reads an MPEG movie from the program's own byte stream, demuxes
// and decodes it on threads of its own, keeps the sound as its clock, hands each video frame to a
// sink when it is due (late frames are dropped), feeds the sound into the mixer as one more
// buffer, and reports the end or a fatal failure through an event queue. Nothing here includes
// FFmpeg; movie_player.cpp holds it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio.h"

namespace velmora {

// The byte stream a movie is read from. The player's reader thread brackets every seek and read
// with Lock and Unlock.
class IMovieStream {
 public:
  virtual ~IMovieStream() = default;
  // 0: the position is set; 1: outside 0 .. size.
  virtual int32_t SetPointer(int64_t position) = 0;
  // 0 with *read bytes from the position (0 at the end); nonzero: the read failed.
  virtual int32_t Read(uint8_t* buffer, int32_t bytes, bool aligned, int32_t* read) = 0;
  // The size; the whole stream is available.
  virtual int64_t Size(int64_t* available) = 0;
  virtual int32_t Alignment() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

// Where decoded video goes. Frames are RGB32: bytes blue, green, red, 255 per pixel, rows of
// width x 4 bytes, the bottom row first (the row order of the video-info format).
class IMovieVideoSink {
 public:
  virtual ~IMovieVideoSink() = default;
  // The frame size, once, before any frame. Nonzero refuses the movie.
  virtual int32_t SetMediaType(int32_t width, int32_t height) = 0;
  // One due frame, on the player's video thread.
  virtual void RenderSample(const uint8_t* pixels, int32_t pitch) = 0;
};

enum class MovieEvent : int32_t {
  None = 0,
  Complete = 1,    // the last frame was shown and the sound has drained
  UserAbort = 2,
  ErrorAbort = 3,  // a fatal read or decode error stopped the movie
};

// Container hints by the media subtypes of the movie files.
enum class MovieContainer : int32_t { Probe = 0, MpegSystem, MpegAudio, MpegVideo, VideoCd, Avi, QuickTime, Wave };

class MoviePlayer {
 public:
  MoviePlayer();
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // Reads the stream's headers and finds its video and sound (the sink hears the frame size).
  // 0 ready (paused before the first frame); 1 the container cannot be read; 2 nothing in it can
  // be decoded; 3 the sink refused the video; 4 no memory. `audio` may be null: no sound, and the
  // clock is the system's. The stream and sink must outlive the player's use of them (Stop).
  int32_t Open(IMovieStream* stream, MovieContainer container, IMovieVideoSink* sink,
               std::shared_ptr<IAudioDevice> audio);
  // Starts decoding with the clock standing: the first frame reaches the sink. 0, or 1 not open.
  int32_t Pause();
  // The clock runs. 0, or 1 not open.
  int32_t Run();
  // Back to the start, playing as before (a looping movie). 0, or 1 not open or reopening failed.
  int32_t Rewind();
  // Joins the threads and closes everything; nothing when closed.
  void Stop();

  // The next event without waiting; false when there is none.
  bool GetEvent(MovieEvent* event);
  // Millibels -10,000 .. 0 for the movie's sound. 0 set; 2 the movie has no sound; 3 out of range.
  int32_t SetVolume(int32_t millibels);

  bool IsOpen() const;
  bool HasVideo() const;
  bool HasAudio() const;
  int32_t Width() const;
  int32_t Height() const;
  // Length in milliseconds as the container reports it (0 unknown).
  int64_t DurationMs() const;
  // Counts since Open: frames decoded, frames handed to the sink, audio frames written to the mixer.
  int64_t FramesDecoded() const;
  int64_t FramesShown() const;
  int64_t AudioFramesWritten() const;
  // The first frame has reached the sink.
  bool FirstFrameShown() const;
  // Ready to run with a picture to start on: the first frame has reached the sink, or there will
  // be none (no video, or the video ended without a frame).
  bool Cued() const;
  // The file ended inside a packet since Open: the movie was cut short and ends at the cut.
  bool EndedAtACut() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The container hint for a file extension (lower case, no dot), as the media type table gives
// it; false for an extension the player does not take.
bool MovieContainerForExtension(const std::u16string& extension, MovieContainer* out);

}  // namespace velmora
