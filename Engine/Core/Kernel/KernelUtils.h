// Digests and text helpers shared across the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// MD5 of the buffer as 24 Base64 characters. With a callback the data are fed
// in hundredths and the callback gets the progress in whole percent (at most 100).
std::string md5Base64(const void* buffer, uint32_t length, void (*progress)(int) = nullptr);
// MD5 of the text's bytes as 32 lowercase hexadecimal digits.
std::string md5Hex(const std::string& text);
// Standard Base64 (RFC 4648) with '=' filling the last group.
std::string base64Encode(const void* data, uint32_t length);
// The bytes of standard Base64 text: groups of four digits, '=' only in the last
// one or two places of the last group. False, with `bytes` cleared, for anything else.
bool base64Decode(std::string_view text, std::vector<uint8_t>& bytes);
// Decimal text of the value; safe to call from several threads at once.
std::string intToString(int value);

// ASCII lower case: the engine's file names and cache keys compare this way,
// whatever the user's locale.
std::string toLowerAscii(std::string text);

// Every CR LF pair and every lone CR becomes one LF: text files read alike whichever system wrote them.
std::string normalizeLineEnds(const std::string& text);
