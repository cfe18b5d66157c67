// The account's PIX keys and its static QR Codes (/v3/pix/...).
#include <cstdio>

#include "ChargeRules.h"

namespace QD::Sandbox {

namespace {

// Who receives, as every BR Code of the account names it.
const TPixMerchant kMerchant{"SANDBOX LOCAL LTDA", "JOINVILLE", ""};

// The keys a company account may hold at once.
constexpr std::int64_t kMaxPixKeys = 20;

// Values the status filter of ListPixKeys accepts. The methods here store only ACTIVE and DELETED,
// so a filter on one of the others is valid but finds none of the keys they wrote.
inline constexpr std::array<const char*, 6> kKeyStatuses = {
    "AWAITING_ACTIVATION",       "ACTIVE",  "AWAITING_DELETION",
    "AWAITING_ACCOUNT_DELETION", "DELETED", "ERROR"};
inline constexpr std::array<const char*, 3> kQrFormats = {"ALL", "IMAGE", "PAYLOAD"};

// Encodes one field as id, two-digit length and value: Tlv("53", "986") gives "5303986". The
// length has just two digits, so a value over 99 bytes throws. Fields nest by passing one result
// as the value of another, and the outer field then counts the inner ids and lengths too.
std::string Tlv(std::string_view id, std::string_view value) {
  if (value.size() > 99) throw std::invalid_argument("BR Code field longer than 99 characters");
  return std::string(id) + ZeroPadded(value.size(), 2) + std::string(value);
}

// Payers' apps read the free texts of a BR Code as plain ASCII: accented
// letters lose their accents, anything else outside printable ASCII goes.
std::string PlainAscii(const std::string& text) {
  static const std::pair<const char*, char> kAccents[] = {
      {"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ã", 'a'}, {"ä", 'a'}, {"é", 'e'}, {"ê", 'e'},
      {"è", 'e'}, {"í", 'i'}, {"ì", 'i'}, {"ó", 'o'}, {"ô", 'o'}, {"õ", 'o'}, {"ò", 'o'},
      {"ú", 'u'}, {"ü", 'u'}, {"ç", 'c'}, {"ñ", 'n'}, {"Á", 'A'}, {"À", 'A'}, {"Â", 'A'},
      {"Ã", 'A'}, {"É", 'E'}, {"Ê", 'E'}, {"Í", 'I'}, {"Ó", 'O'}, {"Ô", 'O'}, {"Õ", 'O'},
      {"Ú", 'U'}, {"Ç", 'C'}, {"Ñ", 'N'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += text[i++];
      continue;
    }
    bool replaced = false;
    // Each accented letter is several bytes of UTF-8, so the table is matched as a byte string at
    // position i, and i moves past the whole match: the 6 bytes of "ação" become the 4 of "acao".
    for (const auto& [accented, plain] : kAccents) {
      const std::string_view a(accented);
      if (text.compare(i, a.size(), a) == 0) {
        out += plain;
        i += a.size();
        replaced = true;
        break;
      }
    }
    if (replaced) continue;
    // Drops one unknown character whole: its first byte here, then every continuation byte
    // (10xxxxxx) after it. A three-byte "€" leaves nothing behind, and a control byte such as a
    // newline goes alone. The unconditional step also keeps the loop moving on malformed text.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

// The room field 26 leaves for a description after the GUI and the key.
std::size_t DescriptionRoom(const std::string& key) {
  // Each 4 is the id and length in front of a value, first for the key and then for the
  // description itself. With a 36-character key, 18 + 4 + 36 + 4 = 62 are used and 37 remain.
  // CreateStaticQrCode checks against this so that Tlv does not throw on field 26.
  const std::size_t used = Tlv("00", "br.gov.bcb.pix").size() + 4 + key.size() + 4;
  return used >= 99 ? 0 : 99 - used;
}

// A static BR Code (EMV merchant-presented, reusable): the key, an optional
// description and amount, the receiver and the txid, closed by its CRC-16.
std::string BuildStaticPixPayload(const std::string& key, const std::string& description,
                                  std::optional<std::int64_t> cents, const std::string& txid) {
  // Fields go out in ascending id order, and field 26 is itself a list of fields, so it is
  // assembled first.
  std::string account = Tlv("00", "br.gov.bcb.pix") + Tlv("01", key);
  if (!description.empty()) account += Tlv("02", description);
  std::string payload =
      Tlv("00", "01") + Tlv("01", "11") + Tlv("26", account) + Tlv("52", "0000") + Tlv("53", "986");
  if (cents) {
    // Integer arithmetic keeps the amount exact: 1234 cents print as "12.34" and 5 cents as
    // "0.05". Without an amount, field 54 is left out altogether.
    char amount[32];
    std::snprintf(amount, sizeof amount, "%lld.%02lld", static_cast<long long>(*cents / 100),
                  static_cast<long long>(*cents % 100));
    payload += Tlv("54", amount);
  }
  // The checksum covers its own id and length, so "6304" has to be in the text before the CRC is
  // computed; only the four hex digits are added afterwards.
  payload += Tlv("58", "BR") + Tlv("59", kMerchant.Name) + Tlv("60", kMerchant.City) +
             Tlv("62", Tlv("05", txid)) + "6304";
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", Crc16CcittFalse(payload));
  return payload + crc;
}

// Joins the day given by the caller with the host's local time of day. Only the time is read from
// the system clock here.
std::string NowText(TDay today) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[16];
  std::snprintf(time, sizeof time, " %02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return FormatIsoDate(today) + time;
}

}  // namespace

// Matches the path segments after the first, then the method. `known` is set as soon as a path
// matches, so RouteReply can tell a known path with an unsupported method, where `reply` stays
// empty, from a path that matched nothing.
TApiResponse TSandboxService::RoutePix(const TApiRequest& request,
                                       const std::vector<std::string>& s) {
  const std::string& m = request.Method;
  std::optional<TJson> reply;
  bool known = false;
  if (s.size() == 2 && s[1] == "addressKeys") {
    known = true;
    if (m == "GET") reply = ListPixKeys(request.Query);
    if (m == "POST") reply = CreatePixKey(ParseBody(request));
  } else if (s.size() == 3 && s[1] == "addressKeys" && !s[2].empty()) {
    known = true;
    if (m == "GET") reply = PixKeyJson(StoredPixKey(s[2]));
    if (m == "DELETE") {
      // The status lives twice, in the column and inside the JSON record. ListPixKeys filters by
      // the column while PixKeyJson reads the record, so one UPDATE changes both. The row stays,
      // which is why a deleted key can still be fetched by id.
      TJson key = StoredPixKey(s[2]);
      key["status"] = "DELETED";
      FStore->Exec("UPDATE pix_keys SET status = ?, record = ? WHERE id = ?",
                   {"DELETED", key.dump(), s[2]});
      reply = PixKeyJson(key);
    }
  } else if (s.size() == 3 && s[1] == "qrCodes" && s[2] == "static") {
    known = true;
    if (m == "POST") reply = CreateStaticQrCode(ParseBody(request));
  } else if (s.size() == 4 && s[1] == "qrCodes" && s[2] == "static" && !s[3].empty()) {
    known = true;
    if (m == "DELETE") {
      // Only a code not yet deleted counts, so deleting the same id twice answers 404 the second
      // time.
      if (FStore->Count("SELECT COUNT(*) FROM pix_static_qr_codes WHERE id = ? AND deleted = 0",
                        {s[3]}) == 0) {
        Fail(404, "not_found", "QR Code estático não encontrado: " + s[3]);
      }
      FStore->Exec("UPDATE pix_static_qr_codes SET deleted = 1 WHERE id = ?", {s[3]});
      reply = TJson{{"id", s[3]}, {"deleted", true}};
    }
  }
  return RouteReply(reply, known, request);
}

// Finds a key whatever its status. The dereference at the end relies on Fail not returning.
TJson TSandboxService::StoredPixKey(const std::string& id) {
  std::optional<TJson> key;
  FStore->Exec("SELECT record FROM pix_keys WHERE id = ?", {id},
               [&](const TSqlRow& row) { key = TJson::parse(row.Text(0)); });
  if (!key) Fail(404, "not_found", "Chave Pix não encontrada: " + id);
  return *key;
}

// Turns a stored record into a reply by adding fields that depend on the status. They are worked
// out on each call and never saved, so a status change shows at once. Only an active key gets a QR
// Code, built without description or amount and with "***" in place of a txid.
TJson TSandboxService::PixKeyJson(const TJson& stored) const {
  TJson key = stored;
  const bool active = key["status"] == "ACTIVE";
  key["canBeDeleted"] = active;
  key["cannotBeDeletedReason"] = active ? TJson(nullptr) : TJson("A chave não está ativa.");
  if (active) {
    const std::string payload =
        BuildStaticPixPayload(key["key"].get<std::string>(), "", std::nullopt, "***");
    key["qrCode"] = {{"encodedImage", QrImageBase64(payload)}, {"payload", payload}};
  } else {
    key["qrCode"] = nullptr;
  }
  return key;
}

TJson TSandboxService::CreatePixKey(const TJson& body) {
  TErrors errors;
  TBodyReader r(body, errors);
  const auto type = r.Text("type");
  if (!type || *type != "EVP") {
    errors.Add("invalid_type", "Somente chaves aleatórias (EVP) podem ser criadas pela API.");
  }
  errors.ThrowIfAny();
  // Deleted keys do not count, so deleting one frees a place. With 19 live keys the 20th is
  // created; with 20 the request is refused.
  if (FStore->Count("SELECT COUNT(*) FROM pix_keys WHERE status <> 'DELETED'", {}) >= kMaxPixKeys) {
    Fail(400, "invalid_action",
         "A conta já tem " + std::to_string(kMaxPixKeys) + " chaves Pix, o máximo permitido.");
  }
  // Activation is immediate here: the sandbox has no central bank to wait for.
  TJson key = TJson::object();
  // Two separate identifiers: `id` names the key in this API's paths, while `key` is the PIX key
  // itself, the one that goes into BR Codes.
  key["id"] = FIds.Uuid();
  key["key"] = FIds.Uuid();
  key["type"] = "EVP";
  key["status"] = "ACTIVE";
  key["dateCreated"] = NowText(Today());
  FStore->Exec(
      "INSERT INTO pix_keys(id, seq, status, record) VALUES(?, ?, ?, ?)",
      {key["id"].get<std::string>(), static_cast<std::int64_t>(++FSequence), "ACTIVE", key.dump()});
  return PixKeyJson(key);
}

TJson TSandboxService::ListPixKeys(const TQuery& query) {
  const TPage page = ReadPage(query);
  TErrors errors;
  std::vector<std::string> statuses;
  for (const char* name : {"status", "statusList"}) {
    if (const auto text = QueryValue(query, name)) {
      std::size_t start = 0;
      // Runs once more when the text ends in a comma, so "ACTIVE," yields "ACTIVE" and then an
      // empty status, which is reported as invalid. Both parameters add to the same list, and a
      // key matching any entry is kept.
      while (start <= text->size()) {
        const std::size_t comma = std::min(text->find(',', start), text->size());
        const std::string status = text->substr(start, comma - start);
        if (!OneOf(kKeyStatuses, status)) {
          errors.Add("invalid_status", "Situação de chave inválida no filtro: " + status);
        }
        statuses.push_back(status);
        start = comma + 1;
      }
    }
  }
  errors.ThrowIfAny();
  std::vector<TJson> all;
  FStore->Exec("SELECT record, status FROM pix_keys ORDER BY seq", {}, [&](const TSqlRow& row) {
    const std::string status = row.Text(1);
    // Without a filter deleted keys are hidden; they appear only when DELETED is asked for by
    // name.
    const bool wanted = statuses.empty()
                            ? status != "DELETED"
                            : std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    if (wanted) all.push_back(TJson::parse(row.Text(0)));
  });
  for (TJson& key : all) key = PixKeyJson(key);
  return ListEnvelope(std::move(all), page);
}

TJson TSandboxService::CreateStaticQrCode(const TJson& body) {
  TErrors errors;
  TBodyReader r(body, errors);
  const auto addressKey = r.Text("addressKey");
  // Stays false when addressKey is missing as well as when no active key matches, so both cases
  // give the same error.
  bool keyActive = false;
  if (addressKey) {
    FStore->Exec(
        "SELECT COUNT(*) FROM pix_keys WHERE status = 'ACTIVE' AND "
        "json_extract(record, '$.key') = ?",
        {*addressKey}, [&](const TSqlRow& row) { keyActive = row.Int(0) > 0; });
  }
  if (!keyActive) {
    errors.Add("invalid_addressKey", "Informe em addressKey uma chave Pix ativa desta conta.");
  }
  std::optional<std::int64_t> cents;
  // A null value counts as absent and gives a code without an amount.
  if (r.Present("value") && !body["value"].is_null()) {
    cents = r.Cents("value");
    if (cents && (*cents <= 0 || *cents > kMaxChargeCents)) {
      errors.Add("invalid_value", "O valor do QR Code deve ser maior que zero.");
    }
  }
  // Converted before it is measured, so the limit applies to the bytes that really enter the
  // payload.
  const std::string description = PlainAscii(r.Text("description").value_or(""));
  if (addressKey && description.size() > DescriptionRoom(*addressKey)) {
    errors.Add("invalid_description", "A descrição do QR Code pode ter no máximo " +
                                          std::to_string(DescriptionRoom(*addressKey)) +
                                          " caracteres.");
  }
  const std::string format = r.Text("format").value_or("ALL");
  if (!OneOf(kQrFormats, format)) {
    errors.Add("invalid_format", "Formato inválido: use ALL, IMAGE ou PAYLOAD.");
  }
  TJson expiration = nullptr;
  if (const auto date = r.Text("expirationDate")) {
    // Only the first ten characters are checked, and today still passes; the text is then kept as
    // it was sent, including any time after the date. expirationSeconds is looked at only when no
    // date text was read.
    const auto day = date->size() >= 10 ? ParseIsoDate(date->substr(0, 10)) : std::nullopt;
    if (!day || *day < Today()) {
      errors.Add("invalid_expirationDate", "A data de expiração é inválida ou já passou.");
    } else {
      expiration = *date;
    }
  } else if (const auto seconds = r.Integer("expirationSeconds")) {
    if (*seconds <= 0) {
      errors.Add("invalid_expirationSeconds", "expirationSeconds deve ser maior que zero.");
    } else {
      const std::time_t at = std::time(nullptr) + *seconds;
      std::tm local{};
      localtime_r(&at, &local);
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
      expiration = text;
    }
  }
  const TText reference = r.Text("externalReference");
  CheckLength(errors, "externalReference", reference, 100);
  const bool multiple = r.Bool("allowsMultiplePayments").value_or(true);
  // Problems found above are reported together, before an id is drawn or a row written. Past this
  // point addressKey is known to hold a value, which the dereferences below need.
  errors.ThrowIfAny();

  const std::string id = FIds.Random("0123456789abcdef", 32);
  // The txid is the first 25 of the id's 32 characters, 25 being the most a static BR Code allows,
  // so a payload can be traced back to its row.
  std::string txid = id.substr(0, 25);
  const std::string payload = BuildStaticPixPayload(*addressKey, description, cents, txid);
  TJson qr = TJson::object();
  qr["id"] = id;
  qr["encodedImage"] = format == "PAYLOAD" ? TJson(nullptr) : TJson(QrImageBase64(payload));
  qr["payload"] = format == "IMAGE" ? TJson(nullptr) : TJson(payload);
  qr["allowsMultiplePayments"] = multiple;
  qr["expirationDate"] = expiration;
  qr["externalReference"] = TextJson(reference);
  qr["description"] = description.empty() ? TJson(nullptr) : TJson(description);
  // The record keeps the payload even when the IMAGE format hid it from the reply. The image is
  // left out, since it can be drawn again from the payload.
  TJson stored = qr;
  stored["payload"] = payload;
  stored["addressKey"] = *addressKey;
  stored["value"] = cents ? MoneyJson(*cents) : TJson(nullptr);
  stored.erase("encodedImage");
  FStore->Exec("INSERT INTO pix_static_qr_codes(id, seq, deleted, record) VALUES(?, ?, 0, ?)",
               {id, static_cast<std::int64_t>(++FSequence), stored.dump()});
  return qr;
}

}  // namespace QD::Sandbox
