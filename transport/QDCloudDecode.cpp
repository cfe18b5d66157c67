/*
 * Gets reply text into UTF-8: one function picks the charset name out of a Content-Type value,
 * another converts the bytes through iconv. The converted text then has to pass the strict UTF-8
 * check before it is returned, so even a body already labelled UTF-8 is validated. The functions
 * share no state; each conversion opens and closes its own iconv descriptor.
 */
#include "QDCloudDecode.h"

#include <iconv.h>

#include <cerrno>

#include "QDCloud.h"
#include "QDCloudHeaders.h"

namespace QD {

bool IsStrictUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Second-byte bounds exclude overlong forms, surrogates and values past U+10FFFF.
    std::size_t length;
    // Only the second byte ever has a narrower range: ED A0 80 would be the surrogate U+D800, and
    // A0 exceeds the 9F limit set for ED.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Stray continuation bytes (80 to BF), C0 and C1 (always overlong) and F5 upwards cannot
      // start a character.
      return false;
    }
    // Must precede the reads below; a sequence cut off by the end of the text is invalid.
    if (text.size() - i < length) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

using cloud::EqualsNoCase;
using cloud::Trim;

std::string CharsetOf(std::string_view contentType) {
  size_t pos = contentType.find(';');
  while (pos != std::string_view::npos) {
    // Drops the media type on the first pass, then each parameter already examined; the first
    // charset parameter wins.
    contentType.remove_prefix(pos + 1);
    pos = contentType.find(';');
    std::string_view param = Trim(contentType.substr(0, pos));
    size_t eq = param.find('=');
    if (eq == std::string_view::npos || !EqualsNoCase(Trim(param.substr(0, eq)), "charset"))
      continue;
    std::string_view value = Trim(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

std::string DecodeToUtf8(const std::string& bytes, const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw EQDCloudException("Unsupported response charset \"" + charset + "\"",
                            TQDCloudFailure::Decode);
  // Closes the descriptor on the throwing paths too.
  struct TCloser {
    iconv_t cd;
    ~TCloser() { iconv_close(cd); }
  } closer{cd};

  // A first guess, 166 bytes for a 100-byte body; the constant keeps it above zero, so doubling
  // always grows it.
  std::string out(bytes.size() + bytes.size() / 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t used = 0;
  for (;;) {
    // Recomputed on every pass, since a resize may move the buffer.
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t rc = inLeft == 0 ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                            : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    // Output is full, but iconv has advanced in and inLeft past what it converted, so the next
    // pass resumes there.
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    throw EQDCloudException(
        "Cannot decode the response body as " + charset + ": invalid byte sequence",
        TQDCloudFailure::Decode);
  }
  out.resize(used);
  if (!IsStrictUtf8(out))
    throw EQDCloudException("Cannot decode the response body as " + charset +
                                ": invalid byte sequence",
                            TQDCloudFailure::Decode);
  return out;
}

}  // namespace QD
