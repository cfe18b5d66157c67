// What a payer needs besides the charge: PIX payload and image, boleto bar
// code, and the card brand named from the number alone.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>

#include "AsaasFrame.h"

namespace QD {

namespace {

using detail::TOperation;

// One value of an artefact reply. These reads keep nulls strict: a null
// under the key is a conversion failure, not an empty text.
std::string ReadArtefact(TQDAsaas& client, const std::string& id, const char* artefact,
                         std::string_view key) {
  detail::TAsaasFrame frame(client, TOperation::ReadStrict);
  detail::RequireId(id);
  return detail::CatchAll([&] {
    auto reply = frame.Send("payments/" + detail::PathSegment(id) + "/" + artefact);
    return reply ? reply->Reader().Text(key) : std::string();
  });
}

struct TCardBrand {
  const char* Pattern;
  const char* Name;
};

// Tried in this order; the first whole-text match names the brand.
constexpr std::array<TCardBrand, 6> kCardBrands{{
    {R"(^4[0-9]{12}(?:[0-9]{3})?$)", "visa"},
    {R"(^5[1-5][0-9]{14}$)", "master"},
    {R"(^3[47][0-9]{13}$)", "express"},
    {R"(^3(?:0[0-5]|[68][0-9])[0-9]{11}$)", "diners"},
    {R"(^6(?:011|5[0-9]{2})[0-9]{12}$)", "discover"},
    {R"(^(?:2131|1800|35\d{3})\d{11}$)", "jcb"},
}};

struct TCodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using TCode = std::unique_ptr<pcre2_code, TCodeFree>;
using TMatchData = std::unique_ptr<pcre2_match_data, TMatchDataFree>;

std::string PcreMessage(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  pcre2_get_error_message(code, buffer.data(), buffer.size());
  return reinterpret_cast<const char*>(buffer.data());
}

class TCardBrandPatterns {
 public:
  TCardBrandPatterns() {
    for (std::size_t i = 0; i < kCardBrands.size(); ++i) {
      int error = 0;
      PCRE2_SIZE offset = 0;
      FCodes[i].reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kCardBrands[i].Pattern),
                                    PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr));
      if (!FCodes[i])
        throw EAsaasException("Error API Asaas | card brand pattern " + std::to_string(i + 1) +
                              ": " + PcreMessage(error));
    }
  }

  std::string Brand(const std::string& number) const {
    for (std::size_t i = 0; i < kCardBrands.size(); ++i)
      if (WholeMatch(FCodes[i].get(), number)) return kCardBrands[i].Name;
    return {};
  }

 private:
  // Anchored at both ends of the subject, so "$" cannot stop before a final
  // line break.
  static bool WholeMatch(const pcre2_code* code, const std::string& subject) {
    const TMatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) throw EAsaasException("Error API Asaas | out of memory matching a card number");
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                               0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw EAsaasException("Error API Asaas | card brand match: " + PcreMessage(rc));
    return true;
  }

  std::array<TCode, kCardBrands.size()> FCodes;
};

}  // namespace

std::string TQDAsaas::GetPixPayload(const std::string& Id) {
  return ReadArtefact(*this, Id, "pixQrCode", "payload");
}

std::string TQDAsaas::GetPixEncodeImage(const std::string& Id) {
  return ReadArtefact(*this, Id, "pixQrCode", "encodedImage");
}

std::string TQDAsaas::GetBoletoBarCode(const std::string& Id) {
  return ReadArtefact(*this, Id, "identificationField", "barCode");
}

std::string TQDAsaas::GetBoletoIdentificationField(const std::string& Id) {
  return ReadArtefact(*this, Id, "identificationField", "identificationField");
}

std::string TQDAsaas::GetCreditCardBrand(const std::string& CardNumber) {
  static const TCardBrandPatterns patterns;  // compiled once, shared read-only
  return patterns.Brand(CardNumber);
}

}  // namespace QD
