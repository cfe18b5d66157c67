// The request helper as the screens' handlers use it: Busy runs one call of
// the window's component on a worker (RequestRunner.h) over the window that
// asked, cancellable through that window's own component.
#pragma once

#include <QString>
#include <optional>
#include <type_traits>
#include <utility>

#include "RequestRunner.h"

namespace QD {

// Wait cursor for the lifetime of the object.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// How Busy runs a request for the handler running now: over its window,
// cancelled through that window's own component.
TRequestOptions BusyOptions(const QString& what);

// Runs one request (a call of the window's component) as RunRequest does and
// returns its result or rethrows its exception, so the handler goes on as if
// the call had been made in place. `what` completes "Aguarde… ". The request
// runs on a worker: read the controls before, never inside it.
template <class F>
auto Busy(const QString& what, F&& request) -> decltype(request()) {
  using R = decltype(request());
  if constexpr (std::is_void_v<R>) {
    RunRequest(BusyOptions(what), [&](TRequestProgress&) { request(); });
  } else {
    std::optional<R> result;
    RunRequest(BusyOptions(what), [&](TRequestProgress&) { result.emplace(request()); });
    return std::move(*result);
  }
}
template <class F>
auto Busy(F&& request) -> decltype(request()) {
  return Busy(QString(), std::forward<F>(request));
}

}  // namespace QD
