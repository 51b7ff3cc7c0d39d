// The tray icon as GTK's status icon (the XEmbed notification area). GtkStatusIcon is
// deprecated in GTK 3 but is still its only way into that area.
#include <gtk/gtk.h>

#include "platform/tray.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace kavrin::platform {
namespace {

// Owns the status icon and its menu, and keeps its own copy of the spec. GTK holds this as the
// signal handlers' data, so the object must stay at its address until the destructor has removed
// them.
class GtkTrayIcon : public TrayIcon {
 public:
  GtkTrayIcon(const TraySpec& spec) : spec_(spec) {
    icon_ = gtk_status_icon_new();
    // The list is a fresh copy but its pixbufs still belong to GTK, so g_list_free() below
    // releases the list alone. With several sizes the first is used.
    GList* icons = gtk_window_get_default_icon_list();
    const char* icon_name = gtk_window_get_default_icon_name();
    if (icons) {
      gtk_status_icon_set_from_pixbuf(icon_, GDK_PIXBUF(icons->data));
    } else if (icon_name && *icon_name) {
      gtk_status_icon_set_from_icon_name(icon_, icon_name);
    }
    g_list_free(icons);
    gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip.c_str());
    gtk_status_icon_set_title(icon_, spec_.tooltip.c_str());
    gtk_status_icon_set_name(icon_, spec_.id.c_str());

    menu_ = gtk_menu_new();
    // A new menu starts with a floating reference; sinking it makes the reference ours, and the
    // destructor's last unref gives it back.
    g_object_ref_sink(menu_);
    for (const auto& item : spec_.items) {
      GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
      // The item carries its own copy of the id, freed along with it; on_item() and menu() read it
      // back under this key.
      g_object_set_data_full(G_OBJECT(entry), "kavrin-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, "activate", G_CALLBACK(&GtkTrayIcon::on_item), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), entry);
    }
    gtk_widget_show_all(menu_);

    g_signal_connect(icon_, "popup-menu", G_CALLBACK(&GtkTrayIcon::on_popup), this);
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(&GtkTrayIcon::on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(&GtkTrayIcon::on_button), this);
    gtk_status_icon_set_visible(icon_, TRUE);
  }

  ~GtkTrayIcon() override {
    // Disconnected first, so that hiding the icon cannot call into an object being destroyed. The
    // handlers on the menu items go with the items when the menu is destroyed.
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }

  const std::string& id() const override { return spec_.id; }

  std::vector<TrayMenuItem> menu() const override {
    std::vector<TrayMenuItem> items;
    // Read back from the widgets rather than from spec_, so the result is what the menu really
    // shows. The list is ours to free, the children are not.
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
    for (GList* child = children; child; child = child->next) {
      auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(child->data), "kavrin-id"));
      const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(child->data));
      items.push_back({id ? id : "", text ? text : ""});
    }
    g_list_free(children);
    return items;
  }

 private:
  static void on_item(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kavrin-id"));
    // The handler may replace this very icon: it gets its own copies.
    auto handler = self->spec_.on_menu;
    std::string chosen = id ? id : "";
    // self may be gone once this returns, so nothing may touch it afterwards.
    if (handler) handler(chosen);
  }

  static void on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    // The position function takes the icon as its data, which places the menu beside the icon
    // instead of at the pointer.
    gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                   button, time);
  }

  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    // GDK also delivers the plain events of a double click, so the handler sees Press, Release,
    // Press, DoubleClick, Release. A third quick press reports Press and then DoubleClick again.
    TrayClick click{TrayClick::Kind::Press, static_cast<int>(event->button)};
    if (event->type == GDK_BUTTON_RELEASE) click.kind = TrayClick::Kind::Release;
    if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS)
      click.kind = TrayClick::Kind::DoubleClick;
    auto handler = self->spec_.on_click;
    if (handler) handler(click);
    return FALSE;  // the right button still opens the menu
  }

  TraySpec spec_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

class GtkTrayFactory : public TrayFactory {
 public:
  Result<std::unique_ptr<TrayIcon>> create(const TraySpec& spec) override {
    // GTK cannot build widgets without a display, so this is reported before the constructor runs.
    if (!gdk_display_get_default()) return fail(std::string("no display for a tray icon"));
    return std::unique_ptr<TrayIcon>(std::make_unique<GtkTrayIcon>(spec));
  }
};

}  // namespace

std::unique_ptr<TrayFactory> make_gtk_tray_factory() {
  return std::make_unique<GtkTrayFactory>();
}

}  // namespace kavrin::platform
