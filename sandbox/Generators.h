// What the service makes up for a new record: identifiers, the PIX
// copy-and-paste code, the boleto's typeable line and bar code.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "CivilDate.h"

namespace QD::Sandbox {

// Random pieces of identifiers. Not for secrets: the sandbox has none to make.
class TIdGenerator {
 public:
  explicit TIdGenerator(std::uint64_t seed) : FRandom(seed) {}
  // `count` characters drawn from `alphabet`.
  std::string Random(std::string_view alphabet, std::size_t count);
  // A version-4 UUID in lower-case hex, 36 characters.
  std::string Uuid();
  std::uint64_t Between(std::uint64_t low, std::uint64_t high);

 private:
  std::mt19937_64 FRandom;
};

// `number` in decimal, left-padded with zeros to `width` digits.
std::string ZeroPadded(std::uint64_t number, std::size_t width);

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final xor).
std::uint16_t Crc16CcittFalse(std::string_view data);

struct TPixMerchant {
  std::string Name;        // at most 25 characters
  std::string City;        // at most 15 characters
  std::string PostalCode;  // 8 digits or empty
};

// A dynamic BR Code (EMV merchant-presented) whose location points at the
// charge's `locationId`; the amount travels through the location, as in the
// service's own due-date codes, so field 54 is left out.
std::string BuildPixPayload(std::string_view locationId, const TPixMerchant& merchant);

// Boleto numbers after the FEBRABAN layout: a 44-digit bar code and the
// 47-digit typeable line with its three mod-10 and one mod-11 check digits.
struct TBoletoNumbers {
  std::string BarCode;
  std::string IdentificationField;
};

// The due-date factor (days since 1997-10-07, restarting at 1000 after 9999).
int BoletoDueFactor(TDay dueDate);
// `freeField` must be 25 digits; `cents` below 10^10.
TBoletoNumbers BuildBoleto(std::string_view bankCode, TDay dueDate, std::int64_t cents,
                           std::string_view freeField);
// The typeable line written from a 44-digit bar code.
std::string IdentificationFieldFromBarCode(std::string_view barCode);

std::string Base64Encode(std::string_view bytes);

// The card's brand by its number's prefix, in the service's vocabulary
// (VISA, MASTERCARD, ELO, AMEX, DINERS, DISCOVER, JCB, UNKNOWN).
std::string CardBrand(std::string_view digits);

}  // namespace QD::Sandbox
