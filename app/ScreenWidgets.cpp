/*
 * Implements small widgets that adapt to their current size, and the picture lookup. TWrapLabel
 * and TCaptionBox answer tooltip events themselves: they measure the text against the width at
 * that moment, so the tooltip follows resizing without any stored state.
 */
#include "ScreenWidgets.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>

// The pictures are compiled into a static library: register them explicitly.
static void RegisterPictures() { Q_INIT_RESOURCE(pictures); }

namespace QD {

QPixmap Picture(const QString& fileName) {
  // The function-local static makes registration run once, before the first lookup; the comma
  // supplies a value because the function returns void.
  static const bool registered = (RegisterPictures(), true);
  (void)registered;
  return QPixmap(QStringLiteral(":/pictures/") + fileName);
}

void TClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A release outside the label cancels the click. Emitting comes last, so nothing here touches
  // the label after a slot has run.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit Clicked();
}

TWrapLabel::TWrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

bool TWrapLabel::IsCut() const {
  const int room = contentsRect().width() - 2 * margin() - indent();
  return fontMetrics().horizontalAdvance(text()) > room;
}

bool TWrapLabel::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (IsCut())
      QToolTip::showText(help->globalPos(), text(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QLabel::event(e);
}

TCaptionBox::TCaptionBox(QWidget* parent) : QGroupBox(parent) {}

QSize TCaptionBox::minimumSizeHint() const {
  // The contents decide; the caption is elided instead of widening the box.
  return QWidget::minimumSizeHint();
}

QString TCaptionBox::ShownTitle() const {
  // Leaves out two M widths and never goes below zero: at width 200 with an M of 12, the caption
  // gets 176 pixels.
  const int room = std::max(0, width() - 2 * fontMetrics().horizontalAdvance(QLatin1Char('M')));
  return fontMetrics().elidedText(title(), Qt::ElideRight, room);
}

void TCaptionBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  // Only the style option gets the short text; title() is untouched, which lets event() compare
  // the two.
  option.text = ShownTitle();
  painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

bool TCaptionBox::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (ShownTitle() != title())
      QToolTip::showText(help->globalPos(), title(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QGroupBox::event(e);
}

}  // namespace QD
