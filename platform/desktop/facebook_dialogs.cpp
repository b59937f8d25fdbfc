/*
 * Runs the share and invite dialogs as sheets, one at a time, and reports one outcome event for
 * each. show() opens the sheet, a button on it leads to post(), and finish() closes it and
 * reports. Replies arrive later, so each callback keeps the generation_ it started under and does
 * nothing once that has moved on. reported_ holds back a second event for the same dialog.
 */
#include "facebook_dialogs.h"

#include <nlohmann/json.hpp>

#include "platform/json_reader.h"

namespace platform {

namespace {

// A missing parameter reads as empty, so callers treat absent and empty alike.
std::string param(const FacebookParams& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? "" : it->second;
}

}  // namespace

bool FacebookDialogs::show(const std::string& kind, const FacebookParams& params) {
  if (kind != "feed" && kind != "apprequests") return false;
  // A dialog still open is ended first, as not completed unless its outcome was already reported.
  // This must come before reported_ is cleared, or the old dialog's event would count as the new
  // one's.
  if (sheet_) finish(false, nullptr);
  ++generation_;
  reported_ = false;
  kind == "feed" ? showFeed(params) : showAppRequests(params);
  return true;
}

void FacebookDialogs::showFeed(const FacebookParams& params) {
  sheet_ = std::make_unique<FacebookSheet>(stage_, "Share on Facebook",
                                           "This post goes on your timeline.");
  sheet_->onCancel([this] { finish(false, nullptr); });
  FacebookParams fields;
  for (const char* name : {"link", "picture", "name", "caption", "description"})
    if (auto value = param(params, name); !value.empty()) fields[name] = value;
  // The name line and caption together, the description a paragraph of its own.
  std::string preview = param(params, "name");
  // The gap goes in only after earlier text: name "N", caption "a" and description "b" give
  // "N\na\n\nb", while a caption alone starts without a blank line.
  for (auto [name, gap] : {std::pair{"caption", "\n"}, {"description", "\n\n"}})
    if (auto value = param(params, name); !value.empty())
      preview += (preview.empty() ? "" : gap) + value;
  sheet_->showChoices(
      {{"Post", [this, fields] { post("me/feed", fields, "Posted to your timeline."); }}}, preview);
  // The picture joins the texts once it is here; the post need not wait for it.
  if (const std::string picture = param(params, "picture"); !picture.empty() && fetch_) {
    const int generation = generation_;
    fetch_(picture, [this, generation](const std::optional<std::filesystem::path>& file) {
      if (generation == generation_ && sheet_ && file) sheet_->showPicture(*file);
    });
  }
}

void FacebookDialogs::showAppRequests(const FacebookParams& params) {
  sheet_ = std::make_unique<FacebookSheet>(stage_, "Invite friends",
                                           "Your friend gets this message from you.");
  sheet_->onCancel([this] { finish(false, nullptr); });
  listFriends(param(params, "message"));
}

void FacebookDialogs::listFriends(const std::string& message) {
  sheet_->showMessage(message + "\n\nLoading friends...");
  // Retry comes back through here under the same generation, since the dialog is still the same
  // one.
  const int generation = generation_;
  const bool sent = graph_(
      "me/friends", "GET", {{"fields", "name"}}, [this, generation, message](const Response& r) {
        if (generation != generation_ || !sheet_) return;
        auto reply = readJsonObject(r.body);
        if (r.status != 200 || !reply || !reply->contains("data") || !(*reply)["data"].is_array()) {
          return sheet_->showMessage(message + "\n\nYour friends could not be listed.",
                                     [this, message] { listFriends(message); });
        }
        std::vector<FacebookSheet::Choice> choices;
        for (const auto& entry : (*reply)["data"]) {
          if (!entry.is_object() || !entry.contains("id")) continue;
          // An id may come as a JSON number: 42 becomes "42", without the quotes dump() would put
          // around a string.
          const std::string id =
              entry["id"].is_string() ? entry["id"].get<std::string>() : entry["id"].dump();
          choices.push_back({"Send to " + stringField(entry, "name", id), [this, id, message] {
                               post("me/apprequests", {{"message", message}, {"to", id}});
                             }});
        }
        sheet_->showChoices(choices,
                            choices.empty() ? message + "\n\nNo friends to invite yet." : message);
      });
  // When the request is refused no callback will come, so the dialog ends here.
  if (!sent) finish(false, nullptr);
}

void FacebookDialogs::post(const std::string& path, const FacebookParams& fields,
                           std::string posted) {
  sheet_->showMessage("Sending...");
  const int generation = generation_;
  const bool sent = graph_(path, "POST", fields, [this, generation, posted](const Response& r) {
    if (generation != generation_) return;
    const bool taken = !r.isError && r.status >= 200 && r.status < 300;
    // A failed reply still counts as completed; report() marks the error from the reply, so status
    // 500 gives didComplete and isError both true. An empty `posted` closes the sheet without a
    // confirmation.
    if (!taken || posted.empty() || !sheet_) return finish(true, &r);
    // A sheet that vanished would leave the player wondering whether anything was posted.
    report(true, &r);
    // The outcome is already out, so finish() now just closes the sheet.
    sheet_->onCancel([this] { finish(true, nullptr); });
    sheet_->showChoices({{"Done", [this] { finish(true, nullptr); }}}, posted);
  });
  if (!sent) finish(false, nullptr);
}

void FacebookDialogs::finish(bool completed, const Response* reply) {
  // The sheet and generation go before the event, so a listener that opens another dialog finds
  // this one already gone.
  sheet_.reset();
  ++generation_;
  report(completed, reply);
}

void FacebookDialogs::report(bool completed, const Response* reply) {
  if (reported_) return;
  reported_ = true;
  FacebookEvent event;
  event.type = "dialog";
  event.didComplete = completed;
  if (reply) {
    event.response = reply->body;
    event.isError = reply->isError || reply->status < 200 || reply->status >= 300;
  }
  if (auto report = report_) report(event);
}

}  // namespace platform
