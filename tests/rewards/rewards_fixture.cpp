/*
 * Runs a headless game on its own directory: a throwaway game creates data.json, the edit changes
 * it, and restart() loads it.
 */
#include "tests/rewards/rewards_fixture.h"

#include "platform/ui/ui.h"

using nlohmann::json;

RewardsGame::RewardsGame(const Edit& edit) {
    { Game(dir.path()).frames(30); }
    if (edit) {
        json file = json::parse(dir.read("data.json"));
        edit(file["gameData"]);
        dir.write("data.json", file.dump(4));
    }
    restart();
}

void RewardsGame::restart() {
    // Destroys the old game first; assigning alone would build the new one while the old still
    // used the directory.
    game_.reset();
    game_ = std::make_unique<Game>(dir.path());
    game_->frames(30);
}

json RewardsGame::saved() const {
    return json::parse(dir.read("data.json"))["gameData"];
}

std::string RewardsGame::text(const std::string& name) {
    return game_->find(name).get<gh::Label>()->text;
}
