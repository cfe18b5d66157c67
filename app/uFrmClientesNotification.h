// A customer's notification settings: three groups of ticks, each bound to the
// setting of its event (received, overdue, warning before the due date)
// wherever the service lists it, and the advance-notice days.
#pragma once

#include <array>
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
  // Finds each group's setting in the list and copies it into the group's
  // controls; a group whose setting is missing is switched off.
  void LoadNotifications();
  // The captions of the groups whose setting the list lacks, one a line.
  QString MissingGroups() const;

  TCustomer FCustomer;
  std::optional<std::vector<TNotificationCustomer>> FList;
  // Position in FList of each group's setting; -1 when the list lacks it.
  std::array<int, 3> FBound{-1, -1, -1};
  QGroupBox* grpInfo;
  QPushButton* btnSalvar;
};

}  // namespace QD
