/*
 * Posts a drawing to the player's feed by one of two routes, chosen by the global `feedfb`. Both
 * carry the same name, caption, description, link and picture. Without a Facebook service the call
 * does nothing.
 */
#include "feed_share.h"

#include <nlohmann/json.hpp>

#include "api/pictures.h"
#include "globals.h"
#include "services.h"
#include "settings.h"

namespace feedshare {

void share(const std::string& nameLine, const std::string& caption,
           const std::string& drawingAddress) {
  if (!services.facebook) return;
  const std::string& website = buildSettings().website;
  const std::string picture = api::socialDrawingAddress(drawingAddress);
  // Any value other than 1 skips the dialog and posts directly.
  if (globals.feedfb == 1) {
    services.facebook->showDialog("feed", {{"app_id", globals.FB_App_ID},
                                           {"redirect_uri", website},
                                           {"link", website},
                                           {"picture", picture},
                                           {"name", nameLine},
                                           {"caption", caption},
                                           {"description", kDescription}});
    return;
  }
  // The explicit array() keeps this a list holding one object with a name and a link. It is sent
  // as JSON text, since the fields of the request are plain strings.
  const nlohmann::json actions =
      nlohmann::json::array({{{"name", "Get it now"}, {"link", website}}});
  services.facebook->request("me/feed", "POST",
                             {{"name", nameLine},
                              {"link", website},
                              {"caption", caption},
                              {"description", kDescription},
                              {"picture", picture},
                              {"actions", actions.dump()}});
}

}  // namespace feedshare
