// Webhook configurations: create, update, read, list, delete, resume a
// paused queue, lift the retry penalty.
#include "AsaasFrame.h"
#include "AsaasRecords.h"

namespace QD {

namespace detail {

// Reads into the caller's record on create and update, and into a fresh one elsewhere. AuthToken
// is not among the fields read, so a token set by the caller stays in the record; the reply gives
// HasAuthToken instead.
void ReadWebhook(const TJsonReader& r, TWebhook& w) {
  w.Id = r.Text("id");
  w.Name = r.Text("name");
  w.Url = r.Text("url");
  w.Email = r.Text("email");
  w.Enabled = r.Boolean("enabled");
  w.Interrupted = r.Boolean("interrupted");
  w.ApiVersion = r.Integer("apiVersion");
  w.HasAuthToken = r.Boolean("hasAuthToken");
  w.SendType = r.Enum<TWebhookSendType>("sendType");
  w.PenalizedRequestsCount = r.Integer("penalizedRequestsCount");
  // On create and update the record still holds the events that were sent. Without this, two
  // events sent and two answered would leave four in the list.
  w.Events.clear();
  for (const TJson& e : r.Array("events"))
    w.Events.push_back(TEnumValue<TWebhookEventType>::FromIdentifier(ValueAsText(e, "events")));
}

}  // namespace detail

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

// The email and the API version are sent on create alone, so changing them in a record and
// updating it does not pass them on.
TJson WebhookBody(const TWebhook& w, bool create) {
  TJson body = TJson::object();
  body["name"] = w.Name;
  body["url"] = w.Url;
  if (create) body["email"] = w.Email;
  body["enabled"] = w.Enabled;
  // Sent on update as well: a record read while its queue was paused and then saved unchanged
  // sends true again. ResumeWebhook is the call that sends false by itself.
  body["interrupted"] = w.Interrupted;
  if (create) body["apiVersion"] = w.ApiVersion;
  body["sendType"] = detail::JsonEnum(w.SendType);
  TJson events = TJson::array();
  for (const auto& e : w.Events) events.push_back(e.Identifier());
  // Written even when empty, so an update always states the full list of events rather than a
  // change to it.
  body["events"] = std::move(events);
  // An empty token is left out, so an update made from a record that was merely read says nothing
  // about the token.
  if (!w.AuthToken.empty()) body["authToken"] = w.AuthToken;
  return body;
}

// The id is checked before the frame is opened. Without a reply the caller gets a default webhook.
TWebhook GetOne(TQDAsaas& client, const std::string& id) {
  detail::RequireId(id);
  detail::TAsaasFrame frame(client, TOperation::Read);
  return detail::CatchAll([&] {
    TWebhook webhook;
    if (auto reply = frame.Send("webhooks/" + detail::PathSegment(id)))
      detail::ReadWebhook(reply->Reader(), webhook);
    return webhook;
  });
}

}  // namespace

void TQDAsaas::CreateWebhook(TWebhook& Webhook) {
  detail::TAsaasFrame frame(*this, TOperation::Write);
  detail::CatchAll([&] {
    // The body is finished before the reply is read into the same record, so what the service
    // answers replaces what was sent.
    if (auto reply = frame.Send("webhooks", WebhookBody(Webhook, true)))
      detail::ReadWebhook(reply->Reader(), Webhook);
  });
}

void TQDAsaas::UpdateWebhook(TWebhook& Webhook) {
  detail::RequireId(Webhook.Id);
  detail::TAsaasFrame frame(*this, TOperation::Update);
  detail::CatchAll([&] {
    if (auto reply =
            frame.Send("webhooks/" + detail::PathSegment(Webhook.Id), WebhookBody(Webhook, false)))
      detail::ReadWebhook(reply->Reader(), Webhook);
  });
}

void TQDAsaas::DeleteWebhook(const std::string& Id) {
  detail::RequireId(Id);
  detail::TAsaasFrame frame(*this, TOperation::Delete);
  // The reply is dropped; the caller learns the outcome only through a failure that CatchAll lets
  // out.
  detail::CatchAll([&] { frame.Send("webhooks/" + detail::PathSegment(Id)); });
}

TWebhook TQDAsaas::GetWebhook(const std::string& Id) { return GetOne(*this, Id); }

TPage<TWebhook> TQDAsaas::GetPageWebhooks(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    auto reply = frame.Send(detail::WithQuery("webhooks", Filters));
    return reply ? detail::ReadPage(reply->Reader(), detail::ReadWebhook) : TPage<TWebhook>();
  });
}

TWebhook TQDAsaas::ResumeWebhook(const std::string& Id) {
  detail::RequireId(Id);
  detail::TAsaasFrame frame(*this, TOperation::Update);
  return detail::CatchAll([&] {
    TWebhook webhook;
    TJson body = TJson::object();
    // The one field in the body, so the caller needs just the id and no other setting is sent
    // along with it.
    body["interrupted"] = false;
    if (auto reply = frame.Send("webhooks/" + detail::PathSegment(Id), body))
      detail::ReadWebhook(reply->Reader(), webhook);
    return webhook;
  });
}

// Sends an empty object to an action path and returns nothing, so a caller who wants the webhook's
// new state must fetch it with GetWebhook.
void TQDAsaas::RemoveWebhookBackoff(const std::string& Id) {
  detail::RequireId(Id);
  detail::TAsaasFrame frame(*this, TOperation::Write);
  detail::CatchAll([&] {
    frame.Send("webhooks/" + detail::PathSegment(Id) + "/removeBackoff", TJson::object());
  });
}

}  // namespace QD
