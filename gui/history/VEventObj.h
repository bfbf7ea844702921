// The event store as the event-history table sees it: the CSV companion whose day files the table
// shows. No event store writes CSV files yet, so there is none: the table shows its titles only.
#pragma once

class VCsvFile;

class VEventObj {
 public:
  // The event store's CSV companion, not owned; null without one.
  static VCsvFile* GetEvtCsv();
};
