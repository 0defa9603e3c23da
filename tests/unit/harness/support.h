// Test support: headless Allegro, the colour depths, a scratch directory.
#ifndef DUNECOIL_TEST_SUPPORT_H
#define DUNECOIL_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>
#include <allegro.h>

// The colour depths the game runs in.
const int GAME_DEPTHS[] = { 15, 16, 24, 32 };

// Makes depth the colour depth of bitmaps created from now on (Allegro is
// installed headless, with no graphics mode, once for the whole run).
void test_set_depth(int depth);

// Headless, allegro_message prints to stdout, while death tests match
// stderr: call this first inside an EXPECT_EXIT statement to see messages.
void test_route_messages_to_stderr(void);

// Bytes of heap in use: the sanitizer's count under AddressSanitizer,
// otherwise the test programs' own count of every live block.
size_t test_heap_in_use(void);

// Runs `body` in a child process as a player who is not root, in the
// same working directory: when the tests run as root, the child first
// makes the directory its own and becomes the user nobody, so that a file
// of mode 000 is as unreadable to it as to any player. Returns the body's
// result as the child's exit status (0..255), with what it wrote on
// stderr in *err.
int test_as_player(const std::function<int()> &body, std::string *err);

// The whole content of the file at `path`, read in binary; empty, with
// *exists false, when it cannot be opened.
std::vector<unsigned char> file_bytes(const std::string &path, bool *exists = nullptr);

// True when both bitmaps have the same size and every pixel the same.
bool same_pixels(BITMAP *a, BITMAP *b);

// A fresh directory that becomes the working directory while the object
// lives; the previous one is restored and the directory removed after.
// With_pictures copies "mars.bmp" and "eye.bmp" from the project's data.
class ScratchDir {
public:
   explicit ScratchDir(bool with_pictures = true);
   ~ScratchDir();
   const std::string &path() const { return dir_; }
   // Writes `size` bytes to `name` inside the directory.
   void write_file(const char *name, const void *bytes, size_t size) const;
   // The whole content of `name`, or "" with *exists false when missing.
   std::string read_file(const char *name, bool *exists = nullptr) const;
private:
   std::string dir_;
   std::string old_cwd_;
};

#endif
