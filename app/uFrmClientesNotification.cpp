/*
 * Shows one customer's notification settings as three groups of check boxes and sends the edited
 * settings back. SetIdClient has to come first: FormShow uses the fetched customer for the caption
 * and for fetching the settings list. LoadNotifications then finds the list entry for each group,
 * keeps its position in FBound and fills the controls; btnSalvarClick uses the same positions to
 * write the controls back into a copy of the list. Controls are found by object names built from
 * the group index, so the constructor, loading and saving must agree on TickName and DaysName.
 */
#include "uFrmClientesNotification.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <stdexcept>

namespace QD {

namespace {

const QString kCaption = QStringLiteral("Clientes - Asaas V3 - Varden Sistemas");

const char* const kExplanation =
    "As notificações são a forma de o Asaas manter você e o seu cliente informados sobre as "
    "cobranças: recebimento, atraso, alterações.\n\n"
    "Todas as notificações de um cliente podem ser desligadas com o atributo "
    "notificationDisabled.\n\n"
    "Por padrão, o Asaas cria sete notificações para cada cliente novo, entre elas:";

// The check boxes of group i are "chk" + i + suffix; the field each shows.
struct TTickDef {
  const char* Suffix;
  const char* Caption;
  // Pointer to the member behind the tick, so one table serves both directions: loading reads
  // n.*Field and saving writes element.*Field.
  bool TNotificationCustomer::*Field;
  int Row;
  int Column;  // 0 "Para mim:", 1 "Para meu cliente:"
};

// In creation (and tab) order.
const TTickDef kTicks[] = {
    {"CWhatsApp", "WhatsApp", &TNotificationCustomer::WhatsappEnabledForCustomer, 0, 1},
    {"MEmail", "Email", &TNotificationCustomer::EmailEnabledForProvider, 1, 0},
    {"CEmail", "Email", &TNotificationCustomer::EmailEnabledForCustomer, 1, 1},
    {"MSMS", "SMS", &TNotificationCustomer::SmsEnabledForProvider, 2, 0},
    {"CSMS", "SMS", &TNotificationCustomer::SmsEnabledForCustomer, 2, 1},
};

// Which setting a group edits: the service lists the same events for every
// customer, in an order of its own, and two events twice (on the day and
// some days apart), told apart by the days.
enum class TOffset { Zero, NotZero };

struct TGroupDef {
  const char* Name;
  const char* Caption;
  int Height;
  TNotificationEvent Event;
  TOffset Offset;
};

// The position in this table is the group index used for FBound and in the control names, and the
// loops run over exactly 3 groups. The group at index 2 gets the days box, so reordering the
// entries would move that box to another event.
const TGroupDef kGroups[] = {
    {"grp1", "Aviso de cobrança recebida", 95, TNotificationEvent::PAYMENT_RECEIVED, TOffset::Zero},
    {"grp11", "Aviso de cobrança vencida", 95, TNotificationEvent::PAYMENT_OVERDUE, TOffset::Zero},
    // The days are this group's own box, so any number of them but 0 (the
    // warning on the due date itself).
    {"grp111", "Aviso a cada [?] dias antes do vencimento", 131,
     TNotificationEvent::PAYMENT_DUEDATE_WARNING, TOffset::NotZero},
};

// Both the event and the zero test on the days have to agree. For grp111 a warning with offset 10
// gives false == false and matches, while one with offset 0 gives true == false and does not; an
// overdue entry with offset 7 does not match grp11.
bool Matches(const TGroupDef& group, const TNotificationCustomer& n) {
  return n.Event == group.Event && (n.ScheduleOffset == 0) == (group.Offset == TOffset::Zero);
}

// The headings and the groups both use these two values, so the ticks line up under their heading:
// the left margin is 24 and the first column is at least 360 - 24 = 336 wide.
constexpr int kLeftColumnX = 24;    // where the "Para mim:" ticks start
constexpr int kRightColumnX = 360;  // where the "Para meu cliente:" ticks start

// Group 1 with suffix "MEmail" gives "chk1MEmail". The index counts from 0 and is unrelated to the
// digits in grp1, grp11 and grp111.
QString TickName(int i, const char* suffix) {
  return QStringLiteral("chk%1%2").arg(i).arg(QLatin1String(suffix));
}

QString DaysName(int i) { return QStringLiteral("edt%1").arg(i); }

// Places a control at a column's x inside a row of a group.
void PlaceAt(QGridLayout* grid, QWidget* w, int row, int column) {
  grid->addWidget(w, row, column, Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace

TfrmClientesNotification::TfrmClientesNotification(QWidget* owner) : TScreenForm(owner, kCaption) {
  setObjectName(QStringLiteral("frmClientesNotification"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  // 718 x 634 outside, with a usual window frame.
  resize(702, 595);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  scroll->setWidget(content);
  // Tall enough for the fixed parts: 10 margin + 139 + 41 + 95 + 95 + 131 + 60 for the button row
  // make 571. A lower window scrolls instead of squeezing them.
  content->setMinimumHeight(575);
  auto* root = new QVBoxLayout(content);
  root->setContentsMargins(0, 10, 0, 0);
  root->setSpacing(0);

  // The caption carries the customer's name and e-mail, of any length.
  grpInfo = new TCaptionBox(content);
  grpInfo->setObjectName(QStringLiteral("grpInfo"));
  grpInfo->setFixedHeight(139);
  auto* info = new QVBoxLayout(grpInfo);
  auto* lbl2 = new QLabel(QString::fromUtf8(kExplanation), grpInfo);
  lbl2->setObjectName(QStringLiteral("lbl2"));
  lbl2->setWordWrap(true);
  lbl2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  info->addWidget(lbl2);
  root->addWidget(grpInfo);

  auto* pnl1 = new QWidget(content);
  pnl1->setObjectName(QStringLiteral("pnl1"));
  pnl1->setFixedHeight(41);
  auto* lbl1 = new QLabel(QStringLiteral("Para mim:"), pnl1);
  lbl1->setObjectName(QStringLiteral("lbl1"));
  auto* lbl3 = new QLabel(QStringLiteral("Para meu cliente:"), pnl1);
  lbl3->setObjectName(QStringLiteral("lbl3"));
  for (QLabel* l : {lbl1, lbl3}) {
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
  }
  auto* heads = new QGridLayout(pnl1);
  heads->setContentsMargins(kLeftColumnX, 0, 0, 0);
  heads->setColumnMinimumWidth(0, kRightColumnX - kLeftColumnX);
  heads->setColumnStretch(1, 1);
  heads->addWidget(lbl1, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
  heads->addWidget(lbl3, 0, 1, Qt::AlignLeft | Qt::AlignBottom);
  root->addWidget(pnl1);

  QWidget* previous = nullptr;
  // Appends a widget to the tab order; previous carries the last one from call to call, so the
  // order of the chain calls is the order of the Tab key.
  auto chain = [&previous, this](QWidget* w) {
    if (previous) setTabOrder(previous, w);
    previous = w;
  };
  chain(grpInfo);
  for (int i = 0; i < 3; ++i) {
    auto* group = new QGroupBox(QString::fromUtf8(kGroups[i].Caption), content);
    group->setObjectName(QLatin1String(kGroups[i].Name));
    group->setFixedHeight(kGroups[i].Height);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(kLeftColumnX, 4, 8, 6);
    grid->setColumnMinimumWidth(0, kRightColumnX - kLeftColumnX);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(2);
    for (const TTickDef& tick : kTicks) {
      auto* box = new QCheckBox(QLatin1String(tick.Caption), group);
      box->setObjectName(TickName(i, tick.Suffix));
      PlaceAt(grid, box, tick.Row, tick.Column);
      chain(box);
    }
    if (i == 2) {
      auto* days = new QWidget(group);
      auto* row = new QHBoxLayout(days);
      row->setContentsMargins(0, 4, 0, 0);
      auto* lbl4 = new QLabel(QStringLiteral("Enviar cobranças"), days);
      lbl4->setObjectName(QStringLiteral("lbl4"));
      auto* edt2 = new QLineEdit(days);
      edt2->setObjectName(DaysName(2));
      edt2->setFixedWidth(48);
      auto* lbl5 = new QLabel(QStringLiteral("dias antes do vencimento"), days);
      lbl5->setObjectName(QStringLiteral("lbl5"));
      row->addWidget(lbl4);
      row->addWidget(edt2);
      row->addWidget(lbl5);
      row->addStretch(1);
      // The ticks fill rows 0 to 2, so the days go into row 3, across both columns.
      grid->addWidget(days, 3, 0, 1, 2);
      chain(edt2);
    }
    root->addWidget(group);
  }

  btnSalvar = new QPushButton(QStringLiteral("Atualizar Notificações"), content);
  btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
  btnSalvar->setFixedHeight(30);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(10, 10, 10, 20);
  bottom->addWidget(btnSalvar);
  root->addLayout(bottom);
  root->addStretch(1);
  chain(btnSalvar);

  Connect(btnSalvar, &QPushButton::clicked, this, [this] { btnSalvarClick(); });
}

void TfrmClientesNotification::SetIdClient(const QString& id) {
  // If the fetch throws, the assignment does not happen and FCustomer stays as it was.
  FCustomer = Busy([&] { return Asaas.GetCustomer(ToStd(id)); });
}

void TfrmClientesNotification::FormShow() {
  ApplyWindowTitle();
  grpInfo->setTitle(QStringLiteral("Atualizar Notificações - ") + ToQ(FCustomer.Name) +
                    QLatin1Char('[') + ToQ(FCustomer.Email) + QLatin1Char(']'));
  // A throw here leaves FList unassigned and skips LoadNotifications; on a first showing FList is
  // then still empty, which btnSalvarClick checks before sending.
  FList = Busy([&] { return Asaas.GetListNotificationCustomer(FCustomer.Id); });
  LoadNotifications();
}

void TfrmClientesNotification::LoadNotifications() {
  const auto& list = *FList;
  const QList<QWidget*> controls = findChildren<QWidget*>();
  for (int group = 0; group < 3; ++group) {
    // Starts from -1 on every load so no position from an earlier list survives. The loop stops at
    // the first match: if entries 4 and 9 both fit, 4 is bound.
    FBound[group] = -1;
    for (size_t i = 0; i < list.size() && FBound[group] < 0; ++i)
      if (Matches(kGroups[group], list[i])) FBound[group] = static_cast<int>(i);
    // A group without its setting shows nothing it could later send to another.
    findChild<QGroupBox*>(QLatin1String(kGroups[group].Name))->setEnabled(FBound[group] >= 0);
    // Its boxes keep whatever they showed, but the group is disabled and btnSalvarClick refuses to
    // send while a group is unbound.
    if (FBound[group] < 0) continue;
    const TNotificationCustomer& n = list[static_cast<size_t>(FBound[group])];
    for (QWidget* control : controls) {
      if (auto* box = qobject_cast<QCheckBox*>(control)) {
        for (const TTickDef& tick : kTicks)
          if (box->objectName() == TickName(group, tick.Suffix)) box->setChecked(n.*tick.Field);
      } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // True for group 2 alone, since the constructor creates just edt2 under such a name.
        if (edit->objectName() == DaysName(group)) edit->setText(QString::number(n.ScheduleOffset));
      }
    }
  }
  if (const QString missing = MissingGroups(); !missing.isEmpty())
    Seam().ShowMessage(this, QStringLiteral("O Asaas não listou para este cliente a notificação "
                                            "de:\r") +
                                 missing +
                                 QStringLiteral("\rO grupo sem a sua notificação fica desligado "
                                                "e nada será alterado ao atualizar."));
}

QString TfrmClientesNotification::MissingGroups() const {
  QStringList missing;
  for (int group = 0; group < 3; ++group)
    if (FBound[group] < 0)
      missing << QString::fromUtf8(kGroups[group].Caption) + QStringLiteral(" (") +
                     ToQ(EnumToIdentifier(kGroups[group].Event)) + QLatin1Char(')');
  return missing.join(QLatin1Char('\r'));
}

void TfrmClientesNotification::btnSalvarClick() {
  // Has to precede the dereference of FList further down; an empty optional has no list to edit.
  if (!FList) {
    Seam().ShowMessage(this, QStringLiteral("As notificações deste cliente não foram carregadas; "
                                            "nada foi enviado."));
    return;
  }
  // Another setting in place of a missing one would change what the
  // operator did not see.
  if (const QString missing = MissingGroups(); !missing.isEmpty()) {
    Seam().ShowMessage(this, QStringLiteral("O Asaas não listou para este cliente a notificação "
                                            "de:\r") +
                                 missing + QStringLiteral("\rNada foi enviado."));
    return;
  }
  auto& list = *FList;
  // Read every box first: a day box that is not a number leaves the list as
  // fetched.
  std::vector<TNotificationCustomer> changed = list;
  const QList<QWidget*> controls = findChildren<QWidget*>();
  for (int group = 0; group < 3; ++group) {
    // MissingGroups was empty, so FBound holds no -1 here; cast to size_t, a -1 would become a
    // huge index. The positions were found in FList and stay valid in changed, its copy.
    TNotificationCustomer& element = changed[static_cast<size_t>(FBound[group])];
    for (QWidget* control : controls) {
      if (auto* box = qobject_cast<QCheckBox*>(control)) {
        for (const TTickDef& tick : kTicks)
          if (box->objectName() == TickName(group, tick.Suffix))
            element.*tick.Field = box->isChecked();
      } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (edit->objectName() == DaysName(group))
          element.ScheduleOffset =
              ReadInteger(edit->text(), QStringLiteral("dias antes do vencimento"));
      }
    }
  }
  // Reached once all groups were read without a throw. Entries bound to no group travel in the
  // same list, untouched by the loop.
  list = std::move(changed);
  Busy([&] { Asaas.UpdateNotification(list); });
  Seam().ShowMessage(this, QStringLiteral("Notificações atualizada com sucesso!"));
}

}  // namespace QD
