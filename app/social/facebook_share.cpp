/*
 * Hands shares to the plug-in in services.facebook, with payloads built by the play helpers.
 * Without a plug-in both calls do nothing, and feed picks dialog or direct request from
 * globals.feedfb at the moment of the call.
 */
#include "social/facebook_share.h"

#include "globals.h"
#include "services.h"

namespace share {

void feed(play::Drawing drawing, const std::string& celebrity, const std::string& drawingAddress) {
  if (!services.facebook) return;
  const play::FeedPost post = play::feedPost(drawing, celebrity, drawingAddress);
  if (globals.feedfb == 1)
    services.facebook->showDialog("feed",
                                  play::feedDialog(post, globals.FB_App_ID, globals.website));
  else
    services.facebook->request("me/feed", "POST", play::feedRequest(post, globals.website));
}

void appRequest() {
  if (services.facebook)
    services.facebook->showDialog("apprequests", play::appRequestDialog(globals.FB_App_ID));
}

}  // namespace share
