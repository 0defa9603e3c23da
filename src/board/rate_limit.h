// Uploads per address: a budget that refills evenly over a minute.
#ifndef DUNECOIL_BOARD_RATE_LIMIT_H
#define DUNECOIL_BOARD_RATE_LIMIT_H

#include <map>
#include <mutex>
#include <string>

struct RateBucket {
   double tokens;
   double at;        // seconds, when tokens was last brought up to date
};

// At most `per_minute` uploads from one address in any minute, and at most
// BOARD_RATE_ADDRESSES addresses remembered (past it, one whose budget is
// whole again is forgotten, or else the one with the most left).
struct RateLimit {
   int per_minute = 0;
   std::mutex lock;
   std::map<std::string, RateBucket> buckets;
};

void rate_limit_init(RateLimit *rate, int per_minute);

// Whether `address` may upload at `now` (seconds on a steady clock); a yes
// spends one upload of its budget. Safe from any thread.
bool rate_limit_allow(RateLimit *rate, const std::string &address, double now);

#endif
