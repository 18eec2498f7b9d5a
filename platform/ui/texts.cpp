/*
 * Turns the game's English texts into the language in use. load() parses a catalogue file per
 * offered language and add() stores each as a table; shown() then answers from the cache or
 * through look_up(), which tries the exact text, the text with its numbers taken out, and last the
 * patterns with word holes. mutex_ guards the tables, the language, the cache and the notes of
 * missing keys; look_up() takes no lock and relies on its caller holding it. The cache is keyed by
 * the English text alone, so whatever changes the language or a table must clear it.
 */
#include "platform/ui/texts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/engine/engine.h"

namespace gh {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// ASCII letters and every byte of a multi-byte UTF-8 character (umlauts are words too).
bool is_letter(char c) {
    // Plain char may be signed, so without the cast a byte such as 0xC3 would compare as negative
    // and never reach 0x80.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (static_cast<unsigned char>(c) >= 0x80);
}

// The quoted text at `at` (just past its opening quote); nullopt when it does not close.
std::optional<std::string> quoted(std::string_view line, size_t& at) {
    std::string out;
    while (at < line.size()) {
        const char c = line[at++];
        if (c == '"') return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at >= line.size()) return std::nullopt;
        const char e = line[at++];
        if (e == 'n')
            out += '\n';
        else if (e == '"' || e == '\\')
            out += e;
        else
            return std::nullopt;
    }
    return std::nullopt;
}

void skip_blanks(std::string_view line, size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
}

// What a {w} or {x} of a pattern took from a text.
struct Hole {
    char kind;  // 'w': words, looked up on their own; 'x': kept as written
    std::string text;
};

// Where the first {w} or {x} at or after `from` starts; npos for none.
size_t find_hole(std::string_view key, size_t from = 0) {
    const size_t w = key.find("{w}", from), x = key.find("{x}", from);
    return std::min(w, x);
}

// `pattern` with {0}, {1} ... replaced by `numbers`, and each {w} and {x} by the next hole of
// its kind.
std::string fill(const std::string& pattern, const std::vector<std::string>& numbers,
                 const std::vector<Hole>& holes) {
    std::string out;
    // One cursor per kind, words first: the second {w} takes the second 'w' hole even when the
    // translation puts an {x} between them.
    size_t next[2] = {0, 0};
    auto take = [&](char kind, std::string& into) {
        size_t& n = next[kind == 'x'];
        for (; n < holes.size(); ++n)
            if (holes[n].kind == kind) {
                into += holes[n++].text;
                return true;
            }
        return false;
    };
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '{') {
            const size_t close = pattern.find('}', i);
            if (close != std::string::npos) {
                const std::string inside = pattern.substr(i + 1, close - i - 1);
                if ((inside == "w" || inside == "x") && take(inside[0], out)) {
                    i = close + 1;
                    continue;
                }
                // At most two digits, so stoi() cannot overflow. A placeholder without a number or
                // hole to fill it is copied as it stands.
                if (!inside.empty() && inside.size() < 3 &&
                    std::all_of(inside.begin(), inside.end(), is_digit)) {
                    const size_t n = size_t(std::stoi(inside));
                    if (n < numbers.size()) {
                        out += numbers[n];
                        i = close + 1;
                        continue;
                    }
                }
            }
        }
        out += pattern[i++];
    }
    return out;
}

// Matches `text` against a key with {w} and {x} holes; each hole takes at least one character,
// and the first way that fits wins.
bool match_holes(std::string_view key, std::string_view text, std::vector<Hole>& holes) {
    // The text before the first hole must agree exactly; the literal after it is then tried at
    // each place it occurs, the nearest first, and the rest is matched from there.
    const size_t hole = find_hole(key);
    if (hole == std::string_view::npos) return key == text;
    if (text.substr(0, hole) != key.substr(0, hole)) return false;
    const char kind = key[hole + 1];
    const std::string_view rest_key = key.substr(hole + 3);
    text.remove_prefix(hole);
    if (rest_key.empty()) {
        if (text.empty()) return false;
        holes.push_back({kind, std::string(text)});
        return true;
    }
    const std::string_view literal = rest_key.substr(0, find_hole(rest_key));
    // Starting at 1 leaves the hole at least one character. Key "{x}!" on "a!!": at 1 the rest
    // "!!" is not "!", so the search goes on to 2 and the hole takes "a!".
    for (size_t at = text.find(literal, 1); at != std::string_view::npos;
         at = text.find(literal, at + 1)) {
        // A fresh tail for each try, so a failed one leaves nothing behind in `holes`.
        std::vector<Hole> tail;
        if (match_holes(rest_key, text.substr(at), tail)) {
            holes.push_back({kind, std::string(text.substr(0, at))});
            holes.insert(holes.end(), tail.begin(), tail.end());
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<Catalogue> parse_catalogue(std::string_view text, std::string* error) {
    Catalogue out;
    int number = 0;
    auto fail = [&](const std::string& why) -> std::optional<Catalogue> {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // Files with Windows line ends parse the same; without this the carriage return would
        // count as something after the shown text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t at = 0;
        skip_blanks(line, at);
        if (at == line.size() || line[at] == '#') {
            if (end == text.size()) break;
            continue;
        }
        if (line[at] != '"') return fail("an entry starts with a quoted English text");
        ++at;
        auto key = quoted(line, at);
        if (!key || key->empty()) return fail("the English text is not closed or is empty");
        skip_blanks(line, at);
        if (at >= line.size() || line[at] != '=') return fail("\"=\" after the English text");
        ++at;
        skip_blanks(line, at);
        if (at >= line.size() || line[at] != '"') return fail("a quoted text after \"=\"");
        ++at;
        auto value = quoted(line, at);
        if (!value || value->empty()) return fail("the shown text is not closed or is empty");
        skip_blanks(line, at);
        if (at != line.size()) return fail("something after the shown text");
        if (!out.emplace(std::move(*key), std::move(*value)).second)
            return fail("the English text has an entry already");
        if (end == text.size()) break;
    }
    return out;
}

std::string text_pattern(std::string_view text, std::vector<std::string>* numbers) {
    std::string out;
    int count = 0;
    for (size_t i = 0; i < text.size();) {
        // A number starts at a digit that does not end a word ("x2" keeps its 2 as a number too:
        // only letters after it would make it a word).
        if (!is_digit(text[i])) {
            out += text[i++];
            continue;
        }
        size_t j = i;
        while (j < text.size() && is_digit(text[j]))
            ++j;
        // The separator belongs to the number only with a digit after it: "3." at the end of a
        // sentence keeps its dot. Just one is taken, so "1,234,567" becomes "{0},{1}" with 1,234
        // and 567.
        if (j + 1 < text.size() && (text[j] == '.' || text[j] == ',') && is_digit(text[j + 1])) {
            ++j;
            while (j < text.size() && is_digit(text[j]))
                ++j;
        }
        // The suffix counts only where no letter follows: "5K" is one number, but "3Boxes" becomes
        // "{0}Boxes".
        if (j < text.size() && (text[j] == 'K' || text[j] == 'M' || text[j] == 'B') &&
            (j + 1 == text.size() || !is_letter(text[j + 1])))
            ++j;
        if (numbers) numbers->emplace_back(text.substr(i, j - i));
        out += "{" + std::to_string(count++) + "}";
        i = j;
    }
    return out;
}

bool has_words(std::string_view text) {
    // The pattern is searched, not the text, so the K of "$1.2K" goes with its number and does not
    // count as a word.
    const std::string p = text_pattern(text);
    return std::any_of(p.begin(), p.end(), is_letter);
}

std::string system_language(const std::function<const char*(const char*)>& env) {
    auto read = [&](const char* name) -> std::string {
        const char* v = env ? env(name) : std::getenv(name);
        return v ? v : "";
    };
    auto code_of = [](const std::string& locale) {
        std::string code;
        for (char c : locale) {
            if (c == '_' || c == '.' || c == '@' || c == '-') break;
            code += char(std::tolower(static_cast<unsigned char>(c)));
        }
        // "C.UTF-8" is cut at the dot to "c" and so comes out as English.
        return code == "c" || code == "posix" ? std::string(Texts::kEnglish) : code;
    };
    // LANGUAGE lists several, most wanted first: the first the game offers wins.
    const std::string list = read("LANGUAGE");
    for (size_t start = 0; start < list.size();) {
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string code = code_of(list.substr(start, end - start));
        for (const auto& l : Texts::languages())
            if (code == l.code) return code;
        start = end + 1;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // Unlike the loop above, this does not ask whether the game offers the language: "fr_FR"
        // gives "fr", and use() falls back to English when that has no catalogue.
        const std::string code = code_of(read(name));
        if (!code.empty()) return code;
    }
    return Texts::kEnglish;
}

const std::vector<Texts::Language>& Texts::languages() {
    static const std::vector<Language> list = {{"en", "English"}, {"de", "Deutsch"}};
    return list;
}

Texts& Texts::of(Engine& e) {
    return e.service_or<Texts>([] { return std::make_shared<Texts>(); });
}

Texts* Texts::find(const Engine& e) {
    return e.service<Texts>();
}

void Texts::add(const std::string& code, Catalogue entries) {
    Table t;
    // Must come before the move below, which takes the keys out of `entries`.
    for (const auto& [key, value] : entries)
        if (find_hole(key) != std::string::npos) t.word_patterns.push_back(key);
    // Longest first, so a more specific pattern is tried before a shorter one that would fit too.
    // The tie break by text makes the order the same on each run, as the map's own order is
    // unspecified.
    std::sort(t.word_patterns.begin(), t.word_patterns.end(),
              [](const std::string& a, const std::string& b) {
                  return a.size() != b.size() ? a.size() > b.size() : a < b;
              });
    t.entries = std::move(entries);
    std::lock_guard lock(mutex_);
    tables_[code] = std::move(t);
    cache_.clear();
}

void Texts::load(const std::filesystem::path& dir, std::string* problems) {
    for (const Language& l : languages()) {
        const std::filesystem::path file = dir / (std::string(l.code) + ".txt");
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        if (in) text << in.rdbuf();
        std::string error;
        std::optional<Catalogue> c;
        if (!in)
            error = "cannot be read";
        else
            c = parse_catalogue(text.str(), &error);
        // A catalogue added earlier for the language stays in place when its file fails to load.
        if (!c) {
            if (problems)
                *problems += "The texts in " + file.string() + " are left out: " + error + "\n";
            continue;
        }
        add(l.code, std::move(*c));
    }
}

bool Texts::has_catalogue(const std::string& code) const {
    std::lock_guard lock(mutex_);
    return tables_.count(code) != 0;
}

void Texts::use(const std::string& code) {
    std::lock_guard lock(mutex_);
    // Decided now, not at each lookup: adding the catalogue later does not switch to it until
    // use() is called again.
    const std::string now = tables_.count(code) ? code : kEnglish;
    if (now == code_) return;
    code_ = now;
    cache_.clear();
}

std::string Texts::language() const {
    std::lock_guard lock(mutex_);
    return code_;
}

void Texts::set_on_missing(std::function<void(const std::string&, const std::string&)> fn) {
    std::lock_guard lock(mutex_);
    on_missing_ = std::move(fn);
}

// `depth` is 0 for a whole text and 1 for words taken from a hole. Those words may match an entry
// or a number pattern but no further word pattern, so the recursion ends after one step.
std::optional<std::string> Texts::look_up(const Table& t, const std::string& english,
                                          std::string* missing_key, int depth) const {
    if (auto it = t.entries.find(english); it != t.entries.end()) return it->second;
    std::vector<std::string> numbers;
    const std::string pattern = text_pattern(english, &numbers);
    // Nothing but numbers and signs: the English text serves in any language and is not missing.
    if (!std::any_of(pattern.begin(), pattern.end(), is_letter)) return english;
    if (auto it = t.entries.find(pattern); it != t.entries.end())
        return fill(it->second, numbers, {});
    // Set even though a word pattern may still fit; it means something only when the result is
    // nullopt.
    if (missing_key) *missing_key = pattern;
    if (depth > 0) return std::nullopt;
    for (const std::string& key : t.word_patterns) {
        std::vector<Hole> holes;
        if (!match_holes(key, english, holes)) continue;
        bool all = true;
        // With "Free object: {w}" on "Free object: Lamp", "Lamp" is looked up on its own, and its
        // translation goes into the {w} of the translated pattern.
        for (Hole& h : holes) {
            if (h.kind == 'x') continue;
            std::string inner_missing;
            std::optional<std::string> shown = look_up(t, h.text, &inner_missing, depth + 1);
            if (!shown) {
                // The pattern fits: what lacks its entry is the words in it.
                if (missing_key) *missing_key = inner_missing;
                all = false;
                break;
            }
            h.text = std::move(*shown);
        }
        if (all) return fill(t.entries.at(key), {}, holes);
    }
    return std::nullopt;
}

std::string Texts::shown(const std::string& english) {
    // Filled under the lock, called after it: the mutex is not recursive, so a listener that asks
    // Texts something would deadlock inside.
    std::function<void(const std::string&, const std::string&)> report;
    std::string code, key;
    std::string out;
    {
        std::lock_guard lock(mutex_);
        if (auto it = cache_.find(english); it != cache_.end()) return it->second;
        auto table = tables_.find(code_);
        std::optional<std::string> found;
        if (table != tables_.end()) found = look_up(table->second, english, &key, 0);
        out = found ? *found : english;
        if (!found && has_words(english)) {
            // look_up() sets the key when it fails; it is empty only when the language has no
            // table at all.
            if (key.empty()) key = text_pattern(english);
            // insert() tells whether the key is new, so each is reported once per language.
            if (missing_[code_].insert(key).second) {
                report = on_missing_;
                code = code_;
            }
        }
        // Coin counts change every frame: the cache is kept to the texts of a few screens.
        if (cache_.size() > 4096) cache_.clear();
        cache_.emplace(english, out);
    }
    if (report) report(code, key);
    return out;
}

bool Texts::covers(const std::string& code, const std::string& english) const {
    if (!has_words(english)) return true;
    std::lock_guard lock(mutex_);
    auto table = tables_.find(code);
    return table != tables_.end() && look_up(table->second, english, nullptr, 0).has_value();
}

// Gives a copy, so the caller can read it without the lock.
std::map<std::string, std::set<std::string>> Texts::missing() const {
    std::lock_guard lock(mutex_);
    return missing_;
}

std::string shown_text(const Engine& engine, const std::string& english) {
    Texts* t = Texts::find(engine);
    return t ? t->shown(english) : english;
}

}  // namespace gh
