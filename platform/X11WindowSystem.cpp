#include "platform/X11WindowSystem.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xtest.h>

#include <QList>

#include <cstdlib>
#include <cstring>

namespace {

constexpr quint32 decoratedStyle =
    WindowSystem::StyleCaption | WindowSystem::StyleThickFrame | WindowSystem::StyleSysMenu;
constexpr quint32 iconicState = 3; // ICCCM WM_STATE and WM_CHANGE_STATE
constexpr quint32 motifDecorationsFlag = 2;
constexpr quint32 clientMessageMask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

// Takes the error of a failed request (a window gone meanwhile) and frees it,
// so that errors never pile up in the event queue, which nobody reads here.
struct ErrorSink
{
    xcb_generic_error_t *error = nullptr;
    ~ErrorSink() { free(error); }
    operator xcb_generic_error_t **()
    {
        free(error);
        error = nullptr;
        return &error;
    }
};

struct Frame
{
    int left = 0, right = 0, top = 0, bottom = 0;
};

} // namespace

struct X11WindowSystem::Connection
{
    xcb_connection_t *conn = nullptr;
    xcb_screen_t *screen = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    bool xtest = false;
    xcb_atom_t wmProtocols = XCB_NONE;
    xcb_atom_t wmDeleteWindow = XCB_NONE;
    xcb_atom_t wmChangeState = XCB_NONE;
    xcb_atom_t wmState = XCB_NONE;
    xcb_atom_t motifHints = XCB_NONE;

    ~Connection()
    {
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (conn)
            xcb_disconnect(conn);
    }

    xcb_window_t root() const { return screen->root; }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(strlen(name)), name), ErrorSink());
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        free(reply);
        return a;
    }

    // A window manager that follows EWMH runs on the display.
    bool managed()
    {
        xcb_window_t check = XCB_NONE;
        return ewmhReady
               && xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, root()),
                                                         &check, ErrorSink())
               && check != XCB_NONE;
    }

    // Top-level windows, the top of the stack first.
    QList<xcb_window_t> topLevels()
    {
        QList<xcb_window_t> windows;
        xcb_ewmh_get_windows_reply_t list;
        if (ewmhReady
            && xcb_ewmh_get_client_list_stacking_reply(&ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, 0), &list,
                                                       ErrorSink())) {
            for (uint32_t i = list.windows_len; i > 0; --i)
                windows << list.windows[i - 1];
            xcb_ewmh_get_windows_reply_wipe(&list);
            if (!windows.isEmpty())
                return windows;
        }
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, root()), ErrorSink());
        if (!tree)
            return windows;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = xcb_query_tree_children_length(tree); i > 0; --i)
            windows << children[i - 1];
        free(tree);
        return windows;
    }

    // WM_CLASS is another program's text: "instance\0class\0", read within the
    // bytes received (the icccm helper runs strlen past them when the last NUL
    // is missing).
    bool classMatches(xcb_window_t w, const QString &className)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), ErrorSink());
        bool match = false;
        if (reply && reply->format == 8) {
            const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                                   xcb_get_property_value_length(reply));
            const QList<QByteArray> names = value.split('\0');
            for (int i = 0; i < names.size() && i < 2; ++i)
                match = match || QString::fromLocal8Bit(names.at(i)).compare(className, Qt::CaseInsensitive) == 0;
        }
        free(reply);
        return match;
    }

    QString title(xcb_window_t w)
    {
        xcb_ewmh_get_utf8_strings_reply_t utf8;
        if (ewmhReady && xcb_ewmh_get_wm_name_reply(&ewmh, xcb_ewmh_get_wm_name(&ewmh, w), &utf8, ErrorSink())) {
            const QString text = QString::fromUtf8(utf8.strings, int(utf8.strings_len));
            xcb_ewmh_get_utf8_strings_reply_wipe(&utf8);
            return text;
        }
        xcb_icccm_get_text_property_reply_t name;
        if (xcb_icccm_get_wm_name_reply(conn, xcb_icccm_get_wm_name(conn, w), &name, ErrorSink())) {
            const QString text = QString::fromLatin1(name.name, int(name.name_len));
            xcb_icccm_get_text_property_reply_wipe(&name);
            return text;
        }
        return QString();
    }

    Frame frame(xcb_window_t w)
    {
        Frame f;
        xcb_ewmh_get_extents_reply_t extents;
        if (ewmhReady
            && xcb_ewmh_get_frame_extents_reply(&ewmh, xcb_ewmh_get_frame_extents(&ewmh, w), &extents, ErrorSink())) {
            f.left = int(extents.left);
            f.right = int(extents.right);
            f.top = int(extents.top);
            f.bottom = int(extents.bottom);
        }
        return f;
    }

    QList<xcb_atom_t> atoms(xcb_window_t w, xcb_atom_t property)
    {
        QList<xcb_atom_t> list;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, w, property, XCB_ATOM_ATOM, 0, 64), ErrorSink());
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int i = 0; i < count; ++i)
                list << values[i];
        }
        free(reply);
        return list;
    }

    bool iconic(xcb_window_t w)
    {
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, wmState, wmState, 0, 2), ErrorSink());
        bool result = false;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            result = static_cast<const quint32 *>(xcb_get_property_value(reply))[0] == iconicState;
        free(reply);
        return result || (ewmhReady && atoms(w, ewmh._NET_WM_STATE).contains(ewmh._NET_WM_STATE_HIDDEN));
    }

    void clientMessage(xcb_window_t target, xcb_window_t about, xcb_atom_t type, std::initializer_list<quint32> data,
                       quint32 mask)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = about;
        event.type = type;
        int i = 0;
        for (quint32 value : data)
            event.data.data32[i++] = value;
        xcb_send_event(conn, 0, target, mask, reinterpret_cast<const char *>(&event));
    }

    // Waits until the server has handled every request sent so far.
    void sync()
    {
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), ErrorSink()));
    }
};

X11WindowSystem::X11WindowSystem(const QByteArray &display) : m_display(display) {}

X11WindowSystem::~X11WindowSystem() = default;

X11WindowSystem::Connection *X11WindowSystem::connection()
{
    if (m_connection && xcb_connection_has_error(m_connection->conn))
        m_connection.reset(); // the server went away: try again below, once
    if (m_connection)
        return m_connection.get();
    if (m_tried)
        return nullptr;
    m_tried = true;
    if (m_display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    auto c = std::make_unique<Connection>();
    c->conn = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), nullptr);
    if (xcb_connection_has_error(c->conn))
        return nullptr;
    c->screen = xcb_setup_roots_iterator(xcb_get_setup(c->conn)).data;
    if (!c->screen)
        return nullptr;
    c->ewmhReady = xcb_ewmh_init_atoms_replies(&c->ewmh, xcb_ewmh_init_atoms(c->conn, &c->ewmh), ErrorSink());
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(c->conn, &xcb_test_id);
    c->xtest = xtest && xtest->present;
    c->wmProtocols = c->atom("WM_PROTOCOLS");
    c->wmDeleteWindow = c->atom("WM_DELETE_WINDOW");
    c->wmChangeState = c->atom("WM_CHANGE_STATE");
    c->wmState = c->atom("WM_STATE");
    c->motifHints = c->atom("_MOTIF_WM_HINTS");
    m_connection = std::move(c);
    m_tried = false;
    return m_connection.get();
}

bool X11WindowSystem::isConnected()
{
    return connection() != nullptr;
}

WindowSystem::Window X11WindowSystem::find(const QString &className, const QString &title)
{
    Connection *c = connection();
    if (!c || (className.isEmpty() && title.isEmpty()))
        return 0;
    for (xcb_window_t w : c->topLevels()) {
        if (!className.isEmpty() && !c->classMatches(w, className))
            continue;
        if (!title.isEmpty() && c->title(w).compare(title, Qt::CaseInsensitive) != 0)
            continue;
        return w;
    }
    return 0;
}

bool X11WindowSystem::exists(Window window)
{
    Connection *c = connection();
    if (!c || window == 0)
        return false;
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        c->conn, xcb_get_window_attributes(c->conn, xcb_window_t(window)), ErrorSink());
    free(reply);
    return reply != nullptr;
}

bool X11WindowSystem::isShown(Window window)
{
    Connection *c = connection();
    if (!c || window == 0)
        return false;
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        c->conn, xcb_get_window_attributes(c->conn, xcb_window_t(window)), ErrorSink());
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

bool X11WindowSystem::outerRect(Window window, QRect *rect)
{
    Connection *c = connection();
    if (!c)
        return false;
    const auto w = xcb_window_t(window);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c->conn, xcb_get_geometry(c->conn, w), ErrorSink());
    xcb_translate_coordinates_reply_t *origin =
        xcb_translate_coordinates_reply(c->conn, xcb_translate_coordinates(c->conn, w, c->root(), 0, 0), ErrorSink());
    const bool ok = geometry && origin;
    if (ok) {
        const Frame f = c->frame(w);
        const int border = geometry->border_width;
        *rect = QRect(origin->dst_x - border - f.left, origin->dst_y - border - f.top,
                      geometry->width + 2 * border + f.left + f.right, geometry->height + 2 * border + f.top + f.bottom);
    }
    free(geometry);
    free(origin);
    return ok;
}

// The position is that of the outer top-left corner (the window's own, or its
// frame's under a window manager, as ICCCM's north-west gravity places it); the
// size is the client's, the frame taken off. A window manager places the
// window when it gets to the request, or refuses it: nothing waits for that.
void X11WindowSystem::move(Window window, const QRect &outer)
{
    Connection *c = connection();
    if (!c)
        return;
    const auto w = xcb_window_t(window);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c->conn, xcb_get_geometry(c->conn, w), ErrorSink());
    if (!geometry)
        return;
    const int border = geometry->border_width;
    free(geometry);
    const Frame f = c->frame(w);
    const uint32_t values[] = {
        uint32_t(outer.x()),
        uint32_t(outer.y()),
        uint32_t(qMax(1, outer.width() - 2 * border - f.left - f.right)),
        uint32_t(qMax(1, outer.height() - 2 * border - f.top - f.bottom)),
    };
    xcb_configure_window(c->conn, w,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                             | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    c->sync();
}

quint32 X11WindowSystem::style(Window window)
{
    Connection *c = connection();
    if (!c)
        return 0;
    const auto w = xcb_window_t(window);
    quint32 style = decoratedStyle;
    xcb_get_property_reply_t *hints = xcb_get_property_reply(
        c->conn, xcb_get_property(c->conn, 0, w, c->motifHints, c->motifHints, 0, 5), ErrorSink());
    if (hints && hints->format == 32 && xcb_get_property_value_length(hints) >= 12) {
        const auto *v = static_cast<const quint32 *>(xcb_get_property_value(hints));
        if ((v[0] & motifDecorationsFlag) && v[2] == 0)
            style = 0;
    }
    free(hints);
    if (c->iconic(w))
        style |= StyleMinimize;
    if (c->ewmhReady) {
        const QList<xcb_atom_t> states = c->atoms(w, c->ewmh._NET_WM_STATE);
        if (states.contains(c->ewmh._NET_WM_STATE_MAXIMIZED_VERT)
            && states.contains(c->ewmh._NET_WM_STATE_MAXIMIZED_HORZ))
            style |= StyleMaximize;
    }
    return style;
}

// Only the frame is set here: with no caption and no sizing frame the window
// manager is asked for no decorations at all.
void X11WindowSystem::setStyle(Window window, quint32 style)
{
    Connection *c = connection();
    if (!c)
        return;
    const quint32 decorations = (style & (StyleCaption | StyleThickFrame)) ? 1 : 0;
    const quint32 hints[5] = {motifDecorationsFlag, 0, decorations, 0, 0};
    xcb_change_property(c->conn, XCB_PROP_MODE_REPLACE, xcb_window_t(window), c->motifHints, c->motifHints, 32, 5,
                        hints);
    c->sync();
}

WindowSystem::Window X11WindowSystem::activeWindow()
{
    Connection *c = connection();
    if (!c)
        return 0;
    xcb_window_t active = XCB_NONE;
    if (c->ewmhReady
        && xcb_ewmh_get_active_window_reply(&c->ewmh, xcb_ewmh_get_active_window(&c->ewmh, 0), &active, ErrorSink())
        && active != XCB_NONE)
        return active;
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c->conn, xcb_get_input_focus(c->conn), ErrorSink());
    const Window result = focus && focus->focus > XCB_INPUT_FOCUS_FOLLOW_KEYBOARD ? focus->focus : 0;
    free(focus);
    return result;
}

void X11WindowSystem::bringToTop(Window window)
{
    Connection *c = connection();
    if (!c)
        return;
    const auto w = xcb_window_t(window);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c->conn, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (c->managed())
        xcb_ewmh_request_change_active_window(&c->ewmh, 0, w, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                              XCB_NONE);
    c->sync();
}

QPoint X11WindowSystem::cursor()
{
    Connection *c = connection();
    if (!c)
        return QPoint();
    xcb_query_pointer_reply_t *pointer =
        xcb_query_pointer_reply(c->conn, xcb_query_pointer(c->conn, c->root()), ErrorSink());
    const QPoint p = pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint();
    free(pointer);
    return p;
}

void X11WindowSystem::setCursor(const QPoint &position)
{
    Connection *c = connection();
    if (!c)
        return;
    xcb_warp_pointer(c->conn, XCB_NONE, c->root(), 0, 0, 0, 0, int16_t(position.x()), int16_t(position.y()));
    c->sync();
}

void X11WindowSystem::leftClick()
{
    Connection *c = connection();
    if (!c || !c->xtest)
        return;
    xcb_test_fake_input(c->conn, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c->conn, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    c->sync();
}

// A window manager closes the window as it closes any (it asks the client);
// without one the client is asked directly when it takes WM_DELETE_WINDOW. A
// client that takes neither refuses, as a Windows program may.
void X11WindowSystem::postClose(Window window)
{
    Connection *c = connection();
    if (!c)
        return;
    const auto w = xcb_window_t(window);
    if (c->managed())
        xcb_ewmh_request_close_window(&c->ewmh, 0, w, XCB_CURRENT_TIME, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    else if (c->atoms(w, c->wmProtocols).contains(c->wmDeleteWindow))
        c->clientMessage(w, w, c->wmProtocols, {c->wmDeleteWindow, XCB_CURRENT_TIME}, XCB_EVENT_MASK_NO_EVENT);
    xcb_flush(c->conn);
}

// Iconifying is the window manager's; where none runs the window is unmapped,
// which is what iconifying does to it.
void X11WindowSystem::postMinimize(Window window)
{
    Connection *c = connection();
    if (!c)
        return;
    const auto w = xcb_window_t(window);
    if (c->managed())
        c->clientMessage(c->root(), w, c->wmChangeState, {iconicState}, clientMessageMask);
    else
        xcb_unmap_window(c->conn, w);
    xcb_flush(c->conn);
}

// Back from iconic or maximised to the normal state.
void X11WindowSystem::postRestore(Window window)
{
    Connection *c = connection();
    if (!c)
        return;
    const auto w = xcb_window_t(window);
    if (c->managed())
        xcb_ewmh_request_change_wm_state(&c->ewmh, 0, w, XCB_EWMH_WM_STATE_REMOVE, c->ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                                         c->ewmh._NET_WM_STATE_MAXIMIZED_HORZ, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    xcb_map_window(c->conn, w);
    xcb_flush(c->conn);
}
