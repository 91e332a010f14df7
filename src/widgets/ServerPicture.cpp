#include "widgets/ServerPicture.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSysInfo>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

struct SFree {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, SFree>;

// The protocol's coordinates are 16-bit signed.
constexpr int kMaxSide = 32767;

// Looked up once for the application, whose connection lasts as long as it
// does: the look-up is a type check that cost more than the rest of a step.
xcb_connection_t *DisplayConnection()
{
    static QPointer<QGuiApplication> lookedUpFor;
    static xcb_connection_t *connection = nullptr;
    if (lookedUpFor != qGuiApp || !lookedUpFor) {
        lookedUpFor = qGuiApp;
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        connection = x11 ? x11->connection() : nullptr;
    }
    return connection;
}

int WholeRatio(const QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    const int whole = static_cast<int>(std::lround(ratio));
    return whole >= 1 && std::abs(ratio - whole) < 1e-9 ? whole : 0;
}

// Whether pixels of a QImage::Format_RGB32 picture are the window's own
// pixel layout: 32 bits per pixel, 8 bits each of red, green and blue in
// that order from the top, in the host's byte order.
bool TakesRgb32(xcb_connection_t *connection, std::uint8_t depth, xcb_visualid_t visual)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const bool hostLsbFirst = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != hostLsbFirst)
        return false;
    bool formatFits = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            formatFits = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    if (!formatFits)
        return false;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen))
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth)
                continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000
                        && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
        }
    return false;
}

} // namespace

CServerPicture::~CServerPicture()
{
    Release();
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CServerPicture::CanDraw(const QWidget *widget)
{
    if (!widget || !widget->isVisible() || WholeRatio(widget) == 0)
        return false;
    const QWindow *window = widget->window()->windowHandle();
    return window && window->isExposed() && DisplayConnection();
}

void CServerPicture::Release()
{
    // The connection goes with the application; the server frees what it held then.
    if (m_pixmap != 0 && qGuiApp && DisplayConnection() == m_connection) {
        xcb_free_pixmap(m_connection, m_pixmap);
        xcb_free_gc(m_connection, m_gc);
        xcb_flush(m_connection);
    }
    m_pixmap = m_gc = m_window = 0;
    m_connection = nullptr;
    m_size = QSize();
}

bool CServerPicture::Upload(QWidget *widget, const QImage &picture, int margin, QRgb background)
{
    Release();
    if (!CanDraw(widget) || picture.isNull() || margin < 0)
        return false;
    xcb_connection_t *connection = DisplayConnection();
    const xcb_window_t window = static_cast<xcb_window_t>(widget->window()->windowHandle()->winId());
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!geometry || !attributes || !TakesRgb32(connection, geometry->depth, attributes->visual))
        return false;

    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32); // no copy when it is already
    const int ratio = WholeRatio(widget);
    const int edge = margin * ratio; // in device pixels from here on
    const QSize size(pixels.width() + 2 * edge, pixels.height());
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        return false;
    const std::uint8_t depth = geometry->depth;
    m_connection = connection;
    m_window = window;
    m_pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, depth, m_pixmap, window, static_cast<std::uint16_t>(size.width()),
                      static_cast<std::uint16_t>(size.height()));
    m_gc = xcb_generate_id(connection);
    // A pixel of the window's visual: red, green and blue as in the picture,
    // and an opaque alpha where the visual has one.
    const std::uint32_t fill = (depth == 32 ? 0xff000000u : 0u) | (background & 0xffffffu);
    const std::uint32_t values[] = {fill, 0}; // foreground, no graphics exposures
    xcb_create_gc(connection, m_gc, m_pixmap, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    const xcb_rectangle_t whole{0, 0, static_cast<std::uint16_t>(size.width()),
                                static_cast<std::uint16_t>(size.height())};
    xcb_poly_fill_rectangle(connection, m_pixmap, m_gc, 1, &whole);
    // In bands of rows, each well inside the largest request any server takes.
    const int rowBytes = static_cast<int>(pixels.bytesPerLine());
    const int bandRows = std::max(1, 65536 / rowBytes);
    for (int y = 0; y < pixels.height(); y += bandRows) {
        const int rows = std::min(bandRows, pixels.height() - y);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_pixmap, m_gc, static_cast<std::uint16_t>(pixels.width()),
                      static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(edge), static_cast<std::int16_t>(y),
                      0, depth, static_cast<std::uint32_t>(rowBytes * rows), pixels.constScanLine(y));
    }
    m_widget = widget;
    m_size = size;
    m_ratio = ratio;
    if (!m_filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
    return true;
}

bool CServerPicture::Draw(QPoint from, const QRect &area)
{
    QWidget *widget = m_widget.data();
    if (m_pixmap == 0 || !CanDraw(widget))
        return false;
    if (DisplayConnection() != m_connection || widget->window()->windowHandle()->winId() != m_window
        || WholeRatio(widget) != m_ratio) {
        Release(); // made for another window: the owner uploads afresh
        return false;
    }
    const QRect target(widget->mapTo(widget->window(), area.topLeft()) * m_ratio, area.size() * m_ratio);
    const QPoint source = from * m_ratio;
    if (source.x() < 0 || source.y() < 0 || source.x() + target.width() > m_size.width()
        || source.y() + target.height() > m_size.height())
        return false;
    xcb_copy_area(m_connection, m_pixmap, m_window, m_gc, static_cast<std::int16_t>(source.x()),
                  static_cast<std::int16_t>(source.y()), static_cast<std::int16_t>(target.x()),
                  static_cast<std::int16_t>(target.y()), static_cast<std::uint16_t>(target.width()),
                  static_cast<std::uint16_t>(target.height()));
    xcb_flush(m_connection);
    return true;
}

bool CServerPicture::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_pixmap == 0 || !m_widget || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_EXPOSE)
        return false;
    const auto *expose = reinterpret_cast<const xcb_expose_event_t *>(event);
    if (expose->window != m_window)
        return false;
    // The toolkit answers an expose from its backing store, which lags behind
    // what was drawn here: have it paint the widget afresh first.
    QWidget *widget = m_widget.data();
    const QRect exposed(expose->x, expose->y, expose->width, expose->height);
    const QRect own(widget->mapTo(widget->window(), QPoint(0, 0)) * m_ratio, widget->size() * m_ratio);
    if (exposed.intersects(own))
        widget->update();
    return false;
}
