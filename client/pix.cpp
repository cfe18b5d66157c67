// The account's PIX keys and its static QR Codes.
#include "AsaasFrame.h"

namespace QD {

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

// Serves both the list and the creation of a key, so either way the result has the same fields.
void ReadPixAddressKey(const TJsonReader& r, TPixAddressKey& k) {
  k.Id = r.Text("id");
  k.Key = r.Text("key");
  k.Type = r.Enum<TPixKeyType>("type");
  k.Status = r.Enum<TPixKeyStatus>("status");
  k.DateCreated = r.Date("dateCreated");
  k.CanBeDeleted = r.Boolean("canBeDeleted");
  k.CannotBeDeletedReason = r.Text("cannotBeDeletedReason");
  // The image and the payload live one level down in the reply and are flattened into the key's
  // own fields.
  const TJsonReader qr = r.Object("qrCode");
  k.QrCodeEncodedImage = qr.Text("encodedImage");
  k.QrCodePayload = qr.Text("payload");
}

}  // namespace

TPage<TPixAddressKey> TQDAsaas::GetPagePixAddressKeys(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    TPage<TPixAddressKey> page;
    if (auto reply = frame.Send(detail::WithQuery("pix/addressKeys", Filters))) {
      const TJsonReader r = reply->Reader();
      for (const TJsonReader& element : r.Objects("data"))
        ReadPixAddressKey(element, page.Records.emplace_back());
      // The list may come as data alone: then the page is all there is.
      detail::ReadPageCounters(r, page);
      // Has to run after ReadPageCounters so that this count is the one that stays. With three
      // records and no totalCount the total becomes 3; when totalCount is present, the counter
      // already read is kept.
      if (!r.Has("totalCount")) page.TotalCount = static_cast<int>(page.Records.size());
    }
    return page;
  });
}

TPixAddressKey TQDAsaas::CreatePixAddressKey() {
  detail::TAsaasFrame frame(*this, TOperation::Write);
  return detail::CatchAll([&] {
    // Returned with its default values when Send gives no reply.
    TPixAddressKey key;
    TJson body = TJson::object();
    body["type"] = "EVP";  // the only kind of key the service creates through the API
    if (auto reply = frame.Send("pix/addressKeys", body)) ReadPixAddressKey(reply->Reader(), key);
    return key;
  });
}

void TQDAsaas::CreatePixStaticQrCode(TPixStaticQrCode& QrCode) {
  detail::TAsaasFrame frame(*this, TOperation::Write);
  // An empty key and one made of spaces and tabs both give npos and are refused before a body is
  // built. Other characters count as content, and the key is sent untrimmed.
  if (QrCode.AddressKey.find_first_not_of(" \t") == std::string::npos)
    detail::RefuseUsage("Error API Asaas | Chave PIX não informada!");
  detail::CatchAll([&] {
    TJson body = TJson::object();
    body["addressKey"] = QrCode.AddressKey;
    if (!QrCode.Description.empty()) body["description"] = QrCode.Description;
    // A value of 0 or less is left out, as is an expiration of 0 or less below; format and
    // allowsMultiplePayments are always sent.
    if (QrCode.Value > 0) body["value"] = detail::JsonDouble(QrCode.Value);
    body["format"] = detail::JsonEnum(QrCode.Format);
    if (QrCode.ExpirationSeconds > 0) body["expirationSeconds"] = QrCode.ExpirationSeconds;
    body["allowsMultiplePayments"] = QrCode.AllowsMultiplePayments;
    if (!QrCode.ExternalReference.empty()) body["externalReference"] = QrCode.ExternalReference;
    if (auto reply = frame.Send("pix/qrCodes/static", body)) {
      const TJsonReader r = reply->Reader();
      // Writes back four results and leaves the request fields alone, so the record still shows
      // what was asked for. They are assigned in turn, so a failed read keeps those before it.
      QrCode.Id = r.Text("id");
      QrCode.EncodedImage = r.Text("encodedImage");
      QrCode.Payload = r.Text("payload");
      QrCode.ExpirationDate = r.Date("expirationDate");
    }
  });
}

}  // namespace QD
