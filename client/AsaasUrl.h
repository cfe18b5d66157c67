// Percent-encoding of what operations put into request addresses. Internal
// to the client library.
#pragma once

#include <string>
#include <string_view>

namespace QD::detail {

// An identifier as one path segment: RFC 3986 unreserved characters travel
// as they are ("cus_000005401844" unchanged), every other byte is
// percent-encoded, and a whole "." or ".." is encoded so it cannot climb.
std::string PathSegment(std::string_view id);

// A value inside a query: like PathSegment, so "&", "=", "#" and "+" cannot
// start another parameter or end the query.
std::string QueryValue(std::string_view value);

// A caller's query text (without "?"): "&", "=" and the other characters that
// may stand in a query are kept, as is a "%" that starts a valid escape;
// blanks, controls, "#", non-ASCII bytes and a stray "%" are percent-encoded.
std::string QueryText(std::string_view filters);

// `path`, then "?" and QueryText(filters) when there are filters.
std::string WithQuery(std::string path, std::string_view filters);

}  // namespace QD::detail
