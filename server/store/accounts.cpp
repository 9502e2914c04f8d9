/*
 * Checks the form of a password, makes the hash to store and later compares a typed password with
 * it, through libsodium. Hashing and matching both make sure the library is initialised first, so
 * callers need no set-up call.
 */
#include "server/store/accounts.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

namespace qsrv {
namespace {

bool SodiumReady() {
  // sodium_init gives 0 the first time, 1 when already done and -1 on failure. The static runs it
  // once, even with several threads, and remembers a failure too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool IsValidPassword(std::string_view password) {
  return password.size() >= kMinPasswordLength && password.size() <= kMaxPasswordLength &&
         std::none_of(password.begin(), password.end(),
                      [](char c) { return c == ' ' || c == '\t'; });
}

std::optional<std::string> HashPassword(std::string_view password, PasswordCost cost) {
  if (!SodiumReady()) return std::nullopt;
  const bool least = cost == PasswordCost::kLeast;
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(),
                        least ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        least ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) !=
      0)
    return std::nullopt;
  return std::string(hash);
}

bool PasswordMatches(std::string_view hash, std::string_view password) {
  // crypto_pwhash_STRBYTES counts the closing zero, so a text that long cannot be a hash from
  // HashPassword.
  if (!SodiumReady() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  // The stored hash names its own limits, so one made at either cost is checked alike.
  const std::string terminated(hash);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

}  // namespace qsrv
