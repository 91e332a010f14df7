#include "widgets/TextLabel.h"

#include "widgets/DisplayText.h"

#include <QFontMetrics>
#include <QPainter>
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
    if (index < GetSegmentCount())
        RemoveSegment(index);
    m_segments.insert(m_segments.begin() + index, std::make_unique<CTextSegment>(segment));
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
    update();
    return 1;
}

void CTextLabel::RemoveAll()
{
    while (GetSegmentCount() > 0)
        RemoveSegment(GetSegmentCount() - 1);
    update();
}

void CTextLabel::SetBackgroundColor(int colour)
{
    m_bkColor = colour == -1 ? CTextSegment::ButtonFaceColor() : static_cast<std::uint32_t>(colour);
    update();
}

void CTextLabel::PreSubclassWindow()
{
    m_clientRect = rect();
    SetNotify(true);
    update();
}

void CTextLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_clientRect = rect();
}

// The font of the control, its character cell as high as the label.
QFont CTextLabel::MakeSegmentFont(const CTextSegment &segment) const
{
    QFont segmentFont = font();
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

int CTextLabel::DrawSegments(QPainter &painter, int x)
{
    const int start = x;
    const std::uint32_t buttonFace = CTextSegment::ButtonFaceColor();
    painter.setBackgroundMode(Qt::OpaqueMode);
    for (const auto &segment : m_segments) {
        const QFont segmentFont = MakeSegmentFont(*segment);
        painter.setFont(segmentFont);
        const std::uint32_t background = segment->m_background == buttonFace ? m_bkColor : segment->m_background;
        painter.setBackground(CTextSegment::Unpack(background));
        painter.setPen(CTextSegment::Unpack(segment->m_style & 0xFFFFFF));
        const QString text = DisplayText(segment->m_text);
        // The width counts every ampersand, also those drawn as an underline.
        const int width = QFontMetrics(segmentFont).horizontalAdvance(text);
        const QRect cell(x, m_clientRect.top(), m_clientRect.right() + 1 - x, m_clientRect.height());
        if (cell.width() > 0)
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, text);
        x += width;
    }
    return x - start;
}

void CTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(m_clientRect, CTextSegment::Unpack(m_bkColor));
    DrawSegments(painter, m_clientRect.left());
}
