/*
 * Draws numbers from glibc's reentrant generator, whose m_data keeps pointers into m_state.
 */
#include "platform/system/Random.h"

CRandom::CRandom(unsigned seed)
{
    initstate_r(seed, m_state, sizeof m_state, &m_data);
}

void CRandom::Seed(unsigned seed)
{
    srandom_r(seed, &m_data);
}

int CRandom::Next()
{
    int32_t value = 0;
    random_r(&m_data, &value);
    return value;
}
