/*
 * Moves one record field between JSON and a TFieldValue, with its kind choosing the member used:
 * Text for text and enums, Number for integers, money and dates, Flag for booleans. Both functions
 * must agree on that choice, so a new kind needs a case in each.
 */
#include "AsaasFieldJson.h"

namespace QD::detail {

TFieldValue ReadFieldValue(const TJsonReader& r, std::string_view wire, TFieldKind kind) {
  TFieldValue v{kind, {}, 0, false};
  switch (kind) {
    case TFieldKind::Text:
    case TFieldKind::Enum:
      v.Text = r.Text(wire);
      break;
    case TFieldKind::Integer:
      v.Number = r.Integer(wire);
      break;
    case TFieldKind::Money:
      v.Number = r.Double(wire);
      break;
    case TFieldKind::Date:
      v.Number = r.Date(wire);
      break;
    case TFieldKind::Boolean:
      v.Flag = r.Boolean(wire);
      break;
  }
  return v;
}

TJson FieldJson(const TFieldValue& value) {
  switch (value.Kind) {
    case TFieldKind::Text:
    case TFieldKind::Enum:
      return value.Text;
    case TFieldKind::Integer:
      // Number also carries money and dates, so an integer is cast back before it is sent.
      return static_cast<int>(value.Number);
    case TFieldKind::Money:
      return JsonDouble(value.Number);
    case TFieldKind::Date:
      return JsonDate(value.Number);
    case TFieldKind::Boolean:
      return value.Flag;
  }
  throw EJsonConversion("A field of no known kind cannot be sent");
}

}  // namespace QD::detail
