/*
 * Converts between day-count dates, money amounts and integers and the texts and Qt types the
 * screens use. Both date formatters and ToQDateTime go through DateAndTime, so they round alike,
 * and FromQDateTime reverses it. The readers throw std::invalid_argument with a message meant for
 * the operator, built by the matching error-text function.
 */
#include "Conversions.h"

#include <QRegularExpression>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace QD {

namespace {

// Day number 0, so 1.5 is noon on 31 December 1899.
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// The locale's long time without a time-zone name.
QString LongTimeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    // Drops the zone letter, but not a "t" inside quoted literal text. "HH:mm:ss t" becomes
    // "HH:mm:ss" once the blank left over is trimmed.
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  return out.trimmed();
}

}  // namespace

namespace {

// As the desktop platform counts: whole days from the day zero, the time of
// day taken from the fraction's magnitude (also before the day zero).
std::pair<QDate, QTime> DateAndTime(TDateTime value) {
  // -1.25 splits into day -1 and 0.25, which is 06:00 on 29 December 1899.
  const double whole = std::trunc(value);
  qint64 ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  qint64 days = static_cast<qint64>(whole);
  // Rounding can reach a full day, which is no valid time: 1.9999999999 rounds to 86400000 ms and
  // becomes day 2 at 00:00.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value < 0 ? -1 : 1;
  }
  return {kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms))};
}

}  // namespace

QDateTime ToQDateTime(TDateTime value) {
  const auto [date, time] = DateAndTime(value);
  return QDateTime(date, time);
}

TDateTime FromQDateTime(const QDateTime& value) {
  const qint64 days = kDayZero.daysTo(value.date());
  const double fraction = static_cast<double>(value.time().msecsSinceStartOfDay()) / kMsPerDay;
  // Before day zero the fraction is subtracted, to match how DateAndTime reads it: 06:00 on 29
  // December 1899 gives -1.25, not -0.75.
  return days >= 0 ? days + fraction : days - fraction;
}

// An invalid date gives 0, as daysTo then returns 0.
TDate FromQDate(const QDate& value) { return static_cast<double>(kDayZero.daysTo(value)); }

QString MoneyErrorText(const QString& text, const QString& field, const QLocale& locale) {
  QLocale writer = locale;
  // Forces the thousands separator on, so that the example shows the locale's full form.
  writer.setNumberOptions(writer.numberOptions() & ~QLocale::OmitGroupSeparator);
  const QString how = QStringLiteral("\rDigite o valor em reais, por exemplo %1 ou R$ %2.")
                          .arg(writer.toString(1234.56, 'f', 2), writer.toString(150.0, 'f', 2));
  if (text.trimmed().isEmpty())
    return (field.isEmpty() ? QStringLiteral("Nenhum valor foi informado.")
                            : QStringLiteral("O campo %1 está vazio.").arg(field)) +
           how;
  // The two-argument arg fills both places in one pass, so a "%2" typed by the operator is not
  // taken for a placeholder.
  return QStringLiteral("'%1' não é um valor válido%2.")
             .arg(text, field.isEmpty() ? QString() : QStringLiteral(" para %1").arg(field)) +
         how;
}

QString IntegerErrorText(const QString& text, const QString& field) {
  const QString how = QStringLiteral("\rDigite um número inteiro, só com algarismos.");
  if (text.trimmed().isEmpty())
    return (field.isEmpty() ? QStringLiteral("Nenhum número foi informado.")
                            : QStringLiteral("O campo %1 está vazio.").arg(field)) +
           how;
  return QStringLiteral("'%1' não é um número inteiro válido%2.")
             .arg(text, field.isEmpty() ? QString() : QStringLiteral(" para %1").arg(field)) +
         how;
}

double ReadMoney(const QString& text, const QLocale& locale, const QString& field) {
  // Blanks of any kind (the no-break space too) may sit anywhere; "R$" only
  // in front.
  QString t = text;
  static const QRegularExpression blanks(QStringLiteral("\\s"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  t.remove(blanks);
  const QString currency = QStringLiteral("R$");
  QString sign;
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(locale.negativeSign())) {
    sign = QStringLiteral("-");
    t = t.mid(t.startsWith(QLatin1Char('-')) ? 1 : locale.negativeSign().size());
  }
  if (t.startsWith(currency)) t = t.mid(currency.size());
  // A minus may stand before or after the currency, so "-R$ 5" and "R$ -5" both give -5. A second
  // minus stays in the text and the pattern refuses it.
  if (sign.isEmpty() && (t.startsWith(QLatin1Char('-')) || t.startsWith(locale.negativeSign()))) {
    sign = QStringLiteral("-");
    t = t.mid(t.startsWith(QLatin1Char('-')) ? 1 : locale.negativeSign().size());
  }
  const QString group = QRegularExpression::escape(locale.groupSeparator());
  const QString decimal = QRegularExpression::escape(locale.decimalPoint());
  // Digits are either ungrouped or in exact groups of three. With "." as separator "1.234,56"
  // passes, but "1.23" is refused, not read as 123. Escaping keeps that "." from matching any
  // character.
  const QRegularExpression form(
      QStringLiteral("^(\\d+|\\d{1,3}(%1\\d{3})+)(%2\\d+)?$").arg(group, decimal));
  double value = 0;
  bool ok = !t.isEmpty() && form.match(t).hasMatch();
  if (ok) {
    QString plain = t;
    // Group separators go first; otherwise the "." put in for the decimal comma would be removed
    // with them. "1.234,56" becomes "1234,56", then "1234.56".
    plain.remove(locale.groupSeparator());
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    value = QLocale::c().toDouble(sign + plain, &ok);
  }
  if (!ok || !std::isfinite(value))
    throw std::invalid_argument(ToStd(MoneyErrorText(text, field, locale)));
  return value;
}

int ReadInteger(const QString& text, const QString& field) {
  const QString t = text.trimmed();
  bool ok = false;
  // Fails on thousands separators and on numbers outside the range of int; a leading sign is
  // accepted.
  const int v = t.toInt(&ok, 10);
  if (!ok || t.isEmpty()) throw std::invalid_argument(ToStd(IntegerErrorText(text, field)));
  return v;
}

QString MoneyText(double value, const QLocale& locale) {
  QLocale writer = locale;
  writer.setNumberOptions(writer.numberOptions() & ~QLocale::OmitGroupSeparator);
  // Rounded first so that -0.004 does not show as "-R$ 0,00".
  const double rounded = std::round(value * 100.0) / 100.0;
  // Writes the magnitude only, because the minus belongs before "R$".
  const QString digits = writer.toString(std::fabs(rounded), 'f', 2);
  return (rounded < 0 ? QStringLiteral("-R$ ") : QStringLiteral("R$ ")) + digits;
}

QString GridDateTimeText(TDateTime value, const QLocale& locale) {
  // Date and time as written, without a local QDateTime: that would ask the
  // system's time zone for every row of a long list.
  const auto [date, time] = DateAndTime(value);
  QString text = locale.toString(date, QLocale::ShortFormat);
  // A time of exactly midnight counts as no time, and only the date is shown.
  if (time.msecsSinceStartOfDay() != 0)
    text += QLatin1Char(' ') + locale.toString(time, LongTimeFormat(locale));
  return text;
}

QString ShortDateText(TDateTime value, const QLocale& locale) {
  return locale.toString(DateAndTime(value).first, QLocale::ShortFormat);
}

}  // namespace QD
