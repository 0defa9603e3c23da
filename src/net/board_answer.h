// The board's answer to one sent replay file: read from its status and body, and told in words.
#ifndef DUNECOIL_BOARD_ANSWER_H
#define DUNECOIL_BOARD_ANSWER_H

#include <stddef.h>

// What became of a sent game.
enum BoardVerdict {
   BOARD_RANKED,        // proved and placed now
   BOARD_ALREADY,       // the board held this very file before
   BOARD_REFUSED,       // the board read it and would not rank it (not as recorded, damaged)
   BOARD_UNREACHABLE    // no usable answer: no connection, time out, busy, garbage
};

enum {
   BOARD_REASON_BYTES = 160,   // a reason as the board or the client words it, cut to fit
   BOARD_WORD_BYTES = 16       // a pace's or a level of detail's word
};

struct BoardAnswer {
   BoardVerdict verdict;
   long place;                        // RANKED and ALREADY: 1 for the best
   long of;                           // RANKED and ALREADY: the games on that board
   char pace[BOARD_WORD_BYTES];       // RANKED and ALREADY: "Quick"
   char lod[BOARD_WORD_BYTES];        // RANKED and ALREADY: "Normal"
   char reason[BOARD_REASON_BYTES];   // REFUSED and UNREACHABLE
};

// Sets `answer` to UNREACHABLE for `reason` (printable text, cut to fit).
void board_answer_unreachable(BoardAnswer *answer, const char *reason);

// Reads the board's answer: its HTTP status, its body of `size` bytes
// (any bytes: it may be crafted) and its Retry-After header (NULL when it
// sent none). A 201 or 200 must hold the place, the board's count, the
// pace and the detail; 422 and 413 refuse, with the board's reason when
// it gave one in plain words; 429, 503 and every other status, or a body
// that is no such answer, leave the game unsent (UNREACHABLE). Allocates
// only while it reads, never past the body's size.
void board_answer_parse(long status, const char *body, size_t size, const char *retry_after,
                        BoardAnswer *answer);

// The answer in one line for the player: "Proved: 3rd of 57 on the board,
// Quick pace, Normal detail", "Already on the board", "Refused by the
// board: <reason>" or "The board could not be reached: <reason>".
void board_answer_words(const BoardAnswer *answer, char *out, size_t size);

// The exit status of a headless send: 0 ranked (now or before), 1 refused,
// 2 not sent.
int board_answer_exit_status(const BoardAnswer *answer);

#endif
