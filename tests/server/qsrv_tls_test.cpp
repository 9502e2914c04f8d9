// qsrv serving TLS and xjclient's tls: line, the real programs over loopback with certificates the
// test makes: a session end to end, the client's words when it cannot trust the server, what a
// plain TCP client gets from a TLS server, the handshake's time limit, and the checks and the
// warning at qsrv's start.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "server/net/io_loop.h"
#include "server/net/tls.h"
#include "tests/server/qsrv_child.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_certificates.h"

namespace {

using qsrv_test::Child;
using qsrv_test::ClosedWithin;
using Clock = std::chrono::steady_clock;

struct RunResult {
  int status = -1;
  std::string err;
};

class QsrvTls : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(certs_.Make(dir_, error)) << error;
  }

  std::vector<std::string> Tls() const {
    return {"--tls-cert", certs_.server_cert.string(), "--tls-key", certs_.server_key.string()};
  }
  // qsrv --listen `listen` with `extra`; `port` is what it says it listens on (0 when it did not
  // start). Its standard error goes to the file `errors`.
  std::unique_ptr<Child> Qsrv(std::vector<std::string> extra, int& port,
                              const std::string& listen = "0",
                              const std::string& errors = "qsrv.err") {
    std::vector<std::string> args{qsrv_test::kQsrv, "--listen", listen, "--exhibitions", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto child = qsrv_test::SpawnWithPipe(args, (dir_ / errors).string());
    std::string banner;
    port = 0;
    if (child && qsrv_test::ReadUntil(child->Fd(), banner, "\n"))
      port = std::atoi(banner.c_str() + banner.rfind(' ') + 1);
    return child;
  }
  std::string Read(const std::string& name) const {
    std::ifstream file(dir_ / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // xjclient, headless, run in the test's folder with `args`.
  RunResult Xjclient(const std::string& args) {
    const std::string command = "cd '" + dir_.string() +
                                "' && " XJ_BIN_DIR "/xjclient --headless " + args +
                                " >/dev/null 2>xjclient.err </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read("xjclient.err")};
  }
  // A user logs in over TLS, asks who is here, then what is stored, and sees the answers.
  void ExpectSession(int port, const std::string& name) {
    std::ofstream(dir_ / "script") << "idle 1000\ntype " << name
                                   << "\nkey ENTER\nidle 300\ntype who\nkey ENTER\nidle 300\n"
                                      "screen who.txt\ntype stored\nkey ENTER\nidle 300\n"
                                      "screen stored.txt\nkey ESC\n";
    const RunResult run = Xjclient("--script script --line tls:localhost:" + std::to_string(port) +
                                   " --tls-ca ca.pem");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string who = Read("who.txt"), stored = Read("stored.txt");
    EXPECT_NE(who.find("Welcome to qsrv, " + name + "."), std::string::npos) << who;
    EXPECT_NE(who.find("  " + name + " "), std::string::npos) << who;
    EXPECT_NE(stored.find("Type \"stored 2\" for the next page."), std::string::npos) << stored;
  }

  test_support::ScratchDir scratch_{"qsrvtls"};
  const std::filesystem::path& dir_ = scratch_.path();
  test_support::TestCertificates certs_;
};

TEST_F(QsrvTls, ASessionRunsEndToEnd) {
  int port = 0;
  const auto qsrv = Qsrv(Tls(), port);
  ASSERT_GT(port, 0);
  ExpectSession(port, "alice");
  // The next user finds the server as the first left it.
  ExpectSession(port, "bob");
  EXPECT_EQ(Read("qsrv.err"), "");
}

TEST_F(QsrvTls, AServerThatCannotBeTrustedIsRefusedWithTheReason) {
  int port = 0, self_signed = 0, plain = 0;
  const auto qsrv = Qsrv(Tls(), port);
  const auto other = Qsrv({"--tls-cert", certs_.self_signed_cert.string(), "--tls-key",
                           certs_.self_signed_key.string()},
                          self_signed, "0", "other.err");
  const auto plain_qsrv = Qsrv({}, plain, "0", "plain.err");
  ASSERT_GT(port, 0);
  ASSERT_GT(self_signed, 0);
  ASSERT_GT(plain, 0);
  const std::string at = "localhost:" + std::to_string(port);
  const std::string by_address = "127.0.0.1:" + std::to_string(port);
  const std::string at_self_signed = "localhost:" + std::to_string(self_signed);
  const std::string at_plain = "localhost:" + std::to_string(plain);
  const std::string untrusted = "the server's certificate is not trusted: ";
  auto refused = [](const std::string& server, const std::string& reason) {
    return "cannot connect to the server at " + server + " over TLS: " + reason;
  };
  const struct {
    std::string args, reason;
  } cases[] = {
      // The certificate names localhost, not the address.
      {"tls:" + by_address + " --tls-ca ca.pem",
       refused(by_address, "the server's certificate is not for 127.0.0.1")},
      {"tls:" + at + " --tls-ca other-ca.pem",
       refused(at, untrusted + "unable to get local issuer certificate")},
      // The system's store knows nothing of the test's CA.
      {"tls:" + at, refused(at, untrusted + "unable to get local issuer certificate")},
      {"tls:" + at_self_signed + " --tls-ca ca.pem",
       refused(at_self_signed, untrusted + "self-signed certificate")},
      {"tls:" + at + " --tls-ca missing.pem",
       refused(at, "missing.pem: No such file or directory")},
      {"tls:" + at + " --tls-ca san.ext",
       refused(at, "no certificates in san.ext: no certificate or crl found")},
      // A server without TLS greets in plain text.
      {"tls:" + at_plain + " --tls-ca ca.pem",
       refused(at_plain, "the server answered in plain text, not TLS: login:")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult run = Xjclient("--line " + c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("Unable to access port 2\nxjclient: " + c.reason)) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  }
  EXPECT_EQ(qsrv->Wait(100), -1) << "the server ended";
  ExpectSession(port, "carol");
}

// A connection turned away still gets its line, once its handshake is done.
TEST_F(QsrvTls, AFullServerSaysSoOverTls) {
  int port = 0;
  std::vector<std::string> args = Tls();
  args.insert(args.end(), {"--max-users", "1"});
  const auto qsrv = Qsrv(args, port);
  ASSERT_GT(port, 0);
  // A logged-in user holds the one place (one still in its handshake would make room).
  const std::string holder_command =
      "openssl s_client -quiet -no_ign_eof -crlf -connect 127.0.0.1:" + std::to_string(port) +
      " -CAfile '" + (dir_ / "ca.pem").string() + "' >/dev/null 2>&1";
  FILE* holder = popen(holder_command.c_str(), "w");
  ASSERT_NE(holder, nullptr);
  std::fputs("holder\n", holder);
  std::fflush(holder);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::ofstream(dir_ / "script") << "idle 1000\nscreen full.txt\nkey ESC\n";
  const RunResult run =
      Xjclient("--script script --line tls:localhost:" + std::to_string(port) + " --tls-ca ca.pem");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string screen = Read("full.txt");
  EXPECT_NE(screen.find("Sorry, the server is full."), std::string::npos) << screen;
  pclose(holder);
}

// Connections refused at once, before any handshake, get their one line in plain text, and the
// client says what the server said.
TEST_F(QsrvTls, ARefusalBeforeTheHandshakeIsShownByTheClient) {
  const std::string plain = " over TLS: the server answered in plain text, not TLS: ";
  {
    // One connection from this address is here already.
    int port = 0;
    std::vector<std::string> args = Tls();
    args.insert(args.end(), {"--max-per-address", "1"});
    const auto qsrv = Qsrv(args, port);
    ASSERT_GT(port, 0);
    qsrv_test::TcpUser holder;
    holder.fd = qsrv_test::ConnectTo(port);
    ASSERT_GE(holder.fd, 0);
    const std::string at = "localhost:" + std::to_string(port);
    const RunResult run = Xjclient("--timeout 10 --line tls:" + at + " --tls-ca ca.pem");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Unable to access port 2\nxjclient: cannot connect to the server at " + at +
                           plain + "Sorry, 1 connections from your address are here already.\n");
  }
  // No descriptor left.
  int port = 0;
  const auto qsrv = Qsrv(Tls(), port);
  ASSERT_GT(port, 0);
  // The limit is on descriptors' numbers: at the lowest one free, none can be had but the spare
  // that qsrv keeps for turning connections away.
  std::set<int> taken;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(qsrv->Pid()) + "/fd"))
    taken.insert(std::atoi(entry.path().filename().c_str()));
  rlim_t lowest_free = 0;
  while (taken.contains(static_cast<int>(lowest_free))) ++lowest_free;
  const rlimit lowered{lowest_free, lowest_free};
  ASSERT_EQ(prlimit(qsrv->Pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
  const std::string at = "localhost:" + std::to_string(port);
  const RunResult run = Xjclient("--timeout 10 --line tls:" + at + " --tls-ca ca.pem");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unable to access port 2\nxjclient: cannot connect to the server at " + at +
                         plain + "Sorry, the server has no room for another connection.\n");
  EXPECT_EQ(qsrv->Wait(100), -1) << "the server ended";
}

// A TLS server takes only TLS: a client that speaks anything else, or waits to be greeted, gets
// no byte of the server's text, only a plain line on how to connect, and is cut off; everyone
// else is served on.
TEST_F(QsrvTls, ClientsThatDoNotSpeakTlsAreToldHowToConnectAndCutOff) {
  int port = 0;
  const auto qsrv = Qsrv(Tls(), port);
  ASSERT_GT(port, 0);
  const std::string told =
      "This port speaks TLS: connect with xjclient --line tls:127.0.0.1:" + std::to_string(port) +
      ".\r\n";
  const std::string garbage(64 << 10, '\x17');
  for (const std::string& sent :
       {std::string("alice\r\nwho\r\n"), std::string("GET / HTTP/1.0\r\n\r\n"), garbage,
        // A TLS record of a kind no handshake starts with.
        std::string("\x15\x03\x03\x00\x02\x02\x28", 7),
        // Nothing: a plain client waiting for "login: ".
        std::string()}) {
    SCOPED_TRACE(sent.substr(0, 16));
    qsrv_test::TcpUser user;
    user.fd = qsrv_test::ConnectTo(port);
    ASSERT_GE(user.fd, 0);
    const auto start = Clock::now();
    // The server may close before taking it all.
    (void)send(user.fd, sent.data(), sent.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedWithin(user.fd, user.seen, 5000));
    EXPECT_EQ(user.seen, told);
    // Told at once, or after waiting a little for a handshake that never came.
    const auto waited = Clock::now() - start;
    if (sent.empty())
      EXPECT_GE(waited, qsrv::kPlainClientTime - std::chrono::milliseconds(100));
    else
      EXPECT_LT(waited, qsrv::kPlainClientTime);
  }
  EXPECT_EQ(qsrv->Wait(100), -1) << "the server ended";
  ExpectSession(port, "alice");
}

// The I/O thread never waits on one client's handshake: others are served meanwhile, and one
// that never finishes is cut off when its time is up.
TEST_F(QsrvTls, AHandshakeThatNeverEndsIsCutOffInTimeWhileOthersAreServed) {
  int port = 0;
  const auto qsrv = Qsrv(Tls(), port);
  ASSERT_GT(port, 0);
  qsrv_test::TcpUser partial;
  partial.fd = qsrv_test::ConnectTo(port);
  const auto start = Clock::now();
  ASSERT_GE(partial.fd, 0);
  // The head of a ClientHello record of 512 bytes, and none of them.
  qsrv_test::Write(partial.fd, std::string("\x16\x03\x01\x02\x00", 5));
  ExpectSession(port, "alice");
  const int limit_ms = static_cast<int>(qsrv::kTlsHandshakeTime.count());
  EXPECT_TRUE(ClosedWithin(partial.fd, partial.seen, limit_ms + 5000));
  EXPECT_EQ(partial.seen, "");
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, qsrv::kTlsHandshakeTime - std::chrono::milliseconds(500));
  EXPECT_LE(waited, qsrv::kTlsHandshakeTime + std::chrono::seconds(3));
  EXPECT_EQ(qsrv->Wait(100), -1) << "the server ended";
}

// Beyond loopback without TLS, passwords would cross the network in the clear: said once at the
// start, and only then.
TEST_F(QsrvTls, ListeningBeyondLoopbackWithoutTlsWarnsOnce) {
  const std::string warning =
      "qsrv: warning: listening on 0.0.0.0:0 without TLS (--tls-cert, --tls-key): passwords would "
      "cross the network in the clear\n";
  const struct {
    std::string listen;
    bool tls;
    std::string errors;
  } cases[] = {
      {"0.0.0.0:0", false, warning}, {"0.0.0.0:0", true, ""},    {"0", false, ""},
      {"localhost:0", false, ""},    {"127.0.0.1:0", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listen + (c.tls ? " with TLS" : ""));
    int port = 0;
    const auto qsrv = Qsrv(c.tls ? Tls() : std::vector<std::string>{}, port, c.listen);
    ASSERT_GT(port, 0);
    // A user comes and goes: nothing more is said.
    qsrv_test::TcpUser user;
    user.fd = qsrv_test::ConnectTo(port);
    ASSERT_GE(user.fd, 0);
    if (!c.tls) {
      EXPECT_TRUE(user.Expect("login: "));
    }
    EXPECT_EQ(Read("qsrv.err"), c.errors);
  }
}

TEST_F(QsrvTls, ACertificateOrKeyThatCannotBeUsedStopsTheStart) {
  const std::string cert = certs_.server_cert.string(), key = certs_.server_key.string();
  const std::string missing = (dir_ / "missing.pem").string(), text = (dir_ / "san.ext").string();
  const std::string other_key = certs_.self_signed_key.string();
  const struct {
    std::string cert, key, says;
  } cases[] = {
      {missing, key, missing + ": No such file or directory"},
      {cert, missing, missing + ": No such file or directory"},
      {text, key, "no certificate in " + text + ": "},
      {cert, text, "no private key in " + text + ": "},
      {cert, other_key,
       "the key in " + other_key + " is not the one of the certificate in " + cert},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    int port = 0;
    const auto qsrv = Qsrv({"--tls-cert", c.cert, "--tls-key", c.key}, port);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(qsrv->Wait(5000), 1);
    const std::string errors = Read("qsrv.err");
    EXPECT_TRUE(errors.starts_with("qsrv: cannot serve TLS: " + c.says)) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

}  // namespace
