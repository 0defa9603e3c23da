// The headless send: the file checked as a replay, its bytes sent as they are, the answer on stdout.
#include "shell/send_command.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "settings/config.h"
#include "files/regular_file.h"
#include "replay/replay_file.h"
#include "net/board_address.h"
#include "net/board_client.h"

enum { SEND_COMMAND_NOT_SENT = 2 };

#define SEND_COMMAND_NO_ADDRESS \
   "no board is set: put address=http://host:port under [board] in " CONFIG_FILE \
   ", or type it in the game under Options, Board"

// Reads the file's bytes, at most one replay file's, into `bytes`, and
// checks that they are one. Returns the count, or -1 after one line on
// stderr that says why the file is refused.
static long send_command_read(const char *path, unsigned char *bytes, size_t room)
{
   long long length;
   int fd = regular_file_open(path, &length);
   ReplayFileError error = REPLAY_FILE_OK;
   ssize_t got = -1;
   if (fd < 0 && errno == 0)
      error = REPLAY_FILE_NOT_REGULAR;
   if (fd >= 0) {
      got = regular_file_read(fd, bytes, room);
      int read_error = errno;
      close(fd);
      errno = read_error;
   }
   if (fd < 0 && error == REPLAY_FILE_OK) {
      fprintf(stderr, "dunecoil: cannot send %s: %s\n", path, strerror(errno));
      return -1;
   }
   if (error == REPLAY_FILE_OK && got < 0) {
      fprintf(stderr, "dunecoil: cannot send %s: %s\n", path, strerror(errno));
      return -1;
   }
   if (error == REPLAY_FILE_OK && (size_t)got >= room)
      error = REPLAY_FILE_TOO_LARGE;
   Recording game;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   if (error == REPLAY_FILE_OK)
      error = replay_file_decode(bytes, (size_t)got, &game, made_by);
   if (error != REPLAY_FILE_OK) {
      fprintf(stderr, "dunecoil: cannot send %s: %s\n", path, replay_file_reason(error));
      return -1;
   }
   return (long)got;
}

int send_command_run(const char *path)
{
   config_load();
   const char *address = config_get_string(BOARD_ADDRESS_SECTION, BOARD_ADDRESS_KEY, "");
   char reason[BOARD_ADDRESS_REASON_BYTES];
   if (address[0] == '\0') {
      fprintf(stderr, "dunecoil: %s\n", SEND_COMMAND_NO_ADDRESS);
      return SEND_COMMAND_NOT_SENT;
   }
   if (!board_address_check(address, reason)) {
      fprintf(stderr, "dunecoil: the board's address in %s is refused: %s\n", CONFIG_FILE, reason);
      return SEND_COMMAND_NOT_SENT;
   }
   // One byte more than a replay file can hold shows a file too large.
   static unsigned char bytes[REPLAY_FILE_MAX_BYTES + 1];
   long size = send_command_read(path, bytes, sizeof bytes);
   if (size < 0)
      return SEND_COMMAND_NOT_SENT;
   board_client_init();
   BoardAnswer answer;
   board_client_send(address, bytes, (size_t)size, &answer);
   char words[BOARD_REASON_BYTES + 64];
   board_answer_words(&answer, words, sizeof words);
   printf("%s\n", words);
   if (fflush(stdout) != 0 || ferror(stdout)) {
      fprintf(stderr, "dunecoil: the send's line could not be written\n");
      return SEND_COMMAND_NOT_SENT;
   }
   return board_answer_exit_status(&answer);
}
