// The analogue video decoder of panels with camera inputs: the calls the rest of gui makes on the
// chip's kernel driver node.
#pragma once

// The driver node of the panel model's decoder: "/dev/tw2835" on the quad-view models (32-35, 230,
// 231), "/dev/5150a" on every other.
const char* videoDecoderNode(int model);

// Sets the TV standard of the video inputs (request 3, the mode passed on unchanged) on this
// panel model's decoder node: 1 when the driver took it, 0 when it refused or the node does not
// open.
int setVideoTeleMode(int mode);
