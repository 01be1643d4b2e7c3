#pragma once
// A window observer that lets every close request through and ignores every other event; the
// check programs override what they watch.
#include "shell/backend.hpp"

namespace tessary {

class IdleObserver : public WindowObserver {
 public:
  void resized(PhysicalSize) override {}
  void moved(PhysicalPosition) override {}
  void focus_changed(bool) override {}
  void scale_changed(double, PhysicalSize) override {}
  void theme_changed(Theme) override {}
  bool close_requested() override { return true; }
  void destroyed() override {}
  void drag(const DragEvent&) override {}
};

}  // namespace tessary
