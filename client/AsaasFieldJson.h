// Record fields to and from JSON, by their tables. Internal to the client
// library.
#pragma once

#include <initializer_list>
#include <string_view>

#include "AsaasJson.h"
#include "QDAsaasFields.h"

namespace QD::detail {

// The value under wire read as kind, by the reader's rules.
TFieldValue ReadFieldValue(const TJsonReader& r, std::string_view wire, TFieldKind kind);
// The value as a request body carries it.
TJson FieldJson(const TFieldValue& value);

// Every field the table marks as read from replies, in table order, so a
// failure leaves the ones read before it.
template <class R>
void ReadFields(const TJsonReader& r, const TRecordFields<R>& fields, R& record) {
  for (const auto& f : fields)
    if (f.Is(fuRead)) f.Set(record, ReadFieldValue(r, f.Wire(), f.Kind()));
}

// The named fields only, in the order named.
template <class R>
void ReadFields(const TJsonReader& r, const TRecordFields<R>& fields, R& record,
                std::initializer_list<std::string_view> wires) {
  for (const std::string_view wire : wires) {
    const auto& f = FieldNamed(fields, wire);
    f.Set(record, ReadFieldValue(r, f.Wire(), f.Kind()));
  }
}

// Adds the named fields to a body, in the order named.
template <class R>
void PutFields(TJson& body, const TRecordFields<R>& fields, const R& record,
               std::initializer_list<std::string_view> wires) {
  for (const std::string_view wire : wires)
    body[std::string(wire)] = FieldJson(FieldNamed(fields, wire).Get(record));
}

}  // namespace QD::detail
