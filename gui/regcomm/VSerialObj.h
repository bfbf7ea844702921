// The links to another panel over a serial line ("/dev/ttyS0") and over the USB device link
// ("/dev/ttygserial"). A request travels inside the panel frame that names the target server's
// address and port; the device is shared by every channel, so the channels hold pseudo-descriptors
// and all traffic of both links goes one exchange at a time under mutex_serial.
#pragma once

#include <atomic>

#include "gui/regcomm/VExComObj.h"

class VSerialObj : public VExComObj {
 public:
  static VSerialObj& Instance();

  // Pseudo-descriptor of a channel: kPseudoBase + channel (no real descriptor is negative).
  static constexpr int kPseudoBase = -131072;
  // A frame is awaited for at most kEmptyReads reads that bring nothing, kReadGapMs apart.
  static constexpr int kEmptyReads = 40;
  static constexpr int kReadGapMs = 10;
  static constexpr int kLineBaud = 115200;

  // Drains the device, sends the request in its frame and receives the answer's frame; the
  // answer's RegPack lands in in. The frame length L, 0 for no or a bad frame, -1 when the frame
  // could not be written whole (or the device is not open), or the negative read result.
  int dataCom(int descriptor, const unsigned char* out, int len, unsigned char* in, int serverId) override;
  int getComMethod() override { return kComSerial; }
  // The channel's pseudo-descriptor, stored in the row of the address's server; -1 when it has none.
  int getDescriptor(const VRegAddr& addr, int channel) override;
  // Forgets the pseudo-descriptor (nothing is closed); 1 when a row held it.
  int restartDescriptor(int descriptor) override;
  // Slots of the device's input and output.
  virtual int recving(int fd, unsigned char* buf, int len);
  virtual int sending(int fd, const unsigned char* buf, int len);

  // Opens and sets up the device (115200 baud, 8N1, raw, non-blocking); 1 on success. A device that
  // cannot be opened raises message 20.
  virtual int handleDev();
  int openDev();
  int setSpeed();
  int setParity(int dataBits, int stopBits, int parity);
  // Reads and drops what the device holds.
  void clrInputBuf();
  // Frames the request for serverId's row and writes it in one piece; 1 when all of it went out.
  int sendPack(const unsigned char* request, int len, int serverId);
  // One frame: the RegPack goes to in (kPackBuf bytes); the frame length, 0 on time-out or a bad
  // frame, or the negative read result.
  int recvPack(unsigned char* in);

  // The device descriptor; -1 while it is not open.
  int deviceFd() const { return devFd_.load(std::memory_order_acquire); }
  bool isOpen() const { return deviceFd() >= 0; }
  // Closes the device.
  void closeDev();

 protected:
  VSerialObj() = default;
  ~VSerialObj() = default;
  // The device this link opens.
  virtual const char* deviceName() const { return "/dev/ttyS0"; }
  // Stores the pseudo-descriptor base + channel in the row's channel.
  static int storePseudo(const VRegAddr& addr, int channel, int base);

  std::atomic<int> devFd_{-1};
};

class VUsbObj : public VSerialObj {
 public:
  static VUsbObj& Instance();

  static constexpr int kPseudoBase = -262144;

  int getComMethod() override { return kComUsb; }
  // A channel's descriptor once the device is up; opens it when it is not. -1 on failure.
  int getDescriptor(const VRegAddr& addr, int channel) override;
  // The serial link's restart; the device counts as down again (message 5).
  int restartDescriptor(int descriptor) override;
  int recving(int fd, unsigned char* buf, int len) override;
  int sending(int fd, const unsigned char* buf, int len) override;
  // 1 at once while the device is up, else the result of opening it.
  int handleDev() override;
  // Opens the device afresh (as the serial line) and marks it up; 1 on success, 0 (both flags
  // cleared) on failure.
  int openDev();
  // Closes the device; it counts as down.
  void closeDev();

  bool devReady() const {
    return hostReady_.load(std::memory_order_acquire) && linkReady_.load(std::memory_order_acquire);
  }

 protected:
  const char* deviceName() const override { return "/dev/ttygserial"; }

 private:
  VUsbObj() = default;
  ~VUsbObj() = default;
  std::atomic<bool> hostReady_{false};
  std::atomic<bool> linkReady_{false};
};
