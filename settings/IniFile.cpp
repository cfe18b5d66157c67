/*
 * Reads the entries of an INI file's LOCAL section, removes one key from that section and replaces
 * whole files. Reading checks the line lengths first, then hands the text to inih, whose callback
 * fills the entries under upper-case names. Removal walks the raw lines itself, so the lines it
 * keeps stay byte for byte, and passes the result to ReplaceFileContents. That writes a temporary
 * file and renames it over the target, which stays untouched until then.
 */
#include "IniFile.h"

#include <fcntl.h>
#include <ini.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace QD {

// inih's line buffer also has to hold the newline and the closing null: a size of 200 leaves 198.
const int kLongestIniLine = INI_MAX_LINE - 2;

ESettingsFile::ESettingsFile(TSettingsFault fault, std::string path, const std::string& message,
                             int line)
    : std::runtime_error(message), FFault(fault), FPath(std::move(path)), FLine(line) {}

namespace {

std::string Reason(int error) { return std::system_category().message(error); }

bool IsLocal(std::string_view section) {
  // The size is compared first because strncasecmp looks at five characters only and would accept
  // "LOCALE".
  return section.size() == 5 && strncasecmp(section.data(), "LOCAL", 5) == 0;
}

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  if (IsLocal(section)) {
    std::string key = name;
    // Makes lookups independent of the file's spelling; of two entries "Port" and "PORT" the later
    // one wins.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    (*static_cast<TIniEntries*>(user))[key] = value;
  }
  // Nonzero tells inih that the entry was handled; 0 would count as an error.
  return 1;
}

// The whole file. The settings reader's failures are ESettingsFile; the
// rewriting's are told to the operator, in Portuguese.
std::string ReadWhole(const std::string& path, bool portuguese) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  // A folder opens, only to fail at the first read: call it what it is.
  struct stat info {};
  if (file && fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
    file.reset();
    // Set after the reset, whose fclose may change errno.
    errno = EISDIR;
  }
  if (!file) {
    const int error = errno;
    if (portuguese) throw std::runtime_error("Não foi possível ler " + path + ": " + Reason(error));
    throw ESettingsFile(TSettingsFault::Open, path,
                        "Cannot open file " + path + ": " + Reason(error));
  }
  std::string contents;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) contents.append(buffer, n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(file.get())) {
    const int error = errno;
    if (portuguese) throw std::runtime_error("Não foi possível ler " + path + ": " + Reason(error));
    throw ESettingsFile(TSettingsFault::Read, path,
                        "Cannot read file " + path + ": " + Reason(error));
  }
  return contents;
}

}  // namespace

TIniEntries ReadLocalEntries(const std::string& path) {
  const std::string contents = ReadWhole(path, false);
  int lineNumber = 0;
  // The <= lets the text after the last newline count as a line too, even when it is empty.
  for (std::size_t start = 0; start <= contents.size();) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::size_t length = end - start;
    if (length > 0 && contents[end - 1] == '\r') --length;
    ++lineNumber;
    if (length > static_cast<std::size_t>(kLongestIniLine))
      throw ESettingsFile(TSettingsFault::LongLine, path,
                          "Cannot read file " + path + ": line " + std::to_string(lineNumber) +
                              " is longer than " + std::to_string(kLongestIniLine) + " characters",
                          lineNumber);
    start = end + 1;
  }
  TIniEntries entries;
  // Malformed lines come back as a positive line number: the readable
  // entries still count.
  if (ini_parse_string(contents.c_str(), OnEntry, &entries) < 0)
    throw ESettingsFile(TSettingsFault::Parse, path, "Cannot parse file " + path);
  return entries;
}

void RemoveLocalKey(const std::string& path, std::string_view key) {
  const std::string contents = ReadWhole(path, true);
  std::string kept;
  bool local = false;
  for (std::size_t start = 0; start <= contents.size();) {
    std::size_t end = contents.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = contents.size();
    const std::string_view raw(contents.data() + start, end - start);
    const std::string_view line = TrimBlanks(raw);
    bool drop = false;
    if (!line.empty() && line.front() == '[') {
      const std::size_t closing = line.find(']');
      local = closing != std::string_view::npos && closing > 0 &&
              IsLocal(TrimBlanks(line.substr(1, closing - 1)));
    } else if (local) {
      // inih takes "name: value" as well as "name=value".
      const std::size_t cut = line.find_first_of("=:");
      const std::string_view name =
          cut == std::string_view::npos ? line : TrimBlanks(line.substr(0, cut));
      // Names are compared whole. For the key PORT, "port : 80" is cut at 5, trimmed to "port" and
      // dropped, while "; PORT=80" gives the name "; PORT" and stays. Repeated entries of the key
      // all go.
      drop = cut != std::string_view::npos && cut > 0 && name.size() == key.size() &&
             strncasecmp(name.data(), key.data(), key.size()) == 0;
    }
    if (!drop) {
      kept.append(raw);
      if (!last) kept += '\n';
    }
    start = end + 1;
  }
  ReplaceFileContents(path, kept);
}

// The result points into the caller's characters, so it must not outlive them.
std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

void ReplaceFileContents(const std::string& path, std::string_view contents, int mode) {
  namespace fs = std::filesystem;
  fs::path target(path);
  std::error_code ec;
  // A link stays a link: its target is what gets replaced.
  if (fs::is_symlink(target, ec)) {
    fs::path real = fs::canonical(target, ec);
    if (!ec) target = std::move(real);
  }
  // The temporary lies beside the target because rename works only within one file system.
  std::string temp = target.string() + ".XXXXXX";
  int fd = mkstemp(temp.data());
  auto fail = [&](int error) {
    if (fd >= 0) close(fd);
    // fd tells what to undo: 0 or more is still open, -1 is closed with the temporary left to
    // remove, and -2 means there is none.
    if (fd != -2) unlink(temp.c_str());
    throw std::runtime_error("Não foi possível gravar " + path + ": " + Reason(error));
  };
  if (fd < 0) {
    fd = -2;  // nothing was created
    fail(errno);
  }
  if (mode < 0) {
    struct stat existing {};
    // A negative mode keeps the existing file's permissions, or gives 0600 when there is no file
    // yet.
    mode = stat(target.c_str(), &existing) == 0 ? static_cast<int>(existing.st_mode & 07777) : 0600;
  }
  if (fchmod(fd, static_cast<mode_t>(mode)) != 0) fail(errno);
  for (std::size_t done = 0; done < contents.size();) {
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (fsync(fd) != 0) fail(errno);
  const int closed = close(fd);
  // Cleared before the check, so fail() removes the temporary without closing the descriptor
  // twice.
  fd = -1;
  if (closed != 0) fail(errno);
  if (std::rename(temp.c_str(), target.c_str()) != 0) fail(errno);
}

}  // namespace QD
