// Independent checks used by several sandbox tests.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace QD::Sandbox::Testing {

// A card expiry year some years after today's, so that card fixtures never
// expire.
inline int CardExpiryYear() {
  const std::chrono::year_month_day today{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  return static_cast<int>(today.year()) + 5;
}

inline std::string Base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  int buffer = 0, bits = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    buffer = (buffer << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// The text of the one QR symbol in a PNG, read by zbar, a decoder that
// shares nothing with the sandbox.
inline std::string DecodeQrPng(const std::string& png) {
  char path[] = "/tmp/sandbox-qr-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "<no temp file>";
  close(fd);
  const std::string file = std::string(path) + ".png";
  std::rename(path, file.c_str());
  std::ofstream(file, std::ios::binary) << png;
  std::string command = "zbarimg --quiet --raw '" + file + "' 2>/dev/null";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[512];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    pclose(pipe);
  }
  std::remove(file.c_str());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Walks the top level of an EMV TLV text; false when the lengths do not add up.
inline bool ParseTlv(const std::string& text,
                     std::vector<std::pair<std::string, std::string>>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 4 > text.size()) return false;
    const std::string id = text.substr(i, 2);
    const std::size_t length = std::stoul(text.substr(i + 2, 2));
    if (i + 4 + length > text.size()) return false;
    out.emplace_back(id, text.substr(i + 4, length));
    i += 4 + length;
  }
  return true;
}

}  // namespace QD::Sandbox::Testing
