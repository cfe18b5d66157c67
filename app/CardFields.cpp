/*
 * Builds the card-and-holder entry widget and turns what is typed into it into card and holder
 * records. The constructor runs one of two builders, which fill the same members but lay the
 * controls out differently, so the other methods work on either arrangement. ShowHolder and
 * ResetYears fill controls, ReadCard and ReadHolder read them back, and the controls themselves
 * are the only state. The security code has its own check in ReadCardCode, which throws before a
 * card is returned.
 */
#include "CardFields.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <stdexcept>

#include "Conversions.h"

namespace QD {

// Both ends are included, so the list has kExpiryYearsAhead + 1 entries: in 2025 it runs from
// "2025" to "2040". The year is read once, so a change of year in mid-loop can't alter the range.
QStringList ExpiryYearItems() {
  const int first = QDate::currentDate().year();
  QStringList years;
  for (int y = first; y <= first + kExpiryYearsAhead; ++y) years << QString::number(y);
  return years;
}

QString CardCodeErrorText(const QString& text) {
  const QString how = QStringLiteral(
      "\rDigite os 3 ou 4 dígitos impressos no cartão, "
      "com os zeros à esquerda.");
  if (text.isEmpty()) return QStringLiteral("O campo CVV está vazio.") + how;
  return QStringLiteral("'%1' não é um CVV válido.").arg(text) + how;
}

std::string ReadCardCode(const QString& text) {
  // Only ASCII digits: other scripts' digits are not what the card prints.
  bool digits = text.size() == 3 || text.size() == 4;
  // The loop can only turn the flag off: "12a" fails at the letter, and "12" stays refused for its
  // length. The text is neither trimmed nor turned into a number, so "045 " is refused and "045"
  // keeps its zero.
  for (const QChar c : text) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  if (!digits) throw std::invalid_argument(CardCodeErrorText(text).toStdString());
  return text.toStdString();
}

namespace {

QLineEdit* NewEdit(QWidget* parent, const char* name, const QString& text = {}) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

// When `editable`, the text may be one that is not in `items`, and the index then says nothing
// about it; readers must use currentText.
QComboBox* NewCombo(QWidget* parent, const char* name, const QStringList& items, bool editable) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->setEditable(editable);
  combo->addItems(items);
  return combo;
}

// Padded to two digits, "01" to "12", so month m sits at index m - 1.
QStringList Months() {
  QStringList months;
  for (int m = 1; m <= 12; ++m) months << QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
  return months;
}

// A caption (named `labelName` when given) above `box`, with `spacing`
// between them.
QVBoxLayout* Cell(QWidget* parent, const QString& caption, QWidget* box, int spacing,
                  const char* labelName = nullptr) {
  auto* label = new QLabel(caption, parent);
  if (labelName) label->setObjectName(QLatin1String(labelName));
  label->setBuddy(box);
  // The layout is returned without a parent: the caller must add it to another layout, which then
  // owns it.
  auto* cell = new QVBoxLayout;
  cell->setSpacing(spacing);
  cell->addWidget(label);
  cell->addWidget(box);
  return cell;
}

QGroupBox* NewGroup(QWidget* parent, const char* name, const QString& title) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(QLatin1String(name));
  return group;
}

const QString kCardTitle = QStringLiteral("Cartão de Crédito");
const QString kHolderTitle = QStringLiteral("Informações do Titular do Cartão de Crédito");
const QString kNumberCaption = QStringLiteral("Número do cartão de crétido");
const QString kNumberHint = QStringLiteral("0000 0000 0000 0000");
const QString kHolderNameCaption = QStringLiteral("Nome completo do titular do cartão de crédito");
// An index into Months(), counted from zero: item 8 is "09".
constexpr int kSeptember = 8;

}  // namespace

// The builder must run first: the control pointers have no initial value, and the connection below
// needs the edtTitularCartao it creates. Each builder therefore has to set all of them.
TCardForm::TCardForm(QWidget* parent, TFormArrangement arrangement) : QWidget(parent) {
  if (arrangement == TFormArrangement::Rows)
    BuildRows();
  else
    BuildColumns();
  // The name goes as printed on the card: capitals only.
  QObject::connect(edtTitularCartao, &QLineEdit::textEdited, edtTitularCartao,
                   [edit = edtTitularCartao](const QString& text) {
                     // textEdited fires for the operator's edits only, so the setText below
                     // doesn't come back here. setText moves the cursor to the end, hence the
                     // saved position: an "x" typed after the first "A" of "ANA" leaves the cursor
                     // right behind the new "X".
                     const QString upper = text.toUpper();
                     if (upper == text) return;
                     const int at = edit->cursorPosition();
                     edit->setText(upper);
                     edit->setCursorPosition(at);
                   });
}

// One grid row holds the whole card and two rows hold the holder. Controls are created in reading
// order, which Qt takes as the default tab order.
void TCardForm::BuildRows() {
  auto* groups = new QVBoxLayout(this);
  groups->setContentsMargins(0, 0, 0, 0);
  groups->setSpacing(4);

  CardGroup = NewGroup(this, "grpCartao", kCardTitle);
  auto* card = new QGridLayout(CardGroup);
  card->setContentsMargins(8, 2, 8, 6);
  edtNumeroCartao = NewEdit(CardGroup, "edtNumeroCartao", QStringLiteral("4444 4444 4444 4444"));
  edtNumeroCartao->setToolTip(kNumberHint);
  card->addLayout(Cell(CardGroup, kNumberCaption, edtNumeroCartao, 1), 0, 0);
  edtTitularCartao = NewEdit(CardGroup, "edtTitularCartao", QStringLiteral("FULANO DA SILVA"));
  card->addLayout(
      Cell(CardGroup, QStringLiteral("Nome do titular do cartão (IGUAL IMPRESSO NO CARTÃO)"),
           edtTitularCartao, 1),
      0, 1);
  // Both combos are editable here, so a month or year outside the lists can be typed; in
  // BuildColumns the operator can only pick a listed one.
  cmbMes = NewCombo(CardGroup, "cmbMes", Months(), true);
  cmbMes->setCurrentIndex(kSeptember);
  card->addLayout(Cell(CardGroup, QStringLiteral("Validade (Mês)"), cmbMes, 1), 0, 2);
  cmbAno = NewCombo(CardGroup, "cmbAno", ExpiryYearItems(), true);
  card->addLayout(Cell(CardGroup, QStringLiteral("Validade (Ano)"), cmbAno, 1), 0, 3);
  // No sample CVV: the service refuses "0", and the operator must type one.
  edtCVV = NewEdit(CardGroup, "edtCVV");
  card->addLayout(Cell(CardGroup, QStringLiteral("CVV"), edtCVV, 1), 0, 4);
  edtCVV->setMaximumWidth(70);
  card->setColumnStretch(0, 3);
  card->setColumnStretch(1, 4);
  groups->addWidget(CardGroup);

  HolderGroup = NewGroup(this, "grpTitular", kHolderTitle);
  auto* holder = new QGridLayout(HolderGroup);
  holder->setContentsMargins(8, 2, 8, 6);
  edtInfoNomeTitular = NewEdit(HolderGroup, "edtInfoNomeTitular");
  holder->addLayout(Cell(HolderGroup, kHolderNameCaption, edtInfoNomeTitular, 1), 0, 0, 1, 2);
  edtInfoCPF = NewEdit(HolderGroup, "edtInfoCPF");
  holder->addLayout(Cell(HolderGroup, QStringLiteral("CPF"), edtInfoCPF, 1), 0, 2);
  edtInfoEmail = NewEdit(HolderGroup, "edtInfoEmail");
  holder->addLayout(Cell(HolderGroup, QStringLiteral("E-mail"), edtInfoEmail, 1), 1, 0);
  edtInfoCEP = NewEdit(HolderGroup, "edtInfoCEP", QStringLiteral("89012-500"));
  holder->addLayout(Cell(HolderGroup, QStringLiteral("CEP"), edtInfoCEP, 1), 1, 1);
  edtInfoNumero = NewEdit(HolderGroup, "edtInfoNumero", QStringLiteral("S/N"));
  holder->addLayout(Cell(HolderGroup, QStringLiteral("Número"), edtInfoNumero, 1), 1, 2);
  edtInfoTelefone = NewEdit(HolderGroup, "edtInfoTelefone", QStringLiteral("(47) 3333-4444"));
  holder->addLayout(Cell(HolderGroup, QStringLiteral("Telefone"), edtInfoTelefone, 1), 1, 3);
  holder->setColumnStretch(0, 3);
  holder->setColumnStretch(1, 2);
  holder->setColumnStretch(2, 2);
  holder->setColumnStretch(3, 2);
  groups->addWidget(HolderGroup);
}

// Unlike BuildRows, this names the widget itself, fixes its height and creates each group's boxes
// before their captioned cells; the default tab order still follows the order in which the boxes
// are created.
void TCardForm::BuildColumns() {
  setObjectName(QStringLiteral("pnlCartao"));
  setFixedHeight(232);
  auto* groups = new QHBoxLayout(this);
  groups->setContentsMargins(0, 0, 0, 0);

  CardGroup = NewGroup(this, "grpCartaoCredito", kCardTitle);
  CardGroup->setFixedWidth(526);
  auto* card = new QVBoxLayout(CardGroup);
  edtNumeroCartao = NewEdit(CardGroup, "edtNumeroCartao", QStringLiteral("4111 1111 1111 1111"));
  edtNumeroCartao->setPlaceholderText(kNumberHint);
  edtTitularCartao = NewEdit(CardGroup, "edtTitularCartao", QStringLiteral("FULANO DA SILVA"));
  cmbMes = NewCombo(CardGroup, "cmbMes", Months(), false);
  cmbMes->setCurrentIndex(kSeptember);
  cmbAno = NewCombo(CardGroup, "cmbAno", ExpiryYearItems(), false);
  edtCVV = NewEdit(CardGroup, "edtCVV", QStringLiteral("123"));
  card->addLayout(Cell(CardGroup, kNumberCaption, edtNumeroCartao, 2, "Label4"));
  card->addLayout(Cell(
      CardGroup, QStringLiteral("Nome do titular do cartão de crédito (IGUAL IMPRESSO NO CARTÃO)"),
      edtTitularCartao, 2, "lbl12"));
  auto* expiry = new QHBoxLayout;
  expiry->addLayout(Cell(CardGroup, QStringLiteral("Validade (Mês)"), cmbMes, 2, "lbl3"), 1);
  expiry->addLayout(Cell(CardGroup, QStringLiteral("Validade (Ano)"), cmbAno, 2, "lbl31"), 1);
  expiry->addLayout(Cell(CardGroup, QStringLiteral("CVV"), edtCVV, 2, "lbl311"), 1);
  card->addLayout(expiry);
  card->addStretch(1);
  groups->addWidget(CardGroup);

  HolderGroup = NewGroup(this, "GroupBox1", kHolderTitle);
  HolderGroup->setMinimumWidth(330);
  auto* holder = new QVBoxLayout(HolderGroup);
  holder->setContentsMargins(8, 4, 8, 4);
  holder->setSpacing(2);
  edtInfoNomeTitular = NewEdit(HolderGroup, "edtInfoNomeTitular");
  edtInfoCPF = NewEdit(HolderGroup, "edtInfoCPF");
  edtInfoEmail = NewEdit(HolderGroup, "edtInfoEmail");
  edtInfoCEP = NewEdit(HolderGroup, "edtInfoCEP", QStringLiteral("89012-500"));
  edtInfoNumero = NewEdit(HolderGroup, "edtInfoNumero", QStringLiteral("S/N"));
  edtInfoTelefone = NewEdit(HolderGroup, "edtInfoTelefone", QStringLiteral("(47) 3333 4444"));
  holder->addLayout(Cell(HolderGroup, kHolderNameCaption, edtInfoNomeTitular, 2, "Label1"));
  holder->addLayout(Cell(HolderGroup, QStringLiteral("CPF"), edtInfoCPF, 2, "Label2"));
  holder->addLayout(Cell(HolderGroup, QStringLiteral("E-mail"), edtInfoEmail, 2, "Label5"));
  auto* address = new QHBoxLayout;
  address->addLayout(Cell(HolderGroup, QStringLiteral("CEP"), edtInfoCEP, 2, "lbl321"), 3);
  address->addLayout(Cell(HolderGroup, QStringLiteral("Número"), edtInfoNumero, 2, "Label8"), 2);
  address->addLayout(Cell(HolderGroup, QStringLiteral("Telefone"), edtInfoTelefone, 2, "Label7"),
                     4);
  holder->addLayout(address);
  groups->addWidget(HolderGroup, 1);
}

void TCardForm::ResetYears() {
  // The list is the one of the day this runs, e.g. after midnight on
  // 31 December.
  cmbAno->clear();
  cmbAno->addItems(ExpiryYearItems());
  // A card that expired years ago would be refused: start at next year.
  const QString next = QString::number(QDate::currentDate().year() + 1);
  // With kExpiryYearsAhead at 15 the next year is found at index 1. A list that stopped at the
  // current year, as with the constant at 0, would need the append, or setCurrentIndex would get
  // -1 and select nothing.
  int at = cmbAno->findText(next);
  if (at < 0) {
    cmbAno->addItem(next);
    at = cmbAno->count() - 1;
  }
  cmbAno->setCurrentIndex(at);
}

// All six boxes are overwritten, the sample CEP, number and telephone included, so no sample stays
// mixed with the customer's data.
void TCardForm::ShowHolder(const TCustomer& c) {
  edtInfoNomeTitular->setText(ToQ(c.Name));
  edtInfoCPF->setText(ToQ(c.CpfCnpj));
  edtInfoEmail->setText(ToQ(c.Email));
  edtInfoCEP->setText(ToQ(c.PostalCode));
  edtInfoNumero->setText(ToQ(c.AddressNumber));
  edtInfoTelefone->setText(ToQ(c.Phone));
}

// Fields are read in turn and the first bad one throws, so a wrong month is reported before a
// wrong CVV and no half-filled card is returned. Month and year come from the text, not the index,
// because the combos may be editable.
TCreditCard TCardForm::ReadCard(bool checkCode) const {
  TCreditCard card;
  card.Number = ToStd(edtNumeroCartao->text());
  card.HolderName = ToStd(edtTitularCartao->text());
  card.ExpiryMonth = ReadInteger(cmbMes->currentText(), QStringLiteral("Validade (Mês)"));
  card.ExpiryYear = ReadInteger(cmbAno->currentText(), QStringLiteral("Validade (Ano)"));
  // Without `checkCode` an empty or two-digit code raises no error here and goes into the card.
  card.Ccv = checkCode ? ReadCardCode(edtCVV->text()) : ToStd(edtCVV->text());
  return card;
}

// No check is made here: the six texts go into the record as ToStd converts them, so an empty box
// isn't refused.
TCreditCardHolderInfo TCardForm::ReadHolder() const {
  TCreditCardHolderInfo holder;
  holder.Name = ToStd(edtInfoNomeTitular->text());
  holder.CpfCnpj = ToStd(edtInfoCPF->text());
  holder.Email = ToStd(edtInfoEmail->text());
  holder.PostalCode = ToStd(edtInfoCEP->text());
  holder.AddressNumber = ToStd(edtInfoNumero->text());
  holder.Phone = ToStd(edtInfoTelefone->text());
  return holder;
}

}  // namespace QD
