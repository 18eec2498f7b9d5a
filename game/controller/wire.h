#pragma once
// The controller's names the outside world sees: kept exactly.
namespace controller_wire {
inline constexpr const char* kObjectName = "GameManager";  // the object all features sit on
inline constexpr const char* kBackKey = "escape";
inline constexpr const char* kRefreshCall = "CoinsUpdate";
// The player's setup in setup.json (volumes 0..1, switches 0 or 1, the UI scale a factor).
inline constexpr const char* kMasterVolumeKey = "MASTER_VOLUME";
inline constexpr const char* kMusicVolumeKey = "MUSIC_VOLUME";
inline constexpr const char* kEffectsVolumeKey = "EFFECTS_VOLUME";
inline constexpr const char* kFullscreenKey = "FULLSCREEN";
inline constexpr const char* kVsyncKey = "VSYNC";
inline constexpr const char* kUiScaleKey = "UI_SCALE";
inline constexpr const char* kReducedMotionKey = "REDUCED_MOTION";
// The language the texts show in: a code ("en", "de"), or none to follow the system.
inline constexpr const char* kLanguageKey = "LANGUAGE";
// The language button's caption for each choice: the system's, then each offered language.
inline constexpr const char* kLanguageSystemCaption = "Language: System";
inline constexpr const char* kLanguageCaptionPrefix = "Language: ";  // then the language's name
}  // namespace controller_wire
