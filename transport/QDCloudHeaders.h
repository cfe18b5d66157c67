// Request headers and form bodies as they go out, and the header values read
// from replies. Internal to the transport.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QDCloud.h"

namespace QD::cloud {

bool EqualsNoCase(std::string_view a, std::string_view b);
// A CR, LF or NUL anywhere in it.
bool HasLineBreak(std::string_view s);
// Without the blanks and tabs around it.
std::string_view Trim(std::string_view s);

// Whole seconds, as Retry-After and RateLimit-Reset give them; -1 otherwise
// (a Retry-After date would trust the two clocks to agree: not followed).
// The value comes trimmed, as every header field kept from a reply.
int SecondsOf(std::string_view value);

// Name=value lines as an application/x-www-form-urlencoded body.
std::string EncodeForm(const std::vector<std::string>& lines);

struct TSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

// The client-wide headers, unless the request names the same one, then the
// request's own. Raises EQDCloudException for a name that is no token or a
// value with a line break; the values never go into the message.
TSlist BuildHeaders(const std::vector<std::pair<std::string, std::string>>& clientHeaders,
                    const TQDHeaderList* perRequest);

}  // namespace QD::cloud
