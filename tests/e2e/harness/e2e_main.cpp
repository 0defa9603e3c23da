// Entry of the end-to-end tests: headless Allegro for the reference font, and a private X server.
#include <errno.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "x_session.h"

// One X server per test process: ctest runs every test in a process of
// its own, so tests never share a screen and may run side by side.
class XServerEnvironment : public ::testing::Environment {
public:
   void SetUp() override
   {
      std::string error;
      if (!x_session_start(&error))
         FAIL() << error;
   }
   void TearDown() override { x_session_stop(); }
};

int main(int argc, char **argv)
{
   ::testing::InitGoogleTest(&argc, argv);
   // Memory bitmaps and the built-in font need no display.
   if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
      return 1;
   ::testing::AddGlobalTestEnvironment(new XServerEnvironment);
   return RUN_ALL_TESTS();
}
