#pragma once
// The About box: the product's name and version, built from dialog table
// 180. "OK", Escape and the close box close it. GUI thread only.

#include <QDialog>

class CAboutBox : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kResourceId = 180;
    explicit CAboutBox(QWidget *parent = nullptr);
};
