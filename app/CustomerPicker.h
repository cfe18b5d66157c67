// The customer picker of the card windows: the group "Dados do Cliente" with
// the drop-down of the account's customers (cmbCliente), the chosen one's
// name (lblCliente) and "Adicionar Novo Cliente" (btnAddCustomer).
#pragma once

#include <QGroupBox>
#include <QString>
#include <functional>

#include "CardFields.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace QD {

class TScreenForm;

// Selects the entry whose text is `id`, adding it when the list lacks it;
// with an empty `id`, the last entry (nothing with no entries).
void SelectEntryOrLast(QComboBox* list, const QString& id);

class TCustomerPicker : public QGroupBox {
 public:
  // Requests go through `screen`'s component; `chosen` receives each
  // customer read for the selection (an empty record without one).
  TCustomerPicker(TScreenForm* screen, QWidget* parent, TFormArrangement arrangement,
                  std::function<void(const TCustomer&)> chosen);

  // Lists the account's customers' identifiers and selects `selectId` (the
  // last entry when empty), then reads the chosen one (Select).
  void Load(const QString& selectId = {});
  // Reads the customer the drop-down names and shows its name. Without one
  // nobody is asked for: the name and the holder are emptied.
  void Select();
  // Registers a new customer in the customer form, shown modally, then
  // lists again with the new one chosen.
  void AddCustomer();

  QComboBox* cmbCliente;
  QLabel* lblCliente;
  QPushButton* btnAddCustomer;

 private:
  TScreenForm* FScreen;
  std::function<void(const TCustomer&)> FChosen;
};

}  // namespace QD
