// Test entry: Allegro without any display, then every test.
#include <errno.h>
#include <stdio.h>
#include <malloc.h>
#include <stdlib.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "support.h"

void test_set_depth(int depth)
{
   set_color_depth(depth);
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);

size_t test_heap_in_use(void)
{
   return __sanitizer_get_current_allocated_bytes();
}
#else
// glibc's own totals (mallinfo2) count blocks parked in its per-thread
// caches as in use and move big blocks between mmap and the heap as its
// thresholds adapt, so a release and an equal allocation need not cancel
// out. The test programs count instead: every allocation of the process,
// the library's included, goes through these and on to glibc's own
// allocator, and the count is of the usable bytes of the live blocks.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

static std::atomic<size_t> heap_bytes_in_use;

static void *heap_counted(void *block)
{
   if (block)
      heap_bytes_in_use += malloc_usable_size(block);
   return block;
}

extern "C" void *malloc(size_t size)
{
   return heap_counted(__libc_malloc(size));
}

extern "C" void *calloc(size_t count, size_t size)
{
   return heap_counted(__libc_calloc(count, size));
}

extern "C" void free(void *block)
{
   if (!block)
      return;
   heap_bytes_in_use -= malloc_usable_size(block);
   __libc_free(block);
}

extern "C" void *realloc(void *block, size_t size)
{
   size_t old = block ? malloc_usable_size(block) : 0;
   void *moved = __libc_realloc(block, size);
   // A failed realloc keeps the old block; a size of 0 frees it.
   if (!moved && size != 0)
      return nullptr;
   heap_bytes_in_use -= old;
   return heap_counted(moved);
}

extern "C" void *memalign(size_t alignment, size_t size)
{
   return heap_counted(__libc_memalign(alignment, size));
}

extern "C" void *aligned_alloc(size_t alignment, size_t size)
{
   return memalign(alignment, size);
}

extern "C" int posix_memalign(void **out, size_t alignment, size_t size)
{
   if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
      return EINVAL;
   void *block = memalign(alignment, size);
   if (!block)
      return ENOMEM;
   *out = block;
   return 0;
}

extern "C" void *valloc(size_t size)
{
   return memalign((size_t)sysconf(_SC_PAGESIZE), size);
}

extern "C" void *pvalloc(size_t size)
{
   size_t page = (size_t)sysconf(_SC_PAGESIZE);
   return memalign(page, (size + page - 1) / page * page);
}

size_t test_heap_in_use(void)
{
   return heap_bytes_in_use;
}
#endif

void test_route_messages_to_stderr(void)
{
   fflush(stdout);
   dup2(STDERR_FILENO, STDOUT_FILENO);
}

static void copy_file(const std::string &from, const std::string &to)
{
   std::ifstream in(from, std::ios::binary);
   ASSERT_TRUE(in.good()) << "missing " << from;
   std::ofstream out(to, std::ios::binary);
   out << in.rdbuf();
}

ScratchDir::ScratchDir(bool with_pictures)
{
   char cwd[4096];
   if (getcwd(cwd, sizeof cwd))
      old_cwd_ = cwd;
   char pattern[] = "/tmp/dunecoil-test-XXXXXX";
   const char *made = mkdtemp(pattern);
   EXPECT_NE(made, nullptr);
   dir_ = made ? made : "/tmp";
   if (with_pictures) {
      copy_file(std::string(DUNECOIL_DATA_DIR) + "/mars.bmp", dir_ + "/mars.bmp");
      copy_file(std::string(DUNECOIL_DATA_DIR) + "/eye.bmp", dir_ + "/eye.bmp");
   }
   EXPECT_EQ(chdir(dir_.c_str()), 0);
}

ScratchDir::~ScratchDir()
{
   if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0)
      ADD_FAILURE() << "cannot return to " << old_cwd_;
   std::string cmd = "rm -rf '" + dir_ + "'";
   if (dir_ != "/tmp" && system(cmd.c_str()) != 0)
      ADD_FAILURE() << "cannot remove " << dir_;
}

void ScratchDir::write_file(const char *name, const void *bytes, size_t size) const
{
   std::ofstream out(dir_ + "/" + name, std::ios::binary);
   out.write(static_cast<const char *>(bytes), (std::streamsize)size);
}

std::string ScratchDir::read_file(const char *name, bool *exists) const
{
   std::ifstream in(dir_ + "/" + name, std::ios::binary);
   if (exists)
      *exists = in.good();
   if (!in.good())
      return "";
   std::ostringstream all;
   all << in.rdbuf();
   return all.str();
}

// The user and group of nobody on Debian.
enum { TEST_NOBODY = 65534 };

int test_as_player(const std::function<int()> &body, std::string *err)
{
   int pipe_fds[2];
   if (pipe(pipe_fds) != 0)
      return -1;
   pid_t pid = fork();
   if (pid == 0) {
      dup2(pipe_fds[1], 2);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      if (geteuid() == 0 &&
          (chown(".", TEST_NOBODY, TEST_NOBODY) != 0 || setgroups(0, NULL) != 0 ||
           setgid(TEST_NOBODY) != 0 || setuid(TEST_NOBODY) != 0))
         _exit(254);
      int result = body();
      fflush(stderr);
      _exit(result & 0xff);
   }
   close(pipe_fds[1]);
   err->clear();
   char buffer[512];
   ssize_t got;
   while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
      err->append(buffer, (size_t)got);
   close(pipe_fds[0]);
   int status = -1;
   if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
      return -1;
   return WEXITSTATUS(status);
}

int main(int argc, char **argv)
{
   ::testing::InitGoogleTest(&argc, argv);
   // Death tests fork; "threadsafe" re-runs the binary so that Allegro's
   // state in the child is the one a fresh process would have.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
      fprintf(stderr, "cannot start Allegro headless\n");
      return 1;
   }
   set_color_depth(16);
   return RUN_ALL_TESTS();
}

std::vector<unsigned char> file_bytes(const std::string &path, bool *exists)
{
   std::vector<unsigned char> bytes;
   FILE *f = fopen(path.c_str(), "rb");
   if (exists)
      *exists = f != nullptr;
   if (!f)
      return bytes;
   unsigned char buffer[4096];
   size_t n;
   while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
   fclose(f);
   return bytes;
}

bool same_pixels(BITMAP *a, BITMAP *b)
{
   if (a->w != b->w || a->h != b->h)
      return false;
   for (int y = 0; y < a->h; y++)
      for (int x = 0; x < a->w; x++)
         if (getpixel(a, x, y) != getpixel(b, x, y))
            return false;
   return true;
}
