/*
 * Builds the payment link screen in code and drives its list, its form and the address with its QR
 * Code. A search fills the grid through FPages; when row 0 or a row the user picks becomes
 * current, ShowSelected hands that row's record to ShowLink. ShowLink and btnNovoClick are the two
 * ways of filling the form, and both set FEditingId and FEditing, by which btnSalvarClick chooses
 * between creating and updating. ReadForm turns the fields back into a record and relies on
 * UpdateFieldStates having enabled the fields that apply. Saving and removing both end in a new
 * search.
 */
#include "uFrmLinks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <stdexcept>

#include "CobrancasKit.h"
#include "DataGrid.h"
#include "QrPicture.h"

namespace QD {

namespace {

const QString kCaption = QStringLiteral("Links de pagamento - Asaas V3 - Varden Sistemas");

// The first member of each entry is the name under which the constructor's AppendRecord call
// supplies the cell, so renaming a column means changing both places.
const TColumnDef kLinkColumns[] = {
    {"Id", TColumnKind::Text, 30, 18},         {"Name", TColumnKind::Text, 60, 30},
    {"ChargeType", TColumnKind::Text, 15, 14}, {"BillingType", TColumnKind::Text, 15, 14},
    {"Value", TColumnKind::Money, 0, 12},      {"Active", TColumnKind::Text, 5, 8},
    {"Url", TColumnKind::Text, 120, 30},
};

const QSize kQrSize(180, 180);

// Text is what the user reads and is decoded as UTF-8, because some labels carry accents. Id is
// plain ASCII, stored as the item's data, and is the part the code compares and converts.
struct TChoice {
  const char* Text;
  const char* Id;
};
// The first entry doubles as the default: btnNovoClick selects index 0, and SelectChoice falls
// back to it for an id that is not in the table.
const TChoice kBillingTypes[] = {{"Pagador escolhe", "UNDEFINED"},
                                 {"Boleto", "BOLETO"},
                                 {"Cartão de crédito", "CREDIT_CARD"},
                                 {"PIX", "PIX"}};
// UpdateFieldStates compares these ids as literal strings, so RECURRENT and INSTALLMENT must be
// spelled the same there. DETACHED, the default, leaves both the cycle and the installment count
// disabled.
const TChoice kChargeTypes[] = {
    {"Avulsa", "DETACHED"}, {"Recorrente (assinatura)", "RECURRENT"}, {"Parcelada", "INSTALLMENT"}};
// The default here is not the first entry: MONTHLY is selected by its id, so the order of this
// table can change without moving it.
const TChoice kCycles[] = {{"Semanal", "WEEKLY"},       {"Quinzenal", "BIWEEKLY"},
                           {"Mensal", "MONTHLY"},       {"Bimestral", "BIMONTHLY"},
                           {"Trimestral", "QUARTERLY"}, {"Semestral", "SEMIANNUALLY"},
                           {"Anual", "YEARLY"}};

// Keeps each choice's id as item data, so the rest of the screen can work with ids and never
// depends on the visible text or the position.
QComboBox* NewChoiceBox(QWidget* parent, const char* name, std::span<const TChoice> choices) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  for (const TChoice& c : choices)
    box->addItem(QString::fromUtf8(c.Text), QString::fromLatin1(c.Id));
  return box;
}

std::string ChoiceId(const QComboBox* box) { return ToStd(box->currentData().toString()); }

// findData gives -1 for an id the box does not hold; index 0 is taken then, since -1 would leave
// the combo with nothing selected and ChoiceId with an empty string.
void SelectChoice(QComboBox* box, const std::string& id) {
  const int index = box->findData(ToQ(id));
  box->setCurrentIndex(index < 0 ? 0 : index);
}

// The combo's id goes through the enum's own identifier lookup, so each Id in the tables above has
// to be an identifier of the enum E it is read as.
template <class E>
TEnumValue<E> ChoiceValue(const QComboBox* box) {
  return TEnumValue<E>::FromIdentifier(ChoiceId(box));
}

}  // namespace

TfrmLinks::TfrmLinks(QWidget* owner) : TScreenForm(owner, kCaption) {
  setObjectName(QStringLiteral("frmLinks"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(1180, 660);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // Search bar.
  auto* pnlTop = new QWidget(this);
  auto* top = new QHBoxLayout(pnlTop);
  top->setContentsMargins(8, 6, 8, 6);
  btnNovo = new QPushButton(QStringLiteral("Novo Link"), pnlTop);
  btnNovo->setObjectName(QStringLiteral("btnNovo"));
  btnNovo->setMinimumSize(120, 34);
  top->addWidget(btnNovo);
  top->addStretch(1);
  auto* grpFilter = new QGroupBox(QStringLiteral("Filtros"), pnlTop);
  auto* filter = new QHBoxLayout(grpFilter);
  filter->setContentsMargins(10, 4, 10, 8);
  filter->addWidget(new QLabel(QStringLiteral("Nome"), grpFilter));
  edtFiltroNome = new QLineEdit(grpFilter);
  edtFiltroNome->setObjectName(QStringLiteral("edtFiltroNome"));
  edtFiltroNome->setMinimumWidth(220);
  filter->addWidget(edtFiltroNome, 1);
  chkRemovidos = new QCheckBox(QStringLiteral("Incluir removidos"), grpFilter);
  chkRemovidos->setObjectName(QStringLiteral("chkRemovidos"));
  filter->addWidget(chkRemovidos);
  btnPesquisar = new QPushButton(QStringLiteral("Pesquisar"), grpFilter);
  btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
  filter->addWidget(btnPesquisar);
  top->addWidget(grpFilter);
  root->addWidget(pnlTop);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setChildrenCollapsible(false);

  // The list.
  auto* grpList = new QGroupBox(QStringLiteral("Links"), split);
  auto* listLayout = new QVBoxLayout(grpList);
  listLayout->setContentsMargins(4, 4, 4, 4);
  dbg = new TDataGrid(kLinkColumns, grpList);
  dbg->setObjectName(QStringLiteral("dbg"));
  listLayout->addWidget(dbg);
  split->addWidget(grpList);

  // The form and what the selected link is shared with.
  auto* side = new QWidget(split);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(4, 0, 4, 4);
  grpLink = new QGroupBox(QStringLiteral("Novo link"), side);
  grpLink->setObjectName(QStringLiteral("grpLink"));
  auto* form = new QFormLayout(grpLink);
  form->setContentsMargins(10, 6, 10, 8);
  edtNome = new QLineEdit(grpLink);
  edtNome->setObjectName(QStringLiteral("edtNome"));
  form->addRow(QStringLiteral("Nome"), edtNome);
  edtDescricao = new QLineEdit(grpLink);
  edtDescricao->setObjectName(QStringLiteral("edtDescricao"));
  form->addRow(QStringLiteral("Descrição"), edtDescricao);
  cmbBillingType = NewChoiceBox(grpLink, "cmbBillingType", kBillingTypes);
  form->addRow(QStringLiteral("Forma de pagamento"), cmbBillingType);
  cmbChargeType = NewChoiceBox(grpLink, "cmbChargeType", kChargeTypes);
  form->addRow(QStringLiteral("Tipo de cobrança"), cmbChargeType);
  edtValor = new QLineEdit(grpLink);
  edtValor->setObjectName(QStringLiteral("edtValor"));
  edtValor->setPlaceholderText(QStringLiteral("vazio: o pagador informa"));
  form->addRow(QStringLiteral("Valor (R$)"), edtValor);
  spnDueDateLimitDays = new QSpinBox(grpLink);
  spnDueDateLimitDays->setObjectName(QStringLiteral("spnDueDateLimitDays"));
  // Zero is allowed here, and it is also what ReadForm stores when the billing type makes the
  // field not apply.
  spnDueDateLimitDays->setRange(0, 365);
  spnDueDateLimitDays->setValue(10);
  form->addRow(QStringLiteral("Dias úteis p/ pagar boleto"), spnDueDateLimitDays);
  spnMaxInstallmentCount = new QSpinBox(grpLink);
  spnMaxInstallmentCount->setObjectName(QStringLiteral("spnMaxInstallmentCount"));
  // Starts at 1, so the 0 that ReadForm stores for links without installments cannot be shown;
  // ShowLink raises it to 1 first.
  spnMaxInstallmentCount->setRange(1, 21);
  form->addRow(QStringLiteral("Máximo de parcelas"), spnMaxInstallmentCount);
  cmbCycle = NewChoiceBox(grpLink, "cmbCycle", kCycles);
  SelectChoice(cmbCycle, "MONTHLY");
  form->addRow(QStringLiteral("Periodicidade"), cmbCycle);
  auto* endRow = new QHBoxLayout;
  chkEndDate = new QCheckBox(QStringLiteral("Encerrar em"), grpLink);
  chkEndDate->setObjectName(QStringLiteral("chkEndDate"));
  dteEndDate = new QDateEdit(QDate::currentDate().addMonths(1), grpLink);
  dteEndDate->setObjectName(QStringLiteral("dteEndDate"));
  dteEndDate->setCalendarPopup(true);
  // Keeps a new link from being given an end date in the past. ShowLink lowers this limit when it
  // has to show a link that has already ended.
  dteEndDate->setMinimumDate(QDate::currentDate());
  endRow->addWidget(chkEndDate);
  endRow->addWidget(dteEndDate, 1);
  form->addRow(QStringLiteral("Data de encerramento"), endRow);
  chkNotification =
      new QCheckBox(QStringLiteral("Notificar os clientes criados pelo link"), grpLink);
  chkNotification->setObjectName(QStringLiteral("chkNotification"));
  chkNotification->setChecked(true);
  form->addRow(QString(), chkNotification);
  chkActive = new QCheckBox(QStringLiteral("Ativo (aceita pagamentos)"), grpLink);
  chkActive->setObjectName(QStringLiteral("chkActive"));
  chkActive->setChecked(true);
  form->addRow(QString(), chkActive);
  auto* formButtons = new QHBoxLayout;
  btnSalvar = new QPushButton(QStringLiteral("Criar link"), grpLink);
  btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
  btnSalvar->setMinimumHeight(30);
  btnRemover = new QPushButton(QStringLiteral("Remover"), grpLink);
  btnRemover->setObjectName(QStringLiteral("btnRemover"));
  btnRemover->setMinimumHeight(30);
  formButtons->addWidget(btnSalvar, 1);
  formButtons->addWidget(btnRemover);
  form->addRow(formButtons);
  sideLayout->addWidget(grpLink);

  auto* grpShare = new QGroupBox(QStringLiteral("Divulgação do link selecionado"), side);
  auto* share = new QGridLayout(grpShare);
  share->setContentsMargins(10, 6, 10, 8);
  edtUrl = new QLineEdit(grpShare);
  edtUrl->setObjectName(QStringLiteral("edtUrl"));
  edtUrl->setReadOnly(true);
  SetInfoBackground(edtUrl);
  btnCopiarLink = new QPushButton(QStringLiteral("Copiar link"), grpShare);
  btnCopiarLink->setObjectName(QStringLiteral("btnCopiarLink"));
  share->addWidget(edtUrl, 0, 0, 1, 2);
  share->addWidget(btnCopiarLink, 0, 2);
  imgQr = new TPictureBox(kQrSize, grpShare);
  imgQr->setObjectName(QStringLiteral("imgQr"));
  share->addWidget(imgQr, 1, 0, 2, 1);
  btnSalvarQr = new QPushButton(QStringLiteral("Salvar QR Code…"), grpShare);
  btnSalvarQr->setObjectName(QStringLiteral("btnSalvarQr"));
  share->addWidget(btnSalvarQr, 2, 1, 1, 2, Qt::AlignBottom);
  share->setColumnStretch(1, 1);
  sideLayout->addWidget(grpShare);
  sideLayout->addStretch(1);
  split->addWidget(side);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->setSizes({760, 420});
  root->addWidget(split, 1);

  StatusBar = new TStatusBar(this);
  PagingBar = new TPagingBar(StatusBar, StatusBar);
  StatusBar->addPermanentWidget(PagingBar, 1);
  root->addWidget(StatusBar);
  // FPages runs the first callback to fetch a page for a filter and the second to put the page's
  // records into the grid's table. Both use members through `this`, so StatusBar, PagingBar and
  // dbg have to exist before this point.
  FPages = std::make_unique<TPagedList<TPaymentLink>>(
      PagingBar, &dbg->Table(), QStringLiteral("links"),
      [this](const std::string& filter) { return Asaas.GetPagePaymentLinks(filter); },
      [this](const std::vector<TPaymentLink>& links) {
        TTableModel& table = dbg->Table();
        // Each record goes in together with its cells, and ShowSelected gets it back with
        // Record<TPaymentLink>. Deleted is tested before Active, so a removed link reads Removido
        // even if its Active flag is still set.
        for (const TPaymentLink& l : links)
          table.AppendRecord(l, {{"Id", ToQ(l.Id)},
                                 {"Name", ToQ(l.Name)},
                                 {"ChargeType", EnumText(l.ChargeType)},
                                 {"BillingType", EnumText(l.BillingType)},
                                 {"Value", l.Value},
                                 {"Active", l.Deleted  ? QStringLiteral("Removido")
                                            : l.Active ? QStringLiteral("Sim")
                                                       : QStringLiteral("Não")},
                                 {"Url", ToQ(l.Url)}});
        StatusBar->SetRecordCount(static_cast<qsizetype>(links.size()));
        // Making the first row current is what brings a freshly loaded page into the form, through
        // the currentRowChanged connection below.
        dbg->SetCurrentRow(0);
      });

  SearchOnEnter(edtFiltroNome, btnPesquisar);
  Connect(btnPesquisar, &QPushButton::clicked, this, [this] { btnPesquisarClick(); });
  Connect(btnNovo, &QPushButton::clicked, this, [this] { btnNovoClick(); });
  Connect(btnSalvar, &QPushButton::clicked, this, [this] { btnSalvarClick(); });
  Connect(btnRemover, &QPushButton::clicked, this, [this] { btnRemoverClick(); });
  Connect(btnCopiarLink, &QPushButton::clicked, this, [this] { btnCopiarLinkClick(); });
  Connect(btnSalvarQr, &QPushButton::clicked, this, [this] { btnSalvarQrClick(); });
  Connect(dbg->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { ShowSelected(); });
  // These three inputs decide which other fields apply, so a change to one of them recomputes the
  // enabled states at once.
  Connect(cmbChargeType, &QComboBox::currentIndexChanged, this, [this] { UpdateFieldStates(); });
  Connect(cmbBillingType, &QComboBox::currentIndexChanged, this, [this] { UpdateFieldStates(); });
  Connect(chkEndDate, &QCheckBox::toggled, this, [this] { UpdateFieldStates(); });
  // Puts the form in its state for a new link, so that FEditingId, the button texts and the
  // enabled fields agree before the first search.
  btnNovoClick();
}

void TfrmLinks::FormShow() {
  ApplyWindowTitle();
  btnPesquisarClick();
}

// Builds the query from the parts that are set and always ends it with the paging. For the name
// Ana with removed links included it gives name=Ana&includeDeleted=true&limit=100&offset=0, so
// each optional part has to carry its own trailing '&'.
void TfrmLinks::btnPesquisarClick() {
  QString filter;
  const QString name = edtFiltroNome->text().trimmed();
  if (!name.isEmpty()) filter = QStringLiteral("name=") + EncodeQueryValue(name) + '&';
  if (chkRemovidos->isChecked()) filter += QStringLiteral("includeDeleted=true&");
  FPages->Search(filter + QStringLiteral("limit=100&offset=0"));
  // Called directly because currentRowChanged does not fire when the current row stays the same,
  // for instance when there was no row before and the search found none.
  ShowSelected();
}

// The enabled state is more than display: ReadForm asks isEnabled() to decide whether the day
// limit and the installment count are stored or written as 0. A new rule for when a field applies
// belongs here.
void TfrmLinks::UpdateFieldStates() {
  const std::string charge = ChoiceId(cmbChargeType);
  spnMaxInstallmentCount->setEnabled(charge == "INSTALLMENT");
  cmbCycle->setEnabled(charge == "RECURRENT");
  const std::string billing = ChoiceId(cmbBillingType);
  spnDueDateLimitDays->setEnabled(billing == "BOLETO" || billing == "UNDEFINED");
  dteEndDate->setEnabled(chkEndDate->isChecked());
}

void TfrmLinks::btnNovoClick() {
  FEditingId.clear();
  // An empty record drops whatever the last edited link carried, so nothing of it can reach the
  // new one.
  FEditing = TPaymentLink();
  grpLink->setTitle(QStringLiteral("Novo link"));
  btnSalvar->setText(QStringLiteral("Criar link"));
  btnRemover->setEnabled(false);
  // A new link is always created active: the box is locked here and ticked further down, and
  // ReadForm reads a box's tick even while it is disabled.
  chkActive->setEnabled(false);
  edtNome->clear();
  edtDescricao->clear();
  edtValor->clear();
  cmbBillingType->setCurrentIndex(0);
  cmbChargeType->setCurrentIndex(0);
  spnDueDateLimitDays->setValue(10);
  spnMaxInstallmentCount->setValue(1);
  SelectChoice(cmbCycle, "MONTHLY");
  chkEndDate->setChecked(false);
  dteEndDate->setDate(QDate::currentDate().addMonths(1));
  chkNotification->setChecked(true);
  chkActive->setChecked(true);
  // Needed although the combos are connected to it, because their signals fire only when the index
  // really changes; on a form already at its defaults none of them would.
  UpdateFieldStates();
  edtNome->setFocus();
}

// With no current record the address and the picture are emptied too, which btnNovoClick alone
// does not do, and the form goes back to making a new link.
void TfrmLinks::ShowSelected() {
  const TPaymentLink* link = dbg->Table().Record<TPaymentLink>(dbg->CurrentRow());
  if (!link) {
    edtUrl->clear();
    FQr = QImage();
    imgQr->SetPicture(QImage());
    btnNovoClick();
    return;
  }
  ShowLink(*link);
}

void TfrmLinks::ShowLink(const TPaymentLink& link) {
  // The whole record is kept, not just the fields on the form, so that an update starts from
  // everything the link had.
  FEditing = link;
  FEditingId = link.Id;
  grpLink->setTitle(QStringLiteral("Link ") + ToQ(link.Id));
  btnSalvar->setText(QStringLiteral("Salvar alterações"));
  // A link already removed can still be listed when the search includes removed ones, but it
  // cannot be removed again.
  btnRemover->setEnabled(!link.Deleted);
  chkActive->setEnabled(true);
  edtNome->setText(ToQ(link.Name));
  edtDescricao->setText(ToQ(link.Description));
  // A value of 0 is shown as an empty field, matching the placeholder, and ReadForm turns the
  // empty field back into 0. Other values follow the user's locale: 1234.5 reads 1.234,50 in
  // Brazilian Portuguese.
  edtValor->setText(link.Value > 0 ? QLocale().toString(link.Value, 'f', 2) : QString());
  SelectChoice(cmbBillingType, link.BillingType.Identifier());
  SelectChoice(cmbChargeType, link.ChargeType.Identifier());
  spnDueDateLimitDays->setValue(link.DueDateLimitDays);
  spnMaxInstallmentCount->setValue(std::max(1, link.MaxInstallmentCount));
  // The cycle matters only for recurring links; for the others the disabled combo keeps the choice
  // it had.
  if (link.ChargeType == TPaymentLinkChargeType::RECURRENT)
    SelectChoice(cmbCycle, link.SubscriptionCycle.Identifier());
  chkEndDate->setChecked(link.EndDate != 0);
  if (link.EndDate != 0) {
    const QDate end = ToQDateTime(link.EndDate).date();
    // The limit moves before the date is set, because a date below the minimum would not be kept.
    // A link that ended last week lowers the minimum to that day, while one ending next month
    // leaves it at today.
    dteEndDate->setMinimumDate(std::min(end, QDate::currentDate()));
    dteEndDate->setDate(end);
  }
  chkNotification->setChecked(link.NotificationEnabled);
  chkActive->setChecked(link.Active);
  UpdateFieldStates();

  edtUrl->setText(ToQ(link.Url));
  edtUrl->setCursorPosition(0);
  // FQr stays at full size for saving, while the picture box shows it in its own area. Without an
  // address there is nothing to encode, so the image is null.
  FQr = link.Url.empty() ? QImage() : QrPicture(link.Url);
  imgQr->SetPicture(FQr);
}

// Throws on an empty name, and may have written some fields by the time a later one fails, so
// callers should pass a copy they can drop. Fields that have no input here keep the value `link`
// came with.
void TfrmLinks::ReadForm(TPaymentLink& link) const {
  const QString name = edtNome->text().trimmed();
  if (name.isEmpty()) throw std::invalid_argument("Informe o nome do link.");
  link.Name = ToStd(name);
  link.Description = ToStd(edtDescricao->text().trimmed());
  const QString value = edtValor->text().trimmed();
  link.Value = value.isEmpty() ? 0 : ReadMoney(value, QStringLiteral("Valor"));
  link.BillingType = ChoiceValue<TBillingType>(cmbBillingType);
  link.ChargeType = ChoiceValue<TPaymentLinkChargeType>(cmbChargeType);
  // A disabled spin box still holds a number, so its value is ignored and 0 stored: a PIX link
  // with 10 left in the box gets 0 days.
  link.DueDateLimitDays = spnDueDateLimitDays->isEnabled() ? spnDueDateLimitDays->value() : 0;
  link.MaxInstallmentCount =
      spnMaxInstallmentCount->isEnabled() ? spnMaxInstallmentCount->value() : 0;
  link.SubscriptionCycle = ChoiceValue<TCicle>(cmbCycle);
  // An end date of 0 stands for no end date, the same test ShowLink uses to tick the box.
  link.EndDate = chkEndDate->isChecked() ? FromQDate(dteEndDate->date()) : 0;
  link.NotificationEnabled = chkNotification->isChecked();
  link.Active = chkActive->isChecked();
}

void TfrmLinks::btnSalvarClick() {
  // Works on a local copy, so FEditing stays as loaded if ReadForm or the request throws. An
  // update starts from FEditing to carry along the fields the form does not show.
  TPaymentLink link = FEditingId.empty() ? TPaymentLink() : FEditing;
  ReadForm(link);
  // Taken before the search below, which refills the form and with it FEditingId.
  const bool creating = FEditingId.empty();
  if (creating)
    Busy(QStringLiteral("criando o link"), [&] { Asaas.CreatePaymentLink(link); });
  else
    Busy(QStringLiteral("salvando o link"), [&] { Asaas.UpdatePaymentLink(link); });
  ShowSuccess(this,
              creating ? QStringLiteral("Link criado com sucesso!")
                       : QStringLiteral("Link alterado com sucesso!"),
              ToQ(link.Id));
  // Reloading selects the first row and so overwrites the form with that row's link, which is why
  // the saved record has to live in the local variable.
  btnPesquisarClick();
  // The saved link stays in the form with its address, whichever page shows.
  ShowLink(link);
}

void TfrmLinks::btnRemoverClick() {
  if (FEditingId.empty()) return;
  // A copy, so that the link named in the question is the one deleted, whatever happens to the
  // form meanwhile.
  const TPaymentLink target = FEditing;
  if (!ConfirmDeletion(this, QStringLiteral("Tem certeza que deseja remover este link? \r"),
                       ToQ(target.Name)))
    return;
  Busy(QStringLiteral("removendo o link"), [&] { Asaas.DeletePaymentLink(target.Id); });
  // Reached only when the deletion did not throw. The new search also moves the form off the
  // removed link.
  btnPesquisarClick();
}

void TfrmLinks::btnCopiarLinkClick() {
  if (edtUrl->text().isEmpty()) throw std::runtime_error("Selecione um link da lista.");
  CopyToClipboard(edtUrl->text());
  StatusBar->SetPanelText(QStringLiteral("Link copiado."));
}

void TfrmLinks::btnSalvarQrClick() {
  // An empty name means that no file was written, so the status bar keeps its text.
  const QString file = SaveQrPng(this, FQr, QStringLiteral("link-") + ToQ(FEditingId) + ".png");
  if (!file.isEmpty()) StatusBar->SetPanelText(QStringLiteral("QR Code salvo em ") + file);
}

}  // namespace QD
