/*
 * Lists customers in a grid, page by page, and lets the operator filter them, register a new one,
 * delete one or open its notification settings. The constructor builds the widgets and hands
 * FPages two callbacks: one fetches a page for a filter, the other appends the customers to the
 * grid. Showing the form, the search button and a finished deletion all go through
 * btnPesquisarClick, which turns the filter controls into a filter text for FPages. Clicks in the
 * grid are resolved to the customer record stored behind the row, not to cell text.
 */
#include "uFrmClientes.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CobrancasActions.h"
#include "DataGrid.h"
#include "GridRows.h"
#include "uFrmClientesCreate.h"
#include "uFrmClientesNotification.h"

namespace QD {

namespace {

const QString kCaption = QStringLiteral("Clientes - Asaas V3 - Varden Sistemas");

// dbgCellClick compares the names "Notification" and "Delete" with the clicked field, so renaming
// a column here disables its action there. The closing 1 and 0 of those two rows are picture
// positions in the list given to SetImages: 0 delete, 1 notification.
const TColumnDef kColumns[] = {
    {"Id", TColumnKind::Text, 20, 20},
    {"DateCreated", TColumnKind::Text, 20, 20},
    {"Name", TColumnKind::Text, 40, 40},
    {"CpfCnpj", TColumnKind::Text, 20, 20},
    {"PersonType", TColumnKind::Text, 18, 18},
    {"Email", TColumnKind::Text, 40, 40},
    {"Notification", TColumnKind::Action, 20, 8, true, 1},
    {"Delete", TColumnKind::Action, 8, 8, true, 0},
};

}  // namespace

TfrmClientes::TfrmClientes(QWidget* owner) : TScreenForm(owner, kCaption) {
  setObjectName(QStringLiteral("frmClientes"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(1157, 574);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  const TListTop top =
      AddListTop(this, root, QStringLiteral("Criar Novo Cliente"), 150,
                 {QStringLiteral("name"), QStringLiteral("email"), QStringLiteral("cpfCnpj"),
                  QStringLiteral("groupName"), QStringLiteral("externalReference")});
  btnNovo = top.btnNovo;
  grpFilter = top.grpFilter;
  cmbParameter = top.cmbParameter;
  edtvalue = top.edtvalue;
  btnPesquisar = top.btnPesquisar;

  auto* pnl2 = new QWidget(this);
  pnl2->setObjectName(QStringLiteral("pnl2"));
  auto* middle = new QVBoxLayout(pnl2);
  middle->setContentsMargins(0, 0, 0, 0);
  dbg = new TDataGrid(kColumns, pnl2);
  dbg->setObjectName(QStringLiteral("dbg"));
  dbg->SetImages({Picture(QStringLiteral("icon-delete.png")),
                  Picture(QStringLiteral("icon-notification.png"))});
  middle->addWidget(dbg);
  root->addWidget(pnl2, 1);

  StatusBar = new TStatusBar(this);
  PagingBar = new TPagingBar(StatusBar, StatusBar);
  StatusBar->addPermanentWidget(PagingBar, 1);
  root->addWidget(StatusBar);
  FPages = std::make_unique<TPagedList<TCustomer>>(
      PagingBar, &dbg->Table(), QStringLiteral("clientes"),
      [this](const std::string& filter) { return Asaas.GetPageCustomers(filter); },
      [this](const std::vector<TCustomer>& customers) {
        TTableModel& table = dbg->Table();
        for (const TCustomer& c : customers) AppendFieldRow(table, c);
        StatusBar->SetRecordCount(static_cast<qsizetype>(customers.size()));
        // Selects the last row: with 3 rows in the table that is index 2, with an empty table the
        // index is -1.
        dbg->SetCurrentRow(table.RowCount() - 1);
      });

  setTabOrder(btnPesquisar, cmbParameter);
  setTabOrder(cmbParameter, edtvalue);
  setTabOrder(edtvalue, btnNovo);
  setTabOrder(btnNovo, dbg);

  new TCustomerRestore(this, dbg, btnPesquisar);  // owned by the screen
  Connect(btnPesquisar, &QPushButton::clicked, this, [this] { btnPesquisarClick(); });
  Connect(btnNovo, &QPushButton::clicked, this, [this] { btnNovoClick(); });
  QObject::connect(dbg, &TDataGrid::CellClicked, this, [this](int row, const QString& field) {
    Guard(this, [&] { dbgCellClick(row, field); });
  });
}

void TfrmClientes::FormShow() {
  ApplyWindowTitle();
  btnPesquisarClick();
}

void TfrmClientes::btnPesquisarClick() {
  // The page the list is on, or the first one for another filter.
  FPages->Search(ListFilterText(cmbParameter->currentText(), edtvalue->text()));
}

void TfrmClientes::dbgCellClick(int row, const QString& field) {
  // The customer behind the row, whatever its cells show; an empty grid has
  // none to act on.
  const TCustomer* customer = dbg->Table().Record<TCustomer>(row);
  if (!customer) return;
  if (field == QLatin1String("Delete")) {
    const TCustomer target = *customer;  // the search below replaces the rows
    if (ConfirmDeletion(this, QStringLiteral("Tem certeza que deseja remover este cliente? \r"),
                        ToQ(target.Name))) {
      Busy([&] { Asaas.DeleteCustomer(target.Id); });
      btnPesquisarClick();
    }
  }
  // A click carries one field, so this test fails after a deletion; customer, which pointed into
  // the rows replaced by the search, is not read again.
  if (field == QLatin1String("Notification")) {
    // The pointer owns the new screen until SetIdClient returns, so a throw destroys it; release
    // then hands it to OpenScreen. The order matters, as the screen's FormShow reads the customer
    // fetched here.
    std::unique_ptr<TfrmClientesNotification> screen(NewScreenFrom<TfrmClientesNotification>(this));
    // A customer that cannot be fetched leaves no window behind.
    screen->SetIdClient(ToQ(customer->Id));
    OpenScreen(screen.release());
  }
}

void TfrmClientes::btnNovoClick() { OpenScreen(NewScreenFrom<TfrmClientesCreate>(this)); }

}  // namespace QD
