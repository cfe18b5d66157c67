/*
 * Registers one customer from a form of text boxes, most of which open with sample values. The
 * constructor builds the boxes from the kFields table, then looks them up again by object name to
 * fill the member pointers. A click on btnAdicionar copies the boxes into a TCustomer, sends it
 * and takes the identifier the call leaves in that object as the sign of success. That identifier
 * stays in FCreatedId, readable by whoever opened the form.
 */
#include "uFrmClientesCreate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace QD {

namespace {

const QString kCaption = QStringLiteral("Clientes - Asaas V3 - Varden Sistemas");

const char* const kExplanation =
    "Antes de gerar uma cobrança ou uma assinatura, o cliente precisa estar cadastrado no "
    "Asaas. O identificador (Id) devolvido por este cadastro é o que a cobrança ou a "
    "assinatura usa para saber a quem cobrar.\n\n"
    "O Asaas aceita clientes duplicados: para evitar duplicidades, consulte a lista de "
    "clientes antes de cadastrar um novo.";

// Label, initial text, grid row and column of each box, in tab order.
struct TFieldDef {
  // Becomes the widget's object name, which the constructor's findChild calls repeat letter for
  // letter; change both together.
  const char* Name;
  const char* Label;
  const char* Initial;
  int Row;
  int Column;
};

// Row and Column place the box in a two-column grid, so no two entries may share a pair; edtCEP at
// (2, 0) leaves (2, 1) empty. The order of the entries sets the tab order, and edtBairro has to
// stay last because the check box is chained after it.
const TFieldDef kFields[] = {
    {"edtName", "Nome", "Fulano da Silva", 0, 0},
    {"edtCpfCnpj", "CPF ou CNPJ (Opcional)", "24971563792", 0, 1},
    {"edtEmail", "E-mail (Opcional)", "fulano.silva@exemplo.com.br", 1, 0},
    {"edtCelular", "Celular (Opcional)", "(47) 99876 5432", 1, 1},
    {"edtCEP", "CEP (Opcional)", "89012-500", 2, 0},
    {"edtRua", "Rua (Opcional)", "", 3, 0},
    {"edtNumero", "Número (Opcional)", "S/N", 3, 1},
    {"edtComplemento", "Complemento (Opcional)", "", 4, 0},
    {"edtBairro", "Bairro (Opcional)", "", 4, 1},
};

}  // namespace

TfrmClientesCreate::TfrmClientesCreate(QWidget* owner) : TScreenForm(owner, kCaption) {
  setObjectName(QStringLiteral("frmClientesCreate"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(544, 522);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(10, 10, 10, 10);
  root->setSpacing(8);

  auto* grpInfo = new QGroupBox(QStringLiteral("Clientes"), this);
  grpInfo->setObjectName(QStringLiteral("grpInfo"));
  auto* info = new QVBoxLayout(grpInfo);
  auto* lbl2 = new QLabel(QString::fromUtf8(kExplanation), grpInfo);
  lbl2->setObjectName(QStringLiteral("lbl2"));
  lbl2->setWordWrap(true);
  lbl2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  info->addWidget(lbl2);
  root->addWidget(grpInfo);

  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(12);
  fields->setVerticalSpacing(2);
  fields->setColumnStretch(0, 3);
  fields->setColumnStretch(1, 2);
  QWidget* previous = nullptr;
  for (const TFieldDef& def : kFields) {
    auto* label = new QLabel(QString::fromUtf8(def.Label), this);
    auto* edit = new QLineEdit(QString::fromUtf8(def.Initial), this);
    edit->setObjectName(QLatin1String(def.Name));
    label->setBuddy(edit);
    auto* cell = new QVBoxLayout;
    cell->setSpacing(2);
    cell->addWidget(label);
    cell->addWidget(edit);
    cell->addSpacing(6);
    fields->addLayout(cell, def.Row, def.Column);
    // Links each box to the one before it; the first has no predecessor, so nine boxes make eight
    // links.
    if (previous) setTabOrder(previous, edit);
    previous = edit;
  }
  root->addLayout(fields);

  // findChild returns null for a name that is not in kFields, and edtCpfCnpj is dereferenced right
  // after these lines.
  edtName = findChild<QLineEdit*>(QStringLiteral("edtName"));
  edtCpfCnpj = findChild<QLineEdit*>(QStringLiteral("edtCpfCnpj"));
  edtEmail = findChild<QLineEdit*>(QStringLiteral("edtEmail"));
  edtCelular = findChild<QLineEdit*>(QStringLiteral("edtCelular"));
  edtCEP = findChild<QLineEdit*>(QStringLiteral("edtCEP"));
  edtRua = findChild<QLineEdit*>(QStringLiteral("edtRua"));
  edtNumero = findChild<QLineEdit*>(QStringLiteral("edtNumero"));
  edtComplemento = findChild<QLineEdit*>(QStringLiteral("edtComplemento"));
  edtBairro = findChild<QLineEdit*>(QStringLiteral("edtBairro"));
  // Room for the 14 digits of a CNPJ without punctuation, or for a CPF either as 11 digits or as
  // 14 characters with its dots and dash.
  edtCpfCnpj->setMaxLength(14);

  chkNotifications =
      new QCheckBox(QStringLiteral("Desabilitar notificações para este cliente"), this);
  chkNotifications->setObjectName(QStringLiteral("chkNotifications"));
  root->addWidget(chkNotifications);
  root->addStretch(1);

  btnAdicionar = new QPushButton(QStringLiteral("Adicionar"), this);
  btnAdicionar->setObjectName(QStringLiteral("btnAdicionar"));
  btnAdicionar->setMinimumHeight(30);
  root->addWidget(btnAdicionar);
  setTabOrder(edtBairro, chkNotifications);
  setTabOrder(chkNotifications, btnAdicionar);

  Connect(btnAdicionar, &QPushButton::clicked, this, [this] { btnAdicionarClick(); });
}

void TfrmClientesCreate::FormShow() { ApplyWindowTitle(); }

void TfrmClientesCreate::btnAdicionarClick() {
  TCustomer customer;
  customer.Name = ToStd(edtName->text());
  customer.CpfCnpj = ToStd(edtCpfCnpj->text());
  customer.Email = ToStd(edtEmail->text());
  customer.Phone = ToStd(edtCelular->text());
  customer.PostalCode = ToStd(edtCEP->text());
  customer.Address = ToStd(edtRua->text());
  customer.AddressNumber = ToStd(edtNumero->text());
  customer.Complement = ToStd(edtComplemento->text());
  customer.Province = ToStd(edtBairro->text());
  customer.NotificationDisabled = chkNotifications->isChecked();
  // customer is captured by reference, so the identifier set by the call is visible in the tests
  // below; a throw skips them and FCreatedId keeps its earlier value.
  Busy([&] { Asaas.CreateCustomer(customer); });
  if (!customer.Id.empty()) FCreatedId = ToQ(customer.Id);
  if (!customer.Id.empty())
    ShowSuccess(this, QStringLiteral("Cliente cadastrado com sucesso!"), ToQ(customer.Id));
}

}  // namespace QD
