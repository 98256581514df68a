#include "internal/clean/fake_system.h"

#include "internal/clean/fs/paths.h"

namespace sorvo::clean {

std::string FakeSystem::trashDir() const { return joinPath({Home, ".Trash"}); }

bool FakeSystem::FullDiskAccess() { return FullDisk; }

Installed FakeSystem::Installed() { return NewInstalled(IDs, Names); }

Running FakeSystem::Running() { return NewRunning(RunIDs, RunNames); }

errors::Error FakeSystem::Trash(const HeldPath& path) {
  if (TrashErr) return TrashErr;
  SORVO_TRY_ASSIGN(std::string moved, moveToFolder(path, trashDir()));
  trashedTo.push_back(std::move(moved));
  return {};
}

}  // namespace sorvo::clean
