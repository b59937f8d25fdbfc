// The challenge alerts the menu asks for after every successful connection check, shown one panel
// at a time over the menu. (The inventory, asked for with them, is api/inventory.h's.)
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/records.h"
#include "platform/display.h"
#include "platform/net.h"

namespace menu {

class ChallengeAlerts {
 public:
  // The alerts reply: drops the panel of an earlier reply and starts again from the first entry.
  // Panels go on top of `view`; with no view (the menu was removed) nothing is shown.
  void displayAlerts(const platform::Response& reply, platform::Group* view);
  // The menu's view is going away, and its panel with it.
  void clear();
  bool showing() const { return panel_ != nullptr; }
  // The back key on a panel: a challenge is left unanswered (the next check brings it again), an
  // acceptance counts as seen, as its only button says; then the next entry shows.
  void dismiss() { step(dismissal_); }

 private:
  enum class Answer { Accept, Decline, Seen };
  void step(std::optional<Answer> answer);
  void removePanel();
  // False for an entry of neither kind, which is passed over.
  bool buildPanel(const api::GameSession& alert);

  std::vector<api::GameSession> alerts_;
  std::size_t next_ = 0;  // the entry the next step shows
  std::weak_ptr<platform::Group> view_;
  std::shared_ptr<platform::Group> panel_;
  std::optional<Answer> dismissal_;  // what the back key answers on the panel showing
};

}  // namespace menu
