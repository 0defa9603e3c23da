// The board's HTTP routes, on cpp-httplib's server: uploads, the boards, the files and the page.
#ifndef DUNECOIL_BOARD_ROUTES_H
#define DUNECOIL_BOARD_ROUTES_H

#include <httplib.h>

#include "board/check_pool.h"
#include "board/rate_limit.h"
#include "store/store.h"

// What the routes use; not owned, outlives the server.
struct Routes {
   Store *store;
   CheckPool *pool;
   RateLimit *rate;
   double (*clock)(void);   // steady seconds, for the rate
};

// Sets the server's limits (body, timeouts, kept-alive connections, its
// threads: `threads` checkers plus the queue and the readers) and every
// route. Every answer is JSON but the page and the files; every failure
// has a status and a one-line reason.
void routes_install(httplib::Server *server, Routes *routes, int threads);

// Steady seconds since some fixed moment.
double routes_clock(void);

#endif
