// A printer plug-in that loads but offers no getPrinterInfo.
extern "C" __attribute__((visibility("default"))) int getPrinterInformation() { return 0; }
