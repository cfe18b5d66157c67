// A shown charge grid given 10 000 charges as "Carregar todos" gives them
// (the records moved into the table, the rows appended in one batch), then
// sorted by value both ways and by description, then scrolled to the end.
// Each step is the code the interface thread runs for it plus the event
// processing that follows (layout and painting), timed on that thread's CPU
// clock, so that other processes on a busy machine do not count; the longest
// one, median of a few rounds, is reported against 50 ms (the longest wall
// time beside it). The rows' memory is the growth of
// the heap in use (malloc's own count, which a freed block leaves at once)
// across the load, against the bytes of the text the rows show (UTF-8).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QLocale>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "CobrancasKit.h"
#include "Conversions.h"

namespace {

using namespace QD;

constexpr int kRows = 10000;
constexpr int kRounds = 5;
constexpr double kStepGoalMs = 50;
constexpr double kMemoryGoal = 2;

std::vector<TPayment> Charges() {
  const char* words[] = {"Mensalidade", "plano",  "suporte", "anual",      "referente",
                         "contrato",    "número", "serviço", "consultoria"};
  const TBillingType types[] = {TBillingType::BOLETO, TBillingType::PIX, TBillingType::CREDIT_CARD};
  const TStatusPayment statuses[] = {TStatusPayment::PENDING, TStatusPayment::RECEIVED,
                                     TStatusPayment::OVERDUE, TStatusPayment::CONFIRMED};
  const QDateTime now = QDateTime::currentDateTime();
  std::vector<TPayment> charges(kRows);
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
  for (int i = 0; i < kRows; ++i) {
    TPayment& p = charges[static_cast<size_t>(i)];
    p.Id = "pay_" + std::to_string(1000000000000000LL + next() * 7919LL + i);
    std::string description;
    for (unsigned n = 2 + next() % 5; n > 0; --n)
      description += words[next() % 9] + std::string(" ");
    p.Description = description + std::to_string(i);
    p.DateCreated = FromQDateTime(now.addSecs(-static_cast<qint64>(next()) * 97));
    p.BillingType = types[next() % 3];
    p.Status = statuses[next() % 4];
    p.Value = static_cast<double>(next() % 500000) / 100.0;
    p.ExternalReference = next() % 3 ? "pedido-" + std::to_string(next()) : "";
  }
  return charges;
}

double WallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Bytes of the text every data cell shows.
double ShownTextBytes(const TTableModel& table) {
  double bytes = 0;
  for (int row = 0; row < table.rowCount(); ++row)
    for (int c = 0; c < table.columnCount(); ++c)
      if (table.Columns()[static_cast<size_t>(c)].Kind != TColumnKind::Action)
        bytes += static_cast<double>(
            table.data(table.index(row, c), Qt::DisplayRole).toString().toUtf8().size());
  return bytes;
}

struct TResult {
  double LongestStepMs = 0;
  double MemoryRatio = 0;
  double GrowthBytes = 0;
  double TextBytes = 0;
  std::vector<double> Steps;  // the median round's steps, in order
  double LongestWallMs = 0;
};

const TResult& Measure() {
  static const TResult result = [] {
    const std::vector<TPayment> charges = Charges();
    {
      // Fonts, glyphs, locale and collation data are set up once for the
      // process: not the rows' memory.
      TDataGrid warm(ChargeColumns(true));
      warm.resize(1000, 600);
      warm.show();
      for (const TPayment& p : warm.Table().KeepRecords(charges)) AppendChargeRow(warm.Table(), p);
      warm.SortBy(warm.Table().FieldIndex(QStringLiteral("Description")));
      warm.scrollToBottom();
      QApplication::processEvents();
    }
    TDataGrid grid(ChargeColumns(true));
    grid.resize(1000, 600);
    grid.show();
    QApplication::processEvents();
    TTableModel& table = grid.Table();
    const int value = table.FieldIndex(QStringLiteral("Value"));
    const int description = table.FieldIndex(QStringLiteral("Description"));

    std::vector<std::vector<double>> rounds;
    std::vector<double> ratios, growths, texts, walls;
    for (int round = 0; round < kRounds; ++round) {
      std::vector<double> steps;
      auto step = [&](auto&& work) {
        const double cpu = qdbench::ThreadCpuNs();
        const double wall = WallMs();
        work();
        QApplication::processEvents();
        steps.push_back((qdbench::ThreadCpuNs() - cpu) / 1e6);
        walls.push_back(WallMs() - wall);
      };
      step([&] { table.Clear(); });
      table.sort(-1);                        // each round sorts ascending first
      std::vector<TPayment> page = charges;  // what the requests handed back
      malloc_trim(0);
      const size_t before = HeapInUse();
      step([&] {
        TAppendBatch batch(table);
        for (const TPayment& p : table.KeepRecords(std::move(page))) AppendChargeRow(table, p);
        grid.SetCurrentRow(0);
      });
      const size_t after = HeapInUse();
      step([&] { grid.SortBy(value); });
      step([&] { grid.SortBy(value); });
      step([&] { grid.SortBy(description); });
      step([&] { grid.scrollToBottom(); });
      step([&] { grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2); });
      const double text = ShownTextBytes(table);
      // Only the first load into the new grid: later ones reuse what the
      // clearing gave back in ways the heap's count does not separate.
      if (round == 0) {
        growths.push_back(static_cast<double>(after) - static_cast<double>(before));
        texts.push_back(text);
        ratios.push_back(growths.back() / text);
      }
      rounds.push_back(steps);
    }
    std::vector<double> longest;
    for (const auto& steps : rounds)
      longest.push_back(*std::max_element(steps.begin(), steps.end()));
    TResult r;
    r.LongestStepMs = qdbench::Median(longest);
    for (size_t i = 0; i < rounds.size(); ++i)
      if (longest[i] == r.LongestStepMs) r.Steps = rounds[i];
    r.LongestWallMs = *std::max_element(walls.begin(), walls.end());
    r.MemoryRatio = qdbench::Median(ratios);
    r.GrowthBytes = qdbench::Median(growths);
    r.TextBytes = qdbench::Median(texts);
    return r;
  }();
  return result;
}

void BM_Grid10000LongestStepVs50ms(benchmark::State& state) {
  for (auto _ : state) {
    const TResult& r = Measure();
    state.counters["ratio"] = r.LongestStepMs / kStepGoalMs;
    state.counters["goal"] = 1;
    state.counters["longest_ms"] = r.LongestStepMs;
    state.counters["longest_wall_ms"] = r.LongestWallMs;
    const char* names[] = {"clear_ms",     "load_ms",       "sort_value_ms",   "sort_value_desc_ms",
                           "sort_text_ms", "scroll_end_ms", "scroll_middle_ms"};
    for (size_t i = 0; i < r.Steps.size() && i < std::size(names); ++i)
      state.counters[names[i]] = r.Steps[i];
  }
}
BENCHMARK(BM_Grid10000LongestStepVs50ms)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Grid10000MemoryVsText(benchmark::State& state) {
  for (auto _ : state) {
    const TResult& r = Measure();
    state.counters["ratio"] = r.MemoryRatio;
    state.counters["goal"] = kMemoryGoal;
    state.counters["growth_kb"] = r.GrowthBytes / 1024;
    state.counters["text_kb"] = r.TextBytes / 1024;
  }
}
BENCHMARK(BM_Grid10000MemoryVsText)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
