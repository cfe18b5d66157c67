/*
 * Offers the actions that a charge's state permits, from a right click on a grid row or a button
 * on the lookup tab, and the restoring of a removed customer. Both charge routes end in MenuFor,
 * which disables what ChargeActionAllowed refuses, and a picked item goes to Run. Run reads the
 * charge again and repeats the check, asks through a form or a confirmation where the action has
 * one, and makes the request through Busy. After a change, Refresh reports the answer and updates
 * the grid row and the lookup tab. TCustomerRestore offers its single action on a customers' grid
 * in a similar way.
 */
#include "CobrancasActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "uFrmParcelamento.h"

namespace QD {

namespace {

bool Is(const TPayment& p, TStatusPayment status) { return p.Status == status; }
bool AwaitingPayment(const TPayment& p) {
  return Is(p, TStatusPayment::PENDING) || Is(p, TStatusPayment::OVERDUE);
}

// Money as the operator types it (no currency sign, the locale's decimals).
QString MoneyInput(double value) { return QLocale().toString(value, 'f', 2); }

// The menu holds just these actions, in this order; an action left out here gets no item, whatever
// ChargeActionAllowed says.
constexpr TChargeAction kMenuOrder[] = {
    TChargeAction::ReceiveInCash, TChargeAction::UndoCash, TChargeAction::Refund,
    TChargeAction::Edit,          TChargeAction::Capture,  TChargeAction::Restore,
    TChargeAction::OpenInvoice,   TChargeAction::CopyLine, TChargeAction::CopyPix,
    TChargeAction::ViewInstallment,
};

}  // namespace

QString ChargeActionText(TChargeAction action) {
  switch (action) {
    case TChargeAction::ReceiveInCash:
      return QStringLiteral("Receber em dinheiro…");
    case TChargeAction::UndoCash:
      return QStringLiteral("Desfazer recebimento em dinheiro");
    case TChargeAction::Refund:
      return QStringLiteral("Estornar…");
    case TChargeAction::Edit:
      return QStringLiteral("Editar cobrança…");
    case TChargeAction::Capture:
      return QStringLiteral("Capturar pré-autorização");
    case TChargeAction::Restore:
      return QStringLiteral("Restaurar");
    case TChargeAction::OpenInvoice:
      return QStringLiteral("Abrir fatura");
    case TChargeAction::CopyLine:
      return QStringLiteral("Copiar linha digitável");
    case TChargeAction::CopyPix:
      return QStringLiteral("Copiar código PIX");
    case TChargeAction::ViewInstallment:
      return QStringLiteral("Ver parcelamento");
  }
  return {};
}

// The order of the tests matters: a charge without an id allows nothing, and a deleted one allows
// Restore alone, whatever its status. A pending PIX charge with no installment, for example,
// allows ReceiveInCash, Edit, OpenInvoice and CopyPix.
bool ChargeActionAllowed(TChargeAction action, const TPayment& p) {
  if (p.Id.empty()) return false;
  if (action == TChargeAction::Restore) return p.Deleted;
  if (p.Deleted) return false;
  // UNDEFINED counts as both kinds, so such a charge can give its boleto line and its PIX code
  // while it awaits payment.
  const bool boleto =
      p.BillingType == TBillingType::BOLETO || p.BillingType == TBillingType::UNDEFINED;
  const bool pix = p.BillingType == TBillingType::PIX || p.BillingType == TBillingType::UNDEFINED;
  switch (action) {
    case TChargeAction::ReceiveInCash:
    case TChargeAction::Edit:
      return AwaitingPayment(p);
    case TChargeAction::UndoCash:
      return Is(p, TStatusPayment::RECEIVED_IN_CASH);
    case TChargeAction::Refund:
      return Is(p, TStatusPayment::RECEIVED) || Is(p, TStatusPayment::CONFIRMED);
    case TChargeAction::Capture:
      // Matched by its text, and only while Known() is false: if AUTHORIZED were made a known
      // status, this test would turn false and have to change with it.
      return !p.Status.Known() && p.Status.Identifier() == "AUTHORIZED";
    case TChargeAction::OpenInvoice:
      return true;
    case TChargeAction::CopyLine:
      return boleto && AwaitingPayment(p);
    case TChargeAction::CopyPix:
      return pix && AwaitingPayment(p);
    case TChargeAction::ViewInstallment:
      return !p.Installment.empty();
    case TChargeAction::Restore:
      break;
  }
  return false;
}

// Of the two buttons only Confirmar sets FAccepted, and it does so before close(), so whoever
// waits for the window to close finds the answer in place. Cancelar just closes and leaves the
// flag alone.
TSmallForm::TSmallForm(QWidget* owner, const QString& title)
    : QWidget(owner, Qt::Dialog), FRows(new QGridLayout) {
  setWindowTitle(title);
  setWindowModality(Qt::ApplicationModal);
  auto* root = new QVBoxLayout(this);
  root->addLayout(FRows);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("Confirmar"), this);
  ok->setObjectName(QStringLiteral("btnConfirmar"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  cancel->setObjectName(QStringLiteral("btnCancelar"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, this, [this] {
    FAccepted = true;
    close();
  });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { close(); });
}

void TSmallForm::AddCaptioned(const QString& caption, QWidget* control) {
  auto* label = new QLabel(caption, this);
  label->setBuddy(control);
  // Read once for both widgets: after the label is added rowCount() counts its row too, and a
  // second call would put the control one row lower.
  const int row = FRows->rowCount();
  FRows->addWidget(label, row, 0);
  FRows->addWidget(control, row, 1);
}

// Creates the fields of one action and doesn't set the other pointers: Refund has no datData, and
// only ReceiveInCash has chkNotificar. Run must therefore read just the fields of the action it
// built the form for. An action outside these three gets a form with no rows.
TChargeActionForm::TChargeActionForm(QWidget* owner, TChargeAction action, const TPayment& p)
    : TSmallForm(owner, ChargeActionText(action) + QStringLiteral(" ") + ToQ(p.Id)) {
  setObjectName(QStringLiteral("frmAcaoCobranca"));
  TSmallForm* form = this;
  switch (action) {
    case TChargeAction::ReceiveInCash:
      datData = form->AddRow(QStringLiteral("Data do pagamento"), NewDatePicker(form, "datData"),
                             "datData");
      datData->setDate(QDate::currentDate());
      edtValor = form->AddRow(QStringLiteral("Valor recebido"),
                              new QLineEdit(MoneyInput(p.Value), form), "edtValor");
      chkNotificar =
          form->AddRow(QStringLiteral("Notificar o cliente"), new QCheckBox(form), "chkNotificar");
      break;
    case TChargeAction::Refund:
      edtValor = form->AddRow(QStringLiteral("Valor a estornar (vazio: o total)"),
                              new QLineEdit(form), "edtValor");
      edtDescricao = form->AddRow(QStringLiteral("Motivo"), new QLineEdit(form), "edtDescricao");
      break;
    case TChargeAction::Edit:
      // Starts from the charge's present values, since Run writes all three back whether or not
      // they were touched.
      edtValor = form->AddRow(QStringLiteral("Valor"), new QLineEdit(MoneyInput(p.Value), form),
                              "edtValor");
      datData =
          form->AddRow(QStringLiteral("Vencimento"), NewDatePicker(form, "datData"), "datData");
      datData->setDate(ToQDateTime(p.DueDate).date());
      edtDescricao = form->AddRow(QStringLiteral("Descrição"),
                                  new QLineEdit(ToQ(p.Description), form), "edtDescricao");
      break;
    default:
      break;
  }
}

// The screen owns this object as its QObject parent. FShown only points at the lookup tab's charge
// and is read at each click, so that charge has to live as long as the button can be used.
TChargeActions::TChargeActions(TScreenForm* screen, const TChargeListTab& list,
                               const TChargeLookupTab& lookup)
    : QObject(screen),
      FScreen(screen),
      FGrid(list.dbgMaster),
      FLookupId(lookup.edtId),
      FLookupSearch(lookup.btnPesquisaCobranca),
      FShown(lookup.Shown) {
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const int row = FGrid->indexAt(at).row();
    if (row < 0) return;
    FGrid->SetCurrentRow(row);
    std::unique_ptr<QMenu> menu;
    // The menu stays null if reading the charge throws inside RowMenu, so it is tested before
    // exec.
    Guard(FScreen, [&] { menu = RowMenu(row); });
    if (menu) menu->exec(FGrid->viewport()->mapToGlobal(at));
  });

  auto* button = new QPushButton(QStringLiteral("Ações"), lookup.Tab);
  button->setObjectName(QStringLiteral("btnAcoes"));
  // The button goes into the filter group's grid at row 1, column 2. Without that group, or a
  // QGridLayout in it, the button stays a child of the tab that no layout places.
  if (auto* group = lookup.Tab->findChild<QGroupBox*>(QStringLiteral("grpFilterUnico"))) {
    if (auto* grid = qobject_cast<QGridLayout*>(group->layout())) grid->addWidget(button, 1, 2);
  }
  QObject::connect(button, &QPushButton::clicked, this, [this, button] {
    const std::unique_ptr<QMenu> menu = LookupMenu();
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
  });
}

// A row without a record gives an empty charge, whose empty Id makes ChargeActionAllowed refuse
// every action; RowMenu then skips the request and opens a fully disabled menu.
TPayment TChargeActions::RowCharge(int row) const {
  const TPayment* p = FGrid->Table().Record<TPayment>(row);
  return p ? *p : TPayment();
}

std::unique_ptr<QMenu> TChargeActions::RowMenu(int row) {
  // The row may be older than the charge: it is read again.
  const TPayment seen = RowCharge(row);
  if (seen.Id.empty()) return MenuFor(seen);
  return MenuFor(Busy([&] { return FScreen->Asaas.GetPayment(seen.Id); }));
}

// Makes no request, so an item may be enabled on a stale charge; Run reads the charge again and
// catches that.
std::unique_ptr<QMenu> TChargeActions::LookupMenu() { return MenuFor(*FShown); }

std::unique_ptr<QMenu> TChargeActions::MenuFor(const TPayment& payment) {
  auto menu = std::make_unique<QMenu>(FScreen);
  menu->setObjectName(QStringLiteral("mnuAcoesCobranca"));
  for (TChargeAction action : kMenuOrder) {
    QAction* item = menu->addAction(ChargeActionText(action));
    item->setEnabled(ChargeActionAllowed(action, payment));
    QObject::connect(item, &QAction::triggered, this,
                     [this, action, payment] { Guard(FScreen, [&] { Run(action, payment); }); });
  }
  return menu;
}

// Each action that changes the charge ends in Refresh, and a refused form or confirmation returns
// before the changing request is sent. Values come from `p`, the fresh reading; of `seen` only the
// id is used.
void TChargeActions::Run(TChargeAction action, const TPayment& seen) {
  TQDAsaas& asaas = FScreen->Asaas;
  // The charge as it stands now: the row or tab may be older than it.
  const TPayment p = Busy([&] { return asaas.GetPayment(seen.Id); });
  if (!ChargeActionAllowed(action, p)) {
    Seam().ShowMessage(FScreen, QStringLiteral("A situação desta cobrança não permite esta ação.") +
                                    QStringLiteral("\r\rSituação: ") + EnumText(p.Status));
    // The row may still show the older state that let the item be picked, so it is brought up to
    // date before leaving.
    ReplaceChargeRow(FGrid->Table(), p);
    return;
  }
  const QString id = ToQ(p.Id);
  auto ask = [&](TChargeActionForm& form) {
    Seam().ShowModal(&form);
    return form.Accepted();
  };
  switch (action) {
    case TChargeAction::ReceiveInCash: {
      TChargeActionForm form(FScreen, action, p);
      if (!ask(form)) return;
      const double value = ReadMoney(form.edtValor->text());
      const TDate day = FromQDate(form.datData->date());
      if (!Seam().Confirm(FScreen, QStringLiteral("Confirma o recebimento em dinheiro desta "
                                                  "cobrança? \r") +
                                       id + QStringLiteral(" - ") + MoneyText(value)))
        return;
      const bool notify = form.chkNotificar->isChecked();
      Refresh(Busy([&] { return asaas.ReceiveInCash(p.Id, day, value, notify); }),
              QStringLiteral("Recebimento em dinheiro registrado com sucesso!"));
      return;
    }
    case TChargeAction::UndoCash:
      if (!Seam().Confirm(FScreen, QStringLiteral("Tem certeza que deseja desfazer o recebimento "
                                                  "em dinheiro desta cobrança? \r") +
                                       id))
        return;
      Refresh(Busy([&] { return asaas.UndoReceivedInCash(p.Id); }),
              QStringLiteral("Recebimento em dinheiro desfeito com sucesso!"));
      return;
    case TChargeAction::Refund: {
      TChargeActionForm form(FScreen, action, p);
      if (!ask(form)) return;
      const QString typed = form.edtValor->text().trimmed();
      // An empty box becomes 0, which the confirmation words as "valor total"; an amount such as
      // 10 is shown as money. The same value goes to RefundPayment.
      const double value = typed.isEmpty() ? 0 : ReadMoney(typed);
      const std::string reason = ToStd(form.edtDescricao->text());
      if (!Seam().Confirm(FScreen,
                          QStringLiteral("Tem certeza que deseja estornar esta "
                                         "cobrança? \r") +
                              id + QStringLiteral(" - ") +
                              (value == 0 ? QStringLiteral("valor total") : MoneyText(value))))
        return;
      Refresh(Busy([&] { return asaas.RefundPayment(p.Id, value, reason); }),
              QStringLiteral("Estorno realizado com sucesso!"));
      return;
    }
    case TChargeAction::Edit: {
      TChargeActionForm form(FScreen, action, p);
      if (!ask(form)) return;
      // Starts as a copy of the fresh charge, so whatever the form doesn't show goes back to the
      // service as it was read.
      TPayment changed = p;
      changed.Value = ReadMoney(form.edtValor->text());
      changed.DueDate = FromQDate(form.datData->date());
      changed.Description = ToStd(form.edtDescricao->text());
      if (!Seam().Confirm(FScreen, QStringLiteral("Confirma a alteração desta cobrança? \r") + id +
                                       QStringLiteral(" - ") + MoneyText(changed.Value) +
                                       QStringLiteral(" - ") + ShortDateText(changed.DueDate)))
        return;
      Busy([&] { asaas.UpdatePayment(changed); });
      // No answer is taken from UpdatePayment, so the message and the row show the typed values
      // with the status read beforehand; the lookup tab, if it holds this charge, searches again.
      Refresh(changed, QStringLiteral("Cobrança alterada com sucesso!"));
      return;
    }
    case TChargeAction::Capture:
      if (!Seam().Confirm(FScreen, QStringLiteral("Confirma a captura desta cobrança "
                                                  "pré-autorizada? \r") +
                                       id))
        return;
      Refresh(Busy([&] { return asaas.CapturePayment(p.Id); }),
              QStringLiteral("Cobrança capturada com sucesso!"));
      return;
    case TChargeAction::Restore:
      if (!Seam().Confirm(
              FScreen, QStringLiteral("Tem certeza que deseja restaurar esta cobrança? \r") + id))
        return;
      Refresh(Busy([&] { return asaas.RestorePayment(p.Id); }),
              QStringLiteral("Cobrança restaurada com sucesso!"));
      return;
    // This action and the three below only read or show something, so they ask for no confirmation
    // and skip Refresh.
    case TChargeAction::OpenInvoice:
      Seam().OpenUrl(ToQ(p.InvoiceUrl));
      return;
    case TChargeAction::CopyLine:
      // The request finishes before the clipboard is touched, so a failed one leaves the old
      // content there.
      QApplication::clipboard()->setText(
          ToQ(Busy([&] { return asaas.GetBoletoIdentificationField(p.Id); })));
      return;
    case TChargeAction::CopyPix:
      QApplication::clipboard()->setText(ToQ(Busy([&] { return asaas.GetPixPayload(p.Id); })));
      return;
    case TChargeAction::ViewInstallment: {
      auto* plan = NewScreenFrom<TfrmParcelamento>(FScreen);
      plan->SetIdInstallment(ToQ(p.Installment));
      OpenScreen(plan);
      return;
    }
  }
}

// The message comes first, then the grid row, then the lookup tab. The tab is searched again only
// when its id box holds this very charge: with another id typed there, the click would bring up a
// different one.
void TChargeActions::Refresh(const TPayment& answer, const QString& sentence) {
  Seam().ShowMessage(FScreen, sentence + QStringLiteral("\r\rSituação: ") +
                                  EnumText(answer.Status) + QStringLiteral("\rId: ") +
                                  ToQ(answer.Id));
  if (FGrid) ReplaceChargeRow(FGrid->Table(), answer);
  // The lookup tab showing this charge reads it again, colours and all.
  if (FLookupId && FLookupSearch && FLookupId->text() == ToQ(answer.Id)) FLookupSearch->click();
}

// Unlike the charge grid's handler, this one doesn't stop at row -1: the menu opens on empty space
// as well, and the id can be typed in the form.
TCustomerRestore::TCustomerRestore(TScreenForm* screen, TDataGrid* grid, QPushButton* search)
    : QObject(screen), FScreen(screen), FGrid(grid), FSearch(search) {
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const std::unique_ptr<QMenu> menu = Menu(FGrid->indexAt(at).row());
    menu->exec(FGrid->viewport()->mapToGlobal(at));
  });
}

// The row's id is taken when the menu is built and only prefills the form; Restore works with what
// the form holds once confirmed.
std::unique_ptr<QMenu> TCustomerRestore::Menu(int row) {
  auto menu = std::make_unique<QMenu>(FScreen);
  menu->setObjectName(QStringLiteral("mnuAcoesCliente"));
  const QString id = FGrid->Table().RowId(row);
  QAction* item = menu->addAction(QStringLiteral("Restaurar cliente removido…"));
  QObject::connect(item, &QAction::triggered, this,
                   [this, id] { Guard(FScreen, [&] { Restore(id); }); });
  return menu;
}

void TCustomerRestore::Restore(const QString& suggested) {
  TSmallForm form(FScreen, QStringLiteral("Restaurar cliente removido"));
  form.setObjectName(QStringLiteral("frmRestaurarCliente"));
  QLineEdit* edtId =
      form.AddRow(QStringLiteral("Id do cliente"), new QLineEdit(suggested, &form), "edtIdCliente");
  Seam().ShowModal(&form);
  if (!form.Accepted()) return;
  TQDAsaas& asaas = FScreen->Asaas;
  const std::string id = ToStd(edtId->text().trimmed());
  // Read first for two reasons: a customer that isn't removed ends here with a message, and the
  // confirmation can show the name, by which a mistyped id is noticed.
  const TCustomer customer = Busy([&] { return asaas.GetCustomer(id); });
  if (!customer.Deleted) {
    Seam().ShowMessage(
        FScreen, QStringLiteral("Este cliente não está removido.\r\rId: ") + ToQ(customer.Id));
    return;
  }
  if (!Seam().Confirm(FScreen, QStringLiteral("Tem certeza que deseja restaurar este cliente? \r") +
                                   ToQ(customer.Name)))
    return;
  const TCustomer back = Busy([&] { return asaas.RestoreCustomer(id); });
  ShowSuccess(FScreen, QStringLiteral("Cliente restaurado com sucesso!"), ToQ(back.Id));
  if (FSearch) FSearch->click();
}

}  // namespace QD
