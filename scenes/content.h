#pragma once
// What a designer tunes, read from assets/content.json.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/dragging/object_type.h"
#include "platform/engine/math.h"
#include "platform/mesh/mesh.h"
#include "platform/storage/settings.h"

struct ContentObject {
    std::string name;
    int32_t price = 0;
    int32_t crushCoins = 0;
    bool bought = false;
    ObjectType material = ObjectType::Stone;
    bool large = false;
    std::shared_ptr<const gh::Mesh> mesh;  // in the object's own units, origin at its base
    gh::Color inside{1};                   // the colour of its cut faces
};

struct ContentMachine {
    std::string name;
    int32_t price = 0;
    bool bought = false;
    gh::Color body{1}, blade{1};
    int knives = 3;  // knives per roller
};

// The daily reward: the lock after a claim (each field within a time of day) and what it pays.
struct ContentDaily {
    int32_t hours = 4, minutes = 0, seconds = 0;
    int32_t reward = 1500;
};

// The key light of the main scene (see gh::SceneLight): its direction, colours and the reach of
// its shadows.
struct ContentLighting {
    gh::Vec3 direction{0, -1, 0};
    gh::Color color{1}, ambient_sky{1}, ambient_ground{0};
    float shadow_distance = 5.5f, shadow_radius = 5.5f;
};

struct Content {
    std::vector<ContentObject> objects;
    std::vector<ContentMachine> machines;
    std::array<int32_t, 3> upgrade_prices{100, 150, 200};
    int slots = 6;
    std::vector<int32_t> level_targets{3, 4, 5, 5, 6};  // crushes for each of the first five levels
    std::map<std::string, std::vector<double>> crush_clip_lengths;  // material name -> 4 lengths
    std::map<std::string, std::vector<double>> clip_lengths;        // other sounds
    ContentDaily daily;
    ContentLighting lighting;
    // The settings' defaults: what a build ships with before the player's settings file.
    gh::Settings settings;
};

// Reads and checks the content file; throws std::runtime_error naming the file and the fault.
Content load_content(const std::filesystem::path& file);
Content parse_content(const std::string& text, const std::string& where = "content.json");

// The one place the program, the tests, the tools and the benchmarks find the game's assets:
// $GRINDHALL_ASSETS, else the installed data folder relative to the program (../share/grindhall),
// else, for a program inside the build folder only, the source tree's assets/.
std::filesystem::path assets_dir();

gh::Color parse_color(const std::string& hex);
