/*
 * Turns the game's JSON content file into a checked `Content` and finds the folder that file lives
 * in. `load_content` reads the text and `parse_content` walks it section by section, building each
 * object's mesh from its listed parts through `build_mesh`. The objects, machines and sounds are
 * required; the other sections keep defaults when absent. A fault anywhere ends the parse with a
 * `std::runtime_error` whose message starts with the place it was found, so no half-read content
 * is returned.
 */
#include "scenes/content.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/engine/log.h"
#include "platform/mesh/primitives.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

using nlohmann::json;

namespace {

// The message starts with `where`, which `parse_content` relies on to tell errors that already
// name their place from those that don't.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

// The order must follow `ObjectType`, because a name's index is cast straight to the enum. The
// match is exact, capitals included, and the count of 7 in the loop below has to change along with
// this list.
const char* const kMaterials[] = {"Stone", "Wood", "Metal", "Grass", "ceramic", "phone", "plastic"};

ObjectType material_of(const std::string& s, const std::string& where) {
    for (int i = 0; i < 7; ++i)
        if (s == kMaterials[i]) return ObjectType(i);
    fail(where, "unknown material \"" + s + "\"");
}

gh::Vec3 vec3(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 3) fail(where, "expected [x, y, z]");
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// `what` only names the key in the message. An element that isn't a number throws a JSON exception
// instead, which `parse_content` reports with the file's name but not the part's.
std::vector<float> numbers(const json& j, size_t n, const std::string& what,
                           const std::string& where) {
    if (!j.is_array() || j.size() != n)
        fail(where, "\"" + what + "\" needs " + std::to_string(n) + " numbers");
    std::vector<float> v;
    for (const json& x : j)
        v.push_back(x.get<float>());
    return v;
}

std::vector<glm::vec2> profile(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() < 2) fail(where, "\"lathe\" needs at least two [radius, y]");
    std::vector<glm::vec2> out;
    for (const json& q : j) {
        const std::vector<float> v = numbers(q, 2, "lathe", where);
        out.push_back({v[0], v[1]});
    }
    return out;
}

// Parts too small or flat to be a solid are a content fault, not something to slice.
void add_part(gh::Mesh& mesh, gh::ConvexPart part, const std::string& where) {
    // The volume is signed, so a part whose triangles face inwards is refused along with flat
    // ones.
    if (part.indices.empty() || gh::signed_volume(part) <= 0) fail(where, "the part has no volume");
    mesh.parts.push_back(std::move(part));
}

// Each entry yields one convex part, except a torus, which yields one per piece. The shape is
// chosen by the first key found in the order tested below, so an entry with both "box" and "cone"
// becomes a box.
gh::Mesh build_mesh(const json& parts, const std::string& where) {
    if (!parts.is_array() || parts.empty()) fail(where, "\"parts\" must be a non-empty list");
    gh::Mesh mesh;
    for (size_t i = 0; i < parts.size(); ++i) {
        const json& p = parts[i];
        const std::string at = where + ".parts[" + std::to_string(i) + "]";
        // Factors are multiplied on the right, so a point is scaled first, then rotated, then
        // moved: with scale 2 and "at" [0, 1, 0], the point (1, 0, 0) ends at (2, 1, 0).
        gh::Mat4 place =
            glm::translate(gh::Mat4(1), vec3(p.value("at", json::array({0, 0, 0})), at));
        if (p.contains("rot"))
            place = place * glm::mat4_cast(gh::quat_from_euler(vec3(p["rot"], at)));
        if (p.contains("scale")) place = glm::scale(place, vec3(p["scale"], at));
        const gh::Color color = parse_color(p.value("color", "#cccccc"));
        const int seg = p.value("segments", 16);
        if (p.contains("box")) {
            add_part(mesh, gh::make_box(vec3(p["box"], at), place, color), at);
        } else if (p.contains("wedge")) {
            add_part(mesh, gh::make_wedge(vec3(p["wedge"], at), place, color), at);
        } else if (p.contains("cylinder")) {
            const auto v = numbers(p["cylinder"], 2, "cylinder", at);
            add_part(mesh, gh::make_cylinder(v[0], v[1], seg, place, color), at);
        } else if (p.contains("cone")) {
            const auto v = numbers(p["cone"], 2, "cone", at);
            add_part(mesh, gh::make_cone(v[0], v[1], seg, place, color), at);
        } else if (p.contains("sphere")) {
            // Spheres read "segments" again because their default is 12, not the 16 in `seg`.
            add_part(mesh,
                     gh::make_sphere(p["sphere"].get<float>(), p.value("rings", 8),
                                     p.value("segments", 12), place, color),
                     at);
        } else if (p.contains("roundbox")) {
            add_part(mesh,
                     gh::make_rounded_box(vec3(p["roundbox"], at), p.value("radius", 0.02f),
                                          p.value("steps", 2), place, color),
                     at);
        } else if (p.contains("bevelbox")) {
            add_part(
                mesh,
                gh::make_bevel_box(vec3(p["bevelbox"], at), p.value("bevel", 0.01f), place, color),
                at);
        } else if (p.contains("capsule")) {
            const auto v = numbers(p["capsule"], 2, "capsule", at);
            add_part(mesh, gh::make_capsule(v[0], v[1], p.value("rings", 3), seg, place, color),
                     at);
        } else if (p.contains("lathe")) {
            add_part(mesh, gh::make_lathe(profile(p["lathe"], at), seg, place, color), at);
        } else if (p.contains("hull")) {
            std::vector<glm::vec3> pts;
            for (const json& q : p["hull"])
                pts.push_back(vec3(q, at));
            add_part(mesh, gh::make_hull(pts, p.value("crease", 30.0f), place, color), at);
        } else if (p.contains("torus")) {
            // A ring (or an arc of one, for handles) made of convex pieces, in the XY plane
            // before "rot"; the arc starts at "from" degrees and runs "arc" degrees.
            const auto v = numbers(p["torus"], 2, "torus", at);
            const float from = glm::radians(p.value("from", 0.0f));
            const float arc = glm::radians(p.value("arc", 360.0f));
            // The piece count divides the arc, so it is held at 1 or more. An arc of 180 degrees
            // from 0 in 4 pieces gives spans of 45 degrees, and piece 1 runs from 45 to 90.
            const int pieces = std::max(1, p.value("pieces", 8));
            // The quarter turn about x is the last factor, so it acts on the ring before "scale",
            // "rot" and "at" do.
            const gh::Mat4 upright =
                place * glm::rotate(gh::Mat4(1), glm::half_pi<float>(), gh::Vec3(1, 0, 0));
            for (int k = 0; k < pieces; ++k)
                add_part(mesh,
                         gh::make_torus_segment(v[0], v[1], from + arc * float(k) / float(pieces),
                                                from + arc * float(k + 1) / float(pieces),
                                                p.value("tube", 8), upright, color),
                         at);
        } else {
            fail(at,
                 "a part is one of box, wedge, cylinder, cone, sphere, roundbox, bevelbox, "
                 "capsule, lathe, hull or torus");
        }
    }
    return mesh;
}

// What a cut shows when the content names no inside colour.
gh::Color default_inside(ObjectType m) {
    // Stone, ceramic, phone and plastic share the default colour.
    switch (m) {
        case ObjectType::Wood:
            return parse_color("#e9d8a6");
        case ObjectType::Metal:
            return parse_color("#ced4da");
        case ObjectType::Grass:
            return parse_color("#b7e4c7");
        default:
            return parse_color("#f1e3d3");
    }
}

}  // namespace

// Takes exactly "#rrggbb" and gives an opaque colour: "#ff8000" becomes red 1, green 128 / 255
// (about 0.5) and blue 0. The error carries no place; `parse_content` adds it.
gh::Color parse_color(const std::string& hex) {
    if (hex.size() != 7 || hex[0] != '#') throw std::runtime_error("bad colour \"" + hex + "\"");
    const unsigned long v = std::strtoul(hex.c_str() + 1, nullptr, 16);
    return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, 1.0f};
}

// `where` is the prefix for every error, normally the file's path. Keys read with `at` must be
// present and throw when missing; those read with `value` fall back to the default beside them.
Content parse_content(const std::string& text, const std::string& where) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        // The parser's message can quote the text it stopped on, so it is passed through
        // `gh::printable` first.
        fail(where, std::string("not valid JSON (") + gh::printable(e.what()) + ")");
    }
    Content c;
    try {
        const json& objs = j.at("objects");
        if (!objs.is_array() || objs.empty()) fail(where, "\"objects\" must be a non-empty list");
        for (size_t i = 0; i < objs.size(); ++i) {
            const json& o = objs[i];
            const std::string at = where + ": objects[" + std::to_string(i) + "]";
            ContentObject co;
            co.name = o.at("name").get<std::string>();
            co.price = o.at("price").get<int32_t>();
            co.crushCoins = o.at("crushCoins").get<int32_t>();
            co.bought = o.value("bought", false);
            co.material = material_of(o.at("material").get<std::string>(), at);
            // Any size other than "large" counts as small, misspellings included.
            co.large = o.value("size", "small") == "large";
            co.mesh = std::make_shared<const gh::Mesh>(build_mesh(o.at("parts"), at));
            co.inside = o.contains("inside") ? parse_color(o["inside"].get<std::string>())
                                             : default_inside(co.material);
            c.objects.push_back(std::move(co));
        }
        for (const json& m : j.at("machines")) {
            ContentMachine cm;
            cm.name = m.at("name").get<std::string>();
            cm.price = m.at("price").get<int32_t>();
            cm.bought = m.value("bought", false);
            cm.body = parse_color(m.at("body").get<std::string>());
            cm.blade = parse_color(m.at("blade").get<std::string>());
            cm.knives = std::max(1, m.value("knives", 3));
            c.machines.push_back(std::move(cm));
        }
        // A missing key has already thrown in `at`; this catches the empty list, for which the
        // loop runs zero times.
        if (c.machines.empty()) fail(where, "\"machines\" must list at least one machine");
        if (j.contains("upgrades")) {
            // Once "upgrades" is there, its first three prices are required, and a shorter list
            // throws. Further entries are ignored.
            const json& p = j["upgrades"].at("basePrices");
            for (int k = 0; k < 3; ++k)
                c.upgrade_prices[k] = p.at(k).get<int32_t>();
        }
        if (j.contains("levels")) {
            c.level_targets = j["levels"].at("targets").get<std::vector<int32_t>>();
            if (c.level_targets.size() != 5) fail(where, "\"levels.targets\" must list 5 targets");
            for (int32_t t : c.level_targets)
                if (t < 1) fail(where, "\"levels.targets\" must be 1 or more");
        }
        c.slots = j.value("slots", 6);
        if (c.slots < 1 || c.slots > 12) fail(where, "\"slots\" must be 1 to 12");
        if (j.contains("settings")) {
            const json& set = j["settings"];
            if (!set.is_object()) fail(where, "\"settings\" must be an object");
            // Pairs each JSON key with the `Settings` member it fills, so a new text setting needs
            // just one more row. A key left out keeps the member's default.
            const std::pair<const char*, std::string gh::Settings::*> keys[] = {
                {"time_url", &gh::Settings::time_url},
                {"store_url", &gh::Settings::store_url},
                {"app_id", &gh::Settings::app_id},
                {"product_name", &gh::Settings::product_name},
                {"company_name", &gh::Settings::company_name},
                {"date_url", &gh::Settings::date_url}};
            for (const auto& [key, field] : keys)
                if (set.contains(key)) c.settings.*field = set[key].get<std::string>();
        }
        const json& sounds = j.at("sounds");
        for (auto& [mat, lengths] : sounds.at("crush").items()) {
            // Called only for its check: a key that names no known material throws here, and the
            // returned type is dropped.
            material_of(mat, where + ": sounds.crush");
            c.crush_clip_lengths[mat] = lengths.get<std::vector<double>>();
            if (c.crush_clip_lengths[mat].size() < 4)
                fail(where, "sounds.crush." + mat + " needs at least 4 clips");
        }
        for (auto& [name, v] : sounds.items()) {
            // "crush" maps materials to lists and was read above; read as a plain clip it would
            // throw. Other entries may be a single number or a list, and 0.8 is stored as the
            // one-element list {0.8}.
            if (name == "crush") continue;
            c.clip_lengths[name] =
                v.is_array() ? v.get<std::vector<double>>() : std::vector<double>{v.get<double>()};
        }
        if (j.contains("daily")) {
            const json& d = j["daily"];
            c.daily.hours = d.value("hours", c.daily.hours);
            c.daily.minutes = d.value("minutes", c.daily.minutes);
            c.daily.seconds = d.value("seconds", c.daily.seconds);
            c.daily.reward = d.value("reward", c.daily.reward);
            // The ranges are checked after the defaults are merged in, so a partly filled "daily"
            // is judged as a whole.
            const auto& t = c.daily;
            if (t.hours < 0 || t.hours > 23 || t.minutes < 0 || t.minutes > 59 || t.seconds < 0 ||
                t.seconds > 59)
                fail(where, "daily: hours must be 0 to 23, minutes and seconds 0 to 59");
            if (t.reward < 0) fail(where, "daily: the reward must not be negative");
        }
        if (j.contains("lighting")) {
            const json& l = j["lighting"];
            // A colour is "#rrggbb" or three numbers from 0 to 1.
            auto colour = [&](const char* key, gh::Color fallback) {
                if (!l.contains(key)) return fallback;
                const json& v = l[key];
                if (v.is_string()) return parse_color(v.get<std::string>());
                const auto rgb = v.get<std::array<float, 3>>();
                // The test is written as a negation so that NaN, which fails every comparison,
                // would be refused too.
                for (float x : rgb)
                    if (!(x >= 0 && x <= 1))
                        fail(where, std::string("lighting: ") + key + " needs numbers 0 to 1");
                return gh::Color(rgb[0], rgb[1], rgb[2], 1);
            };
            auto& out = c.lighting;
            if (l.contains("direction")) {
                const auto d = l["direction"].get<std::array<float, 3>>();
                out.direction = gh::Vec3(d[0], d[1], d[2]);
                // Only the length is checked; the vector is stored as written, not normalised.
                if (!(glm::length(out.direction) > 1e-6f))
                    fail(where, "lighting: the direction must not be zero");
            }
            out.color = colour("color", out.color);
            out.ambient_sky = colour("ambient_sky", out.ambient_sky);
            out.ambient_ground = colour("ambient_ground", out.ambient_ground);
            out.shadow_distance = l.value("shadow_distance", out.shadow_distance);
            out.shadow_radius = l.value("shadow_radius", out.shadow_radius);
            // The radius must be above zero, while a distance of exactly 0 is accepted.
            if (!(out.shadow_radius > 0) || !(out.shadow_distance >= 0))
                fail(where, "lighting: the shadow's distance and radius must be positive");
        }
    } catch (const json::exception& e) {
        // JSON exceptions don't derive from `std::runtime_error`, so they need this handler of
        // their own. What `fail` throws here leaves the function directly and isn't caught by the
        // handler below.
        fail(where, std::string("unexpected shape (") + gh::printable(e.what()) + ")");
    } catch (const std::runtime_error& e) {
        const std::string msg = e.what();
        // Errors from `fail` already begin with `where` and pass unchanged. Others, such as "bad
        // colour" from `parse_color`, get the prefix added, so it never appears twice.
        if (msg.rfind(where, 0) == 0) throw;
        fail(where, msg);
    }
    return c;
}

Content load_content(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    return parse_content(ss.str(), file.string());
}

// Tries the environment variable, then the installed folder, then the source tree for a program
// run from its build folder. The order matters: an explicit setting wins over whatever is found on
// disk.
std::filesystem::path assets_dir() {
    namespace fs = std::filesystem;
    // An empty variable counts as unset. A value that is set is returned without checking that the
    // folder exists.
    if (const char* env = std::getenv("GRINDHALL_ASSETS"); env && *env) return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return GH_SOURCE_ASSETS;
    // Installed: the data folder beside the program's own (bin/ -> share/grindhall).
    const fs::path installed = (exe.parent_path() / GH_INSTALLED_ASSETS).lexically_normal();
    // Looks for the content file itself, so a folder that exists without it isn't mistaken for an
    // installation.
    if (fs::exists(installed / "content.json", ec)) return installed;
    // A program still in its build folder reads the source tree's; nothing else does, so an
    // installed copy never plays with files of a checkout it happens to sit near.
    const fs::path build = fs::weakly_canonical(GH_BUILD_DIR, ec);
    // Compares whole path components, so a build folder /a/build matches /a/build/bin/game but not
    // /a/build2/game. Passing both ends stops the walk at the shorter path.
    const auto [b, e] = std::mismatch(build.begin(), build.end(), exe.begin(), exe.end());
    // `ec` must be tested too: on failure `build` is empty, and an empty path would count as a
    // prefix of any program's path.
    if (!ec && b == build.end()) return GH_SOURCE_ASSETS;
    // Reached when no content was found there; returning the folder anyway lets a later failed
    // read name the place where the files were expected.
    return installed;
}
