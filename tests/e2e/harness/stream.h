// The sound the game played on the paced stand-in card: its frames, when each was heard, and what an effect in it measures.
#ifndef DUNECOIL_E2E_STREAM_H
#define DUNECOIL_E2E_STREAM_H

#include <stdint.h>

#include <string>
#include <vector>

// The card plays signed 16-bit stereo at this rate.
const int STREAM_RATE = 44100;

// The monotonic clock the card's log uses, in nanoseconds.
long long stream_now_ns();

// The ALSA configuration that makes the paced card the default device,
// writing `raw` and `log`.
std::string stream_asoundrc(const std::string &raw, const std::string &log);

struct Stream {
   std::vector<int16_t> left, right;
   // Where the card started playing: frame, and when it was heard.
   struct Start { long long frame, ns; };
   std::vector<Start> starts;
   int underruns = 0;
   std::vector<long long> underrun_ns;   // when each underrun began

   long long frames() const { return (long long)left.size(); }
   // When a frame was heard; the frames of one start follow at the rate.
   long long heard_ns(long long frame) const;
   // The first frame heard at or after a time (frames() when none yet).
   long long frame_at(long long ns) const;
};

// Reads what the card has played so far.
bool stream_read(const std::string &raw, const std::string &log, Stream *out);

// A stretch of sound: from its first frame louder than the threshold to
// its last, with no quiet gap of `gap_ms` inside it.
struct Span {
   long long begin, end;   // frames, end past the last loud one
   double ms() const { return (end - begin) * 1000.0 / STREAM_RATE; }
};

// Loud frames start at this level of full scale (-60 dBFS).
const double STREAM_LOUD = 0.001;

// The spans of sound between two frames.
std::vector<Span> stream_spans(const Stream &s, long long from, long long to, double gap_ms);

// What an effect measures on one channel, or on their sum.
struct Measure {
   double peak_left, peak_right;   // of full scale
   double rms_max;                 // the loudest 50 ms, of full scale, louder channel
   double length_ms;
};
Measure stream_measure(const Stream &s, const Span &span);

// The pitch of the sum of both channels from upward zero crossings,
// between two times (ms) after the span's start; 0 when too few.
double stream_pitch(const Stream &s, const Span &span, double from_ms, double to_ms);

// The same analysis on a mono signal (the bank's samples): values of
// full scale at STREAM_RATE.
double signal_pitch(const std::vector<double> &x, long long begin, double from_ms, double to_ms);
Span signal_span(const std::vector<double> &x, double threshold);

// The envelope of a span's louder channel: its peak in each window of
// `window_ms`, from the span's start.
std::vector<double> stream_envelope(const Stream &s, const Span &span, double window_ms);

// Loudness as BS.1770 meters measure it, of both channels between two
// frames: the loudest 400 ms and the whole (gated), in LUFS.
struct StreamLoudness {
   double loudest, integrated;
};
StreamLoudness stream_loudness(const Stream &s, long long from, long long to);

// The same of a mono signal played with the given gain on each side.
StreamLoudness signal_loudness(const std::vector<double> &x, double left, double right);

#endif
