// The sockets of the link between hosts: address and port texts, the socket options, frames
// over TCP and status datagrams over UDP. Sockets are non-blocking; every wait is a poll in
// slices, so a stop request (SIGTERM) ends a wait that would otherwise have no limit.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rlink {

constexpr int kWaitMs = 15000;      // each wait of a frame send or receive
constexpr int kEndless = -1;

// Set by the stop handler; waits without limit end when it turns true.
extern std::atomic<bool> stop_requested;

// The decimal port of the service "qzreport" ("tcp" or "udp"), or 3707 / 3709.
std::string ServicePort(bool udp);
// A port text: empty 0, a number (0x hex, 0 octal), or a service name (qzreport falls back).
uint16_t ResolvePort(const std::string& text, bool udp);
// An address text: empty any, "*" broadcast, a dotted number, or a host name ("localhost"
// falls back to 127.0.0.1). false when a name cannot be looked up (the address is then any).
bool ResolveAddress(const std::string& text, uint32_t* address);
// The addresses of a ";"-separated list of hosts (names that cannot be looked up, "*" and
// empty names left out): the managers whose datagrams are believed.
std::vector<uint32_t> ResolveHostList(const std::string& text);
// Socket of the type bound to the address and port; options (16384-byte buffers, no-delay
// or broadcast) unless plain. Non-blocking and close-on-exec. -1 on failure.
int MakeSocket(bool udp, const std::string& address, const std::string& port, bool plain);
void SetOptions(int fd, bool udp);
// This host's IPv4 address as peers see it: the bind address when one is given, else the
// first non-loopback interface that is up, else 127.0.0.1 (host order).
uint32_t OwnAddress(const std::string& bind_address);
// Connects fd to address:port within timeout_ms; false on failure.
bool Connect(int fd, uint32_t address, uint16_t port, int timeout_ms);

struct Piece {
  const void* data;
  size_t size;
};
// One frame of the pieces; true when all was sent.
bool SendFrame(int fd, const std::vector<Piece>& pieces, int timeout_ms = kWaitMs);
enum class Received { kFrame, kDropped, kClosed, kBad };
// One frame into body (at most limit bytes: a longer one is kBad and the link is out of
// step). header_ms bounds the wait for the header (kEndless: none); the body has kWaitMs per
// wait. kClosed: the peer closed the link (or it failed) before a header.
Received ReceiveFrame(int fd, std::vector<unsigned char>* body, size_t limit, int header_ms);
// True when the peer has closed fd (or it failed) while nothing is waiting to be read.
bool PeerClosed(int fd);

// A datagram to address:port (host order); true when sent.
bool SendDatagram(int fd, const unsigned char* data, size_t size, uint32_t address,
                  uint16_t port);

// Free memory for the status record: available physical memory plus free swap.
uint64_t FreeMemory();

}  // namespace rlink

namespace rlink {

// The manager of a settings folder holds a Unix socket in that folder (no access for
// others): binding it (under a lock file beside it) is the one-manager check, connecting
// to it the manager present test. A name held by another user's file is refused, never
// joined.
std::string ManagerSocketName();
// Binds the manager socket (listening); -1 when a manager already holds it.
int ClaimManager();
bool ManagerPresent();

}  // namespace rlink
