// The send's thread: a fixed record that the main thread fills, the thread answers and the main thread reads back.
#include "net/send_job.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "replay/replay_file.h"
#include "net/board_address.h"
#include "net/board_client.h"

// The one send. The main thread writes the address and the bytes while
// the state is IDLE, then sets WAITING; the thread alone writes the
// answer, then sets DONE; the main thread reads the answer and sets IDLE.
// Plain data only, so that a send still running when the process ends
// has nothing torn down under it.
struct SendJob {
   std::atomic<int> state;
   char address[BOARD_ADDRESS_BYTES];
   unsigned char bytes[REPLAY_FILE_MAX_BYTES];
   size_t size;
   BoardAnswer answer;
};

static SendJob send_job;

static void *send_job_run(void *)
{
   board_client_init();
   board_client_send(send_job.address, send_job.bytes, send_job.size, &send_job.answer);
   send_job.state.store(SEND_JOB_DONE, std::memory_order_release);
   return NULL;
}

bool send_job_start(const char *address, const unsigned char *bytes, size_t size)
{
   if (send_job.state.load(std::memory_order_acquire) != SEND_JOB_IDLE ||
       size > sizeof send_job.bytes || strlen(address) >= sizeof send_job.address)
      return false;
   snprintf(send_job.address, sizeof send_job.address, "%s", address);
   memcpy(send_job.bytes, bytes, size);
   send_job.size = size;
   send_job.state.store(SEND_JOB_WAITING, std::memory_order_release);
   pthread_attr_t attributes;
   pthread_attr_init(&attributes);
   // Nobody joins it: it ends by itself within the client's time bound.
   pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
   pthread_t thread;
   int error = pthread_create(&thread, &attributes, send_job_run, NULL);
   pthread_attr_destroy(&attributes);
   if (error != 0) {
      send_job.state.store(SEND_JOB_IDLE, std::memory_order_release);
      return false;
   }
   return true;
}

SendJobState send_job_state(void)
{
   return (SendJobState)send_job.state.load(std::memory_order_acquire);
}

bool send_job_take(BoardAnswer *answer)
{
   if (send_job.state.load(std::memory_order_acquire) != SEND_JOB_DONE)
      return false;
   *answer = send_job.answer;
   send_job.state.store(SEND_JOB_IDLE, std::memory_order_release);
   return true;
}
