// Rate limit: a token bucket per address, the table kept to a bounded size.
#include "board/rate_limit.h"

#include "board/limits.h"

void rate_limit_init(RateLimit *rate, int per_minute)
{
   rate->per_minute = per_minute;
   rate->buckets.clear();
}

// Forgets the addresses whose budget is whole again; if none is, the one
// with the most left, which forgetting gives the least.
static void rate_limit_prune(RateLimit *rate, double now)
{
   auto most = rate->buckets.end();
   double most_tokens = -1.0;
   for (auto it = rate->buckets.begin(); it != rate->buckets.end();) {
      double tokens = it->second.tokens + (now - it->second.at) * rate->per_minute / 60.0;
      if (tokens >= rate->per_minute) {
         it = rate->buckets.erase(it);
         continue;
      }
      if (tokens > most_tokens) {
         most = it;
         most_tokens = tokens;
      }
      ++it;
   }
   if (rate->buckets.size() >= BOARD_RATE_ADDRESSES && most != rate->buckets.end())
      rate->buckets.erase(most);
}

bool rate_limit_allow(RateLimit *rate, const std::string &address, double now)
{
   std::lock_guard<std::mutex> hold(rate->lock);
   auto it = rate->buckets.find(address);
   if (it == rate->buckets.end()) {
      if (rate->buckets.size() >= BOARD_RATE_ADDRESSES)
         rate_limit_prune(rate, now);
      it = rate->buckets.emplace(address, RateBucket{ (double)rate->per_minute, now }).first;
   }
   RateBucket *bucket = &it->second;
   bucket->tokens += (now - bucket->at) * rate->per_minute / 60.0;
   if (bucket->tokens > rate->per_minute)
      bucket->tokens = rate->per_minute;
   bucket->at = now;
   if (bucket->tokens < 1.0)
      return false;
   bucket->tokens -= 1.0;
   return true;
}
