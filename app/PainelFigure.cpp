/*
 * Builds one clickable figure as three stacked labels and switches it between two states, an
 * amount or a failure. The constructor starts with the missing-figure text, so a panel shows no
 * number until ShowAmount is called. ShowAmount and ShowFailure each set both texts, both colours,
 * the tooltip and the failed flag, so they can follow each other in any order without traces of
 * the previous state.
 */
#include "PainelFigure.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace QD {

namespace {
// Works on a copy of the label's palette, so only the text colour changes and the other roles
// stay.
void SetColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}
}  // namespace

TFigurePanel::TFigurePanel(const QString& caption, const QString& name, const QColor& accent,
                           QWidget* parent)
    : QFrame(parent), FAccent(accent) {
  setObjectName(name);
  setFrameShape(QFrame::StyledPanel);
  // Without this the white Window colour set below would not be painted behind the labels.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setCursor(Qt::PointingHandCursor);
  setMinimumWidth(170);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(2);
  auto* title = new QLabel(caption, this);
  title->setObjectName(name + QStringLiteral("Titulo"));
  SetColour(title, QColor(90, 90, 90));
  FAmount = new QLabel(kMissingFigure, this);
  FAmount->setObjectName(name + QStringLiteral("Valor"));
  QFont big = FAmount->font();
  big.setPointSize(16);
  big.setBold(true);
  FAmount->setFont(big);
  SetColour(FAmount, FAccent);
  FDetail = new QLabel(this);
  FDetail->setObjectName(name + QStringLiteral("Detalhe"));
  FDetail->setWordWrap(true);
  SetColour(FDetail, QColor(90, 90, 90));
  layout->addWidget(title);
  layout->addWidget(FAmount);
  layout->addWidget(FDetail);
  layout->addStretch(1);
}

void TFigurePanel::ShowAmount(const QString& amount, const QString& detail) {
  FFailed = false;
  FAmount->setText(amount);
  SetColour(FAmount, FAccent);
  FDetail->setText(detail);
  // Removes the reason an earlier failure may have left as tooltip.
  FDetail->setToolTip({});
  SetColour(FDetail, QColor(90, 90, 90));
}

void TFigurePanel::ShowFailure(const QString& reason) {
  FFailed = true;
  FAmount->setText(kMissingFigure);
  SetColour(FAmount, QColor(128, 128, 128));
  FDetail->setText(reason);
  FDetail->setToolTip(reason);
  SetColour(FDetail, QColor(192, 0, 0));
}

QString TFigurePanel::AmountText() const { return FAmount->text(); }
QString TFigurePanel::DetailText() const { return FDetail->text(); }

void TFigurePanel::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // The release must still be inside the panel, so dragging out before letting go cancels the
  // click. An unset OnClick does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    OnClick();
}

}  // namespace QD
