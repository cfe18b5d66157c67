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

}  // namespace QD::detail
