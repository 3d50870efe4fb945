/*
 * Sends cut files through a pseudo-terminal pair and compares what comes out at the far end, and
 * the percentage left in a shared atomic cell, with what the file holds. The first two tests need
 * no terminal: they call the line-end filter and the piece writer directly. The others write a
 * file to a temporary folder and send it with PltProc, whose failures reach the caller as
 * exceptions, or with SendThread, whose run ends quietly and leaves the cell to tell. The cancel
 * test adds PlotterSends, where a port is claimed before the send and released by a callback when
 * the run ends.
 */
#include "devices/plt_proc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "environment.h"
#include "pty_pair.h"
#include "shop/plotter_sends.h"
#include "temp_folder.h"

using devices::PltProc;
using devices::SendThread;
using testsupport::PtyPair;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class PltFiles : public ::testing::Test {
 protected:
  testsupport::TempFolder folder{"plt"};

  fs::path write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return folder / name;
  }
};

// Forty characters on two lines, the second ending with a line end.
const std::string FORTY = "IN;PU0,0;PD100,100;PU\r\n200,200;PD3000,300;\r\n";

}  // namespace

// Carriage returns and line feeds go in any order or number, so a text made of nothing else
// becomes empty. Spaces and tabs stay.
TEST(PltCharacters, EveryKindOfLineEndVanishes) {
  struct Case {
    std::u32string text, chars;
  };
  for (const Case& k : {Case{U"IN;PU0,0;\r\nPD100,100;", U"IN;PU0,0;PD100,100;"}, Case{U"A;\nB;\n", U"A;B;"},
                        Case{U"A;\rB;\r", U"A;B;"}, Case{U"\n\r\n\r", U""}, Case{U"A; \tB;\n\nC;", U"A; \tB;C;"}}) {
    EXPECT_EQ(devices::plt_characters(k.text), k.chars);
  }
}

// The cell is bytes written so far times 100, divided by the number of characters. With 40 ASCII
// characters, pieces of 16, 16 and 8 give 40, 80 and 100. The four characters of the Chinese case
// take 8 bytes, hence 200. An empty text writes nothing and leaves the cell at 55.
TEST(SendPieces, WritesSixteenCharactersAtATimeAndSetsTheCellAfterEach) {
  struct Write {
    std::string bytes;
    int cell_before;
  };
  struct Case {
    std::u32string chars;
    std::vector<Write> writes;
    int cell_after;
  };
  std::u32string forty = devices::plt_characters(U"IN;PU0,0;PD100,100;PU\r\n200,200;PD3000,300;\r\n");
  ASSERT_EQ(forty.size(), 40u);
  for (const Case& k : {
           Case{forty, {{"IN;PU0,0;PD100,1", 55}, {"00;PU200,200;PD3", 40}, {"000,300;", 80}}, 100},
           Case{U"IN;", {{"IN;", 55}}, 100},
           // Characters are counted, bytes are written: the cell passes 100.
           Case{U"中文AB",
                {{"\xe4\xb8\xad\xe6\x96\x87"
                  "AB",
                  55}},
                200},
           Case{U"", {}, 55},
       }) {
    std::atomic<int> cell{55};
    std::vector<Write> seen;
    devices::send_pieces(
        k.chars,
        [&](const std::string& piece) {
          // Sampling the cell inside the write shows the value set after the previous piece; the
          // first piece still sees the caller's 55.
          seen.push_back({piece, cell.load()});
          return piece.size();
        },
        cell);
    // Must stop the test on a mismatch, because the loop below indexes the expected writes by the
    // number seen.
    ASSERT_EQ(seen.size(), k.writes.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].bytes, k.writes[i].bytes);
      EXPECT_EQ(seen[i].cell_before, k.writes[i].cell_before);
    }
    EXPECT_EQ(cell.load(), k.cell_after);
  }
}

TEST_F(PltFiles, SendStreamsTheFileWithoutLineEndsAndClosesThePort) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  struct Case {
    std::string file, arrives;
  };
  for (const Case& k :
       {Case{"IN;PU0,0;\r\nPD100,100;", "IN;PU0,0;PD100,100;"}, Case{FORTY, "IN;PU0,0;PD100,100;PU200,200;PD3000,300;"},
        Case{"IN;\rPU0,0;\n\nSP0;\n", "IN;PU0,0;SP0;"}}) {
    PtyPair pty;
    std::atomic<int> cell{0};
    PltProc(write("cut.plt", k.file), pty.name(), 38400).send(cell);
    // Reading for a fixed time, not for a byte count, would also catch stray bytes after the
    // expected text.
    EXPECT_EQ(pty.read_for(100ms), k.arrives);
    EXPECT_EQ(cell.load(), 100);
    // Closed: the port can be had again.
    EXPECT_NO_THROW(devices::SerialPort(pty.name(), 38400));
  }
}

// A file of many blocks, with characters of two and three bytes all through
// it (also where blocks end, and a stretch longer than a block with no byte
// it could be cut at), arrives whole, and the cell counts its characters.
TEST_F(PltFiles, ALargeFileIsSentAsItIsReadAndArrivesWhole) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  testsupport::set_env("LC_ALL", "C.UTF-8");
  std::string file;
  // The growing number changes the record length, so the two- and three-byte characters fall at
  // shifting offsets. A line end follows each record whose number divides by seven.
  for (int i = 0; file.size() < 300000; ++i) file += "PD" + std::to_string(i) + ",é全;" + (i % 7 ? "" : "\r\n");
  for (int i = 0; i < 40000; ++i) file += "全";
  file += ";PU0,0;\n";
  std::string arrives;
  long long chars = 0;
  for (char c : file) {
    if (c == '\r' || c == '\n') continue;
    arrives += c;
    // UTF-8 continuation bytes have the form 10xxxxxx, so skipping them counts characters: é is C3
    // A9, and C3 is counted while A9 is not.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  }
  PtyPair pty;
  std::atomic<int> cell{0};
  // The send needs a thread of its own: the terminal buffers far less than this file, so writing
  // stalls unless the other end is read meanwhile.
  auto sent = std::async(std::launch::async, [&] { return PltProc(write("big.plt", file), pty.name(), 38400).send(cell); });
  std::string got = pty.read(arrives.size());
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(got.size(), arrives.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing both texts of several hundred
  // thousand bytes.
  EXPECT_TRUE(got == arrives) << "the bytes differ";
  EXPECT_EQ(cell.load(), static_cast<long long>(arrives.size()) * 100 / chars);
  testsupport::unset_env("LC_ALL");
}

TEST_F(PltFiles, TheFirstWriteWaitsForTheDeviceAndTheCellKeepsItsValue) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  PtyPair pty;
  // The terminal is stuffed until it takes no more, so the send's first write has to wait. The
  // returned count is what must be read past to reach the file's own bytes.
  size_t filler = pty.fill();
  std::atomic<int> cell{55};
  auto sent =
      std::async(std::launch::async, [&] { SendThread(write("cut.plt", FORTY), pty.name(), 38400, cell).run(); });
  EXPECT_EQ(sent.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(cell.load(), 55);
  // Reading makes room for the blocked write, so it has to come before the wait for the send's
  // end.
  std::string got = pty.read(filler + 40);
  sent.get();
  EXPECT_EQ(got.substr(filler), "IN;PU0,0;PD100,100;PU200,200;PD3000,300;");
  EXPECT_EQ(cell.load(), 100);
}

// No exception may leave run for any of these faults. A start value of 37 tells an untouched cell
// from one reset to 0 or finished at 100.
TEST_F(PltFiles, FailedSendsLeaveTheCellAndWriteNothing) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  auto good = write("good.plt", FORTY);
  auto empty = write("empty.plt", "");
  auto undecodable = write("bad.plt", "IN;\xff\xfe\xfd;");
  // Read a block at a time: a fault far into the file still stops the send
  // before anything is written.
  auto late_fault = write("late.plt", std::string(300000, 'P') + "\xff;");
  // Not text in UTF-8, nor in the Chinese code pages.
  testsupport::set_env("LC_ALL", "C.UTF-8");
  struct Case {
    const char* what;
    fs::path file;
    bool port_missing;
  };
  for (const Case& k : {Case{"missing port", good, true}, Case{"missing file", folder / "none.plt", false},
                        Case{"empty file", empty, false}, Case{"undecodable file", undecodable, false},
                        Case{"undecodable far into the file", late_fault, false}}) {
    SCOPED_TRACE(k.what);
    PtyPair pty;
    std::atomic<int> cell{37};
    SendThread(k.file, k.port_missing ? "/dev/no-such-tty" : pty.name(), 38400, cell).run();
    EXPECT_EQ(pty.read_for(50ms), "");
    EXPECT_EQ(cell.load(), 37);
    // Opening the port again shows that a send which failed over its file did not keep it open.
    EXPECT_NO_THROW(devices::SerialPort(pty.name(), 38400));
  }
  testsupport::unset_env("LC_ALL");
}

TEST_F(PltFiles, AWriteThatFailsEndsTheSendAndKeepsTheCell) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  PtyPair pty;
  std::atomic<int> cell{37};
  PltProc proc(write("cut.plt", FORTY), pty.name(), 38400);
  // The hang-up comes after the PltProc is made, so the failure arises in send itself, which
  // throws where SendThread's run would not.
  pty.hang_up();
  EXPECT_THROW(proc.send(cell), devices::SerialError);
  EXPECT_EQ(cell.load(), 37);
}

// Cancelled half way through a pty pair: the cutter gets a prefix of the
// file, exactly what the send counted, and nothing after; the port is closed
// and free again.
TEST_F(PltFiles, ACancelledSendStopsBetweenPiecesDrainsAndClosesThePort) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  std::string file;
  // The text is pure ASCII without line ends, so bytes equal characters and what arrives can be
  // compared with the file directly.
  for (int i = 0; file.size() < 400000; ++i) file += "PD" + std::to_string(i) + "," + std::to_string(i) + ";";
  PtyPair pty;
  size_t filler = pty.fill();
  std::atomic<int> cell{0};
  shop::PlotterSends sends;
  auto control = sends.claim(pty.name(), "cut.plt");
  ASSERT_TRUE(control);
  EXPECT_FALSE(sends.claim(pty.name(), "other.plt")) << "one send per port";
  SendThread send(write("cut.plt", file), pty.name(), 38400, cell);
  // The control carries the cancel request and the percentage between the registry and the send.
  // The callback frees the port, so the registry must outlive the run.
  send.track(control, [&] { sends.release(control); });
  auto sent = std::async(std::launch::async, [&] { send.run(); });

  // Getting 4000 bytes beyond the filler proves the send is under way before it is cancelled.
  std::string got = pty.read(filler + 4000);
  ASSERT_EQ(got.size(), filler + 4000);
  ASSERT_EQ(sends.list().size(), 1u);
  EXPECT_EQ(sends.list()[0].file, "cut.plt");
  // Cancelling is a request: the entry stays listed, marked as cancelling, until the run winds
  // down and the callback releases it.
  EXPECT_EQ(sends.cancel(pty.name()), shop::PlotterSends::Cancel::Asked);
  EXPECT_TRUE(sends.list()[0].cancelling);
  // Read on while the send winds down, so that its last piece can go.
  while (sent.wait_for(10ms) != std::future_status::ready) got += pty.read_for(10ms);
  sent.get();
  got += pty.read_for(200ms);
  got = got.substr(filler);

  EXPECT_LT(got.size(), file.size() / 2) << "the send went on after the cancel";
  EXPECT_EQ(got, file.substr(0, got.size())) << "not a prefix of the file";
  // Ties the reported percentage to the bytes that really arrived, rounded down: 6000 of 400000
  // would be 1.
  EXPECT_EQ(static_cast<long long>(got.size()) * 100 / static_cast<long long>(file.size()), control->percent.load());
  EXPECT_EQ(cell.load(), control->percent.load());
  EXPECT_TRUE(sends.list().empty()) << "the port is released";
  EXPECT_EQ(pty.read_for(100ms), "");
  EXPECT_NO_THROW(devices::SerialPort(pty.name(), 38400));
  EXPECT_TRUE(sends.claim(pty.name(), "next.plt"));
  EXPECT_EQ(sends.cancel("/dev/no-such-tty"), shop::PlotterSends::Cancel::NoSend);
}
