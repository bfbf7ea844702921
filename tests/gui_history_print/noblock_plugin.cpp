// A printer plug-in whose getPrinterInfo gives no block.
extern "C" __attribute__((visibility("default"))) void* getPrinterInfo() { return nullptr; }
