#pragma once
// Where economy/ joins the controller: the level targets at creation; the shop, the stats and the
// placeable objects on the first frame; the upgrade panel's prices and buttons whenever coins or
// slots change. The controller's economy operations are defined in controller_economy.cpp.
class GameManager;

void join_economy(GameManager& gm);
