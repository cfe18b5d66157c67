/*
 * Carries HTTP traffic over TLS on a non-blocking socket and runs each accepted connection on its
 * own thread. Each failed SSL call goes through one retry step, which polls the socket together
 * with a stop descriptor until a deadline. Three outcomes are kept apart: a broken stream stays
 * unusable, while an expired deadline or a spent allowance concerns one request and still lets a
 * reply be written. Output is gathered and flushed before the stream waits for input, so a peer is
 * not left waiting for a reply that sits in the buffer.
 */
#include "SandboxConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace QD::Sandbox {

namespace {

// Per thread, so a refusal on the accepting thread does not affect connections running on workers.
thread_local bool tRefusing = false;

int MillisecondsUntil(TClock::time_point deadline) {
  // Rounds up: with 0.4 ms left, rounding down would give poll a zero timeout and end the wait
  // early. A deadline already past gives 0, and the upper clamp keeps the value within int.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

void Address(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  ip = text;
}

}  // namespace

// The limits are held by reference and must outlive the stream. The descriptors and the SSL object
// are borrowed; nothing here frees them.
TTlsStream::TTlsStream(int fd, SSL* ssl, int stopFd, const TServerLimits& limits)
    : FFd(fd), FSsl(ssl), FStopFd(stopFd), FLimits(limits) {}

// Only a timeout sets FExpired. A stop or a poll error returns false without it, which lets Fill
// tell a late request from a dead connection.
bool TTlsStream::Wait(short events, TClock::time_point deadline) {
  pollfd fds[2] = {{FFd, events, 0}, {FStopFd, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, MillisecondsUntil(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      FExpired = true;
      return false;
    }
    if (n < 0 || fds[1].revents != 0) return false;
    // Errors and hang-ups are left for the TLS layer to report.
    return true;
  }
}

// After a failed SSL call: waits for what it needs and says whether to try again.
bool TTlsStream::Retry(int result, TClock::time_point deadline) {
  switch (SSL_get_error(FSsl, result)) {
    case SSL_ERROR_WANT_READ:
      return Wait(POLLIN, deadline);
    case SSL_ERROR_WANT_WRITE:
      return Wait(POLLOUT, deadline);
    default:
      // OpenSSL's error queue belongs to the thread, and leftovers could distort the next
      // SSL_get_error.
      ERR_clear_error();
      return false;
  }
}

bool TTlsStream::Handshake(TClock::time_point deadline) {
  for (;;) {
    const int r = SSL_accept(FSsl);
    if (r == 1) return true;
    if (!Retry(r, deadline)) {
      FBroken = true;
      return false;
    }
  }
}

bool TTlsStream::WaitForRequest(TClock::time_point deadline) {
  if (FBroken) return false;
  // Bytes already decrypted are invisible to poll, so both buffers are checked before the socket.
  if (FInPos < FInEnd || SSL_pending(FSsl) > 0) return true;
  if (!Flush()) return false;
  // Polls directly and not through Wait, so that an idle connection running out of time does not
  // count as an expired request.
  pollfd fds[2] = {{FFd, POLLIN, 0}, {FStopFd, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, MillisecondsUntil(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && fds[1].revents == 0;
  }
}

// Clears the marks of the previous request but not FBroken. Input already buffered is kept, as it
// may be the start of this request.
void TTlsStream::BeginRequest(TClock::time_point deadline, std::size_t allowance) {
  FReadDeadline = deadline;
  FAllowance = allowance;
  FExpired = false;
  FOverAllowance = false;
}

bool TTlsStream::Fill() {
  // The peer may be waiting for what was written (an interim 100 Continue).
  if (!Flush()) return false;
  for (;;) {
    const int n = SSL_read(FSsl, FIn, sizeof FIn);
    if (n > 0) {
      FInPos = 0;
      FInEnd = static_cast<std::size_t>(n);
      return true;
    }
    if (SSL_get_error(FSsl, n) == SSL_ERROR_ZERO_RETURN) return false;
    if (!Retry(n, FReadDeadline)) {
      // A late request still gets its answer; a failed read ends the connection.
      if (!FExpired) FBroken = true;
      return false;
    }
  }
}

// Returns 0 only when the peer has closed the TLS session; expiry, failure and a spent allowance
// give -1. With 500 bytes buffered and an allowance of 100, one call yields at most 100 bytes, and
// once they are used up the next call sets FOverAllowance.
ssize_t TTlsStream::read(char* ptr, std::size_t size) {
  if (FBroken || FExpired) return -1;
  if (FAllowance == 0) {
    FOverAllowance = true;
    return -1;
  }
  if (FInPos == FInEnd && !Fill()) return FBroken || FExpired ? -1 : 0;
  const std::size_t n = std::min({size, FInEnd - FInPos, FAllowance});
  std::memcpy(ptr, FIn + FInPos, n);
  FInPos += n;
  FAllowance -= n;
  return static_cast<ssize_t>(n);
}

// Success means the bytes were accepted, not sent; a later flush may still fail and mark the
// stream broken.
ssize_t TTlsStream::write(const char* ptr, std::size_t size) {
  if (FBroken) return -1;
  FOut.append(ptr, size);
  if (FOut.size() >= 64 * 1024 && !Flush()) return -1;
  return static_cast<ssize_t>(size);
}

bool TTlsStream::Flush() {
  if (FBroken) return false;
  const auto deadline = TClock::now() + FLimits.Write;
  std::size_t offset = 0;
  while (offset < FOut.size()) {
    std::size_t written = 0;
    // After a retry the offset is unchanged, so the same data and length are passed again, as
    // OpenSSL expects.
    const int r = SSL_write_ex(FSsl, FOut.data() + offset, FOut.size() - offset, &written);
    if (r == 1) {
      offset += written;
    } else if (!Retry(r, deadline)) {
      FBroken = true;
      break;
    }
  }
  FOut.clear();
  return !FBroken;
}

void TTlsStream::Close(bool drain) {
  if (!FBroken && Flush()) {
    SSL_shutdown(FSsl);  // one close_notify; its answer is not awaited
    ERR_clear_error();
  }
  if (!drain || FBroken) return;
  // Closing with unread input makes the kernel send a reset, which can
  // destroy the reply before the client reads it.
  ::shutdown(FFd, SHUT_WR);
  const auto deadline = TClock::now() + std::chrono::seconds(2);
  char sink[16 * 1024];
  // The drain ends after 8 MiB, 2 seconds or 500 ms of silence, so a peer that keeps sending
  // cannot hold the thread.
  for (std::size_t total = 0; total < (8u << 20);) {
    pollfd fd{FFd, POLLIN, 0};
    const int wait = std::min(500, MillisecondsUntil(deadline));
    if (::poll(&fd, 1, wait) <= 0) break;
    const ssize_t n = ::recv(FFd, sink, sizeof sink, 0);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
}

bool TTlsStream::is_readable() const {
  if (FInPos < FInEnd || SSL_pending(FSsl) > 0) return true;
  pollfd fd{FFd, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

bool TTlsStream::is_writable() const {
  pollfd fd{FFd, POLLOUT, 0};
  return !FBroken && ::poll(&fd, 1, 0) > 0;
}

void TTlsStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (::getpeername(FFd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    Address(addr, ip, port);
  }
}

void TTlsStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    Address(addr, ip, port);
  }
}

// ---- threads ------------------------------------------------------------------

bool TConnectionThreads::Refusing() { return tRefusing; }

// A worker sets Done while holding FMutex, so whoever sees it here knows the worker needs the lock
// no more and join cannot deadlock.
void TConnectionThreads::Reap() {
  for (auto it = FWorkers.begin(); it != FWorkers.end();) {
    if (it->Done) {
      it->Thread.join();
      it = FWorkers.erase(it);
    } else {
      ++it;
    }
  }
}

void TConnectionThreads::enqueue(std::function<void()> fn) {
  std::unique_lock<std::mutex> lock(FMutex);
  const auto refuse = [&] {
    // The lock is released first, as fn runs here and workers need the mutex to finish.
    lock.unlock();
    tRefusing = true;
    fn();
    tRefusing = false;
  };
  Reap();
  if (FRunning >= FLimit) {
    refuse();
    return;
  }
  auto worker = FWorkers.emplace(FWorkers.end());
  try {
    // The lock is held until the thread is stored, so it cannot finish first.
    worker->Thread = std::thread([this, worker, fn]() mutable {
      fn();
      // Whatever the task captured is destroyed before the worker counts as finished, so shutdown
      // cannot return ahead of it.
      fn = nullptr;
      std::lock_guard<std::mutex> done(FMutex);
      worker->Done = true;
      --FRunning;
      FChanged.notify_all();
    });
    ++FRunning;
  } catch (const std::system_error&) {
    // Out of threads: this connection is refused like one past the limit.
    FWorkers.erase(worker);
    refuse();
  }
}

// Waits for running connections without interrupting them. A second call, as from the destructor,
// finds nothing left to join.
void TConnectionThreads::shutdown() {
  std::unique_lock<std::mutex> lock(FMutex);
  FChanged.wait(lock, [this] { return FRunning == 0; });
  Reap();
}

}  // namespace QD::Sandbox
