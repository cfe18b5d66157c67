// Remembering processed webhook events, in memory or in a file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "QDWebhookReceiver.h"

namespace QD {

// Keeps the ids of processed events and uses them to run a handler once per event. The file-backed
// store wraps the memory one: its constructor loads the file, after which lookups are answered
// from memory while Remember and Forget change file and memory together under FFileMutex.
// ProcessOnce claims an id before the handler runs and gives it back if the handler throws.
bool TMemoryProcessedEvents::Remember(const std::string& eventId) {
  std::lock_guard<std::mutex> lock(FMutex);
  return FIds.insert(eventId).second;
}

void TMemoryProcessedEvents::Forget(const std::string& eventId) {
  std::lock_guard<std::mutex> lock(FMutex);
  FIds.erase(eventId);
}

bool TMemoryProcessedEvents::Contains(const std::string& eventId) const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FIds.count(eventId) != 0;
}

namespace {

[[noreturn]] void FileFailure(const std::string& what, const std::string& path) {
  throw EAsaasException(what + " " + path + ": " + std::strerror(errno), TAsaasFailure::Other);
}

// Ids are stored one a line, so "a\nb" would be read back as the two ids "a" and "b". The limit
// counts bytes, not characters.
void CheckId(const std::string& id) {
  if (id.size() > 255 || id.find_first_of("\r\n") != std::string::npos)
    throw EAsaasException("id de evento inválido para o registro de eventos processados",
                          TAsaasFailure::Usage);
}

}  // namespace

TFileProcessedEvents::TFileProcessedEvents(std::string path) : FPath(std::move(path)) {
  std::ifstream in(FPath);
  if (!in) {
    // Cleared so the message cannot carry the error left by the failed open for reading. Append
    // mode creates the file without cutting existing content.
    errno = 0;
    std::ofstream create(FPath, std::ios::app);
    if (!create) FileFailure("não foi possível criar", FPath);
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) FMemory.Remember(line);
  }
  if (in.bad()) FileFailure("não foi possível ler", FPath);
}

bool TFileProcessedEvents::Remember(const std::string& eventId) {
  CheckId(eventId);
  std::lock_guard<std::mutex> lock(FFileMutex);
  // Memory is asked first, so a known id returns before the file is opened and gets no second
  // line.
  if (!FMemory.Remember(eventId)) return false;
  std::ofstream out(FPath, std::ios::app);
  out << eventId << '\n';
  out.flush();
  if (!out) {
    // Taken back so that a redelivery is not treated as processed after a failed write.
    FMemory.Forget(eventId);
    FileFailure("não foi possível gravar", FPath);
  }
  return true;
}

void TFileProcessedEvents::Forget(const std::string& eventId) {
  std::lock_guard<std::mutex> lock(FFileMutex);
  if (!FMemory.Contains(eventId)) return;
  // Rewritten without the id, then put in place in one step.
  std::ifstream in(FPath);
  const std::string temporary = FPath + ".tmp";
  std::ofstream out(temporary, std::ios::trunc);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line != eventId) out << line << '\n';
  }
  out.flush();
  // Checked before the rename: a failure up to here leaves the original file untouched.
  if (in.bad() || !out) FileFailure("não foi possível regravar", FPath);
  out.close();
  if (std::rename(temporary.c_str(), FPath.c_str()) != 0)
    FileFailure("não foi possível regravar", FPath);
  // Comes last, so the id stays known in memory if the rewriting throws.
  FMemory.Forget(eventId);
}

bool TFileProcessedEvents::Contains(const std::string& eventId) const {
  return FMemory.Contains(eventId);
}

bool ProcessOnce(TProcessedEvents& processed, const TWebhookEvent& event,
                 const std::function<void(const TWebhookEvent&)>& process) {
  if (event.Id.empty()) {
    process(event);
    return true;
  }
  // Claimed before the handler runs, so a copy arriving meanwhile gets false instead of running
  // too.
  if (!processed.Remember(event.Id)) return false;
  try {
    process(event);
  } catch (...) {
    processed.Forget(event.Id);
    throw;
  }
  return true;
}

}  // namespace QD
