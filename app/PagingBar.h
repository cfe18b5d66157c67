// Paging of the list screens: one page of at most 100 records at a time,
// "Anterior" / "Próxima", and "Carregar todos" with its progress.
//
// A screen keeps one TPagedList per paged grid and calls Search(filter) from
// its search button; the list asks the first page with the filter exactly as
// built, later pages with only the offset changed, and shows where it stands
// in its TPagingBar ("Registros 1–100 de 347"). A search with the same filter
// (after a deletion, say) returns to the page the list was on, or to the last
// page that still exists; another filter starts from the first page.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DataGrid.h"
#include "QDAsaas.h"
#include "ScreenKit.h"

namespace QD {

// Where a list stands: the page from Offset, or every record.
struct TListPosition {
  int Offset = 0;
  bool All = false;
};

// "Registros a–b de n" and the paging buttons. With a status bar given, a
// failed search also says so in its record-count panel.
class TPagingBar : public QWidget {
 public:
  explicit TPagingBar(QWidget* parent = nullptr, TStatusBar* status = nullptr);

  // Where a search with `filter` starts: the current position for the filter
  // shown now, the first page for any other.
  TListPosition PositionFor(const QString& filter) const;
  const QString& Filter() const { return FFilter; }
  TListPosition Position() const { return FPosition; }
  // Offset of the page before / after the one shown.
  int PreviousOffset() const;
  int NextOffset() const { return FPosition.Offset + FCount; }

  // The page from `offset` holds `count` records of `total` (0 = unknown).
  void ShowPage(const QString& filter, int offset, int count, int total, bool hasMore);
  // Every record is shown.
  void ShowAll(const QString& filter, int count);
  // The search failed: no count is left standing.
  void ShowFailure(const QString& filter, bool cancelled);

  QString Text() const { return lblRegistros->text(); }

  QLabel* lblRegistros;
  QPushButton* btnAnterior;
  QPushButton* btnProxima;
  QPushButton* btnCarregarTodos;

 private:
  void Enable(bool previous, bool next, bool all);

  TStatusBar* FStatus;
  QString FFilter;
  TListPosition FPosition;
  int FCount = 0;
  bool FShown = false;
};

// "Registros 1–100 de 347"; "Registros 1–100" when the total is unknown;
// "Nenhum registro" for an empty page.
QString PageRangeText(int offset, int count, int total);

// True when the exception is the client's "Operação cancelada".
bool IsCancellation(const std::exception_ptr& error);

// Throws the client's cancellation ("Operação cancelada").
[[noreturn]] void ThrowCancelled();

// The component of the screen that holds `widget`; null outside a screen.
TQDAsaas* ScreenComponent(QWidget* widget);

template <class T>
class TPagedList {
 public:
  // Fetches one page with the filter given (runs on the request worker: it
  // must only call the component, the one of the screen that holds the bar:
  // "Carregar todos" calls it from several workers at once, each over its
  // own connection of that component).
  using TFetch = std::function<TPage<T>(const std::string& filter)>;
  // Writes the records into the (already emptied) table, with the screen's
  // cursor and record count.
  using TFill = std::function<void(const std::vector<T>&)>;

  // `noun` names the records in the waiting dialog ("clientes").
  TPagedList(TPagingBar* bar, TTableModel* table, const QString& noun, TFetch fetch, TFill fill)
      : FBar(bar),
        FTable(table),
        FWhatPage(QStringLiteral("consultando ") + noun),
        FWhatAll(QStringLiteral("carregando ") + noun),
        FFetch(std::move(fetch)),
        FFill(std::move(fill)) {
    Connect(bar->btnAnterior, &QPushButton::clicked, bar, [this] { Previous(); });
    Connect(bar->btnProxima, &QPushButton::clicked, bar, [this] { Next(); });
    Connect(bar->btnCarregarTodos, &QPushButton::clicked, bar, [this] { LoadAll(); });
  }

  // The screen's search; `filter` asks for the first page (limit=100&offset=0).
  void Search(const QString& filter) { Run(filter, FBar->PositionFor(filter)); }
  void Previous() { Run(FBar->Filter(), {FBar->PreviousOffset(), false}); }
  void Next() { Run(FBar->Filter(), {FBar->NextOffset(), false}); }
  void LoadAll() { Run(FBar->Filter(), {0, true}); }

 private:
  std::string PageFilter(const std::string& filter, int offset) const {
    return offset == 0 ? filter : TQDAsaas::PageFilters(filter, offset);
  }

  // The table keeps the records the rows show, and takes the rows in one go.
  void Fill(std::vector<T> records) {
    TAppendBatch batch(*FTable);
    FFill(FTable->KeepRecords(std::move(records)));
  }

  void Run(const QString& filter, TListPosition at) {
    FTable->Clear();
    const std::string base = ToStd(filter);
    try {
      if (at.All) {
        std::vector<T> all;
        TQDAsaas* asaas = ScreenComponent(FBar);
        RunRequest(BusyOptions(FWhatAll), [&](TRequestProgress& progress) {
          const auto page = [&](int offset) { return FFetch(PageFilter(base, offset)); };
          const auto report = [&](const std::vector<T>& soFar, int total) {
            progress.Report(static_cast<long long>(soFar.size()), total);
            return !progress.Cancelled();
          };
          all = asaas ? asaas->FetchAllPagesParallel<T>(page, report)
                      : TQDAsaas::FetchAllPages<T>(page, report);
          // Stopped between two pages: what came is not the whole list.
          if (progress.Cancelled()) ThrowCancelled();
        });
        const int count = static_cast<int>(all.size());
        Fill(std::move(all));
        FBar->ShowAll(filter, count);
        return;
      }
      TPage<T> page = Busy(FWhatPage, [&] { return FFetch(PageFilter(base, at.Offset)); });
      if (page.Records.empty() && at.Offset > 0) {
        // That page is gone (records deleted): the last one that remains.
        const int step = TQDAsaas::kMaxPageSize;
        at.Offset = page.TotalCount > 0 ? ((page.TotalCount - 1) / step) * step : 0;
        page = Busy(FWhatPage, [&] { return FFetch(PageFilter(base, at.Offset)); });
      }
      const int count = static_cast<int>(page.Records.size());
      Fill(std::move(page.Records));
      FBar->ShowPage(filter, at.Offset, count, page.TotalCount, page.HasMore);
    } catch (...) {
      FBar->ShowFailure(filter, IsCancellation(std::current_exception()));
      throw;
    }
  }

  TPagingBar* FBar;
  TTableModel* FTable;
  QString FWhatPage;
  QString FWhatAll;
  TFetch FFetch;
  TFill FFill;
};

}  // namespace QD
