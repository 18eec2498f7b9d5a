/*
 * Schedules the effect's own removal; a zero or negative lifetime leaves it in place.
 */
#include "game/record/coin_particle.h"

void CoinParticle::start() {
    if (lifetime > 0) invoke([this] { remove_self(); }, lifetime);
}
