// The Win32 serial code under wine. The plotter tests need two COM ports
// that the test runner links to the two ends of a pseudo-terminal pair and
// names in CORVANTA_TEST_COM_PAIR ("COM5,COM6"); without them they are
// skipped. No other port is ever opened: wine links COM1 to the machine's
// own serial line.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/plt_proc.h"
#include "devices/serial_port.h"

namespace {

namespace fs = std::filesystem;
using devices::SerialPort;
using namespace std::chrono_literals;

// Sends plotter data through one COM port and compares it with what read_port() collects at the
// linked one, and checks the order in which ports are listed. The reader runs in std::async and
// fulfils the promise opened once it has tried to open its port; the test waits for that before
// sending, so no bytes go out ahead of the reader. com_pair() supplies the two names and the
// WinePorts fixture skips without them. The list test needs no pair, as it puts its own entries
// into the registry.
struct ComPair {
  std::string sender, reader;
};

// "COM5,COM6" has its comma at index 4, which makes COM5 the sender and COM6 the reader. An unset
// variable or a text without a comma gives no pair.
std::optional<ComPair> com_pair() {
  const char* pair = std::getenv("CORVANTA_TEST_COM_PAIR");
  if (!pair) return std::nullopt;
  std::string text = pair;
  auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  return ComPair{text.substr(0, comma), text.substr(comma + 1)};
}

// The far end, read raw: everything that arrives until `size` bytes are in
// or nothing came for `quiet`.
std::string read_port(const std::string& com, std::size_t size, std::promise<void>& opened,
                      std::chrono::milliseconds quiet = 5000ms) {
  // The device prefix is required for COM10 and above; plain names work only up to COM9.
  std::wstring path = L"\\\\.\\" + std::wstring(com.begin(), com.end());
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Signalled before the handle is checked, so a port that cannot be opened does not leave the
  // test waiting forever. The error text returned below then fails the comparison.
  opened.set_value();
  if (h == INVALID_HANDLE_VALUE) return "cannot open " + com;
  COMMTIMEOUTS timeouts{};
  // With MAXDWORD as both interval and multiplier, ReadFile returns at once when bytes are there
  // and otherwise waits at most 200 ms for the first one. The loop thus gets to check its quiet
  // time regularly.
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = 200;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  SetCommTimeouts(h, &timeouts);
  std::string got;
  std::vector<char> buffer(65536);
  auto last = std::chrono::steady_clock::now();
  while (got.size() < size && std::chrono::steady_clock::now() - last < quiet) {
    DWORD n = 0;
    if (!ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) break;
    // An empty read does not renew last, so the quiet time runs from the last bytes that arrived.
    if (n == 0) continue;
    got.append(buffer.data(), n);
    last = std::chrono::steady_clock::now();
  }
  CloseHandle(h);
  return got;
}

class WinePorts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = com_pair();
    if (!found) GTEST_SKIP() << "CORVANTA_TEST_COM_PAIR names no linked ports";
    ports = *found;
    wchar_t temp[MAX_PATH];
    GetModuleFileNameW(nullptr, temp, MAX_PATH);
    // The process id keeps the folders of runs going on at the same time apart.
    folder = fs::path(temp).parent_path() / ("serial-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    // folder is still empty when SetUp skipped, and then there is nothing to remove.
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
  ComPair ports;
  fs::path folder;
};

TEST_F(WinePorts, AMegabyteThroughPltProcArrivesIntact) {
  std::string file, expected;
  // The file mixes both line endings, CRLF after every third command and LF after the others,
  // while expected holds the commands alone. Equality below therefore means that the line ends
  // were dropped and nothing else was.
  for (int i = 0; expected.size() < 1000000; ++i) {
    std::string command = "PD" + std::to_string(i % 4000) + "," + std::to_string(i % 3000) + ";";
    file += command + (i % 3 == 0 ? "\r\n" : "\n");
    expected += command;
  }
  auto plt = folder / "big.plt";
  std::ofstream(plt, std::ios::binary) << file;

  std::promise<void> opened;
  auto arrived = std::async(std::launch::async, [&] { return read_port(ports.reader, expected.size(), opened); });
  opened.get_future().wait();
  std::atomic<int> cell{0};
  devices::PltProc(plt, ports.sender, 38400).send(cell);
  std::string got = arrived.get();
  EXPECT_EQ(got.size(), expected.size());
  // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of a megabyte each.
  EXPECT_TRUE(got == expected) << "the bytes differ";
  EXPECT_EQ(cell.load(), 100);
}

TEST_F(WinePorts, PiecesOfSixteenCharactersThroughTheWin32Port) {
  const std::u32string chars = U"IN;PU0,0;PD100,100;PU200,200;PD3000,300;";
  std::promise<void> opened;
  auto arrived = std::async(std::launch::async, [&] { return read_port(ports.reader, chars.size(), opened); });
  opened.get_future().wait();
  SerialPort port(ports.sender, 38400);
  std::vector<std::size_t> pieces;
  std::atomic<int> cell{0};
  // The callback notes the size of each piece and passes on the result of the real write. The text
  // has 40 characters, hence pieces of 16, 16 and 8.
  devices::send_pieces(
      chars,
      [&](const std::string& piece) {
        pieces.push_back(piece.size());
        return port.write(piece);
      },
      cell);
  port.close();
  EXPECT_EQ(pieces, (std::vector<std::size_t>{16, 16, 8}));
  EXPECT_EQ(arrived.get(), "IN;PU0,0;PD100,100;PU200,200;PD3000,300;");
}

// The list comes from the registry, as Windows keeps it; COM10 after COM9.
TEST(WineSerialList, PortsComeInTheOrderOfTheirNumbers) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Entered out of order, and chosen so that sorting as text would show: it would put COM10 before
  // COM2.
  const wchar_t* names[][2] = {{L"CorvantaTest10", L"COM10"}, {L"CorvantaTest2", L"COM2"}, {L"CorvantaTest9", L"COM9"}};
  for (auto& n : names)
    RegSetValueExW(key, n[0], 0, REG_SZ, reinterpret_cast<const BYTE*>(n[1]),
                   static_cast<DWORD>((wcslen(n[1]) + 1) * sizeof(wchar_t)));
  std::vector<std::string> found = SerialPort::find();
  // The entries are removed before anything is compared, so a failed expectation leaves none of
  // them in the registry.
  for (auto& n : names) RegDeleteValueW(key, n[0]);
  RegCloseKey(key);
  std::vector<std::string> ours;
  // The machine may have ports of its own, so only the three entered here are compared, in the
  // order in which find() gave them.
  for (const auto& port : found)
    if (port == "COM2" || port == "COM9" || port == "COM10") ours.push_back(port);
  EXPECT_EQ(ours, (std::vector<std::string>{"COM2", "COM9", "COM10"}));
}

}  // namespace
