#pragma once
// A push button drawn from three bitmaps: normal, up and pressed. A left
// press shows the pressed picture and tells the owner at once (the command
// runs on the press); the release shows the up picture. The owner returns a
// button to normal with ShowNormal. The button owns its three bitmaps.
// GUI thread only.

#include "widgets/Bitmap.h"
#include "widgets/StaticControl.h"

class CSkinButton : public CStaticControl
{
    Q_OBJECT
public:
    explicit CSkinButton(QWidget *parent = nullptr);

    // A negative upId or pressedId stands for normalId. True when the normal
    // bitmap and each one given by its own id were loaded. The shown picture
    // does not change.
    bool LoadBitmaps(int normalId, int upId = -1, int pressedId = -1);
    void ShowNormal() { SetImage(&m_bmpNormal); }
    void ShowUp() { SetImage(&m_bmpUp); }

    CBitmap m_bmpNormal;
    CBitmap m_bmpUp;
    CBitmap m_bmpPressed;

protected:
    void OnPress(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
