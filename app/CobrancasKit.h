// What the three charge screens (boleto, card, PIX) have in common: the
// screen itself (TChargeScreen: its tabs, search, lookup and wiring), the list
// tab with its grid and search, the lookup tab with its result labels and the
// status colours, the customer found by CPF, and a few widgets.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "DataGrid.h"
#include "PagingBar.h"
#include "QDAsaas.h"
#include "ScreenKit.h"

class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace QD {

// Status label colours of the lookup tab.
inline const QColor kStatusPaidColour(0, 128, 0);     // clGreen
inline const QColor kStatusPendingColour(0, 0, 255);  // clBlue
// Colours of the states after the charge.
inline const QColor kStatusCashColour(0, 128, 0);          // received in cash
inline const QColor kStatusRefundedColour(128, 128, 128);  // refunded
inline const QColor kStatusOverdueColour(255, 0, 0);       // overdue
inline const QColor kStatusAuthorizedColour(0, 0, 255);    // card authorised, not captured
// The colour of those states; nothing for any other.
std::optional<QColor> StatusColour(const TEnumValue<TStatusPayment>& status);
// Background of the boxes that show results (clInfoBk).
inline const QColor kInfoBackground(255, 255, 225);

// Columns of the charge grids; only the boleto list ends in a Delete column.
std::span<const TColumnDef> ChargeColumns(bool withDelete);

// "billingType=" + type + "&limit=100&offset=0&" + parameter + "=" + value,
// the value percent-encoded so that what the operator types stays one value.
QString ChargeFilterText(TBillingType type, const QString& parameter, const QString& value);

// One grid row per charge, in the grid's column form.
void AppendChargeRow(TTableModel& table, const TPayment& payment);
// The row showing the charge with this Id rewritten from `payment`; false
// when no row shows it.
bool ReplaceChargeRow(TTableModel& table, const TPayment& payment);

// Paints the widget's text background in kInfoBackground.
void SetInfoBackground(QWidget* widget);

// A fixed-size picture that holds a full copy of its image and shows it
// centred, scaled down proportionally when larger (never enlarged).
class TPictureBox : public QWidget {
 public:
  TPictureBox(QSize size, QWidget* parent = nullptr);
  void SetPicture(const QImage& image);
  // The copy held, at its own size.
  const QImage& PictureImage() const { return FImage; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage FImage;
};

// The "Consulta em Lista" tab.
struct TChargeListTab {
  QWidget* Tab = nullptr;
  QComboBox* cmbParameter = nullptr;
  QLineEdit* edtvalue = nullptr;
  QPushButton* btnPesquisar = nullptr;
  TDataGrid* dbgMaster = nullptr;
  TPagingBar* PagingBar = nullptr;              // under the grid
  std::shared_ptr<TPagedList<TPayment>> Pages;  // made by the first search
};
TChargeListTab BuildChargeListTab(QTabWidget* pages, bool withDelete);

// The list search: empties the grid, lists the page of charges of `type`
// that match the filter (see TPagedList), appends them in the order returned
// and makes the first row current. An error leaves the grid empty.
void SearchCharges(TQDAsaas& asaas, TChargeListTab& tab, TBillingType type);

// The "Consulta Individual" tab. The sixth result label differs per screen
// (lblUnNossoNumero or lblUnTransactionPix); `Results` is where each screen
// adds its own boxes below the status.
struct TChargeLookupTab {
  QWidget* Tab = nullptr;
  QLineEdit* edtId = nullptr;
  QPushButton* btnPesquisaCobranca = nullptr;
  QLabel* lblUnDateCreated = nullptr;
  QLabel* lblUnDatePayment = nullptr;
  QLabel* lblUnValue = nullptr;
  QLabel* lblUnNetValue = nullptr;
  QLabel* lblUnExternalReference = nullptr;
  QLabel* lblUnSixth = nullptr;
  QLabel* lblUnDescription = nullptr;
  QLabel* lblUnStatus = nullptr;
  QGridLayout* Results = nullptr;
  // The charge the tab shows (ShowChargeDetails), for the actions on it.
  std::shared_ptr<TPayment> Shown = std::make_shared<TPayment>();
};
TChargeLookupTab BuildChargeLookupTab(QTabWidget* pages, const char* sixthName,
                                      const QString& sixthCaption);

// The result labels: dates, amounts, reference, the sixth label's text and
// the description.
void ShowChargeDetails(TChargeLookupTab& tab, const TPayment& payment,
                       const std::string& sixthText);

// Writes the status's identifier into `label`; the text turns kStatusPaidColour
// for `paid`, kStatusPendingColour for PENDING, and the colour of the states
// after the charge (StatusColour) for those; it keeps its colour otherwise.
// True when the charge is pending.
bool ShowChargeStatus(QLabel* label, const TEnumValue<TStatusPayment>& status, TStatusPayment paid);

// A caption above an edit box named `name`, both children of `parent`, put at
// (row, column) of `grid`.
QLineEdit* AddLabelledEdit(QWidget* parent, QGridLayout* grid, int row, int column,
                           const QString& caption, const char* name, const QString& text = {},
                           int columnSpan = 1);

// The customer with this CPF; when the service knows none, one registered now
// with the name, CPF and e-mail given.
TCustomer CustomerByCpf(TQDAsaas& asaas, const QString& name, const QString& cpf,
                        const QString& email);

// The customer and charge boxes of the boleto and PIX generate tabs.
struct TCpfChargeForm {
  QLineEdit* edtNome = nullptr;
  QLineEdit* edtCPF = nullptr;
  QLineEdit* edtEmail = nullptr;
  QLineEdit* edtDescricao = nullptr;
  QLineEdit* edtValor = nullptr;
  QDateEdit* datVencimento = nullptr;
  QLineEdit* edtExternalReference = nullptr;
};
// Adds the group "Informações do Cliente" and the row of charge boxes to
// `layout`, with their defaults.
TCpfChargeForm AddCpfChargeForm(QWidget* tab, QVBoxLayout* layout, const QString& cpf,
                                const QString& email, const QString& description);
// Due date of today (and now) and a new external reference with `prefix`.
void PrefillChargeForm(const TCpfChargeForm& form, const QString& prefix);
// Reads the value (refused before anything is sent), finds or registers the
// customer by CPF, then creates the charge. A customer registered here stays
// registered when the charge is refused.
TPayment CreateCpfCharge(TQDAsaas& asaas, const TCpfChargeForm& form, TBillingType type);

// Base of the boleto, card and PIX screens: the tabs "Gerar" (tabGerar, the
// screen fills it), "Consulta em Lista" and "Consulta Individual" inside
// pgcMaster, the search of the charges of the screen's billing type, the
// lookup of one charge and the actions on charges.
class TChargeScreen : public TScreenForm {
 public:
  // Lists the screen's charges that match the filter (SearchCharges).
  void btnPesquisarClick();
  // Reads the charge edtId names and shows it: the result labels, the
  // status (coloured, `paid` in green) and then the screen's own boxes.
  void btnPesquisaCobrancaClick();

 protected:
  struct TSetup {
    QString Caption;
    const char* Name;  // the window's object name
    QSize Size;
    TBillingType Type;  // of the charges it makes and lists
    TStatusPayment Paid;
    std::string TPayment::*Sixth;  // what the sixth result label shows
  };
  explicit TChargeScreen(QWidget* owner, const TSetup& setup);

  // Adds the list and lookup tabs after "Gerar"; the list ends in a Delete
  // column when `withDelete`; the lookup's sixth label is named `sixthName`.
  void AddListAndLookupTabs(bool withDelete, const char* sixthName, const QString& sixthCaption);
  // Connects the searches and adds the actions on charges; called once the
  // screen has added its own boxes to the lookup tab.
  void WireChargeTabs();

  // Empties the list, sets the title, Prefill()s and opens on "Gerar".
  void FormShow() override;
  // The screen's own values of its generate tab on each showing.
  virtual void Prefill() = 0;
  // The screen's own boxes of the lookup tab for `payment`; `pending` as
  // ShowChargeStatus tells.
  virtual void ShowLookup(const TPayment& payment, bool pending) = 0;

  QTabWidget* pgcMaster;
  QWidget* tabGerar;
  QVBoxLayout* Gerar;  // tabGerar's layout
  TChargeListTab FList;
  TChargeLookupTab FLookup;

 private:
  TSetup FSetup;
};

// A date picker with a calendar, named `name`.
QDateEdit* NewDatePicker(QWidget* parent, const char* name);

// The explanatory group at the top of a generate tab: a titled box with a
// word-wrapped text.
QGroupBox* ExplanationGroup(QWidget* parent, const QString& title, const QString& text);

}  // namespace QD
