/*
 * Makes identifiers, PIX payloads, boleto numbers, Base64 text and card brand names. Apart from
 * TIdGenerator, whose methods all advance one random engine, the functions keep no state between
 * calls. BuildPixPayload nests Tlv fields and closes them with a CRC over the finished text.
 * BuildBoleto assembles the bar code first, because the typeable line is only a rearrangement of
 * it with extra check digits. Input of the wrong length is refused with std::invalid_argument in
 * the PIX fields and the boleto functions.
 */
#include "Generators.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace QD::Sandbox {

std::string TIdGenerator::Random(std::string_view alphabet, std::size_t count) {
  // The bounds are inclusive, hence the minus one; alphabet must not be empty, or the upper bound
  // would wrap around.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out += alphabet[pick(FRandom)];
  return out;
}

std::string TIdGenerator::Uuid() {
  std::string hex = Random("0123456789abcdef", 32);
  hex[12] = '4';
  // The variant digit must have the top bits 10, which leaves only 8, 9, a and b.
  hex[16] = "89ab"[Between(0, 3)];
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' +
         hex.substr(16, 4) + '-' + hex.substr(20);
}

// Both ends can be drawn; low must not exceed high.
std::uint64_t TIdGenerator::Between(std::uint64_t low, std::uint64_t high) {
  return std::uniform_int_distribution<std::uint64_t>(low, high)(FRandom);
}

std::string ZeroPadded(std::uint64_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  // A number that is already wider is kept whole: 7 at width 4 gives 0007, but 12345 stays 12345.
  // Callers that need a fixed width must limit the number first.
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::uint16_t Crc16CcittFalse(std::string_view data) {
  std::uint16_t crc = 0xFFFF;
  // Taking the bytes as unsigned keeps values from 0x80 up from being sign-extended into the
  // register. Empty data returns 0xFFFF.
  for (unsigned char byte : data) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

namespace {

// Writes id, a two-digit length, then the value: "00" with "01" gives "000201". A nested field
// counts in full toward its parent's 99 characters, so in field 26 a location id can have at most
// 53.
std::string Tlv(std::string_view id, std::string_view value) {
  if (value.size() > 99) throw std::invalid_argument("BR Code field longer than 99 characters");
  return std::string(id) + ZeroPadded(value.size(), 2) + std::string(value);
}

}  // namespace

std::string BuildPixPayload(std::string_view locationId, const TPixMerchant& merchant) {
  const std::string location = "pix-h.asaas.com/qr/cobv/" + std::string(locationId);
  std::string payload = Tlv("00", "01") + Tlv("01", "12") +
                        Tlv("26", Tlv("00", "br.gov.bcb.pix") + Tlv("25", location)) +
                        Tlv("52", "0000") + Tlv("53", "986") + Tlv("58", "BR") +
                        Tlv("59", merchant.Name.substr(0, 25)) +
                        Tlv("60", merchant.City.substr(0, 15));
  if (!merchant.PostalCode.empty()) payload += Tlv("61", merchant.PostalCode);
  payload += Tlv("62", Tlv("05", "***"));
  // The checksum covers its own id and length, so these four characters must be appended before it
  // is computed.
  payload += "6304";
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", Crc16CcittFalse(payload));
  return payload + crc;
}

namespace {

// Weights alternate 2, 1 from the right, and a two-digit product adds its digits, so 7 * 2 adds 1
// + 4. For "123" the sum is 6 + 2 + 2 = 10 and the check digit is 0.
char Mod10(std::string_view digits) {
  int sum = 0;
  int factor = 2;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int product = (*it - '0') * factor;
    sum += product / 10 + product % 10;
    factor = factor == 2 ? 1 : 2;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

char BarCodeMod11(std::string_view digits43) {
  int sum = 0;
  int weight = 2;
  for (auto it = digits43.rbegin(); it != digits43.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = weight == 9 ? 2 : weight + 1;
  }
  // The subtraction gives 1 to 11; 10 and 11 do not fit in one digit and become 1. A sum of 15
  // leaves 4 and gives 7.
  const int dv = 11 - sum % 11;
  return static_cast<char>('0' + ((dv == 0 || dv == 10 || dv == 11) ? 1 : dv));
}

}  // namespace

int BoletoDueFactor(TDay dueDate) {
  const TDay base = DayFromCivil(1997, 10, 7);
  const TDay elapsed = dueDate - base;
  // A due date before the base gets 1000, and the first 1000 days keep their plain count. After
  // that the factor cycles: 9999 days give 9999, and 10000 days give 1000 again.
  if (elapsed < 1000) return static_cast<int>(elapsed < 0 ? 1000 : elapsed);
  return static_cast<int>((elapsed - 1000) % 9000 + 1000);
}

TBoletoNumbers BuildBoleto(std::string_view bankCode, TDay dueDate, std::int64_t cents,
                           std::string_view freeField) {
  // These limits keep the joined text at exactly 43 characters: 3 + 1 + 4 + 10 + 25. Only lengths
  // are checked here, so the caller must make sure that bankCode and freeField hold digits.
  if (bankCode.size() != 3 || freeField.size() != 25 || cents < 0 || cents >= 10000000000LL) {
    throw std::invalid_argument("boleto fields out of range");
  }
  std::string withoutDv = std::string(bankCode) + "9" + ZeroPadded(BoletoDueFactor(dueDate), 4) +
                          ZeroPadded(static_cast<std::uint64_t>(cents), 10) +
                          std::string(freeField);
  // The check digit is computed over the other 43 digits and then put in at index 4, where
  // IdentificationFieldFromBarCode picks it up.
  std::string barCode = withoutDv.substr(0, 4) + BarCodeMod11(withoutDv) + withoutDv.substr(4);
  return {barCode, IdentificationFieldFromBarCode(barCode)};
}

std::string IdentificationFieldFromBarCode(std::string_view barCode) {
  if (barCode.size() != 44) throw std::invalid_argument("a bar code has 44 digits");
  // The free field fills the last 25 digits and is split 5, 10, 10 over the three fields. With
  // their check digits these have 10, 11 and 11 digits; the bar code's own check digit and its 14
  // digits of factor and amount bring the line to 47.
  const std::string_view free = barCode.substr(19, 25);
  std::string field1 = std::string(barCode.substr(0, 4)) + std::string(free.substr(0, 5));
  std::string field2(free.substr(5, 10));
  std::string field3(free.substr(15, 10));
  return field1 + Mod10(field1) + field2 + Mod10(field2) + field3 + Mod10(field3) + barCode[4] +
         std::string(barCode.substr(5, 14));
}

std::string Base64Encode(std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes are left over, and padding completes the group of four: "Ma" gives "TWE=" and
  // "M" gives "TQ==".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    const bool two = i + 1 < bytes.size();
    if (two) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += two ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string CardBrand(std::string_view d) {
  auto starts = [&](std::string_view prefix) { return d.substr(0, prefix.size()) == prefix; };
  auto prefixIn = [&](std::size_t len, int low, int high) {
    // Too short a number matches no range, and std::stoi is not reached with an empty string.
    if (d.size() < len) return false;
    const int value = std::stoi(std::string(d.substr(0, len)));
    return value >= low && value <= high;
  };
  // Elo shares prefixes with Visa and Mastercard, so it is told apart first.
  static const std::array<std::string_view, 12> kElo = {"401178", "401179", "431274", "438935",
                                                        "451416", "457393", "457631", "457632",
                                                        "504175", "506699", "636297", "636368"};
  for (auto prefix : kElo) {
    if (starts(prefix)) return "ELO";
  }
  // The tests from here on do not overlap, so only the Elo check depends on order: 401178 would
  // otherwise come out as VISA.
  if (starts("4")) return "VISA";
  if (prefixIn(2, 51, 55) || prefixIn(4, 2221, 2720)) return "MASTERCARD";
  if (starts("34") || starts("37")) return "AMEX";
  if (prefixIn(3, 300, 305) || starts("36") || starts("38")) return "DINERS";
  if (starts("6011") || starts("65")) return "DISCOVER";
  if (starts("35")) return "JCB";
  return "UNKNOWN";
}

}  // namespace QD::Sandbox
