#pragma once
// The About box: the product's name and version, built from dialog table
// 180. "OK", Escape and the close box close it. GUI thread only.

#include "platform/res/ResourceIds.h"

#include <QDialog>

class CAboutBox : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kResourceId = kDialogAbout;
    explicit CAboutBox(QWidget *parent = nullptr);
};
