// Guarded handlers and the error display.
//
// Every handler runs through Guard, so that no exception reaches Qt's event
// loop: the message goes to the default error display (Seam().ShowError),
// worded for the operator by ErrorDisplayText.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <exception>
#include <utility>

#include "RequestRunner.h"
#include "ScreenSeam.h"

namespace QD {

// The message an escaped exception is shown with.
QString ExceptionMessage(const std::exception_ptr& error);

// What the default error display shows. A request that got no usable reply
// from the service, told apart by the client's failure kinds alone, is said
// in Portuguese, naming the host of `context`'s screen, with the library's
// own text on a second line; any other message is shown unchanged. The
// screen's API key never appears, even if a message carried it.
QString ErrorDisplayText(QWidget* context, const std::exception_ptr& error);

// Runs `handler`; any exception ends it and reaches Seam().ShowError.
// Returns false when the handler failed.
template <class F>
bool Guard(QWidget* context, F&& handler) {
  TRequestContext requestContext(context);
  try {
    std::forward<F>(handler)();
    return true;
  } catch (...) {
    Seam().ShowError(context, ErrorDisplayText(context, std::current_exception()));
    return false;
  }
}

// QObject::connect with the handler wrapped in Guard (signal arguments are
// dropped: handlers read their controls).
template <class Sender, class Signal, class F>
void Connect(Sender* sender, Signal signal, QWidget* context, F handler) {
  QObject::connect(sender, signal, context,
                   [context, handler = std::move(handler)] { Guard(context, handler); });
}

}  // namespace QD
