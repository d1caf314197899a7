#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A small layer over POSIX sockets, IPv4 only. Addresses are host-order
// numbers (a.b.c.d has a as its top byte), ports are host-order ints.
// Every call retries on EINTR. Where a call can fail it leaves the system's
// error number in *err when err is not null.

constexpr int kZtNoSocket = -1;

enum ZtWaitResult {
  kZtWaitReady = 0,
  kZtWaitTimedOut = 1,
  kZtWaitFailed = 2,
};

// The system's text for an error number (strerror_r: threads run at once).
std::string ztSystemErrorText(int err);

// Sockets are opened close-on-exec and in blocking mode. TCP sockets send
// each piece at once (TCP_NODELAY): a frame goes out in one send, and a small
// frame waiting for the peer's delayed acknowledgement costs a round trip.
int ztOpenTcpSocket(int* err = nullptr);
int ztOpenUdpSocket(int* err = nullptr);
// False when the system reports a failed close.
bool ztCloseSocket(int fd, int* err = nullptr);

// Waits up to timeoutMs (0: only looks) until the socket can be read, or
// written. A hang-up or a pending error counts as ready: the next send or
// receive reports it.
ZtWaitResult ztWaitSocket(int fd, bool forWrite, int timeoutMs, int* err = nullptr);
// Waits up to timeoutMs until one of n sockets can be read; ready[i] tells
// which. The number of ready sockets, 0 on time-out, -1 on failure.
int ztWaitReadable(const int* fds, int n, bool* ready, int timeoutMs, int* err = nullptr);
// The same, waiting for writing on the sockets whose forWrite[i] is set.
int ztWaitSockets(const int* fds, const bool* forWrite, int n, bool* ready, int timeoutMs, int* err = nullptr);

// Connects, giving up after timeoutMs (err is then ETIMEDOUT).
bool ztConnectSocket(int fd, uint32_t address, int port, int timeoutMs, int* err = nullptr);

// One send that neither blocks nor raises SIGPIPE: the bytes taken, or -1
// (err EAGAIN when the socket buffer is full, EPIPE when the peer has gone).
long ztSendSome(int fd, const void* data, size_t n, int* err = nullptr);
// One receive that does not block: the bytes read, 0 when the peer closed,
// -1 on failure (err EAGAIN when nothing is there yet).
long ztReceiveSome(int fd, void* buffer, size_t n, int* err = nullptr);
long ztSendTo(int fd, const void* data, size_t n, uint32_t address, int port, int* err = nullptr);
// The sender's address and port come back through address and port.
long ztReceiveFrom(int fd, void* buffer, size_t n, uint32_t* address, int* port, int* err = nullptr);

bool ztBindSocket(int fd, uint32_t address, int port, int* err = nullptr);
// The socket is put in non-blocking mode so that an accept after a wait never
// hangs on a connection that went away in between.
bool ztListenSocket(int fd, int backlog, int* err = nullptr);
// The accepted socket is blocking and sends at once like every TCP socket;
// the peer's address and port come back.
int ztAcceptSocket(int fd, uint32_t* address, int* port, int* err = nullptr);
bool ztSetBroadcast(int fd, int* err = nullptr);
bool ztSetReuseAddress(int fd, int* err = nullptr);
bool ztSetNoDelay(int fd, int* err = nullptr);
// Whether a TCP socket sends at once; false when it cannot be asked.
bool ztNoDelay(int fd);
// The local port the socket is bound to; -1 on failure.
int ztSocketPort(int fd, int* err = nullptr);

// The first IPv4 address of a host name (getaddrinfo); false when it has none.
bool ztLookUpHost(const char* host, uint32_t* address);
