/*
 * Checks the functions that produce the sandbox's numbers, codes and pictures: tax ids, PIX
 * payloads, boleto lines, Base64, dates, card brands and QR images. The tests call them directly,
 * with no server and no shared state, so they can run in any order. Most compare the result with a
 * fixed value. The PIX tests instead read the output back, splitting the payload into fields,
 * computing its CRC again and decoding the picture, so that a fault in the writer cannot hide
 * behind itself.
 */
#include "Generators.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "CivilDate.h"
#include "PngWriter.h"
#include "SandboxService.h"
#include "TaxId.h"
#include "TestHelpers.h"

namespace QD::Sandbox::Testing {
namespace {

// One row of the table: a text and the bare digits it must turn into, or a null pointer when it
// must be refused.
struct TaxIdCase {
  const char* Input;
  const char* Digits;  // nullptr = refused
};

class TaxIdTest : public ::testing::TestWithParam<TaxIdCase> {};

TEST_P(TaxIdTest, ChecksDigitsAndNormalises) {
  const auto result = NormaliseCpfCnpj(GetParam().Input);
  if (GetParam().Digits) {
    // ASSERT stops here on an empty result, since the next line reads the value and that would be
    // undefined.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, GetParam().Digits);
  } else {
    EXPECT_FALSE(result.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaxIdTest,
    ::testing::Values(TaxIdCase{"52998224725", "52998224725"},
                      TaxIdCase{"529.982.247-25", "52998224725"},
                      TaxIdCase{"11.222.333/0001-81", "11222333000181"},
                      TaxIdCase{"11222333000181", "11222333000181"},
                      TaxIdCase{"529.982.247-24", nullptr},  // last digit wrong
                      TaxIdCase{"529.982.247-15", nullptr},  // first check digit wrong
                      TaxIdCase{"11.222.333/0001-80", nullptr},
                      TaxIdCase{"111.111.111-11", nullptr},  // passes the arithmetic only
                      TaxIdCase{"5299822472", nullptr},      // 10 digits
                      TaxIdCase{"529982247251", nullptr},    // 12 digits
                      TaxIdCase{"52998224725a", nullptr}, TaxIdCase{"", nullptr}));

TEST(TaxId, CompletedNumbersAreAccepted) {
  // Nine digits get two check digits. The first weighs them 10 down to 2: the sum is 295, 295 mod
  // 11 is 9 and 11 - 9 = 2. The second weighs all ten from 11 down to 2: 347 mod 11 is 6, which
  // gives 5.
  EXPECT_EQ(CompleteCpfCnpj("529982247"), "52998224725");
  EXPECT_EQ(CompleteCpfCnpj("112223330001"), "11222333000181");
}

TEST(Crc16, MatchesTheAlgorithmsCheckValue) {
  // The published check value of CRC-16/CCITT-FALSE.
  EXPECT_EQ(Crc16CcittFalse("123456789"), 0x29B1);
  // With no input the register keeps its starting value.
  EXPECT_EQ(Crc16CcittFalse(""), 0xFFFF);
}

TEST(BrCode, IsADynamicPayloadWithAValidCrc) {
  const std::string uuid = "5f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";
  const std::string payload =
      BuildPixPayload(uuid, {"SANDBOX LOCAL LTDA", "JOINVILLE", "89201000"});
  EXPECT_GE(payload.size(), 170u);
  EXPECT_LE(payload.size(), 190u);

  std::vector<std::pair<std::string, std::string>> fields;
  // Each field is a two-digit id, a two-digit length and that many characters; a wrong length
  // anywhere would shift the fields after it.
  ASSERT_TRUE(ParseTlv(payload, fields)) << payload;
  std::vector<std::string> ids;
  for (const auto& f : fields) ids.push_back(f.first);
  EXPECT_EQ(ids, (std::vector<std::string>{"00", "01", "26", "52", "53", "58", "59", "60", "61",
                                           "62", "63"}));
  EXPECT_EQ(fields[0].second, "01");
  EXPECT_EQ(fields[1].second, "12");  // dynamic
  // The account field holds fields of its own: 00 with 14 characters, then 25 with 60, which is 24
  // for the address and 36 for the uuid. A longer address would change both this length and the
  // outer one.
  EXPECT_EQ(fields[2].second, "0014br.gov.bcb.pix2560pix-h.asaas.com/qr/cobv/" + uuid);
  EXPECT_EQ(fields[4].second, "986");
  EXPECT_EQ(fields[9].second, "0503***");

  char crc[5];
  // The CRC covers all but its own four digits, so the id and length of field 63 are included.
  // Four places with leading zeros keep the field's length fixed.
  std::snprintf(crc, sizeof crc, "%04X", Crc16CcittFalse(payload.substr(0, payload.size() - 4)));
  EXPECT_EQ(fields.back().second, crc);
}

TEST(Boleto, ReproducesThePublishedExample) {
  // The documented reply: bar code 00191878900000050000000002759288002193297817
  // and typeable line 00190000090275928800021932978170187890000005000.
  const TDay due = DayFromCivil(1997, 10, 7) + 8789;
  const TBoletoNumbers example = BuildBoleto("001", due, 5000, "0000002759288002193297817");
  EXPECT_EQ(example.BarCode, "00191878900000050000000002759288002193297817");
  EXPECT_EQ(example.IdentificationField, "00190000090275928800021932978170187890000005000");
}

TEST(Boleto, DueFactorRestartsAfter9999) {
  EXPECT_EQ(BoletoDueFactor(DayFromCivil(2025, 2, 21)), 9999);
  EXPECT_EQ(BoletoDueFactor(DayFromCivil(2025, 2, 22)), 1000);
  // 2026-03-05 is 376 days after the restart on 2025-02-22, so the factor is 1376.
  EXPECT_EQ(BoletoDueFactor(DayFromCivil(2026, 3, 5)), 1000 + 376);
}

TEST(Base64, EncodesTheStandardVectors) {
  // The lengths 0 to 6 cover each remainder by three: one byte left over gives two padding signs,
  // two give one, none gives none.
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(Base64Encode(plain), encoded) << plain;
}

TEST(CivilDate, ParsesOnlyRealIsoDates) {
  EXPECT_EQ(ParseIsoDate("2024-02-29"), DayFromCivil(2024, 2, 29));
  // Covers a leap day in a common year, month 13, day 0, a one-digit month, another order of
  // parts, trailing text and an empty string.
  for (const char* bad :
       {"2026-02-29", "2026-13-01", "2026-2-01", "05/03/2026", "2026-03-05T00", "", "2026-03-00"}) {
    EXPECT_FALSE(ParseIsoDate(bad).has_value()) << bad;
  }
  EXPECT_EQ(FormatIsoDate(DayFromCivil(2026, 3, 5)), "2026-03-05");
  // January 31 plus one month has no matching day, so the result is held to the last day of
  // February.
  EXPECT_EQ(AddMonths(DayFromCivil(2026, 1, 31), 1), DayFromCivil(2026, 2, 28));
  EXPECT_EQ(AddMonths(DayFromCivil(2026, 3, 10), 12), DayFromCivil(2027, 3, 10));
}

TEST(CardBrand, NamesBrandsByPrefix) {
  // The lengths vary too, with 15 digits for AMEX and 14 for DINERS, and MASTERCARD appears with
  // prefixes from both of its ranges.
  const std::pair<const char*, const char*> cases[] = {
      {"4444444444444444", "VISA"},       {"5184019740373151", "MASTERCARD"},
      {"2223000048400011", "MASTERCARD"}, {"378282246310005", "AMEX"},
      {"30569309025904", "DINERS"},       {"6011111111111117", "DISCOVER"},
      {"3530111333300000", "JCB"},        {"6362970000457013", "ELO"},
      {"9999999999999999", "UNKNOWN"}};
  for (const auto& [number, brand] : cases) EXPECT_EQ(CardBrand(number), brand) << number;
}

TEST(PixImage, IsAPngThatAnIndependentDecoderReads) {
  const std::string payload = BuildPixPayload("0b7c7a33-7fd5-4c4b-9e0e-1f2a3b4c5d6e",
                                              {"SANDBOX LOCAL LTDA", "JOINVILLE", ""});
  const std::string png = Base64Decode(TSandboxService::QrImageBase64(payload));
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(DecodeQrPng(png), payload);
}

TEST(PngWriter, DrawsModulesWithAQuietZone) {
  // The picture's side follows from the matrix, the scale and the margin.
  TModuleMatrix matrix;
  // 21 modules a side is the smallest QR size; all are light, as only the picture's dimensions
  // matter here.
  matrix.Size = 21;
  matrix.Dark.assign(21 * 21, false);
  const std::string png = WriteModulePng(matrix, 3, 4);
  // PNG stores numbers with the highest byte first. The casts to unsigned char keep bytes of 0x80
  // and above from turning negative and spoiling the other bits.
  auto u32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // After the 8-byte signature come 4 bytes of length, so the chunk name starts at 12, the width
  // at 16 and the height at 20.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // Four light modules on both sides make 21 + 8 = 29, and three pixels per module make 87.
  EXPECT_EQ(u32(16), (21u + 8u) * 3u);
  EXPECT_EQ(u32(20), (21u + 8u) * 3u);
  EXPECT_THROW(WriteModulePng(matrix, 0, 4), std::invalid_argument);
}

}  // namespace
}  // namespace QD::Sandbox::Testing
