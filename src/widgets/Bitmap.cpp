/*
 * Loads a resource picture at scale 1 to prove the id, then reloads it only when another scale is
 * asked for.
 */
#include "widgets/Bitmap.h"

#include "platform/res/Resources.h"

#include <cmath>

bool CBitmap::LoadBitmap(int id)
{
    m_id = 0;
    m_cacheScale = 0;
    m_cache = LoadResourceBitmap(id & 0xFFFF, 1);
    if (m_cache.isNull())
        return false;
    m_id = id & 0xFFFF;
    m_cacheScale = 1;
    return true;
}

// Rounds to nearest: 1.25 gives 1, 1.5 gives 2, and 0.4 would give 0 but is raised to 1.
int CBitmap::ScaleFor(qreal devicePixelRatio)
{
    return std::max(1, static_cast<int>(std::lround(devicePixelRatio)));
}

QPixmap CBitmap::Picture(qreal devicePixelRatio) const
{
    if (m_id == 0)
        return {};
    const int scale = ScaleFor(devicePixelRatio);
    if (scale != m_cacheScale) {
        m_cache = LoadResourceBitmap(m_id, scale);
        m_cacheScale = scale;
    }
    return m_cache;
}
