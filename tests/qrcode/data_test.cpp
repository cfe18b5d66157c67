#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QDQrData.h"
#include "qr_decode.h"

using QD::TQRMode;

TEST(QrPrepareData, EscapesAndTheirFailures) {
  struct Case {
    std::string code;
    bool binaryOperation;
    std::string bytes;
    bool binary;
    bool binaryOperationAfter;
  };
  const Case cases[] = {
      {"A~0D0A~B", true,
       "A\x0D\x0A"
       "B",
       false, true},
      {"A~07~", true, std::string("A\x07"), true, true},
      {"A~~B", true, "A~B", false, true},
      {"~41~~42~", true, "AB", false, true},
      {"x~00ff~", true, std::string("x\x00\xFF", 3), true, true},
      {"~09~", true, "\t", false, true},
      {"A~0D", true, "A~0D", false, false},      // no closing tilde
      {"A~0~", true, "A~0~", false, false},      // odd count
      {"A~0G~", true, "A~0G~", false, false},    // not hexadecimal
      {"~07~~0", true, "~07~~0", false, false},  // a later escape is broken: all literal
      {"A~07~", false, "A~07~", false, false},   // escapes off
      {"", true, "", false, true},
  };
  for (const auto& c : cases) {
    const auto p = QD::QRPrepareData(c.code, c.binaryOperation);
    EXPECT_EQ(qrtest::Hex(p.Bytes), qrtest::Hex(c.bytes)) << c.code;
    EXPECT_EQ(p.Binary, c.binary) << c.code;
    EXPECT_EQ(p.BinaryOperation, c.binaryOperationAfter) << c.code;
  }
}

struct SplitCase {
  const char* name;
  int len;
  int count;
  TQRMode mode;
  std::vector<int> offsets;  // includes the final Len
  TQRMode modeAfter;
};

class QrSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(QrSplit, PartsSizesAndMode) {
  const auto& tc = GetParam();
  std::string data(static_cast<size_t>(tc.len), 'x');
  for (int i = 0; i < tc.len; ++i) data[i] = static_cast<char>('A' + i % 26);
  int count = tc.count;
  TQRMode mode = tc.mode;
  int parity = -1;
  std::vector<int> offsets(QD::kQrMaxParts + 1, -1);
  QD::QRSplit(reinterpret_cast<const uint8_t*>(data.data()), tc.len, nullptr, count, mode, parity,
              offsets.data());
  ASSERT_EQ(count + 1, static_cast<int>(tc.offsets.size()));
  for (int i = 0; i <= count; ++i) EXPECT_EQ(offsets[i], tc.offsets[i]) << i;
  EXPECT_EQ(mode, tc.modeAfter);
  if (mode == TQRMode::qrConnect) {
    int expected = 0;
    for (unsigned char c : data) expected ^= c;
    EXPECT_EQ(parity, expected);
  } else {
    EXPECT_EQ(parity, -1) << "parity is only computed for joined symbols";
  }
}

// `parts` points `step` apart, then `len`.
std::vector<int> Every(int step, int parts, int len) {
  std::vector<int> v;
  for (int i = 0; i < parts; ++i) v.push_back(i * step);
  v.push_back(len);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, QrSplit,
    ::testing::Values(
        SplitCase{
            "three bytes over five", 3, 5, TQRMode::qrSingle, {0, 1, 2, 3}, TQRMode::qrConnect},
        SplitCase{"hundred over twenty", 100, 20, TQRMode::qrConnect, Every(5, 20, 100),
                  TQRMode::qrPlus},
        SplitCase{"ten over three", 10, 3, TQRMode::qrConnect, {0, 4, 8, 10}, TQRMode::qrConnect},
        SplitCase{"nine over four", 9, 4, TQRMode::qrPlus, {0, 2, 4, 6, 9}, TQRMode::qrPlus},
        SplitCase{"one part", 40, 1, TQRMode::qrConnect, {0, 40}, TQRMode::qrSingle},
        SplitCase{"empty", 0, 7, TQRMode::qrPlus, {0, 0}, TQRMode::qrSingle},
        // 1024 parts at most; the last one takes what is left.
        SplitCase{"count above the limit", 3000, 1500, TQRMode::qrPlus, Every(2, 1024, 3000),
                  TQRMode::qrPlus}));

// On a double-byte system a split point never falls inside a character.
TEST(QrSplitDoubleByte, PointsMoveOffTrailBytes) {
  auto shiftJisLead = [](uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  };
  struct Case {
    std::string data;
    int count;
    std::vector<int> offsets;
  };
  const Case cases[] = {
      // Size 4: point 4 is the trail of the pair at 3 and moves back to 3; the next point
      // counts from there.
      {"abc\x93\x5F"
       "defgh",
       3,
       {0, 3, 7, 10}},
      // Size 1: point 1 is a trail byte, point 0 is taken, so it moves forward to 2.
      {"\x93\x5F"
       "a",
       3,
       {0, 2, 3}},
      // Moving forward would reach the end: no further point.
      {"a\x93\x5F", 3, {0, 1, 3}},
  };
  for (const auto& c : cases) {
    int count = c.count;
    TQRMode mode = TQRMode::qrPlus;
    int parity = 0;
    std::vector<int> offsets(QD::kQrMaxParts + 1, -1);
    QD::QRSplit(reinterpret_cast<const uint8_t*>(c.data.data()), static_cast<int>(c.data.size()),
                +shiftJisLead, count, mode, parity, offsets.data());
    ASSERT_EQ(count + 1, static_cast<int>(c.offsets.size())) << qrtest::Hex(c.data);
    for (int i = 0; i <= count; ++i) EXPECT_EQ(offsets[i], c.offsets[i]) << qrtest::Hex(c.data);
  }
}
