// What the races open for voting say about their horses.
#include "tfwager.h"

bool horse_valid(const WagerBetRace& race, int h) {
    int runners = race.runners < 18 ? race.runners : 18;
    return h >= 1 && h <= runners && race.horses[h - 1] != 0;
}
