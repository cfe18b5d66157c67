// Encoding a 180-byte PIX payload at level L with automatic mask: our encoder beside
// libqrencode, same payload, same level, automatic version. Prints the medians and their ratio.
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "QDQrEncoder.h"

#ifdef QD_BENCH_BITMAP
#include <QGuiApplication>

#include "QDAsaasAux.h"
#endif

namespace {

// A BR Code shaped payload of 180 characters.
const std::string& Payload() {
  static const std::string p = [] {
    std::string s =
        "00020101021226980014br.gov.bcb.pix2576pix.example.invalid/qr/v2/cobv/"
        "9d36b84fc70b478fb95c12729b90ca25a1b2c3d4e5f60718";
    s += "5204000053039865406123.455802BR5913LOJA EXEMPLO6009SAO PAULO62070503***6304";
    s.resize(176, '0');
    s += "1D3F";
    return s;
  }();
  return p;
}

void BM_EncodeOurs(benchmark::State& state) {
  auto enc = std::make_unique<QD::TQREncoder>();
  const auto* data = reinterpret_cast<const uint8_t*>(Payload().data());
  const int len = static_cast<int>(Payload().size());
  enc->SetEmodeR(2);
  for (auto _ : state) {
    const int version = enc->FittingVersion(len, 0);
    const bool ok = enc->Encode(data, len, version, 0, 2, -1);
    if (!ok) state.SkipWithError("encoding failed");
    benchmark::DoNotOptimize(enc->Dark(0, 0));
  }
}

void BM_EncodeLibqrencode(benchmark::State& state) {
  const auto* data = reinterpret_cast<const unsigned char*>(Payload().data());
  const int len = static_cast<int>(Payload().size());
  for (auto _ : state) {
    QRcode* code = QRcode_encodeData(len, data, 0, QR_ECLEVEL_L);
    if (!code) {
      state.SkipWithError("libqrencode failed");
      break;
    }
    benchmark::DoNotOptimize(code->data[0]);
    QRcode_free(code);
  }
}

#ifdef QD_BENCH_BITMAP
void BM_GetPixPayloaodImage(benchmark::State& state) {
  for (auto _ : state) {
    auto image = QD::TQDAsaasAux::GetPixPayloaodImage(Payload());
    if (!image->SymbolDisped()) state.SkipWithError("not painted");
    benchmark::DoNotOptimize(image->constBits());
  }
}
#endif

constexpr int kRepetitions = 15;

BENCHMARK(BM_EncodeOurs)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_EncodeLibqrencode)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
#ifdef QD_BENCH_BITMAP
BENCHMARK(BM_GetPixPayloaodImage)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
#endif

// Console output plus the median of every benchmark, for the ratio line.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef QD_BENCH_BITMAP
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto ours = reporter.medians.find("BM_EncodeOurs");
  const auto theirs = reporter.medians.find("BM_EncodeLibqrencode");
  if (ours != reporter.medians.end() && theirs != reporter.medians.end() && ours->second > 0)
    std::printf("payload %zu bytes, level L: libqrencode median / ours median = %.2f\n",
                Payload().size(), theirs->second / ours->second);
  return 0;
}
