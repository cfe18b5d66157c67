// One figure of the "Painel": a caption, the amount in large type and a line
// below it (how many charges, or why the amount is missing). Clicking it
// runs its action (the list behind the amount).
#pragma once

#include <QFrame>
#include <QString>
#include <functional>

class QLabel;

namespace QD {

class TFigurePanel : public QFrame {
 public:
  // `name` prefixes the labels' object names: name + "Valor", name + "Detalhe".
  TFigurePanel(const QString& caption, const QString& name, const QColor& accent,
               QWidget* parent = nullptr);

  void ShowAmount(const QString& amount, const QString& detail);
  // The amount is unknown: "—", and the reason below it.
  void ShowFailure(const QString& reason);
  bool Failed() const { return FFailed; }

  QString AmountText() const;
  QString DetailText() const;

  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QLabel* FAmount;
  QLabel* FDetail;
  QColor FAccent;
  bool FFailed = false;
};

// The text a figure shows for an amount it could not get.
inline const QString kMissingFigure = QStringLiteral("—");

}  // namespace QD
