/*
 * Shows which records of a list are on screen and enables the paging buttons to match, remembering
 * the filter and position of the last search. After each query the screen reports the outcome
 * through ShowPage, ShowAll or ShowFailure; PositionFor then tells where a repeated search should
 * resume. The free functions beside it word the range, raise and recognise cancellations, and find
 * a widget's service component.
 */
#include "PagingBar.h"

#include <QHBoxLayout>
#include <algorithm>

namespace QD {

// Offsets count from zero, the text from one: offset 100, count 50 and total 320 give "Registros
// 101–150 de 320". With total 0 the same page reads "Registros 101–150".
QString PageRangeText(int offset, int count, int total) {
  if (count <= 0) return QStringLiteral("Nenhum registro");
  const int first = offset + 1;
  const int last = offset + count;
  // A total smaller than what was shown is not a total the service kept.
  if (total >= last) return QStringLiteral("Registros %1–%2 de %3").arg(first).arg(last).arg(total);
  return QStringLiteral("Registros %1–%2").arg(first).arg(last);
}

// The pointer must hold an exception, since rethrowing a null one is undefined. The Cancelled kind
// set by ThrowCancelled is what this recognises.
bool IsCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const EAsaasException& e) {
    return e.Failure() == TAsaasFailure::Cancelled;
  } catch (...) {
    return false;
  }
}

void ThrowCancelled() { throw EAsaasException("Operação cancelada", TAsaasFailure::Cancelled); }

// Searches from the widget itself up through its parents. The pointer leads into the screen found,
// so it is valid only while that screen lives.
TQDAsaas* ScreenComponent(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* screen = dynamic_cast<TScreenForm*>(w)) return &screen->Asaas;
  return nullptr;
}

TPagingBar::TPagingBar(QWidget* parent, TStatusBar* status)
    : QWidget(parent),
      lblRegistros(new QLabel(this)),
      btnAnterior(new QPushButton(QStringLiteral("Anterior"), this)),
      btnProxima(new QPushButton(QStringLiteral("Próxima"), this)),
      btnCarregarTodos(new QPushButton(QStringLiteral("Carregar todos"), this)),
      FStatus(status) {
  setObjectName(QStringLiteral("PagingBar"));
  lblRegistros->setObjectName(QStringLiteral("lblRegistros"));
  btnAnterior->setObjectName(QStringLiteral("btnAnterior"));
  btnProxima->setObjectName(QStringLiteral("btnProxima"));
  btnCarregarTodos->setObjectName(QStringLiteral("btnCarregarTodos"));
  lblRegistros->setMinimumWidth(lblRegistros->fontMetrics().horizontalAdvance(
      QStringLiteral("Registros 10000–10100 de 100000")));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->addWidget(lblRegistros, 1);
  layout->addWidget(btnAnterior);
  layout->addWidget(btnProxima);
  layout->addWidget(btnCarregarTodos);
  Enable(false, false, false);
}

// A different filter, or a bar that has not shown a result yet, starts from the default position.
TListPosition TPagingBar::PositionFor(const QString& filter) const {
  return FShown && filter == FFilter ? FPosition : TListPosition{};
}

int TPagingBar::PreviousOffset() const {
  return std::max(0, FPosition.Offset - TQDAsaas::kMaxPageSize);
}

void TPagingBar::ShowPage(const QString& filter, int offset, int count, int total, bool hasMore) {
  FFilter = filter;
  FPosition = {offset, false};
  FCount = count;
  FShown = true;
  lblRegistros->setText(PageRangeText(offset, count, total));
  Enable(offset > 0, hasMore && count > 0, offset > 0 || hasMore);
}

void TPagingBar::ShowAll(const QString& filter, int count) {
  FFilter = filter;
  FPosition = {0, true};
  FCount = count;
  FShown = true;
  lblRegistros->setText(PageRangeText(0, count, count));
  Enable(false, false, false);
}

// FShown stays as it was: a failure alone does not count as a shown list.
void TPagingBar::ShowFailure(const QString& filter, bool cancelled) {
  // A retry of the same search goes back where the list was.
  if (filter != FFilter) FPosition = {};
  FFilter = filter;
  FCount = 0;
  const QString text = cancelled ? QStringLiteral("Consulta cancelada: nenhum registro exibido")
                                 : QStringLiteral("A consulta falhou: nenhum registro exibido");
  // The message appears in one place only: the status bar when there is one, otherwise the label.
  lblRegistros->setText(FStatus ? QString() : text);
  if (FStatus) FStatus->SetPanelText(text);
  Enable(false, false, false);
}

void TPagingBar::Enable(bool previous, bool next, bool all) {
  btnAnterior->setEnabled(previous);
  btnProxima->setEnabled(next);
  btnCarregarTodos->setEnabled(all);
}

}  // namespace QD
