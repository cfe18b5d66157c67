// Small widgets the screens compose: a clickable label, a wrapping label, a
// group box with an elided caption, and the application's own pictures.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace QD {

// A label or picture that acts as a link: hand cursor, Clicked() on a left
// click.
class TClickableLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A label for texts of any length: wraps (also inside long words), never
// asks its layout for more width than it gets, can be selected and copied,
// and shows the whole text in a tooltip when it does not fit on one line.
class TWrapLabel : public QLabel {
 public:
  explicit TWrapLabel(const QString& text = {}, QWidget* parent = nullptr);
  // True when the text needs more than one line at the current width.
  bool IsCut() const;

 protected:
  bool event(QEvent* event) override;
};

// A group box whose caption may be longer than the box: the caption is
// drawn elided, the whole caption is its tooltip, and the caption never
// widens the window. title() stays the whole caption.
class TCaptionBox : public QGroupBox {
 public:
  explicit TCaptionBox(QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  // The caption as drawn at the current width.
  QString ShownTitle() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

// One of the application's own pictures (resources/), e.g. "icon-delete.png",
// "pix.jpg". A null pixmap when there is no such picture.
QPixmap Picture(const QString& fileName);

}  // namespace QD
