// The video control: the one object through which video components and windows reach the panel's
// video inputs. A panel without video input has none, and so far none is built on any panel.
#pragma once

class VideoCtrl {
 public:
  virtual ~VideoCtrl() = default;
  // Advances the video once per main-loop turn.
  virtual void playing() = 0;
};

// Null on a panel without video input: the main loop then drives no video and the component
// factory builds no video component.
extern VideoCtrl* videoCtl;
