#pragma once
// The player's pseudo-random generator: the C library's rand() with its own
// state, so that tests can seed it and read its draws without touching the
// process-wide generator. Same draws as srand()/rand() for the same seed.
// Not thread-safe; the player uses it on the GUI thread only.

#include <cstdint>
#include <stdlib.h>

class CRandom {
public:
    static constexpr int kMax = RAND_MAX;

    explicit CRandom(unsigned seed = 1);
    CRandom(const CRandom &) = delete;
    CRandom &operator=(const CRandom &) = delete;

    void Seed(unsigned seed);
    int Next(); // 0 .. kMax

private:
    char m_state[128] = {};
    random_data m_data = {};
};
