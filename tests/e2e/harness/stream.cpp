// Stream analysis: reading the card's frames and log, finding the effects, and measuring pitch, length and level.
#include "stream.h"

#include <ebur128.h>

#include <math.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <sstream>

// Turns the card's raw file and log into a Stream, then measures sound in it. The starts in the
// log tie frame numbers to clock times, and heard_ns and frame_at convert between the two from the
// latest start that applies. stream_spans cuts the frames into spans, which the measuring
// functions take for level, pitch and envelope. The signal functions apply the same pitch and
// loudness code to mono samples, so that a recorded effect can be compared with its source.
const double FULL_SCALE = 32768.0;
const long long NS_PER_SECOND = 1000000000LL;
const double RMS_WINDOW_MS = 50.0;

long long stream_now_ns()
{
   struct timespec ts;
   clock_gettime(CLOCK_MONOTONIC, &ts);
   return ts.tv_sec * NS_PER_SECOND + ts.tv_nsec;
}

std::string stream_asoundrc(const std::string &raw, const std::string &log)
{
   // Both paths go between quotes unescaped, so they must not contain a double quote.
   return std::string("pcm_type.paced { lib \"") + DUNECOIL_PACED_PCM + "\" }\n"
          "pcm.!default { type paced; file \"" + raw + "\"; log \"" + log + "\" }\n";
}

long long Stream::heard_ns(long long frame) const
{
   const Start *start = nullptr;
   // The last match wins, which relies on the log listing starts in rising order. A frame before
   // the first start has no time and gives 0.
   for (const Start &s : starts)
      if (s.frame <= frame)
         start = &s;
   if (!start)
      return 0;
   // Multiplying before dividing keeps the precision: 22050 frames after a start is 500000000 ns
   // after it.
   return start->ns + (frame - start->frame) * NS_PER_SECOND / STREAM_RATE;
}

long long Stream::frame_at(long long ns) const
{
   if (starts.empty())
      return frames();
   const Start *start = &starts[0];
   for (const Start &s : starts)
      if (s.ns <= ns)
         start = &s;
   long long frame = start->frame;
   // A time before the first start keeps that start's frame, and one past the end of what was read
   // is cut to frames() below.
   if (ns > start->ns)
      frame += (ns - start->ns) * STREAM_RATE / NS_PER_SECOND;
   return std::min(frame, frames());
}

bool stream_read(const std::string &raw, const std::string &log, Stream *out)
{
   *out = Stream();
   std::ifstream in(raw, std::ios::binary);
   if (!in)
      return false;
   std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   // A frame is two 16-bit samples. An incomplete one at the end is left out, so 10 bytes give 2
   // frames.
   size_t frames = bytes.size() / 4;
   out->left.resize(frames);
   out->right.resize(frames);
   for (size_t i = 0; i < frames; i++) {
      const unsigned char *b = (const unsigned char *)&bytes[i * 4];
      // Low byte first; the cast restores the sign, so bytes FF FF become 65535 and then -1.
      out->left[i] = (int16_t)(b[0] | b[1] << 8);
      out->right[i] = (int16_t)(b[2] | b[3] << 8);
   }
   std::ifstream lines(log);
   std::string what;
   long long ns, frame;
   // Reading ends at the first entry that does not parse. A log that cannot be opened leaves
   // starts empty and is no failure.
   while (lines >> what >> ns >> frame) {
      if (what == "start")
         out->starts.push_back({ frame, ns });
      else if (what == "xrun") {
         out->underruns++;
         out->underrun_ns.push_back(ns);
      }
   }
   return true;
}

static double frame_level(const Stream &s, long long i)
{
   // abs works on int here, so a sample of -32768 gives exactly 1.0 and does not overflow.
   return std::max(abs(s.left[i]), abs(s.right[i])) / FULL_SCALE;
}

std::vector<Span> stream_spans(const Stream &s, long long from, long long to, double gap_ms)
{
   std::vector<Span> spans;
   long long gap = (long long)(gap_ms * STREAM_RATE / 1000.0);
   to = std::min(to, s.frames());
   for (long long i = std::max(from, 0LL); i < to; i++) {
      if (frame_level(s, i) <= STREAM_LOUD)
         continue;
      // The difference is the number of quiet frames between. For a gap_ms of 10 that is 441
      // frames: 441 quiet ones still join the span, 442 begin a new one.
      if (!spans.empty() && i - spans.back().end <= gap)
         spans.back().end = i + 1;
      else
         spans.push_back({ i, i + 1 });
   }
   return spans;
}

Measure stream_measure(const Stream &s, const Span &span)
{
   Measure m = { 0.0, 0.0, 0.0, span.ms() };
   // The window is 2205 frames. The sums run along with it, gaining the newest frame and losing
   // the one that falls out, so each frame is handled once. The span must lie within the stream.
   long long window = (long long)(RMS_WINDOW_MS * STREAM_RATE / 1000.0);
   double sum_l = 0.0, sum_r = 0.0;
   for (long long i = span.begin; i < span.end; i++) {
      double l = s.left[i] / FULL_SCALE, r = s.right[i] / FULL_SCALE;
      m.peak_left = std::max(m.peak_left, fabs(l));
      m.peak_right = std::max(m.peak_right, fabs(r));
      sum_l += l * l;
      sum_r += r * r;
      if (i - window >= span.begin) {
         double ol = s.left[i - window] / FULL_SCALE, orr = s.right[i - window] / FULL_SCALE;
         sum_l -= ol * ol;
         sum_r -= orr * orr;
      }
      // The divisor is the full window even while it fills, so a short sound reads lower: a
      // constant 1.0 lasting 25 ms gives about 0.71.
      m.rms_max = std::max(m.rms_max, sqrt(std::max(sum_l, sum_r) / window));
   }
   return m;
}

// Upward zero crossings, each placed between its two samples.
template <typename Value>
static double crossings_pitch(Value value, long long begin, long long end)
{
   double first = -1.0, last = -1.0;
   int crossings = 0;
   for (long long i = begin; i + 1 < end; i++) {
      double a = value(i), b = value(i + 1);
      // Zero counts as the upper side, so -1, 0, 1 is one crossing. It also means a - b is never
      // zero below.
      if (!(a < 0.0 && b >= 0.0))
         continue;
      // A straight line between the samples: a = -1 and b = 3 put the crossing a quarter of a
      // frame after i.
      double at = i + a / (a - b);
      if (first < 0.0)
         first = at;
      last = at;
      crossings++;
   }
   if (crossings < 2)
      return 0.0;
   // Crossings enclose one period fewer than their number: 11 of them over 1000 frames are 10
   // periods, or 441 Hz.
   return (crossings - 1) * STREAM_RATE / (last - first);
}

static long long ms_frames(double ms)
{
   return (long long)(ms * STREAM_RATE / 1000.0);
}

double stream_pitch(const Stream &s, const Span &span, double from_ms, double to_ms)
{
   long long begin = span.begin + ms_frames(from_ms);
   // Limited by the stream's end and not the span's, so times past the span take in whatever
   // follows it.
   long long end = std::min(span.begin + ms_frames(to_ms), s.frames());
   return crossings_pitch([&](long long i) { return (double)s.left[i] + s.right[i]; },
                          begin, end);
}

double signal_pitch(const std::vector<double> &x, long long begin, double from_ms, double to_ms)
{
   long long end = std::min(begin + ms_frames(to_ms), (long long)x.size());
   return crossings_pitch([&](long long i) { return x[i]; }, begin + ms_frames(from_ms), end);
}

Span signal_span(const std::vector<double> &x, double threshold)
{
   // Stays at -1, -1 when nothing is louder than the threshold. Quiet stretches inside do not
   // split the span, unlike in stream_spans.
   Span span = { -1, -1 };
   for (long long i = 0; i < (long long)x.size(); i++) {
      if (fabs(x[i]) <= threshold)
         continue;
      if (span.begin < 0)
         span.begin = i;
      span.end = i + 1;
   }
   return span;
}

std::vector<double> stream_envelope(const Stream &s, const Span &span, double window_ms)
{
   std::vector<double> envelope;
   // At least one frame, or the loop below would never advance.
   long long window = std::max(ms_frames(window_ms), 1LL);
   for (long long from = span.begin; from < span.end; from += window) {
      double peak = 0.0;
      // The last window keeps its full width and may reach past the span. A span of 1000 frames
      // with windows of 441 gives 3 values.
      for (long long i = from; i < std::min(from + window, s.frames()); i++)
         peak = std::max(peak, frame_level(s, i));
      envelope.push_back(peak);
   }
   return envelope;
}

// Feeds interleaved frames to a meter in steps of 10 ms, taking the
// loudest 400 ms as it goes, with half a second of silence after them
// for the window to take the end in.
static StreamLoudness loudness_of(const std::vector<float> &stereo)
{
   const size_t STEP = STREAM_RATE / 100;
   std::vector<float> padded(stereo);
   // The count is in floats, two to a frame, so STREAM_RATE of them is half a second.
   padded.resize(stereo.size() + STREAM_RATE, 0.0f);
   ebur128_state *meter = ebur128_init(2, STREAM_RATE, EBUR128_MODE_M | EBUR128_MODE_I);
   StreamLoudness l = { -HUGE_VAL, -HUGE_VAL };
   size_t frames = padded.size() / 2;
   for (size_t at = 0; at < frames; at += STEP) {
      size_t n = std::min(STEP, frames - at);
      ebur128_add_frames_float(meter, &padded[2 * at], n);
      double now;
      // The momentary value covers only the latest 400 ms, so it is asked for after every step and
      // the highest kept. Silence leaves it at minus infinity.
      if (ebur128_loudness_momentary(meter, &now) == EBUR128_SUCCESS)
         l.loudest = std::max(l.loudest, now);
   }
   ebur128_loudness_global(meter, &l.integrated);
   ebur128_destroy(&meter);
   return l;
}

StreamLoudness stream_loudness(const Stream &s, long long from, long long to)
{
   // Limits outside the stream are cut to it. An empty range still meters the added silence and
   // gives minus infinity.
   from = std::max(0LL, from);
   to = std::min(to, s.frames());
   std::vector<float> stereo;
   for (long long i = from; i < to; i++) {
      stereo.push_back(s.left[i] / 32768.0f);
      stereo.push_back(s.right[i] / 32768.0f);
   }
   return loudness_of(stereo);
}

StreamLoudness signal_loudness(const std::vector<double> &x, double left, double right)
{
   std::vector<float> stereo;
   for (double v : x) {
      // The meter adds the energy of both channels, so equal gains read about 3 dB above one side
      // alone.
      stereo.push_back((float)(v * left));
      stereo.push_back((float)(v * right));
   }
   return loudness_of(stereo);
}
