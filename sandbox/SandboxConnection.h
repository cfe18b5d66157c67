// One HTTPS connection of the sandbox: the TLS stream the HTTP layer reads
// and writes, with time and size bounds, and the threads that run connections.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "SandboxServer.h"

namespace QD::Sandbox {

using TClock = std::chrono::steady_clock;

// The request line and headers may take this much; the body gets its own allowance.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// A TLS session over a non-blocking socket. Reads are buffered and bounded by
// a deadline and a byte allowance per request; writes are gathered and leave
// in one go at Flush() or before the stream waits for the peer.
class TTlsStream final : public httplib::Stream {
 public:
  // `stopFd` becomes readable when the server stops; every wait then ends.
  TTlsStream(int fd, SSL* ssl, int stopFd, const TServerLimits& limits);

  bool Handshake(TClock::time_point deadline);
  // True when a request's first byte is here before `deadline`.
  bool WaitForRequest(TClock::time_point deadline);
  // Starts the clock and the allowance of one request.
  void BeginRequest(TClock::time_point deadline, std::size_t allowance);
  void SetAllowance(std::size_t bytes) { FAllowance = bytes; }
  bool Flush();
  // Closes the TLS session; with `drain`, first lets the peer see the reply
  // before the socket closes on data it is still sending.
  void Close(bool drain);

  bool Expired() const { return FExpired; }
  bool OverAllowance() const { return FOverAllowance; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, std::size_t size) override;
  ssize_t write(const char* ptr, std::size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return FFd; }

 private:
  bool Fill();
  // Waits for `events` on the socket; false on deadline, stop or error.
  bool Wait(short events, TClock::time_point deadline);
  bool Retry(int result, TClock::time_point deadline);

  int FFd;
  SSL* FSsl;
  int FStopFd;
  const TServerLimits& FLimits;
  char FIn[16 * 1024];
  std::size_t FInPos = 0;
  std::size_t FInEnd = 0;
  std::string FOut;
  TClock::time_point FReadDeadline;
  std::size_t FAllowance = kMaxHeaderBytes;
  bool FBroken = false;
  bool FExpired = false;
  bool FOverAllowance = false;
};

// One thread per connection, so a slow or silent client never keeps another
// one waiting; beyond `limit` connections, new ones are closed at once.
class TConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit TConnectionThreads(std::size_t limit) : FLimit(limit) {}
  ~TConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // Set while a connection runs on the accepting thread only to be refused.
  static bool Refusing();

 private:
  struct TWorker {
    std::thread Thread;
    bool Done = false;
  };
  void Reap();  // joins finished threads; FMutex held

  std::size_t FLimit;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::list<TWorker> FWorkers;
  std::size_t FRunning = 0;
};

}  // namespace QD::Sandbox
