/*
 * Builds the widgets that the charge screens share, and carries charges from the service to them
 * and back. The TChargeScreen constructor makes the page control, AddListAndLookupTabs then fills
 * FList and FLookup, and WireChargeTabs needs both filled before it connects their buttons. A list
 * search turns the filter boxes into a query string and appends the charges returned to the grid;
 * a lookup reads one charge, writes its labels and keeps a copy in Shown. The generate form works
 * the other way: its boxes become a customer and a TPayment that are sent out. Nothing here
 * catches an error, so a failed step ends the whole operation.
 */
#include "CobrancasKit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "CobrancasActions.h"
#include "GridRows.h"

namespace QD {

namespace {

// Delete has to stay last, because ChargeColumns leaves it out by handing out a shorter prefix of
// this array.
const TColumnDef kChargeColumns[] = {
    {"Id", TColumnKind::Text, 20, 22},
    {"Description", TColumnKind::Text, 50, 30},
    {"DateCreated", TColumnKind::Text, 20, 12},
    {"BillingType", TColumnKind::Text, 20, 12},
    {"Value", TColumnKind::Money, 0, 15},
    {"Status", TColumnKind::Text, 15, 12},
    {"ExternalReference", TColumnKind::Text, 40, 17},
    {"Delete", TColumnKind::Action, 8, 8, true, 0},
};
// Must grow with the data columns. With an eighth one added and this left at 7, the list without
// Delete would lose the new column and the list with Delete would lose Delete.
constexpr std::size_t kDataColumns = 7;

// These are both the texts of the combo box and the parameter names put unencoded into the query,
// so they cannot be translated or reworded for display alone.
const char* const kParameters[] = {"customer", "status", "externalReference", "paymentDate",
                                   "dateCreated"};
// An index into kParameters, so reordering that array means changing this as well.
constexpr int kDefaultParameter = 1;  // status

// The seven result rows of the lookup tab; the sixth is the screen's own.
struct TResultRow {
  // Null marks the row whose name and caption the screen supplies.
  const char* Name;
  const char* Caption;
};
// The order must match the targets array in BuildChargeLookupTab, which pairs each row with a
// label by position.
const TResultRow kResultRows[] = {
    {"lblUnDateCreated", "Data da Criação:"},
    {"lblUnDatePayment", "Data do Pagamento:"},
    {"lblUnValue", "Valor:"},
    {"lblUnNetValue", "Valor Liquido:"},
    {"lblUnExternalReference", "Código Identificador:"},
    {nullptr, nullptr},
    {"lblUnDescription", "Descrição:"},
};

// A pointSize of 0 keeps the size the widget already has.
void SetBold(QWidget* w, int pointSize = 0) {
  QFont font = w->font();
  font.setBold(true);
  if (pointSize > 0) font.setPointSize(pointSize);
  w->setFont(font);
}

// Works on a copy of the label's palette and changes one role, so the label's other colours stay
// as they are.
void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

// The span points into a static array, so it stays valid for as long as the program runs.
std::span<const TColumnDef> ChargeColumns(bool withDelete) {
  return std::span<const TColumnDef>(kChargeColumns, withDelete ? kDataColumns + 1 : kDataColumns);
}

// With parameter "status" and value "A&B" the text ends in "&status=A%26B"; left unencoded, the
// "&" would begin another parameter. An empty value still sends "status=".
QString ChargeFilterText(TBillingType type, const QString& parameter, const QString& value) {
  return QStringLiteral("billingType=") + ToQ(EnumToIdentifier(type)) +
         QStringLiteral("&limit=100&offset=0&") + parameter + QLatin1Char('=') +
         EncodeQueryValue(value);
}

void AppendChargeRow(TTableModel& table, const TPayment& p) { AppendFieldRow(table, p); }

// Goes on after the first match, so if the same charge is listed twice both rows are rewritten.
bool ReplaceChargeRow(TTableModel& table, const TPayment& p) {
  bool found = false;
  for (int row = 0; row < table.RowCount(); ++row) {
    if (table.RowId(row) != ToQ(p.Id)) continue;
    ReplaceFieldRow(table, row, p);
    found = true;
  }
  return found;
}

// The paid and pending colours are not decided here, since which status counts as paid depends on
// the screen; ShowChargeStatus handles those two.
std::optional<QColor> StatusColour(const TEnumValue<TStatusPayment>& status) {
  if (status == TStatusPayment::RECEIVED_IN_CASH) return kStatusCashColour;
  if (status == TStatusPayment::REFUNDED) return kStatusRefundedColour;
  if (status == TStatusPayment::OVERDUE) return kStatusOverdueColour;
  // Not one of the enumeration's members: the service's own identifier.
  if (!status.Known() && status.Identifier() == "AUTHORIZED") return kStatusAuthorizedColour;
  return std::nullopt;
}

// Base is the palette role that text boxes paint behind their text; the other roles are left
// alone.
void SetInfoBackground(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, kInfoBackground);
  widget->setPalette(palette);
}

TPictureBox::TPictureBox(QSize size, QWidget* parent) : QWidget(parent) {
  // No background of its own: transparent parts of the picture show the tab.
  setFixedSize(size);
}

// copy() makes a deep copy, so the picture stays valid even when the given image only wraps a
// buffer that its caller later frees or reuses.
void TPictureBox::SetPicture(const QImage& image) {
  FImage = image.copy();
  update();
}

void TPictureBox::paintEvent(QPaintEvent*) {
  if (FImage.isNull()) return;
  QSize shown = FImage.size();
  // A 400x200 image in a 100x100 box is shown at 100x50, with 25 pixels free above and below. An
  // image that fits both ways keeps its own size.
  if (shown.width() > width() || shown.height() > height())
    shown = shown.scaled(size(), Qt::KeepAspectRatio);
  QRect target(QPoint(0, 0), shown);
  target.moveCenter(rect().center());
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, FImage);
}

// Every widget gets a Qt parent, so the returned struct owns none of them: its raw pointers are
// good only while the tab exists, and copying the struct copies no widgets.
TChargeListTab BuildChargeListTab(QTabWidget* pages, bool withDelete) {
  TChargeListTab t;
  t.Tab = new QWidget(pages);
  t.Tab->setObjectName(QStringLiteral("tabConsultarLista"));
  auto* layout = new QVBoxLayout(t.Tab);
  layout->setContentsMargins(6, 6, 6, 6);

  auto* grpFilter = new QGroupBox(QStringLiteral("Filtros"), t.Tab);
  grpFilter->setObjectName(QStringLiteral("grpFilter"));
  auto* filter = new QHBoxLayout(grpFilter);
  filter->setContentsMargins(8, 2, 8, 6);
  auto* lblParameter = new QLabel(QStringLiteral("Parâmetro"), grpFilter);
  t.cmbParameter = new QComboBox(grpFilter);
  t.cmbParameter->setObjectName(QStringLiteral("cmbParameter"));
  for (const char* p : kParameters) t.cmbParameter->addItem(QLatin1String(p));
  // Has to follow the addItem loop, because an index cannot be selected in a combo box that is
  // still empty.
  t.cmbParameter->setCurrentIndex(kDefaultParameter);
  lblParameter->setBuddy(t.cmbParameter);
  auto* lblValue = new QLabel(QStringLiteral("Valor"), grpFilter);
  t.edtvalue = new QLineEdit(grpFilter);
  t.edtvalue->setObjectName(QStringLiteral("edtvalue"));
  lblValue->setBuddy(t.edtvalue);
  t.btnPesquisar = new QPushButton(QStringLiteral("Pesquisar"), grpFilter);
  t.btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
  auto* parameterColumn = new QVBoxLayout;
  parameterColumn->addWidget(lblParameter);
  parameterColumn->addWidget(t.cmbParameter);
  auto* valueColumn = new QVBoxLayout;
  valueColumn->addWidget(lblValue);
  valueColumn->addWidget(t.edtvalue);
  filter->addLayout(parameterColumn, 2);
  filter->addLayout(valueColumn, 3);
  filter->addWidget(t.btnPesquisar, 0, Qt::AlignBottom);
  layout->addWidget(grpFilter);

  t.dbgMaster = new TDataGrid(ChargeColumns(withDelete), t.Tab);
  t.dbgMaster->setObjectName(QStringLiteral("dbgMaster"));
  // A smaller face shows more of each column's text.
  QFont gridFont = t.dbgMaster->font();
  gridFont.setPointSize(8);
  t.dbgMaster->setFont(gridFont);
  if (withDelete) t.dbgMaster->SetImages({Picture(QStringLiteral("icon-delete.png"))});
  // The stretch of 1 gives the grid the spare height; the filter group and the paging bar have
  // none.
  layout->addWidget(t.dbgMaster, 1);
  SearchOnEnter(t.edtvalue, t.btnPesquisar);
  t.PagingBar = new TPagingBar(t.Tab);
  layout->addWidget(t.PagingBar);

  pages->addTab(t.Tab, QStringLiteral("Consulta em Lista"));
  return t;
}

void SearchCharges(TQDAsaas& asaas, TChargeListTab& tab, TBillingType type) {
  // The paged list is made once and then kept in the tab, so later searches go on using the same
  // object and only pass it a new filter.
  if (!tab.Pages) {
    TDataGrid* grid = tab.dbgMaster;
    // The lambdas are stored in Pages and run after this call has returned. The service object is
    // held by reference and must outlive them; the grid is held as a pointer of its own, so they
    // do not depend on where the tab struct lives.
    tab.Pages = std::make_shared<TPagedList<TPayment>>(
        tab.PagingBar, &grid->Table(), QStringLiteral("cobranças"),
        [&asaas](const std::string& filter) { return asaas.GetPagePayments(filter); },
        [grid](const std::vector<TPayment>& payments) {
          for (const TPayment& p : payments) AppendChargeRow(grid->Table(), p);
          grid->SetCurrentRow(0);
        });
  }
  // The boxes are read at each search, so a later change to them affects the list only when a new
  // search starts.
  tab.Pages->Search(ChargeFilterText(type, tab.cmbParameter->currentText(), tab.edtvalue->text()));
}

// The eight labels start with placeholder texts and Shown with an empty TPayment;
// ShowChargeDetails and ShowChargeStatus replace them once a charge is read.
TChargeLookupTab BuildChargeLookupTab(QTabWidget* pages, const char* sixthName,
                                      const QString& sixthCaption) {
  TChargeLookupTab t;
  t.Tab = new QWidget(pages);
  t.Tab->setObjectName(QStringLiteral("tabConsultaUnica"));
  auto* layout = new QVBoxLayout(t.Tab);
  layout->setContentsMargins(8, 6, 8, 8);

  auto* grpFilter = new QGroupBox(QStringLiteral("Filtros"), t.Tab);
  grpFilter->setObjectName(QStringLiteral("grpFilterUnico"));
  auto* filter = new QGridLayout(grpFilter);
  filter->setContentsMargins(8, 2, 8, 6);
  auto* lblId =
      new QLabel(QStringLiteral("Id (Identificador único da cobrança no Asaas)"), grpFilter);
  t.edtId = new QLineEdit(grpFilter);
  t.edtId->setObjectName(QStringLiteral("edtId"));
  lblId->setBuddy(t.edtId);
  t.btnPesquisaCobranca = new QPushButton(QStringLiteral("Pesquisar"), grpFilter);
  t.btnPesquisaCobranca->setObjectName(QStringLiteral("btnPesquisaCobranca"));
  filter->addWidget(lblId, 0, 0);
  filter->addWidget(t.edtId, 1, 0);
  filter->addWidget(t.btnPesquisaCobranca, 1, 1);
  filter->setColumnStretch(0, 1);
  layout->addWidget(grpFilter);
  SearchOnEnter(t.edtId, t.btnPesquisaCobranca);

  auto* middle = new QHBoxLayout;
  auto* rows = new QGridLayout;
  rows->setHorizontalSpacing(10);
  rows->setVerticalSpacing(6);
  // Addresses of the struct's own pointers, in the order of kResultRows, so that the loop can fill
  // them by index. A row added to one array must be added to the other and to the loop's limit of
  // 7.
  QLabel** targets[] = {&t.lblUnDateCreated, &t.lblUnDatePayment,       &t.lblUnValue,
                        &t.lblUnNetValue,    &t.lblUnExternalReference, &t.lblUnSixth,
                        &t.lblUnDescription};
  for (int i = 0; i < 7; ++i) {
    const bool sixth = kResultRows[i].Name == nullptr;
    auto* caption =
        new QLabel(sixth ? sixthCaption : QString::fromUtf8(kResultRows[i].Caption), t.Tab);
    // A result of any length wraps inside its cell: the window keeps its width.
    auto* result = new TWrapLabel(QStringLiteral("Resultado"), t.Tab);
    result->setObjectName(QLatin1String(sixth ? sixthName : kResultRows[i].Name));
    SetBold(result);
    rows->addWidget(caption, i, 0, Qt::AlignRight | Qt::AlignVCenter);
    rows->addWidget(result, i, 1);
    *targets[i] = result;
  }
  rows->setColumnStretch(1, 1);
  middle->addLayout(rows, 3);

  auto* grpStatus = new QGroupBox(QStringLiteral("Status"), t.Tab);
  grpStatus->setObjectName(QStringLiteral("grpStatus"));
  auto* status = new QVBoxLayout(grpStatus);
  t.lblUnStatus = new QLabel(QStringLiteral("Status"), grpStatus);
  t.lblUnStatus->setObjectName(QStringLiteral("lblUnStatus"));
  t.lblUnStatus->setAlignment(Qt::AlignCenter);
  SetBold(t.lblUnStatus, 20);
  status->addWidget(t.lblUnStatus);
  middle->addWidget(grpStatus, 2);
  layout->addLayout(middle);

  // Left empty for the screen's own boxes. The stretch added after it takes up the spare height,
  // which keeps everything above it packed at the top.
  t.Results = new QGridLayout;
  t.Results->setVerticalSpacing(2);
  layout->addLayout(t.Results);
  layout->addStretch(1);

  pages->addTab(t.Tab, QStringLiteral("Consulta Individual"));
  return t;
}

// The charge is assigned into the object Shown points to, not given as a new pointer, so whoever
// shares that pointer sees the new charge too. The status label is left to ShowChargeStatus.
void ShowChargeDetails(TChargeLookupTab& tab, const TPayment& p, const std::string& sixthText) {
  tab.lblUnDateCreated->setText(ShortDateText(p.DateCreated));
  // A date of 0 means not confirmed and leaves the label blank; formatted as a date it would read
  // as 30 December 1899.
  tab.lblUnDatePayment->setText(p.ConfirmedDate != 0 ? ShortDateText(p.ConfirmedDate) : QString());
  tab.lblUnValue->setText(MoneyText(p.Value));
  tab.lblUnNetValue->setText(MoneyText(p.NetValue));
  tab.lblUnExternalReference->setText(ToQ(p.ExternalReference));
  tab.lblUnSixth->setText(ToQ(sixthText));
  tab.lblUnDescription->setText(ToQ(p.Description));
  *tab.Shown = p;
}

// Known() is tested before each comparison with a member, so an identifier outside the enumeration
// is never taken for paid or pending.
bool ShowChargeStatus(QLabel* label, const TEnumValue<TStatusPayment>& status,
                      TStatusPayment paid) {
  label->setText(EnumText(status));
  if (status.Known() && status == paid) SetTextColour(label, kStatusPaidColour);
  const bool pending = status.Known() && status == TStatusPayment::PENDING;
  if (pending) SetTextColour(label, kStatusPendingColour);
  // Comes last so that it wins over the colours set above when a status has both.
  if (const auto colour = StatusColour(status)) SetTextColour(label, *colour);
  return pending;
}

// Caption and box share one grid cell through a layout of their own, so a form row takes a single
// grid row; columnSpan widens that whole cell.
QLineEdit* AddLabelledEdit(QWidget* parent, QGridLayout* grid, int row, int column,
                           const QString& caption, const char* name, const QString& text,
                           int columnSpan) {
  auto* label = new QLabel(caption, parent);
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QLatin1String(name));
  label->setBuddy(edit);
  auto* cell = new QVBoxLayout;
  cell->setSpacing(1);
  cell->addWidget(label);
  cell->addWidget(edit);
  grid->addLayout(cell, row, column, 1, columnSpan);
  return edit;
}

// A customer the service already knows is returned as found: the name and e-mail typed are used
// only for a new registration and do not update the old one.
TCustomer CustomerByCpf(TQDAsaas& asaas, const QString& name, const QString& cpf,
                        const QString& email) {
  TCustomer customer = Busy([&] { return asaas.GetCustomerCpf(ToStd(cpf)); });
  // An empty Id is how a CPF without a customer shows up here.
  if (customer.Id.empty()) {
    customer.Name = ToStd(name);
    customer.CpfCnpj = ToStd(cpf);
    customer.Email = ToStd(email);
    Busy([&] { asaas.CreateCustomer(customer); });
  }
  return customer;
}

TChargeScreen::TChargeScreen(QWidget* owner, const TSetup& setup)
    : TScreenForm(owner, setup.Caption), FSetup(setup) {
  setObjectName(QLatin1String(setup.Name));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(setup.Size);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  pgcMaster = new QTabWidget(this);
  pgcMaster->setObjectName(QStringLiteral("pgcMaster"));
  root->addWidget(pgcMaster);
  // Only created here, not yet added as a page: AddListAndLookupTabs does that, after the screen
  // has had the chance to fill it through Gerar.
  tabGerar = new QWidget(pgcMaster);
  tabGerar->setObjectName(QStringLiteral("tabGerar"));
  Gerar = new QVBoxLayout(tabGerar);
}

// The order of these calls is the order of the tabs on screen.
void TChargeScreen::AddListAndLookupTabs(bool withDelete, const char* sixthName,
                                         const QString& sixthCaption) {
  pgcMaster->addTab(tabGerar, QStringLiteral("Gerar"));
  FList = BuildChargeListTab(pgcMaster, withDelete);
  FLookup = BuildChargeLookupTab(pgcMaster, sixthName, sixthCaption);
}

void TChargeScreen::WireChargeTabs() {
  new TChargeActions(this, FList, FLookup);  // owned by the screen
  Connect(FList.btnPesquisar, &QPushButton::clicked, this, [this] { btnPesquisarClick(); });
  Connect(FLookup.btnPesquisaCobranca, &QPushButton::clicked, this,
          [this] { btnPesquisaCobrancaClick(); });
}

// Clears only the list's rows; the filter boxes and the last charge looked up are not reset here.
void TChargeScreen::FormShow() {
  FList.dbgMaster->Table().Clear();
  ApplyWindowTitle();
  Prefill();
  pgcMaster->setCurrentWidget(tabGerar);
}

void TChargeScreen::btnPesquisarClick() { SearchCharges(Asaas, FList, FSetup.Type); }

// The charge is read before any label is touched, so when the read fails the tab still shows the
// previous charge.
void TChargeScreen::btnPesquisaCobrancaClick() {
  const std::string id = ToStd(FLookup.edtId->text());
  const TPayment p = Busy([&] { return Asaas.GetPayment(id); });
  // Sixth is a pointer to a string member of TPayment, and p.*FSetup.Sixth picks that member out
  // of this charge. This is how one lookup serves screens with different sixth labels.
  ShowChargeDetails(FLookup, p, p.*FSetup.Sixth);
  const bool pending = ShowChargeStatus(FLookup.lblUnStatus, p.Status, FSetup.Paid);
  ShowLookup(p, pending);
}

// The date is displayed in the default locale's short format, and no date is set here;
// PrefillChargeForm does that for the due date.
QDateEdit* NewDatePicker(QWidget* parent, const char* name) {
  auto* picker = new QDateEdit(parent);
  picker->setObjectName(QLatin1String(name));
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  return picker;
}

// Only creates the boxes and their first texts. The due date and external reference wait for
// PrefillChargeForm.
TCpfChargeForm AddCpfChargeForm(QWidget* tab, QVBoxLayout* layout, const QString& cpf,
                                const QString& email, const QString& description) {
  TCpfChargeForm f;
  auto* grpCliente = new QGroupBox(QStringLiteral("Informações do Cliente"), tab);
  grpCliente->setObjectName(QStringLiteral("grpCliente"));
  auto* customer = new QGridLayout(grpCliente);
  customer->setContentsMargins(8, 4, 8, 8);
  f.edtNome = AddLabelledEdit(grpCliente, customer, 0, 0, QStringLiteral("Nome do cliente"),
                              "edtNome", QStringLiteral("FULANO DA SILVA"));
  f.edtCPF = AddLabelledEdit(grpCliente, customer, 0, 1, QStringLiteral("CPF"), "edtCPF", cpf);
  f.edtEmail = AddLabelledEdit(grpCliente, customer, 0, 2,
                               QStringLiteral("E-mail (Não Obrigatório)"), "edtEmail", email);
  customer->setColumnStretch(0, 3);
  customer->setColumnStretch(1, 2);
  customer->setColumnStretch(2, 3);
  layout->addWidget(grpCliente);

  auto* charge = new QGridLayout;
  f.edtDescricao =
      AddLabelledEdit(tab, charge, 0, 0, QStringLiteral("Descrição"), "edtDescricao", description);
  // Written with a decimal comma, so it needs a locale that uses one. Where the comma separates
  // thousands, ReadMoney refuses "150,00", as a group must have three digits.
  f.edtValor = AddLabelledEdit(tab, charge, 0, 1, QStringLiteral("Valor"), "edtValor",
                               QStringLiteral("150,00"));
  auto* lblVencimento = new QLabel(QStringLiteral("Vencimento"), tab);
  f.datVencimento = NewDatePicker(tab, "datVencimento");
  lblVencimento->setBuddy(f.datVencimento);
  auto* due = new QVBoxLayout;
  due->setSpacing(1);
  due->addWidget(lblVencimento);
  due->addWidget(f.datVencimento);
  charge->addLayout(due, 0, 2);
  f.edtExternalReference = AddLabelledEdit(
      tab, charge, 0, 3, QStringLiteral("Código identificador"), "edtExternalReference");
  charge->setColumnStretch(0, 4);
  charge->setColumnStretch(1, 1);
  charge->setColumnStretch(2, 1);
  charge->setColumnStretch(3, 2);
  layout->addLayout(charge);
  return f;
}

// Only these two boxes are renewed; name, CPF, e-mail, description and value keep what the
// operator last typed.
void PrefillChargeForm(const TCpfChargeForm& form, const QString& prefix) {
  form.datVencimento->setDateTime(QDateTime::currentDateTime());
  form.edtExternalReference->setText(NewExternalReference(prefix));
}

TPayment CreateCpfCharge(TQDAsaas& asaas, const TCpfChargeForm& form, TBillingType type) {
  // A value that cannot be read is refused before anything is sent, so no
  // customer is registered for a charge that is never made.
  const double value = ReadMoney(form.edtValor->text(), QStringLiteral("Valor"));
  const TCustomer customer =
      CustomerByCpf(asaas, form.edtNome->text(), form.edtCPF->text(), form.edtEmail->text());
  TPayment payment;
  payment.Customer = customer.Id;
  payment.BillingType = type;
  payment.Description = ToStd(form.edtDescricao->text());
  payment.Value = value;
  // Only the date is taken, so the due date is a whole day number without a time, although the
  // picker was prefilled with the current time.
  payment.DueDate = FromQDate(form.datVencimento->date());
  payment.ExternalReference = ToStd(form.edtExternalReference->text());
  Busy([&] { asaas.CreatePayment(payment); });
  return payment;
}

// The wrapped label lets a long text grow downwards instead of widening the window, and the caller
// places the returned group in a layout.
QGroupBox* ExplanationGroup(QWidget* parent, const QString& title, const QString& text) {
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(group);
  auto* label = new QLabel(text, group);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(label);
  return group;
}

}  // namespace QD
