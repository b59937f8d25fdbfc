/*
 * Picks the set of letters for filler tiles by counting which script most of a name's characters
 * belong to. The sets are built once, on the first call, and looked up by script code; Latin is
 * the fallback at each step.
 */
#include "play/alphabets.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/text.h"

namespace play {

namespace {

// Each script's common letters; for the scripts of many signs (Han, Hangul), signs often met in
// names.
const std::map<std::string, std::vector<std::string>>& alphabets() {
  // A static local, so the references handed out stay valid for the rest of the run. Each key must
  // be spelled as `platform::scriptOf` returns it, or its letters are never found.
  static const auto table = [] {
    const std::pair<const char*, const char*> letters[] = {
        {"Latn", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"Grek", "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"},
        {"Cyrl", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
        {"Armn", "ԱԲԳԴԵԶԷԸԹԺԻԼԽԾԿՀՁՂՃՄՅՆՇՈՉՊՋՌՍՎՏՐՑՒՓՔՕՖ"},
        {"Geor", "აბგდევზთიკლმნოპჟრსტუფქღყშჩცძწჭხჯჰ"},
        {"Hebr", "אבגדהוזחטיכלמנסעפצקרשת"},
        {"Arab", "ابتثجحخدذرزسشصضطظعغفقكلمنهوي"},
        {"Deva", "कखगघचछजझटठडढणतथदधनपफबभमयरलवशषसह"},
        {"Thai", "กขคฆงจฉชซญดตถทธนบปผฝพฟภมยรลวศษสหอฮ"},
        {"Hira",
         "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわ"
         "をん"},
        {"Kana",
         "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワ"
         "ヲン"},
        {"Hang",
         "가나다라마바사아자차카타파하고노도로모보소오조초코토포호구누두루무부수우주추기니디리미비"
         "시이지치민준서연현진영"},
        {"Hani",
         "山川田中木林森本大小高明光天水火金土日月石花美子一二三上下王正文安和平吉長生白青春秋夏海"
         "風雨雪竹松村井原野宮龍人心愛"},
    };
    std::map<std::string, std::vector<std::string>> made;
    for (const auto& [script, signs] : letters) made[script] = platform::characters(signs);
    return made;
  }();
  return table;
}

}  // namespace

const std::vector<std::string>& fillerLetters(const std::vector<std::string>& characters) {
  // A list rather than a map, because the order of first meeting settles ties.
  std::vector<std::pair<std::string, std::size_t>> scripts;  // in the order first met
  for (const auto& character : characters) {
    const std::string script = platform::scriptOf(character);
    // Zyyy is the standard code for characters common to many scripts, such as digits and
    // punctuation; they say nothing about the name's script.
    if (script == "Zyyy") continue;
    auto it = std::find_if(scripts.begin(), scripts.end(),
                           [&](const auto& seen) { return seen.first == script; });
    if (it == scripts.end())
      scripts.emplace_back(script, 1);
    else
      ++it->second;
  }
  std::string most = "Latn";
  std::size_t mostCount = 0;
  for (const auto& [script, count] : scripts) {
    // Strictly greater, so the earlier script wins a tie: two Cyrillic letters followed by two
    // Latin ones give Cyrillic. With nothing counted, Latin stays.
    if (count > mostCount) {
      most = script;
      mostCount = count;
    }
  }
  const auto& table = alphabets();
  const auto found = table.find(most);
  return found != table.end() ? found->second : table.at("Latn");
}

}  // namespace play
