#pragma once
// Where objects/ joins the controller: the first object placed 0.2 s after the first frame. The
// controller's slot, drop and merge operations are defined in controller_objects.cpp.
class GameManager;

void join_objects(GameManager& gm);
