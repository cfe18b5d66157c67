#include "CardFields.h"

#include <QDate>
#include <stdexcept>

namespace QD {

QStringList ExpiryYearItems() {
  const int first = QDate::currentDate().year();
  QStringList years;
  for (int y = first; y <= first + kExpiryYearsAhead; ++y) years << QString::number(y);
  return years;
}

QString CardCodeErrorText(const QString& text) {
  const QString how = QStringLiteral(
      "\rDigite os 3 ou 4 dígitos impressos no cartão, "
      "com os zeros à esquerda.");
  if (text.isEmpty()) return QStringLiteral("O campo CVV está vazio.") + how;
  return QStringLiteral("'%1' não é um CVV válido.").arg(text) + how;
}

std::string ReadCardCode(const QString& text) {
  // Only ASCII digits: other scripts' digits are not what the card prints.
  bool digits = text.size() == 3 || text.size() == 4;
  for (const QChar c : text) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  if (!digits) throw std::invalid_argument(CardCodeErrorText(text).toStdString());
  return text.toStdString();
}

}  // namespace QD
