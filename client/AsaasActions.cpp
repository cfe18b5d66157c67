/*
 * Builds the path and body of requests about one record: collection "payments", id "p1" and action
 * "refund" give "payments/p1/refund".
 */
#include "AsaasActions.h"

#include "AsaasUrl.h"

namespace QD::detail {

std::string RecordPath(const char* collection, const std::string& id, const char* action) {
  std::string path = std::string(collection) + "/" + PathSegment(id);
  if (*action) path += std::string("/") + action;
  return path;
}

TJson RefundBody(double value, const std::string& description) {
  TJson body = TJson::object();
  // Zero stands for a full refund, so it is never sent.
  if (value != 0) body["value"] = JsonDouble(value);
  if (!description.empty()) body["description"] = description;
  return body;
}

}  // namespace QD::detail
