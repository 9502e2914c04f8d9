// Certificates for the TLS tests, made in a folder by Debian's openssl command: a test CA and a
// server certificate it signed for "localhost" (and for no address), another CA that signed nothing
// here, and a self-signed certificate for "localhost". Each key is P-256, quick to make.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

struct TestCertificates {
  std::filesystem::path ca, other_ca;
  std::filesystem::path server_cert, server_key;
  std::filesystem::path self_signed_cert, self_signed_key;

  // Makes them all in `dir`; false, with openssl's words in `error`, when it could not.
  bool Make(const std::filesystem::path& dir, std::string& error) {
    ca = dir / "ca.pem";
    other_ca = dir / "other-ca.pem";
    server_cert = dir / "server.pem";
    server_key = dir / "server.key";
    self_signed_cert = dir / "self-signed.pem";
    self_signed_key = dir / "self-signed.key";
    std::ofstream(dir / "san.ext") << "subjectAltName=DNS:localhost\n";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2";
    const std::string commands[] = {
        "openssl req -x509" + key + " -keyout ca.key -out ca.pem -subj /CN=xj-test-ca",
        "openssl req -x509" + key + " -keyout other-ca.key -out other-ca.pem -subj /CN=xj-other-ca",
        "openssl req" + key + " -keyout server.key -out server.csr -subj /CN=localhost",
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile san.ext -out server.pem",
        "openssl req -x509" + key +
            " -keyout self-signed.key -out self-signed.pem -subj /CN=localhost "
            "-addext subjectAltName=DNS:localhost",
    };
    for (const std::string& command : commands) {
      const std::string run = "cd '" + dir.string() + "' && " + command + " >openssl.log 2>&1";
      if (std::system(run.c_str()) != 0) {
        std::ifstream log(dir / "openssl.log");
        std::ostringstream text;
        text << log.rdbuf();
        error = command + ": " + text.str();
        return false;
      }
    }
    return true;
  }
};

}  // namespace test_support
