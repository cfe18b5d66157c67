#include "QDQrMaskScore.h"

#include <atomic>

#include "QDQrTables.h"

namespace QD {
namespace qr {

namespace {

std::atomic<bool> gPortableScoring{false};

TMaskTables BuildMaskTables() {
  TMaskTables t{};
  for (int m = 0; m < 8; ++m)
    for (int r = 0; r < kQrMaxSide; ++r)
      for (int c = 0; c < kQrMaxSide; ++c)
        if (MaskCondition(m, r, c)) {
          SetBit(t.Row[m][r], c);
          SetBit(t.Col[m][c], r);
        }
  return t;
}

// ---- mask scoring ------------------------------------------------------------------------------
//
// The penalty rule on bit lines of N words, N the fewest that hold a line plus the eight modules
// beyond its end the finder-like test looks at: there the missing words read as light, as the
// edge does. Small symbols thus cost one word per line instead of three.

// Forced inline: the scoring is compiled once per instruction set below, and every helper must
// be compiled inside each copy.
#if defined(__GNUC__) || defined(__clang__)
#define QD_SCORE_INLINE __attribute__((always_inline)) inline
#else
#define QD_SCORE_INLINE inline
#endif

template <int N>
struct TBits {
  uint64_t W[N];
};

template <int N>
QD_SCORE_INLINE TBits<N> Load(const TLine& l) {
  TBits<N> b;
  for (int i = 0; i < N; ++i) b.W[i] = l.W[i];
  return b;
}
template <int N>
QD_SCORE_INLINE TBits<N> operator&(const TBits<N>& a, const TBits<N>& b) {
  TBits<N> r;
  for (int i = 0; i < N; ++i) r.W[i] = a.W[i] & b.W[i];
  return r;
}
template <int N>
QD_SCORE_INLINE TBits<N> operator^(const TBits<N>& a, const TBits<N>& b) {
  TBits<N> r;
  for (int i = 0; i < N; ++i) r.W[i] = a.W[i] ^ b.W[i];
  return r;
}
template <int N>
QD_SCORE_INLINE TBits<N> operator~(const TBits<N>& a) {
  TBits<N> r;
  for (int i = 0; i < N; ++i) r.W[i] = ~a.W[i];
  return r;
}
// a & ~b
template <int N>
QD_SCORE_INLINE TBits<N> AndNot(const TBits<N>& a, const TBits<N>& b) {
  TBits<N> r;
  for (int i = 0; i < N; ++i) r.W[i] = a.W[i] & ~b.W[i];
  return r;
}
// Bit k of the result is bit k + n of a, 0 < n < 64.
template <int S, int N>
QD_SCORE_INLINE TBits<N> Shr(const TBits<N>& a) {
  TBits<N> r;
  for (int i = 0; i + 1 < N; ++i) r.W[i] = (a.W[i] >> S) | (a.W[i + 1] << (64 - S));
  r.W[N - 1] = a.W[N - 1] >> S;
  return r;
}
// Bit k of the result is bit k - n of a, 0 < n < 64.
template <int S, int N>
QD_SCORE_INLINE TBits<N> Shl(const TBits<N>& a) {
  TBits<N> r;
  r.W[0] = a.W[0] << S;
  for (int i = 1; i < N; ++i) r.W[i] = (a.W[i] << S) | (a.W[i - 1] >> (64 - S));
  return r;
}
template <int N>
QD_SCORE_INLINE int PopCount(const TBits<N>& a) {
  int n = 0;
  for (int i = 0; i < N; ++i) n += __builtin_popcountll(a.W[i]);
  return n;
}
template <int N>
QD_SCORE_INLINE TBits<N> LowBits(int n) {
  TBits<N> l;
  for (int w = 0; w < N; ++w) {
    const int bits = n - 64 * w;
    l.W[w] = bits >= 64 ? ~uint64_t{0} : bits <= 0 ? 0 : (uint64_t{1} << bits) - 1;
  }
  return l;
}

// Runs of five or more and the bounded 1:1:3:1:1 pattern in one line; the edge counts as light.
template <int N>
QD_SCORE_INLINE int LinePenalty(const TBits<N>& dark, const TBits<N>& valid,
                                const TBits<N>& valid1) {
  // eq: module k equals module k + 1.
  const TBits<N> eq = AndNot(valid1, dark ^ Shr<1>(dark));
  // w5: modules k..k+4 are equal; a run of n >= 5 has n - 4 of them and one start.
  const TBits<N> w5 = eq & Shr<1>(eq) & Shr<2>(eq) & Shr<3>(eq);
  const TBits<N> start = AndNot(w5, Shl<1>(eq));
  const int score = PopCount(w5) + 2 * PopCount(start);
  // light: beyond the last module everything is light; before module 0 as well.
  const TBits<N> light = ~dark;
  TBits<N> before = Shl<1>(light);
  before.W[0] |= 1;
  const TBits<N> m = before & dark & Shr<1>(light) & Shr<2>(dark) & Shr<3>(dark) & Shr<4>(dark) &
                     Shr<5>(light) & Shr<6>(dark) & Shr<7>(light) & valid;
  return score + 40 * PopCount(m);
}


template <int N>
QD_SCORE_INLINE int ScoreMask(const TScoreInput& in, const TMaskTables& tables, int mask) {
  const int side = in.Side;
  const TBits<N> valid = LowBits<N>(side);
  const TBits<N> valid1 = LowBits<N>(side - 1);
  int score = 0;
  int dark = 0;
  TBits<N> above{};
  for (int k = 0; k < side; ++k) {
    const TBits<N> row =
        Load<N>(in.BaseRow[k]) ^ (Load<N>(tables.Row[mask][k]) & Load<N>(in.FreeRow[k]));
    const TBits<N> col =
        Load<N>(in.BaseCol[k]) ^ (Load<N>(tables.Col[mask][k]) & Load<N>(in.FreeCol[k]));
    score += LinePenalty(row, valid, valid1) + LinePenalty(col, valid, valid1);
    dark += PopCount(row);
    if (k > 0) {
      // 2 x 2 blocks of one colour with their top-left corner in the row above.
      const TBits<N> eqA = AndNot(valid1, above ^ Shr<1>(above));
      const TBits<N> eqAB = AndNot(valid, above ^ row);
      score += 3 * PopCount(eqA & eqAB & Shr<1>(eqAB));
    }
    above = row;
  }
  int share = dark * 100 / (side * side) - 50;
  if (share < 0) share = -share;
  return score + 10 * (share / 5);
}

template <int N>
QD_SCORE_INLINE void ScoreMasksN(const TScoreInput& in, int* scores) {
  const TMaskTables& tables = MaskTables();
  for (int m = 0; m < 8; ++m) scores[m] = ScoreMask<N>(in, tables, m);
}

QD_SCORE_INLINE void ScoreMasksAny(const TScoreInput& in, int* scores) {
  if (in.Side + 8 <= 64)
    ScoreMasksN<1>(in, scores);
  else if (in.Side + 8 <= 128)
    ScoreMasksN<2>(in, scores);
  else
    ScoreMasksN<3>(in, scores);
}

using TScoreMasks = void (*)(const TScoreInput&, int*);

void ScoreMasksPortable(const TScoreInput& in, int* scores) { ScoreMasksAny(in, scores); }

// Most of the scoring is population counts. The baseline x86-64 instruction set has no such
// instruction (the compiler calls a library routine), so a second copy built for the POPCNT
// instruction is chosen at run time where the processor has it.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("popcnt"))) void ScoreMasksPopcnt(const TScoreInput& in, int* scores) {
  ScoreMasksAny(in, scores);
}

TScoreMasks ChooseScoreMasks() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") ? ScoreMasksPopcnt : ScoreMasksPortable;
}
#else
TScoreMasks ChooseScoreMasks() { return ScoreMasksPortable; }
#endif

// Scores one line (row or column) read through `at`: runs of five or more and the
// finder-like 1:1:3:1:1 with light or the edge on both sides.
template <typename At>
inline int ScoreLine(int side, At at) {
  int score = 0;
  int run = 0;
  uint8_t prev = 2;
  unsigned window = 0;  // last nine modules, the edge counting as light
  for (int k = 0; k < side; ++k) {
    const uint8_t v = at(k);
    if (v == prev) {
      ++run;
    } else {
      if (run >= 5) score += 3 + (run - 5);
      run = 1;
      prev = v;
    }
    window = ((window << 1) | v) & 0x1FF;
    if (window == 0xBA) score += 40;
  }
  if (run >= 5) score += 3 + (run - 5);
  window = (window << 1) & 0x1FF;
  if (window == 0xBA) score += 40;
  return score;
}

}  // namespace

const TMaskTables& MaskTables() {
  static const TMaskTables tables = BuildMaskTables();
  return tables;
}


void ScoreMasks(const TScoreInput& in, int* scores) {
  static const TScoreMasks chosen = ChooseScoreMasks();
  (gPortableScoring.load(std::memory_order_relaxed) ? ScoreMasksPortable : chosen)(in, scores);
}

}  // namespace qr

using qr::ScoreLine;

int TQREncoder::PenaltyScore(const uint8_t* dark, int side) {
  int score = 0;
  for (int r = 0; r < side; ++r) {
    const uint8_t* row = dark + r * side;
    score += ScoreLine(side, [row](int k) { return row[k]; });
  }
  for (int c = 0; c < side; ++c) {
    const uint8_t* col = dark + c;
    score += ScoreLine(side, [col, side](int k) { return col[k * side]; });
  }
  int darkCount = 0;
  for (int r = 0; r < side; ++r) {
    const uint8_t* row = dark + r * side;
    for (int c = 0; c < side; ++c) darkCount += row[c];
  }
  for (int r = 0; r + 1 < side; ++r) {
    const uint8_t* a = dark + r * side;
    const uint8_t* b = a + side;
    for (int c = 0; c + 1 < side; ++c)
      if (a[c] == a[c + 1] && a[c] == b[c] && a[c] == b[c + 1]) score += 3;
  }
  const int total = side * side;
  int share = darkCount * 100 / total - 50;
  if (share < 0) share = -share;
  score += 10 * (share / 5);
  return score;
}

void QRUsePortableScoring(bool portable) { qr::gPortableScoring.store(portable); }

}  // namespace QD
