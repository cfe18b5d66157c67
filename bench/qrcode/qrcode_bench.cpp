// The QR encoder beside libqrencode (byte mode, level L, automatic mask, the same bytes, the
// same version) and the PIX image beside the encode of its payload. Every figure is a ratio
// measured in this process, interleaved, on CPU time (BenchRatio.h).
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "QDQrEncoder.h"

#ifdef QD_BENCH_BITMAP
#include <QGuiApplication>

#include "QDAsaasAux.h"
#endif

namespace {

// A BR Code shaped payload of 190 bytes, as the service hands out for a dynamic PIX charge.
const std::string& PixPayload() {
  static const std::string p = [] {
    std::string s =
        "00020101021226980014br.gov.bcb.pix2576pix.example.invalid/qr/v2/cobv/"
        "9d36b84fc70b478fb95c12729b90ca25a1b2c3d4e5f60718";
    s += "5204000053039865406123.455802BR5913LOJA EXEMPLO6009SAO PAULO62070503***";
    s.resize(186, '0');
    s += "1D3F";
    return s;
  }();
  return p;
}

// Bytes that fill the byte capacity of `version` at level L exactly, so that both encoders
// land on that version.
std::string FullPayload(int version) {
  QD::TQREncoder enc;
  const int n = enc.VersionInfo(version).Level[0].Capacity[2];
  std::string s;
  for (int i = 0; i < n; ++i)
    s.push_back(PixPayload()[static_cast<size_t>(i) % PixPayload().size()]);
  return s;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void EncodeAgainstLibqrencode(benchmark::State& state, const std::string& data, int version,
                              double goal) {
  auto enc = std::make_unique<QD::TQREncoder>();
  const int len = static_cast<int>(data.size());
  QRcode* check = QRcode_encodeData(len, Bytes(data), 0, QR_ECLEVEL_L);
  const bool same = check && check->version == version &&
                    enc->Encode(Bytes(data), len, version, 0, 2, -1) &&
                    enc->MatrixSide() == check->width;
  QRcode_free(check);
  if (!same) {
    state.SkipWithError("the encoders disagree on the version");
    return;
  }
  qdbench::MeasureRatio(
      state,
      [&] {
        if (!enc->Encode(Bytes(data), len, version, 0, 2, -1)) std::abort();
        benchmark::DoNotOptimize(enc->Dark(0, 0));
      },
      [&] {
        QRcode* code = QRcode_encodeData(len, Bytes(data), 0, QR_ECLEVEL_L);
        if (!code) std::abort();
        benchmark::DoNotOptimize(code->data[0]);
        QRcode_free(code);
      },
      goal);
  state.counters["version"] = version;
  state.counters["bytes"] = len;
}

void BM_EncodeVsLibqrencode_V1(benchmark::State& state) {
  EncodeAgainstLibqrencode(state, FullPayload(1), 1, 0);
}
void BM_EncodeVsLibqrencode_V8Pix190(benchmark::State& state) {
  EncodeAgainstLibqrencode(state, PixPayload(), 8, 0.2);
}
void BM_EncodeVsLibqrencode_V20(benchmark::State& state) {
  EncodeAgainstLibqrencode(state, FullPayload(20), 20, 0);
}
void BM_EncodeVsLibqrencode_V40(benchmark::State& state) {
  EncodeAgainstLibqrencode(state, FullPayload(40), 40, 0.12);
}

BENCHMARK(BM_EncodeVsLibqrencode_V1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeVsLibqrencode_V8Pix190)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeVsLibqrencode_V20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeVsLibqrencode_V40)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef QD_BENCH_BITMAP
// The whole helper (object, settings, drawing) against what it cannot avoid: encoding the
// payload as it does, fitting version first.
void BM_PixImageVsEncode(benchmark::State& state) {
  const std::string& payload = PixPayload();
  auto enc = std::make_unique<QD::TQREncoder>();
  const int len = static_cast<int>(payload.size());
  enc->SetEmodeR(2);
  qdbench::MeasureRatio(
      state,
      [&] {
        auto image = QD::TQDAsaasAux::GetPixPayloaodImage(payload);
        if (!image->SymbolDisped()) std::abort();
        benchmark::DoNotOptimize(image->constBits());
      },
      [&] {
        if (!enc->Encode(Bytes(payload), len, enc->FittingVersion(len, 0), 0, 2, -1)) std::abort();
        benchmark::DoNotOptimize(enc->Dark(0, 0));
      },
      3.0);
  state.counters["bytes"] = len;
}
BENCHMARK(BM_PixImageVsEncode)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef QD_BENCH_BITMAP
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
