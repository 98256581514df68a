#pragma once
// An in-memory System: public fields configure what it answers and record
// what was asked of it. An all-empty FakeSystem is an empty machine whose
// Trash works. It serves the simulated Windows home and the engine's tests
// (FakeMac adds the macOS operations). It takes no lock: its answering
// operations only read, and Trash is called by one cleaning or removal at a
// time.

#include <string>
#include <vector>

#include "internal/clean/system.h"

namespace sorvo::clean {

class FakeSystem : public System {
 public:
  std::string Home;                    // the Trash is Home/.Trash
  std::vector<std::string> IDs;        // bundle identifiers of installed apps
  std::vector<std::string> Names;      // names of installed apps
  std::vector<std::string> RunIDs;     // bundle identifiers of running apps
  std::vector<std::string> RunNames;   // process names of running apps
  bool FullDisk = false;               // answer of FullDiskAccess
  errors::Error TrashErr;              // when set, every Trash fails with it
  std::vector<std::string> trashedTo;  // where successful Trash calls moved their paths

  SORVO_SYSTEM_OVERRIDES;

 protected:
  std::string trashDir() const;
};

}  // namespace sorvo::clean
