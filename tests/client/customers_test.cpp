/*
 * Exercises the customer calls of TQDAsaas against a scripted server, in both directions. For
 * reads, a queued JSON reply becomes a TCustomer that ExpectCustomer compares with JohnDoe or a
 * default record. For writes, NewCustomer is saved, the request body is compared with
 * kNewCustomerBody, and the record is checked for what the reply changed in it. A reply is queued
 * before its call; the server keeps the requests, so a loop can check them together at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QDDateTime.h"
#include "WireFixture.h"

namespace QD {
namespace {

// The first argument is the actual record, the second the expected one. EXPECT rather than ASSERT
// lets one run show each field that differs. A field added to TCustomer goes unnoticed by these
// tests until it gets a line here.
void ExpectCustomer(const TCustomer& a, const TCustomer& e) {
  EXPECT_EQ(a.Id, e.Id);
  EXPECT_EQ(a.AdditionalEmails, e.AdditionalEmails);
  EXPECT_EQ(a.Address, e.Address);
  EXPECT_EQ(a.AddressNumber, e.AddressNumber);
  EXPECT_EQ(a.Complement, e.Complement);
  EXPECT_EQ(a.CpfCnpj, e.CpfCnpj);
  EXPECT_EQ(a.PersonType, e.PersonType);
  EXPECT_EQ(a.Email, e.Email);
  EXPECT_EQ(a.ExternalReference, e.ExternalReference);
  EXPECT_EQ(a.MobilePhone, e.MobilePhone);
  EXPECT_EQ(a.MunicipalInscription, e.MunicipalInscription);
  EXPECT_EQ(a.Name, e.Name);
  EXPECT_EQ(a.NotificationDisabled, e.NotificationDisabled);
  EXPECT_EQ(a.Observations, e.Observations);
  EXPECT_EQ(a.Phone, e.Phone);
  EXPECT_EQ(a.PostalCode, e.PostalCode);
  EXPECT_EQ(a.Province, e.Province);
  EXPECT_EQ(a.StateInscription, e.StateInscription);
  EXPECT_EQ(a.Deleted, e.Deleted);
  EXPECT_EQ(a.City, e.City);
  EXPECT_EQ(a.State, e.State);
  EXPECT_EQ(a.Country, e.Country);
  EXPECT_EQ(a.DateCreated, e.DateCreated);
}

// A reply as the service sends it: more keys than are read, nulls present.
const char* kJohnDoe = R"({
  "object": "customer",
  "id": "cus_000005401844",
  "dateCreated": "2024-07-12",
  "name": "John Doe",
  "email": "john.doe@example.com",
  "company": null,
  "phone": "4738010919",
  "mobilePhone": "4799376637",
  "address": "Av. Paulista",
  "addressNumber": "150",
  "complement": "Sala 201",
  "province": "Centro",
  "postalCode": "01310000",
  "cpfCnpj": "24971563792",
  "personType": "FISICA",
  "deleted": false,
  "additionalEmails": null,
  "externalReference": "12987382",
  "notificationDisabled": true,
  "observations": null,
  "municipalInscription": null,
  "stateInscription": "110042490114",
  "canDelete": true,
  "cannotBeDeletedReason": null,
  "canEdit": true,
  "cannotEditReason": null,
  "city": 15873,
  "cityName": "São Paulo",
  "state": "SP",
  "country": "Brasil"
})";

// What kJohnDoe should read as. Fields that are null in the reply are not set here, so they are
// expected to equal the defaults of TCustomer.
TCustomer JohnDoe() {
  TCustomer c;
  c.Id = "cus_000005401844";
  c.DateCreated = EncodeDate(2024, 7, 12);
  c.Name = "John Doe";
  c.Email = "john.doe@example.com";
  c.Phone = "4738010919";
  c.MobilePhone = "4799376637";
  c.Address = "Av. Paulista";
  c.AddressNumber = "150";
  c.Complement = "Sala 201";
  c.Province = "Centro";
  c.PostalCode = "01310000";
  c.CpfCnpj = "24971563792";
  c.PersonType = "FISICA";
  c.ExternalReference = "12987382";
  c.StateInscription = "110042490114";
  c.City = 15873;
  c.State = "SP";
  c.Country = "Brasil";
  return c;  // notificationDisabled is not read
}

// Edits are applied in order, each to the first match in the text as edited so far. The text
// sought must be there: otherwise find gives npos and replace throws std::out_of_range.
std::string Replaced(std::string text,
                     std::initializer_list<std::pair<std::string, std::string>> edits) {
  for (const auto& [from, to] : edits) text.replace(text.find(from), from.size(), to);
  return text;
}

TEST_F(WireTest, GetCustomerMapsTheReply) {
  TCustomer nulls;
  // In spite of its name, it keeps the date of JohnDoe: the time after the blank is dropped, so
  // 2024-07-12 10:20:30 is still 12 July.
  TCustomer laterDate = JohnDoe();
  laterDate.Deleted = true;
  laterDate.City = 12565;
  struct Case {
    const char* name;
    std::string reply;
    TCustomer expected;
  } cases[] = {
      {"realistic", kJohnDoe, JohnDoe()},
      {"all null",
       R"({"id":null,"name":null,"email":null,"phone":null,"mobilePhone":null,"address":null,
           "addressNumber":null,"complement":null,"province":null,"postalCode":null,
           "cpfCnpj":null,"personType":null,"additionalEmails":null,"externalReference":null,
           "observations":null,"municipalInscription":null,"stateInscription":null,
           "deleted":null,"city":null,"state":null,"country":null,"dateCreated":null})",
       nulls},
      {"no keys", "{}", nulls},
      // A date followed by a blank is the day; the rest is ignored.
      {"date-time with blank, city as text, deleted",
       Replaced(kJohnDoe, {{"\"2024-07-12\"", "\"2024-07-12 10:20:30\""},
                           {"15873", "\"12565\""},
                           {"\"deleted\": false", "\"deleted\": true"}}),
       laterDate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(c.reply);
    ExpectCustomer(Asaas.GetCustomer("cus_000005401844"), c.expected);
  }
  // The address is made from the argument, not from the id in the reply, which is null or absent
  // in two of the cases.
  for (const auto& r : Server.Requests()) {
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Target, "/v3/customers/cus_000005401844");
  }
}

TEST_F(WireTest, GetCustomerEmptyReplyAndBadValue) {
  Reply("");
  ExpectCustomer(Asaas.GetCustomer("cus_1"), TCustomer{});
  // A city sent as text is read when it is a number, as "12565" above; other text is an error that
  // names the key and the value.
  Reply(R"({"id":"cus_1","city":"Sao Paulo"})");
  EXPECT_EQ(ErrorOf([&] { Asaas.GetCustomer("cus_1"); }),
            R"(Key "city": "Sao Paulo" is not a valid Integer)");
}

// The number is looked up as a list with limit=1, and the first element not marked deleted is
// taken; with none, the result has an empty Id and no exception is raised. Some replies hold
// several elements, so the choice is tested apart from the limit.
TEST_F(WireTest, GetCustomerCpfTakesTheFirstLiveCustomer) {
  struct Case {
    const char* name;
    std::string reply;
    std::string expectedId;
  } cases[] = {
      {"unknown number", R"({"object":"list","hasMore":false,"totalCount":0,"data":[]})", ""},
      {"no data key", R"({"object":"list"})", ""},
      {"empty reply", "", ""},
      {"only deleted", R"({"data":[{"id":"cus_old","deleted":true}]})", ""},
      {"deleted then live",
       R"({"data":[{"id":"cus_old","deleted":true},{"id":"cus_live","deleted":false},
                   {"id":"cus_other","deleted":false}]})",
       "cus_live"},
      {"deleted as null counts as live", R"({"data":[{"id":"cus_n","deleted":null}]})", "cus_n"},
      {"later junk is not looked at", R"({"data":[{"id":"cus_a"}, 42]})", "cus_a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(c.reply);
    EXPECT_EQ(Asaas.GetCustomerCpf("24971563792").Id, c.expectedId);
  }
  for (const auto& r : Server.Requests())
    EXPECT_EQ(r.Target, "/v3/customers/?cpfCnpj=24971563792&limit=1");

  Reply(std::string(R"({"object":"list","data":[)") + kJohnDoe + "]}");
  ExpectCustomer(Asaas.GetCustomerCpf("24971563792"), JohnDoe());
}

TEST_F(WireTest, GetListCustomersKeepsEveryElementInOrder) {
  // hasMore is true, yet OnlyRequest expects a single request: the call reads the one page it was
  // asked for, and going on to the next is left to the caller.
  Reply(std::string(R"({"object":"list","hasMore":true,"totalCount":3,"limit":100,"offset":0,
                        "data":[{"id":"cus_a","name":"Ana","deleted":false},)") +
        R"({"id":"cus_b","name":"Bruno","deleted":true,"city":null},)" + kJohnDoe + "]}");
  const auto list = Asaas.GetListCustomers("name=a&limit=100&offset=0");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Id, "cus_a");
  EXPECT_FALSE(list[0].Deleted);
  EXPECT_EQ(list[1].Id, "cus_b");
  EXPECT_EQ(list[1].Name, "Bruno");
  EXPECT_TRUE(list[1].Deleted);
  ExpectCustomer(list[2], JohnDoe());
  EXPECT_EQ(OnlyRequest().Target, "/v3/customers/?name=a&limit=100&offset=0");

  for (const char* reply : {"", R"({"object":"list","data":[]})", R"({"object":"list"})"}) {
    Reply(reply);
    EXPECT_TRUE(Asaas.GetListCustomers("limit=10").empty()) << reply;
  }
  // Unlike GetCustomerCpf, which stops at the first live customer, the list reads every element,
  // so one that is not an object fails the call.
  Reply(R"({"data":[{"id":"cus_a"},"cus_b"]})");
  EXPECT_FALSE(ErrorOf([&] { Asaas.GetListCustomers("limit=10"); }).empty());
}

// Holds what a save must cope with: quotes, a letter outside ASCII and a line break.
// AdditionalEmails, MunicipalInscription and City are filled in to show that they are not sent.
TCustomer NewCustomer() {
  TCustomer c;
  c.Name = "Jo\xC3\xA3o \"da\" Silva";
  c.CpfCnpj = "24971563792";
  c.Phone = "4738010919";
  c.Address = "Av. Paulista";
  c.AddressNumber = "150";
  c.PostalCode = "01310-000";
  c.ExternalReference = "ref-1";
  c.AdditionalEmails = "never@sent.example";
  c.MunicipalInscription = "999";
  c.Observations = "linha 1\nlinha 2";
  c.City = 77;
  return c;
}

// Compared byte for byte, so key order and the two-space indent count. Empty fields go out as ""
// rather than being left out, quotes and line breaks are escaped, and UTF-8 letters are sent as
// they are.
const char* kNewCustomerBody =
    "{\n"
    "  \"name\": \"Jo\xC3\xA3o \\\"da\\\" Silva\",\n"
    "  \"cpfCnpj\": \"24971563792\",\n"
    "  \"email\": \"\",\n"
    "  \"phone\": \"4738010919\",\n"
    "  \"mobilePhone\": \"\",\n"
    "  \"address\": \"Av. Paulista\",\n"
    "  \"addressNumber\": \"150\",\n"
    "  \"complement\": \"\",\n"
    "  \"province\": \"\",\n"
    "  \"postalCode\": \"01310-000\",\n"
    "  \"externalReference\": \"ref-1\",\n"
    "  \"notificationDisabled\": false,\n"
    "  \"observations\": \"linha 1\\nlinha 2\"\n"
    "}";

TEST_F(WireTest, CreateCustomerSendsTheBodyAndReadsBackThreeFields) {
  TCustomer customer = NewCustomer();
  // The reply has another name, e-mail and city than the record; the comparison at the end shows
  // that just the id, creation date and person type are taken from it.
  Reply(kJohnDoe);
  Asaas.CreateCustomer(customer);

  const auto request = OnlyRequest();
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Target, "/v3/customers/");
  EXPECT_EQ(request.Body, kNewCustomerBody);

  TCustomer expected = NewCustomer();
  expected.Id = "cus_000005401844";
  expected.DateCreated = EncodeDate(2024, 7, 12);
  expected.PersonType = "FISICA";
  ExpectCustomer(customer, expected);
}

TEST_F(WireTest, UpdateCustomerPostsToItsIdentifier) {
  TCustomer customer = NewCustomer();
  customer.Id = "cus_000005401844";
  customer.NotificationDisabled = true;
  Reply(R"({"id":"cus_000005401844","dateCreated":"2024-07-12","personType":"JURIDICA"})");
  Asaas.UpdateCustomer(customer);
  // Without an id the address would be "customers/", which creates one.
  TCustomer unnamed = NewCustomer();
  // Refused before anything is sent: no reply is queued for it, and the server ends up with the
  // first update's request alone.
  EXPECT_EQ(ErrorOf([&] { Asaas.UpdateCustomer(unnamed); }), "Error API Asaas | Id não informado!");

  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/v3/customers/cus_000005401844");
  EXPECT_TRUE(Mentions(requests[0].Body, "\"notificationDisabled\": true,\n"));
  EXPECT_EQ(customer.PersonType, "JURIDICA");
  ExpectCustomer(unnamed, NewCustomer());  // refused: nothing written
}

// A failing save leaves in the record what was written before the failure.
TEST_F(WireTest, FailingCreateKeepsWhatWasAlreadyWritten) {
  TCustomer before = NewCustomer();
  before.Id = "cus_previous";
  before.PersonType = "FISICA";
  before.DateCreated = 45000;

  TCustomer customer = before;
  Reply(
      R"({"errors":[{"code":"invalid_cpfCnpj","description":"O CPF/CNPJ informado é inválido."}]})",
      400);
  // The message is not compared, but ErrorOf still records a failure if nothing is raised. A save
  // the service refuses leaves the record as it was.
  ErrorOf([&] { Asaas.CreateCustomer(customer); });
  ExpectCustomer(customer, before);

  // There is no 30 February. Id is written before the date is read, and PersonType after it, so
  // the record ends with the new id, the old date 45000 and the old FISICA.
  Reply(R"({"id":"cus_new","dateCreated":"2024-02-30","personType":"JURIDICA"})");
  EXPECT_EQ(ErrorOf([&] { Asaas.CreateCustomer(customer); }),
            R"(Key "dateCreated": "2024-02-30" is not a valid date or time)");
  TCustomer partly = before;
  partly.Id = "cus_new";
  ExpectCustomer(customer, partly);

  // A reply that is not JSON fails before the first field is written, even with status 200.
  Reply("<html>oops</html>");
  ErrorOf([&] { Asaas.CreateCustomer(customer); });
  ExpectCustomer(customer, partly);
}

// Writes read their reply with nulls as empty values, envelope included.
TEST_F(WireTest, CreateCustomerReadsNullsAsEmpty) {
  TCustomer customer = NewCustomer();
  customer.Id = "cus_previous";
  customer.PersonType = "FISICA";
  customer.DateCreated = 45000;
  Reply(R"({"id":null,"dateCreated":null,"personType":null})");
  Asaas.CreateCustomer(customer);
  EXPECT_EQ(customer.Id, "");
  EXPECT_EQ(customer.DateCreated, 0);
  EXPECT_EQ(customer.PersonType, "");

  // The null code becomes empty text, which leaves two spaces after "code:". Errors of writes set
  // their parts apart with '|', where those of reads use '->' and a comma.
  Reply(R"({"errors":[{"code":null,"description":"Falha"}]})", 400);
  EXPECT_EQ(ErrorOf([&] { Asaas.CreateCustomer(customer); }),
            "Error API Asaas | code:  | description: Falha");
}

}  // namespace
}  // namespace QD
