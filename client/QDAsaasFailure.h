// How the client's operations fail: the failure kinds and the one exception.
#pragma once

#include <stdexcept>
#include <string>

#include "QDCloudFailure.h"

namespace QD {

// What kind of failure an EAsaasException reports.
enum class TAsaasFailure {
  Other,      // a reply that cannot be read, or anything else
  Usage,      // the call could not be made as asked (no API key, bad key)
  Service,    // the service refused: an error envelope or a status outside 2xx
  Transport,  // nothing usable came back: see TransportFailure()
  Cancelled,  // Cancel() ended the request
};

// The one exception class that leaves the client's operations.
class EAsaasException : public std::runtime_error {
 public:
  explicit EAsaasException(const std::string& what, TAsaasFailure f = TAsaasFailure::Other,
                           TQDCloudFailure t = TQDCloudFailure::Other, int httpStatus = 0)
      : std::runtime_error(what), FFailure(f), FTransportFailure(t), FHttpStatus(httpStatus) {}
  TAsaasFailure Failure() const { return FFailure; }
  // The transport's own kind when Failure() is Transport (or Cancelled).
  TQDCloudFailure TransportFailure() const { return FTransportFailure; }
  // The reply's HTTP status; 0 when no reply came.
  int HttpStatus() const { return FHttpStatus; }

 private:
  TAsaasFailure FFailure;
  TQDCloudFailure FTransportFailure;
  int FHttpStatus;
};

}  // namespace QD
