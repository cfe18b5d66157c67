// The [LOCAL] section of an INI file, as inih reads it ("name=value" or
// "name: value", names in any case, comments after ';' or '#'), and the
// file's atomic rewriting.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace QD {

enum class TSettingsFault {
  Open,      // the file exists but does not open
  Read,      // it opened but could not be read (a folder, an I/O error)
  LongLine,  // a line longer than the reader takes whole
  Parse,     // the INI reader gave up
};

// A settings file that cannot be read. The message names the file and the
// cause, never a value of the file.
class ESettingsFile : public std::runtime_error {
 public:
  ESettingsFile(TSettingsFault fault, std::string path, const std::string& message, int line = 0);
  TSettingsFault Fault() const { return FFault; }
  const std::string& Path() const { return FPath; }
  int Line() const { return FLine; }  // LongLine only

 private:
  TSettingsFault FFault;
  std::string FPath;
  int FLine;
};

// Upper-case key -> value of the [LOCAL] section; a key named twice keeps
// the last value.
using TIniEntries = std::map<std::string, std::string>;

// The longest line the reader takes whole; a longer one would be cut into a
// wrong key, so it is refused instead.
extern const int kLongestIniLine;

// Reads an existing file. Lines that are not "key=value" are skipped, and the
// readable entries still count. Raises ESettingsFile.
TIniEntries ReadLocalEntries(const std::string& path);

// Removes every line of the [LOCAL] section that sets `key` (any case),
// keeping the rest of the file byte for byte. Raises std::runtime_error in
// Portuguese.
void RemoveLocalKey(const std::string& path, std::string_view key);

// Replaces the file's contents all at once (a reader sees the old file or
// the new one, never a part): a new file is written beside it and renamed
// over it. It gets `mode` when given (>= 0); else an existing file keeps its
// permissions and a new one is its owner's only. Raises std::runtime_error
// in Portuguese.
void ReplaceFileContents(const std::string& path, std::string_view contents, int mode = -1);

// `text` without the ASCII blanks around it.
std::string_view TrimBlanks(std::string_view text);

}  // namespace QD
