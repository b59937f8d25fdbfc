// The name of every screen, for gotoScene and showOverlay: a misspelt name is a compile error
// rather than a move that is logged and ignored.
#pragma once

#include <array>
#include <string_view>

namespace scene {

inline constexpr char fblogin[] = "scene_fblogin";
inline constexpr char termsfirst[] = "scene_termsfirst";
inline constexpr char menu[] = "scene_menu";
inline constexpr char topic[] = "scene_topic";
inline constexpr char photo[] = "scene_photo";
inline constexpr char player[] = "scene_player";
inline constexpr char invite[] = "scene_invite";
inline constexpr char alert[] = "scene_alert";
inline constexpr char game[] = "scene_game";
inline constexpr char draw[] = "scene_draw";
inline constexpr char guess[] = "scene_guess";
inline constexpr char store[] = "scene_store";
inline constexpr char sharemenu[] = "scene_sharemenu";
inline constexpr char gallery[] = "scene_gallery";
inline constexpr char galleryzoom[] = "scene_galleryzoom";
inline constexpr char settings[] = "scene_settings";
inline constexpr char about[] = "scene_about";
inline constexpr char terms[] = "scene_terms";
inline constexpr char privacy[] = "scene_privacy";
inline constexpr char contact[] = "scene_contact";
inline constexpr char addfriend[] = "scene_addfriend";

inline constexpr std::array<std::string_view, 21> all = {
    fblogin,     termsfirst, menu,  topic, photo,   player,    invite,
    alert,       game,       draw,  guess, store,   sharemenu, gallery,
    galleryzoom, settings,   about, terms, privacy, contact,   addfriend};

// Screens that are named and reached but not built yet: a move to one is logged and ignored.
inline constexpr std::array<std::string_view, 0> stillToCome = {};

}  // namespace scene
