// The pure parts of reply decoding, apart so they can be tested without a
// connection.
#pragma once

#include <string>
#include <string_view>

namespace QD {

// The charset parameter of a Content-Type value, quotes removed; empty when
// none is named.
std::string CharsetOf(std::string_view contentType);

// The bytes decoded from the named charset to UTF-8. Raises EQDCloudException
// for a charset iconv does not know or bytes that are invalid in it.
std::string DecodeToUtf8(const std::string& bytes, const std::string& charset);

// Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates,
// nothing above U+10FFFF. iconv's own UTF-8 reader lets code points up to
// U+7FFFFFFF through.
bool IsStrictUtf8(std::string_view text);

}  // namespace QD
