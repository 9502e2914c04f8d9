// Passwords of registered names: which passwords are accepted, and their Argon2id hashes
// (libsodium's crypto_pwhash_str), made and checked. Nothing here keeps a password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qsrv {

// What a hash costs: the interactive limits libsodium recommends for logins, or its least,
// which only tests and fuzzing use so that thousands of logins stay fast.
enum class PasswordCost { kInteractive, kLeast };

constexpr size_t kMinPasswordLength = 6;
constexpr size_t kMaxPasswordLength = 64;

// 6 to 64 characters, none of them blank: a login line's "set client on" is never one.
bool IsValidPassword(std::string_view password);

// The hash to store; nullopt when libsodium could not make one (no memory).
std::optional<std::string> HashPassword(std::string_view password, PasswordCost cost);
bool PasswordMatches(std::string_view hash, std::string_view password);

}  // namespace qsrv
