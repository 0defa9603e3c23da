// Deadline server: the connection's loop of kept-alive requests, each read through a stream with a clock on the whole request.
#include "board/deadline_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "board/limits.h"

static double now_seconds(void)
{
   struct timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

// Waits for `events` on the socket for at most `seconds` (and not past
// `deadline`); true when they came.
static bool wait_socket(socket_t sock, short events, double seconds, double deadline)
{
   double left = deadline - now_seconds();
   if (left < seconds)
      seconds = left;
   if (seconds <= 0)
      return false;
   struct pollfd fd = { sock, events, 0 };
   int ready;
   do {
      ready = poll(&fd, 1, (int)(seconds * 1000) + 1);
   } while (ready < 0 && errno == EINTR);
   return ready > 0;
}

static void address_of(const struct sockaddr_storage &address, std::string &ip, int &port)
{
   char text[INET6_ADDRSTRLEN] = "";
   if (address.ss_family == AF_INET) {
      const struct sockaddr_in *in = (const struct sockaddr_in *)&address;
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      port = ntohs(in->sin_port);
   } else if (address.ss_family == AF_INET6) {
      const struct sockaddr_in6 *in6 = (const struct sockaddr_in6 *)&address;
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      port = ntohs(in6->sin6_port);
   }
   ip = text;
}

namespace {

// One request's stream: reading ends at the request's deadline or its
// bytes' limit, and the answer's deadline starts with its first write.
class DeadlineStream : public httplib::Stream {
public:
   explicit DeadlineStream(socket_t sock)
      : sock_(sock), read_deadline_(now_seconds() + BOARD_REQUEST_SECONDS), write_deadline_(0)
   {
   }
   bool is_readable() const override
   {
      return wait_socket(sock_, POLLIN, BOARD_READ_TIMEOUT_SECONDS, read_deadline_);
   }
   bool is_writable() const override
   {
      if (write_deadline_ == 0)
         write_deadline_ = now_seconds() + BOARD_ANSWER_SECONDS;
      return wait_socket(sock_, POLLOUT, BOARD_WRITE_TIMEOUT_SECONDS, write_deadline_);
   }
   ssize_t read(char *ptr, size_t size) override
   {
      ssize_t n = -1;
      if (size > BOARD_REQUEST_MAX_BYTES - read_bytes_)
         size = BOARD_REQUEST_MAX_BYTES - read_bytes_;
      if (size > 0 && is_readable()) {
         do {
            n = recv(sock_, ptr, size, 0);
         } while (n < 0 && errno == EINTR);
      }
      if (n < 0)
         read_failed_ = true;
      else
         read_bytes_ += (size_t)n;
      return n;
   }
   // Whether a read of this request timed out or failed: what is left of
   // it cannot be told from a next request.
   bool read_failed() const { return read_failed_; }
   ssize_t write(const char *ptr, size_t size) override
   {
      if (!is_writable())
         return -1;
      ssize_t n;
      do {
         n = send(sock_, ptr, size, MSG_NOSIGNAL);
      } while (n < 0 && errno == EINTR);
      return n;
   }
   void get_remote_ip_and_port(std::string &ip, int &port) const override
   {
      struct sockaddr_storage address = {};
      socklen_t length = sizeof address;
      ip.clear();
      port = -1;
      if (getpeername(sock_, (struct sockaddr *)&address, &length) == 0)
         address_of(address, ip, port);
   }
   void get_local_ip_and_port(std::string &ip, int &port) const override
   {
      struct sockaddr_storage address = {};
      socklen_t length = sizeof address;
      ip.clear();
      port = -1;
      if (getsockname(sock_, (struct sockaddr *)&address, &length) == 0)
         address_of(address, ip, port);
   }
   socket_t socket() const override { return sock_; }
private:
   socket_t sock_;
   double read_deadline_;
   mutable double write_deadline_;
   bool read_failed_ = false;
   size_t read_bytes_ = 0;
};

}  // namespace

bool DeadlineServer::process_and_close_socket(socket_t sock)
{
   bool served = false;
   // An idle kept-alive connection is polled in short waits, so that a
   // stopping server lets it go soon.
   for (size_t count = keep_alive_max_count_; count > 0 && is_running(); count--) {
      double idle_until = now_seconds() + (double)keep_alive_timeout_sec_;
      bool ready = false;
      while (!ready && is_running() && now_seconds() < idle_until)
         ready = wait_socket(sock, POLLIN, 0.1, idle_until);
      if (!ready)
         break;
      DeadlineStream stream(sock);
      bool closed = false;
      served = process_request(stream, count == 1, closed, nullptr);
      if (!served || closed || stream.read_failed())
         break;
   }
   shutdown(sock, SHUT_RDWR);
   close(sock);
   return served;
}
