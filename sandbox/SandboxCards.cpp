// Card data of a charge or subscription: checks, brand, token, refusals.
#include "ChargeRules.h"
#include "TaxId.h"

namespace QD::Sandbox {

// Fills the outcome's Card either from a stored token or from a full card in the body. Problems
// are collected in errors instead of thrown and leave Card unset, so the caller must look at
// errors before it relies on the outcome.
TCardOutcome ReadCard(const TJson& body, TErrors& errors, const std::string& customer,
                      bool requireRemoteIp, TDay today, TTable<TCardTokenRecord>& tokens,
                      TIdGenerator& ids) {
  TCardOutcome outcome;
  TBodyReader root(body, errors);
  // A token takes precedence: when one is given, creditCard and creditCardHolderInfo are not read.
  if (auto token = root.Text("creditCardToken")) {
    const TCardTokenRecord* stored = tokens.Find(*token);
    // A token of another customer gets the same error as an unknown one, so the reply does not
    // tell the two apart.
    if (!stored || stored->Customer != customer) {
      errors.Add("invalid_creditCardToken", "O token de cartão de crédito informado é inválido.");
    } else {
      outcome.Card = stored->Card;
    }
    return outcome;
  }

  bool cardOk = true;
  // Records a problem without stopping, so one reply can list several, and notes that no new token
  // may be issued.
  auto bad = [&](const char* code, std::string description) {
    errors.Add(code, std::move(description));
    cardOk = false;
  };
  std::string number;
  if (!body.contains("creditCard") || !body["creditCard"].is_object()) {
    bad("invalid_creditCard", "Informe os dados do cartão de crédito em creditCard.");
  } else {
    TBodyReader card(body["creditCard"], errors, "creditCard.");
    if (!card.Text("holderName")) bad("invalid_creditCard", "Informe o nome impresso no cartão.");
    const auto rawNumber = card.DigitText("number");
    if (rawNumber) {
      // Only spaces are dropped; a hyphen stays in the number and fails the digits comparison
      // below.
      for (char c : *rawNumber) {
        if (c != ' ') number += c;
      }
    }
    if (number.size() < 13 || number.size() > 19 || Digits(number) != number) {
      bad("invalid_creditCard", "O número do cartão de crédito é inválido.");
    }
    const auto month = card.DigitText("expiryMonth");
    const auto year = card.DigitText("expiryYear");
    int m = 0, y = 0;
    // The order matters: std::stoi runs only once the text is known to be at most two digits. It
    // also sets m, which stays 0 when an earlier test fails.
    if (!month || month->size() > 2 || Digits(*month) != *month || (m = std::stoi(*month)) < 1 ||
        m > 12) {
      bad("invalid_creditCard", "O mês de validade do cartão é inválido.");
    }
    if (!year || year->size() != 4 || Digits(*year) != *year) {
      bad("invalid_creditCard", "O ano de validade do cartão deve ter 4 dígitos.");
    } else {
      y = std::stoi(*year);
    }
    // An unusable month or year was reported above and is not judged for expiry as well.
    if (m >= 1 && m <= 12 && y > 0) {
      int ty = 0;
      unsigned tm = 0, td = 0;
      CivilFromDay(today, ty, tm, td);
      // A card is good through its whole expiry month: in June 2030, 06/2030 passes and 05/2030 is
      // expired.
      if (y < ty || (y == ty && static_cast<unsigned>(m) < tm)) {
        bad("invalid_creditCard", "O cartão de crédito informado está vencido.");
      }
    }
    const auto ccv = card.DigitText("ccv");
    if (!ccv || ccv->size() < 3 || ccv->size() > 4 || Digits(*ccv) != *ccv) {
      bad("invalid_creditCard", "O código de segurança do cartão deve ter 3 ou 4 dígitos.");
    }
  }

  if (!body.contains("creditCardHolderInfo") || !body["creditCardHolderInfo"].is_object()) {
    bad("invalid_creditCardHolderInfo",
        "Informe os dados do titular do cartão em creditCardHolderInfo.");
  } else {
    TBodyReader holder(body["creditCardHolderInfo"], errors, "creditCardHolderInfo.");
    for (const char* key : {"name", "email", "cpfCnpj", "postalCode", "addressNumber", "phone"}) {
      if (!holder.Text(key)) {
        bad("invalid_creditCardHolderInfo",
            std::string("O campo ") + key + " do titular do cartão deve ser informado.");
      }
    }
    const auto email = holder.Text("email");
    if (email && !LooksLikeEmail(*email)) {
      bad("invalid_creditCardHolderInfo", "O email do titular do cartão é inválido.");
    }
    const auto document = holder.Text("cpfCnpj");
    if (document && !NormaliseCpfCnpj(*document)) {
      bad("invalid_creditCardHolderInfo", "O CPF/CNPJ do titular do cartão é inválido.");
    }
  }
  if (requireRemoteIp && !root.Text("remoteIp")) {
    bad("invalid_remoteIp", "O campo remoteIp deve ser informado.");
  }
  if (!cardOk) return outcome;

  // A number on the refusal list is no validation error: the card still gets a record and a token,
  // and the caller acts on Refused.
  outcome.Refused = OneOf(kRefusedCards, number);
  TCardRecord record;
  record.LastDigits = number.substr(number.size() - 4);
  record.Brand = CardBrand(number);
  record.Token = ids.Uuid();
  outcome.Card = record;
  return outcome;
}

}  // namespace QD::Sandbox
