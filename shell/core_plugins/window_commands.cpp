// The window plugin over GTK. Sizes and positions are physical pixels, as pages expect.
#include <cmath>

#include "core_plugins/core_plugins.h"

namespace ostrelle::shell {
namespace {

using WindowBody = std::function<Result<Json>(GtkWindow*, const CommandRequest&)>;

// The inner braces are key and value pairs, which the JSON library reads as one object, not as an
// array of arrays.
Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }
Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

// GTK and GDK measure in logical pixels, while pages expect physical ones. Values going out are
// multiplied by this whole-number factor, and values coming in are divided by it.
int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// A window that has not been realized has no GdkWindow yet. It then reports no state bits, so the
// queries built on this answer false instead of failing.
GdkWindowState state_of(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

Json monitor_json(GdkMonitor* monitor) {
    // GDK may find no monitor, for example when no primary one is set; the page then gets null.
    // The monitor queries rely on this and pass their result on unchecked.
    if (!monitor) return Json();
    GdkRectangle geometry;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    // The monitor's own factor is used here, not the window's. A monitor of 1920 by 1080 logical
    // pixels at factor 2 is reported as 3840 by 2160, and its position and work area are scaled
    // the same way.
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    // The model can be null, and building a JSON string from a null pointer is not allowed, so it
    // is turned into a JSON null first.
    return Json{{"name", model ? Json(model) : Json()},
                {"size", size_json(geometry.width * scale, geometry.height * scale)},
                {"position", position_json(geometry.x * scale, geometry.y * scale)},
                {"workArea",
                 {{"position", position_json(work.x * scale, work.y * scale)},
                  {"size", size_json(work.width * scale, work.height * scale)}}},
                {"scaleFactor", scale}};
}

// The pointer in logical screen coordinates.
GdkPoint pointer_position(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    // The position belongs to the seat's pointer device and is relative to the screen, not to the
    // window; the window only serves to find the display.
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkPoint point{0, 0};
    gdk_device_get_position(pointer, nullptr, &point.x, &point.y);
    return point;
}

// Scales by the factor of the window asked about, so the reply is in the same physical pixels as
// that window's size and position.
Result<Json> cursor_position(GtkWindow* window) {
    GdkPoint point = pointer_position(window);
    return position_json(point.x * scale_of(window), point.y * scale_of(window));
}

Result<Json> start_dragging(GtkWindow* window) {
    GdkPoint point = pointer_position(window);
    // The drag call takes logical screen coordinates, so the point is passed on unscaled. The
    // request carries no input event, hence the primary button and GDK_CURRENT_TIME stand in for
    // the event's details. The reply does not wait for the move to end.
    gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, point.x, point.y, GDK_CURRENT_TIME);
    return Json();
}

// Maximizing is a request to the window manager, so is_maximized may still give the old answer
// right after this returns.
Result<Json> toggle_maximize(GtkWindow* window) {
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
    return Json();
}

Result<Json> monitor_from_point(GtkWindow* window, const CommandRequest& request) {
    auto x = request.args.find("x");
    auto y = request.args.find("y");
    // Both coordinates are checked before either is read. Whole and fractional numbers pass; a
    // missing value or a numeric string is an error.
    if (x == request.args.end() || !x->is_number() || y == request.args.end() || !y->is_number()) {
        return make_error("invalid args `x`/`y` for command `monitor_from_point`: expected numbers");
    }
    // The page sends physical pixels and GDK wants logical ones, so this divides where the other
    // commands multiply. With factor 2, x = 3001 becomes 1500.5 and is rounded to 1501.
    int scale = scale_of(window);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    return monitor_json(gdk_display_get_monitor_at_point(display,
                                                         static_cast<int>(std::lround(x->get<double>() / scale)),
                                                         static_cast<int>(std::lround(y->get<double>() / scale))));
}

Json all_monitors(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    Json list = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return list;
}

// The bodies take the window as given, because window_commands looks it up and refuses a null one
// before calling them. Traits are captured by value since the bodies outlive this call.
void add_queries(std::map<std::string, WindowBody>& bodies, WindowTraits traits) {
    bodies["inner_size"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        int width = 0;
        int height = 0;
        gtk_window_get_size(w, &width, &height);
        // A window of 800 by 600 logical pixels at factor 2 is reported as 1600 by 1200.
        return size_json(width * scale_of(w), height * scale_of(w));
    };
    bodies["outer_size"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        // The frame takes in the window manager's borders, which inner_size does not ask for. It
        // starts zeroed because an unrealized window skips the call below and then answers 0 by 0.
        GdkRectangle frame{};
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_frame_extents(gdk, &frame);
        return size_json(frame.width * scale_of(w), frame.height * scale_of(w));
    };
    bodies["inner_position"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        int x = 0;
        int y = 0;
        // The origin is that of the window's own area on the screen, whereas outer_position uses
        // the corner of the surrounding frame. Before the window is realized the answer is 0, 0.
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_origin(gdk, &x, &y);
        return position_json(x * scale_of(w), y * scale_of(w));
    };
    bodies["outer_position"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        GdkRectangle frame{};
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_frame_extents(gdk, &frame);
        return position_json(frame.x * scale_of(w), frame.y * scale_of(w));
    };
    bodies["scale_factor"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> { return Json(scale_of(w)); };
    bodies["is_closable"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        return Json(bool(gtk_window_get_deletable(w)));
    };
    bodies["is_decorated"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        return Json(bool(gtk_window_get_decorated(w)));
    };
    bodies["is_resizable"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        return Json(bool(gtk_window_get_resizable(w)));
    };
    bodies["is_maximizable"] = [traits](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        // The configured flag alone is not enough: a window that cannot be resized is reported as
        // not maximizable, and this follows later changes to its resizable state.
        return Json(traits.maximizable && gtk_window_get_resizable(w));
    };
    bodies["is_minimizable"] = [traits](GtkWindow*, const CommandRequest&) -> Result<Json> {
        return Json(traits.minimizable);
    };
    bodies["is_enabled"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        return Json(bool(gtk_widget_is_sensitive(GTK_WIDGET(w))));
    };
    bodies["is_focused"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        return Json(bool(gtk_window_is_active(w)));
    };
    // GTK's visible flag follows show and hide, so a minimized window still counts as visible;
    // is_minimized tells the two apart.
    bodies["is_visible"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        return Json(bool(gtk_widget_is_visible(GTK_WIDGET(w))));
    };
    bodies["is_maximized"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        return Json(bool(gtk_window_is_maximized(w)));
    };
    bodies["is_minimized"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        // GTK 3 has no direct query for this, so the bit is read from the GDK state.
        return Json((state_of(w) & GDK_WINDOW_STATE_ICONIFIED) != 0);
    };
    bodies["is_fullscreen"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        return Json((state_of(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    };
    bodies["title"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        const char* title = gtk_window_get_title(w);
        return Json(title ? title : "");
    };
    bodies["theme"] = [](GtkWindow*, const CommandRequest&) -> Result<Json> {
        gboolean dark = FALSE;
        // This reads the application-wide preference for a dark theme, so the window named in the
        // request does not affect the answer. The closing nullptr ends the variable argument list
        // and must stay.
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return Json(dark ? "dark" : "light");
    };
    bodies["current_monitor"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
        // An unrealized window is on no monitor yet, so the page gets null.
        if (!gdk) return Json();
        return monitor_json(gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(w)), gdk));
    };
    bodies["primary_monitor"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        return monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(w))));
    };
    bodies["available_monitors"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> { return all_monitors(w); };
    bodies["cursor_position"] = [](GtkWindow* w, const CommandRequest&) { return cursor_position(w); };
    bodies["monitor_from_point"] = monitor_from_point;
}

void add_actions(std::map<std::string, WindowBody>& bodies) {
    bodies["close"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        // This takes the same path as the user's close button, so a delete-event handler can still
        // keep the window open. A reply therefore does not prove that the window is gone.
        gtk_window_close(w);
        return Json();
    };
    bodies["minimize"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        gtk_window_iconify(w);
        return Json();
    };
    bodies["toggle_maximize"] = [](GtkWindow* w, const CommandRequest&) { return toggle_maximize(w); };
    // The double press on a drag region: only a window that may be resized changes.
    bodies["internal_toggle_maximize"] = [](GtkWindow* w, const CommandRequest&) -> Result<Json> {
        // Leaving a fixed-size window alone counts as success, so the page sees null here just as
        // it does after a real toggle.
        if (!gtk_window_get_resizable(w)) return Json();
        return toggle_maximize(w);
    };
    bodies["start_dragging"] = [](GtkWindow* w, const CommandRequest&) { return start_dragging(w); };
}

// A page may name another window in "label"; without one, or with a value that is not a string,
// the command acts on the window that sent the request.
std::string label_of(const CommandRequest& request) {
    auto label = request.args.find("label");
    if (label != request.args.end() && label->is_string()) return label->get<std::string>();
    return request.window_label;
}

}  // namespace

// Gathers plain window bodies by name, then wraps each one with the shared steps of finding the
// label, looking up the window and refusing a missing one. A new command added to either helper
// gets these checks for free.
CommandTable window_commands(const WindowLookup& lookup, WindowTraits traits) {
    std::map<std::string, WindowBody> bodies;
    add_queries(bodies, traits);
    add_actions(bodies);
    CommandTable table;
    for (auto& [name, body] : bodies) {
        // GTK may only be touched from the main thread, hence RunsOn::main_thread. The lookup is
        // copied into the closure because the reference ends with this call, and it runs on each
        // request, since a window can close between two of them.
        table.add(name, {RunsOn::main_thread,
                         [lookup, body = std::move(body)](const CommandRequest& request) -> Result<Json> {
                             std::string label = label_of(request);
                             GtkWindow* window = lookup(label);
                             if (!window) return make_error("window not found: " + label);
                             return body(window, request);
                         }});
    }
    // Added outside the wrapper because a missing window is no error here: it gives an empty list.
    // Only the requesting window's label is looked up, so the list holds at most one entry, and a
    // "label" argument is ignored.
    table.add("get_all_windows", {RunsOn::main_thread, [lookup](const CommandRequest& request) -> Result<Json> {
                                      Json labels = Json::array();
                                      if (lookup(request.window_label)) labels.push_back(request.window_label);
                                      return labels;
                                  }});
    return table;
}

}  // namespace ostrelle::shell
