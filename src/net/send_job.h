// The one send that may run at a time, on a thread of its own, so that the frames and the sound never wait for the network.
#ifndef DUNECOIL_SEND_JOB_H
#define DUNECOIL_SEND_JOB_H

#include <stddef.h>

#include "net/board_answer.h"

enum SendJobState {
   SEND_JOB_IDLE,      // none has started, or its answer was taken
   SEND_JOB_WAITING,   // on its way
   SEND_JOB_DONE       // its answer waits for send_job_take
};

// Starts sending the `size` bytes (at most REPLAY_FILE_MAX_BYTES) to
// `address` on a thread of its own; both are copied first. Returns false,
// starting nothing, while another send is waiting or its answer has not
// been taken, when the bytes are too many, or when no thread could start.
// Main thread only.
bool send_job_start(const char *address, const unsigned char *bytes, size_t size);

// Where the send stands. Costs one atomic read; allocates nothing, so it
// may be asked every frame.
SendJobState send_job_state(void);

// Copies the answer of a DONE send into `answer` and makes the job IDLE
// again; returns false, touching nothing, for any other state. Main thread only.
bool send_job_take(BoardAnswer *answer);

#endif
