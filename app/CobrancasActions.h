// What an operator does to a charge after issuing it, offered the same way on
// every charge screen: a context menu on the list grid's rows and an "Ações"
// button on the lookup tab. Each action that changes the charge asks first,
// shows the service's answer and rewrites the row (and the lookup tab) from
// it. Also the customer list's "Restaurar" for a removed customer.
#pragma once

#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "CobrancasKit.h"

class QCheckBox;
class QGridLayout;
class QPushButton;

namespace QD {

enum class TChargeAction {
  ReceiveInCash,  // "Receber em dinheiro…"
  UndoCash,       // "Desfazer recebimento em dinheiro"
  Refund,         // "Estornar…"
  Edit,           // "Editar cobrança…"
  Capture,        // "Capturar pré-autorização"
  Restore,        // "Restaurar"
  OpenInvoice,    // "Abrir fatura"
  CopyLine,       // "Copiar linha digitável"
  CopyPix,        // "Copiar código PIX"
  ViewInstallment,  // "Ver parcelamento": the plan the charge belongs to
};

// The menu text of each action.
QString ChargeActionText(TChargeAction action);
// Whether the charge's state allows the action.
bool ChargeActionAllowed(TChargeAction action, const TPayment& payment);

// A small modal window of captioned rows and "Confirmar" (btnConfirmar) /
// "Cancelar" (btnCancelar), shown through the seam.
class TSmallForm : public QWidget {
 public:
  TSmallForm(QWidget* owner, const QString& title);
  bool Accepted() const { return FAccepted; }
  // Adds `control`, named `name`, under a caption; returns it.
  template <class W>
  W* AddRow(const QString& caption, W* control, const char* name) {
    control->setObjectName(QLatin1String(name));
    AddCaptioned(caption, control);
    return control;
  }

 private:
  void AddCaptioned(const QString& caption, QWidget* control);
  QGridLayout* FRows;
  bool FAccepted = false;
};

// The few values an action asks for. Controls (by name): edtValor, datData,
// edtDescricao, chkNotificar; only the ones the action needs are present.
class TChargeActionForm : public TSmallForm {
 public:
  TChargeActionForm(QWidget* owner, TChargeAction action, const TPayment& payment);
  QLineEdit* edtValor = nullptr;
  QDateEdit* datData = nullptr;
  QLineEdit* edtDescricao = nullptr;
  QCheckBox* chkNotificar = nullptr;
};

class TChargeActions : public QObject {
 public:
  // Adds the context menu to the list tab's grid and the "Ações" button
  // (btnAcoes) to the lookup tab of `screen`; lives as long as the screen.
  TChargeActions(TScreenForm* screen, const TChargeListTab& list, const TChargeLookupTab& lookup);

  // A new menu for the list's row, or for the charge the lookup tab shows;
  // the caller owns it. Triggering an action runs it (guarded).
  std::unique_ptr<QMenu> RowMenu(int row);
  std::unique_ptr<QMenu> LookupMenu();

  // Runs one action on a charge as the menus do (errors reach the caller).
  void Run(TChargeAction action, const TPayment& payment);

 private:
  std::unique_ptr<QMenu> MenuFor(const TPayment& payment);
  // The charge a grid row shows, as far as the row tells it.
  TPayment RowCharge(int row) const;
  // Shows the answer and rewrites the row and the lookup tab from it.
  void Refresh(const TPayment& answer, const QString& sentence);

  TScreenForm* FScreen;
  QPointer<TDataGrid> FGrid;
  QPointer<QLineEdit> FLookupId;
  QPointer<QPushButton> FLookupSearch;
  std::shared_ptr<TPayment> FShown;
};

// The customer list's "Restaurar": a context menu on its grid that brings a
// removed customer back by Id (the row's, or one typed), then searches again.
class TCustomerRestore : public QObject {
 public:
  TCustomerRestore(TScreenForm* screen, TDataGrid* grid, QPushButton* search);
  std::unique_ptr<QMenu> Menu(int row);
  // Asks for the Id (prefilled with `id`), confirms and restores.
  void Restore(const QString& id);

 private:
  TScreenForm* FScreen;
  QPointer<TDataGrid> FGrid;
  QPointer<QPushButton> FSearch;
};

}  // namespace QD
