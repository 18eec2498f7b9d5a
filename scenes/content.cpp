#include "scenes/content.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/mesh/primitives.h"

using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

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

gh::Mesh build_mesh(const json& parts, const std::string& where) {
    if (!parts.is_array() || parts.empty()) fail(where, "\"parts\" must be a non-empty list");
    gh::Mesh mesh;
    for (size_t i = 0; i < parts.size(); ++i) {
        const json& p = parts[i];
        const std::string at = where + ".parts[" + std::to_string(i) + "]";
        gh::Mat4 place =
            glm::translate(gh::Mat4(1), vec3(p.value("at", json::array({0, 0, 0})), at));
        if (p.contains("rot"))
            place = place * glm::mat4_cast(gh::quat_from_euler(vec3(p["rot"], at)));
        const gh::Color color = parse_color(p.value("color", "#cccccc"));
        const int seg = p.value("segments", 16);
        if (p.contains("box")) {
            mesh.parts.push_back(gh::make_box(vec3(p["box"], at), place, color));
        } else if (p.contains("wedge")) {
            mesh.parts.push_back(gh::make_wedge(vec3(p["wedge"], at), place, color));
        } else if (p.contains("cylinder")) {
            mesh.parts.push_back(
                gh::make_cylinder(p["cylinder"][0], p["cylinder"][1], seg, place, color));
        } else if (p.contains("cone")) {
            mesh.parts.push_back(gh::make_cone(p["cone"][0], p["cone"][1], seg, place, color));
        } else if (p.contains("sphere")) {
            mesh.parts.push_back(gh::make_sphere(p["sphere"], p.value("rings", 8),
                                                 p.value("segments", 12), place, color));
        } else {
            fail(at, "a part is one of box, wedge, cylinder, cone or sphere");
        }
    }
    return mesh;
}

}  // namespace

gh::Color parse_color(const std::string& hex) {
    if (hex.size() != 7 || hex[0] != '#') throw std::runtime_error("bad colour \"" + hex + "\"");
    const unsigned long v = std::strtoul(hex.c_str() + 1, nullptr, 16);
    return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, 1.0f};
}

Content parse_content(const std::string& text, const std::string& where) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        fail(where, std::string("not valid JSON (") + e.what() + ")");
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
            co.large = o.value("size", "small") == "large";
            co.mesh = std::make_shared<const gh::Mesh>(build_mesh(o.at("parts"), at));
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
        if (c.machines.empty()) fail(where, "\"machines\" must list at least one machine");
        if (j.contains("upgrades")) {
            const json& p = j["upgrades"].at("basePrices");
            for (int k = 0; k < 3; ++k)
                c.upgrade_prices[k] = p.at(k).get<int32_t>();
        }
        c.slots = j.value("slots", 6);
        if (c.slots < 1 || c.slots > 12) fail(where, "\"slots\" must be 1 to 12");
        const json& sounds = j.at("sounds");
        for (auto& [mat, lengths] : sounds.at("crush").items()) {
            material_of(mat, where + ": sounds.crush");
            c.crush_clip_lengths[mat] = lengths.get<std::vector<double>>();
            if (c.crush_clip_lengths[mat].size() < 4)
                fail(where, "sounds.crush." + mat + " needs at least 4 clips");
        }
        for (auto& [name, v] : sounds.items()) {
            if (name == "crush") continue;
            c.clip_lengths[name] =
                v.is_array() ? v.get<std::vector<double>>() : std::vector<double>{v.get<double>()};
        }
    } catch (const json::exception& e) {
        fail(where, std::string("unexpected shape (") + e.what() + ")");
    } catch (const std::runtime_error& e) {
        const std::string msg = e.what();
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

std::filesystem::path assets_dir() {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("GRINDHALL_ASSETS"); env && *env) return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (const fs::path& cand :
             {exe.parent_path() / "assets", exe.parent_path() / "../share/grindhall/assets"})
            if (fs::exists(cand / "content.json", ec)) return cand;
    }
    return GH_SOURCE_ASSETS;
}
