// The board's answer: its JSON read warily (the address may name any server), then put in words.
#include "net/board_answer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

// No board has more games than this on one of its boards; a larger count
// or place is no answer of a board.
static const long BOARD_ANSWER_MOST_GAMES = 1000L * 1000L * 1000L;

// Retry-After is shown only when it is a plain number of seconds this small.
enum { BOARD_ANSWER_MOST_RETRY_S = 24 * 60 * 60 };

// Only printable ASCII reaches the screen's font and the terminal: any
// other byte of a reason becomes '?', and the text is cut to fit.
static void board_answer_copy_plain(char *out, size_t size, const char *text)
{
   size_t i = 0;
   for (; text[i] != '\0' && i + 1 < size; i++)
      out[i] = text[i] >= 0x20 && text[i] < 0x7F ? text[i] : '?';
   out[i] = '\0';
}

void board_answer_unreachable(BoardAnswer *answer, const char *reason)
{
   answer->verdict = BOARD_UNREACHABLE;
   answer->place = 0;
   answer->of = 0;
   answer->pace[0] = '\0';
   answer->lod[0] = '\0';
   board_answer_copy_plain(answer->reason, sizeof answer->reason, reason);
}

static void board_answer_refused(BoardAnswer *answer, const char *reason)
{
   board_answer_unreachable(answer, reason);
   answer->verdict = BOARD_REFUSED;
}

// A board's word for a pace or a detail: a few lower-case letters, shown
// with a capital ("quick" as "Quick"). False for anything else.
static bool board_answer_word(const json &value, char *out)
{
   if (!value.is_string())
      return false;
   const std::string &text = value.get_ref<const std::string &>();
   if (text.empty() || text.size() >= BOARD_WORD_BYTES)
      return false;
   for (char c : text)
      if (c < 'a' || c > 'z')
         return false;
   snprintf(out, BOARD_WORD_BYTES, "%s", text.c_str());
   out[0] = (char)(out[0] - 'a' + 'A');
   return true;
}

static bool board_answer_count(const json &value, long least, long *out)
{
   if (!value.is_number_integer())
      return false;
   long long number = value.get<long long>();
   if (number < least || number > BOARD_ANSWER_MOST_GAMES)
      return false;
   *out = (long)number;
   return true;
}

// A ranked game's answer: its place among the `of` games of its board.
static bool board_answer_ranked(const json &body, BoardAnswer *answer)
{
   if (!body.is_object() || !body.contains("place") || !body.contains("of") ||
       !body.contains("pace") || !body.contains("lod"))
      return false;
   if (!board_answer_count(body["place"], 1, &answer->place) ||
       !board_answer_count(body["of"], 1, &answer->of) || answer->place > answer->of)
      return false;
   return board_answer_word(body["pace"], answer->pace) &&
          board_answer_word(body["lod"], answer->lod);
}

// The board's reason for a refusal, or `fallback` when it gave none in words.
static const char *board_answer_reason(const json &body, const char *fallback)
{
   for (const char *key : { "reason", "error" })
      if (body.is_object() && body.contains(key) && body[key].is_string() &&
          !body[key].get_ref<const std::string &>().empty())
         return body[key].get_ref<const std::string &>().c_str();
   return fallback;
}

// A busy board's answer: when to try again, if it said so in seconds.
static void board_answer_busy(const char *retry_after, BoardAnswer *answer)
{
   char *end = NULL;
   long seconds = retry_after ? strtol(retry_after, &end, 10) : -1;
   bool plain = retry_after && end != retry_after && *end == '\0' && seconds >= 0 &&
                seconds <= BOARD_ANSWER_MOST_RETRY_S;
   char reason[BOARD_REASON_BYTES];
   if (plain)
      snprintf(reason, sizeof reason, "it is busy; try again in %ld s", seconds);
   else
      snprintf(reason, sizeof reason, "it is busy; try again later");
   board_answer_unreachable(answer, reason);
}

void board_answer_parse(long status, const char *body, size_t size, const char *retry_after,
                        BoardAnswer *answer)
{
   json parsed = json::parse(body, body + size, nullptr, false);
   if (status == 429 || status == 503) {
      board_answer_busy(retry_after, answer);
      return;
   }
   if (status == 422 || status == 413) {
      board_answer_refused(answer, board_answer_reason(parsed, status == 413
                                                       ? "the file is too large"
                                                       : "the file was not accepted"));
      return;
   }
   if (status != 200 && status != 201) {
      char reason[BOARD_REASON_BYTES];
      snprintf(reason, sizeof reason, "it answered with status %ld", status);
      board_answer_unreachable(answer, reason);
      return;
   }
   if (parsed.is_discarded() || !board_answer_ranked(parsed, answer)) {
      board_answer_unreachable(answer, "its answer could not be read");
      return;
   }
   answer->verdict = status == 201 ? BOARD_RANKED : BOARD_ALREADY;
   answer->reason[0] = '\0';
}

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", ..., "21st".
static const char *board_answer_suffix(long place)
{
   if (place % 100 >= 11 && place % 100 <= 13)
      return "th";
   switch (place % 10) {
   case 1: return "st";
   case 2: return "nd";
   case 3: return "rd";
   default: return "th";
   }
}

void board_answer_words(const BoardAnswer *answer, char *out, size_t size)
{
   switch (answer->verdict) {
   case BOARD_RANKED:
      snprintf(out, size, "Proved: %ld%s of %ld on the board, %s pace, %s detail", answer->place,
               board_answer_suffix(answer->place), answer->of, answer->pace, answer->lod);
      return;
   case BOARD_ALREADY:
      snprintf(out, size, "Already on the board");
      return;
   case BOARD_REFUSED:
      snprintf(out, size, "Refused by the board: %s", answer->reason);
      return;
   case BOARD_UNREACHABLE:
      snprintf(out, size, "The board could not be reached: %s", answer->reason);
      return;
   }
}

int board_answer_exit_status(const BoardAnswer *answer)
{
   switch (answer->verdict) {
   case BOARD_RANKED:
   case BOARD_ALREADY:
      return 0;
   case BOARD_REFUSED:
      return 1;
   default:
      return 2;
   }
}
