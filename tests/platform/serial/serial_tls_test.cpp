// The serial kit's TLS line against TLS servers of the test's own (OpenSSL, on threads): bursts far
// larger than the rings and the system's buffers both ways, the end of the connection, and the line
// opened again with its handshake made inside the loop's polls.
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/machine/clock.h"
#include "tests/platform/serial/serial_test_support.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_certificates.h"

namespace platform::serial_test {
namespace {

struct FreeContext {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct FreeSession {
  void operator()(SSL* session) const { SSL_free(session); }
};

// Bytes that show any loss, doubling or reordering: no stretch of them repeats soon.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// One blocking TLS connection as the far end: sends all of `down` before it reads anything, so
// that meanwhile the line's own sends find the socket full, then reads `up_size` bytes and closes,
// with TLS's goodbye or, as a server that is killed does, without.
void ServeOne(SSL_CTX* context, const Listener& listener, const std::string& down, size_t up_size,
              bool goodbye, std::string& up, std::string& error) {
  const base::UniqueFd fd = listener.Accept();
  std::unique_ptr<SSL, FreeSession> session(SSL_new(context));
  SSL_set_fd(session.get(), fd.Get());
  if (SSL_accept(session.get()) != 1) {
    error = "no handshake";
    return;
  }
  size_t written = 0;
  if (SSL_write_ex(session.get(), down.data(), down.size(), &written) != 1 ||
      written != down.size()) {
    error = "the send failed after " + std::to_string(written) + " bytes";
    return;
  }
  char buffer[8192];
  while (up.size() < up_size) {
    size_t n = 0;
    if (SSL_read_ex(session.get(), buffer, sizeof buffer, &n) != 1) {
      error = "the read failed after " + std::to_string(up.size()) + " bytes";
      return;
    }
    up.append(buffer, n);
  }
  if (goodbye) SSL_shutdown(session.get());
}

// Servers' certificates: one signed by the CA the line trusts, one self-signed.
class SerialTlsTest : public SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    std::string error;
    ASSERT_TRUE(certificates_.Make(dir_.path(), error)) << error;
    trusted_ = Context(certificates_.server_cert, certificates_.server_key);
    self_signed_ = Context(certificates_.self_signed_cert, certificates_.self_signed_key);
    ASSERT_TRUE(trusted_ && self_signed_);
    SetTlsCaFile(certificates_.ca.string());
  }
  void TearDown() override {
    SetTlsCaFile("");
    SerialTest::TearDown();
  }
  static std::unique_ptr<SSL_CTX, FreeContext> Context(const std::filesystem::path& cert,
                                                       const std::filesystem::path& key) {
    std::unique_ptr<SSL_CTX, FreeContext> context(SSL_CTX_new(TLS_server_method()));
    if (SSL_CTX_use_certificate_chain_file(context.get(), cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), key.c_str(), SSL_FILETYPE_PEM) != 1)
      context.reset();
    return context;
  }

  const test_support::ScratchDir dir_{"tlsline"};
  test_support::TestCertificates certificates_;
  std::unique_ptr<SSL_CTX, FreeContext> trusted_, self_signed_;
};

TEST_F(SerialTlsTest, BurstsLargerThanEveryBufferGoBothWaysThenTheLineEndsWithTheFarEnd) {
  // The line stays down, as it is opened again on its own below.
  SetReconnect(Reconnect::kNever);
  for (const bool goodbye : {true, false}) {
    SCOPED_TRACE(goodbye ? "closed with TLS's goodbye" : "closed without a goodbye");
    const Listener listener(0, 4096);
    ASSERT_GT(listener.number, 0);
    const std::string down = Pattern(1 << 18, 1), up = Pattern(1 << 16, 2);
    std::string peer_got, peer_error;
    failures_.clear();
    std::atomic<bool> peer_done = false;
    std::thread peer([&] {
      ServeOne(trusted_.get(), listener, down, up.size(), goodbye, peer_got, peer_error);
      peer_done = true;
    });
    const int opened = Open("tls:localhost:" + std::to_string(listener.number));
    if (opened != kPort) {
      peer.join();
      FAIL() << LastOpenError();
    }

    // The line's own socket gets a small send buffer too, which the far end fills up while it
    // sends.
    std::vector<int> line_fds;
    serial::AppendLineFdsToWaitOn(line_fds);
    // From here on nothing may end the test before the far end is let go.
    EXPECT_EQ(line_fds.size(), 1u);
    const int small = 4096;
    for (int fd : line_fds)
      EXPECT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);

    // As the programs do: queue what fits, take what came, poll. Sending runs a burst of 16 KiB
    // records into a receive buffer of 4 KiB: TLS's writes must wait, and be taken up again.
    std::string got;
    size_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while ((got.size() < down.size() || sent < up.size()) && Clock::now() < deadline) {
      if (sent < up.size()) {
        const int n = lc_puts(kPort, up.data() + sent,
                              static_cast<int>(std::min<size_t>(up.size() - sent, kTxSize)));
        EXPECT_GE(n, 0);
        if (n < 0) break;
        sent += static_cast<size_t>(n);
        // A program with this much to send is busy, not waiting for the line.
        NoteActivity();
      }
      while (lc_icnt(kPort) > 0) got += static_cast<char>(lc_get(kPort));
      Poll();
    }
    // What is still queued leaves with the next polls.
    const bool peer_finished =
        PollUntil([&] { return peer_done.load(); }, std::chrono::seconds(10));
    EXPECT_TRUE(peer_finished) << "the far end still waits";
    if (!peer_finished) comm_close(kPort, 0);  // lets it go
    peer.join();
    if (!peer_finished) continue;
    EXPECT_EQ(peer_error, "");
    EXPECT_EQ(got.size(), down.size());
    EXPECT_TRUE(got == down) << "the bytes received differ from those sent";
    EXPECT_EQ(peer_got.size(), up.size());
    EXPECT_TRUE(peer_got == up) << "the bytes sent arrived different";

    ExpectFailedOnce();
    EXPECT_NE(failures_.front().find("closed by the far end"), std::string::npos)
        << failures_.front();
    EXPECT_EQ(comm_close(kPort, 0), 0);
  }
}

// The far end of the next connection to `listener`, on a thread: its side of the handshake with
// `context`, then, when that worked, `greeting` sent; the connection is kept until the line closes
// it, unless `leave`.
std::thread Serve(SSL_CTX* context, const Listener& listener, std::string greeting, bool leave) {
  return std::thread([context, &listener, greeting, leave] {
    const base::UniqueFd fd = listener.Accept();
    std::unique_ptr<SSL, FreeSession> session(SSL_new(context));
    SSL_set_fd(session.get(), fd.Get());
    if (SSL_accept(session.get()) != 1) return;
    size_t n = 0;
    SSL_write_ex(session.get(), greeting.data(), greeting.size(), &n);
    if (leave) return (void)SSL_shutdown(session.get());
    char byte;
    while (SSL_read_ex(session.get(), &byte, 1, &n) == 1) {
    }
  });
}

// A TLS line that fails is opened again as a TCP line is, by tries inside the loop's polls: a
// handshake the server has not answered yet holds none of them up, and a server that cannot be
// trusted is a try that failed, with the reason.
TEST_F(SerialTlsTest, ALineOpenedAgainMakesItsHandshakeWithoutHoldingUpThePoll) {
  UseSteppedClock();
  const Listener listener;  // it keeps listening on the same port throughout
  const std::string spec = "tls:localhost:" + std::to_string(listener.number);
  std::vector<std::thread> far_ends;
  auto notice = [&] {
    std::optional<LineNotice> taken;
    PollUntil([&] { return (taken = TakeLineNotice()).has_value(); });
    return taken;
  };
  // Finishes the test's far ends whatever happened: the line closed and the listener shut let them
  // go.
  auto finish = [&] {
    serial::CloseAll();
    ::shutdown(listener.fd.Get(), SHUT_RDWR);
    for (std::thread& t : far_ends) t.join();
    UseRealClock();
  };

  far_ends.push_back(Serve(trusted_.get(), listener, "one\r\n", true));
  const int opened = Open(spec);
  EXPECT_EQ(opened, kPort) << LastOpenError();
  EXPECT_EQ(Receive(5), "one\r\n");
  std::optional<LineNotice> lost = notice();
  EXPECT_TRUE(lost && lost->kind == LineNoticeKind::kLost);

  // The first try meets a server whose certificate is its own.
  AdvanceClock(1000);
  far_ends.push_back(Serve(self_signed_.get(), listener, "", true));
  std::optional<LineNotice> refused = notice();
  EXPECT_TRUE(refused && refused->kind == LineNoticeKind::kRetrying);
  if (refused) {
    EXPECT_EQ(refused->reason,
              spec + ": the server's certificate is not trusted: self-signed certificate");
    EXPECT_EQ(refused->next_try_s, 2);
  }

  // The next: connected at once (the listener's queue takes it), the handshake not answered yet.
  AdvanceClock(2000);
  auto longest = Clock::duration::zero();
  for (int i = 0; i < 100; ++i) {
    const auto start = Clock::now();
    Poll();
    longest = std::max(longest, Clock::now() - start);
    EXPECT_FALSE(TakeLineNotice()) << "the try ended while the server had not answered";
  }
  EXPECT_LT(longest, std::chrono::milliseconds(60));
  far_ends.push_back(Serve(trusted_.get(), listener, "two\r\n", false));
  std::optional<LineNotice> restored = notice();
  EXPECT_TRUE(restored && restored->kind == LineNoticeKind::kRestored);
  EXPECT_EQ(Receive(5), "two\r\n");
  finish();
}

// A line to a bracketed IPv6 address checks the server's certificate for that address: one for
// ::1 opens it, one for "localhost" alone does not.
TEST_F(SerialTlsTest, ALineToAnIpv6AddressChecksTheCertificateForTheAddress) {
  const Listener listener(0, 0, Listener::Family::kIpv6);
  if (listener.number == 0) GTEST_SKIP() << "no IPv6 loopback here";
  const std::string make =
      "cd '" + dir_.path().string() +
      "' && { openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ip.key "
      "-out ip.csr -subj /CN=ipv6 && printf 'subjectAltName=IP:::1\\n' >ip.ext && openssl x509 "
      "-req -in ip.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ip.ext "
      "-out ip.pem; } >openssl.log 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  const auto for_address = Context(dir_.path() / "ip.pem", dir_.path() / "ip.key");
  ASSERT_TRUE(for_address);
  const std::string spec = "tls:" + listener.host + ":" + std::to_string(listener.number);

  std::thread far_end = Serve(trusted_.get(), listener, "", true);
  EXPECT_EQ(Open(spec), -1);
  far_end.join();
  EXPECT_EQ(LastOpenError(), spec + ": the server's certificate is not for ::1");

  far_end = Serve(for_address.get(), listener, "login: ", false);
  const int opened = Open(spec);
  EXPECT_EQ(opened, kPort) << LastOpenError();
  if (opened == kPort) {
    EXPECT_EQ(Receive(7), "login: ");
  }
  serial::CloseAll();
  far_end.join();
}

}  // namespace
}  // namespace platform::serial_test
