// The transport's failure kinds, apart from its class so that callers that
// only tell failures apart need not see the request machinery.
#pragma once

namespace QD {

// What went wrong, for callers that react differently to each (a retry after
// a time-out, a cancelled request that is no error to show).
enum class TQDCloudFailure {
  Other,      // preparing the request, a header refused, out of memory, ...
  Resolve,    // host name not found
  Connect,    // connection refused or unreachable
  Tls,        // handshake, certificate or host-name check failed
  Timeout,    // connect time-out, or nothing received for the idle limit
  Deadline,   // the whole request took longer than the total limit
  TooLarge,   // the reply is bigger than the reply size limit
  Broken,     // the connection ended before the whole reply was in
  Decode,     // content encoding or charset conversion failed
  Cancelled,  // Cancel() was called
};

}  // namespace QD
