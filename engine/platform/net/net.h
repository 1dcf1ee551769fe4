// Sockets for the network drivers: IPv4 stream and datagram sockets (always non-blocking), their
// options, the name services, and the asynchronous selection that turns socket readiness into
// window messages, over POSIX sockets and one poller thread.
//
// A call that fails returns PLAT_SocketError (or PLAT_InvalidSocket) and leaves its error code,
// an errno value, for PLAT_GetSocketError on the calling thread; other calls do not change it.
#pragma once
#include <cstdint>
#include "platform/window/window.h"

// A socket; PLAT_InvalidSocket is none.
typedef int32_t PLAT_Socket;
enum : int32_t { PLAT_InvalidSocket = -1, PLAT_SocketError = -1 };

// Error codes that callers test for (the system's own values).
enum : int32_t {
  PLAT_NetWouldBlock = 11,  // nothing to read, no room to write, a connect under way
  PLAT_NetMessageSize = 90,  // a datagram larger than the room offered for it
  PLAT_NetTimedOut = 110    // a bounded wait ran out
};

enum : uint32_t { PLAT_SocketStream = 1, PLAT_SocketDatagram = 2 };
enum : uint32_t { PLAT_ProtocolDefault = 0, PLAT_ProtocolTcp = 6, PLAT_ProtocolUdp = 17 };
enum : uint16_t { PLAT_AddressFamilyInet = 2 };
enum : uint32_t { PLAT_AddressAny = 0, PLAT_AddressBroadcast = 0xFFFFFFFFu };
enum : uint32_t {
  PLAT_OptionSendBuffer = 1,
  PLAT_OptionReceiveBuffer = 2,
  PLAT_OptionBroadcast = 3,
  PLAT_OptionReuseAddress = 4
};
enum : uint32_t { PLAT_ShutdownReceive = 0, PLAT_ShutdownSend = 1, PLAT_ShutdownBoth = 2 };

// An IPv4 socket address, 16 bytes: the family, the port and the address in network byte order
// (the address's first octet in its lowest byte), eight zero bytes.
struct PLAT_SocketAddress {
  uint16_t Family;
  uint16_t Port;
  uint32_t Address;
  uint8_t Zero[8];
};
static_assert(sizeof(PLAT_SocketAddress) == 16, "an IPv4 socket address is 16 bytes");

// What the socket layer tells about itself when a driver starts it: the interface level in use
// (low byte the major, high byte the minor version), a description and its status. POSIX
// sockets need no start-up and no clean-up; the drivers' report of the layer keeps this form.
enum : uint32_t { PLAT_SocketDescriptionSize = 257, PLAT_SocketStatusSize = 129 };
struct PLAT_SocketLayerInfo {
  uint16_t Version;
  char Description[PLAT_SocketDescriptionSize];
  char SystemStatus[PLAT_SocketStatusSize];
};
// Fills the record for the requested version (low byte major, high byte minor): the layer
// offers level 2.0 ("Linux POSIX sockets", "Running") to a request of 2.0 or above. 0, or
// PLAT_SocketError for a request below 2.0 or a missing record.
int32_t PLAT_StartupSockets(uint16_t requested, PLAT_SocketLayerInfo *info);

uint16_t PLAT_HostToNetShort(uint16_t value);
uint16_t PLAT_NetToHostShort(uint16_t value);

PLAT_Socket PLAT_OpenSocket(uint32_t type, uint32_t protocol);
int32_t PLAT_CloseSocket(PLAT_Socket socket);
int32_t PLAT_SetSocketOption(PLAT_Socket socket, uint32_t option, int32_t value);
int32_t PLAT_BindSocket(PLAT_Socket socket, const PLAT_SocketAddress *address);
int32_t PLAT_ListenSocket(PLAT_Socket socket, int32_t backlog);
// The new socket, non-blocking, with the peer's address in *peer (when given). A socket
// accepted from a selected listening socket gets the same selection.
PLAT_Socket PLAT_AcceptSocket(PLAT_Socket socket, PLAT_SocketAddress *peer);
// A connect that has begun but not yet ended fails with PLAT_NetWouldBlock; its end comes as
// the connect event.
int32_t PLAT_ConnectSocket(PLAT_Socket socket, const PLAT_SocketAddress *address);
// Bytes sent or received, or PLAT_SocketError. Sending never raises a signal on a closed
// connection; receiving 0 bytes from a stream means that the peer has closed it.
int32_t PLAT_Send(PLAT_Socket socket, const void *data, uint32_t count);
int32_t PLAT_SendTo(PLAT_Socket socket, const void *data, uint32_t count, const PLAT_SocketAddress *to);
int32_t PLAT_Receive(PLAT_Socket socket, void *buffer, uint32_t count);
int32_t PLAT_ReceiveFrom(PLAT_Socket socket, void *buffer, uint32_t count, PLAT_SocketAddress *from);
int32_t PLAT_ShutdownSocket(PLAT_Socket socket, uint32_t how);
int32_t PLAT_GetSocketName(PLAT_Socket socket, PLAT_SocketAddress *address);
// The bytes waiting to be read (for a datagram socket: the size of the next datagram).
int32_t PLAT_GetPendingBytes(PLAT_Socket socket, uint32_t *count);
// The whole size of the next datagram, 0 for an empty one, without taking it (where the pending
// bytes cannot tell an empty datagram from none); PLAT_NetWouldBlock when none waits, and then
// the read event is armed again, as a receive would arm it.
int32_t PLAT_PeekDatagramSize(PLAT_Socket socket, uint32_t *size);
// Waits at most the milliseconds until the socket can take more bytes: 1 when it can, 0 when
// the time ran out (error PLAT_NetTimedOut), PLAT_SocketError on failure.
int32_t PLAT_WaitWritable(PLAT_Socket socket, uint32_t milliseconds);
int32_t PLAT_GetSocketError();

// Name services. The local host's name, cut to the buffer (always terminated).
int32_t PLAT_GetHostName(char *name, uint32_t size);
// A host found by name: its official name and its IPv4 addresses in the resolver's order.
enum : uint32_t { PLAT_HostNameSize = 256, PLAT_HostAddressCount = 16 };
struct PLAT_HostRecord {
  char Name[PLAT_HostNameSize];
  uint32_t Count;
  uint32_t Addresses[PLAT_HostAddressCount];
};
// 1 when the name resolves to at least one IPv4 address, else 0.
uint32_t PLAT_ResolveHost(const char *name, PLAT_HostRecord *host);
// The name that a reverse lookup gives for the address, cut to the buffer; 1, or 0 when none.
uint32_t PLAT_LookupAddress(uint32_t address, char *name, uint32_t size);
// Reads exactly four dotted decimal numbers ("127.0.0.1"); 1, or 0 for any other text.
uint32_t PLAT_ParseAddress(const char *text, uint32_t *address);
// The dotted form of the address; the text has room for 16 bytes.
void PLAT_FormatAddress(uint32_t address, char *text);

// Asynchronous selection: from now on the socket's events are posted to the window as the
// message (first parameter the socket, low word of the second the event, high word an error
// code). Read and accept are posted once and again only after the next receive or accept on
// the socket; write after a connect or accept and again after a send found no room; connect
// once, with the error of a connect that failed; close once, after every byte has been read,
// when the peer has closed the connection or it broke. A window of 0 or no events cancels the
// selection: once the call returns, no message for the socket is posted any more (messages
// already posted stay in the window's queue). 0, or PLAT_SocketError.
enum : uint32_t {
  PLAT_NetRead = 0x01,
  PLAT_NetWrite = 0x02,
  PLAT_NetAccept = 0x08,
  PLAT_NetConnect = 0x10,
  PLAT_NetClose = 0x20
};
int32_t PLAT_AsyncSelect(PLAT_Socket socket, PLAT_Window window, uint32_t message, uint32_t events);

// A reader of a stream socket's bytes, called on the poller thread in place of posting the read
// event whenever bytes wait; broken is 1 when the peer has closed the stream or it broke (no bytes
// will come beyond those waiting now). A receive inside it re-arms nothing. It answers
// PLAT_ReaderDone once it has taken what it could (the read is watched again: bytes it left make
// the next call), or PLAT_ReaderDecline to have the read event posted to the window instead, as
// without a reader; the window's thread then receives, and its receive re-arms as ever.
enum : uint32_t { PLAT_ReaderDecline = 0, PLAT_ReaderDone = 1 };
typedef uint32_t (*PLAT_SocketReader)(PLAT_Socket socket, uint32_t broken);
// The selection of PLAT_AsyncSelect with a reader for the read events of a connected stream;
// sockets accepted from a listening socket selected so have the same reader. A cancel, or a new
// selection of the socket, waits for a reader that runs for it: once it returns, that reader runs
// no more for the socket (on the poller thread itself, within the reader, it does not wait).
int32_t PLAT_AsyncSelectReader(PLAT_Socket socket, PLAT_Window window, uint32_t message, uint32_t events,
                               PLAT_SocketReader reader);
