// A stand-in for the library's timer install, preloaded into the game so that a test hands it its logic steps one by one.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <allegro.h>

// The game's logic timer, taken over; its other timers run as usual.
static void (*step_handler)(void);

// Each byte the test writes into the FIFO is one call of the logic
// timer's handler, as the library's timer thread would make it.
static void *step_feeder(void *fifo)
{
   int fd = open((const char *)fifo, O_RDONLY | O_CLOEXEC);
   char byte;
   while (fd >= 0 && read(fd, &byte, 1) == 1)
      step_handler();
   return nullptr;
}

// Only with DUNECOIL_E2E_STEPS naming the FIFO, which only the tests
// set; the game itself reads no environment.
extern "C" int install_int_ex(void (*proc)(void), long speed)
{
   typedef int (*InstallFunction)(void (*)(void), long);
   static InstallFunction library_install = (InstallFunction)dlsym(RTLD_NEXT, "install_int_ex");
   const char *fifo = getenv("DUNECOIL_E2E_STEPS");
   // A change of pace asks for the logic timer again: its steps still
   // come from the FIFO alone.
   if (fifo && step_handler && proc == step_handler)
      return 0;
   if (!fifo || step_handler || speed != BPS_TO_TIMER(50))
      return library_install(proc, speed);
   step_handler = proc;
   pthread_t feeder;
   if (pthread_create(&feeder, nullptr, step_feeder, (void *)fifo) != 0)
      return -1;
   pthread_detach(feeder);
   return 0;
}
