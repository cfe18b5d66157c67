// Operations on one record that the service answers with the record as it
// now stands: reading it, and actions on it (a charge's refund, a plan's
// refund, a restore...). Internal to the client library.
#pragma once

#include <functional>
#include <string>

#include "AsaasFrame.h"

namespace QD::detail {

// "<collection>/<id>", then "/<action>" when there is one.
std::string RecordPath(const char* collection, const std::string& id, const char* action = "");

// What a refund sends: the value only when it is not the whole amount left,
// the description only when given; an empty object for a whole refund.
TJson RefundBody(double value, const std::string& description = {});

// A GET of <collection>/<id>, read into a new record.
template <class T>
T GetRecord(TQDAsaas& client, const char* collection, const std::string& id,
            void (*read)(const TJsonReader&, T&)) {
  TAsaasFrame frame(client, TOperation::Read);
  RequireId(id);
  return CatchAll([&] {
    T record;
    if (auto reply = frame.Send(RecordPath(collection, id))) read(reply->Reader(), record);
    return record;
  });
}

// Posts `body()` to <collection>/<id>/<action> and reads the reply into a
// new record. The body is built after the key and id checks, so its own
// refusals come after theirs.
template <class T>
T RecordAction(TQDAsaas& client, const char* collection, const std::string& id, const char* action,
               const std::function<TJson()>& body, void (*read)(const TJsonReader&, T&)) {
  TAsaasFrame frame(client, TOperation::Write);
  RequireId(id);
  return CatchAll([&] {
    T record;
    if (auto reply = frame.Send(RecordPath(collection, id, action), body()))
      read(reply->Reader(), record);
    return record;
  });
}

}  // namespace QD::detail
