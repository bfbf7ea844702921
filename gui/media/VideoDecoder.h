// The analogue video decoders of panels with camera inputs: the chip programming over the I2C bus
// and the calls the rest of gui makes on the chip's kernel driver node.
//
// Quad-view models (32-35, 230, 231) carry a four-channel decoder at slave 0x42 whose registers are
// addressed by page (0 or 1) and register; every other model a two-input decoder at slave 0x5C that is
// only written. Each access opens /dev/i2c with a descriptor of its own, selects the slave, transfers
// and closes again, all under mutex_i2c: the board co-processor shares the bus.
#pragma once

#include "gui/base/VRect.h"

// The driver node of the panel model's decoder: "/dev/tw2835" on the quad-view models, "/dev/5150a"
// on every other.
const char* videoDecoderNode(int model);

// Sets the TV standard of the video inputs (request 3, the mode passed on unchanged) on this
// panel model's decoder node: 1 when the driver took it, 0 when it refused or the node does not
// open.
int setVideoTeleMode(int mode);

// Places the decoder's picture on the display (request 0 with the record {top, left, bottom, right,
// 30, 10}, little-endian 16-bit values, edges inside the window): 1 when the driver took it, else 0.
int adjustVideoRect(const VRect& r);

// The four-channel decoder. The write gives 1 when the three bytes {page, register, value} went out,
// else 0; the read gives the register's value, or 0 on failure. Failures print a console line.
int tw2835i2c_write(unsigned char page, unsigned char reg, unsigned char value);
unsigned char tw2835i2c_read(unsigned char page, unsigned char reg);

// The register tables written at start-up, and the start-up itself: both pages, then the channels'
// modes, picture settings, scaler starts and the display paths.
void InitPg0();
void InitPg1();
void init_tw2835();
// One camera full size (ch 0-3; a higher ch prints "wrong channel number" and writes nothing).
void OnlyOneCh(int ch);
// The quad view of all four cameras.
void AllCh();
// A channel's picture settings (ch 0-3): colour saturation, contrast and brightness.
void adjustDovVideoColor(int ch, unsigned char v);
void adjustDovVideoContrast(int ch, unsigned char v);
void adjustDovVideoBright(int ch, unsigned char v);

// Polls of the strobe request that OnlyOneCh waits for before it gives up and switches anyway.
inline constexpr int kStrobePollLimit = 100;

// The two-input decoder; each gives 1 when its 2-byte write {register, value} went out, else 0.
int initVideo();
int adjustVideoChannel(int ch);  // input 0 or 1: register 0 = 2 ch
int adjustVideoBringhtness(int v);
int adjustVideoColor(int v);
int adjustVideoContrast(int v);
