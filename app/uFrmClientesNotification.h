// A customer's notification settings: three groups of ticks bound to the first
// three settings the service lists, and the advance-notice days.
#pragma once

#include <optional>
#include <vector>

#include "ScreenKit.h"

class QGroupBox;
class QPushButton;

namespace QD {

class TfrmClientesNotification : public TScreenForm {
 public:
  explicit TfrmClientesNotification(QWidget* owner = nullptr);

  // Fetches the customer at once (call after SetAmbiente and SetAPIKey).
  void SetIdClient(const QString& id);

  void btnSalvarClick();

  // The customer fetched by SetIdClient (empty until then).
  const TCustomer& Customer() const { return FCustomer; }
  // The settings fetched when shown; empty when the fetch has not succeeded.
  const std::optional<std::vector<TNotificationCustomer>>& ListCustomerNotification() const {
    return FList;
  }

 protected:
  void FormShow() override;

 private:
  // Copies list elements 0..count-1 into the controls named after them.
  void LoadNotifications();

  TCustomer FCustomer;
  std::optional<std::vector<TNotificationCustomer>> FList;
  QGroupBox* grpInfo;
  QPushButton* btnSalvar;
};

}  // namespace QD
