/*
 * Builds the parts that list screens share: the top panel with its filter box, the query text for
 * a search, and the status bar showing the record count. AddListTop creates the widgets, wires
 * Enter to the search button and hands the pointers back; connecting the buttons to an actual
 * search is left to the caller.
 */
#include "ListScreen.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace QD {

QString RecordCountText(qsizetype count) {
  return QStringLiteral("[%1] Registro(s) retornado da consulta").arg(count);
}

// Percent-encoding works on the UTF-8 bytes and yields ASCII only, so fromLatin1 loses nothing.
// Example: "a&b c" becomes "a%26b%20c".
QString EncodeQueryValue(const QString& value) {
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Only the value is encoded; the parameter goes in as given, so it must already be a valid query
// name. Example: "name" and "João" give "name=Jo%C3%A3o&limit=100&offset=0".
QString ListFilterText(const QString& parameter, const QString& value) {
  return parameter + QLatin1Char('=') + EncodeQueryValue(value) +
         QStringLiteral("&limit=100&offset=0");
}

// The button is the connection's context object, so the handler is dropped if the button is
// destroyed first. While the button is disabled, Enter does nothing.
void SearchOnEnter(QLineEdit* edit, QPushButton* button) {
  QObject::connect(edit, &QLineEdit::returnPressed, button, [button] {
    if (button->isEnabled()) button->click();
  });
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), FPanel(new QLabel(this)) {
  setObjectName(QStringLiteral("StatusBar"));
  setSizeGripEnabled(false);
  FPanel->setObjectName(QStringLiteral("StatusBarPanel0"));
  FPanel->setFixedWidth(500);
  FPanel->setFrameShape(QFrame::StyledPanel);
  FPanel->setFrameShadow(QFrame::Sunken);
  addWidget(FPanel);
}

QString TStatusBar::PanelText() const { return FPanel->text(); }
void TStatusBar::SetPanelText(const QString& text) { FPanel->setText(text); }
void TStatusBar::SetRecordCount(qsizetype count) { SetPanelText(RecordCountText(count)); }

// The widgets belong to their Qt parents, with pnl1 under the screen; the returned struct only
// points at them and must not outlive the screen.
TListTop AddListTop(QWidget* screen, QVBoxLayout* root, const QString& newCaption, int newWidth,
                    const QStringList& parameters) {
  TListTop t;
  t.pnl1 = new QWidget(screen);
  t.pnl1->setObjectName(QStringLiteral("pnl1"));
  t.pnl1->setFixedHeight(73);
  auto* top = new QHBoxLayout(t.pnl1);
  top->setContentsMargins(8, 4, 8, 4);
  t.btnNovo = new QPushButton(newCaption, t.pnl1);
  t.btnNovo->setObjectName(QStringLiteral("btnNovo"));
  t.btnNovo->setMinimumSize(newWidth, 40);
  top->addWidget(t.btnNovo, 0, Qt::AlignLeft | Qt::AlignVCenter);
  top->addStretch(1);

  t.grpFilter = new QGroupBox(QStringLiteral("Filtros"), t.pnl1);
  t.grpFilter->setObjectName(QStringLiteral("grpFilter"));
  t.grpFilter->setFixedWidth(538);
  auto* filter = new QHBoxLayout(t.grpFilter);
  filter->setContentsMargins(10, 4, 10, 8);
  auto* lbl1 = new QLabel(QStringLiteral("Parâmetro"), t.grpFilter);
  lbl1->setObjectName(QStringLiteral("lbl1"));
  t.cmbParameter = new QComboBox(t.grpFilter);
  t.cmbParameter->setObjectName(QStringLiteral("cmbParameter"));
  t.cmbParameter->addItems(parameters);
  // Index 1 is the second entry, so `parameters` needs at least two for one to be preselected.
  t.cmbParameter->setCurrentIndex(1);
  auto* lbl11 = new QLabel(QStringLiteral("Valor"), t.grpFilter);
  lbl11->setObjectName(QStringLiteral("lbl11"));
  t.edtvalue = new QLineEdit(t.grpFilter);
  t.edtvalue->setObjectName(QStringLiteral("edtvalue"));
  t.btnPesquisar = new QPushButton(QStringLiteral("Pesquisar"), t.grpFilter);
  t.btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
  filter->addWidget(lbl1);
  filter->addWidget(t.cmbParameter, 2);
  filter->addSpacing(8);
  filter->addWidget(lbl11);
  filter->addWidget(t.edtvalue, 3);
  filter->addSpacing(8);
  filter->addWidget(t.btnPesquisar);
  top->addWidget(t.grpFilter);
  root->addWidget(t.pnl1);
  SearchOnEnter(t.edtvalue, t.btnPesquisar);
  return t;
}

}  // namespace QD
