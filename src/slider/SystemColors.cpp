/*
 * Looks up each 3D colour in the application's palette on every call, so a changed palette shows
 * at the next paint; the Active group is used throughout, so a window in the background keeps the
 * same shades.
 */
#include "slider/SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

ColorRef GetSysColor(ESysColor which)
{
    const QPalette palette = QGuiApplication::palette();
    QColor colour;
    switch (which) {
    case ESysColor::BtnFace:
        colour = palette.color(QPalette::Active, QPalette::Button);
        break;
    case ESysColor::BtnShadow:
        colour = palette.color(QPalette::Active, QPalette::Dark);
        break;
    case ESysColor::BtnHighlight:
        colour = palette.color(QPalette::Active, QPalette::Light);
        break;
    case ESysColor::DkShadow3D:
        colour = palette.color(QPalette::Active, QPalette::Shadow);
        break;
    }
    return Rgb(colour.red(), colour.green(), colour.blue());
}
