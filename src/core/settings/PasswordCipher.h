#pragma once

#include <string>

namespace torvex {

// The RC4 transform of the two stored passwords; the same call deciphers.
// Returns an empty string when the transform fails (an empty key).
std::string CipherString(const std::string& text, const std::string& key);

// The key the stored passwords are enciphered with unless the installation
// sets "PasswordCipherKey" (section "Options") to another one.
inline constexpr const char* DefaultPasswordCipherKey = "q7#Tv!x2Lm$";

// The REG_SZ form of an enciphered password: empty for an empty password,
// else "rc4:" and the enciphered bytes in hex, so every byte (zero included)
// survives the text store. Decoding also takes raw enciphered bytes.
std::string EncodeStoredPassword(const std::string& plain, const std::string& key);
std::string DecodeStoredPassword(const std::string& stored, const std::string& key);

}  // namespace torvex
