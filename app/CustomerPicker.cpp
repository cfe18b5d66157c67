#include "CustomerPicker.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "Busy.h"
#include "ScreenForm.h"
#include "ScreenWidgets.h"
#include "uFrmClientesCreate.h"

namespace QD {

void SelectEntryOrLast(QComboBox* list, const QString& id) {
  if (id.isEmpty()) {
    list->setCurrentIndex(list->count() - 1);
    return;
  }
  if (list->findText(id) < 0) list->addItem(id);
  list->setCurrentIndex(list->findText(id));
}

TCustomerPicker::TCustomerPicker(TScreenForm* screen, QWidget* parent, TFormArrangement arrangement,
                                 std::function<void(const TCustomer&)> chosen)
    : QGroupBox(QStringLiteral("Dados do Cliente"), parent),
      FScreen(screen),
      FChosen(std::move(chosen)) {
  const bool rows = arrangement == TFormArrangement::Rows;
  setObjectName(rows ? QStringLiteral("grpCliente") : QStringLiteral("grpCleinte"));
  cmbCliente = new QComboBox(this);
  cmbCliente->setObjectName(QStringLiteral("cmbCliente"));
  cmbCliente->setEditable(true);
  // A typed identifier is used as it stands, not added to the list.
  cmbCliente->setInsertPolicy(QComboBox::NoInsert);
  auto* caption = new QLabel(QStringLiteral("Cliente"), this);
  caption->setBuddy(cmbCliente);
  auto* cell = new QVBoxLayout;
  cell->addWidget(caption);
  cell->addWidget(cmbCliente);
  // A long customer name wraps instead of widening the window.
  lblCliente = new TWrapLabel(QStringLiteral("Nome do Cliente"), this);
  lblCliente->setObjectName(QStringLiteral("lblCliente"));
  QFont bold = lblCliente->font();
  bold.setBold(true);
  lblCliente->setFont(bold);
  btnAddCustomer = new QPushButton(QStringLiteral("Adicionar Novo Cliente"), this);
  btnAddCustomer->setObjectName(QStringLiteral("btnAddCustomer"));
  if (rows) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 2, 8, 6);
    cmbCliente->setMinimumWidth(200);
    cell->setSpacing(1);
    layout->addLayout(cell, 0, 0);
    layout->addWidget(lblCliente, 0, 1, Qt::AlignBottom);
    layout->addWidget(btnAddCustomer, 0, 2, Qt::AlignBottom);
    layout->setColumnStretch(1, 1);
  } else {
    auto* layout = new QVBoxLayout(this);
    caption->setObjectName(QStringLiteral("lbl1"));
    cell->setSpacing(2);
    layout->addLayout(cell);
    layout->addWidget(lblCliente);
    layout->addWidget(btnAddCustomer, 0, Qt::AlignLeft);
    layout->addStretch(1);
  }
}

void TCustomerPicker::Load(const QString& selectId) {
  cmbCliente->clear();
  const std::vector<TCustomer> customers =
      Busy([this] { return FScreen->Asaas.GetListCustomers(""); });
  for (const TCustomer& c : customers) cmbCliente->addItem(ToQ(c.Id));
  SelectEntryOrLast(cmbCliente, selectId);
  Select();
}

void TCustomerPicker::Select() {
  const std::string id = ToStd(cmbCliente->currentText());
  // Without a customer there is nobody to ask about: the holder stays empty.
  TCustomer c;
  if (!id.empty()) c = Busy([&] { return FScreen->Asaas.GetCustomer(id); });
  lblCliente->setText(ToQ(c.Name));
  if (FChosen) FChosen(c);
}

void TCustomerPicker::AddCustomer() {
  // Made for this one question and gone with it.
  const std::unique_ptr<TfrmClientesCreate> form(NewScreenFrom<TfrmClientesCreate>(FScreen));
  Seam().ShowModal(form.get());
  // The service lists the newest first: the one just added is selected by
  // its identifier, not by its place.
  Load(form->CreatedId());
}

}  // namespace QD
