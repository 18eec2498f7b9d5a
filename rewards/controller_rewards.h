#pragma once
// Where rewards/ joins the controller: gift boxes left spent by a run that stopped before they
// closed are settled once the record is read. The controller's gift-box operations are defined
// in controller_rewards.cpp; the spinner is its own component (spinner_manager.h).
class GameManager;

void join_rewards(GameManager& gm);
