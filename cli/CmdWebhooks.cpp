/*
 * Manages the account's webhooks and can also act as a local receiver for their events. The
 * `webhooks` commands store an `Action` that needs a client, while `listen` stores a `Standalone`
 * that needs none and whose result is an exit status. The receiver reads each delivery, prints it,
 * optionally passes it to a local application and answers with that application's reply. Options
 * live in one `TWebhookCommands` record held by reference, so it must outlive the parse and the
 * run.
 */
#include "CmdWebhooks.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "AsaasFrame.h"
#include "QDWebhookReceiver.h"

namespace QD::Cli {

namespace {

// Joins the identifiers with commas and no spaces, so two events fill one cell as "A,B"; no events
// give empty text.
std::string EventList(const TWebhook& w) {
  std::string text;
  for (const auto& e : w.Events) text += (text.empty() ? "" : ",") + e.Identifier();
  return text;
}

// Only whether a token exists is shown, through hasAuthToken; the token itself has no column.
const std::vector<TField<TWebhook>>& WebhookFields() {
  using R = TWebhook;
  static const std::vector<TField<R>> fields{
      {"id", true, [](const R& r) { return Text(r.Id); }},
      {"name", true, [](const R& r) { return Text(r.Name); }},
      {"url", true, [](const R& r) { return Text(r.Url); }},
      {"email", false, [](const R& r) { return Text(r.Email); }},
      {"enabled", true, [](const R& r) { return Flag(r.Enabled); }},
      {"interrupted", true, [](const R& r) { return Flag(r.Interrupted); }},
      {"apiVersion", false, [](const R& r) { return Integer(r.ApiVersion); }},
      {"hasAuthToken", false, [](const R& r) { return Flag(r.HasAuthToken); }},
      {"sendType", false, [](const R& r) { return Text(r.SendType.Identifier()); }},
      {"penalizedRequestsCount", true,
       [](const R& r) { return Integer(r.PenalizedRequestsCount); }},
      {"events", false, [](const R& r) { return Text(EventList(r)); }},
  };
  return fields;
}

void Print(const TWebhookCommands& w, const TWebhook& record) {
  WriteRecord(std::cout, WebhookFields(), record, w.View().Output);
}

// Keeps the order typed and any repeats.
std::vector<TEnumValue<TWebhookEventType>> ReadEvents(const std::vector<std::string>& names) {
  std::vector<TEnumValue<TWebhookEventType>> events;
  for (const std::string& name : names) {
    // Names the tool does not know go as typed: the service may know them.
    events.push_back(TEnumValue<TWebhookEventType>::FromIdentifier(name));
  }
  return events;
}

// Unlike event names, an unknown send type is refused here and never reaches the service.
TEnumValue<TWebhookSendType> ReadSendType(const std::string& text) {
  if (auto e = EnumFromIdentifier<TWebhookSendType>(text)) return *e;
  throw CLI::ValidationError("--send-type",
                             "espera SEQUENTIALLY ou NON_SEQUENTIALLY; recebeu \"" + text + "\"");
}

void AddId(CLI::App* sub, std::string& id) {
  sub->add_option("id", id, "Identificador do webhook")->required()->type_name("ID");
}

// ---- listen -------------------------------------------------------------------

// One line per event: when, what, its id, and the entity it is about.
std::string EventLine(const TWebhookEvent& e) {
  // With exceptions turned off, a malformed body yields a discarded value instead of throwing. It
  // is then not an object, and the line simply starts without a date.
  const auto body = nlohmann::ordered_json::parse(e.Body, nullptr, false);
  std::string line = body.is_object() ? body.value("dateCreated", std::string()) : std::string();
  line += (line.empty() ? "" : " ") + e.Event.Identifier() + " " + e.Id;
  // Payments and subscriptions show their id and state; other entities show only their key. A
  // payment without a date reads, for example, "PAYMENT_RECEIVED evt_1 pay_1 RECEIVED PIX".
  if (e.EntityKey == "payment") {
    line += " " + e.Payment.Id + " " + e.Payment.Status.Identifier() + " " +
            e.Payment.BillingType.Identifier();
  } else if (e.EntityKey == "subscription") {
    line += " " + e.Subscription.Id + " " + e.Subscription.Status.Identifier();
  } else if (!e.EntityKey.empty()) {
    line += " " + e.EntityKey;
  }
  return line;
}

// Maps a refusal to the HTTP status the sender sees: 401 for token problems, 413 for size, and 400
// for the rest, including kinds added later.
int StatusOf(TWebhookRefusal refusal) {
  switch (refusal) {
    case TWebhookRefusal::MissingToken:
    case TWebhookRefusal::WrongToken:
    case TWebhookRefusal::NoTokenSet:
      return 401;
    case TWebhookRefusal::TooLarge:
      return 413;
    default:
      return 400;
  }
}

// Blocks until the server stops. Returns 0 after serving, or 3 when the port cannot be bound.
int Listen(const TWebhookCommands& w, bool json) {
  std::unique_ptr<httplib::Client> forward;
  if (!w.ForwardTo.empty()) {
    forward = std::make_unique<httplib::Client>(w.ForwardTo.substr(0, w.ForwardTo.find('/', 7)));
    forward->set_connection_timeout(std::chrono::seconds(5));
    forward->set_read_timeout(std::chrono::seconds(9));  // the service waits 10 s
  }
  const std::string forwardPath = [&] {
    if (w.ForwardTo.empty()) return std::string();
    const auto slash = w.ForwardTo.find('/', 7);
    return slash == std::string::npos ? std::string("/") : w.ForwardTo.substr(slash);
  }();

  // The server runs handlers on several threads, so this keeps output lines whole. It is held only
  // while printing, never during forwarding, so a slow local application does not hold up other
  // deliveries' output.
  std::mutex printing;
  httplib::Server server;
  // The pattern matches any path, so the webhook's address may end in whatever path the user
  // chose.
  server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    const TWebhookHeaders headers(req.headers.begin(), req.headers.end());
    // Without a token the body is only read, with no check of who sent it; with one, the headers
    // must also satisfy ReceiveWebhook.
    const TWebhookReceipt receipt =
        w.Token.empty() ? ReadWebhookEvent(req.body) : ReceiveWebhook(headers, req.body, w.Token);
    if (!receipt.Accepted) {
      // A refused delivery is answered here and goes no further: it is reported on standard error
      // and is not forwarded.
      res.status = StatusOf(receipt.Refusal);
      std::lock_guard<std::mutex> lock(printing);
      std::cerr << "asaas: entrega recusada: " << receipt.Reason << std::endl;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(printing);
      if (json) {
        const auto body = nlohmann::ordered_json::parse(receipt.Event.Body, nullptr, false);
        // An indent of -1 keeps each event on one line, and bytes that are not valid UTF-8 are
        // replaced instead of making dump throw. std::endl flushes, so a program reading through a
        // pipe sees each event at once.
        std::cout << body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << std::endl;
      } else {
        std::cout << EventLine(receipt.Event) << std::endl;
      }
    }
    if (!forward) {
      res.status = 200;
      return;
    }
    // The service hears what the local application answered.
    httplib::Headers out;
    // Only the token header is passed on, along with the body exactly as received, so the local
    // application can check the token itself.
    if (req.has_header("asaas-access-token"))
      out.emplace("asaas-access-token", req.get_header_value("asaas-access-token"));
    const auto reply = forward->Post(forwardPath.c_str(), out, req.body, "application/json");
    // An empty reply means no HTTP answer came at all, such as a refused connection or a timeout.
    // An error status from the application is still a reply and is relayed below.
    if (!reply) {
      res.status = 502;
      std::lock_guard<std::mutex> lock(printing);
      std::cerr << "asaas: " << w.ForwardTo << " não respondeu ("
                << httplib::to_string(reply.error()) << ")" << std::endl;
      return;
    }
    res.status = reply->status;
    res.set_content(reply->body, reply->get_header_value("Content-Type").empty()
                                     ? "text/plain"
                                     : reply->get_header_value("Content-Type"));
  });

  // Port 0 lets the system pick a free port and returns its number. A fixed port yields itself
  // when bound and -1 when not, so one test covers both cases.
  const int port = w.Port == 0 ? server.bind_to_any_port("127.0.0.1")
                               : (server.bind_to_port("127.0.0.1", w.Port) ? w.Port : -1);
  if (port <= 0) {
    std::cerr << "asaas: não foi possível ouvir em 127.0.0.1:" << w.Port << '\n';
    return 3;
  }
  // Ctrl+C or SIGTERM ends it between deliveries.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before the watcher and the server's worker threads start, because threads inherit
  // the mask. A thread left with these signals unblocked could take one and end the process at
  // once, before sigwait sees it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Sits in sigwait until one of the two signals arrives; stopping the server then makes the
  // listening call below return.
  std::thread watcher([&] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });
  // Status messages use standard error, leaving standard output to the events alone. The port
  // shown is the one actually bound, which matters when 0 was asked for.
  std::cerr << "asaas: ouvindo em http://127.0.0.1:" << port << "/ (Ctrl+C encerra)"
            << (w.Token.empty() ? "; sem --token as entregas não são verificadas" : "")
            << std::endl;
  const bool ran = server.listen_after_bind();
  if (!ran && server.is_running()) server.stop();
  // If listening ended without a signal, the watcher is still waiting. This SIGTERM is aimed at
  // its thread and, being blocked, is picked up by sigwait instead of killing the process.
  pthread_kill(watcher.native_handle(), SIGTERM);
  // The watcher refers to `server`, so it must finish before that object is destroyed; destroying
  // a thread that was not joined would also terminate the program.
  watcher.join();
  return 0;
}

}  // namespace

void DefineWebhookCommands(CLI::App& app, TWebhookCommands& w) {
  CLI::App* webhooks = Command(app, "webhooks", "Webhooks da conta (até 10)");
  webhooks->require_subcommand(1);

  CLI::App* list = Command(*webhooks, "list", "Lista os webhooks");
  list->callback([&w] {
    w.Action = [&w](TQDAsaas& a) {
      const TListView view = w.View();
      const auto records = ListRecords<TWebhook>(
          view, "", [&a](const std::string& q) { return a.GetPageWebhooks(q); });
      WriteList(std::cout, WebhookFields(), records, view.Output);
    };
  });

  CLI::App* get = Command(*webhooks, "get", "Mostra um webhook");
  AddId(get, w.Id);
  get->callback([&w] { w.Action = [&w](TQDAsaas& a) { Print(w, a.GetWebhook(w.Id)); }; });

  const auto addFields = [&w](CLI::App* sub, bool creating) {
    auto* name = sub->add_option("--name", w.Name, "Nome")->type_name("TEXTO");
    auto* url = sub->add_option("--url", w.Url,
                                "Endereço que recebe os eventos (https://; http:// só local)")
                    ->type_name("URL");
    auto* events =
        sub->add_option("--event", w.Events, "Evento assinado (repetível: PAYMENT_RECEIVED, …)")
            ->type_name("EVENTO");
    sub->add_option("--send-type", w.SendType, "SEQUENTIALLY (padrão) ou NON_SEQUENTIALLY")
        ->type_name("TIPO");
    // When the option is absent, CLI11 takes the value from the environment variable. `listen`
    // reads the same variable into the same field, so one setting can serve both sides.
    sub->add_option("--auth-token", w.Token,
                    "Token enviado no cabeçalho asaas-access-token (32 a 255 caracteres)")
        ->envname("ASAAS_WEBHOOK_TOKEN")
        ->type_name("TOKEN");
    // An e-mail can be given only when creating, and the enabled switch only when updating.
    if (creating) {
      name->required();
      url->required();
      events->required();
      sub->add_option("--email", w.Email, "E-mail que recebe os avisos de falha")
          ->required()
          ->type_name("EMAIL");
    } else {
      sub->add_option("--enabled", w.Enabled, "true ou false: liga ou desliga o webhook")
          ->check(CLI::IsMember({"true", "false"}).description(""))
          ->type_name("SIM");
    }
  };

  CLI::App* create = Command(*webhooks, "create", "Cria um webhook");
  addFields(create, true);
  create->callback([&w] {
    TWebhook r;
    r.Name = w.Name;
    r.Url = w.Url;
    r.Email = w.Email;
    r.AuthToken = w.Token;
    // SEQUENTIALLY is filled in when nothing was typed. Otherwise ReadSendType may throw, which is
    // why the record is built during the parse.
    r.SendType = w.SendType.empty() ? TEnumValue<TWebhookSendType>(TWebhookSendType::SEQUENTIALLY)
                                    : ReadSendType(w.SendType);
    r.Events = ReadEvents(w.Events);
    w.Action = [&w, r](TQDAsaas& a) mutable {
      a.CreateWebhook(r);
      Print(w, r);
    };
  });

  CLI::App* update = Command(*webhooks, "update", "Altera um webhook (só o que for informado)");
  AddId(update, w.Id);
  addFields(update, false);
  update->callback([&w] {
    // The result is dropped: the call is there to refuse a bad send type before the webhook is
    // fetched.
    if (!w.SendType.empty()) ReadSendType(w.SendType);
    w.Action = [&w](TQDAsaas& a) {
      // The current webhook is the starting point, so options left out keep what the service
      // holds.
      TWebhook r = a.GetWebhook(w.Id);
      if (!w.Name.empty()) r.Name = w.Name;
      if (!w.Url.empty()) r.Url = w.Url;
      if (!w.SendType.empty()) r.SendType = ReadSendType(w.SendType);
      // The typed events replace the whole list. A webhook with two events updated with a single
      // --event ends up with that one only.
      if (!w.Events.empty()) r.Events = ReadEvents(w.Events);
      if (!w.Enabled.empty()) r.Enabled = w.Enabled == "true";
      // Assigned even when empty, unlike the fields above; the text comes from --auth-token or the
      // environment variable.
      r.AuthToken = w.Token;
      a.UpdateWebhook(r);
      Print(w, r);
    };
  });

  CLI::App* del = Command(*webhooks, "delete", "Exclui um webhook");
  AddId(del, w.Id);
  del->callback([&w] {
    w.Action = [&w](TQDAsaas& a) {
      a.DeleteWebhook(w.Id);
      std::cout << "excluído: " << w.Id << '\n';
    };
  });

  CLI::App* resume = Command(*webhooks, "resume", "Retoma a fila pausada de um webhook");
  AddId(resume, w.Id);
  resume->add_flag("--remove-backoff", w.RemoveBackoff,
                   "Também retenta já as entregas em penalidade");
  resume->callback([&w] {
    w.Action = [&w](TQDAsaas& a) {
      // The queue is resumed first, and if that throws the backoff is left alone. The printed
      // record comes from this call, so its penalty count predates the removal of the backoff.
      const TWebhook r = a.ResumeWebhook(w.Id);
      if (w.RemoveBackoff) a.RemoveWebhookBackoff(w.Id);
      Print(w, r);
    };
  });

  CLI::App* listen =
      Command(app, "listen", "Recebe os eventos de webhook nesta máquina e mostra cada um");
  listen->add_option("--port", w.Port, "Porta em 127.0.0.1 (0 = qualquer livre)")
      ->required()
      ->check(CLI::Range(0, 65535).description(""))
      ->type_name("N");
  listen
      ->add_option("--token", w.Token,
                   "Token esperado no cabeçalho asaas-access-token; entregas sem ele são "
                   "recusadas")
      ->envname("ASAAS_WEBHOOK_TOKEN")
      ->type_name("TOKEN");
  listen
      ->add_option("--forward-to", w.ForwardTo,
                   "Repassa cada evento a este endereço local e responde o que ele responder")
      ->type_name("URL");
  listen->callback([&w] {
    // Events carry customers' data: they are passed on in clear text only
    // within this machine.
    if (!w.ForwardTo.empty() &&
        (w.ForwardTo.rfind("http://", 0) != 0 || !QD::detail::IsSafeApiRoot(w.ForwardTo)))
      throw CLI::ValidationError("--forward-to", "espera um endereço http:// local");
    // The view is read when the receiver starts, after parsing has ended, so the output format is
    // settled by then.
    w.Standalone = [&w] { return Listen(w, w.View().Output.Format == TFormat::Json); };
  });
}

}  // namespace QD::Cli
