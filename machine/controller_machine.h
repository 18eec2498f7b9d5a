#pragma once
// Where machine/ joins the controller: the machine turns to face the player whenever the machine
// in use is shown. The controller's crush check and machine browser are defined in
// controller_machine.cpp.
class GameManager;

void join_machine(GameManager& gm);
