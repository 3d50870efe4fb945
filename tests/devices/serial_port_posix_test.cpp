/*
 * Opens SerialPort on one end of a pseudo-terminal and looks from the other end at the line
 * settings and the bytes that arrive. Filling the line first makes a write wait, which shows both
 * the endless wait and the one cut short by a stall limit. The rest covers who may hold a port:
 * one opener at a time, free again after close, and an error for names, speeds or devices that
 * cannot serve.
 */
#include "devices/serial_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "pty_pair.h"
#include "temp_folder.h"

using devices::Parity;
using devices::SerialError;
using devices::SerialPort;
using testsupport::PtyPair;
using namespace std::chrono_literals;

TEST(SerialPort, OpensWithTheRequestedLineSettingsAndFlowControl) {
  struct Case {
    int baud, stopbits;
    Parity parity;
    speed_t speed;
  };
  for (const Case& k : {Case{9600, 1, Parity::none, B9600}, Case{38400, 1, Parity::none, B38400},
                        Case{115200, 2, Parity::even, B115200}, Case{19200, 1, Parity::odd, B19200}}) {
    SCOPED_TRACE(k.baud);
    PtyPair pty;
    SerialPort port(pty.name(), k.baud, k.stopbits, k.parity);
    termios t = pty.settings();
    EXPECT_EQ(cfgetospeed(&t), k.speed);
    EXPECT_EQ(cfgetispeed(&t), k.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, k.stopbits == 2);
    // A pty always reports no parity, so parity cannot be read back here.
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    // No software flow control, so bytes in the data are not taken as stop and go signs; the
    // hardware lines checked above do that work.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
    // Raw: no line editing, no output translation of the plotter's bytes.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
  }
}

TEST(SerialPort, WritesEveryByteInOrderAndCountsThem) {
  PtyPair pty;
  SerialPort port(pty.name(), 38400);
  EXPECT_EQ(port.write("IN;PU0,0;"), 9u);
  // One Chinese character counts as three, since write counts bytes. With the nine before it that
  // makes the twelve read below.
  EXPECT_EQ(port.write("\xe4\xb8\xad"), 3u);
  EXPECT_EQ(port.write(""), 0u);
  EXPECT_EQ(pty.read(12), "IN;PU0,0;\xe4\xb8\xad");
}

TEST(SerialPort, WriteWaitsWhileTheDeviceTakesNothing) {
  PtyPair pty;
  size_t filler = pty.fill();
  SerialPort port(pty.name(), 38400);
  auto written = std::async(std::launch::async, [&] { return port.write("PU0,0;"); });
  EXPECT_EQ(written.wait_for(200ms), std::future_status::timeout);
  // Taking the filler off the line lets the waiting write finish, so this must come before the
  // get. The filler is still there to read, so opening the port did not throw it away.
  std::string got = pty.read(filler + 6);
  EXPECT_EQ(written.get(), 6u);
  EXPECT_EQ(got.substr(filler), "PU0,0;");
}

// With a stall limit the same wait ends: the write fails, closing does not
// wait for the device either, and the port is free for the next sender.
TEST(SerialPort, WithAStallLimitAWriteThatGetsNothingThroughFails) {
  PtyPair pty;
  pty.fill();
  SerialPort port(pty.name(), 38400);
  port.set_stall_timeout(200ms);
  auto written = std::async(std::launch::async, [&] { return port.write("PU0,0;"); });
  // Five seconds is a generous bound for a limit of 200 ms, so a busy machine does not fail the
  // test.
  ASSERT_EQ(written.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(written.get(), SerialError);
  auto closed = std::async(std::launch::async, [&] { port.close(); });
  ASSERT_EQ(closed.wait_for(5s), std::future_status::ready);
  closed.get();
  // Clears what is left on the line, so that the next sender has room and its bytes are the first
  // to be read.
  pty.read_for(100ms);
  SerialPort next(pty.name(), 38400);
  EXPECT_EQ(next.write("SP0;"), 4u);
  EXPECT_EQ(pty.read(4), "SP0;");
}

TEST(SerialPort, APortInUseCannotBeOpenedAgainUntilClosed) {
  PtyPair pty;
  SerialPort first(pty.name(), 38400);
  EXPECT_THROW(SerialPort(pty.name(), 38400), SerialError);
  first.close();
  EXPECT_FALSE(first.is_open());
  SerialPort second(pty.name(), 38400);
  // Only one of the two may hold the port, so the second lets go before the first opens again with
  // the name and speed it was made with.
  second.close();
  first.open();
  EXPECT_EQ(first.write("SP0;"), 4u);
  EXPECT_EQ(pty.read(4), "SP0;");
}

TEST(SerialPort, RefusesWhatIsNotAnOpenableSerialPort) {
  PtyPair pty;
  testsupport::TempFolder folder("serial");
  std::string plain_file = (folder / "ttyFake").string();
  FILE* f = fopen(plain_file.c_str(), "w");
  fclose(f);
  struct Case {
    std::string name;
    int baud;
  };
  // In turn: no such path, a Windows name, an ordinary file, a device that is no terminal, and two
  // speeds refused on a port that would otherwise open.
  for (const Case& k : {Case{"/dev/does-not-exist", 38400}, Case{"com1", 38400}, Case{plain_file, 38400},
                        Case{"/dev/null", 38400}, Case{pty.name(), 12345}, Case{pty.name(), 0}}) {
    SCOPED_TRACE(k.name + " " + std::to_string(k.baud));
    EXPECT_THROW(SerialPort(k.name, k.baud), SerialError);
  }
}

TEST(SerialPort, AWriteToAVanishedDeviceFails) {
  PtyPair pty;
  SerialPort port(pty.name(), 38400);
  // Hung up after opening, so it is the write that meets the loss.
  pty.hang_up();
  EXPECT_THROW(port.write("PU0,0;"), SerialError);
}
