#pragma once
// The player's language. The game writes every text in English; what a label or a toast shows is
// looked up when it is drawn, in the catalogue of the language in use (assets/lang/<code>.txt),
// by the English text. A text with numbers in it is looked up by its pattern, each number as
// {0}, {1} ... in order ("Level 3" under "Level {0}"), and the numbers go back in as the game
// wrote them, so they never follow the system's number format. A pattern may also take a
// hole for words ("Free object: {w}"), looked up on their own, or for a text kept as written
// ("Screenshot saved in {x}", a folder).
// A text that is in no entry shows in English and is noted as missing.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gh {

class Engine;

// One language's entries: English key to the shown text.
using Catalogue = std::unordered_map<std::string, std::string>;

// Reads a catalogue file: one entry a line, `"English" = "Shown"`, with \" \\ and \n inside the
// quotes; blank lines and lines starting with # are skipped. nullopt and `error` (with the line
// number) on anything else, or on a key given twice.
std::optional<Catalogue> parse_catalogue(std::string_view text, std::string* error = nullptr);

// The pattern a text is looked up by: every number (digits, with one decimal point or comma
// inside and the K/M/B the game abbreviates with) becomes {0}, {1} ... in order; `numbers`
// gets them as written.
std::string text_pattern(std::string_view text, std::vector<std::string>* numbers = nullptr);

// Whether a text has any words to translate (a letter outside its numbers): "12:05" and "$1.2K"
// show as they are in every language.
bool has_words(std::string_view text);

// The language the system asks for: the first in LANGUAGE's list ("fr:de") that the game offers,
// else the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, reduced to its
// language ("de_DE.UTF-8" -> "de"); "en" for none, "C" and "POSIX". `env` reads a variable
// (std::getenv by default).
std::string system_language(const std::function<const char*(const char*)>& env = {});

// Engine service (Texts::of). Without one every text shows as the game wrote it.
class Texts {
  public:
    static constexpr const char* kEnglish = "en";

    // The languages the game offers, in the order the settings cycle through them, with the
    // name each one has in itself.
    struct Language {
        const char* code;
        const char* name;
    };
    static const std::vector<Language>& languages();

    static Texts& of(Engine& e);
    static Texts* find(const Engine& e);

    // Adds or replaces a language's catalogue.
    void add(const std::string& code, Catalogue entries);
    // Reads assets-style catalogues: <dir>/<code>.txt for every offered language. A file that is
    // missing or broken leaves its language out; `problems` gets a line for each.
    void load(const std::filesystem::path& dir, std::string* problems = nullptr);
    bool has_catalogue(const std::string& code) const;

    // Shows texts in `code` from now on; a language without a catalogue (add or load it first)
    // shows English.
    void use(const std::string& code);
    std::string language() const;

    // What the player sees for `english` in the language in use.
    std::string shown(const std::string& english);
    // Whether `english` has its entry (directly, by its pattern or through a pattern with words)
    // in the catalogue of `code`. Texts without words always have.
    bool covers(const std::string& code, const std::string& english) const;
    // The keys looked up since the start and not found, per language.
    std::map<std::string, std::set<std::string>> missing() const;
    // Called once for each key found missing (a log line).
    void set_on_missing(std::function<void(const std::string& code, const std::string& key)> fn);

  private:
    struct Table {
        Catalogue entries;
        std::vector<std::string> word_patterns;  // keys with a {w} or {x} hole, longest first
    };
    std::optional<std::string> look_up(const Table& t, const std::string& english,
                                       std::string* missing_key, int depth) const;

    mutable std::mutex mutex_;  // the draw list and the game may ask from different threads
    std::map<std::string, Table> tables_;
    std::string code_ = kEnglish;
    std::unordered_map<std::string, std::string> cache_;  // shown texts of the language in use
    std::map<std::string, std::set<std::string>> missing_;
    std::function<void(const std::string&, const std::string&)> on_missing_;
};

// What a label with `english` shows in `engine`'s language.
std::string shown_text(const Engine& engine, const std::string& english);

}  // namespace gh
