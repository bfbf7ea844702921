/* A driver plug-in that lacks zq_plc_write: the port worker must not start on it. */
int zq_plc_init(void* line, void* port, void* spi_mutex) {
  (void)line;
  (void)port;
  (void)spi_mutex;
  return 0;
}

int zq_plc_read(void* req, void* data, void* port, void* spi_mutex) {
  (void)req;
  (void)data;
  (void)port;
  (void)spi_mutex;
  return 0;
}
