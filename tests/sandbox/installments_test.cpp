// Instalment plans in the sandbox: the charges a plan makes, cancelling its
// pending instalments, refunding it, and its boleto booklet.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "SandboxFixture.h"

namespace QD::Sandbox::Testing {
namespace {

// The text poppler's pdftotext reads from a PDF: nothing shared with the writer.
std::string PdfText(const std::string& pdf) {
  // mkstemp writes the generated name into this array, so it has to be a modifiable buffer and not
  // a string literal.
  char path[] = "/tmp/sandbox-book-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "<no temp file>";
  // The descriptor served only to create the file under a unique name; the data is written by
  // reopening the path.
  close(fd);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before pdftotext opens it.
  std::ofstream(path, std::ios::binary) << pdf;
  std::string text;
  // The lone dash sends the text to standard output. Errors are merged into it, so when the tool
  // is missing the message appears in the failed assertion instead of an unexplained empty string.
  if (FILE* pipe = popen(("pdftotext -layout '" + std::string(path) + "' - 2>&1").c_str(), "r")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    pclose(pipe);
  }
  std::remove(path);
  return text;
}

class InstallmentsTest : public SandboxFixture {
 protected:
  std::string Customer = NewCustomer();

  // Carries no amount on purpose: callers add either value, the price of each instalment, or
  // totalValue, the price of the whole plan.
  TJson Plan(const std::string& billingType, int count) {
    return {{"customer", Customer},
            {"billingType", billingType},
            {"installmentCount", count},
            {"dueDate", Date(10)},
            {"description", "Sofá em parcelas"}};
  }
  TJson CardPlan(const std::string& number, int count, double total) {
    TJson body = CardCharge(Customer, number, 0);
    // The single-charge body brings an amount of its own, which is removed so that totalValue is
    // the only figure in the plan.
    for (const char* key : {"value", "externalReference"}) body.erase(key);
    body["installmentCount"] = count;
    body["totalValue"] = total;
    return body;
  }
  // Uses EXPECT because the fatal ASSERT forms cannot be used in a function that returns a value.
  // After a failure the test goes on with whatever JSON came back.
  TJson Create(const std::string& path, const TJson& body) {
    const TReply r = Call("POST", path, body);
    EXPECT_EQ(r.Status, 200) << r.Text;
    return r.Json;
  }
  // One page holds every charge of a plan.
  TJson Charges(const std::string& plan,
                std::vector<std::pair<std::string, std::string>> query = {}) {
    // Appended to the caller's filters; 100 is well above the largest plan made here, 21 charges.
    query.emplace_back("limit", "100");
    return Call("GET", "installments/" + plan + "/payments", TJson(), query).Json;
  }
};

TEST_F(InstallmentsTest, PlansMakeOneChargePerInstalmentAMonthApart) {
  struct Case {
    const char* Name;
    TJson Body;
    const char* Path;
    int Count;
    double Total, Each, Last;
    const char* Status;
  };
  TJson boleto = Plan("BOLETO", 3);
  boleto["value"] = 50;
  // 1000 / 12 is cut to 83.33. Eleven of those make 916.63, so the last charge takes the remaining
  // 83.37. The boleto plan is priced per instalment instead, and 3 x 50 gives the total of 150.
  // The two paths differ in their final slash, and both must work.
  const Case cases[] = {
      // JCB takes at most 12; the total's odd cents land on the last charge.
      {"card 12x", CardPlan("3530111333300000", 12, 1000), "installments/", 12, 1000, 83.33, 83.37,
       "CONFIRMED"},
      {"boleto 3x", boleto, "installments", 3, 150, 50, 50, "PENDING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TJson plan = Create(c.Path, c.Body);
    EXPECT_EQ(plan["object"], "installment");
    EXPECT_EQ(plan["installmentCount"], c.Count);
    EXPECT_EQ(plan["value"].get<double>(), c.Total);
    EXPECT_EQ(plan["paymentValue"].get<double>(), c.Each);
    EXPECT_EQ(plan["expirationDay"], 15);  // today is the 5th, the first falls due on the 15th
    // Reading the plan back must give exactly what creation returned, field for field.
    EXPECT_EQ(Call("GET", "installments/" + plan["id"].get<std::string>()).Json, plan);

    const TJson list = Charges(plan["id"]);
    ASSERT_EQ(list["totalCount"], c.Count);
    ASSERT_EQ(list["data"].size(), static_cast<std::size_t>(c.Count));
    double sum = 0;
    for (int i = 0; i < c.Count; ++i) {
      const TJson& p = list["data"][static_cast<std::size_t>(i)];
      EXPECT_EQ(p["installmentNumber"], i + 1);
      EXPECT_EQ(p["installment"], plan["id"]);
      // Each due date is counted from the first one, not from the previous charge, so a short
      // month would not shift the dates after it.
      EXPECT_EQ(p["dueDate"], FormatIsoDate(AddMonths(Today + 10, i)));
      EXPECT_EQ(p["value"].get<double>(), i + 1 == c.Count ? c.Last : c.Each);
      EXPECT_EQ(p["status"], c.Status);
      sum += p["value"].get<double>();
    }
    // Summing cents as doubles leaves tiny binary errors, so the total is compared with a
    // tolerance.
    EXPECT_NEAR(sum, c.Total, 1e-9);
  }
  // Over the brand's cap nothing is made.
  const TReply tooMany = Call("POST", "installments/", CardPlan("3530111333300000", 13, 1300));
  EXPECT_EQ(tooMany.Code(), "invalid_installmentCount") << tooMany.Text;
  // Still only the two plans from the table, so the refused request left nothing behind.
  EXPECT_EQ(Call("GET", "installments").Json["totalCount"], 2);
  // The cap depends on the card: this number is allowed 21 instalments, where the other was
  // refused at 13.
  EXPECT_EQ(Create("installments/", CardPlan("4444444444444444", 21, 2100))["installmentCount"],
            21);
}

TEST_F(InstallmentsTest, ChargeMadeWithAnInstalmentCountOpensItsPlan) {
  TJson body = Charge(Customer, "PIX", 0);
  // With the single amount gone, totalValue is the only price, and the plan must report that 100.
  body.erase("value");
  body["installmentCount"] = 4;
  body["totalValue"] = 100;
  const TJson first = Create("payments", body);
  // The reply to the POST is a charge, not a plan; its installment field is the way to the plan.
  const TJson plan = Call("GET", "installments/" + first["installment"].get<std::string>()).Json;
  EXPECT_EQ(plan["installmentCount"], 4);
  EXPECT_EQ(plan["value"], 100);
  EXPECT_EQ(plan["billingType"], "PIX");
  EXPECT_EQ(Charges(plan["id"])["data"][0]["id"], first["id"]);
}

TEST_F(InstallmentsTest, MissingFiguresAreRefused) {
  // Each body lacks one thing: the count, any amount, or the due date. The rest is filled in so
  // that the expected code can come only from the gap.
  TJson noCount = Plan("BOLETO", 3);
  noCount.erase("installmentCount");
  noCount["value"] = 10;
  TJson noValue = Plan("BOLETO", 3);
  TJson noDue = Plan("BOLETO", 3);
  noDue["value"] = 10;
  noDue.erase("dueDate");
  const std::pair<TJson, const char*> cases[] = {
      {noCount, "invalid_object"}, {noValue, "invalid_value"}, {noDue, "invalid_dueDate"}};
  for (const auto& [body, code] : cases) EXPECT_EQ(Call("POST", "installments", body).Code(), code);
  EXPECT_EQ(Call("GET", "installments").Json["totalCount"], 0);
}

TEST_F(InstallmentsTest, CancellingPendingKeepsWhatWasPaid) {
  TJson body = Plan("BOLETO", 3);
  body["totalValue"] = 100;
  const std::string plan = Create("installments", body)["id"];
  const std::string first = Charges(plan)["data"][0]["id"];
  // Goes through the sandbox's own control path, which marks the boleto as paid, so that one of
  // the three instalments is no longer pending.
  ASSERT_EQ(Raw("POST", "/_sandbox/payments/" + first + "/pay").Status, 200);

  const TReply cancel = Call("DELETE", "installments/" + plan + "/payments");
  ASSERT_EQ(cancel.Status, 200) << cancel.Text;
  EXPECT_EQ(cancel.Json["deleted"], true);
  ASSERT_EQ(cancel.Json["deletedPayments"].size(), 2u);
  // The number is a string in this reply, while the charge list gives it as an integer.
  EXPECT_EQ(cancel.Json["deletedPayments"][0]["installmentNumber"], "2");
  EXPECT_EQ(cancel.Json["deletedPayments"][1]["installmentNumber"], "3");
  const TJson left = Charges(plan);
  ASSERT_EQ(left["totalCount"], 1);
  EXPECT_EQ(left["data"][0]["status"], "RECEIVED");
  EXPECT_EQ(Charges(plan, {{"status", "PENDING"}})["totalCount"], 0);
  // A plan with a paid instalment is not removed.
  EXPECT_EQ(Call("DELETE", "installments/" + plan).Code(), "invalid_action");

  TJson other = Plan("PIX", 2);
  other["value"] = 10;
  const std::string unpaid = Create("installments", other)["id"];
  EXPECT_EQ(Call("DELETE", "installments/" + unpaid).Json["deleted"], true);
  // A removed plan can still be read and is marked as deleted, whereas its charges disappear from
  // the payment list checked next.
  EXPECT_EQ(Call("GET", "installments/" + unpaid).Json["deleted"], true);
  EXPECT_EQ(Call("GET", "payments", TJson(), {{"installment", unpaid}}).Json["totalCount"], 0);
}

TEST_F(InstallmentsTest, CardPlanIsRefundedInPartThenWhole) {
  const TJson plan = Create("installments/", CardPlan("4444444444444444", 3, 300));
  const std::string id = plan["id"];
  // Each charge is 300 / 3 = 100, so 150 uses up the first and takes 50 from the second. The
  // second keeps its CONFIRMED status because half of it is still paid.
  const TReply part = Call("POST", "installments/" + id + "/refund", {{"value", 150}});
  ASSERT_EQ(part.Status, 200) << part.Text;
  // The part comes off the first instalments.
  ASSERT_EQ(part.Json["refunds"].size(), 2u);
  const TJson charges = Charges(id);
  EXPECT_EQ(charges["data"][0]["status"], "REFUNDED");
  EXPECT_EQ(charges["data"][1]["status"], "CONFIRMED");
  EXPECT_EQ(part.Json["refunds"][1]["paymentId"], charges["data"][1]["id"]);
  EXPECT_EQ(part.Json["refunds"][1]["value"], 50);

  // After the first refund 150 is left, so 151 is one more than can be returned.
  EXPECT_EQ(Call("POST", "installments/" + id + "/refund", {{"value", 151}}).Code(),
            "invalid_value");
  // An empty object means everything that remains: 50 from the second charge and 100 from the
  // third. Asking again then fails, as nothing is left.
  const TReply rest = Call("POST", "installments/" + id + "/refund", TJson::object());
  ASSERT_EQ(rest.Status, 200) << rest.Text;
  EXPECT_EQ(Charges(id, {{"status", "REFUNDED"}})["totalCount"], 3);
  EXPECT_EQ(Call("POST", "installments/" + id + "/refund", TJson::object()).Code(),
            "invalid_action");

  TJson boleto = Plan("BOLETO", 2);
  boleto["value"] = 10;
  const std::string notCard = Create("installments", boleto)["id"];
  EXPECT_EQ(Call("POST", "installments/" + notCard + "/refund", TJson::object()).Code(),
            "invalid_action");
}

TEST_F(InstallmentsTest, BookletHoldsEveryInstalmentsLine) {
  TJson body = Plan("BOLETO", 3);
  // 1000 / 3 gives 333.33 twice and 333.34 for the last, the amounts looked for in the booklet
  // below.
  body["totalValue"] = 1000;
  const std::string plan = Create("installments", body)["id"];
  const TReply book = Raw("GET", "/v3/installments/" + plan + "/paymentBook");
  ASSERT_EQ(book.Status, 200) << book.Text;
  ASSERT_EQ(book.Text.rfind("%PDF-", 0), 0u);
  const std::string text = PdfText(book.Text);
  EXPECT_NE(text.find("Maria Souza"), std::string::npos) << text;
  const TJson charges = Charges(plan);
  for (const TJson& p : charges["data"]) {
    const int n = p["installmentNumber"];
    SCOPED_TRACE(n);
    // The line is fetched from the payment's own endpoint, so the booklet must print the same
    // digits the API gives out.
    const std::string line =
        Call("GET", "payments/" + p["id"].get<std::string>() + "/identificationField")
            .Json["identificationField"];
    const std::string due = p["dueDate"];  // yyyy-mm-dd
    EXPECT_NE(text.find("Parcela " + std::to_string(n) + " de 3"), std::string::npos) << text;
    EXPECT_NE(text.find(line), std::string::npos) << line << '\n' << text;
    // Reorders the ISO date for Brazilian readers: 2024-05-15 would be searched for as 15/05/2024.
    EXPECT_NE(text.find(due.substr(8, 2) + "/" + due.substr(5, 2) + "/" + due.substr(0, 4)),
              std::string::npos);
    EXPECT_NE(text.find(n == 3 ? "R$ 333,34" : "R$ 333,33"), std::string::npos);
  }
  EXPECT_NE(text.find("Linha digitável"), std::string::npos);

  const std::string card = Create("installments/", CardPlan("4444444444444444", 2, 20))["id"];
  // A card plan has no boletos to print, so its billing type is refused.
  EXPECT_EQ(Call("GET", "installments/" + card + "/paymentBook").Code(), "invalid_billingType");
}

}  // namespace
}  // namespace QD::Sandbox::Testing
