// The serial kit's TLS line against a TLS server of the test's own (OpenSSL, on a thread): bursts
// far larger than the rings and the system's buffers both ways, and the end of the connection.
#include <openssl/ssl.h>

#include <atomic>
#include <memory>
#include <thread>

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
  const UniqueFd fd = listener.Accept();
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

TEST_F(SerialTest, TlsLineCarriesBurstsLargerThanItsBuffersBothWaysThenEndsWithTheFarEnd) {
  const test_support::ScratchDir dir("tlsline");
  test_support::TestCertificates certificates;
  std::string error;
  ASSERT_TRUE(certificates.Make(dir.path(), error)) << error;
  std::unique_ptr<SSL_CTX, FreeContext> context(SSL_CTX_new(TLS_server_method()));
  ASSERT_EQ(SSL_CTX_use_certificate_chain_file(context.get(), certificates.server_cert.c_str()), 1);
  ASSERT_EQ(
      SSL_CTX_use_PrivateKey_file(context.get(), certificates.server_key.c_str(), SSL_FILETYPE_PEM),
      1);

  for (const bool goodbye : {true, false}) {
    SCOPED_TRACE(goodbye ? "closed with TLS's goodbye" : "closed without a goodbye");
    const Listener listener(4096);
    ASSERT_GT(listener.port, 0);
    const std::string down = Pattern(1 << 18, 1), up = Pattern(1 << 16, 2);
    std::string peer_got, peer_error;
    failures_.clear();
    std::atomic<bool> peer_done = false;
    std::thread peer([&] {
      ServeOne(context.get(), listener, down, up.size(), goodbye, peer_got, peer_error);
      peer_done = true;
    });
    SetTlsCaFile(certificates.ca.string());
    const int opened = Open("tls:localhost:" + std::to_string(listener.port));
    SetTlsCaFile("");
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

}  // namespace
}  // namespace platform::serial_test
