// What the card windows share about the card itself: the expiry years they
// offer and how the security code is read.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace QD {

// How many years past the current one a card's expiry list reaches.
inline constexpr int kExpiryYearsAhead = 15;

// The expiry years a card can have today: the current year to
// kExpiryYearsAhead years ahead, oldest first.
QStringList ExpiryYearItems();

// The security code exactly as typed, leading zeros kept ("045" stays
// "045"). Anything but 3 or 4 digits throws std::invalid_argument with a
// Portuguese message (CardCodeErrorText), before anything is sent.
std::string ReadCardCode(const QString& text);
QString CardCodeErrorText(const QString& text);

}  // namespace QD
