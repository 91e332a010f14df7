#pragma once
// A label that shows a row of text segments side by side, each in its own
// colours and bold, italic and underline flags, on a background of the
// label's own colour. The font of every segment fills the label's height. The
// control's own window text is never shown. GUI thread only.

#include "widgets/StaticControl.h"
#include "widgets/TextSegment.h"

#include <QFont>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

class QPainter;

class CTextLabel : public CStaticControl
{
    Q_OBJECT
public:
    explicit CTextLabel(QWidget *parent = nullptr);
    ~CTextLabel() override;

    // 0 (nothing changes) for an index below 0 or above the count, or an
    // empty text; an index below the count replaces that segment, the count
    // appends. 1 on success.
    virtual int SetSegment(int index, const CTextSegment &segment);
    // A copy; an empty segment for an index out of range.
    virtual CTextSegment GetSegment(int index) const;
    virtual int AddText(const std::string &text, int style, int background);
    virtual int AddSegment(const CTextSegment &segment);
    virtual int RemoveSegment(int index);
    virtual void RemoveAll();

    // -1: the button-face colour.
    void SetBackgroundColor(int colour);
    int GetSegmentCount() const { return static_cast<int>(m_segments.size()); }

    // The binding to the dialog's control, once its place is set: takes the
    // client rectangle and lets mouse input arrive.
    virtual void PreSubclassWindow();

    std::uint32_t m_bkColor = 0;
    QRect m_clientRect;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Draws the segments from x, each advancing x by its measured width;
    // returns the total advance. Segments wholly outside area are measured
    // but not drawn. Each segment's cell runs from its x to the right edge of
    // bounds, top to bottom of bounds: the client rectangle unless given.
    int DrawSegments(QPainter &painter, int x, const QRect &area);
    int DrawSegments(QPainter &painter, int x, const QRect &area, const QRect &bounds);
    // The advance of all segments together.
    int SegmentsWidth();
    // Goes up at every change of what the label shows (segments, colours,
    // size, font), so a picture made of it can tell when it is out of date.
    int AppearanceRevision() const { return m_revision; }
    QFont MakeSegmentFont(const CTextSegment &segment) const;

private:
    // A segment's font, display text and width, made once per segment and
    // size rather than at every paint: the scrolling title paints fifty
    // times a second.
    struct SLayout {
        QFont m_font;
        QString m_text;
        int m_width = 0;
    };
    const SLayout &Layout(std::size_t index);

    std::vector<std::unique_ptr<CTextSegment>> m_segments;
    std::vector<std::unique_ptr<SLayout>> m_layouts; // parallel to m_segments; null until made
    int m_revision = 0;
};
