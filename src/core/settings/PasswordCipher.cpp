/*
 * Turns a password into text for the settings store and back. Encoding runs the cipher and spells
 * the result in hex behind a prefix; decoding checks that form and runs the same cipher again.
 * Text without that form goes to the cipher as it stands.
 */
#include "core/settings/PasswordCipher.h"

#include <array>
#include <cstdint>
#include <utility>

namespace torvex {

std::string CipherString(const std::string& text, const std::string& key) {
    if (key.empty())
        return {};
    std::array<std::uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
    unsigned j = 0;
    for (size_t i = 0; i < 256; ++i) {
        // A key shorter than 256 bytes is used over and over.
        j = (j + s[i] + static_cast<std::uint8_t>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::string out(text.size(), '\0');
    unsigned i = 0;
    j = 0;
    for (size_t n = 0; n < text.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        // The state is rebuilt from the key on each call, so a second pass yields the same key
        // stream and the XOR cancels out.
        out[n] = static_cast<char>(static_cast<std::uint8_t>(text[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

namespace {
constexpr const char* Prefix = "rc4:";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string EncodeStoredPassword(const std::string& plain, const std::string& key) {
    if (plain.empty())
        return {};
    const std::string bytes = CipherString(plain, key);
    static const char* digits = "0123456789abcdef";
    std::string out = Prefix;
    // Unsigned, so that b >> 4 stays within 0 to 15: byte 0xA3 gives "a3".
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string DecodeStoredPassword(const std::string& stored, const std::string& key) {
    if (stored.empty())
        return {};
    const std::string prefix = Prefix;
    // The even digit count keeps stored[i + 1] inside the string in the loop below.
    if (stored.size() > prefix.size() && stored.compare(0, prefix.size(), prefix) == 0 &&
        (stored.size() - prefix.size()) % 2 == 0) {
        std::string bytes;
        bool ok = true;
        for (size_t i = prefix.size(); i < stored.size(); i += 2) {
            const int hi = HexValue(stored[i]), lo = HexValue(stored[i + 1]);
            if (hi < 0 || lo < 0) {
                ok = false;
                break;
            }
            bytes += static_cast<char>(hi * 16 + lo);
        }
        // One bad digit drops the half-built bytes, and the whole text is taken as raw.
        if (ok)
            return CipherString(bytes, key);
    }
    return CipherString(stored, key);  // raw enciphered bytes of an older store
}

}  // namespace torvex
