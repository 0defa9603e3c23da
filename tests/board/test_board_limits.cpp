// Tests of the board's limits outside HTTP: the rate per address, the checks' budgets and queue, the ids and the page's escaping.
#include <stdio.h>
#include <time.h>

#include <atomic>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "board/check_pool.h"
#include "board/limits.h"
#include "board/page.h"
#include "board/rate_limit.h"
#include "board/replay_id.h"
#include "history/pace.h"
#include "replay/replay_file.h"
#include "history/table.h"
#include "history/table_format.h"

namespace {

// A pool whose child is a shell script; the budget's seconds come last,
// as $1 of the script after its name.
std::vector<std::string> script(const std::string &body)
{
   return { "/bin/sh", "-c", body, "worker" };
}

// A child that serves requests as the board's worker does: `setup` once,
// then `each` for every request, whose length is $n and whose bytes
// `head -c $n` reads.
std::vector<std::string> serving(const std::string &setup, const std::string &each)
{
   return script(setup + "; while read -r n; do " + each + "; done");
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

// The date of a row is the C library's own UTC day, at the edges of days,
// months, leap years and centuries.
TEST(PageTest, ADateIsItsDayInUtc)
{
   const int64_t INSTANTS[] = { 0, 86399, 86400, 951782399, 951782400, 951868800, 1800000000,
                                4107542399, 4107542400, 253402300799, -1, -86400, -86401 };
   for (int64_t seconds : INSTANTS) {
      SCOPED_TRACE(seconds);
      time_t when = (time_t)seconds;
      struct tm utc;
      ASSERT_NE(gmtime_r(&when, &utc), nullptr);
      char expected[32];
      strftime(expected, sizeof expected, "%Y-%m-%d", &utc);
      EXPECT_EQ(page_date(seconds), expected);
   }
}

class CheckPoolTest : public ::testing::Test {
protected:
   void TearDown() override { check_pool_stop(&pool_); }
   CheckPool pool_;
};

// The child's answer is read whole, and the bytes reach its input.
TEST_F(CheckPoolTest, ReadsTheChildsVerdict)
{
   check_pool_start(&pool_, serving(":", std::string("test \"$(head -c $n)\" = hello || exit; echo '") +
                                              ANSWER + "'"),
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
   check_pool_start(&pool_, serving(":", std::string("test $(head -c $n | wc -c) = ") +
                                              std::to_string(BOARD_BODY_MAX_BYTES) +
                                              " || exit; echo '" + ANSWER + "'"),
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
   struct Case { std::string body; int cpu, wall; const char *reason; };
   const Case CASES[] = {
      { "while :; do :; done", 1, 60, "took more than 1 s of processor time" },
      { "exec sleep 30", 20, 2, "took more than 2 s on the clock" },
      { "kill -SEGV $$", 20, 60, "its check failed" },
      { "echo '{\"status\": 0}'", 20, 60, "its check failed" },
      { "echo 'not json'", 20, 60, "its check failed" },
      { "echo '{\"status\":7,\"reason\":\"\",\"name\":\"\",\"pace\":0,\"lod\":2,"
        "\"look\":0,\"view\":0,\"score\":1,\"length\":5,\"steps\":1,\"seconds\":0}'",
        20, 60, "its check failed" },
      { "echo '{}'; exit 3", 20, 60, "its check failed" },
      { std::string("printf '%s\\n%s\\n' '") + ANSWER + "' '" + ANSWER + "'", 20, 60, "its check failed" },
      { "exit 0", 20, 60, "its check failed" },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.body);
      // The shell sets its own limit from the budget it is given, as the
      // board's worker does.
      check_pool_start(&pool_, serving("ulimit -t $1", "head -c $n >/dev/null; " + c.body), 1, 4,
                       c.cpu, c.wall);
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
   check_pool_start(&pool_, serving(":", std::string("head -c $n >/dev/null; sleep 1; echo '") +
                                              ANSWER + "'"),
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
   check_pool_start(&pool_, serving(":", std::string("head -c $n >/dev/null; sleep 1; echo '") +
                                              ANSWER + "'"),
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

// One child serves check after check, each with the whole processor
// budget (not what is left of one budget over them all), and a child
// that fails is replaced for the next check. The request is the number of
// clock ticks of processor time the check burns; the answer's name is the
// child's process id.
TEST_F(CheckPoolTest, AChildServesCheckAfterCheckEachWithItsOwnBudget)
{
   std::string answer = ANSWER;
   answer.replace(answer.find("Ann"), 3, "'$$'");
   const std::string burn =
      "t=$(head -c $n); [ \"$t\" = crash ] && kill -SEGV $$; [ \"$t\" = junk ] && echo junk && "
      "continue; read -r s </proc/$$/stat; set -- $s; goal=$(( ${14} + ${15} + t )); "
      "while :; do read -r s </proc/$$/stat; set -- $s; [ $(( ${14} + ${15} )) -ge $goal ] && "
      "break; done; echo '" + answer + "'";
   ASSERT_EQ(sysconf(_SC_CLK_TCK), 100);
   check_pool_start(&pool_, serving(":", burn), 1, 4, 1, 60);
   // Three checks of 0.6 s each: 1.8 s in one child, within a budget of 1 s each.
   std::vector<std::string> names;
   for (int i = 0; i < 3; i++) {
      CheckResult result;
      ASSERT_TRUE(check_pool_run(&pool_, "60", &result));
      EXPECT_EQ(result.status, 0) << result.reason;
      names.push_back(result.name);
   }
   EXPECT_EQ(names[1], names[0]);
   EXPECT_EQ(names[2], names[0]);
   EXPECT_EQ(pool_.children_started.load(), 1);
   // Past the budget, a crash, an answer that is none: each refused, and
   // the next check has a child of its own.
   struct Case { const char *request; const char *reason; };
   const Case CASES[] = { { "150", "took more than 1 s of processor time" },
                          { "crash", "its check failed" },
                          { "junk", "its check failed" } };
   int started = 1;
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.request);
      CheckResult result;
      ASSERT_TRUE(check_pool_run(&pool_, c.request, &result));
      EXPECT_EQ(result.status, 2);
      EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
      ASSERT_TRUE(check_pool_run(&pool_, "1", &result));
      EXPECT_EQ(result.status, 0) << result.reason;
      EXPECT_NE(result.name, names[0]);
      names[0] = result.name;
      EXPECT_EQ(pool_.children_started.load(), ++started);
   }
}

// The board's own worker, fed the table's real games and hostile copies
// of them, one after another in one child.
class CheckPoolWorkerTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      std::string bytes;
      FILE *f = fopen(DUNECOIL_TABLE_FIXTURE, "rb");
      char buffer[4096];
      size_t n;
      while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
         bytes.append(buffer, n);
      if (f)
         fclose(f);
      ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table_));
      ASSERT_GE(table_.entries.size(), 4u);
   }
   std::string encode(const Recording &game)
   {
      std::vector<unsigned char> bytes;
      replay_file_encode(&game, "test", &bytes);
      return std::string(bytes.begin(), bytes.end());
   }
   // The real games, at a pace and under a name each of their own.
   std::vector<std::string> valid_files()
   {
      std::vector<std::string> files;
      for (size_t i = 0; i < table_.entries.size() && i < 4; i++) {
         Recording game = table_.entries[i];
         game.pace = (int)i % PACE_COUNT;
         recording_set_name(&game, ("player " + std::to_string(i)).c_str());
         files.push_back(encode(game));
      }
      return files;
   }
   // Files that stop a check midway or lie about their end: each leaves
   // a game half played, the generator drawn from, a world of another size.
   std::vector<std::string> hostile_files()
   {
      std::vector<std::string> files;
      Recording moved = table_.entries[1];
      for (RecordedPick &pick : moved.picks)
         pick.result.face = (pick.result.face + 7) % 320;
      files.push_back(encode(moved));
      Recording longer = table_.entries[2];
      longer.length += 3;
      files.push_back(encode(longer));
      Recording other_seed = table_.entries[3];
      other_seed.seed ^= 0x5a5a5a5au;
      files.push_back(encode(other_seed));
      Recording higher = table_.entries[0];
      higher.score += 100;
      higher.lod = higher.lod == 4 ? 2 : 4;
      files.push_back(encode(higher));
      std::string cut = encode(table_.entries[0]);
      files.push_back(cut.substr(0, cut.size() / 2));
      files.push_back(std::string(3000, '\xff'));
      return files;
   }
   CheckResult check_in(CheckPool *pool, const std::string &bytes)
   {
      CheckResult result;
      EXPECT_TRUE(check_pool_run(pool, bytes, &result));
      return result;
   }
   // A check in a child that has run nothing before it.
   CheckResult check_fresh(const std::string &bytes)
   {
      CheckPool pool;
      check_pool_start(&pool, { DUNECOIL_BOARD, "--check-worker" }, 1, 4, 20, 120);
      CheckResult result = check_in(&pool, bytes);
      check_pool_stop(&pool);
      return result;
   }
   Table table_;
};

void expect_same(const CheckResult &a, const CheckResult &b)
{
   EXPECT_EQ(a.status, b.status);
   EXPECT_EQ(a.reason, b.reason);
   EXPECT_EQ(a.name, b.name);
   EXPECT_EQ(a.pace, b.pace);
   EXPECT_EQ(a.lod, b.lod);
   EXPECT_EQ(a.look, b.look);
   EXPECT_EQ(a.view, b.view);
   EXPECT_EQ(a.score, b.score);
   EXPECT_EQ(a.length, b.length);
   EXPECT_EQ(a.steps, b.steps);
   EXPECT_EQ(a.seconds, b.seconds);
}

// Whatever a hostile file left in the child, the next game's verdict is
// the one a fresh child gives.
TEST_F(CheckPoolWorkerTest, AHostileFileLeavesNothingForTheNextCheck)
{
   std::vector<std::string> valid = valid_files();
   std::vector<std::string> hostile = hostile_files();
   std::vector<CheckResult> fresh;
   for (const std::string &file : valid)
      fresh.push_back(check_fresh(file));
   CheckPool pool;
   check_pool_start(&pool, { DUNECOIL_BOARD, "--check-worker" }, 1, 4, 20, 120);
   for (size_t h = 0; h < hostile.size(); h++) {
      SCOPED_TRACE("hostile file " + std::to_string(h));
      EXPECT_NE(check_in(&pool, hostile[h]).status, 0);
      size_t v = h % valid.size();
      CheckResult after = check_in(&pool, valid[v]);
      EXPECT_EQ(after.status, 0) << after.reason;
      expect_same(after, fresh[v]);
   }
   EXPECT_EQ(pool.children_started.load(), 1) << "one child served every check";
   check_pool_stop(&pool);
}

// The same files checked in two orders, each order in one child, get the
// same verdicts.
TEST_F(CheckPoolWorkerTest, TheOrderOfTheChecksChangesNoVerdict)
{
   std::vector<std::string> files = valid_files();
   std::vector<std::string> hostile = hostile_files();
   for (size_t i = 0; i < hostile.size(); i++)
      files.insert(files.begin() + (long)(2 * i + 1 < files.size() ? 2 * i + 1 : files.size()),
                   hostile[i]);
   std::vector<size_t> order(files.size());
   for (size_t i = 0; i < order.size(); i++)
      order[i] = i;
   std::vector<CheckResult> verdicts[2];
   for (int run = 0; run < 2; run++) {
      if (run == 1)
         std::reverse(order.begin(), order.end());
      CheckPool pool;
      check_pool_start(&pool, { DUNECOIL_BOARD, "--check-worker" }, 1, 4, 20, 120);
      verdicts[run].resize(files.size());
      for (size_t i : order)
         verdicts[run][i] = check_in(&pool, files[i]);
      EXPECT_EQ(pool.children_started.load(), 1);
      check_pool_stop(&pool);
   }
   int recorded = 0;
   for (size_t i = 0; i < files.size(); i++) {
      SCOPED_TRACE("file " + std::to_string(i));
      expect_same(verdicts[0][i], verdicts[1][i]);
      recorded += verdicts[0][i].status == 0;
   }
   EXPECT_EQ(recorded, (int)valid_files().size());
}

}  // namespace
