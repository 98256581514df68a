#include "internal/clean/mac/mac_ops.h"

namespace sorvo::clean {

MacOps* macOps(System* sys) { return dynamic_cast<MacOps*>(sys); }

std::shared_ptr<MacOps> macOps(const std::shared_ptr<System>& sys) { return std::dynamic_pointer_cast<MacOps>(sys); }

}  // namespace sorvo::clean
