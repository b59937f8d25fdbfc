/*
 * Builds the wording of the terms, privacy and contact pages as plain strings, made afresh for
 * each call. The overloads that take addresses do the work, the two long ones by appending to a
 * local string from top to bottom, so the order of statements is the order on the page. Those
 * without arguments fetch the addresses from the build settings and pass them on. Terms and
 * privacy share the company name, change date, closing credit and heading layout, so an edit to
 * one of these shows in both.
 */
#include "scenes/texts.h"

#include "startup/settings.h"

namespace texts {

namespace {

const char* const kCompany = "Quillora Games Ltd";
// One date serves both documents, so moving it for a change in one redates the other as well. Both
// texts send readers to the date at the top, so it has to stay near the start of each.
const char* const kLastChanged = "Updated: 23 December 2026";
// Goes last in both documents and carries no newline, so neither string ends in one.
const char* const kCredit = "Written by the Quillora team for the players of Quillora.";

// A heading stands apart from the paragraph before it: the text box shows plain text only, so a
// blank line above is what tells it from the text.
void heading(std::string& t, const char* name) {
  // Relies on the text before having ended its own line: a paragraph closing with one newline,
  // plus this one, gives a single empty line above the name. After text without a newline there
  // would be no gap, and after text ending in two the gap would be two lines.
  t += "\n";
  t += name;
  t += "\n";
}

}  // namespace

// The addresses go in exactly as passed, unchecked; an empty one leaves a hole in its sentence.
// Each is followed directly by a full stop, so a value should not bring closing punctuation of its
// own.
std::string terms(const std::string& website, const std::string& supportEmail) {
  std::string t;
  t += "By using Quillora you agree to abide by the terms and conditions and end-user licence "
       "agreement set out below.\n\n";
  // The termination section refers back to this as the rule above, so it has to stay ahead of that
  // section.
  t += "You must not post inappropriate content, photos or text: no adult images, no obscenities "
       "and nothing else that is unsuitable for minors. Any such content can be reported from "
       "within the app and will be removed by our moderation team.\n\n";
  // Added directly and not through heading(): the paragraph before already ends in two newlines,
  // and a third would make a second empty line.
  t += "Quillora Terms and Conditions\n";
  // Two char pointers cannot be added in C++; making the first a std::string turns the plus into
  // joining.
  t += std::string(kLastChanged) + "\n";
  t += "The Quillora app is operated by " + std::string(kCompany) +
       " (\"we\", \"us\"). More about the game can be found on our web site at " + website + ".\n";
  t += "Any use of the app, including downloading it, signing in or playing a game, means that "
       "you accept these terms and agree to be bound by them. If you do not agree with any part "
       "of them, please do not use the app.\n";
  heading(t, "Intellectual Property");
  t += "The app, its name, artwork, sounds, topics and software are owned by us or our licensors "
       "and are protected by copyright and other laws. You may use the app for your own, "
       "non-commercial play only. The pictures and drawings you make remain yours, but by sending "
       "them you allow us to store them and show them to the players of your games and to your "
       "friends when you share them.\n";
  t += "You must not copy, change, sell or take apart the app, nor use it to collect information "
       "about other players. Coins, bombs, topics and paint obtained in the app are a licence "
       "to use them in the game only; they have no value outside it.\n";
  heading(t, "Termination");
  t += "We may suspend or end your access to the app at any time and without notice, for example "
       "when you break these terms or post content that breaks the rule above. You may stop "
       "using the app at any time.\n";
  t += "When your access ends, your right to use the app ends with it. The parts of these terms "
       "that by their nature should last, such as ownership and the governing law, still apply.\n";
  heading(t, "Links to Other Sites");
  t += "The app lets you share drawings on Facebook and invite friends from it. Those sites and "
       "services are not run by us; we have no control over their content or practices and are "
       "not responsible for them.\n";
  t += "What you post to Facebook from the app is shown there under Facebook's own terms, and "
       "can be seen by everyone you share it with.\n";
  heading(t, "Governing Law");
  t += "These terms are governed by and construed in accordance with the laws of the United "
       "Kingdom, and the courts of the United Kingdom have exclusive jurisdiction over any "
       "dispute arising from them.\n";
  heading(t, "Changes to This Agreement");
  t += "We may change these terms from time to time. The date at the top shows when they last "
       "changed; continuing to use the app after a change means that you accept the new terms.\n";
  heading(t, "Contact Us");
  t += "If you have any questions about these terms, please write to us at " + supportEmail + ".\n";
  t += kCredit;
  return t;
}

std::string privacy(const std::string& website, const std::string& supportEmail) {
  std::string t;
  t += "Quillora Privacy Policy\n\n";
  t += std::string(kLastChanged) + "\n";
  t += std::string(kCompany) +
       " operates the Quillora app. This policy covers how we collect, use and disclose the "
       "personal information we receive from the people who use it. By using the app you agree "
       "to the collection and use of information as described here.\n";
  heading(t, "Information Collection and Use");
  // These sentences state what data is handled, but nothing here ties them to that handling. A
  // change in what the app or server collects, keeps or shows needs a matching change in this
  // paragraph and the ones after it.
  t += "When you sign in with Facebook, the app receives your Facebook id, first name and e-mail "
       "address and sends them to our game server, which keeps them in your player record with "
       "an install id made by the app, your device's push notification token and whether the "
       "device runs iOS. Of your Facebook sign-in the server keeps only a one-way fingerprint, "
       "never the token itself. Your friends list is read from Facebook to find friends who play; "
       "it stays on your device while the app runs and is not stored by us.\n";
  t += "The server also keeps what you make and do in the game: your picture (from Facebook or "
       "your camera), the drawings you send, your game sessions and turns, your inventory of "
       "coins, bombs, topics and paint, your purchases in the shop, and the reports you make "
       "about pictures. Other players see your first name, your picture and the drawings of "
       "your games with them. Uploaded pictures are re-encoded, which removes camera details "
       "such as a location. The app registers your push token with the push notification "
       "service, and to tell a player about a move the server sends it their token and a short "
       "message. We use this information only to run "
       "and moderate the game, and we "
       "do not sell it.\n";
  t += "On your device the app keeps a small file with your install id, Facebook id and player "
       "id, your push token, the last drawing you sent, and downloaded pictures in a temporary "
       "folder that your device may clear at any time.\n";
  heading(t, "Log Data");
  t += "Our server writes a line for every request it answers: the kind of request, the game "
       "address asked for (which can hold player or game ids), the result and the time taken. "
       "It does not log your device's network address, passwords or tokens.\n";
  heading(t, "Cookies");
  t += "The app uses no cookies. The banners on some screens come from an advertising network, "
       "which may use identifiers of its own as its own policy describes.\n";
  heading(t, "Security");
  t += "Everything the app exchanges with our server travels over encrypted connections, and "
       "every request about your player must carry your sign-in. No way of sending or storing data "
       "is completely "
       "secure, but we work hard to protect your information.\n";
  heading(t, "Links to Other Sites");
  t += "Sharing a drawing or inviting a friend takes you to Facebook, whose own privacy policy "
       "applies there. We have no control over other sites and are not responsible for them.\n";
  heading(t, "Changes to This Privacy Policy");
  t += "We may update this policy from time to time; the date at the top shows the last change. "
       "A new version takes effect when it is published in the app and at " +
       website + ".\n";
  heading(t, "Contact Us");
  t += "If you have any questions about this policy, please write to us at " + supportEmail + ".\n";
  t += kCredit;
  return t;
}

// The address stands last, after an empty line, with no full stop or newline behind it, unlike in
// the two longer texts.
std::string contact(const std::string& supportEmail) {
  return "For all support queries please email us at the following address:\n\n" + supportEmail;
}

// The argument count picks the overload, so this calls the two-address version and not itself. The
// settings are read at each call; a string already handed out does not follow a later change.
std::string terms() {
  return terms(buildSettings().website, buildSettings().supportEmail);
}

std::string privacy() {
  return privacy(buildSettings().website, buildSettings().supportEmail);
}

std::string contact() {
  return contact(buildSettings().supportEmail);
}

}  // namespace texts
