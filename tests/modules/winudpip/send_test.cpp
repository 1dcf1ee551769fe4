// The driver functions: a block to one machine (by the driver and through the object system's slot for channel 0),
// a broadcast on a machine with loopback only, modes that do not exist, failed sends, ids and address texts.
#include "udp_machine.h"

#include <sched.h>
#include <sys/wait.h>

namespace {

using namespace udptest;

class Port8183UdpSend : public UdpMachine {};

TEST_F(Port8183UdpSend, ABlockGoesToItsMachineAsOneDatagram) {
  const int peer = Peer(2);
  ASSERT_GE(peer, 0);
  OBJSYS_TextBlock text("Note");
  const std::string sent(reinterpret_cast<const char *>(&text), sizeof(text));
  OBJSYS_ObjectIdClass target = OBJSYS_InitObjectIdParts(WINUDPIP_DriverId, Loopback(2), 0, 77);
  EXPECT_EQ(WINUDPIP_SendMethodBlock(&text, &target, OBJSYS_TransferNormal), 1u) << Printed();
  std::string datagram;
  uint16_t port = 0;
  ASSERT_TRUE(RawReceive(peer, &datagram, &port));
  EXPECT_EQ(datagram, sent) << "header and payload as they lie in memory";
  EXPECT_EQ(datagram.size(), OBJSYS_BlockHeaderSize + text.length);
  EXPECT_EQ(port, WINUDPIP_Port) << "from the module's own socket";

  // Through the object system: a block of channel 0 for driver id 1 takes this driver's slot.
  OBJSYS_EmptyBlock empty("Tick");
  empty.flags &= static_cast<uint8_t>(~OBJSYS_BlockChannel);
  OBJSYS_ObjectIdClass source = recorder;
  ASSERT_EQ(OBJSYS_SendMethodBlock(&target, &source, &empty, OBJSYS_TransferNormal), 1u) << Printed();
  ASSERT_TRUE(RawReceive(peer, &datagram));
  ASSERT_EQ(datagram.size(), OBJSYS_BlockHeaderSize);
  const OBJSYS_MethodBlock header = tcptest::Header(datagram);
  EXPECT_EQ(header.nameHash, OBJSYS_GetHashCode("Tick", 4));
  EXPECT_EQ(header.target, 77u);
  EXPECT_EQ(header.flags & OBJSYS_BlockChannel, 0) << "the channel bit is clear";

  // A mode that does not exist sends nothing.
  capture->clear();
  EXPECT_EQ(WINUDPIP_SendMethodBlock(&empty, &target, 2), 0u);
  EXPECT_EQ(Printed(), "Error, Administrator, Invalid transfer mode.\n");
  EXPECT_FALSE(tcptest::Readable(peer, 100));
}

TEST_F(Port8183UdpSend, FailedSendsAreReportedWithTheSystemsCode) {
  OBJSYS_EmptyBlock empty("Tick");
  OBJSYS_ObjectIdClass target = OBJSYS_InitObjectIdParts(WINUDPIP_DriverId, Loopback(2), 0, 1);
  const PLAT_Socket socket = WINUDPIP_Socket;
  WINUDPIP_Socket = PLAT_InvalidSocket;
  EXPECT_EQ(WINUDPIP_SendMethodBlock(&empty, &target, OBJSYS_TransferNormal), 0u);
  WINUDPIP_Socket = socket;
  EXPECT_EQ(Printed(),
            "Error, Administrator, Failed to send information, #9.\n"
            "Error, Administrator, Failed to send block.\n");

  // On a machine with loopback only (a network namespace of a child of its own), a broadcast
  // has no route: the send fails with the socket layer's code.
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    std::string text = "skip";
    if (unshare(CLONE_NEWNET) == 0) {
      WINUDPIP_Socket = PLAT_OpenSocket(PLAT_SocketDatagram, PLAT_ProtocolUdp);
      PLAT_SetSocketOption(WINUDPIP_Socket, PLAT_OptionBroadcast, 1);
      const uint32_t sent = WINUDPIP_SendMethodBlock(&empty, &target, OBJSYS_TransferBroadcast);
      text = std::to_string(sent) + " #" + std::to_string(PLAT_GetSocketError());
    }
    if (write(result[1], text.data(), text.size()) < 0) _exit(2);
    _exit(0);
  }
  close(result[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t got; (got = read(result[0], buffer, sizeof(buffer))) > 0;) answer.append(buffer, got);
  close(result[0]);
  waitpid(child, nullptr, 0);
  if (answer == "skip") GTEST_SKIP() << "no network namespace of its own here";
  EXPECT_EQ(answer, "0 #101");
}

TEST_F(Port8183UdpSend, IdsAndAddressTexts) {
  OBJSYS_ObjectIdClass id = OBJSYS_InitObjectIdParts(5, Loopback(9), 7, 1234);
  const OBJSYS_ObjectIdClass before = id;
  OBJSYS_ObjectIdClass requester = OBJSYS_InitObjectIdParts(WINUDPIP_DriverId, Loopback(2), 0, 1);
  for (int call = 0; call < 2; call++) {
    capture->clear();
    EXPECT_EQ(WINUDPIP_AdjustObjectId(&id, &requester), 0u);
    EXPECT_EQ(Printed(), "Error, Developer, Adjust function not supported.\n");
    EXPECT_EQ(memcmp(&id, &before, sizeof(id)), 0) << "the id is left as it was";
  }

  OBJSYS_ObjectIdClass lan = OBJSYS_InitObjectIdParts(WINUDPIP_DriverId, 192u | 168u << 8 | 1u << 16 | 20u << 24, 0, 0);
  char *text = nullptr;
  EXPECT_EQ(WINUDPIP_AddressToString(&lan, &text), 1u);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "192.168.1.20");
  MEM_FreeMem(&text);
  text = nullptr;
  EXPECT_EQ(WINUDPIP_AddressToString(nullptr, &text), 1u);
  EXPECT_EQ(text, nullptr) << "no id, no text";
  EXPECT_EQ(WINUDPIP_AddressToString(&lan, nullptr), 1u);
}

}  // namespace
