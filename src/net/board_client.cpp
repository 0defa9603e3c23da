// The board's client: one bounded POST through libcurl, its answer gathered into a fixed buffer.
#include "net/board_client.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <curl/curl.h>

// What one send gathers of the answer; lives on the sending thread's stack.
struct BoardReply {
   char body[BOARD_CLIENT_ANSWER_MAX_BYTES];
   // Counts the bytes of `body` that are filled; `body` is neither cleared nor zero-terminated, so
   // nothing may read past this.
   size_t size;
   // Tells the body callback's own stop from other write errors, which libcurl reports with the
   // same code.
   bool too_large;
   // Stays empty when no Retry-After came; a value over 31 characters is cut.
   char retry_after[32];
};

enum { BOARD_CLIENT_URL_BYTES = 512 };

// libcurl hands the body over in pieces of its own choosing, so each call appends after the last.
static size_t board_client_body(char *data, size_t one, size_t count, void *context)
{
   BoardReply *reply = (BoardReply *)context;
   size_t size = one * count;
   // Compares with the room left, which cannot wrap since `size` never passes the buffer: with
   // 16000 of 16384 bytes held, 384 more fit and 385 do not.
   if (size > sizeof reply->body - reply->size) {
      // Returning less than was handed over ends the transfer at once.
      reply->too_large = true;
      return 0;
   }
   memcpy(reply->body + reply->size, data, size);
   reply->size += size;
   return size;
}

// Keeps the Retry-After header's value, for a busy board's answer.
static size_t board_client_header(char *data, size_t one, size_t count, void *context)
{
   BoardReply *reply = (BoardReply *)context;
   size_t size = one * count;
   static const char NAME[] = "Retry-After:";
   size_t name = sizeof NAME - 1;
   // The line is not zero-terminated, so the length test comes first and keeps the comparison
   // inside it. Header names match in either case.
   if (size <= name || strncasecmp(data, NAME, name) != 0)
      return size;
   size_t at = name, end = size;
   while (at < end && (data[at] == ' ' || data[at] == '\t'))
      at++;
   // The line end must go, since board_answer_busy accepts only digits up to the terminator:
   // "Retry-After: 120\r\n" leaves "120".
   while (end > at && (data[end - 1] == '\r' || data[end - 1] == '\n' || data[end - 1] == ' '))
      end--;
   snprintf(reply->retry_after, sizeof reply->retry_after, "%.*s", (int)(end - at), data + at);
   return size;
}

static void board_client_init_once(void)
{
   curl_global_init(CURL_GLOBAL_DEFAULT);
}

void board_client_init(void)
{
   // A second thread calling during the set-up waits here until it has finished.
   static pthread_once_t once = PTHREAD_ONCE_INIT;
   pthread_once(&once, board_client_init_once);
}

// The options of every send: bounded in time and size, http and https
// alone, no redirect, no signals (it runs beside the game's threads).
static void board_client_limit(CURL *curl)
{
   curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
   curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, (long)BOARD_CLIENT_TIMEOUT_MS);
   curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, (long)BOARD_CLIENT_TIMEOUT_MS);
   curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
   curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
   curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
   // Stops an answer whose declared length is too large; board_client_body keeps the bound when
   // none is declared.
   curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, (long)BOARD_CLIENT_ANSWER_MAX_BYTES);
}

// A failed transfer in the player's words.
static void board_client_failed(CURLcode code, const BoardReply *reply, BoardAnswer *answer)
{
   // Tested first, because a stop by board_client_body arrives as a general write error whose text
   // would not tell the reason.
   if (reply->too_large || code == CURLE_FILESIZE_EXCEEDED)
      board_answer_unreachable(answer, "its answer was larger than any board's");
   else if (code == CURLE_OPERATION_TIMEDOUT)
      board_answer_unreachable(answer, "it did not answer within 10 s");
   else if (code == CURLE_COULDNT_CONNECT)
      board_answer_unreachable(answer, "the connection was refused");
   else
      board_answer_unreachable(answer, curl_easy_strerror(code));
}

void board_client_send(const char *address, const unsigned char *bytes, size_t size,
                       BoardAnswer *answer)
{
   char url[BOARD_CLIENT_URL_BYTES];
   size_t length = strlen(address);
   // The upload path brings its own slash, so those ending the address are dropped to avoid a
   // double one.
   while (length > 0 && address[length - 1] == '/')
      length--;
   snprintf(url, sizeof url, "%.*s%s", (int)length, address, BOARD_CLIENT_UPLOAD_PATH);
   CURL *curl = curl_easy_init();
   if (!curl) {
      board_answer_unreachable(answer, "the network library could not start");
      return;
   }
   BoardReply reply_on_stack;
   BoardReply *reply = &reply_on_stack;
   reply->size = 0;
   reply->too_large = false;
   reply->retry_after[0] = '\0';
   struct curl_slist *headers =
      curl_slist_append(NULL, "Content-Type: application/octet-stream");
   board_client_limit(curl);
   curl_easy_setopt(curl, CURLOPT_URL, url);
   curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
   // libcurl keeps this pointer without copying, so `bytes` must stay valid until the transfer
   // ends. The size is given apart because a replay may hold zero bytes.
   curl_easy_setopt(curl, CURLOPT_POSTFIELDS, (const char *)bytes);
   curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)size);
   curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, board_client_body);
   curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply);
   curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, board_client_header);
   curl_easy_setopt(curl, CURLOPT_HEADERDATA, reply);
   CURLcode code = curl_easy_perform(curl);
   long status = 0;
   // A status such as 429 is still CURLE_OK here, so board_answer_parse judges it.
   curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
   if (code != CURLE_OK)
      board_client_failed(code, reply, answer);
   else
      board_answer_parse(status, reply->body, reply->size,
                         reply->retry_after[0] ? reply->retry_after : NULL, answer);
   // The handle uses the list during the transfer, so it is freed only afterwards.
   curl_slist_free_all(headers);
   curl_easy_cleanup(curl);
}
