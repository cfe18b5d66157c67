// The sandbox over real HTTPS: TLS, the HTTP edge, and the program itself.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "SandboxHarness.h"
#include "TestHelpers.h"

namespace QD::Sandbox::Testing {
namespace {

// Exercises the sandbox through real TLS with an ordinary HTTP client, first against an in-process
// server and then against the program as a child process. In-process tests share a fixture whose
// client trusts the server's CA file and sends the key by default, then check the JSON envelopes
// or pages that come back. Program tests first read the startup output, take the port and CA path
// from it, make requests, and stop the child before they examine its exit status, output or
// directory.
constexpr const char* kKey = "$aact_hmlg_000HttpsSuiteKey00000000000000000000";

class HttpsTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so every test starts with its own
  // sandbox and exact counts can be expected.
  TInProcessSandbox Sandbox{kKey};

  // Gives a new client, and so a new connection, on each call. The key is a default header, so
  // single requests need not repeat it.
  std::unique_ptr<httplib::SSLClient> Client() {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", Sandbox.Port);
    client->set_ca_cert_path(Sandbox.Tls.CaFile.c_str());
    client->enable_server_certificate_verification(true);
    client->set_default_headers({{"access_token", kKey}});
    return client;
  }
  // A body that is not JSON gives a discarded value instead of an exception; the result itself
  // must hold a reply.
  static TJson Json(const httplib::Result& r) { return TJson::parse(r->body, nullptr, false); }
};

TEST_F(HttpsTest, CertificateIsTrustedThroughTheCaFileOnly) {
  auto trusted = Client();
  auto r = trusted->Get("/api/v3/customers");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json;charset=UTF-8");

  httplib::SSLClient stranger("127.0.0.1", Sandbox.Port);
  stranger.enable_server_certificate_verification(true);
  // An empty CA source leaves nothing to trust, so the handshake fails and the result holds no
  // response at all, not an error status.
  stranger.set_ca_cert_path("/dev/null");
  EXPECT_FALSE(stranger.Get("/api/v3/customers"));

  // A second start reuses the authority clients already trust.
  std::ifstream before(Sandbox.Tls.CaFile);
  const std::string ca((std::istreambuf_iterator<char>(before)), {});
  const std::string dir = std::filesystem::path(Sandbox.Tls.CaFile).parent_path();
  // Runs on the directory the live server already uses. Equal CA bytes before and after show that
  // existing material is kept, so clients need not fetch the file again.
  const TTlsFiles again = EnsureTlsMaterial(dir);
  std::ifstream after(again.CaFile);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), ca);
  // Masks out everything but the read bit for other users, which must be clear on the private key.
  EXPECT_EQ(
      std::filesystem::status(again.KeyFile).permissions() & std::filesystem::perms::others_read,
      std::filesystem::perms::none);
}

TEST_F(HttpsTest, EdgeRefusalsArriveAsEnvelopes) {
  auto client = Client();
  client->set_keep_alive(true);
  // A GET carrying a body, then an ordinary request: the second must not be
  // disturbed by the body the server never read.
  httplib::Request raw;
  // Built by hand because the client's Get has no way to attach a body.
  raw.method = "GET";
  raw.path = "/api/v3/customers";
  raw.body = "{}";
  raw.set_header("Content-Type", "application/json");
  auto forbidden = client->send(raw);
  ASSERT_TRUE(forbidden);
  EXPECT_EQ(forbidden->status, 403);
  EXPECT_EQ(Json(forbidden)["errors"][0]["code"], "forbidden");
  auto next = client->Get("/v3/customers");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);

  // One byte over the limit, the smallest body that has to be refused.
  auto big = client->Post("/api/v3/customers", std::string(TSandboxServer::kMaxBodyBytes + 1, ' '),
                          "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(Json(big)["errors"][0]["code"], "payload_too_large");

  auto unknown = Client()->Get("/api/v4/anything");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(Json(unknown)["errors"][0]["code"], "not_found");
  // A new connection, to show the server still serves after the refusals above.
  EXPECT_EQ(Client()->Get("/api/v3/customers")->status, 200);
}

TEST_F(HttpsTest, QueryBracketsMayBePercentEncoded) {
  auto client = Client();
  auto created =
      client->Post("/api/v3/customers", TJson{{"name", "Ana"}, {"cpfCnpj", "52998224725"}}.dump(),
                   "application/json");
  ASSERT_EQ(created->status, 200);
  TJson charge = {{"customer", Json(created)["id"]},
                  {"billingType", "PIX"},
                  {"dueDate", FormatIsoDate(LocalToday() + 3)},
                  {"value", 10}};
  ASSERT_EQ(client->Post("/v3/payments", charge.dump(), "application/json")->status, 200);
  const std::string today = FormatIsoDate(LocalToday());
  // %5B and %5D are the encoded square brackets. The first query is a closed range from today to
  // today, which must include both ends to find the one payment; the last combines several filters
  // that all match it.
  for (const std::string& query :
       {"dateCreated%5Bge%5D=" + today + "&dateCreated%5Ble%5D=" + today,
        "dateCreated[ge]=" + today, "billingType=PIX&limit=100&offset=0&dateCreated=" + today}) {
    auto r = client->Get(("/api/v3/payments?" + query).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(Json(r)["totalCount"], 1) << query;
  }
  // A lower bound far in the future must give 0, which shows the encoded filter is applied and not
  // just ignored.
  EXPECT_EQ(Json(client->Get("/api/v3/payments?dateCreated%5Bge%5D=2099-01-01"))["totalCount"], 0);
}

TEST_F(HttpsTest, InvoiceAddressIsServed) {
  auto client = Client();
  auto created =
      client->Post("/v3/customers", TJson{{"name", "Ana"}, {"cpfCnpj", "52998224725"}}.dump(),
                   "application/json");
  TJson charge = {{"customer", Json(created)["id"]},
                  {"billingType", "BOLETO"},
                  {"dueDate", FormatIsoDate(LocalToday() + 3)},
                  {"value", 10}};
  const TJson payment = Json(client->Post("/v3/payments", charge.dump(), "application/json"));
  const std::string invoice = payment["invoiceUrl"];
  // The URL must begin with the sandbox's own host, because the paths below are made by cutting
  // that prefix off.
  ASSERT_EQ(invoice.rfind(Sandbox.Host + "/i/", 0), 0u) << invoice;

  httplib::SSLClient browser("127.0.0.1", Sandbox.Port);  // no key: pages are public
  browser.set_ca_cert_path(Sandbox.Tls.CaFile.c_str());
  browser.enable_server_certificate_verification(true);
  // Three pages for one payment: the invoice, a preview addressed by the last segment of the
  // invoice URL, and the bank slip with its host removed.
  for (std::string path :
       {invoice.substr(Sandbox.Host.size()), "/b/preview/" + invoice.substr(invoice.rfind('/') + 1),
        payment["bankSlipUrl"].get<std::string>().substr(Sandbox.Host.size())}) {
    auto page = browser.Get(path.c_str());
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->status, 200) << path;
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html;charset=UTF-8");
    // Finding the payment's id in the body shows that the page belongs to this charge and is not a
    // generic one.
    EXPECT_NE(page->body.find(payment["id"].get<std::string>()), std::string::npos);
  }
}

// ---- the program ------------------------------------------------------------

TEST(SandboxProgram, StartsPrintsWhatToUseAndStopsCleanly) {
  TTempDir dir;
  const std::string key = "$aact_hmlg_000OperatorChosenKey000000000000000";
  TChildSandbox child({"--port", "0", "--dir", dir.Path(), "--api-key", key, "--seed"});
  auto values = child.ReadStart();
  ASSERT_TRUE(values.count("API_ROOT")) << child.Stdout;
  ASSERT_TRUE(values.count("CA_FILE"));
  EXPECT_EQ(values.count("API_KEY"), 0u);  // a chosen key is never printed
  EXPECT_EQ(values["CA_FILE"], (std::filesystem::path(dir.Path()) / "ca.pem").string());

  const std::string root = values["API_ROOT"];
  ASSERT_EQ(root.rfind("https://127.0.0.1:", 0), 0u);
  // Skips the 18 characters just checked as the prefix; stoi then reads the port up to the first
  // non-digit.
  const int port = std::stoi(root.substr(18));
  httplib::SSLClient client("127.0.0.1", port);
  client.set_ca_cert_path(values["CA_FILE"].c_str());
  client.enable_server_certificate_verification(true);
  auto seeded = client.Get("/api/v3/customers", {{"access_token", key}});
  ASSERT_TRUE(seeded);
  // The three customers come from --seed; without that option the list starts empty.
  EXPECT_EQ(TJson::parse(seeded->body)["totalCount"], 3);
  auto refused = client.Get("/api/v3/customers", {{"access_token", std::string(kDemoApiKey)}});
  ASSERT_TRUE(refused);
  // Choosing a key replaces the demo key instead of adding to it, so the demo key is unauthorized
  // here.
  EXPECT_EQ(refused->status, 401);

  // Stopped before the checks below, so that the output and the files are final when they are
  // searched for the key.
  EXPECT_EQ(child.Stop(SIGTERM), 0);
  EXPECT_EQ(child.Stdout.find(key), std::string::npos);
  EXPECT_EQ(child.Stderr.find(key), std::string::npos);
  // Only its certificates and its account's store, and the key in none of them.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    // The name is matched by prefix, so companion files that a database keeps beside sandbox.db
    // are accepted too.
    EXPECT_TRUE(entry.path().extension() == ".pem" ||
                entry.path().filename().string().rfind("sandbox.db", 0) == 0)
        << entry.path();
    std::ifstream file(entry.path(), std::ios::binary);
    // Reads raw bytes, so the key would be found even in the middle of a binary database page.
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(bytes.find(key), std::string::npos) << entry.path();
  }
}

TEST(SandboxProgram, DefaultKeyIsTheDocumentedDemoKey) {
  TTempDir dir;
  TChildSandbox child({"--port", "0", "--dir", dir.Path()});
  auto values = child.ReadStart();
  EXPECT_EQ(values["API_KEY"], kDemoApiKey);
  const int port = std::stoi(values["API_ROOT"].substr(18));
  httplib::SSLClient client("127.0.0.1", port);
  client.set_ca_cert_path(values["CA_FILE"].c_str());
  client.enable_server_certificate_verification(true);
  auto r = client.Get("/v3/customers", {{"access_token", std::string(kDemoApiKey)}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(TJson::parse(r->body)["totalCount"], 0);
  // SIGINT must end the program as cleanly as SIGTERM does, with status 0.
  EXPECT_EQ(child.Stop(SIGINT), 0);
}

TEST(SandboxProgram, RefusesUnusableKeysWithoutEchoingThem) {
  TTempDir dir;
  // The first has the shape of a production key and the second no key shape at all; both must be
  // turned down in the same way.
  for (const std::string key : {"$aact_prod_000RealProductionKey0000000000", "not-a-key-123"}) {
    TChildSandbox child({"--port", "0", "--dir", dir.Path(), "--api-key", key});
    // The child has to exit by itself with status 2; no signal is sent.
    EXPECT_EQ(child.Wait(), 2) << key;
    EXPECT_EQ(child.Stdout.find(key), std::string::npos);
    EXPECT_EQ(child.Stderr.find(key), std::string::npos);
    // The root is part of the startup output, so its absence shows that the program gave up before
    // announcing a server.
    EXPECT_EQ(child.Stdout.find("API_ROOT"), std::string::npos);
  }
}

}  // namespace
}  // namespace QD::Sandbox::Testing
