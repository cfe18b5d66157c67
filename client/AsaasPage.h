// The list envelope around a page of records. Internal to the client library.
#pragma once

#include "AsaasJson.h"
#include "QDAsaasTypes.h"

namespace QD::detail {

// totalCount, hasMore, limit and offset of a list reply, read by the reader's
// rules (absent, or null under the null rule, read as 0 / false).
template <class T>
void ReadPageCounters(const TJsonReader& reply, TPage<T>& page) {
  page.TotalCount = reply.Integer("totalCount");
  page.HasMore = reply.Boolean("hasMore");
  page.Limit = reply.Integer("limit");
  page.Offset = reply.Integer("offset");
}

// A list reply as a page: the records under "data", in reply order, each read
// by `read`, and the counters.
template <class T>
TPage<T> ReadPage(const TJsonReader& reply, void (*read)(const TJsonReader&, T&)) {
  TPage<T> page;
  for (const TJsonReader& element : reply.Objects("data"))
    read(element, page.Records.emplace_back());
  ReadPageCounters(reply, page);
  return page;
}

}  // namespace QD::detail
