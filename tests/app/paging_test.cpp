// Paging of the list screens: exact requests against the scripted service,
// and the customer list through 250 customers of the local sandbox.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <set>
#include <vector>

#include "AssinaturasTestSupport.h"
#include "DataGrid.h"
#include "PagingBar.h"
#include "uFrmClientes.h"
#include "uFrmCobrancasBoleto.h"

namespace QD::Test {
namespace {

// A list envelope of `count` customers numbered from `first`.
std::string CustomerPage(int first, int count, int total, bool hasMore) {
  // The data array is created explicitly so that a count of 0 still serialises as [] and not as a
  // missing or null field. Ids are 100000 plus the position in the list, so the first row at
  // offset 100 is cus_100100.
  nlohmann::json page = {{"object", "list"},    {"hasMore", hasMore},
                         {"totalCount", total}, {"limit", 100},
                         {"offset", first},     {"data", nlohmann::json::array()}};
  for (int i = first; i < first + count; ++i)
    page["data"].push_back({{"object", "customer"},
                            {"id", "cus_" + std::to_string(100000 + i)},
                            {"name", "Cliente " + std::to_string(i)}});
  return page.dump();
}

TPagingBar* Paging(QWidget* window) { return Control<TPagingBar>(window, "PagingBar"); }

// The click is delivered synchronously and the tests read the bar on the next line, so a page has
// to be loaded by the time this returns.
void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

class PagingTest : public TAppTest {
 protected:
  // The endpoints are redirected before a test builds its screen, so the first request already
  // goes to the scripted service.
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FService.Endpoints());
  }

  // The prefix is matched against method and target, as in "GET ", but the strings returned hold
  // the target alone, in the order the requests arrived.
  std::vector<std::string> Targets(const std::string& prefix) {
    std::vector<std::string> out;
    for (const TRecordedRequest& r : FService.Requests(prefix)) out.push_back(r.Target);
    return out;
  }

  TFakeService FService;
};

TEST_F(PagingTest, LaterPagesChangeOnlyTheOffsetAndADeletionFallsBackToTheLastPageLeft) {
  // Scripted replies match by prefix: ending this one in the offset gives each page its own
  // answer, while "DELETE /v3/customers/" below answers for whichever id follows.
  const std::string list = "GET /v3/customers/?email=&limit=100&offset=";
  FService.Reply(list + "0", CustomerPage(0, 100, 201, true));
  FService.Reply(list + "100", CustomerPage(100, 100, 201, true));
  FService.Reply(list + "200", CustomerPage(200, 1, 201, false));
  FService.Reply("DELETE /v3/customers/", R"({"deleted":true,"id":"cus_100200"})");
  TfrmClientes screen;
  screen.SetAmbiente(TAmbiente::Producao);
  screen.SetAPIKey(QStringLiteral("key"));
  // Showing the screen loads the first page by itself, so environment and key are set before it.
  ShowScreen(&screen);
  TPagingBar* paging = Paging(&screen);
  auto* grid = Control<TDataGrid>(&screen, "dbg");
  auto status = [&] {
    return Std(screen.findChild<TStatusBar*>(QStringLiteral("StatusBar"))->PanelText());
  };

  EXPECT_EQ(Std(paging->Text()), "Registros 1–100 de 201");
  EXPECT_EQ(status(), "[100] Registro(s) retornado da consulta");
  EXPECT_FALSE(paging->btnAnterior->isEnabled());
  Press(paging->btnProxima);
  EXPECT_EQ(Std(paging->Text()), "Registros 101–200 de 201");
  // Row 0 is counted within the page, not within the list: offset 100 gives 100000 + 100.
  EXPECT_EQ(Std(grid->Table().Text(0, QStringLiteral("Id"))), "cus_100100");
  Press(paging->btnProxima);
  EXPECT_EQ(Std(paging->Text()), "Registros 201–201 de 201");
  EXPECT_EQ(status(), "[1] Registro(s) retornado da consulta");
  EXPECT_FALSE(paging->btnProxima->isEnabled());

  // The page's only customer goes: that page is gone, the one before shows.
  FService.Reply(list + "200", CustomerPage(200, 0, 200, false));
  // A second reply for the same prefix replaces the first. After the deletion the reload at offset
  // 200 comes back empty, and the screen has to ask again at offset 100.
  FService.Reply(list + "100", CustomerPage(100, 100, 200, false));
  // The scripted answer has to be in place before the click, because the deletion runs to its end
  // inside ClickCell.
  FSeam.Answers = {true};
  grid->ClickCell(0, QStringLiteral("Delete"));
  EXPECT_EQ(Std(paging->Text()), "Registros 101–200 de 200");
  Press(paging->btnAnterior);
  // The reply for offset 0 was not scripted anew, so its total is still 201. The bar shows the
  // total of the latest reply and keeps none from earlier pages.
  EXPECT_EQ(Std(paging->Text()), "Registros 1–100 de 201");

  // Another filter starts from the first page.
  Control<QLineEdit>(&screen, "edtvalue")->setText(QStringLiteral("a@b.c"));
  FService.Reply("GET /v3/customers/?email=a%40b.c", CustomerPage(0, 1, 1, false));
  // The new address is already typed but not searched for, so this request must still carry the
  // empty email of the last search.
  Press(paging->btnProxima);  // to page 2 of the old filter first
  Press(Control<QPushButton>(&screen, "btnPesquisar"));
  EXPECT_EQ(Std(paging->Text()), "Registros 1–1 de 1");

  // The whole sequence is compared, so an extra or repeated request fails too: three pages
  // forward, the reload after the deletion, the fallback to 100, back to 0, on to 100, then the
  // new filter from 0.
  EXPECT_EQ(Targets("GET "), (std::vector<std::string>{
                                 "/v3/customers/?email=&limit=100&offset=0",
                                 "/v3/customers/?email=&limit=100&offset=100",
                                 "/v3/customers/?email=&limit=100&offset=200",
                                 "/v3/customers/?email=&limit=100&offset=200",
                                 "/v3/customers/?email=&limit=100&offset=100",
                                 "/v3/customers/?email=&limit=100&offset=0",
                                 "/v3/customers/?email=&limit=100&offset=100",
                                 "/v3/customers/?email=a%40b.c&limit=100&offset=0",
                             }));
  EXPECT_EQ(Targets("DELETE "), std::vector<std::string>{"/v3/customers/cus_100200"});
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(PagingTest, AChargeListKeepsItsFilterAndMovesOnlyTheOffset) {
  // The status parameter follows the offset in the target, so the replies below append it after
  // the page's offset.
  const std::string list = "GET /api/v3/payments/?billingType=BOLETO&limit=100&offset=";
  auto charges = [](int first, int count, int total, bool hasMore) {
    nlohmann::json page = {
        {"hasMore", hasMore}, {"totalCount", total}, {"data", nlohmann::json::array()}};
    for (int i = first; i < first + count; ++i)
      page["data"].push_back({{"object", "payment"},
                              {"id", "pay_" + std::to_string(i)},
                              {"billingType", "BOLETO"},
                              {"status", "PENDING"}});
    return page.dump();
  };
  FService.Reply(list + "0&status=PENDING", charges(0, 100, 150, true));
  FService.Reply(list + "100&status=PENDING", charges(100, 50, 150, false));
  TfrmCobrancasBoleto screen;
  screen.SetAmbiente(TAmbiente::Sandbox);
  screen.SetAPIKey(QStringLiteral("key"));
  // Unlike the customer list, this screen sends nothing when shown; the first of the two requests
  // checked below comes from btnPesquisar.
  ShowScreen(&screen);
  // The combo box supplies the name of the query parameter and the edit field its value, giving
  // status=PENDING.
  Control<QComboBox>(&screen, "cmbParameter")->setCurrentText(QStringLiteral("status"));
  Control<QLineEdit>(&screen, "edtvalue")->setText(QStringLiteral("PENDING"));
  Press(Control<QPushButton>(&screen, "btnPesquisar"));
  TPagingBar* paging = Paging(&screen);
  EXPECT_EQ(Std(paging->Text()), "Registros 1–100 de 150");
  Press(paging->btnProxima);
  EXPECT_EQ(Std(paging->Text()), "Registros 101–150 de 150");
  auto* grid = Control<TDataGrid>(&screen, "dbgMaster");
  // The second page replaces the first: 50 rows, not 150, with the selection back on the first
  // row.
  EXPECT_EQ(grid->Table().RowCount(), 50);
  EXPECT_EQ(grid->CurrentRow(), 0);
  EXPECT_EQ(Targets("GET "),
            (std::vector<std::string>{
                "/api/v3/payments/?billingType=BOLETO&limit=100&offset=0&status=PENDING",
                "/api/v3/payments/?billingType=BOLETO&limit=100&offset=100&status=PENDING",
            }));

  // A failed page leaves no count standing and says so where the count was.
  FService.Reply(list + "0&status=PENDING",
                 R"({"errors":[{"code":"invalid_filter","description":"Filtro inválido."}]})");
  // Going back asks for offset 0 again instead of showing remembered rows, which is how the error
  // reply gets to the screen.
  Press(paging->btnAnterior);
  EXPECT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(grid->Table().RowCount(), 0);
  EXPECT_EQ(Std(paging->Text()), "A consulta falhou: nenhum registro exibido");
  EXPECT_FALSE(paging->btnProxima->isEnabled());
}

TEST(PageRangeText, SaysWhatIsShownOfHowMany) {
  EXPECT_EQ(Std(PageRangeText(0, 100, 347)), "Registros 1–100 de 347");
  // The arguments are offset, rows received and total. The text counts from 1, so offset 300 with
  // 47 rows reads 301 to 347.
  EXPECT_EQ(Std(PageRangeText(300, 47, 347)), "Registros 301–347 de 347");
  // An empty page needs its own wording, since offset + 1 to offset + count would read 1–0.
  EXPECT_EQ(Std(PageRangeText(0, 0, 0)), "Nenhum registro");
  // No total from the service (or one smaller than what came): no "de".
  EXPECT_EQ(Std(PageRangeText(100, 100, 0)), "Registros 101–200");
}

// The customer list through 250 customers of the sandbox.
using CustomerPagingSandboxTest = SubscriptionSandboxTest;

TEST_F(CustomerPagingSandboxTest, PagesThroughAndLoadsAll250Customers) {
  // The customers are posted straight to the sandbox, without a screen. All share one cpfCnpj,
  // which the sandbox must accept, and the first refusal ends the test.
  for (int i = 0; i < 250; ++i) {
    const std::string body =
        nlohmann::json{{"name", "Cliente " + std::to_string(i)}, {"cpfCnpj", "52998224725"}}.dump();
    ASSERT_EQ(Sandbox::Testing::Send(FSandbox.Service(), "POST", "/api/v3/customers", body,
                                     Std(TLocalSandbox::Key()))
                  .Status,
              200);
  }
  auto screen = Open<TfrmClientes>();
  TPagingBar* paging = Paging(screen.get());
  auto* grid = Control<TDataGrid>(screen.get(), "dbg");
  // The set exposes a customer shown twice, while the vector keeps the order of the rows for the
  // comparison with the full load.
  std::set<QString> seen;
  std::vector<QString> paged;
  auto collect = [&] {
    for (int r = 0; r < grid->Table().RowCount(); ++r) {
      seen.insert(grid->Table().Text(r, QStringLiteral("Id")));
      paged.push_back(grid->Table().Text(r, QStringLiteral("Id")));
    }
  };

  const char* const expected[] = {"Registros 1–100 de 250", "Registros 101–200 de 250",
                                  "Registros 201–250 de 250"};
  // Opening the screen has already loaded page 0, so the button is pressed just for the other two.
  for (int page = 0; page < 3; ++page) {
    if (page > 0) Press(paging->btnProxima);
    EXPECT_EQ(Std(paging->Text()), expected[page]);
    EXPECT_EQ(grid->Table().RowCount(), page < 2 ? 100 : 50);
    EXPECT_EQ(paging->btnProxima->isEnabled(), page < 2);
    collect();
  }
  // The pages hold 100 + 100 + 50 rows, so 250 distinct ids mean that no page overlaps another and
  // no customer is skipped.
  EXPECT_EQ(seen.size(), 250u);

  Press(paging->btnCarregarTodos);
  EXPECT_EQ(grid->Table().RowCount(), 250);
  EXPECT_EQ(Std(paging->Text()), "Registros 1–250 de 250");
  // Pages fetched at once, rows in the list's order.
  std::vector<QString> all;
  for (int r = 0; r < grid->Table().RowCount(); ++r)
    all.push_back(grid->Table().Text(r, QStringLiteral("Id")));
  // Comparing with the ids gathered page by page catches blocks of rows joined in the order their
  // replies arrived.
  EXPECT_EQ(all, paged);
  EXPECT_TRUE(FSeam.Errors.empty());
}

}  // namespace
}  // namespace QD::Test
