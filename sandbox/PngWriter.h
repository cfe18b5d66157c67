// Two-colour PNG pictures of module matrices (QR symbols), through zlib.
#pragma once

#include <string>
#include <vector>

namespace QD::Sandbox {

// Square matrix, row-major; true = dark module.
struct TModuleMatrix {
  int Size = 0;
  std::vector<bool> Dark;
  bool At(int row, int column) const { return Dark[static_cast<std::size_t>(row) * Size + column]; }
};

// A 1-bit greyscale PNG: each module `scale` pixels wide, surrounded by a
// light margin of `quietModules` modules. Throws std::runtime_error when
// zlib fails.
std::string WriteModulePng(const TModuleMatrix& matrix, int scale, int quietModules);

}  // namespace QD::Sandbox
