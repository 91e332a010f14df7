#include "platform/system/Random.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The player's generator gives the C library's draws for the same seed, and
// its state is its own.
TEST(Random, MatchesTheCLibraryGeneratorAndIsIndependent)
{
    for (unsigned seed : {1u, 42u, 1765768923u}) {
        CRandom random;
        random.Seed(seed);
        std::srand(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(random.Next(), std::rand()) << seed << " draw " << i;
    }
    CRandom a(7), b(7);
    a.Next();
    b.Seed(7);
    CRandom c(7);
    EXPECT_EQ(b.Next(), c.Next());
}
