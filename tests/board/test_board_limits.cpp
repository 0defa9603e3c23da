// Tests of the board's limits outside HTTP: the rate per address, the checks' budgets and queue, the ids and the page's escaping.
#include <time.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "board/check_pool.h"
#include "board/limits.h"
#include "board/page.h"
#include "board/rate_limit.h"
#include "board/replay_id.h"

namespace {

// A pool whose child is a shell script; the budget's seconds come last,
// as $1 of the script after its name.
std::vector<std::string> script(const std::string &body)
{
   return { "/bin/sh", "-c", body, "worker" };
}

const char ANSWER[] =
   "{\"status\":0,\"reason\":\"\",\"name\":\"Ann\",\"pace\":2,\"lod\":4,\"look\":1,\"view\":0,"
   "\"score\":1469,\"length\":140,\"steps\":6542,\"seconds\":100}";

double now_seconds()
{
   struct timespec t;
   clock_gettime(CLOCK_MONOTONIC, &t);
   return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

TEST(RateLimitTest, AnAddressGetsItsMinutesWorthThenWaits)
{
   RateLimit rate;
   rate_limit_init(&rate, 6);
   for (int i = 0; i < 6; i++)
      EXPECT_TRUE(rate_limit_allow(&rate, "10.0.0.1", 100.0)) << i;
   EXPECT_FALSE(rate_limit_allow(&rate, "10.0.0.1", 100.0));
   // Another address has its own budget.
   EXPECT_TRUE(rate_limit_allow(&rate, "10.0.0.2", 100.0));
   // One upload comes back every 60 / 6 = 10 seconds, never more than six.
   EXPECT_FALSE(rate_limit_allow(&rate, "10.0.0.1", 109.0));
   EXPECT_TRUE(rate_limit_allow(&rate, "10.0.0.1", 110.5));
   EXPECT_FALSE(rate_limit_allow(&rate, "10.0.0.1", 110.5));
   for (int i = 0; i < 6; i++)
      EXPECT_TRUE(rate_limit_allow(&rate, "10.0.0.1", 1000.0)) << i;
   EXPECT_FALSE(rate_limit_allow(&rate, "10.0.0.1", 1000.0));
}

// The table never grows past its bound, and an address still spending
// its budget is not forgotten while others can be.
TEST(RateLimitTest, TheTableOfAddressesStaysBounded)
{
   RateLimit rate;
   rate_limit_init(&rate, 2);
   ASSERT_TRUE(rate_limit_allow(&rate, "spender", 0.0));
   ASSERT_TRUE(rate_limit_allow(&rate, "spender", 0.0));
   for (int i = 0; i < BOARD_RATE_ADDRESSES * 2; i++) {
      rate_limit_allow(&rate, "a" + std::to_string(i), 1.0 + i * 1e-4);
      ASSERT_LE(rate.buckets.size(), (size_t)BOARD_RATE_ADDRESSES);
   }
   EXPECT_FALSE(rate_limit_allow(&rate, "spender", 2.0));
}

TEST(ReplayIdTest, IsTheSha256OfTheBytesInHex)
{
   EXPECT_EQ(replay_id_of("abc", 3),
             "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
   EXPECT_EQ(replay_id_of("", 0),
             "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
   struct Case { std::string text; bool valid; };
   const Case CASES[] = {
      { replay_id_of("abc", 3), true },
      { std::string(64, 'A'), false },
      { std::string(63, 'a'), false },
      { std::string(65, 'a'), false },
      { std::string(63, 'a') + "g", false },
      { std::string(63, 'a') + "/", false },
      { "", false },
   };
   for (const Case &c : CASES)
      EXPECT_EQ(replay_id_valid(c.text), c.valid) << c.text;
}

TEST(PageTest, EscapesEveryCharacterOfMarkup)
{
   EXPECT_EQ(page_escape("<script>alert(1)</script>"), "&lt;script&gt;alert(1)&lt;/script&gt;");
   EXPECT_EQ(page_escape("a&b \"c\" 'd'"), "a&amp;b &quot;c&quot; &#39;d&#39;");
   EXPECT_EQ(page_escape("plain \xc3\xa9"), "plain \xc3\xa9");
   EXPECT_EQ(page_time(0), "0:00");
   EXPECT_EQ(page_time(130), "2:10");
   EXPECT_EQ(page_time(3661), "61:01");
}

class CheckPoolTest : public ::testing::Test {
protected:
   void TearDown() override { check_pool_stop(&pool_); }
   CheckPool pool_;
};

// The child's answer is read whole, and the bytes reach its input.
TEST_F(CheckPoolTest, ReadsTheChildsVerdict)
{
   check_pool_start(&pool_, script(std::string("test \"$(cat)\" = hello && echo '") + ANSWER + "'"),
                    2, 4, 5, 10);
   CheckResult result;
   ASSERT_TRUE(check_pool_run(&pool_, "hello", &result));
   EXPECT_EQ(result.status, 0) << result.reason;
   EXPECT_EQ(result.name, "Ann");
   EXPECT_EQ(result.pace, 2);
   EXPECT_EQ(result.lod, 4);
   EXPECT_EQ(result.look, 1);
   EXPECT_EQ(result.score, 1469);
   EXPECT_EQ(result.length, 140);
   EXPECT_EQ(result.steps, 6542u);
   EXPECT_EQ(result.seconds, 100u);
   // A whole replay file's worth of bytes, more than a pipe holds at once.
   check_pool_stop(&pool_);
   check_pool_start(&pool_, script(std::string("test $(wc -c) = ") +
                                   std::to_string(BOARD_BODY_MAX_BYTES) + " && echo '" + ANSWER + "'"),
                    1, 4, 5, 10);
   ASSERT_TRUE(check_pool_run(&pool_, std::string(BOARD_BODY_MAX_BYTES, 'x'), &result));
   EXPECT_EQ(result.status, 0) << result.reason;
}

// Whatever goes wrong in the child, the upload is refused with a reason.
TEST_F(CheckPoolTest, AChildThatFailsIsARefusal)
{
   // Each budget leaves the other far off, so that a loaded machine, on
   // which a second of processor time takes longer on the clock, still
   // meets the one meant.
   struct Case { const char *body; int cpu, wall; const char *reason; };
   const Case CASES[] = {
      { "cat >/dev/null; while :; do :; done", 1, 60, "took more than 1 s of processor time" },
      { "cat >/dev/null; exec sleep 30", 20, 2, "took more than 2 s on the clock" },
      { "cat >/dev/null; kill -SEGV $$", 20, 60, "its check failed" },
      { "cat >/dev/null; echo '{\"status\": 0}'", 20, 60, "its check failed" },
      { "cat >/dev/null; echo 'not json'", 20, 60, "its check failed" },
      { "cat >/dev/null; echo '{\"status\":7,\"reason\":\"\",\"name\":\"\",\"pace\":0,\"lod\":2,"
        "\"look\":0,\"view\":0,\"score\":1,\"length\":5,\"steps\":1,\"seconds\":0}'",
        20, 60, "its check failed" },
      { "cat >/dev/null; echo '{}'; exit 3", 20, 60, "its check failed" },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.body);
      // The shell sets its own limit from the budget it is given, as the
      // board's worker does.
      check_pool_start(&pool_, script(std::string("ulimit -t $1; ") + c.body), 1, 4, c.cpu, c.wall);
      CheckResult result;
      double start = now_seconds();
      ASSERT_TRUE(check_pool_run(&pool_, "bytes", &result));
      EXPECT_LT(now_seconds() - start, c.wall + 2.0);
      EXPECT_EQ(result.status, 2);
      EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
      check_pool_stop(&pool_);
   }
}

// Past the checks under way and the queue, an upload is turned away at
// once; the ones taken in are all answered.
TEST_F(CheckPoolTest, AFullQueueTurnsAwayAtOnce)
{
   check_pool_start(&pool_, script(std::string("cat >/dev/null; sleep 1; echo '") + ANSWER + "'"),
                    1, 2, 5, 10);
   std::atomic<int> answered{ 0 };
   std::vector<std::thread> waiting;
   for (int i = 0; i < 3; i++) {
      waiting.emplace_back([this, &answered] {
         CheckResult result;
         if (check_pool_run(&pool_, "x", &result) && result.status == 0)
            answered++;
      });
      // One taken by the checker, then two in the queue.
      struct timespec pause = { 0, 200 * 1000 * 1000 };
      nanosleep(&pause, nullptr);
   }
   CheckResult result;
   double start = now_seconds();
   EXPECT_FALSE(check_pool_run(&pool_, "x", &result));
   EXPECT_LT(now_seconds() - start, 0.5);
   for (std::thread &t : waiting)
      t.join();
   EXPECT_EQ(answered.load(), 3);
   EXPECT_TRUE(check_pool_run(&pool_, "x", &result));
}

// Checks run side by side, as many as the pool has checkers.
TEST_F(CheckPoolTest, RunsItsChecksSideBySide)
{
   check_pool_start(&pool_, script(std::string("cat >/dev/null; sleep 1; echo '") + ANSWER + "'"),
                    4, 8, 5, 10);
   std::vector<std::thread> uploads;
   std::atomic<int> answered{ 0 };
   double start = now_seconds();
   for (int i = 0; i < 4; i++)
      uploads.emplace_back([this, &answered] {
         CheckResult result;
         if (check_pool_run(&pool_, "x", &result) && result.status == 0)
            answered++;
      });
   for (std::thread &t : uploads)
      t.join();
   EXPECT_EQ(answered.load(), 4);
   EXPECT_LT(now_seconds() - start, 2.5);
}

}  // namespace
