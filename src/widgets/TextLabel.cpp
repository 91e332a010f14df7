/*
 * Keeps a row of text segments, measures them on demand and paints them one after another from the
 * left. Segments and their layouts sit in two vectors that are changed in step; a null layout is
 * made when it is first measured or drawn. Fonts are sized from m_clientRect, so a resize or font
 * change discards the layouts. Changes to segments, background, size or font also raise the
 * revision, by which a derived class can tell that a picture it made is stale.
 */
#include "widgets/TextLabel.h"

#include "widgets/DisplayText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

CTextLabel::CTextLabel(QWidget *parent) : CStaticControl(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // the paint fills every pixel
    SetBackgroundColor(-1);
}

CTextLabel::~CTextLabel() = default;

int CTextLabel::SetSegment(int index, const CTextSegment &segment)
{
    if (index < 0 || index > GetSegmentCount() || segment.m_text.empty())
        return 0;
    // A replacement is a removal followed by an insertion at the same index, which also drops the
    // old layout and raises the revision twice.
    if (index < GetSegmentCount())
        RemoveSegment(index);
    m_segments.insert(m_segments.begin() + index, std::make_unique<CTextSegment>(segment));
    // The null slot keeps both vectors paired by index until Layout fills it.
    m_layouts.insert(m_layouts.begin() + index, nullptr);
    ++m_revision;
    update();
    return 1;
}

CTextSegment CTextLabel::GetSegment(int index) const
{
    if (index < 0 || index >= GetSegmentCount())
        return {};
    return *m_segments[static_cast<std::size_t>(index)];
}

int CTextLabel::AddText(const std::string &text, int style, int background)
{
    return AddSegment(CTextSegment(text, style, background));
}

int CTextLabel::AddSegment(const CTextSegment &segment)
{
    return SetSegment(GetSegmentCount(), segment);
}

int CTextLabel::RemoveSegment(int index)
{
    if (index < 0 || index >= GetSegmentCount())
        return 0;
    m_segments.erase(m_segments.begin() + index);
    m_layouts.erase(m_layouts.begin() + index);
    ++m_revision;
    update();
    return 1;
}

void CTextLabel::RemoveAll()
{
    // Goes from the back through the virtual RemoveSegment, so an override sees each removal.
    while (GetSegmentCount() > 0)
        RemoveSegment(GetSegmentCount() - 1);
    update();
}

void CTextLabel::SetBackgroundColor(int colour)
{
    m_bkColor = colour == -1 ? CTextSegment::ButtonFaceColor() : static_cast<std::uint32_t>(colour);
    ++m_revision;
    update();
}

void CTextLabel::PreSubclassWindow()
{
    m_clientRect = rect();
    // Undoes the base constructor's setting, under which mouse input passes through the label.
    SetNotify(true);
    ++m_revision;
    update();
}

void CTextLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_clientRect = rect();
    for (auto &layout : m_layouts)
        layout.reset();
    ++m_revision;
}

void CTextLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        for (auto &layout : m_layouts)
            layout.reset();
        ++m_revision;
    }
    CStaticControl::changeEvent(event);
}

const CTextLabel::SLayout &CTextLabel::Layout(std::size_t index)
{
    // The returned reference lasts only until this layout is reset or its segment removed.
    std::unique_ptr<SLayout> &layout = m_layouts[index];
    if (!layout) {
        layout = std::make_unique<SLayout>();
        layout->m_font = MakeSegmentFont(*m_segments[index]);
        layout->m_text = DisplayText(m_segments[index]->m_text);
        // The width counts every ampersand, also those drawn as an underline.
        layout->m_width = QFontMetrics(layout->m_font).horizontalAdvance(layout->m_text);
    }
    return *layout;
}

// The font of the control, its character cell as high as the label.
QFont CTextLabel::MakeSegmentFont(const CTextSegment &segment) const
{
    QFont segmentFont = font();
    // The size is settled before weight and slant are applied, so segments of one label height
    // share it. If the cell comes out too tall, the size shrinks in proportion, rounded down:
    // height 20 with a cell of 24 gives 400 / 24 = 16. A pixel size must be above zero, hence the
    // lower limits of 1.
    const int height = std::max(1, m_clientRect.height());
    segmentFont.setPixelSize(height);
    const int cell = QFontMetrics(segmentFont).height();
    if (cell > height)
        segmentFont.setPixelSize(std::max(1, height * height / cell));
    segmentFont.setWeight((segment.m_style & CTextSegment::kBold) ? QFont::Black : QFont::Normal);
    segmentFont.setItalic(segment.m_style & CTextSegment::kItalic);
    segmentFont.setUnderline(segment.m_style & CTextSegment::kUnderline);
    segmentFont.setStyleStrategy(QFont::PreferQuality);
    return segmentFont;
}

int CTextLabel::SegmentsWidth()
{
    int width = 0;
    for (std::size_t n = 0; n < m_segments.size(); ++n)
        width += Layout(n).m_width;
    return width;
}

int CTextLabel::DrawSegments(QPainter &painter, int x, const QRect &area)
{
    return DrawSegments(painter, x, area, m_clientRect);
}

int CTextLabel::DrawSegments(QPainter &painter, int x, const QRect &area, const QRect &bounds)
{
    const int start = x;
    const std::uint32_t buttonFace = CTextSegment::ButtonFaceColor();
    painter.setBackgroundMode(Qt::OpaqueMode);
    for (std::size_t n = 0; n < m_segments.size(); ++n) {
        const CTextSegment &segment = *m_segments[n];
        const SLayout &layout = Layout(n);
        const QRect cell(x, bounds.top(), bounds.right() + 1 - x, bounds.height());
        // Glyphs may reach a little past their advance (italics).
        const int slack = bounds.height() / 2;
        // With bounds 20 high the slack is 10: for an area starting at 50, a segment at 0 with
        // width 41 is drawn (51 > 50), one with width 40 is skipped.
        if (cell.width() > 0 && x - slack <= area.right() && x + layout.m_width + slack > area.left()) {
            painter.setFont(layout.m_font);
            // A segment whose background is the button-face colour takes on the label's own
            // background.
            const std::uint32_t background = segment.m_background == buttonFace ? m_bkColor : segment.m_background;
            painter.setBackground(CTextSegment::Unpack(background));
            painter.setPen(CTextSegment::Unpack(segment.m_style & 0xFFFFFF));
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, layout.m_text);
        }
        // Skipped segments advance x too, so later ones keep their place and the returned total
        // does not depend on area.
        x += layout.m_width;
    }
    return x - start;
}

void CTextLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The toolkit does not erase an opaque-paint widget first, so without this fill old pixels
    // would remain beside the text.
    painter.fillRect(m_clientRect, CTextSegment::Unpack(m_bkColor));
    DrawSegments(painter, m_clientRect.left(), event->rect());
}
