#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/result.h"

namespace kavrin::platform {

struct TrayMenuItem {
  std::string id;
  std::string text;
};

// A click on the icon itself; the menu opens on the right button by the tray's own doing.
struct TrayClick {
  enum class Kind { Press, Release, DoubleClick };
  Kind kind;
  int button;  // 1 left, 2 middle, 3 right
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> items;
  std::function<void(const std::string& id)> on_menu;
  std::function<void(const TrayClick& click)> on_click;
};

// An icon in the notification area with its menu; destroying it removes it. Main thread only.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  // The menu items' texts in their order, as shown.
  virtual std::vector<TrayMenuItem> menu() const = 0;
};

// Creates tray icons. Main thread only.
class TrayFactory {
 public:
  virtual ~TrayFactory() = default;
  virtual Result<std::unique_ptr<TrayIcon>> create(const TraySpec& spec) = 0;
};

// GTK's status icon (the XEmbed notification area), showing the application's default window
// icon when it has one.
std::unique_ptr<TrayFactory> make_gtk_tray_factory();

}  // namespace kavrin::platform
