// Money, dates and text between the client's types and what the operator
// reads and types: std::string <-> QString, TDateTime <-> Qt, amounts in the
// locale's form, whole numbers, enumerations.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <string>
#include <string_view>

#include "QDAsaasTypes.h"

namespace QD {

inline QString ToQ(const std::string& s) { return QString::fromStdString(s); }
inline QString ToQ(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string ToStd(const QString& s) { return s.toStdString(); }

// TDateTime (days since 1899-12-30, local time) <-> Qt. Whole milliseconds.
QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime& value);
// The date part only (time dropped), as a TDate.
TDate FromQDate(const QDate& value);

// Reads an amount of money as Brazilians type it, in the locale's form: an
// optional "R$", blanks anywhere, an optional sign, the integer part either
// plain or grouped by thousands with the locale's separator, and decimals
// after the locale's decimal separator ("1.234,56", "R$ 150,00", "150" in
// pt_BR). Anything else throws std::invalid_argument with MoneyErrorText.
double ReadMoney(const QString& text, const QLocale& locale = QLocale(), const QString& field = {});
inline double ReadMoney(const QString& text, const QString& field) {
  return ReadMoney(text, QLocale(), field);
}
// Reads a whole number (optional sign, decimal digits, blanks around).
// Anything else throws std::invalid_argument with IntegerErrorText.
int ReadInteger(const QString& text, const QString& field = {});

// The Portuguese refusals of ReadMoney and ReadInteger: what was wrong (the
// field's caption when given) and, on a second line, how to type it.
QString MoneyErrorText(const QString& text, const QString& field = {},
                       const QLocale& locale = QLocale());
QString IntegerErrorText(const QString& text, const QString& field = {});

// "R$ " + the amount grouped by thousands with the locale's separators and
// exactly two decimals (1234.5 -> "R$ 1.234,50" in pt_BR). Negative amounts
// carry the sign in front: "-R$ 1,00".
QString MoneyText(double value, const QLocale& locale = QLocale());

// A date-time written into a grid's text column: the locale's short date, a
// blank and the long time (without a time-zone name); the time is left out
// when it is exactly midnight. A zero date shows 30/12/1899 (pt_BR).
QString GridDateTimeText(TDateTime value, const QLocale& locale = QLocale());

// The locale's short date of the day part.
QString ShortDateText(TDateTime value, const QLocale& locale = QLocale());

// Shows an enumeration field: its identifier, the service's own text for a
// value outside the enumeration, or "(valor desconhecido)" when neither.
inline QString EnumText(std::string_view identifier) {
  return identifier.empty() ? QStringLiteral("(valor desconhecido)") : ToQ(identifier);
}
template <class E>
QString EnumText(const TEnumValue<E>& value) {
  return EnumText(value.Identifier());
}

}  // namespace QD
