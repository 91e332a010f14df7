#pragma once
// A bitmap of the program's resources, loaded by numeric id. It keeps the id
// and hands out the picture drawn for a screen's device pixel ratio: the
// double-size drawing at 2, else whole-pixel enlargements, never blurred.
// GUI thread only.

#include <QPixmap>

class CBitmap
{
public:
    // Loads the bitmap with the low 16 bits of id; false (and empty) when
    // there is none.
    bool LoadBitmap(int id);
    bool IsEmpty() const { return m_id == 0; }
    int Id() const { return m_id; }
    // The picture for a device pixel ratio; its size in device-independent
    // pixels is that of the plain bitmap. Null when empty.
    QPixmap Picture(qreal devicePixelRatio) const;
    // The whole-pixel scale drawn for a device pixel ratio (1 or more).
    static int ScaleFor(qreal devicePixelRatio);

private:
    int m_id = 0;
    mutable QPixmap m_cache;
    mutable int m_cacheScale = 0;
};
