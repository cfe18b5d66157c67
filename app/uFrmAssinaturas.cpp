/*
 * Builds the subscription list screen, with a search row on top, a grid of subscriptions above a
 * grid of charges, and a paging bar at the bottom. A search goes through FPages, which is given
 * one callback that fetches a page through Asaas and another that appends the records to the upper
 * grid. A click on a grid cell is turned back into the record behind its row, whose charges are
 * loaded first; a click in the Delete or Update column then goes on to the deletion question or
 * the update form. Creating and updating happen in forms of their own.
 */
#include "uFrmAssinaturas.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "DataGrid.h"
#include "GridRows.h"
#include "uFrmAssinaturasCreate.h"
#include "uFrmAssinaturasUpdate.h"

namespace QD {

namespace {

const QString kCaption = QStringLiteral("Assinaturas - Asaas V3 - Varden Sistemas");

// dbgCellClick compares the names "Delete" and "Update" with the clicked field, so renaming either
// column here disables its action. The 0 and 1 that end those two rows follow the order of the
// pictures given to SetImages: delete first, update second.
const TColumnDef kSubscriptionColumns[] = {
    {"Id", TColumnKind::Text, 20, 20},
    {"Description", TColumnKind::Text, 50, 35},
    {"Customer", TColumnKind::Text, 20, 20},
    {"DateCreated", TColumnKind::Text, 20, 15},
    {"BillingType", TColumnKind::Text, 20, 12},
    {"Cycle", TColumnKind::Text, 15, 15},
    {"Value", TColumnKind::Money, 0, 15},
    {"Status", TColumnKind::Text, 15, 10},
    {"NextDueDate", TColumnKind::Text, 20, 15},
    {"ExternalReference", TColumnKind::Text, 40, 17},
    {"Delete", TColumnKind::Action, 8, 8, true, 0},
    {"Update", TColumnKind::Action, 8, 8, true, 1},
};

const TColumnDef kPaymentColumns[] = {
    {"Id", TColumnKind::Text, 20, 25},
    {"DateCreated", TColumnKind::Text, 20, 15},
    {"Value", TColumnKind::Money, 0, 15},
    {"NetValue", TColumnKind::Money, 0, 15},
    {"BillingType", TColumnKind::Text, 20, 15},
    {"Status", TColumnKind::Text, 20, 15},
    {"DueDate", TColumnKind::Text, 20, 15},
    {"OriginalDueDate", TColumnKind::Text, 20, 15},
    {"ConfirmedDate", TColumnKind::Date, 0, 15},
    {"InvoiceNumber", TColumnKind::Text, 20, 15},
    {"ExternalReference", TColumnKind::Text, 40, 17},
    {"InvoiceUrl", TColumnKind::Text, 60, 40},
};

// A group box whose only content is `grid`.
QGroupBox* GridGroup(const char* name, const QString& title, TDataGrid* grid, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(QLatin1String(name));
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(4, 4, 4, 4);
  // The grids are created without a parent, so this is where one becomes owned: the group deletes
  // it together with itself.
  grid->setParent(group);
  layout->addWidget(grid);
  return group;
}

}  // namespace

TfrmAssinaturas::TfrmAssinaturas(QWidget* owner) : TScreenForm(owner, kCaption) {
  setObjectName(QStringLiteral("frmAssinaturas"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(1168, 632);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  const TListTop top = AddListTop(this, root, QStringLiteral("Criar Nova Assinatura"), 160,
                                  {QStringLiteral("customer"), QStringLiteral("billingType"),
                                   QStringLiteral("externalReference")});
  btnNovo = top.btnNovo;
  grpFilter = top.grpFilter;
  cmbParameter = top.cmbParameter;
  edtvalue = top.edtvalue;
  btnPesquisar = top.btnPesquisar;

  auto* pnl2 = new QWidget(this);
  pnl2->setObjectName(QStringLiteral("pnl2"));
  auto* middle = new QVBoxLayout(pnl2);
  middle->setContentsMargins(0, 0, 0, 0);
  spl1 = new QSplitter(Qt::Vertical, pnl2);
  spl1->setObjectName(QStringLiteral("spl1"));
  // Keeps the operator from dragging the splitter until one of the grids disappears.
  spl1->setChildrenCollapsible(false);
  dbg = new TDataGrid(kSubscriptionColumns);
  dbg->setObjectName(QStringLiteral("dbg"));
  dbg->SetImages(
      {Picture(QStringLiteral("icon-delete.png")), Picture(QStringLiteral("icon-update.png"))});
  dbgPayment = new TDataGrid(kPaymentColumns);
  dbgPayment->setObjectName(QStringLiteral("dbgPayment"));
  spl1->addWidget(GridGroup("grp1", QStringLiteral("Assinaturas"), dbg, spl1));
  spl1->addWidget(GridGroup("grp2", QStringLiteral("Cobranças da Assinatura"), dbgPayment, spl1));
  // Extra height goes to the charges when the window grows, because the subscription group has
  // stretch 0 and the charge group 1.
  spl1->setStretchFactor(0, 0);
  spl1->setStretchFactor(1, 1);
  // With the window at its initial height of 632 the charges get 632 - 73 - 256 = 303 pixels.
  // QSplitter treats the sizes as proportions when they don't add up to the room it has.
  spl1->setSizes({256, 632 - 73 - 256});
  middle->addWidget(spl1);
  root->addWidget(pnl2, 1);

  StatusBar = new TStatusBar(this);
  PagingBar = new TPagingBar(StatusBar, StatusBar);
  StatusBar->addPermanentWidget(PagingBar, 1);
  root->addWidget(StatusBar);
  // Created after the paging bar and the grid because it takes pointers to both, and its callbacks
  // use Asaas, dbg and StatusBar through `this`. The record count shown is the number of
  // subscriptions handed to the second callback.
  FPages = std::make_unique<TPagedList<TSubscription>>(
      PagingBar, &dbg->Table(), QStringLiteral("assinaturas"),
      [this](const std::string& filter) { return Asaas.GetPageSubscriptions(filter); },
      [this](const std::vector<TSubscription>& subscriptions) {
        TTableModel& table = dbg->Table();
        for (const TSubscription& s : subscriptions) AppendFieldRow(table, s);
        StatusBar->SetRecordCount(static_cast<qsizetype>(subscriptions.size()));
        dbg->SetCurrentRow(0);
      });

  // Each call places its second widget right after its first, so the pairs have to be made in the
  // order of the chain.
  setTabOrder(btnPesquisar, cmbParameter);
  setTabOrder(cmbParameter, edtvalue);
  setTabOrder(edtvalue, btnNovo);
  setTabOrder(btnNovo, dbg);
  setTabOrder(dbg, dbgPayment);

  Connect(btnPesquisar, &QPushButton::clicked, this, [this] { btnPesquisarClick(); });
  Connect(btnNovo, &QPushButton::clicked, this, [this] { btnNovoClick(); });
  // This signal carries a row and a column name, so the handler is wrapped in Guard by hand, where
  // the buttons go through Connect.
  QObject::connect(dbg, &TDataGrid::CellClicked, this, [this](int row, const QString& field) {
    Guard(this, [&] { dbgCellClick(row, field); });
  });
}

// The list fills itself on showing, with whatever the filter controls hold at that moment.
void TfrmAssinaturas::FormShow() {
  ApplyWindowTitle();
  btnPesquisarClick();
}

void TfrmAssinaturas::btnPesquisarClick() {
  // The charge grid keeps the charges of the subscription clicked last.
  FPages->Search(ListFilterText(cmbParameter->currentText(), edtvalue->text()));
}

// Works on the grid's current row, not on a row passed in, so dbgCellClick relies on the clicked
// row being the current one. The old charges are cleared before anything can return or throw, so a
// row without a record or a failed request leaves an empty grid instead of another subscription's
// charges.
void TfrmAssinaturas::ShowPayments() {
  TTableModel& table = dbgPayment->Table();
  table.Clear();
  const TSubscription* subscription = dbg->Table().Record<TSubscription>(dbg->CurrentRow());
  if (!subscription) return;
  // Copied so that the request doesn't depend on a pointer into the grid's rows.
  const std::string id = subscription->Id;
  const std::vector<TSubscriptionPayment> payments =
      Busy([&] { return Asaas.GetListSubscriptionsPayment(id); });
  for (const TSubscriptionPayment& p : payments) AppendFieldRow(table, p);
  dbgPayment->SetCurrentRow(0);
}

void TfrmAssinaturas::dbgCellClick(int row, const QString& field) {
  // The subscription behind the row, whatever its cells show; an empty grid
  // has none to act on.
  const TSubscription* shown = dbg->Table().Record<TSubscription>(row);
  if (!shown) return;
  const TSubscription target = *shown;  // a search replaces the rows
  // Whatever was clicked, the charges below belong to the row clicked, and
  // they are in place before any question or form.
  ShowPayments();
  if (field == QLatin1String("Delete")) {
    if (ConfirmDeletion(this, QStringLiteral("Tem certeza que deseja remover esta assinatura? \r"),
                        ToQ(target.Description))) {
      Busy([&] { Asaas.DeleteSubscription(target.Id); });
      // Searching again brings the list up to date after the deletion. If the deletion throws,
      // this is skipped and the rows stay as they were.
      btnPesquisarClick();
    }
  }
  if (field == QLatin1String("Update")) {
    std::unique_ptr<TfrmAssinaturasUpdate> form(NewScreenFrom<TfrmAssinaturasUpdate>(this));
    // A subscription that cannot be fetched leaves no window behind.
    form->SetIdSubscription(ToQ(target.Id));
    // Until here the unique_ptr owns the form and deletes it if the fetch throws; release() hands
    // it over once it holds a subscription.
    OpenScreen(form.release());
  }
}

void TfrmAssinaturas::btnNovoClick() { OpenScreen(NewScreenFrom<TfrmAssinaturasCreate>(this)); }

}  // namespace QD
