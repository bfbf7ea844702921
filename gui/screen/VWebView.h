// The web view's hand-over between the screen runtime and the snapshot thread: the ring of changed
// screen rectangles and the thread that writes the pictures the web page shows. The picture files
// live under "/var/": "tmp.jpg" or "tmp.gif" is written at every change, "hmi.jpg" or "hmi.gif" is
// a hard link to it that the web side reads and removes.
#pragma once

#include "gui/base/RingList.h"
#include "gui/base/VRect.h"

// Written by the main loop (VKvHmiScr::sendDirtRect2WebServer), read by the snapshot thread.
extern RingList<VRect, 32> dirtRectList;

// The thread's period in ms by screen width: 930 from 1024, 730 from 800, else 530.
int webSnapshotPeriodMs(int width);

// One turn of the snapshot thread without its sleep: when rectangles are queued, the ring is
// emptied and the whole screen of KvDispDev written as a new "tmp" picture (mode 0644), JPEG on a
// 16-bit panel unless LB 9911 asks for GIF, GIF on any other; while the view is on, "hmi" is linked
// to it (only when the web side removed the previous one) and LB 9912 set. 1 when a picture was
// written, else 0.
int webSnapshotTurn();

// The thread body (slot 25): a turn, then the period's sleep, for ever.
void* TouchWebServer(void* arg);
