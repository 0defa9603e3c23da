// The board's answers as the game reads them, and the words the player sees for each.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "net/board_answer.h"

// Feeds made-up HTTP statuses and bodies to board_answer_parse and checks what comes out of the
// BoardAnswer it fills: the player's sentence, the exit status, and the refusal reason itself.
// Parsing has to come first, since board_answer_words and board_answer_exit_status see nothing but
// that struct. The tables go through two small helpers, while the tests of cutting and cleaning
// text parse directly to control the buffer or look at the fields.
static std::string words_of(long status, const std::string &body, const char *retry_after = NULL)
{
   BoardAnswer answer;
   board_answer_parse(status, body.data(), body.size(), retry_after, &answer);
   char words[256];
   board_answer_words(&answer, words, sizeof words);
   return words;
}

static int status_of(long status, const std::string &body)
{
   BoardAnswer answer;
   board_answer_parse(status, body.data(), body.size(), NULL, &answer);
   return board_answer_exit_status(&answer);
}

// A ranked answer as the board writes it, with the fields the game reads.
static std::string ranked(const std::string &place, const std::string &of,
                          const std::string &pace = "\"quick\"",
                          const std::string &lod = "\"normal\"")
{
   // The arguments are pasted in as raw JSON, so a string needs its own quotes; this lets the
   // tests put a fraction, a quoted number or null where a proper value belongs.
   return "{\"id\":\"abc\",\"place\":" + place + ",\"of\":" + of + ",\"pace\":" + pace +
          ",\"lod\":" + lod + ",\"verdict\":\"as recorded\",\"name\":\"x\"}";
}

struct AnswerCase {
   long status;
   std::string body;
   const char *retry_after;
   std::string words;
   // 0 when the board has the game, 1 when it refused it, 2 when no usable answer came.
   int exit_status;
};

TEST(BoardAnswer, EachAnswerOfTheBoardInWords)
{
   // Ordinals go by the last digit except for 11, 12 and 13, which take th: 22 gives 22nd and 101
   // gives 101st. A refusal quotes the body's reason or error, or a fixed phrase for its status
   // when there is none. A Retry-After in seconds is repeated to the player; a date or no header
   // becomes "later".
   const AnswerCase CASES[] = {
      { 201, ranked("3", "57"), NULL, "Proved: 3rd of 57 on the board, Quick pace, Normal detail", 0 },
      { 201, ranked("1", "1", "\"calm\"", "\"high\""), NULL,
        "Proved: 1st of 1 on the board, Calm pace, High detail", 0 },
      { 201, ranked("2", "12"), NULL, "Proved: 2nd of 12 on the board, Quick pace, Normal detail", 0 },
      { 201, ranked("11", "12"), NULL, "Proved: 11th of 12 on the board, Quick pace, Normal detail", 0 },
      { 201, ranked("12", "112"), NULL, "Proved: 12th of 112 on the board, Quick pace, Normal detail", 0 },
      { 201, ranked("13", "13"), NULL, "Proved: 13th of 13 on the board, Quick pace, Normal detail", 0 },
      { 201, ranked("22", "40"), NULL, "Proved: 22nd of 40 on the board, Quick pace, Normal detail", 0 },
      { 201, ranked("101", "140"), NULL, "Proved: 101st of 140 on the board, Quick pace, Normal detail", 0 },
      { 200, ranked("3", "57"), NULL, "Already on the board", 0 },
      { 422, "{\"verdict\":\"not as recorded\",\"reason\":\"the score differs\"}", NULL,
        "Refused by the board: the score differs", 1 },
      { 422, "{\"verdict\":\"refused\"}", NULL, "Refused by the board: the file was not accepted", 1 },
      { 413, "{\"error\":\"the body is larger than a replay file can be\"}", NULL,
        "Refused by the board: the body is larger than a replay file can be", 1 },
      { 413, "", NULL, "Refused by the board: the file is too large", 1 },
      { 503, "{\"error\":\"busy\"}", "1", "The board could not be reached: it is busy; try again in 1 s", 2 },
      { 429, "", "30", "The board could not be reached: it is busy; try again in 30 s", 2 },
      { 429, "", "Wed, 21 Oct 2015 07:28:00 GMT",
        "The board could not be reached: it is busy; try again later", 2 },
      { 503, "", NULL, "The board could not be reached: it is busy; try again later", 2 },
      { 500, "{\"error\":\"the board failed\"}", NULL,
        "The board could not be reached: it answered with status 500", 2 },
      { 404, "<html>", NULL, "The board could not be reached: it answered with status 404", 2 },
   };
   for (const AnswerCase &c : CASES) {
      SCOPED_TRACE(c.body);
      EXPECT_EQ(words_of(c.status, c.body, c.retry_after), c.words);
      EXPECT_EQ(status_of(c.status, c.body), c.exit_status);
   }
}

// Whatever a server that is no board sends back with a 200 or 201 leaves
// the game unsent, never ranked.
TEST(BoardAnswer, GarbageIsNoAnswer)
{
   // A place must be a whole number from 1 up to the count, so 0 and 58 of 57 both fail, and pace
   // must be the exact lower-case word. The last body is built with an explicit length because the
   // zero byte inside its pace would otherwise end the string there.
   const std::string GARBAGE[] = {
      "", "garbage", "<html><body>hello</body></html>", "{", "[]", "null", "3",
      "{\"place\":3}",
      ranked("0", "57"), ranked("-1", "57"), ranked("58", "57"), ranked("3", "0"),
      ranked("3.5", "57"), ranked("\"3\"", "57"), ranked("3", "99999999999999"),
      ranked("3", "57", "\"Quick\""), ranked("3", "57", "\"quick pace\""),
      ranked("3", "57", "\"quickquickquickquick\""), ranked("3", "57", "3"),
      ranked("3", "57", "\"quick\"", "null"),
      std::string("{\"place\":3,\"of\":57,\"pace\":\"qu\0ck\",\"lod\":\"normal\"}", 50),
   };
   // The words for a 200 show no place or pace, yet its body must hold up just as a 201's does.
   for (long status : { 200L, 201L })
      for (const std::string &body : GARBAGE) {
         SCOPED_TRACE(body);
         EXPECT_EQ(words_of(status, body), "The board could not be reached: its answer could not be read");
         EXPECT_EQ(status_of(status, body), 2);
      }
}

// A board's reason reaches the screen's font and the terminal as plain
// ASCII, cut to fit.
TEST(BoardAnswer, AReasonIsPlainAndBounded)
{
   // An escape sequence and an accented letter, as JSON carries them.
   std::string reason = "bad\\u001b[2J\xc3\xa9" + std::string(500, 'r');
   std::string body = "{\"reason\":\"" + reason + "\"}";
   BoardAnswer answer;
   board_answer_parse(422, body.data(), body.size(), NULL, &answer);
   ASSERT_EQ(answer.verdict, BOARD_REFUSED);
   EXPECT_EQ(strlen(answer.reason), (size_t)BOARD_REASON_BYTES - 1);
   // Each byte outside printable ASCII becomes one question mark: the decoded escape gives one,
   // the two UTF-8 bytes of the accented letter give two.
   EXPECT_EQ(std::string(answer.reason, 9), "bad?[2J??");
   for (const char *c = answer.reason; *c; c++)
      EXPECT_TRUE(*c >= 0x20 && *c < 0x7F);
}

// The words always fit the line they are written into.
TEST(BoardAnswer, WordsAreCutToTheirRoom)
{
   BoardAnswer answer;
   std::string body = ranked("3", "57");
   board_answer_parse(201, body.data(), body.size(), NULL, &answer);
   // Room for 11 characters and the terminator, exactly "Proved: 3rd". The fill leaves no zero
   // byte behind, so the terminator has to come from board_answer_words.
   char words[12];
   memset(words, 'x', sizeof words);
   board_answer_words(&answer, words, sizeof words);
   EXPECT_STREQ(words, "Proved: 3rd");
}
