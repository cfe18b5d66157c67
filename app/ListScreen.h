// The list-screen scaffold: the top panel of a list screen (a "new" button
// and the "Filtros" box with parameter, value and search), the filter text,
// the search on Enter and the status bar with its record count.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace QD {

// "[" + count + "] Registro(s) retornado da consulta".
QString RecordCountText(qsizetype count);

// A value typed by the operator, percent-encoded as one query value, so that
// "&", "=", "+" or blanks search for that text instead of changing the query.
QString EncodeQueryValue(const QString& value);

// Filter of the customer and subscription lists:
// parameter + "=" + encoded value + "&limit=100&offset=0".
QString ListFilterText(const QString& parameter, const QString& value);

// Enter in `edit` presses `button` (a search box and its search button).
void SearchOnEnter(QLineEdit* edit, QPushButton* button);

// Status bar with one 500-pixel panel, as the list screens have.
class TStatusBar : public QStatusBar {
 public:
  explicit TStatusBar(QWidget* parent = nullptr);
  QString PanelText() const;
  void SetPanelText(const QString& text);
  // Writes RecordCountText(count) into the panel.
  void SetRecordCount(qsizetype count);

 private:
  QLabel* FPanel;
};

// The top panel "pnl1" of a list screen: btnNovo on the left, the group
// grpFilter (lbl1 "Parâmetro" cmbParameter, lbl11 "Valor" edtvalue,
// btnPesquisar) on the right. Enter in edtvalue presses btnPesquisar.
struct TListTop {
  QWidget* pnl1 = nullptr;
  QPushButton* btnNovo = nullptr;
  QGroupBox* grpFilter = nullptr;
  QComboBox* cmbParameter = nullptr;
  QLineEdit* edtvalue = nullptr;
  QPushButton* btnPesquisar = nullptr;
};
// Adds it to `root`: btnNovo captioned `newCaption` and at least
// `newWidth` wide; cmbParameter lists `parameters` with the second chosen.
TListTop AddListTop(QWidget* screen, QVBoxLayout* root, const QString& newCaption, int newWidth,
                    const QStringList& parameters);

}  // namespace QD
